/*
 * Hands out the CSV records of a file one at a time while holding only a stretch of its text.
 * CInputFile gives the bytes at an offset, and CRecordStream parses each block of whole lines with
 * a new CCsvReader. Next accepts a record only when more text follows it in the block or the file
 * has ended; otherwise Refill drops what came before that record and reads on, and the record is
 * parsed again from its start.
 */
#include "input/record_stream.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "input/input_error.h"
#include "output/file_faults.h"

namespace elmerge {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::unique_ptr<CInputFile> CInputFile::Open(const std::string& path) {
    const int descriptor = OpenDescriptor(path);
    if (descriptor < 0) {
        return nullptr;
    }
    // The object owns the descriptor from here on, so returning without a state below closes it
    // too.
    std::unique_ptr<CInputFile> file(new CInputFile(path, descriptor));
    const std::optional<CState> state = StateOf(descriptor);
    if (!state) {
        return nullptr;
    }
    file->m_state = *state;
    return file;
}

CInputFile::CInputFile(std::string path, int descriptor)
    : m_path(std::move(path)), m_descriptor(descriptor) {}

CInputFile::~CInputFile() {
    CloseDescriptor(m_descriptor);
}

std::size_t CInputFile::ReadAt(std::uint64_t offset, char* out, std::size_t size) const {
    if (const int error = InterceptFileCall(FileCall::Read, m_path)) {
        throw CInputError({m_path}, "a readable file", std::strerror(error));
    }
    const std::int64_t got = ReadPart(m_descriptor, offset, out, size);
    if (got < 0) {
        throw CInputError({m_path}, "a readable file", std::strerror(errno));
    }
    return static_cast<std::size_t>(got);
}

bool CInputFile::Unchanged() const {
    // The descriptor shows writes to the opened file, the path another file put under its name; a
    // state that cannot be had counts as a change.
    return StateOf(m_descriptor) == m_state && StateOf(m_path) == m_state;
}

// A block is at least one byte, since a read of zero bytes would return 0 and pass for the end of
// the file.
CRecordStream::CRecordStream(const IRecordSource& file, CCsvDialect dialect, std::uint64_t offset,
                             std::size_t blockBytes)
    : m_file(file), m_dialect(dialect), m_blockBytes(std::max<std::size_t>(blockBytes, 1)), m_base(offset) {}

bool CRecordStream::Refill(std::size_t keep) {
    // keep counts the added line break, which the file does not hold: with m_base 1000, m_lead 1
    // and keep 21, the new base is 1020.
    m_base += keep - m_lead;
    m_text.erase(0, keep);
    m_lead = 0;
    m_text += m_pending;
    m_pending.clear();
    // Whole lines only: a line break is never part of a UTF-8 sequence, so each block is checked alone.
    std::size_t size = std::max(m_blockBytes, m_text.size());
    while (!m_atEnd) {
        const std::size_t had = m_text.size();
        m_text.resize(had + size);
        const std::size_t got = m_file.ReadAt(m_base + had, m_text.data() + had, size);
        m_text.resize(had + got);
        m_atEnd = got == 0;
        const std::size_t lastBreak = m_text.rfind('\n');
        if (lastBreak != std::string::npos && lastBreak >= had) {
            m_pending.assign(m_text, lastBreak + 1, std::string::npos);
            m_text.resize(lastBreak + 1);
            break;
        }
        // No line break came with this read, so the line goes on; doubling keeps the number of
        // reads small for a very long one.
        size *= 2;
    }
    if (m_text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0) {
        if (m_base == 0) {
            m_text.erase(0, kByteOrderMark.size());
            m_base = kByteOrderMark.size();
        } else {
            // The reader skips a mark that starts its text: after a line break of the stream's own, it
            // reads the mark as part of the record, as the whole file's reader does.
            m_text.insert(0, 1, '\n');
            m_lead = 1;
        }
    }
    CCsvReader whole(m_text, m_file.Path(), m_dialect);
    m_reader.emplace(m_lead == 0 ? std::move(whole) : whole.Part(m_lead, m_text.size()));
    return !m_text.empty() || !m_pending.empty();
}

bool CRecordStream::Next(CCsvRecord& record) {
    for (;;) {
        const bool last = m_atEnd && m_pending.empty();
        if (m_reader) {
            const std::size_t start = m_reader->Offset();
            try {
                // A record is whole when text follows it in the block, or when the block ends the file.
                if (m_reader->Next(record) && (m_reader->Offset() < m_text.size() || last)) {
                    m_recordOffset = m_base + record.offset - m_lead;
                    return true;
                }
            } catch (const CInputError&) {
                // The fault may come only from the block's cut, so it is thrown once the block
                // ends the file and until then the record is tried again with more text.
                if (last) {
                    throw;
                }
            }
            if (last) {
                return false;
            }
            Refill(start);
        } else if (!Refill(0) && m_atEnd) {
            return false;
        }
    }
}

}  // namespace elmerge
