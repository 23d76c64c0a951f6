// COutputError: what the output's writers throw when a file cannot be written.
#ifndef ELMERGE_OUTPUT_ERROR_H
#define ELMERGE_OUTPUT_ERROR_H

#include <stdexcept>

namespace elmerge {

// A file could not be written; what() names it and says why.
class COutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace elmerge

#endif  // ELMERGE_OUTPUT_ERROR_H
