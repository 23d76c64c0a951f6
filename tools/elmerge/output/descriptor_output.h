// CDescriptorOutput: output written through an open descriptor as the text comes (standard output, a
// descriptor's name such as /dev/stdout or /dev/fd/N, a device, a pipe), where nothing can be replaced.
// A library that writes its output by name writes a scratch file instead, which Publish copies on.
#ifndef ELMERGE_DESCRIPTOR_OUTPUT_H
#define ELMERGE_DESCRIPTOR_OUTPUT_H

#include <string>
#include <string_view>

#include "output/file_calls.h"
#include "output/output_way.h"

namespace elmerge {

class CDescriptorOutput final : public IOutputWay {
public:
    // Writes to fd, which it closes at the end when it owns it; target names it in messages.
    CDescriptorOutput(const std::string& target, int fd, bool ownsFd);
    ~CDescriptorOutput() override;
    CDescriptorOutput(const CDescriptorOutput&) = delete;
    CDescriptorOutput& operator=(const CDescriptorOutput&) = delete;

    void Write(std::string_view text) override;
    std::string PathForLibrary() override;
    void Publish() override;
    void Discard() noexcept override;

private:
    void CopyScratchToTarget();

    CDescriptorWriter m_writer;
    int m_fd;
    bool m_bOwnsFd;
    CTemporaryFile m_scratch;  // what a library wrote through PathForLibrary
};

}  // namespace elmerge

#endif  // ELMERGE_DESCRIPTOR_OUTPUT_H
