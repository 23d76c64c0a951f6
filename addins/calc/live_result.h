// The result of a live formula: the merged table, taking the live file's new lines as they come.
//
// A watcher thread looks at the file every few milliseconds and hands the complete lines it gained to the
// tool's live merge (AddRow, or UpdateLastRow for a point for its series' newest date, then the
// incremental refresh); a bad line shows its message until the next line comes. It never calls
// the spreadsheet: it posts each new table to the office's main thread (com.sun.star.awt.AsyncCallback),
// where the listeners hear of it. The watcher runs while the result has listeners; the last one leaving
// (the document closing) stops and joins it.
#ifndef ELEMENTMERGE_CALC_LIVE_RESULT_H
#define ELEMENTMERGE_CALC_LIVE_RESULT_H

#include <com/sun/star/awt/XCallback.hpp>
#include <com/sun/star/awt/XRequestCallback.hpp>
#include <com/sun/star/sheet/XResultListener.hpp>
#include <com/sun/star/sheet/XVolatileResult.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <condition_variable>
#include <cppuhelper/implbase2.hxx>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sheet_merge.h"

namespace elementmerge::calc {

class CLiveResult : public cppu::WeakImplHelper2<css::sheet::XVolatileResult, css::awt::XCallback> {
public:
    // Merges the live file's lines as they are now.
    CLiveResult(const css::uno::Reference<css::uno::XComponentContext>& context,
                std::shared_ptr<const CSheetMerge> merge);
    ~CLiveResult() override;

    // The listener hears the current table at once, and each new one as it comes.
    void SAL_CALL
    addResultListener(const css::uno::Reference<css::sheet::XResultListener>& listener) override;
    void SAL_CALL
    removeResultListener(const css::uno::Reference<css::sheet::XResultListener>& listener) override;
    // On the main thread: a table the watcher posted.
    void SAL_CALL notify(const css::uno::Any& cells) override;

    bool IsListened();
    // Stops and joins the watcher; the table stays as it is.
    void Stop();

private:
    void Watch();
    void WatchUntilStopped();
    // The table once the live file's lines are text (the watcher's alone after the constructor).
    CCellArray Follow(const std::string& text);
    void Tell(const std::vector<css::uno::Reference<css::sheet::XResultListener>>& listeners,
              const CCellArray& cells);

    css::uno::Reference<css::awt::XRequestCallback> m_mainThread;
    std::shared_ptr<const CSheetMerge> m_merge;
    // The watcher's alone after the constructor: the live merge (null until one succeeds) and the length
    // of the live file's text it took in.
    std::unique_ptr<elmerge::CLiveMerge> m_live;
    std::size_t m_taken = 0;

    std::mutex m_mutex;  // guards what follows
    std::condition_variable m_wake;
    CCellArray m_cells;
    std::vector<css::uno::Reference<css::sheet::XResultListener>> m_listeners;
    bool m_bStopping = false;
    std::thread m_watcher;
};

}  // namespace elementmerge::calc

#endif  // ELEMENTMERGE_CALC_LIVE_RESULT_H
