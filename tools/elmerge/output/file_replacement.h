// CFileReplacement: output that replaces a file whole. The text goes into a temporary file beside the
// target, which takes the target's place only in Publish, once complete and synced to disk; until then
// the target is as it was, and Discard removes the temporary file.
#ifndef ELMERGE_FILE_REPLACEMENT_H
#define ELMERGE_FILE_REPLACEMENT_H

#include <string>
#include <string_view>

#include "output/file_calls.h"
#include "output/output_way.h"

namespace elmerge {

class CFileReplacement final : public IOutputWay {
public:
    // Opens the temporary file that is to replace the file at path; target names it in messages. Throws
    // COutputError when none can be made.
    CFileReplacement(const std::string& target, const std::string& path);
    ~CFileReplacement() override;
    CFileReplacement(const CFileReplacement&) = delete;
    CFileReplacement& operator=(const CFileReplacement&) = delete;

    void Write(std::string_view text) override;
    std::string PathForLibrary() override;
    void Publish() override;
    void Discard() noexcept override;

private:
    CDescriptorWriter m_writer;
    CReplacementSite m_site;      // before m_temporary, whose removal may need the site's directory
    CTemporaryFile m_temporary;   // the replacement
    long long m_written = 0;      // bytes written through Write
    long long m_writtenBack = 0;  // of them, those sent on to the disk
};

}  // namespace elmerge

#endif  // ELMERGE_FILE_REPLACEMENT_H
