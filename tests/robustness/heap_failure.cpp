// The replacement global operators new and delete of the robustness tests. Every form allocates with
// malloc (posix_memalign when aligned) and every delete frees with free, so the sanitizers still see each
// block; the armed failure throws std::bad_alloc, or returns null from the nothrow forms.
#include "heap_failure.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// The calling thread's allocations up to and including the one that fails; 0 when none is armed.
thread_local unsigned t_allocationsUntilFailure = 0;
thread_local bool t_struck = false;

// The other threads' failures: every g_every-th of their allocations (0: none), counted together.
std::atomic<unsigned> g_every{0};
std::atomic<unsigned> g_counted{0};
std::atomic<unsigned> g_othersStruck{0};
thread_local bool t_armedOthers = false;  // the thread that armed them, whose allocations do not count

bool OtherThreadsFailureStrikes() noexcept {
    const unsigned every = g_every.load(std::memory_order_relaxed);
    if (every == 0 || t_armedOthers || (g_counted.fetch_add(1, std::memory_order_relaxed) + 1) % every != 0) {
        return false;
    }
    g_othersStruck.fetch_add(1, std::memory_order_relaxed);
    return true;
}

bool FailureStrikes() noexcept {
    if (t_allocationsUntilFailure == 0 || --t_allocationsUntilFailure != 0) {
        return OtherThreadsFailureStrikes();
    }
    t_struck = true;
    return true;
}

void* Allocate(std::size_t size) noexcept {
    return FailureStrikes() ? nullptr : std::malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) noexcept {
    if (FailureStrikes()) {
        return nullptr;
    }
    void* block = nullptr;
    const std::size_t align = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
    return posix_memalign(&block, align, size == 0 ? 1 : size) == 0 ? block : nullptr;
}

void* AllocateOrThrow(void* block) {
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

}  // namespace

void ArmHeapFailure(unsigned nth) {
    t_allocationsUntilFailure = nth;
    t_struck = false;
}

bool DisarmHeapFailure() {
    t_allocationsUntilFailure = 0;
    const bool struck = t_struck;
    t_struck = false;
    return struck;
}

void ArmOtherThreadsHeapFailures(unsigned every) {
    t_armedOthers = every != 0;
    g_counted.store(0, std::memory_order_relaxed);
    g_othersStruck.store(0, std::memory_order_relaxed);
    g_every.store(every, std::memory_order_relaxed);
}

unsigned DisarmOtherThreadsHeapFailures() {
    g_every.store(0, std::memory_order_relaxed);
    t_armedOthers = false;
    return g_othersStruck.exchange(0, std::memory_order_relaxed);
}

CHeapFailurePause::CHeapFailurePause() : m_remaining(t_allocationsUntilFailure) {
    t_allocationsUntilFailure = 0;
}

CHeapFailurePause::~CHeapFailurePause() {
    t_allocationsUntilFailure = m_remaining;
}

void* operator new(std::size_t size) {
    return AllocateOrThrow(Allocate(size));
}
void* operator new[](std::size_t size) {
    return AllocateOrThrow(Allocate(size));
}
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
    return Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return AllocateOrThrow(AllocateAligned(size, alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return AllocateOrThrow(AllocateAligned(size, alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t& /*tag*/) noexcept {
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t& /*tag*/) noexcept {
    return AllocateAligned(size, alignment);
}

void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t /*size*/) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t /*size*/) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t& /*tag*/) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t& /*tag*/) noexcept {
    std::free(block);
}
void operator delete(void* block, std::align_val_t /*alignment*/) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::align_val_t /*alignment*/) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t /*size*/, std::align_val_t /*alignment*/) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t /*size*/, std::align_val_t /*alignment*/) noexcept {
    std::free(block);
}
void operator delete(void* block, std::align_val_t /*alignment*/, const std::nothrow_t& /*tag*/) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::align_val_t /*alignment*/, const std::nothrow_t& /*tag*/) noexcept {
    std::free(block);
}
