// The pool of worker threads. A call posts a job (its tasks and how many workers may join it) on a list
// the idle workers watch, drains the tasks itself, takes the job off the list and waits for the workers
// inside it to leave; the job lives on the caller's stack, so a call allocates nothing once its workers
// exist. A thread that runs out of work watches for more for a short while before it sleeps (kWatchTime):
// merges come in runs (a refresh of several tables, a table refreshed again), and waking a sleeping thread
// takes tens of microseconds, which a threaded merge of 10^5 rows would pay twice, in a millisecond.
//
// Stopping: where the library can be unloaded while the process goes on (dlclose), the pool is stopped by
// a static object's destructor, when the library is unloaded or at exit: no worker outlives it. A child
// made by fork has none of the parent's workers, and one of them may have held the pool's mutex when the
// process forked, so the child starts from a pool of its own and never joins the parent's workers. On
// Windows a static destructor runs under the loader lock, where a thread can be neither started nor
// joined, so the pool is never destroyed and the library is pinned in the process once it has started a
// worker; shell/dll_main.cpp explains why nothing then needs stopping.
#include "worker_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <immintrin.h>
#endif

namespace QUIL::DataProvider::Instrument {
namespace {

constexpr std::chrono::microseconds kWatchTime{100};

// Tells the processor that the thread is waiting, so that it spends less on it.
inline void Relax() noexcept {
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// Waits until done() is true, for kWatchTime at most; returns done().
template <typename Done>
bool Watch(const Done& done) noexcept {
    const auto until = std::chrono::steady_clock::now() + kWatchTime;
    for (unsigned turn = 1; !done(); ++turn) {
        Relax();
        if (turn % 64 == 0 && std::chrono::steady_clock::now() >= until) {
            return done();
        }
    }
    return true;
}

// One call's tasks. The fields after next are changed with the pool's mutex held.
struct CJob {
    PoolTask task;
    const void* context;
    std::size_t count;
    std::atomic<std::size_t> next{0};
    unsigned wanted = 0;              // workers that may still join it
    std::atomic<unsigned> inside{0};  // workers running its tasks; read without the mutex by the caller
    CJob* later = nullptr;            // the next job on the list of those that want workers

    void Drain() noexcept {
        for (std::size_t i = next++; i < count; i = next++) {
            task(context, i);
        }
    }
};

#if defined(_WIN32)
// Keeps the library loaded until the process ends; false when it cannot, and no worker may start.
bool PinLibrary() noexcept {
    static const bool kPinned = [] {
        HMODULE module = nullptr;
        return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                  reinterpret_cast<LPCWSTR>(&RunTasks), &module) != 0;
    }();
    return kPinned;
}
#endif

class CWorkerPool {
public:
    CWorkerPool() = default;
    ~CWorkerPool() { Stop(); }
    CWorkerPool(const CWorkerPool&) = delete;
    CWorkerPool& operator=(const CWorkerPool&) = delete;

    void Run(CJob& job, unsigned helpers) noexcept {
        bool posted = false;    // job.wanted changes as workers join once the mutex is released
        bool sleeping = false;  // a worker may be asleep, not watching
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            job.wanted = std::min(helpers, Grow(helpers));
            posted = job.wanted != 0;
            if (posted) {
                job.later = m_jobs;
                m_jobs = &job;
                Publish();
                sleeping = m_sleepers != 0;
            }
        }
        if (sleeping) {
            m_work.notify_all();
        }
        job.Drain();
        std::unique_lock<std::mutex> lock(m_mutex);
        Unlist(job);
        Publish();
        if (job.inside == 0) {
            return;
        }
        lock.unlock();
        if (Watch([&job] { return job.inside.load(std::memory_order_acquire) == 0; })) {
            return;
        }
        lock.lock();
        m_left.wait(lock, [&job] { return job.inside == 0; });
    }

    // Ends every worker once it has finished the tasks it took; later calls run on the calling thread.
    void Stop() noexcept {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_bStopping = true;
            Publish();
        }
        m_work.notify_all();
        for (std::thread& worker : m_workers) {
            worker.join();
        }
        std::vector<std::thread>().swap(m_workers);
    }

    // In a child made by fork, where the workers do not exist: moves their handles, never to be joined,
    // to the end of gone. Throws std::bad_alloc, leaving them here, when gone cannot grow.
    void HandOverWorkers(std::vector<std::thread>& gone) {
        gone.reserve(gone.size() + m_workers.size());
        for (std::thread& worker : m_workers) {
            gone.push_back(std::move(worker));
        }
        std::vector<std::thread>().swap(m_workers);
    }

private:
    // Starts workers until there are at least wanted (fewer if the system refuses); returns how many
    // there are. Called with the mutex held.
    unsigned Grow(unsigned wanted) noexcept {
#if defined(_WIN32)
        if (!PinLibrary()) {
            return 0;
        }
#endif
        try {
            while (!m_bStopping && m_workers.size() < wanted) {
                m_workers.emplace_back([this] { Serve(); });
            }
        } catch (...) {
            // fewer workers: the calling thread does their share
        }
        return m_bStopping ? 0 : static_cast<unsigned>(m_workers.size());
    }

    // Takes the job off the list of those that want workers, if it is still there. Mutex held.
    void Unlist(CJob& job) noexcept {
        for (CJob** link = &m_jobs; *link != nullptr; link = &(*link)->later) {
            if (*link == &job) {
                *link = job.later;
                return;
            }
        }
    }

    // Says to the watching threads whether a job wants workers or the pool stops. Mutex held.
    void Publish() noexcept {
        m_bCalled.store(m_bStopping || m_jobs != nullptr, std::memory_order_release);
    }

    // A worker: joins the jobs that want it until the pool stops, watching for the next one a while
    // before it sleeps.
    void Serve() noexcept {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            if (!m_bStopping && m_jobs == nullptr) {
                lock.unlock();
                Watch([this] { return m_bCalled.load(std::memory_order_acquire); });
                lock.lock();
                ++m_sleepers;
                m_work.wait(lock, [this] { return m_bStopping || m_jobs != nullptr; });
                --m_sleepers;
            }
            if (m_bStopping) {
                return;
            }
            CJob& job = *m_jobs;
            ++job.inside;
            if (--job.wanted == 0) {
                m_jobs = job.later;
                Publish();
            }
            lock.unlock();
            job.Drain();
            lock.lock();
            if (--job.inside == 0) {
                m_left.notify_all();
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_work;  // a job wants workers, or the pool stops
    std::condition_variable m_left;  // the last worker left a job
    std::vector<std::thread> m_workers;
    CJob* m_jobs = nullptr;  // the jobs that want workers, newest first
    bool m_bStopping = false;
    std::atomic<bool> m_bCalled{false};  // m_bStopping or m_jobs not null, for the watching threads
    unsigned m_sleepers = 0;             // workers asleep or about to sleep on m_work
};

// In static storage, so that making it cannot fail.
alignas(CWorkerPool) unsigned char g_poolStorage[sizeof(CWorkerPool)];

#if defined(_WIN32)
CWorkerPool& Pool() {
    // Never destroyed (see the top of this file).
    static CWorkerPool& pool = *new (g_poolStorage) CWorkerPool;
    return pool;
}
#else
CWorkerPool& StoredPool() noexcept {
    return *std::launder(reinterpret_cast<CWorkerPool*>(g_poolStorage));
}

// The handles of the workers a child made by fork inherited without their threads: kept, not joined,
// where a leak check still finds them.
std::vector<std::thread>* g_forkedAway = nullptr;

// In a child made by fork: a fresh pool over the parent's copy, whose mutex a worker may have held at the
// fork, and which is never destroyed.
void RenewPoolInChild() noexcept {
    try {
        if (g_forkedAway == nullptr) {
            g_forkedAway = new std::vector<std::thread>;
        }
        StoredPool().HandOverWorkers(*g_forkedAway);
    } catch (const std::bad_alloc&) {
        // the handles stay in the parent's copy, never destroyed either
    }
    new (g_poolStorage) CWorkerPool;
}

// Makes the pool, stops it when the library is unloaded or the process exits, and renews it in a child
// made by fork.
class CPoolOwner {
public:
    CPoolOwner() noexcept {
        new (g_poolStorage) CWorkerPool;
        pthread_atfork(nullptr, nullptr, RenewPoolInChild);
    }
    ~CPoolOwner() { StoredPool().~CWorkerPool(); }
    CPoolOwner(const CPoolOwner&) = delete;
    CPoolOwner& operator=(const CPoolOwner&) = delete;
};

CWorkerPool& Pool() {
    static const CPoolOwner owner;
    return StoredPool();
}
#endif

}  // namespace

void RunTasks(std::size_t count, unsigned threads, PoolTask task, const void* context) noexcept {
    CJob job{task, context, count};
    const std::size_t helpers = std::min<std::size_t>(threads, count);
    if (helpers < 2) {
        job.Drain();
        return;
    }
    Pool().Run(job, static_cast<unsigned>(helpers - 1));
}

}  // namespace QUIL::DataProvider::Instrument
