// The text of a document as the library's storage reads it, line by line,
// for the document check (bindings/core/documentcheck.hpp): from memory, the
// text up to its first NUL; from a file, as the C library's fgets reads it
// (the file read once, in large blocks), or through zlib for a compressed
// name; with the storage's own line buffer. The parsers read the buffer past
// the end of a line in places (what an earlier, longer line left there), and
// the check must see what they see, so the buffer grows, is filled and is
// terminated exactly as the storage's (cv::FileStorage::Impl: open, gets,
// eof, rewind in persistence.cpp).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bindings/core/replay.hpp"

namespace bindings::core::detail {

// The text's characters as the storage classes them.
inline bool isPrint(char c) { return static_cast<unsigned char>(c) >= static_cast<unsigned char>(' '); }
inline bool isPrintOrTab(char c) { return isPrint(c) || c == '\t'; }
inline bool isAlnum(char c) { return ('0' <= c && c <= '9') || ('a' <= c && c <= 'z') || ('A' <= c && c <= 'Z'); }
inline bool isAlpha(char c) { return ('a' <= c && c <= 'z') || ('A' <= c && c <= 'Z'); }
inline bool isDigit(char c) { return '0' <= c && c <= '9'; }
inline bool isSpace(char c) { return (9 <= c && c <= 13) || c == ' '; }

// The storage's longest string.
constexpr int kMaxLen = 4096;

// What the taker of a unit of lines (DocumentReader::skipUnits) tells of the
// lines it accepted: how many, and the length of the longest with its
// newline.
struct UnitLines {
    std::size_t count = 0, widest = 0;
};

// The lines of one document, as cv::FileStorage::Impl hands them to its
// parser.
class DocumentReader {
public:
    DocumentReader() = default;
    DocumentReader(const DocumentReader&) = delete;
    DocumentReader& operator=(const DocumentReader&) = delete;
    ~DocumentReader() { close(); }

    // The text itself: the storage takes it up to its first NUL.
    void openText(const char* text) {
        strbuf_ = text;
        strbufsize_ = std::strlen(text);
    }
    // A file, by the name the storage opens (see storageFileName): opened,
    // missing (none there, or one that cannot be opened to read), or not
    // a regular file (a directory, or a pipe or device the check would
    // drain before the storage reads it), which it leaves alone.
    enum FileOpen { kOpened, kMissing, kNotRegular };
    FileOpen openFile(const std::string& name, bool gz, char compression) {
        struct stat st {};
        if (::stat(name.c_str(), &st) != 0) return kMissing;
        if (!S_ISREG(st.st_mode)) return kNotRegular;
        if (gz) {
            const char mode[] = {'r', 'b', compression ? compression : '3', '\0'};
            gz_ = gzopen(name.c_str(), mode);
            return gz_ != nullptr ? kOpened : kMissing;
        }
        fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return kMissing;
        // One block for a file of up to 1 MiB, so that the units the first
        // pass reads whole seldom meet a block's end; blocks of 256 KiB past
        // that, which stay in the processor's cache while the check reads
        // them.
        fileSize_ = static_cast<std::size_t>(std::max<off_t>(st.st_size, 0));
        const std::size_t size = fileSize_ + 1;
        chunkCapacity_ = size <= std::size_t{1} << 20 ? std::max<std::size_t>(size, 4096) : std::size_t{1} << 18;
        chunk_ = std::make_unique_for_overwrite<char[]>(chunkCapacity_);
        return kOpened;
    }

    // The storage's open: the first bytes choose the format (0 where none
    // fits, which the storage reports), then the text is read again from its
    // start, past a byte-order mark in memory, with an empty line in the
    // buffer.
    enum Format { kNone = 0, kXml = 1, kYaml = 2, kJson = 3 };
    Format start() {
        resize(40);
        char* buf = gets(16);
        if (buf == nullptr) readStops();
        char* bufPtr = buf;
        if (static_cast<unsigned char>(buf[0]) == 0xef && static_cast<unsigned char>(buf[1]) == 0xbb &&
            static_cast<unsigned char>(buf[2]) == 0xbf)
            bufPtr += 3;
        const std::size_t bufOffset = static_cast<std::size_t>(bufPtr - buf);
        Format f = kNone;
        if (std::strncmp(bufPtr, "%YAML", 5) == 0)
            f = kYaml;
        else if (std::strncmp(bufPtr, "{", 1) == 0)
            f = kJson;
        else if (std::strncmp(bufPtr, "<?xml", 5) == 0)
            f = kXml;
        else
            return kNone;
        rewind();
        strbufpos_ = bufOffset;
        char* ptr = bufferStart();
        ptr[0] = ptr[1] = ptr[2] = '\0';
        return f;
    }

    // gets(maxCount): the next line (with its newline) into the buffer, at
    // most maxCount bytes of it where maxCount > 0; null at the end.
    char* gets(std::size_t maxCount) {
        line_ = newlines_ + 1;
        lastLine_ = nullptr;
        if (strbuf_ != nullptr) {
            const std::size_t rest = strbufsize_ - strbufpos_;
            const void* nl = std::memchr(strbuf_ + strbufpos_, '\n', rest);
            if (nl != nullptr && maxCount == 0) lastLine_ = strbuf_ + strbufpos_;
            const std::size_t count = nl != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nl) - (strbuf_ + strbufpos_)) + 1 : rest;
            if (maxCount == 0 || maxCount > count) maxCount = count;
            resize(std::max(size_, maxCount + 8));
            std::memcpy(buffer_.get(), strbuf_ + strbufpos_, maxCount);
            buffer_[maxCount] = '\0';
            length_ = maxCount;
            consumed_ += maxCount;
            strbufpos_ += count;
            if (nl != nullptr) ++newlines_;
            return maxCount > 0 ? buffer_.get() : nullptr;
        }
        const std::size_t kMaxBlockSize = INT_MAX / 2;
        // A whole line in the block read last, which holds no NUL, that
        // fits the buffer: the first piece of the loop below is all of it.
        if (fd_ >= 0 && maxCount == 0 && !chunkHasNul_ && size_ > 16 && size_ - 16 <= kMaxBlockSize) {
            const char* from = chunk_.get() + chunkPos_;
            const void* nl = std::memchr(from, '\n', std::min(chunkLen_ - chunkPos_, size_ - 16));
            if (nl != nullptr) {
                const std::size_t n = static_cast<std::size_t>(static_cast<const char*>(nl) - from) + 1;
                lastLine_ = from;
                std::memcpy(buffer_.get(), from, n);
                buffer_[n] = '\0';
                chunkPos_ += n;
                ++newlines_;
                consumed_ += n + 1;
                sawNul_ = false;
                length_ = n;
                return buffer_.get();
            }
        }
        if (maxCount == 0)
            maxCount = kMaxBlockSize;
        else if (maxCount >= kMaxBlockSize)
            readStops();
        std::size_t ofs = 0;
        for (;;) {
            const int count = static_cast<int>(std::min(size_ - ofs - 16, maxCount));
            std::size_t got = 0;
            char* ptr = getsFromFile(buffer_.get() + ofs, count + 1, got);
            if (ptr == nullptr) break;
            const int delta = static_cast<int>(sawNul_ ? std::strlen(ptr) : got);
            if (gz_ != nullptr && delta > 0 && ptr[delta - 1] == '\n') ++newlines_;
            consumed_ += static_cast<std::size_t>(delta) + 1;
            ofs += delta;
            maxCount -= delta;
            if (delta == 0 || ptr[delta - 1] == '\n' || maxCount == 0) break;
            if (delta == count) resize(static_cast<std::size_t>(static_cast<double>(size_) * 1.5));
        }
        length_ = ofs;
        return ofs > 0 ? buffer_.get() : nullptr;
    }

    // gets(): the next line, ended by a newline where the text goes on; null
    // at the end, which then holds (setEof) and leaves the buffer empty.
    char* gets() {
        char* ptr = gets(0);
        if (ptr == nullptr) {
            ptr = bufferStart();
            *ptr = '\0';
            setEof();
            return nullptr;
        }
        const std::size_t l = length_;
        if (l > 0 && ptr[l - 1] != '\n' && ptr[l - 1] != '\r' && !eof()) {
            ptr[l] = '\n';
            ptr[l + 1] = '\0';
            length_ = l + 1;
        }
        return ptr;
    }
    // strlen of the line gets() or gets(maxCount) has just read.
    std::size_t length() const { return length_; }

    // Reads on past the lines that `take(line, avail)` accepts, as gets()
    // would read each of them, and tells `*skipped` (noteSkips) that it did;
    // `take` answers the length of the line at `line` through its newline
    // where it accepts it, 0 where not, which stops the reading there (gets()
    // reads that line). Answers the length of the last line it read, which
    // the buffer then holds, or 0. Only a line of at most `avail` bytes is
    // taken: one gets() would read whole into the buffer as it is (without
    // growing the buffer, from one block of the file, without a NUL), so the
    // buffer is left as gets() would leave it: each line taken is copied only
    // where no later one covers it.
    template <class Take>
    std::size_t skipLines(Take&& take) {
        return skip<true>([&](const char* line, std::size_t avail, std::size_t longest, bool, UnitLines&) {
            return take(line, std::min(avail, longest));
        });
    }
    // The same over units of whole lines: `take(text, avail, longest,
    // ends, told)` answers the length of the lines at `text` (of the `avail`
    // bytes left, the rest of the text where `ends`) it accepts together,
    // each of at most `longest` bytes, or 0, and tells (`told`) how many
    // lines they are and the length of the longest, which spares finding
    // each of them again; it reads on past each unit itself.
    template <class Take>
    std::size_t skipUnits(Take&& take) {
        return skip<false>(take);
    }

    // skipUnits from the start of the line read last, where the buffer
    // holds that line whole as the text has it (a line gets() read in one
    // piece, or the last one a skip read), as though it were not read yet;
    // where no unit is taken the reading stays where it was.
    template <class Take>
    std::size_t skipUnitsFromLastLine(Take&& take) {
        if (lastLine_ == nullptr) return 0;
        const char* from = strbuf_ != nullptr ? strbuf_ : chunk_.get();
        std::size_t& pos = strbuf_ != nullptr ? strbufpos_ : chunkPos_;
        const std::size_t was = pos, wasConsumed = consumed_;
        const std::size_t n = pos - static_cast<std::size_t>(lastLine_ - from);
        pos -= n;
        consumed_ -= n + (strbuf_ != nullptr ? 0 : 1);
        --newlines_;
        const std::size_t taken = skip<false>(take);
        if (taken == 0) {
            pos = was;
            consumed_ = wasConsumed;
            ++newlines_;
        }
        return taken;
    }

    void noteSkips(bool* skipped) { skipped_ = skipped; }

    // The first byte other than ' ' at or after ptr, a place in the buffer
    // (16 bytes at a time: the buffer's padding ends every scan).
    static char* spacesEnd(char* ptr) {
#if defined(__SSE2__)
        const __m128i space = _mm_set1_epi8(' ');
        for (;; ptr += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ptr));
            const unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, space))) & 0xffffu;
            if (others != 0) return ptr + std::countr_zero(others);
        }
#else
        while (*ptr == ' ') ++ptr;
        return ptr;
#endif
    }

    bool eof() {
        if (dummyEof_) return true;
        if (strbuf_ != nullptr) return strbufpos_ >= strbufsize_;
        if (fd_ >= 0) return fileEof_;
        if (gz_ != nullptr) return gzeof(gz_) != 0;
        return false;
    }
    void setEof() { dummyEof_ = true; }
    char* bufferStart() { return buffer_.get(); }
    char* bufferEnd() { return buffer_.get() + size_; }
    // The line of the text where the buffer's line begins (1 for the first).
    int line() const { return static_cast<int>(std::min<std::size_t>(line_, INT_MAX)); }

    // One turn of a parser's loop. Each turn reads on or ends, so the turns
    // stay within a few per byte read; a loop that turns far more often
    // reads nothing more and never ends, as the library's own.
    void turn() {
        if (++turns_ > 64 * consumed_ + 65536)
            refuseDocument("the document's parse turns at line %d without reading on: it would never end", line());
    }

private:
    // skipLines and skipUnits: `oneLine`, each unit taken is one line.
    template <bool oneLine, class Take>
    std::size_t skip(Take&& take) {
        const char* from = strbuf_ != nullptr ? strbuf_ : chunk_.get();
        std::size_t& pos = strbuf_ != nullptr ? strbufpos_ : chunkPos_;
        const std::size_t len = strbuf_ != nullptr ? strbufsize_ : chunkLen_;
        const std::size_t slack = strbuf_ != nullptr ? 8 : 16;
        if (from == nullptr || (strbuf_ == nullptr && chunkHasNul_) || dummyEof_) return 0;
        const std::size_t longest = size_ > slack ? size_ - slack : 0;
        // The block holds the rest of the text: the reads past it find the
        // end (fgetsFromChunks).
        const bool ends = strbuf_ != nullptr || (fileSize_ > 0 && chunkFileOffset_ + chunkLen_ >= fileSize_);
        std::size_t at = pos;
        UnitLines taken;
        while (at < len) {
            UnitLines told;
            const std::size_t n = take(from + at, len - at, longest, ends, told);
            if (n == 0) break;
            if constexpr (oneLine) told = {1, n};
            taken.count += told.count;
            taken.widest = std::max(taken.widest, told.widest);
            at += n;
            if constexpr (!oneLine) break;
        }
        // The lines that cover the buffer last, found from the end up to
        // the longest: no line before it is longer.
        covering_.clear();
        for (std::size_t end = at, widest = 0; end > pos && widest < taken.widest;) {
            const void* nl = end - 1 > pos ? ::memrchr(from + pos, '\n', end - 1 - pos) : nullptr;
            const std::size_t start = nl != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nl) - from) + 1 : pos;
            if (end - start > widest) {
                widest = end - start;
                covering_.emplace_back(from + start, widest);
            }
            end = start;
        }
        std::reverse(covering_.begin(), covering_.end());
        const std::size_t lines = taken.count;
        consumed_ += at - pos + (strbuf_ != nullptr ? 0 : lines);
        newlines_ += lines;
        pos = at;
        if (lines > 0 && skipped_ != nullptr) *skipped_ = true;
        if (lines > 0) lastLine_ = covering_.back().first;
        for (const auto& [line, n] : covering_) {
            std::memcpy(buffer_.get(), line, n);
            buffer_[n] = '\0';
        }
        return covering_.empty() ? 0 : covering_.back().second;
    }

    // The storage's buffer is a vector: what it grows by is zero, what it
    // held stays. Past its capacity lie kPadding bytes of zeros, which a
    // scan of 16 bytes at a time from within the buffer may read.
    void resize(std::size_t n) {
        if (n > capacity_) {
            const std::size_t capacity = std::max(n, capacity_ + capacity_ / 2);
            std::unique_ptr<char[]> grown = std::make_unique_for_overwrite<char[]>(capacity + kPadding);
            std::memset(grown.get() + capacity, 0, kPadding);
            if (size_ > 0) std::memcpy(grown.get(), buffer_.get(), size_);
            buffer_ = std::move(grown);
            capacity_ = capacity;
        }
        if (n > size_) std::memset(buffer_.get() + size_, 0, n - size_);
        size_ = n;
    }

    // The next piece of a line into buf, at most count - 1 bytes of it, and
    // how many bytes it took (`got`, which is its length where it holds no
    // NUL, sawNul_ false).
    char* getsFromFile(char* buf, int count, std::size_t& got) {
        if (fd_ >= 0) return fgetsFromChunks(buf, count, got);
        sawNul_ = true;
        if (gz_ != nullptr) return gzgets(gz_, buf, count);
        readStops();
    }
    // fgets(buf, count) over the file read in blocks: at most count - 1
    // bytes, through the first newline; null where nothing is left (the
    // end, which eof() then tells) or the file cannot be read.
    char* fgetsFromChunks(char* buf, int count, std::size_t& got) {
        if (count <= 0) return nullptr;
        const std::size_t want = static_cast<std::size_t>(count) - 1;
        got = 0;
        sawNul_ = chunkHasNul_;
        while (got < want) {
            if (chunkPos_ == chunkLen_) {
                // A read at the size the file had when opened finds its end
                // (a file that grows meanwhile is read anew by the storage
                // anyway); a file that tells no size (procfs) is read to it.
                const bool atSize = fileSize_ > 0 && chunkFileOffset_ + chunkLen_ >= fileSize_;
                const ssize_t n = atSize ? 0 : ::read(fd_, chunk_.get(), chunkCapacity_);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return nullptr;
                chunkFileOffset_ += chunkLen_;
                chunkPos_ = 0;
                chunkLen_ = static_cast<std::size_t>(n);
                chunkHasNul_ = std::memchr(chunk_.get(), '\0', chunkLen_) != nullptr;
                sawNul_ = sawNul_ || chunkHasNul_;
                if (n == 0) {
                    fileEof_ = true;
                    break;
                }
            }
            const std::size_t avail = std::min(chunkLen_ - chunkPos_, want - got);
            const char* from = chunk_.get() + chunkPos_;
            const void* nl = std::memchr(from, '\n', avail);
            const std::size_t take = nl != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nl) - from) + 1 : avail;
            std::memcpy(buf + got, from, take);
            got += take;
            chunkPos_ += take;
            if (nl != nullptr) {
                ++newlines_;
                break;
            }
        }
        if (got == 0 && want > 0) return nullptr;
        buf[got] = '\0';
        return buf;
    }
    void rewind() {
        if (fd_ >= 0) {
            if (chunkFileOffset_ == 0) {
                chunkPos_ = 0;
            } else {
                ::lseek(fd_, 0, SEEK_SET);
                chunkFileOffset_ = chunkPos_ = chunkLen_ = 0;
                chunkHasNul_ = false;
            }
            fileEof_ = false;
        } else if (gz_ != nullptr) {
            gzrewind(gz_);
        }
        strbufpos_ = 0;
        newlines_ = 0;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        if (gz_ != nullptr) gzclose(gz_);
        fd_ = -1;
        gz_ = nullptr;
    }

    static constexpr std::size_t kPadding = 16;
    std::unique_ptr<char[]> buffer_;
    std::size_t size_ = 0, capacity_ = 0;
    const char* strbuf_ = nullptr;
    std::size_t strbufsize_ = 0, strbufpos_ = 0;
    int fd_ = -1;
    std::unique_ptr<char[]> chunk_;
    std::size_t chunkCapacity_ = 0, chunkPos_ = 0, chunkLen_ = 0, chunkFileOffset_ = 0, fileSize_ = 0;
    bool fileEof_ = false, chunkHasNul_ = false, sawNul_ = false;
    std::size_t length_ = 0;
    gzFile gz_ = nullptr;
    bool dummyEof_ = false;
    std::size_t consumed_ = 0, turns_ = 0;
    std::size_t newlines_ = 0, line_ = 0;
    std::vector<std::pair<const char*, std::size_t>> covering_;  // the lines a skip copies into the buffer
    const char* lastLine_ = nullptr;  // in the text, the line the buffer holds whole, read last
    bool* skipped_ = nullptr;
};

// The file the storage opens for a name: the part before the last '?' (the
// parameters), none for a name holding a newline; compressed where its last
// extension is "gz" with at most one digit after it, the compression level,
// which is cut from the name.
struct StorageFile {
    bool named = false;
    std::string path;
    bool gz = false;
    char compression = '\0';
};
inline StorageFile storageFileName(const char* nameText) {
    const std::string name = nameText;
    StorageFile f;
    if (name.find('\n') != std::string::npos) return f;
    f.path = name.substr(0, name.find_last_of('?'));
    if (f.path.empty()) return f;
    f.named = true;
    const std::size_t dot = f.path.rfind('.');
    if (dot != std::string::npos) {
        const char* d = f.path.c_str() + dot;
        if (d[1] == 'g' && d[2] == 'z' && (d[3] == '\0' || (isDigit(d[3]) && d[4] == '\0'))) {
            f.gz = true;
            f.compression = d[3];
            f.path.resize(dot + 3);
        }
    }
    return f;
}

}  // namespace bindings::core::detail
