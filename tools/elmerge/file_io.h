// Reading whole input files and writing the output file so that it appears complete or not at all.
//
//   std::string text = ReadWholeFile("prices.csv");   // CInputError when it cannot be read
//   WriteFileAtomically("merged.csv", text);           // COutputError when it cannot be written
#ifndef ELMERGE_FILE_IO_H
#define ELMERGE_FILE_IO_H

#include <stdexcept>
#include <string>
#include <string_view>

namespace elmerge {

class COutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string ReadWholeFile(const std::string& path);

// Writes content to a new temporary file beside path and renames it to path once it is complete, so
// that a reader never sees a partial file and a failure leaves nothing behind (an existing file at path
// is then left as it was). The new file keeps the permissions of the file it replaces.
void WriteFileAtomically(const std::string& path, std::string_view content);

// Writes content to standard output; COutputError when that fails (a closed pipe, a full disk).
void WriteStandardOutput(std::string_view content);

}  // namespace elmerge

#endif  // ELMERGE_FILE_IO_H
