// A fixed number of threads that run tasks in the order they are given, for steps of work that overlap;
// each task's result (or exception) comes through its future.
//
//   CTaskPool pool(threads);
//   std::future<std::string> text = pool.Submit([&] { return FormatRows(...); });
//   output.Write(text.get());
//
// A pool of one thread runs each task in Submit, on the caller's thread: one core gains nothing from
// handing work to another thread. The pool is destroyed before anything its tasks refer to: its destructor
// drops the tasks not yet started (their futures then hold a broken promise) and waits for those running.
#ifndef ELMERGE_TASK_POOL_H
#define ELMERGE_TASK_POOL_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace elmerge {

class CTaskPool {
public:
    explicit CTaskPool(unsigned threads);
    ~CTaskPool();
    CTaskPool(const CTaskPool&) = delete;
    CTaskPool& operator=(const CTaskPool&) = delete;

    // An urgent task runs before the others waiting (after the urgent ones given before it).
    template <typename Task>
    auto Submit(Task task, bool urgent = false) -> std::future<decltype(task())> {
        auto packaged = std::make_shared<std::packaged_task<decltype(task())()>>(std::move(task));
        std::future<decltype(task())> result = packaged->get_future();
        if (m_threads.empty()) {
            (*packaged)();
        } else {
            Push([packaged] { (*packaged)(); }, urgent);
        }
        return result;
    }

private:
    void Push(std::function<void()> task, bool urgent);
    void Work();

    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::deque<std::function<void()>> m_urgent;
    std::deque<std::function<void()>> m_tasks;
    bool m_bStopping = false;
    std::vector<std::thread> m_threads;
};

}  // namespace elmerge

#endif  // ELMERGE_TASK_POOL_H
