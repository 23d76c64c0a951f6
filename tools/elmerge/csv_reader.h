// CCsvReader: reads the records of a CSV text one at a time, strictly.
//
//   CCsvReader reader(text, "prices.csv");
//   CCsvRecord record;
//   while (reader.Next(record)) {
//       for (const CCsvField& field : record.fields) { ... field.text, field.line, field.column ... }
//   }
//
// Fields are separated by commas and records end with CRLF or LF (the last one may end the text
// instead). A field that starts with a double quote runs to the matching closing quote and may hold
// commas, line breaks and doubled quotes; quotes are not allowed anywhere else. The text must be UTF-8;
// a byte-order mark at its start is skipped. Anything else raises CInputError at the offending place.
#ifndef ELMERGE_CSV_READER_H
#define ELMERGE_CSV_READER_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "input_error.h"

namespace elmerge {

struct CCsvField {
    std::string text;  // without the quotes, doubled quotes made single
    int line = 0;      // where the field starts (its opening quote, if any)
    int column = 0;
};

struct CCsvRecord {
    std::vector<CCsvField> fields;
    int line = 0;
};

class CCsvReader {
public:
    // Keeps a view of text, which must outlive the reader. Throws CInputError when text is not UTF-8.
    CCsvReader(std::string_view text, std::string fileName);

    // Reads the next record into record, reusing its storage; false once the text is consumed.
    bool Next(CCsvRecord& record);

    // The position of the given line and column in the file, for messages about a field's content.
    CSourcePosition Where(int line, int column) const { return {m_fileName, line, column}; }

private:
    void ReadUnquoted(std::string& text);
    void ReadQuoted(std::string& text);
    void EndRecord();
    // Moves past n bytes, keeping the line and column up to date.
    void Consume(std::size_t n);
    bool AtEnd() const { return m_pos >= m_text.size(); }
    [[noreturn]] void Fail(std::string_view expected, std::string_view found) const;

    std::string_view m_text;
    std::string m_fileName;
    std::size_t m_pos = 0;
    int m_line = 1;
    int m_column = 1;
};

}  // namespace elmerge

#endif  // ELMERGE_CSV_READER_H
