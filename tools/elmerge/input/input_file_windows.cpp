// CInputFile's calls on Windows: a descriptor of the C library opened by the file's wide name, read with
// ReadFile at an offset given in an OVERLAPPED (the handle is a synchronous one, so the call returns
// once the bytes are read), its state from GetFileInformationByHandle.
#include "input/record_stream.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "output/utf8_path.h"

namespace elmerge {
namespace {

HANDLE HandleOf(int descriptor) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
}

// A disk file's volume, index, size and last write time, as the State the caller names; nothing for a
// directory, a pipe or a device.
template <typename State>
std::optional<State> StateOfHandle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::nullopt;
    }
    const auto joined = [](DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; };
    const std::uint64_t written =
        joined(information.ftLastWriteTime.dwHighDateTime, information.ftLastWriteTime.dwLowDateTime);
    return State{information.dwVolumeSerialNumber,
                 joined(information.nFileIndexHigh, information.nFileIndexLow),
                 joined(information.nFileSizeHigh, information.nFileSizeLow),
                 static_cast<std::int64_t>(written)};  // 100-nanosecond units
}

}  // namespace

int CInputFile::OpenDescriptor(const std::string& path) {
    return ::_wopen(PathFromUtf8(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

void CInputFile::CloseDescriptor(int descriptor) {
    ::_close(descriptor);
}

std::optional<CInputFile::CState> CInputFile::StateOf(int descriptor) {
    return StateOfHandle<CState>(HandleOf(descriptor));
}

// The state of the file the name opens now: opened for its attributes only, sharing everything, so that
// the look disturbs no other user of the file.
std::optional<CInputFile::CState> CInputFile::StateOf(const std::string& path) {
    const HANDLE handle = ::CreateFileW(PathFromUtf8(path).c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const std::optional<CState> state = StateOfHandle<CState>(handle);
    ::CloseHandle(handle);
    return state;
}

std::int64_t CInputFile::ReadPart(int descriptor, std::uint64_t offset, char* out, std::size_t size) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(size, DWORD{1} << 30));
    DWORD got = 0;
    if (::ReadFile(HandleOf(descriptor), out, asked, &got, &at)) {
        return got;
    }
    if (::GetLastError() == ERROR_HANDLE_EOF) {  // at or past the end
        return 0;
    }
    errno = EIO;
    return -1;
}

}  // namespace elmerge
