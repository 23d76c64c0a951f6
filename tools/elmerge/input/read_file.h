// Reading whole input files.
//
//   std::string text = ReadWholeFile("prices.csv");  // CInputError when it cannot be read or changes
#ifndef ELMERGE_READ_FILE_H
#define ELMERGE_READ_FILE_H

#include <string>

namespace elmerge {

// The content of the file at path, or of standard input for "-", decompressed on the way for a name
// ending in .gz or .zst and for standard input that starts as a gzip or zstd stream. Throws CInputError
// naming the file when it cannot be read, when a compressed stream is damaged or cut short, or when a
// regular file changed while it was read (its size, its modification time, or the file the name stands
// for).
std::string ReadWholeFile(const std::string& path);

}  // namespace elmerge

#endif  // ELMERGE_READ_FILE_H
