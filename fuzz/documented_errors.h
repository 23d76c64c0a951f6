// Runs one operation of the library and lets through only the exceptions its contract documents: the
// std::out_of_range of a checked subscript, with its container's text, and the cells' QUIL::VariantError.
// Any other exception leaves the fuzz target and ends the run as a finding.
//
//   RunDocumented([&] { merger.Merge(destination); });
#ifndef QUIL_FUZZ_DOCUMENTED_ERRORS_H
#define QUIL_FUZZ_DOCUMENTED_ERRORS_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "quil/variant.h"

[[noreturn]] inline void FuzzFailure(const char* what, const char* detail = "") {
    std::fprintf(stderr, "fuzz target: %s%s\n", what, detail);
    std::abort();
}

// Aborts unless condition holds.
inline void FuzzCheck(bool condition, const char* what) {
    if (!condition) {
        FuzzFailure(what);
    }
}

template <typename Operation>
void RunDocumented(Operation&& operation) {
    try {
        operation();
    } catch (const QUIL::VariantError&) {
        // a failed cell copy or string allocation
    } catch (const std::out_of_range& error) {
        if (std::strcmp(error.what(), "invalid vector<T> subscript") != 0 &&
            std::strcmp(error.what(), "invalid deque<T> subscript") != 0) {
            FuzzFailure("undocumented std::out_of_range: ", error.what());
        }
    }
}

#endif  // QUIL_FUZZ_DOCUMENTED_ERRORS_H
