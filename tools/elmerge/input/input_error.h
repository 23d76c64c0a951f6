// CInputError: a problem with what the user handed the tool, told where it was found.
//
//   throw CInputError({"prices.csv", 3, 1}, "a date YYYY-MM-DD", Quoted("3/1/2024"));
//   // what(): prices.csv:3:1: expected a date YYYY-MM-DD, found '3/1/2024'
//
// A position without a line (0) names only the file, one without a column only the file and line.
#ifndef ELMERGE_INPUT_ERROR_H
#define ELMERGE_INPUT_ERROR_H

#include <stdexcept>
#include <string>
#include <string_view>

namespace elmerge {

struct CSourcePosition {
    std::string file;
    int line = 0;    // from 1; 0 when the problem is the whole file
    int column = 0;  // from 1, in characters; 0 when the problem is the whole line
};

class CInputError : public std::runtime_error {
public:
    CInputError(const CSourcePosition& where, std::string_view expected, std::string_view found);
    // A problem said in one phrase ("empty file, expected a header row"): "FILE: PROBLEM".
    CInputError(const CSourcePosition& where, std::string_view problem);
};

// text between single quotes, with control characters and quotes escaped so that a message never
// carries them to the terminal, and cut after a few dozen characters.
std::string Quoted(std::string_view text);

}  // namespace elmerge

#endif  // ELMERGE_INPUT_ERROR_H
