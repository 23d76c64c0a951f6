#include "output/output_file.h"

#include "output/descriptor_output.h"
#include "output/file_calls.h"
#include "output/file_replacement.h"
#include "output/output_way.h"

namespace elmerge {
namespace {

// Large enough that a write costs little beside the formatting, small beside any output worth streaming.
constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

// A descriptor's way, or a replacement's for a file that is replaced whole.
std::unique_ptr<IOutputWay> WayTo(const std::string& target) {
    const CTargetRoute route = RouteOf(target);
    if (route.replacedPath.empty()) {
        return std::make_unique<CDescriptorOutput>(target, route.fd, route.ownsFd);
    }
    return std::make_unique<CFileReplacement>(target, route.replacedPath);
}

}  // namespace

COutputFile::COutputFile(const std::string& target) : m_target(target), m_way(WayTo(target)) {
    m_buffer.reserve(kBufferBytes);
}

COutputFile::~COutputFile() = default;

void COutputFile::Write(std::string_view text) {
    if (m_buffer.size() + text.size() > kBufferBytes) {
        Flush();
        if (text.size() >= kBufferBytes) {
            m_way->Write(text);
            return;
        }
    }
    m_buffer += text;
}

void COutputFile::Flush() {
    m_way->Write(m_buffer);
    m_buffer.clear();
}

std::string COutputFile::TemporaryPath() {
    m_buffer.clear();
    return m_way->PathForLibrary();
}

void COutputFile::Commit() {
    try {
        Flush();
        m_way->Publish();
    } catch (...) {
        m_way->Discard();
        throw;
    }
}

}  // namespace elmerge
