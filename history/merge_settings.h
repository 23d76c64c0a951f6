// CMergeSettings: the merger's settings that shape a merge by date, its rows and their number, made once
// per merge from the merger's members and passed to every walk of it.
#ifndef QUIL_HISTORY_MERGE_SETTINGS_H
#define QUIL_HISTORY_MERGE_SETTINGS_H

#include <cstddef>

#include "quil/table.h"

namespace QUIL::DataProvider::Instrument {

class CSeriesFills;

struct CMergeSettings {
    Tools::TypeNull typeNull;
    int dateColumn;
    bool noDateColumn;
    std::size_t rowLimit;  // 0: no limit
    bool keepFirstRows;
    bool ascending;
    // The series' own fill rules and fill ages, or null. A merge with them stays on the calling thread:
    // their business-day calendar is the caller's, which need not be safe across threads.
    CSeriesFills* fills = nullptr;

    // The limit keeps the newest rows: a walk stops once it has made that many.
    bool KeepsNewest() const { return rowLimit != 0 && !keepFirstRows; }
    // The limit keeps the oldest rows: the newest the walk makes beyond it are dropped.
    bool KeepsOldest() const { return rowLimit != 0 && keepFirstRows; }
};

}  // namespace QUIL::DataProvider::Instrument

#endif  // QUIL_HISTORY_MERGE_SETTINGS_H
