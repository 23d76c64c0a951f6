// One elmerge run: reads and checks the inputs, lets the library's CLumvarElementMerger merge them,
// applies the live points and merges again.
//
//   QUIL::RowTable merged = RunMerge(options, ReadWholeFile);
//
// All merging is the library's; the tool reads, checks, registers and calls.
#ifndef ELMERGE_MERGE_JOB_H
#define ELMERGE_MERGE_JOB_H

#include <functional>
#include <stdexcept>
#include <string>

#include "options.h"
#include "quil/platform.h"
#include "quil/table.h"

namespace elmerge {

// Gives the text of the named input (a file name, or a name of the built-in demo data).
using CTextSource = std::function<std::string(const std::string& name)>;

// The library answered a call with a result other than S_OK.
class CLibraryRefusal : public std::runtime_error {
public:
    CLibraryRefusal(const std::string& call, HRESULT result, const std::string& hint);
};

// The merged table, header rows first. Throws CInputError for a bad input (before anything is merged,
// except a live point that would put its series out of date order) and CLibraryRefusal.
QUIL::RowTable RunMerge(const COptions& options, const CTextSource& readText);

}  // namespace elmerge

#endif  // ELMERGE_MERGE_JOB_H
