// CProgress: a line on standard error that tells what a long run is doing, while it does it.
//
//   CProgress progress(/*enabled=*/!options.quiet);
//   progress.Stage("reading", totalBytes);   // then count: progress.Done() += bytes;
//   progress.Stage("merging", 0);
//   // the line is cleared when progress goes
//
// Shown only when standard error is a terminal and only once a second has passed, so that short runs,
// pipes and logs never see it. A thread of its own redraws the line a few times a second; it touches
// nothing but the counters and standard error.
#ifndef ELMERGE_PROGRESS_H
#define ELMERGE_PROGRESS_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace elmerge {

class CProgress {
public:
    explicit CProgress(bool enabled);
    ~CProgress();
    CProgress(const CProgress&) = delete;
    CProgress& operator=(const CProgress&) = delete;

    // Starts a stage: its name and, when it counts bytes, how many there are in all (0: none counted).
    void Stage(const char* name, std::size_t totalBytes);
    // The bytes of the current stage done so far, added to by any thread.
    std::atomic<std::size_t>& Done() { return m_done; }

private:
    void Run();
    void Draw();

    std::atomic<const char*> m_stage{"starting"};
    std::atomic<std::size_t> m_total{0};
    std::atomic<std::size_t> m_done{0};
    std::chrono::steady_clock::time_point m_start;
    bool m_bDrawn = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_bStopping = false;
    std::thread m_thread;  // not started when the line is not shown
};

// 1234567 as "1,234,567".
std::string WithThousands(std::size_t value);

}  // namespace elmerge

#endif  // ELMERGE_PROGRESS_H
