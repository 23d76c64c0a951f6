/*
 * Sends text straight to the descriptor, while a library's output waits in a scratch file until
 * Publish copies it through the same Write.
 */
#include "output/descriptor_output.h"

namespace elmerge {

CDescriptorOutput::CDescriptorOutput(const std::string& target, int fd, bool ownsFd)
    : m_writer(target), m_fd(fd), m_bOwnsFd(ownsFd) {}

CDescriptorOutput::~CDescriptorOutput() {
    Discard();
}

void CDescriptorOutput::Write(std::string_view text) {
    m_writer.Write(m_fd, text);
}

std::string CDescriptorOutput::PathForLibrary() {
    if (m_scratch.fd < 0 && !CreateScratch(m_scratch)) {
        m_writer.Fail(errno);
    }
    return PathOf(m_scratch);
}

void CDescriptorOutput::CopyScratchToTarget() {
    char buffer[1 << 16];
    for (long long offset = 0;;) {
        const long long count = ReadAt(m_scratch.fd, buffer, sizeof buffer, offset);
        if (count < 0) {
            m_writer.Fail(errno);
        }
        if (count == 0) {
            break;
        }
        Write(std::string_view(buffer, static_cast<std::size_t>(count)));
        // Advances by what was read, so a short read skips nothing.
        offset += count;
    }
    m_scratch.Discard();
}

void CDescriptorOutput::Publish() {
    // Text given to Write has already gone out, so without a scratch file only an earlier failure
    // is left to report.
    m_writer.ThrowIfFailed();
    if (m_scratch.fd >= 0) {
        CopyScratchToTarget();
    }
}

void CDescriptorOutput::Discard() noexcept {
    m_scratch.Discard();
    if (m_bOwnsFd && m_fd >= 0) {
        CloseDescriptor(m_fd);
    }
    // Lets the destructor run this again without closing the descriptor twice.
    m_fd = -1;
    m_bOwnsFd = false;
}

}  // namespace elmerge
