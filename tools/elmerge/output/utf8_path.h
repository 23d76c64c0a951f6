// File system paths from and to the tool's strings, which are UTF-8. A std::filesystem::path made from a
// narrow string reads it, on Windows, in the ANSI code page, which cannot name every file; these go
// through UTF-8 everywhere.
//
//   std::filesystem::path path = PathFromUtf8(options.outputFile);
//   std::string stem = Utf8Of(path.stem());
#ifndef ELMERGE_UTF8_PATH_H
#define ELMERGE_UTF8_PATH_H

#include <filesystem>
#include <string>
#include <string_view>

namespace elmerge {

inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace elmerge

#endif  // ELMERGE_UTF8_PATH_H
