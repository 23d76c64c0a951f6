// The library's load entry. Windows calls DllMain when the DLL is loaded and unloaded, holding the loader
// lock; other platforms need no entry (there the worker pool is a static object stopped by its destructor
// when the library is unloaded or the process exits, history/worker_pool.cpp).
//
// Every notification succeeds without doing anything, the detach of the process included, although the
// merges keep a pool of worker threads:
// - No thread may be started or joined here: a thread that starts or ends calls every DLL's entry with
//   DLL_THREAD_ATTACH or DLL_THREAD_DETACH, which waits for the loader lock this thread holds. So the pool
//   is started by the first merge that wants workers, always outside the entry, and never stopped here.
// - The process is ending (reserved not null): the system has already ended every other thread, the
//   pool's workers included, before it calls the entry; nothing of theirs is left to join, and the pool's
//   memory goes with the process. Touching the pool would be wrong: a worker ended while it held the
//   pool's mutex leaves it held forever.
// - The library is unloaded while the process goes on (FreeLibrary, reserved null): the code of a worker
//   still waiting for a job would be unmapped under it, and it cannot be joined here. This cannot happen:
//   the pool pins the library in the process before it starts its first worker, so a library with workers
//   is never unloaded before the process ends. A library that never started one unloads as usual.
#if defined(_WIN32)
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD /*reason*/, LPVOID /*reserved*/) {
    return TRUE;
}
#endif
