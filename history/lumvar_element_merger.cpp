// Construction, copying and destruction of the history merger.
#include "quil/lumvar_element_merger.h"

namespace QUIL::DataProvider::Instrument {

CLumvarElementMerger::CLumvarElementMerger(Tools::TypeNull typeNull, bool mergeByDate, int dateColumn,
                                           bool ascending, bool keepFirstRows, int rowLimit, int nbHeaderRows,
                                           bool blankDateTitle, bool noDateColumn)
    : m_typeNull(typeNull),
      m_dateColumn(dateColumn),
      m_rowLimit(rowLimit),
      m_nbHeaderRows(nbHeaderRows),
      m_destArray(std::make_shared<std::deque<Row>>()),
      m_headerArray(std::make_shared<std::deque<Row>>()),
      m_bNoDateColumn(noDateColumn),
      m_bMergeByDate(mergeByDate),
      m_bAscending(ascending),
      m_bKeepFirstRows(keepFirstRows),
      m_bBlankDateTitle(blankDateTitle) {}

CLumvarElementMerger::CLumvarElementMerger(const CLumvarElementMerger& other) = default;

CLumvarElementMerger& CLumvarElementMerger::operator=(const CLumvarElementMerger& other) = default;

CLumvarElementMerger::~CLumvarElementMerger() {
    // The tables are shared with copies of this merger and with the caller of Merge: all of them see
    // the tables emptied.
    m_destArray->clear();
    m_headerArray->clear();
    m_tDataArrays.clear();
}

}  // namespace QUIL::DataProvider::Instrument
