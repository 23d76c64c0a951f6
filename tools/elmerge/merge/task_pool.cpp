#include "merge/task_pool.h"

namespace elmerge {

CTaskPool::CTaskPool(unsigned threads) {
    for (unsigned t = 0; threads > 1 && t < threads; ++t) {
        m_threads.emplace_back([this] { Work(); });
    }
}

CTaskPool::~CTaskPool() {
    std::deque<std::function<void()>> dropped;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_bStopping = true;
        dropped.swap(m_tasks);
    }
    m_queued.notify_all();
    for (std::thread& thread : m_threads) {
        thread.join();
    }
}

void CTaskPool::Push(std::function<void()> task) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_queued.notify_one();
}

void CTaskPool::Work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_queued.wait(lock, [this] { return m_bStopping || !m_tasks.empty(); });
            if (m_bStopping) {
                return;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

}  // namespace elmerge
