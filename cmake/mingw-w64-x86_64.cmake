# Cross build for 64-bit Windows with Debian's mingw-w64 (the -posix flavour: the -win32 one has no
# std::mutex or std::thread). The tests run under Wine through cmake/wine-run.sh.
#
#   cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# Only x86_64: a 32-bit program under a 64-bit-only Wine exits 0 without running anything.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ELEMENTMERGE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ELEMENTMERGE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ELEMENTMERGE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ELEMENTMERGE_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ELEMENTMERGE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's runtime (libstdc++, libgcc, winpthread) goes into each program and the DLL: a program
# that needs libwinpthread-1.dll and cannot find it exits without a message.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)

find_program(ELEMENTMERGE_WINE wine)
if(ELEMENTMERGE_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${ELEMENTMERGE_WINE})
endif()
