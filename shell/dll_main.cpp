// The library's load entry. Windows calls DllMain when the DLL is loaded and unloaded; the library keeps
// no global state to set up or tear down, so every notification succeeds. Other platforms need no entry.
#if defined(_WIN32)
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD /*reason*/, LPVOID /*reserved*/) {
    return TRUE;
}
#endif
