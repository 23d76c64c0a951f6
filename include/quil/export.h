// QUIL_API marks the library's public classes and functions.
//
// The library is built with hidden visibility: only what carries QUIL_API is visible from the shared
// library (a DLL on Windows, where the same macro selects dllexport or dllimport).
#ifndef QUIL_EXPORT_H
#define QUIL_EXPORT_H

#if defined(_WIN32)
#if defined(ELEMENTMERGE_BUILDING)
#define QUIL_API __declspec(dllexport)
#else
#define QUIL_API __declspec(dllimport)
#endif
#else
#define QUIL_API __attribute__((visibility("default")))
#endif

#endif  // QUIL_EXPORT_H
