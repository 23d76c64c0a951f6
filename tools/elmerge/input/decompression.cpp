/*
 * Turns gzip or zstd bytes into text piece by piece, and picks the compression from a file name or
 * from the leading bytes. CDecompressor hides the library behind CStream, so its header needs
 * neither zlib nor zstd. CInputText sits on top: it holds back the first bytes while the
 * compression is undecided, then sends everything through Take, either to the decompressor or
 * straight into m_text. Finish belongs after the last bytes, since until then a cut stream looks
 * like one still arriving.
 */
#include "input/decompression.h"

#include <utility>

#include "input/input_error.h"

#ifdef ELMERGE_WITH_COMPRESSION
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <climits>
#include <new>
#endif

namespace elmerge {
namespace {

constexpr std::string_view kGzipMagic = "\x1F\x8B";
constexpr std::string_view kZstdMagic = "\x28\xB5\x2F\xFD";

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

const char* NameOf(Compression compression) {
    return compression == Compression::Gzip ? "gzip" : "zstd";
}

}  // namespace

// One interface for both libraries. It is a public nested type so that the classes in the unnamed
// namespace below can derive from it.
class CDecompressor::CStream {
public:
    virtual ~CStream() = default;
    virtual void Feed(std::string_view input, std::string& out) = 0;
    virtual void Finish() = 0;
};

namespace {

#ifdef ELMERGE_WITH_COMPRESSION

[[noreturn]] void FailDamaged(const std::string& file, Compression compression, std::string_view why) {
    throw CInputError({file}, std::string(NameOf(compression)) + " data",
                      "damaged data (" + std::string(why) + ")");
}

[[noreturn]] void FailTruncated(const std::string& file, Compression compression) {
    throw CInputError({file}, std::string("a complete ") + NameOf(compression) + " stream",
                      "one cut short: the file ends inside it");
}

// Text is decompressed straight into the output, this much room at a time.
constexpr std::size_t kOutputStep = 1 << 16;

// out grows by kOutputStep bytes; returns where they start.
char* Grow(std::string& out) {
    // The caller must cut off the part it did not fill, and the returned pointer holds only until
    // out is resized again.
    out.resize(out.size() + kOutputStep);
    return out.data() + out.size() - kOutputStep;
}

class CGzipStream final : public CDecompressor::CStream {
public:
    explicit CGzipStream(std::string file) : m_file(std::move(file)) {
        if (inflateInit2(&m_zlib, 16 + MAX_WBITS) != Z_OK) {  // 16: a gzip header and trailer
            throw std::bad_alloc();
        }
    }
    ~CGzipStream() override { inflateEnd(&m_zlib); }
    // A copy would share zlib's internal state, which inflateEnd would then free twice.
    CGzipStream(const CGzipStream&) = delete;
    CGzipStream& operator=(const CGzipStream&) = delete;

    void Feed(std::string_view input, std::string& out) override {
        while (!input.empty()) {
            // avail_in is a uInt, so a longer input goes in pieces that it can count.
            const std::size_t piece = std::min<std::size_t>(input.size(), UINT_MAX);
            FeedPiece(input.substr(0, piece), out);
            input.remove_prefix(piece);
        }
    }

    void Finish() override {
        if (!m_atEnd) {
            FailTruncated(m_file, Compression::Gzip);
        }
    }

private:
    void FeedPiece(std::string_view input, std::string& out) {
        // zlib reads through a pointer to non-const bytes but does not write them.
        m_zlib.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        m_zlib.avail_in = static_cast<uInt>(input.size());
        for (;;) {
            if (m_atEnd) {
                // The reset waits until more bytes are there: input that stops exactly at a
                // member's end leaves m_atEnd set, which Finish requires.
                if (m_zlib.avail_in == 0) {
                    return;
                }
                inflateReset(&m_zlib);  // another member follows
                m_atEnd = false;
            }
            m_zlib.next_out = reinterpret_cast<Bytef*>(Grow(out));
            m_zlib.avail_out = static_cast<uInt>(kOutputStep);
            // A full output buffer may leave more text inside zlib, so the loop calls again even
            // with no input left. If nothing was pending, that call gives Z_BUF_ERROR, which is no
            // damage.
            const int result = inflate(&m_zlib, Z_NO_FLUSH);
            // avail_out is the room left unused: with 1000 bytes written it is 64536, and out
            // keeps just the 1000.
            out.resize(out.size() - m_zlib.avail_out);
            if (result == Z_STREAM_END) {
                m_atEnd = true;
            } else if (result != Z_OK && result != Z_BUF_ERROR) {
                FailDamaged(m_file, Compression::Gzip, m_zlib.msg != nullptr ? m_zlib.msg : "not gzip data");
            } else if (m_zlib.avail_in == 0 && m_zlib.avail_out != 0) {
                return;  // all read and all written out
            }
        }
    }

    std::string m_file;
    z_stream m_zlib{};
    bool m_atEnd = false;
};

class CZstdStream final : public CDecompressor::CStream {
public:
    explicit CZstdStream(std::string file) : m_file(std::move(file)), m_zstd(ZSTD_createDStream()) {
        if (m_zstd == nullptr) {
            throw std::bad_alloc();
        }
    }
    ~CZstdStream() override { ZSTD_freeDStream(m_zstd); }
    CZstdStream(const CZstdStream&) = delete;
    CZstdStream& operator=(const CZstdStream&) = delete;

    void Feed(std::string_view input, std::string& out) override {
        ZSTD_inBuffer in{input.data(), input.size(), 0};
        for (;;) {
            ZSTD_outBuffer room{Grow(out), kOutputStep, 0};
            const std::size_t result = ZSTD_decompressStream(m_zstd, &room, &in);
            // room.pos counts the bytes written; the rest of the step is cut off before an error
            // can be thrown.
            out.resize(out.size() - kOutputStep + room.pos);
            if (ZSTD_isError(result) != 0) {
                FailDamaged(m_file, Compression::Zstd, ZSTD_getErrorName(result));
            }
            m_frameEnded = result == 0;
            if (in.pos == in.size && room.pos < room.size) {
                return;  // all read and all written out
            }
        }
    }

    void Finish() override {
        if (!m_frameEnded) {
            FailTruncated(m_file, Compression::Zstd);
        }
    }

private:
    std::string m_file;
    ZSTD_DStream* m_zstd;
    bool m_frameEnded = false;
};

#endif

}  // namespace

bool CompressedInputAvailable() {
#ifdef ELMERGE_WITH_COMPRESSION
    return true;
#else
    return false;
#endif
}

Compression CompressionOfName(std::string_view path) {
    return EndsWith(path, ".gz")    ? Compression::Gzip
           : EndsWith(path, ".zst") ? Compression::Zstd
                                    : Compression::None;
}

Compression CompressionOfStart(std::string_view start) {
    // substr stops at the end of a short start, so too few bytes simply compare unequal.
    return start.substr(0, kGzipMagic.size()) == kGzipMagic   ? Compression::Gzip
           : start.substr(0, kZstdMagic.size()) == kZstdMagic ? Compression::Zstd
                                                              : Compression::None;
}

std::string_view WithoutCompressedEnding(std::string_view path) {
    // At most one ending goes: "a.gz.zst" gives "a.gz".
    for (const std::string_view ending : {".gz", ".zst"}) {
        if (EndsWith(path, ending)) {
            return path.substr(0, path.size() - ending.size());
        }
    }
    return path;
}

CDecompressor::CDecompressor(Compression compression, std::string file) {
#ifdef ELMERGE_WITH_COMPRESSION
    // Everything but Gzip lands in the zstd branch, None included, so callers must sort None out
    // first, as CInputText::Start does.
    if (compression == Compression::Gzip) {
        m_stream = std::make_unique<CGzipStream>(std::move(file));
    } else {
        m_stream = std::make_unique<CZstdStream>(std::move(file));
    }
#else
    throw CInputError({file}, std::string("this build of elmerge reads no ") + NameOf(compression) +
                                  " input: it was made without zlib and libzstd");
#endif
}

// Defined here, where CStream is complete, because the unique_ptr member has to delete it.
CDecompressor::~CDecompressor() = default;

void CDecompressor::Feed(std::string_view input, std::string& out) {
    m_stream->Feed(input, out);
}

void CDecompressor::Finish() {
    m_stream->Finish();
}

CInputText::CInputText(std::optional<Compression> compression, std::string file) : m_file(std::move(file)) {
    if (compression) {
        Start(*compression);
    }
}

void CInputText::Start(Compression compression) {
    m_compression = compression;
    if (compression != Compression::None) {
        m_decompressor = std::make_unique<CDecompressor>(compression, m_file);
    }
}

void CInputText::Reserve(std::size_t bytes) {
    // A compression not yet decided compares unequal to None, so nothing is reserved then either.
    if (m_compression == Compression::None) {
        m_text.reserve(bytes);
    }
}

void CInputText::Add(std::string_view bytes) {
    if (m_compression) {
        Take(bytes);
        return;
    }
    // Chunks may be shorter than the magic number, so they gather here. With chunks of 3 and 5
    // bytes, the second brings 8, and all 8 go through Take.
    m_start.append(bytes);
    if (m_start.size() >= kMagicBytes) {
        Start(CompressionOfStart(m_start));
        Take(m_start);
        m_start = {};
    }
}

void CInputText::Take(std::string_view bytes) {
    if (m_decompressor) {
        m_decompressor->Feed(bytes, m_text);
    } else {
        m_text.append(bytes);
    }
}

std::string CInputText::Finish() && {
    if (!m_compression) {
        // Gzip needs only two bytes to be told, so a short input can still match it; an empty one
        // counts as None and gives an empty text.
        Start(CompressionOfStart(m_start));  // fewer bytes than the longest magic number
        Take(m_start);
    }
    if (m_decompressor) {
        m_decompressor->Finish();
    }
    return std::move(m_text);
}

}  // namespace elmerge
