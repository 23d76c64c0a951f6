// IOutputWay: how COutputFile's text reaches its target, by one of two protocols. A descriptor output
// (descriptor_output.h) writes through an open descriptor as the text comes: standard output, a
// descriptor's name, a device, a pipe. A file replacement (file_replacement.h) writes a temporary file
// beside the target, which takes the target's place only when it is complete.
#ifndef ELMERGE_OUTPUT_WAY_H
#define ELMERGE_OUTPUT_WAY_H

#include <string>
#include <string_view>

namespace elmerge {

class IOutputWay {
public:
    virtual ~IOutputWay() = default;

    // Writes all of text; throws COutputError when a write fails, now or before.
    virtual void Write(std::string_view text) = 0;
    // A path naming a file that a library may open and write whole in place of Write's text; throws
    // COutputError when none can be made.
    virtual std::string PathForLibrary() = 0;
    // Makes the text final at the target; throws COutputError when a step fails.
    virtual void Publish() = 0;
    // Removes whatever was made for the target and closes what was opened.
    virtual void Discard() noexcept = 0;
};

}  // namespace elmerge

#endif  // ELMERGE_OUTPUT_WAY_H
