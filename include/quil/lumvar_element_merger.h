// CLumvarElementMerger: merges several time-series arrays into one destination table.
//
// The caller registers each series under an id, merges, and keeps the merger as long as the table it
// serves. Registered tables are shared with the caller and changed in place by the merger.
//
//   using namespace QUIL::DataProvider::Instrument;
//   CLumvarElementMerger merger(QUIL::Tools::NullBlank, /*mergeByDate=*/true, /*dateColumn=*/0,
//                               /*ascending=*/false, /*keepFirstRows=*/false, /*rowLimit=*/0,
//                               /*nbHeaderRows=*/1, /*blankDateTitle=*/false, /*noDateColumn=*/false);
//   merger.AddArray(prices, 1, false);
//   merger.AddArray(volumes, 2, false);
//
// Not thread-safe: one merger object must not be used from two threads at once.
#ifndef QUIL_LUMVAR_ELEMENT_MERGER_H
#define QUIL_LUMVAR_ELEMENT_MERGER_H

#include <cstdint>
#include <map>
#include <memory>

#include "quil/export.h"
#include "quil/platform.h"
#include "quil/table.h"

namespace QUIL {
namespace DataProvider {
namespace Instrument {

class QUIL_API CLumvarElementMerger {
public:
    // Stores each argument; starts with empty destination and header tables and an empty registry.
    CLumvarElementMerger(Tools::TypeNull typeNull, bool mergeByDate, int dateColumn, bool ascending,
                         bool keepFirstRows, int rowLimit, int nbHeaderRows, bool blankDateTitle,
                         bool noDateColumn);
    // The copy shares the destination and header tables with the source and registers the same arrays.
    CLumvarElementMerger(const CLumvarElementMerger& other);
    CLumvarElementMerger& operator=(const CLumvarElementMerger& other);
    // Empties the destination and header tables, which every other holder sees; registered arrays keep
    // their rows.
    ~CLumvarElementMerger();

    // Registers table (shared, not copied) under id, replacing an array already registered there. A
    // negative id stands for the number of arrays registered now. E_INVALIDARG for an empty handle.
    HRESULT AddArray(RowTable& table, int id, bool isErrorData);
    // Empties table and, unless id is -1, unregisters id first. S_OK at once for a table without rows;
    // S_FALSE when id is not registered; E_POINTER for an empty handle.
    HRESULT CleanTDataArray(RowTable& table, int id);
    // Unregisters every array; the tables keep their rows.
    HRESULT CleanTDataArray();
    // Empties the header table, so that the next merge takes header rows off the arrays again.
    void CleanHeaderArray();
    void CleanDestArray();
    // Rows of the destination less rows of the header table (negative when only headers are kept).
    int GetNbOfDataRows();

private:
    Tools::TypeNull m_typeNull;
    std::int32_t m_dateColumn;
    std::int32_t m_rowLimit;  // 0 or less: no limit
    std::int32_t m_nbHeaderRows;
    RowTable m_destArray;    // never an empty handle
    RowTable m_headerArray;  // never an empty handle
    std::map<std::uint32_t, std::shared_ptr<CDataArray>> m_tDataArrays;
    bool m_bNoDateColumn;
    bool m_bMergeByDate;
    bool m_bAscending;
    bool m_bKeepFirstRows;
    bool m_bBlankDateTitle;

    // Test access to the private steps and state.
    friend struct LumvarElementMergerPeer;
};

}  // namespace Instrument
}  // namespace DataProvider
}  // namespace QUIL

#endif  // QUIL_LUMVAR_ELEMENT_MERGER_H
