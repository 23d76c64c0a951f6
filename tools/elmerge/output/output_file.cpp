#include "output/output_file.h"

#include "output/output_file_impl.h"

namespace elmerge {
namespace {

// Large enough that a write costs little beside the formatting, small beside any output worth streaming.
constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

}  // namespace

COutputFile::COutputFile(const std::string& target)
    : m_target(target), m_impl(std::make_unique<CImpl>(target)) {
    m_buffer.reserve(kBufferBytes);
}

COutputFile::~COutputFile() = default;

void COutputFile::Write(std::string_view text) {
    if (m_buffer.size() + text.size() > kBufferBytes) {
        Flush();
        if (text.size() >= kBufferBytes) {
            m_impl->WriteAll(text);
            return;
        }
    }
    m_buffer += text;
}

void COutputFile::Flush() {
    m_impl->WriteAll(m_buffer);
    m_buffer.clear();
}

std::string COutputFile::TemporaryPath() {
    m_buffer.clear();
    return m_impl->PathForLibrary();
}

void COutputFile::Commit() {
    try {
        Flush();
        m_impl->Publish();
    } catch (...) {
        m_impl->Discard();
        throw;
    }
}

}  // namespace elmerge
