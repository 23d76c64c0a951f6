/*
 * Keeps a fixed table of eight slots that a signal handler can walk without allocating or locking.
 * Constructing a CRemovalOnSignal claims a free slot, copies the file's name into it and then arms
 * it; the destructor frees the slot again. The handler deletes the file of each armed slot, then
 * raises the same signal again under its default action. The slots' atomic states are the only
 * coordination between threads and the handler.
 */
#include "output/removal_on_signal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <mutex>

#ifdef _WIN32
#include <windows.h>

#include "utf8/utf8.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace elmerge {
namespace {

// SlotFilling marks a slot as claimed but not yet readable: no other thread can take it, and the
// handler skips it while its name is half copied.
enum SlotState : int { SlotFree, SlotFilling, SlotArmed };

// What the handler reads: fixed storage, so that it needs no allocation and no lock.
struct CSlot {
    std::atomic<int> state{SlotFree};
#ifdef _WIN32
    wchar_t path[1024];
#else
    int directoryFd;
    char name[256];
#endif
};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots' states");

CSlot g_slots[8];

#ifdef _WIN32
constexpr int kSignals[] = {SIGINT, SIGTERM};
#else
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
#endif

extern "C" void RemoveTemporariesAndDie(int signalNumber) {
    const int savedErrno = errno;
    for (CSlot& slot : g_slots) {
        // The acquire pairs with the release store that arms the slot, so a handler running on
        // another thread sees the complete name.
        if (slot.state.load(std::memory_order_acquire) == SlotArmed) {
#ifdef _WIN32
            ::DeleteFileW(slot.path);
#else
            ::unlinkat(slot.directoryFd, slot.name, 0);
#endif
        }
    }
    // Blocked until the handler returns, then delivered with the default action.
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
    errno = savedErrno;
}

void InstallHandlers() {
    for (const int signalNumber : kSignals) {
#ifdef _WIN32
        // std::signal reports the old action only by replacing it, so an ignored signal is put
        // back afterwards.
        if (std::signal(signalNumber, RemoveTemporariesAndDie) == SIG_IGN) {
            std::signal(signalNumber, SIG_IGN);
        }
#else
        struct sigaction action {};
        if (::sigaction(signalNumber, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) {
            continue;
        }
        action = {};
        action.sa_handler = RemoveTemporariesAndDie;
        sigemptyset(&action.sa_mask);
        for (const int other : kSignals) {
            sigaddset(&action.sa_mask, other);  // one handler at a time
        }
        ::sigaction(signalNumber, &action, nullptr);
#endif
    }
}

// A free slot, now being filled; -1 when all are taken.
int TakeSlot() {
    static std::once_flag installed;
    // Handlers are installed at the first request for a slot, so a program that registers nothing
    // keeps its signal actions.
    std::call_once(installed, InstallHandlers);
    for (int i = 0; i < static_cast<int>(std::size(g_slots)); ++i) {
        int expected = SlotFree;
        if (g_slots[i].state.compare_exchange_strong(expected, SlotFilling)) {
            return i;
        }
    }
    return -1;
}

}  // namespace

#ifdef _WIN32
CRemovalOnSignal::CRemovalOnSignal(const std::string& path) : m_slot(-1) {
    const std::wstring wide = QUIL::Platform::WidenUtf8(path);
    if (wide.size() >= std::size(g_slots[0].path) || (m_slot = TakeSlot()) < 0) {
        return;
    }
    std::wmemcpy(g_slots[m_slot].path, wide.c_str(), wide.size() + 1);
    g_slots[m_slot].state.store(SlotArmed, std::memory_order_release);
}
#else
CRemovalOnSignal::CRemovalOnSignal(int directoryFd, const std::string& name) : m_slot(-1) {
    // The length is tested first, so a name that is too long claims no slot. With >= there is room
    // for the terminator: 255 bytes fit in 256.
    if (name.size() >= sizeof g_slots[0].name || (m_slot = TakeSlot()) < 0) {
        return;
    }
    CSlot& slot = g_slots[m_slot];
    slot.directoryFd = directoryFd;
    std::memcpy(slot.name, name.c_str(), name.size() + 1);
    slot.state.store(SlotArmed, std::memory_order_release);
}
#endif

CRemovalOnSignal::~CRemovalOnSignal() {
    if (m_slot >= 0) {
        g_slots[m_slot].state.store(SlotFree, std::memory_order_release);
    }
}

}  // namespace elmerge
