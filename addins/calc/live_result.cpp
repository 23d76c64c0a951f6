#include "live_result.h"

#include <algorithm>
#include <chrono>
#include <com/sun/star/awt/AsyncCallback.hpp>
#include <com/sun/star/sheet/ResultEvent.hpp>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

namespace elementmerge::calc {
namespace {

using css::sheet::XResultListener;
using css::uno::Reference;

constexpr std::chrono::milliseconds kLookInterval{10};

// The file's lines up to its last line break: a feed may be half way through writing the next one. A
// missing file has none yet.
std::string CompleteLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind('\n');
    text.resize(end == std::string::npos ? 0 : end + 1);
    return text;
}

// What tells that a file changed without reading it: its size and the time it was last written.
struct CFileStamp {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type written{};
    bool operator==(const CFileStamp&) const = default;
};

CFileStamp StampOf(const std::string& path) {
    std::error_code error;
    CFileStamp stamp;
    stamp.size = std::filesystem::file_size(path, error);
    stamp.written = std::filesystem::last_write_time(path, error);
    return stamp;
}

}  // namespace

CLiveResult::CLiveResult(const Reference<css::uno::XComponentContext>& context,
                         std::shared_ptr<const CSheetMerge> merge)
    : m_mainThread(css::awt::AsyncCallback::create(context)),
      m_merge(std::move(merge)),
      m_cells(Follow(CompleteLines(m_merge->LiveFile()))) {}

CLiveResult::~CLiveResult() {
    Stop();
}

void CLiveResult::addResultListener(const Reference<XResultListener>& listener) {
    CCellArray cells;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_listeners.push_back(listener);
        cells = m_cells;
        if (!m_watcher.joinable()) {
            m_bStopping = false;
            m_watcher = std::thread(&CLiveResult::Watch, this);
        }
    }
    Tell({listener}, cells);
}

void CLiveResult::removeResultListener(const Reference<XResultListener>& listener) {
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = std::find(m_listeners.begin(), m_listeners.end(), listener);
        if (found != m_listeners.end()) {
            m_listeners.erase(found);
        }
        last = m_listeners.empty();
    }
    if (last) {
        Stop();
    }
}

void CLiveResult::notify(const css::uno::Any& update) {
    CCellArray cells;
    if (!(update >>= cells)) {
        return;
    }
    std::vector<Reference<XResultListener>> listeners;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cells = cells;
        listeners = m_listeners;
    }
    Tell(listeners, cells);
}

bool CLiveResult::IsListened() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_listeners.empty();
}

void CLiveResult::Stop() {
    std::thread watcher;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStopping = true;
        watcher = std::move(m_watcher);
    }
    m_wake.notify_all();
    if (watcher.joinable()) {
        watcher.join();
    }
}

void CLiveResult::Watch() {
    try {
        WatchUntilStopped();
    } catch (const css::uno::Exception&) {
        // The office can no longer take calls (it is closing): the table stays as it is.
    } catch (const std::exception&) {
        // Out of memory reading the file: the same.
    }
}

void CLiveResult::WatchUntilStopped() {
    CFileStamp seen;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_wake.wait_for(lock, kLookInterval, [this] { return m_bStopping; })) {
                return;
            }
        }
        const CFileStamp stamp = StampOf(m_merge->LiveFile());
        if (stamp == seen) {
            continue;
        }
        seen = stamp;
        const std::string text = CompleteLines(m_merge->LiveFile());
        if (text.size() != m_taken) {
            m_mainThread->addCallback(this, css::uno::Any(Follow(text)));
        }
    }
}

CCellArray CLiveResult::Follow(const std::string& text) {
    const std::size_t from = std::exchange(m_taken, text.size());
    if (m_live && from < text.size()) {
        return m_merge->AddLive(*m_live, text, from);
    }
    // The first lines, or a file that was replaced by a shorter one: a merge of its own.
    CCellArray cells;
    m_live = m_merge->StartLive(text, cells);
    return cells;
}

void CLiveResult::Tell(const std::vector<Reference<XResultListener>>& listeners, const CCellArray& cells) {
    css::sheet::ResultEvent event;
    event.Source = static_cast<cppu::OWeakObject*>(this);
    event.Value <<= cells;
    for (const Reference<XResultListener>& listener : listeners) {
        listener->modified(event);
    }
}

}  // namespace elementmerge::calc
