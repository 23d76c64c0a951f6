/*
 * Configures the two steppers of a walk, the row builder and the optional pair walk, and decides
 * between steps whether it is over. Spare rows and floor go to both, so either can take the next
 * step under the same limits.
 */
#include "date_walk.h"

namespace QUIL::DataProvider::Instrument {

CDateWalk::CDateWalk(const CMergeSettings& settings, const std::vector<RowTable>& arrays)
    : m_arrays(arrays), m_builder(settings.typeNull, settings.dateColumn, settings.noDateColumn) {
    m_builder.JumpToCommonDates(true);
    m_builder.FillBy(settings.fills);
    if (CPairWalk::Applies(settings, arrays)) {
        m_pair.emplace(settings, arrays);
    }
}

void CDateWalk::ReuseRowsFrom(CSpareRows* spares) {
    m_builder.ReuseRowsFrom(spares);
    if (m_pair) {
        m_pair->ReuseRowsFrom(spares);
    }
}

void CDateWalk::StopAtOrBelow(DATE floor) {
    m_bHasFloor = true;
    m_floor = floor;
    // Ended looks only between steps, so the builder needs the floor too, to bound a jump within
    // one.
    m_builder.JumpNoLowerThan(floor);
    if (m_pair) {
        m_pair->StopAtOrBelow(floor);
    }
}

bool CDateWalk::Ended(const std::vector<Cursor>& cursors, std::size_t produced, std::size_t most,
                      WalkEnd& end) {
    // Tested before Finished: a replay whose arrays are all consumed still counts as Lost if one
    // of them dropped rows.
    if (m_lost != nullptr && RanOutOfKeptRows(cursors)) {
        end = WalkEnd::Lost;
    } else if (CRowBuilder::IsFinished(m_arrays, cursors)) {
        end = WalkEnd::Finished;
    } else if (m_bHasFloor && m_builder.AllAtOrBelow(m_arrays, cursors, m_floor)) {
        end = WalkEnd::Floor;
    } else if (produced == most) {
        // Tested last, so a walk whose final row also uses up the budget reports Finished or
        // Floor.
        end = WalkEnd::Budget;
    } else {
        return false;
    }
    return true;
}

bool CDateWalk::RanOutOfKeptRows(const std::vector<Cursor>& cursors) const {
    assert(m_lost->size() == cursors.size());
    for (std::size_t f = 0; f < cursors.size(); ++f) {
        // A cursor is consumed once remaining has come down to first; arrays that dropped nothing
        // may run out freely.
        if ((*m_lost)[f].dropped != 0 && cursors[f].remaining == cursors[f].first) {
            return true;
        }
    }
    return false;
}

}  // namespace QUIL::DataProvider::Instrument
