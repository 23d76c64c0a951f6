/*
 * Wraps minizip so that a caller can stream named entries into one archive and gets every failed
 * write as a COutputError. Starting an entry or closing the archive first ends the entry still
 * open, which m_bInEntry tracks. Close reports errors, while the destructor's fallback close drops
 * them, so callers need Close to learn of a failure.
 */
#include "output/zip_archive.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "output/output_error.h"

namespace elmerge {
namespace {

[[noreturn]] void Fail(const char* what, int result) {
    // minizip reports a failing file call as ZIP_ERRNO, with errno left by the call.
    const std::string why = result == ZIP_ERRNO && errno != 0 ? std::strerror(errno) : "zip error";
    throw COutputError(std::string(what) + ": " + why);
}

zipFile Zip(void* handle) {
    return static_cast<zipFile>(handle);
}

}  // namespace

CZipArchive::CZipArchive(const std::string& path, int level)
    : m_zip(zipOpen64(path.c_str(), APPEND_STATUS_CREATE)), m_level(level) {
    if (m_zip == nullptr) {
        throw COutputError(std::string("cannot write: ") + std::strerror(errno));
    }
}

CZipArchive::~CZipArchive() {
    if (m_zip != nullptr) {
        zipClose(Zip(m_zip), nullptr);
    }
}

void CZipArchive::StartEntry(const std::string& name) {
    EndEntry();
    zip_fileinfo info{};
    info.tmz_date.tm_mday = 1;
    info.tmz_date.tm_year = 1980;
    // Cleared so that Fail does not report an errno left over from an earlier, unrelated call.
    errno = 0;
    const int result = zipOpenNewFileInZip64(Zip(m_zip), name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                             Z_DEFLATED, m_level, /*zip64=*/1);
    if (result != ZIP_OK) {
        Fail("cannot write the workbook", result);
    }
    m_bInEntry = true;
}

void CZipArchive::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        // minizip takes the length as an unsigned, so 5 GiB goes out as 4294967295 bytes and then
        // 1073741825.
        const std::size_t count = std::min<std::size_t>(bytes.size(), std::numeric_limits<unsigned>::max());
        errno = 0;
        if (const int result = zipWriteInFileInZip(Zip(m_zip), bytes.data(), static_cast<unsigned>(count));
            result != ZIP_OK) {
            Fail("cannot write the workbook", result);
        }
        bytes.remove_prefix(count);
    }
}

void CZipArchive::EndEntry() {
    if (!m_bInEntry) {
        return;
    }
    m_bInEntry = false;
    errno = 0;
    if (const int result = zipCloseFileInZip(Zip(m_zip)); result != ZIP_OK) {
        Fail("cannot write the workbook", result);
    }
}

void CZipArchive::Close() {
    EndEntry();
    errno = 0;
    const int result = zipClose(Zip(m_zip), nullptr);
    // Cleared before the result is checked: if Fail throws, the destructor must not close the
    // handle again.
    m_zip = nullptr;
    if (result != ZIP_OK) {
        Fail("cannot write the workbook", result);
    }
}

}  // namespace elmerge
