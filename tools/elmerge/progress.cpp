/*
 * Redraws one status line on standard error from a background thread, which starts only when the
 * line is enabled and standard error is a terminal. The thread reads atomic counters, so counting
 * bytes takes no lock; the mutex guards the stop flag, and the condition variable lets the
 * destructor cut a sleep short. The destructor joins the thread before it wipes the line, so no
 * redraw can follow.
 */
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace elmerge {
namespace {

constexpr auto kQuietTime = std::chrono::seconds(1);
constexpr auto kRedrawEvery = std::chrono::milliseconds(250);

void WriteError(const std::string& text) {
    // Best effort: a progress line that cannot be written is left out.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
}

}  // namespace

CProgress::CProgress(bool enabled) : m_start(std::chrono::steady_clock::now()) {
    if (enabled && ::isatty(STDERR_FILENO) == 1) {
        m_thread = std::thread(&CProgress::Run, this);
    }
}

CProgress::~CProgress() {
    if (!m_thread.joinable()) {
        return;
    }
    {
        // Without the lock the flag could be set between the thread's check and its sleep, and the
        // wake-up would be lost.
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_bStopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
    if (m_bDrawn) {
        WriteError("\r\x1b[K");
    }
}

void CProgress::Stage(const char* name, std::size_t totalBytes) {
    // The count is zeroed before the total is stored, and Draw reads the total first, so a new
    // total is not paired with the previous stage's count.
    m_done = 0;
    m_total = totalBytes;
    m_stage = name;
}

void CProgress::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_wake.wait_until(lock, m_start + kQuietTime, [this] { return m_bStopping; })) {
        return;
    }
    do {
        Draw();
    } while (!m_wake.wait_for(lock, kRedrawEvery, [this] { return m_bStopping; }));
}

void CProgress::Draw() {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - m_start);
    std::string line = "\relmerge: ";
    line.append(m_stage.load());
    const std::size_t total = m_total;
    const std::size_t done = m_done;
    if (total > 0) {
        line.append(" ").append(WithThousands(done / 1000000)).append(" of ");
        line.append(WithThousands(total / 1000000))
            .append(" MB (")
            .append(std::to_string(done * 100 / total));
        line.append("%)");
    } else if (done > 0) {
        line.append(" ").append(WithThousands(done / 1000000)).append(" MB");
    }
    // The closing escape erases what a longer earlier line left behind.
    line.append(", ").append(std::to_string(seconds.count())).append(" s\x1b[K");
    WriteError(line);
    m_bDrawn = true;
}

std::string WithThousands(std::size_t value) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // 1234567 gets its commas at i = 1 and i = 4, where 6 and 3 digits remain; i > 0 keeps 123
        // from becoming ,123.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped.push_back(',');
        }
        grouped.push_back(digits[i]);
    }
    return grouped;
}

}  // namespace elmerge
