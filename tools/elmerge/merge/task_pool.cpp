/*
 * Worker threads take tasks from two queues guarded by one mutex, urgent ones first, until the
 * destructor sets the stop flag and joins them.
 */
#include "merge/task_pool.h"

namespace elmerge {

CTaskPool::CTaskPool(unsigned threads) {
    // For 0 or 1 no thread starts, and the empty m_threads makes Submit run tasks inline.
    for (unsigned t = 0; threads > 1 && t < threads; ++t) {
        m_threads.emplace_back([this] { Work(); });
    }
}

CTaskPool::~CTaskPool() {
    // Swapped out under the lock but destroyed after the joins, so freeing what the tasks captured
    // never holds the mutex.
    std::deque<std::function<void()>> dropped;
    std::deque<std::function<void()>> droppedUrgent;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_bStopping = true;
        dropped.swap(m_tasks);
        droppedUrgent.swap(m_urgent);
    }
    m_queued.notify_all();
    for (std::thread& thread : m_threads) {
        thread.join();
    }
}

void CTaskPool::Push(std::function<void()> task, bool urgent) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        (urgent ? m_urgent : m_tasks).push_back(std::move(task));
    }
    m_queued.notify_one();
}

void CTaskPool::Work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_queued.wait(lock, [this] { return m_bStopping || !m_urgent.empty() || !m_tasks.empty(); });
            if (m_bStopping) {
                return;
            }
            std::deque<std::function<void()>>& queue = m_urgent.empty() ? m_tasks : m_urgent;
            task = std::move(queue.front());
            queue.pop_front();
        }
        // Run unlocked, so other workers can take tasks meanwhile; Submit's packaged_task keeps a
        // task's exception from ending the thread.
        task();
    }
}

}  // namespace elmerge
