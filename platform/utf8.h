// Conversions between UTF-8 and the platform's wide characters (UTF-32 where wchar_t has 4 bytes, UTF-16
// where it has 2). Malformed input becomes U+FFFD.
#ifndef QUIL_PLATFORM_UTF8_H
#define QUIL_PLATFORM_UTF8_H

#include <string>
#include <string_view>

namespace QUIL::Platform {

std::wstring WidenUtf8(std::string_view utf8);
std::string NarrowToUtf8(std::wstring_view wide);

}  // namespace QUIL::Platform

#endif  // QUIL_PLATFORM_UTF8_H
