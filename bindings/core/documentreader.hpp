// The text of a document as the library's storage reads it, line by line,
// for the document check (bindings/core/documentcheck.hpp): from memory, the
// text up to its first NUL; from a file, through the C library or zlib, with
// the storage's own line buffer. The parsers read the buffer past the end of
// a line in places (what an earlier, longer line left there), and the check
// must see what they see, so the buffer grows, is filled and is terminated
// exactly as the storage's (cv::FileStorage::Impl: open, gets, eof, rewind).
#pragma once

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace bindings::core::detail {

// Where the storage's own reading ends the parse with an error of the
// library: the check stops there, since the parse stops there too.
struct ParseEnds {};
// Where the parse would go on to a fault of the process: the document is
// refused.
struct ParseFaults {};

[[noreturn]] inline void parseEnds() { throw ParseEnds{}; }
[[noreturn]] inline void parseFaults() { throw ParseFaults{}; }

// The text's characters as the storage classes them.
inline bool isPrint(char c) { return static_cast<unsigned char>(c) >= static_cast<unsigned char>(' '); }
inline bool isPrintOrTab(char c) { return isPrint(c) || c == '\t'; }
inline bool isAlnum(char c) { return ('0' <= c && c <= '9') || ('a' <= c && c <= 'z') || ('A' <= c && c <= 'Z'); }
inline bool isAlpha(char c) { return ('a' <= c && c <= 'z') || ('A' <= c && c <= 'Z'); }
inline bool isDigit(char c) { return '0' <= c && c <= '9'; }
inline bool isSpace(char c) { return (9 <= c && c <= 13) || c == ' '; }

// The storage's longest string and the most element types a format string
// ("dt") may name.
constexpr int kMaxLen = 4096;
constexpr int kMaxFmtPairs = 128;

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
    // A file, by the name the storage opens (see storageFileName): false
    // where it cannot be opened, or is no regular file (a pipe or device
    // the check would drain before the storage reads it).
    bool openFile(const std::string& name, bool gz, char compression) {
        struct stat st {};
        if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
        if (!gz) {
            file_ = std::fopen(name.c_str(), "rt");
            return file_ != nullptr;
        }
        const char mode[] = {'r', 'b', compression ? compression : '3', '\0'};
        gz_ = gzopen(name.c_str(), mode);
        return gz_ != nullptr;
    }

    // The storage's open: the first bytes choose the format (0 where none
    // fits, which the storage reports), then the text is read again from its
    // start, past a byte-order mark in memory, with an empty line in the
    // buffer.
    enum Format { kNone = 0, kXml = 1, kYaml = 2, kJson = 3 };
    Format start() {
        buffer_.resize(40);
        char* buf = gets(16);
        if (buf == nullptr) parseEnds();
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
        if (strbuf_ != nullptr) {
            std::size_t i = strbufpos_, len = strbufsize_;
            for (; i < len; i++) {
                const char c = strbuf_[i];
                if (c == '\0' || c == '\n') {
                    if (c == '\n') i++;
                    break;
                }
            }
            const std::size_t count = i - strbufpos_;
            if (maxCount == 0 || maxCount > count) maxCount = count;
            buffer_.resize(std::max(buffer_.size(), maxCount + 8));
            std::memcpy(&buffer_[0], strbuf_ + strbufpos_, maxCount);
            buffer_[maxCount] = '\0';
            consumed_ += maxCount;
            strbufpos_ = i;
            return maxCount > 0 ? &buffer_[0] : nullptr;
        }
        const std::size_t kMaxBlockSize = INT_MAX / 2;
        if (maxCount == 0)
            maxCount = kMaxBlockSize;
        else if (maxCount >= kMaxBlockSize)
            parseEnds();
        std::size_t ofs = 0;
        for (;;) {
            const int count = static_cast<int>(std::min(buffer_.size() - ofs - 16, maxCount));
            char* ptr = getsFromFile(&buffer_[ofs], count + 1);
            if (ptr == nullptr) break;
            const int delta = static_cast<int>(std::strlen(ptr));
            consumed_ += static_cast<std::size_t>(delta) + 1;
            ofs += delta;
            maxCount -= delta;
            if (delta == 0 || ptr[delta - 1] == '\n' || maxCount == 0) break;
            if (delta == count) buffer_.resize(static_cast<std::size_t>(buffer_.size() * 1.5));
        }
        return ofs > 0 ? &buffer_[0] : nullptr;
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
        const std::size_t l = std::strlen(ptr);
        if (l > 0 && ptr[l - 1] != '\n' && ptr[l - 1] != '\r' && !eof()) {
            ptr[l] = '\n';
            ptr[l + 1] = '\0';
        }
        return ptr;
    }

    bool eof() {
        if (dummyEof_) return true;
        if (strbuf_ != nullptr) return strbufpos_ >= strbufsize_;
        if (file_ != nullptr) return std::feof(file_) != 0;
        if (gz_ != nullptr) return gzeof(gz_) != 0;
        return false;
    }
    void setEof() { dummyEof_ = true; }
    char* bufferStart() { return &buffer_[0]; }
    char* bufferEnd() { return &buffer_[0] + buffer_.size(); }

    // One turn of a parser's loop. Each turn reads on or ends, so the turns
    // stay within a few per byte read; a loop that turns far more often
    // reads nothing more and never ends, as the library's own.
    void turn() {
        if (++turns_ > 64 * consumed_ + 65536) parseFaults();
    }

private:
    char* getsFromFile(char* buf, int count) {
        if (file_ != nullptr) return std::fgets(buf, count, file_);
        if (gz_ != nullptr) return gzgets(gz_, buf, count);
        parseEnds();
    }
    void rewind() {
        if (file_ != nullptr)
            std::rewind(file_);
        else if (gz_ != nullptr)
            gzrewind(gz_);
        strbufpos_ = 0;
    }
    void close() {
        if (file_ != nullptr) std::fclose(file_);
        if (gz_ != nullptr) gzclose(gz_);
        file_ = nullptr;
        gz_ = nullptr;
    }

    std::vector<char> buffer_;
    const char* strbuf_ = nullptr;
    std::size_t strbufsize_ = 0, strbufpos_ = 0;
    FILE* file_ = nullptr;
    gzFile gz_ = nullptr;
    bool dummyEof_ = false;
    std::size_t consumed_ = 0, turns_ = 0;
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

// The storage's number reading: strtod, also where the locale's decimal
// point is a comma, then the special values (.inf, .nan) where no number
// was read or a letter follows it.
inline double storageStrtod(char* ptr, char** endptr) {
    double fval = std::strtod(ptr, endptr);
    if (**endptr == '.') {
        char* dotPos = *endptr;
        *dotPos = ',';
        const double fval2 = std::strtod(ptr, endptr);
        *dotPos = '.';
        if (*endptr > dotPos)
            fval = fval2;
        else
            *endptr = dotPos;
    }
    if (*endptr == ptr || isAlpha(**endptr)) {
        char* buf = ptr;
        char c = buf[0];
        if (c == '-' || c == '+') c = *++buf;
        if (c != '.') parseEnds();
        const bool inf = std::toupper(buf[1]) == 'I' && std::toupper(buf[2]) == 'N' && std::toupper(buf[3]) == 'F';
        const bool nan = std::toupper(buf[1]) == 'N' && std::toupper(buf[2]) == 'A' && std::toupper(buf[3]) == 'N';
        if (!inf && !nan) parseEnds();
        *endptr = buf + 4;
    }
    return fval;
}

// decodeFormat(dt, pairs, kMaxFmtPairs): the pairs (count, depth) of an
// element format string. The library writes them into an array of
// 2 * kMaxFmtPairs ints in some callers and of kMaxFmtPairs in others (the
// matrix reader's, the element size's); `highest` is the highest index it
// writes before it returns or reports an error (`error`).
struct DecodedFormat {
    bool error = false;
    int pairs = 0;
    int highest = -1;
    bool pointerType = false;  // an 'r' element, which no reader of data takes
    std::vector<int> counts, depths;  // of each pair
};
inline DecodedFormat decodeFormat(const char* dt) {
    DecodedFormat out;
    const int len = static_cast<int>(std::strlen(dt));
    if (len == 0) return out;
    static const char symbols[] = "ucwsifdh";
    constexpr int kPointer = 56;  // CV_SEQ_ELTYPE_PTR, the depth of 'r'
    int fmt[2 * kMaxFmtPairs + 2] = {};
    auto put = [&](int idx, int v) {
        out.highest = std::max(out.highest, idx);
        fmt[idx] = v;
    };
    const int maxLen = 2 * kMaxFmtPairs;
    int i = 0;
    put(0, 0);
    for (int k = 0; k < len; k++) {
        const char c = dt[k];
        if (isDigit(c)) {
            int count = c - '0';
            if (isDigit(dt[k + 1])) {
                char* endptr = nullptr;
                count = static_cast<int>(std::strtol(dt + k, &endptr, 10));
                k = static_cast<int>(endptr - dt) - 1;
            }
            if (count <= 0) {
                out.error = true;
                return out;
            }
            put(i, count);
        } else {
            int depth;
            if (c == 'r') {
                depth = kPointer;
                out.pointerType = true;
            } else {
                const char* pos = std::strchr(symbols, c);
                if (pos == nullptr) {
                    out.error = true;
                    return out;
                }
                depth = static_cast<int>(pos - symbols);
            }
            if (fmt[i] == 0) put(i, 1);
            put(i + 1, depth);
            if (i > 0 && fmt[i + 1] == fmt[i - 1]) {
                put(i - 2, fmt[i - 2] + fmt[i]);
            } else {
                i += 2;
                if (i >= maxLen) {
                    out.error = true;
                    return out;
                }
            }
            put(i, 0);
        }
    }
    out.pairs = i / 2;
    for (int p = 0; p < out.pairs; p++) {
        out.counts.push_back(fmt[2 * p]);
        out.depths.push_back(fmt[2 * p + 1]);
    }
    return out;
}

}  // namespace bindings::core::detail
