#include "output/file_replacement.h"

namespace elmerge {
namespace {

// A replacement's bytes are sent on to the disk every so many, so that the sync before it takes the
// target's place waits for little more than the last of them.
constexpr long long kWritebackBytes = 8LL << 20;

}  // namespace

CFileReplacement::CFileReplacement(const std::string& target, const std::string& path) : m_writer(target) {
    if (!OpenBeside(path, m_site, m_temporary)) {
        m_writer.Fail(errno);
    }
}

CFileReplacement::~CFileReplacement() {
    Discard();
}

void CFileReplacement::Write(std::string_view text) {
    m_writer.Write(m_temporary.fd, text);
    m_written += static_cast<long long>(text.size());
    if (m_written - m_writtenBack >= kWritebackBytes) {
        // Only a start: the sync in Publish waits for the writes and reports what fails.
        StartWriteback(m_temporary.fd, m_writtenBack, m_written - m_writtenBack);
        m_writtenBack = m_written;
    }
}

std::string CFileReplacement::PathForLibrary() {
    return PathOf(m_temporary);
}

void CFileReplacement::Publish() {
    m_writer.ThrowIfFailed();
    if (!PutInPlace(m_site, m_temporary, m_writer.Target())) {
        m_writer.Fail(errno);
    }
    m_temporary.name.clear();  // it is the target now
    m_temporary.Discard();
}

void CFileReplacement::Discard() noexcept {
    m_temporary.Discard();
}

}  // namespace elmerge
