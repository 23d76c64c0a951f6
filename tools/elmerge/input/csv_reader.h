// CCsvReader: reads the records of a delimited text one at a time, strictly.
//
//   CCsvReader reader(text, "prices.csv", {/*delimiter=*/','});
//   CCsvRecord record;
//   while (reader.Next(record)) {
//       for (const CCsvField& field : record.fields) { ... field.text, reader.Where(field.offset) ... }
//   }
//
// Fields are separated by the delimiter (a comma unless told otherwise) and records end with CRLF or LF
// (the last one may end the text instead). A field that starts with a double quote runs to the matching
// closing quote and may hold delimiters, line breaks and doubled quotes; quotes are not allowed anywhere
// else. Blank lines are skipped unless told otherwise, and so are lines that start with the comment
// character when there is one. The text must be UTF-8; a byte-order mark at its start is skipped.
// Anything else raises CInputError at the offending place.
//
// Fields are views into the text, so that reading allocates nothing per field; where each stands is
// worked out only for a message. A large text can be read in parts side by side (SplitPoints, Part).
#ifndef ELMERGE_CSV_READER_H
#define ELMERGE_CSV_READER_H

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/input_error.h"

namespace elmerge {

struct CCsvDialect {
    char delimiter = ',';
    char comment = '\0';  // '\0': no comment lines
    bool skipBlankLines = true;
};

struct CCsvField {
    std::string_view text;   // without the quotes, doubled quotes made single; valid until the next Next
    std::size_t offset = 0;  // where the field starts in the text (its opening quote, if any)
};

struct CCsvRecord {
    std::vector<CCsvField> fields;
    std::size_t offset = 0;  // where the record starts in the text
    std::string unquoted;    // the text of the quoted fields that held doubled quotes
};

class CCsvReader {
public:
    // Keeps a view of text, which must outlive the reader. Throws CInputError when text is not UTF-8.
    CCsvReader(std::string_view text, std::string fileName, CCsvDialect dialect = {});

    // Reads the next record into record, reusing its storage; false once the text (or the part) is
    // consumed.
    bool Next(CCsvRecord& record);

    // Where the next record starts, and where the last one read ended (before its line break).
    std::size_t Offset() const { return m_pos; }
    std::size_t RecordEnd() const { return m_recordEnd; }
    // Where the text (or the part) ends.
    std::size_t End() const { return m_end; }
    // The file, line and column of an offset in the text, for messages; WhereLine leaves the column out.
    CSourcePosition Where(std::size_t offset) const;
    CSourcePosition WhereLine(std::size_t offset) const;
    // Where offset stands, counted on from an earlier offset whose position known is (Where's or an earlier
    // call's): places read in order cost the text between them, not the text before each.
    CSourcePosition WhereFrom(CSourcePosition known, std::size_t knownOffset, std::size_t offset) const;
    // Where each field of one record stands, as Where tells, in one pass over the record: a header row's
    // titles cost the length of the row, not its length times the number of titles.
    std::vector<CSourcePosition> WhereEach(const std::vector<CCsvField>& fields) const;
    const std::string& FileName() const { return m_fileName; }

    // Offsets from `from` on where records start, splitting the rest of the text into at most `parts`
    // pieces of about the same size: from, then each later start, then the end of the text. A line break
    // starts a record when the quotes before it are even in number; in malformed text a piece may start
    // elsewhere, which reading the piece then shows (see Part).
    std::vector<std::size_t> SplitPoints(std::size_t from, std::size_t parts) const;
    // A reader of the records from begin up to end, positions counted in the whole text. Reading it
    // through, Offset() is end when the piece was split well.
    CCsvReader Part(std::size_t begin, std::size_t end) const;

private:
    CCsvReader(const CCsvReader& whole, std::size_t begin, std::size_t end);
    // Skips blank and comment lines; false at the end.
    bool SkipLines();
    void ReadQuoted(CCsvRecord& record, CCsvField& field);
    void EndRecord();
    [[noreturn]] void Fail(std::size_t offset, std::string_view expected, std::string_view found) const;

    std::string_view m_text;
    std::string m_fileName;
    CCsvDialect m_dialect;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    std::size_t m_recordEnd = 0;
    std::vector<std::pair<std::size_t, std::size_t>> m_unquotedFields;  // field index, start in unquoted
};

}  // namespace elmerge

#endif  // ELMERGE_CSV_READER_H
