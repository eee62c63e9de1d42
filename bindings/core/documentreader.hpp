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

#include <algorithm>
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
constexpr bool isPrint(char c) { return static_cast<unsigned char>(c) >= static_cast<unsigned char>(' '); }
constexpr bool isPrintOrTab(char c) { return isPrint(c) || c == '\t'; }
constexpr bool isAlnum(char c) { return ('0' <= c && c <= '9') || ('a' <= c && c <= 'z') || ('A' <= c && c <= 'Z'); }
constexpr bool isAlpha(char c) { return ('a' <= c && c <= 'z') || ('A' <= c && c <= 'Z'); }
constexpr bool isDigit(char c) { return '0' <= c && c <= '9'; }
constexpr bool isSpace(char c) { return (9 <= c && c <= 13) || c == ' '; }

// The storage's longest string.
constexpr int kMaxLen = 4096;

// What the taker of a unit of lines (DocumentReader::skipUnits) tells of the
// lines it accepted: how many, and the length of the longest with its
// newline; and where the parse goes on in the last of them (past its
// start), where it goes on there rather than at the next line (0).
struct UnitLines {
    std::size_t count = 0, widest = 0, resume = 0;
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

    // Where the fast path's first pass (ReadOn, documentcheck_fast.hpp)
    // tells that it read lines on.
    void noteSkips(bool* skipped) { skipped_ = skipped; }

    // The first byte other than ' ' at or after ptr.
    static char* spacesEnd(char* ptr) {
        while (*ptr == ' ') ++ptr;
        return ptr;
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
    friend struct ReadOn;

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
    std::vector<std::pair<const char*, std::size_t>> covering_;  // the lines ReadOn copies into the buffer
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
