// The output file of a run, which appears complete or not at all.
//
//   COutputFile out("merged.csv");                    // "-" or "": standard output
//   out.Write("Date,Close\n");                        // buffered; COutputError when a write fails
//   out.Commit();                                     // merged.csv now holds exactly what was written
//
// A COutputFile destroyed without Commit leaves the target as it was and nothing beside it.
//
// A writer that streams text calls Write for each piece (COutputFile is an ITextOutput). A library that
// opens its output by name (a zip archive) is handed TemporaryPath() instead: it creates or truncates
// that file, writes it whole and closes it, and then the caller calls Commit. Either way the file appears
// at the target only when Commit returns:
//
//   COutputFile out(options.outputFile);
//   CZipArchive archive(out.TemporaryPath(), level);
//   ...                                               // fill the archive
//   archive.Close();                                  // COutputError: out's destructor cleans up
//   out.Commit();
#ifndef ELMERGE_OUTPUT_FILE_H
#define ELMERGE_OUTPUT_FILE_H

#include <memory>
#include <string>
#include <string_view>

#include "output/output_error.h"
#include "output/text_output.h"

namespace elmerge {

class IOutputWay;

// The output of one run, on its way to a target: standard output for "-" or "", otherwise a file.
//
// A regular file (or a name where no file is yet) is replaced whole: the text goes into a new file in the
// target's directory, which takes the target's name only in Commit, after it is complete and synced to
// disk. On Linux that new file has no name until then, so not even a kill leaves it behind; elsewhere it
// has an unpredictable name, which SIGINT, SIGTERM and SIGHUP remove before the program ends. A replaced
// file keeps its permissions, less the set-user-ID and set-group-ID bits, and its owner and group where
// the process may give them. A symbolic link is followed: the file it leads to is replaced, the link
// stays. Anything else (standard output, a device, a pipe) is written directly, as the text comes.
class COutputFile final : public ITextOutput {
public:
    // Opens the way to target. Throws COutputError naming target when it cannot be written (a missing
    // directory, no permission); nothing is created then.
    explicit COutputFile(const std::string& target);
    // Without Commit: removes what was made beside the target (the target itself is untouched) and
    // drops what is still buffered. Never throws.
    ~COutputFile();
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    // Appends text to the output through a buffer. Throws COutputError naming the target when a write
    // fails (a full disk, a closed pipe); the output is then unusable and Commit throws again.
    void Write(std::string_view text) override;

    // A path naming the open temporary file, for a library that opens its output by name and writes it
    // whole (the file is empty until then, and whatever was passed to Write before is dropped; use one
    // way or the other). Valid until Commit or the destructor. For a target written directly the path
    // names a scratch file whose content Commit copies to the target. Throws COutputError when no such
    // path can be made.
    std::string TemporaryPath();

    // Makes the output final: writes what is buffered, then, for a replaced file, syncs it and puts it in
    // the target's place. Throws COutputError naming the target when any step fails; the target is then
    // as it was (a direct target may have received part of the text) and nothing is left beside it. Call
    // it once; after it the object only waits to be destroyed.
    void Commit();

    // The target as given, for messages.
    const std::string& Target() const { return m_target; }

private:
    void Flush();

    std::string m_target;
    std::unique_ptr<IOutputWay> m_way;
    std::string m_buffer;
};

}  // namespace elmerge

#endif  // ELMERGE_OUTPUT_FILE_H
