// One merge a formula asks for, done by the tool's own merge job, so that a sheet shows what elmerge
// writes for the same series and options.
//
//   CSheetMerge merge({"mergeByDate", true, "fill=previous rows=20", "", offset}, series);
//   CCellArray cells = merge.Cells();  // the merged table, or one cell with what is wrong
#ifndef ELEMENTMERGE_CALC_SHEET_MERGE_H
#define ELEMENTMERGE_CALC_SHEET_MERGE_H

#include <com/sun/star/uno/Any.hxx>
#include <com/sun/star/uno/Sequence.hxx>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "merge/merge_job.h"
#include "options.h"
#include "sheet_cells.h"

namespace elementmerge::calc {

struct CMergeCall {
    std::string function;  // the method's name, which starts every message
    bool mergeByDate = true;
    std::string options;   // elmerge's options as words, and rows=N
    std::string liveFile;  // empty: no live points
    double offset = 0;     // NullDateOffset of the document
    EmptyCell empty = EmptyCell::Void;
};

class CSheetMerge {
public:
    // Reads the options and the series ranges; what is wrong with them waits for Cells.
    CSheetMerge(CMergeCall call, const std::vector<css::uno::Any>& series);

    // The merged table, or a message cell.
    CCellArray Cells() const;

    // A live merge of the live file's lines in liveText; null when it fails, cells then the message.
    std::unique_ptr<elmerge::CLiveMerge> StartLive(const std::string& liveText, CCellArray& cells) const;
    // The table once the lines of liveText from offset from on are applied too, or a message cell.
    CCellArray AddLive(elmerge::CLiveMerge& live, const std::string& liveText, std::size_t from) const;

    const std::string& LiveFile() const { return m_call.liveFile; }

private:
    void ReadOptions();
    // Runs job, which makes the cells; on failure cells become the message of what went wrong.
    void Run(const std::function<void()>& job, CCellArray& cells) const;
    std::string ReadText(const std::string& name, const std::string& liveText) const;

    CMergeCall m_call;
    std::string m_complaint;  // not empty: the message the result shows
    elmerge::COptions m_options;
    std::size_t m_rows = 0;  // rows=N: the result padded to N rows
    std::vector<std::string> m_names;
    std::vector<std::string> m_texts;  // each series as CSV
};

}  // namespace elementmerge::calc

#endif  // ELEMENTMERGE_CALC_SHEET_MERGE_H
