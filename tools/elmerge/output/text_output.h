// ITextOutput: where a writer puts the text it makes, a piece at a time, so that a table can be written
// as it is formatted instead of as one string.
//
//   CStringOutput text;
//   WriteCsv(table, text);   // or a COutputFile, to write into a file
//   text.Text();             // "Date,Close\n..."
#ifndef ELMERGE_TEXT_OUTPUT_H
#define ELMERGE_TEXT_OUTPUT_H

#include <string>
#include <string_view>
#include <utility>

namespace elmerge {

class ITextOutput {
public:
    // Appends text; an implementation reports a failure by throwing.
    virtual void Write(std::string_view text) = 0;

protected:
    ~ITextOutput() = default;
};

// Collects the text in memory.
class CStringOutput final : public ITextOutput {
public:
    void Write(std::string_view text) override { m_text += text; }
    const std::string& Text() const& { return m_text; }
    std::string Text() && { return std::move(m_text); }

private:
    std::string m_text;
};

}  // namespace elmerge

#endif  // ELMERGE_TEXT_OUTPUT_H
