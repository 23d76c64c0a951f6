// The library's pool of worker threads, kept between merges: the first call that wants helpers starts
// them, and they wait for the next call once it is done.
//
//   RunOnThreads(ranges.size(), threads, [&](std::size_t i) { Walk(ranges[i]); });
//
// Each call runs its tasks on the calling thread and on as many idle workers as it may use; a worker
// that cannot be started leaves its share to the others. Calls from several threads at once share the
// workers. The pool stops when the library is unloaded or the process exits (worker_pool.cpp; on Windows
// shell/dll_main.cpp).
#ifndef QUIL_HISTORY_WORKER_POOL_H
#define QUIL_HISTORY_WORKER_POOL_H

#include <cstddef>

namespace QUIL::DataProvider::Instrument {

using PoolTask = void (*)(const void* context, std::size_t index) noexcept;

// Runs task(context, 0) to task(context, count - 1) on at most threads threads, the calling thread one
// of them, each thread taking the next task not yet taken until none is left; all of them have returned
// when it returns. Never throws, and allocates nothing on the calling thread once the workers it wants
// have been started.
void RunTasks(std::size_t count, unsigned threads, PoolTask task, const void* context) noexcept;

// RunTasks with a callable: task(i) for i from 0 to count - 1. The task must not throw.
template <typename Task>
void RunOnThreads(std::size_t count, unsigned threads, const Task& task) noexcept {
    RunTasks(
        count, threads,
        [](const void* context, std::size_t index) noexcept { (*static_cast<const Task*>(context))(index); },
        &task);
}

}  // namespace QUIL::DataProvider::Instrument

#endif  // QUIL_HISTORY_WORKER_POOL_H
