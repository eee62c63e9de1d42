// The document check's fast path (bindings/core/documentcheck.hpp): the
// ways the check reads on faster than its reference, the step-by-step
// replay of the storage's parsers in documentcheck_xml.hpp, _yaml.hpp,
// _json.hpp and _base64.hpp, to the same decision. It holds
// - the first pass: the lines of numbers that fill a matrix read whole
//   (NumberLines), an XML element's children (XmlElementLines) and a YAML
//   block collection's later elements (BlockLines) read as units (an
//   element's deeper lines a block of 64 bytes at a time), and a
//   base64 block's rows as lines, with the reader's side of reading on past
//   them (ReadOn); where the first pass refuses after reading anything
//   whole, the reference decides (checkDocument);
// - the byte classes those walks use, 64 bytes at a time (ByteClasses),
//   of the tests in documentcheck_bytes.hpp;
// - the scans of 16 bytes at a time: lines of accepted bytes
//   (acceptedLine), runs of spaces (spacesEnd16);
// - where the processor has the byte instructions of 32-byte vectors
//   (Classing::Halves), the XML children's walk reads each block of 64 at
//   once (XmlElementLines::block), its bytes classed in
//   documentcheck_bytes.hpp, and its steps taking only the blocks that hold
//   a stop or something else (the walk ends where the steps alone end it).
// Every walk classes bytes as its Classing says: each classing reads to the
// same end (the tests hold each to the plain code, and the whole check in
// each to the reference). One switch takes the fast path
// (documentFastPath): on, unless the environment's QX_DOCUMENT_CHECK is
// "reference", which leaves every document to the reference alone; the
// suites run their document cases both ways.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bindings/core/documentcheck_bytes.hpp"
#include "bindings/core/documentcheck_text.hpp"
#include "bindings/core/documentreader.hpp"

namespace bindings::core::detail {

// Whether the document check takes its fast path, decided once.
inline bool documentFastPath() {
    static const bool fast = [] {
        const char* check = std::getenv("QX_DOCUMENT_CHECK");
        return check == nullptr || std::strcmp(check, "reference") != 0;
    }();
    return fast;
}

// The first byte other than ' ' at or after ptr, a place in the reader's
// buffer (whose padding ends every scan), 16 bytes at a time.
template <class B>
char* spacesEnd16(char* ptr) {
    for (;; ptr += 16)
        if (const unsigned others = ~B::bits(B::equal(B::load(ptr), ' ')) & 0xffffu; others != 0)
            return ptr + std::countr_zero(others);
}
inline char* spacesEnd16(Classing c, char* ptr) {
    return c == Classing::Portable ? spacesEnd16<Portable16>(ptr) : spacesEnd16<Fast16>(ptr);
}

// The length of the line at p, through its newline, where the newline lies
// within `avail` bytes and every byte before it is one `Bytes` accepts; 0
// where not: 16 bytes at a time (Bytes::bytes answers those it accepts),
// the last 16 of `avail` overlapping the ones before, and a shorter line
// byte by byte.
template <class Bytes, class B>
std::size_t acceptedLine(const char* p, std::size_t avail) {
    if (avail >= 16) {
        // The line's end among the 16 bytes at p + i, of which the first
        // `seen` were looked at before: the answer, or 0 to read on.
        std::size_t i = 0;
        for (;;) {
            const std::size_t at = std::min(i, avail - 16), seen = i - at;
            const typename B::V v = B::load(p + at);
            const unsigned ends = B::bits(B::equal(v, '\n')) >> seen;
            const unsigned others = (~B::bits(Bytes::template bytes<B>(v)) & 0xffffu) >> seen;
            if (ends != 0) {
                const unsigned before = (ends & (0u - ends)) - 1;  // the bytes before the first newline
                return (others & before) == 0 ? at + seen + static_cast<std::size_t>(std::countr_zero(ends)) + 1 : 0;
            }
            if (others != 0 || at + 16 == avail) return 0;
            i = at + 16;
        }
    }
    for (std::size_t i = 0; i < avail; ++i) {
        if (p[i] == '\n') return i + 1;
        if (!Bytes::accepts(p[i])) return 0;
    }
    return 0;
}
template <class Bytes>
std::size_t acceptedLine(Classing c, const char* p, std::size_t avail) {
    return c == Classing::Portable ? acceptedLine<Bytes, Portable16>(p, avail) : acceptedLine<Bytes, Fast16>(p, avail);
}

// The bytes of a line of numbers: digits, '.', 'e', 'E', '+', '-', and the
// separators ',', ' ' and '\t'.
struct NumberBytes {
    static bool accepts(char c) { return isDigit(c) || ('+' <= c && c <= '.') || (c | 0x20) == 'e' || c == ' ' || c == '\t'; }
    template <class B>
    static typename B::V bytes(typename B::V v) {
        return B::either(B::either(B::within(v, '0', '9'), B::within(v, '+', '.')),
                         B::either(B::equalFolded(v, 'e'), B::either(B::equal(v, ' '), B::equal(v, '\t'))));
    }
};
inline std::size_t numberLine(Classing c, const char* p, std::size_t avail) { return acceptedLine<NumberBytes>(c, p, avail); }

// The bytes printable to the storage (isPrint): a row of base64 data.
struct PrintableBytes {
    static bool accepts(char c) { return isPrint(c); }
    template <class B>
    static typename B::V bytes(typename B::V v) {
        return B::from(v, ' ');
    }
};
inline std::size_t printableLine(Classing c, const char* p, std::size_t avail) {
    return acceptedLine<PrintableBytes>(c, p, avail);
}

// What the units a first pass reads whole cost (ReadOn::units):
// the bytes of the units read whole, and of those scanned in vain, which
// stay within a share of the first.
struct UnitBudget {
    std::size_t read = 0, scanned = 0;
    bool spent() const { return scanned > 65536 + 2 * read; }
    // What may still be scanned in vain.
    std::size_t spare() const { return spent() ? 0 : 65536 + 2 * read - scanned; }
    // A unit's walk, to `scannedTo`, that read `whole` bytes whole.
    void charge(std::size_t whole, std::size_t scannedTo) { (whole > 0 ? read : scanned) += scannedTo; }
};

// The bytes of a text classed 64 at a time, for a walk that only goes
// forward: Classes::classify(block, masks) sets, for each of its kCount
// classes, a bit per byte of a block of 64 (bit 0 its first byte), and may
// look at the 16 bytes after the block; past the text's end the block and
// those bytes hold zeros.
template <class Classes>
class ByteClasses {
public:
    // How a block of 64 is classed: by the classes' tests of 16 bytes
    // (classes16), or another way of the processor's to the same classes.
    using Classify = void (*)(const char*, std::uint64_t (&)[Classes::kCount]);
    ByteClasses(const char* text, std::size_t avail, Classify classify) : text_(text), avail_(avail), classify_(classify) {
        load(0);
    }
    // The bits of class k from p on (bit 0 is p's) to the end of p's block,
    // which lies at or after the block of the last byte asked of.
    template <int k>
    std::uint64_t from(std::size_t p) {
        if (p >= base_ + 64) load(p & ~std::size_t{63});
        return masks_[k] >> (p - base_);
    }
    std::size_t blockEnd() const { return base_ + 64; }
    // The classes of the block at `base` (a block's start, within the
    // text with the 16 bytes after it), as held or classed afresh; and a
    // block's classes, classed elsewhere, held from here on.
    void classesOf(std::size_t base, std::uint64_t (&masks)[Classes::kCount]) const {
        if (base == base_)
            std::memcpy(masks, masks_, sizeof masks_);
        else
            classify_(text_ + base, masks);
    }
    void take(std::size_t base, const std::uint64_t (&masks)[Classes::kCount]) {
        base_ = base;
        std::memcpy(masks_, masks, sizeof masks_);
    }
    // The first byte at or after p of class k, or the text's end.
    template <int k>
    std::size_t next(std::size_t p) {
        for (; p < avail_; p = blockEnd())
            if (const std::uint64_t m = from<k>(p); m != 0) return std::min(avail_, p + static_cast<std::size_t>(std::countr_zero(m)));
        return avail_;
    }

private:
    void load(std::size_t base) {
        base_ = base;
        if (base + 80 <= avail_)
            classify_(text_ + base, masks_);
        else
            loadTail();
    }
    void loadTail() {
        alignas(16) char tail[80] = {};
        std::memcpy(tail, text_ + base_, avail_ - base_);
        classify_(tail, masks_);
    }
    const char* text_;
    std::size_t avail_;
    Classify classify_;
    std::size_t base_ = 0;
    std::uint64_t masks_[Classes::kCount] = {};
};

// The classing of Classes's blocks by the 16-byte tests of `c`.
template <class Classes>
auto classes16(Classing c) {
    return c == Classing::Portable ? &Classes::template classify<Portable16> : &Classes::template classify<Fast16>;
}

// The lines that fill a matrix's data, read whole where they hold nothing
// but the bytes of numbers and their separators (numberLine): in a flow
// sequence (YAML, JSON) numbers and commas between blanks, in an XML
// element's content numbers between blanks. Such a line opens and closes
// nothing and refuses nothing; where the parser reads it without an error,
// it reads it as numbers (or, in YAML and XML, words of those bytes) and
// separators, so that where it ends only its last token tells (a comma, or
// a value), and what its node becomes only whether it holds a token, or
// several. A line the parser would stop at instead can leave the first pass
// (checkDocument) at a parse of its own past it, which refuses nothing the
// reference does not confirm.
struct NumberLines {
    using At = FlowAt;
    // A flow sequence's lines, whose elements lie one level deeper than the
    // sequence and at least minIndent in (YAML's indentation, 0 for JSON).
    struct Flow {
        const Nesting& nesting;
        Classing classing;
        int minIndent = 0;
        At at = At::Top0;
        std::size_t operator()(const char* line, std::size_t avail) {
            if (nesting.depth() >= nesting.limit()) return 0;
            const std::size_t n = numberLine(classing, line, avail);
            if (n == 0) return 0;
            std::size_t last = n - 1;  // past the last token
            while (last > 0 && (line[last - 1] == ' ' || line[last - 1] == '\t')) --last;
            if (last == 0) return n;
            for (int i = 0; i < minIndent; ++i)
                if (line[i] != ' ') return 0;
            at = line[last - 1] == ',' ? At::Comma : At::Top;
            return n;
        }
    };
    // An XML element's content: its node (none, a scalar or a sequence)
    // takes each token, and becomes a sequence from its second value on.
    struct Content {
        Kind& node;
        Classing classing;
        std::size_t operator()(const char* line, std::size_t avail) {
            if (node == Kind::BareString || node == Kind::Map) return 0;
            const std::size_t n = numberLine(classing, line, avail);
            if (n == 0) return 0;
            std::size_t first = 0, last = n - 1;
            while (first < last && (line[first] == ' ' || line[first] == '\t')) ++first;
            while (last > first && (line[last - 1] == ' ' || line[last - 1] == '\t')) --last;
            if (first == last) return n;
            const bool several = std::memchr(line + first, ' ', last - first) != nullptr ||
                                 std::memchr(line + first, '\t', last - first) != nullptr;
            node = node == Kind::None && !several ? Kind::Real : Kind::Seq;
            return n;
        }
    };
};


// The whole lines at `text` that hold whole child elements of an
// element whose node is a map or a sequence already, read as a unit in
// the first pass: tags of a name alone (no attribute, directive or empty
// tag), nested at most to the limit, and between them blanks, comments
// closed on their line and printable text (no entity) inside the children
// only; a line may end in "\r\n". The parser's space skipping steps over
// such a comment as over a blank, and takes a '\r' as the end of its line.
// Each child leaves the node as it was (it matches its kind, or the
// parse stops), whatever its own node becomes, and refuses nothing. A
// tag that closes the element itself ends the unit: before its line, or
// where the children all close before it on its line, through that line,
// the parse going on at the tag (throughClose). The units that turn out
// not to be whole are scanned to where they fail, for at most a share of
// what the units read whole.
struct XmlElementLines {
    // Past the "-->" of a comment whose text starts at k, where every byte
    // before it is printable or a tab; 0 where not.
    static std::size_t commentEnd(const char* text, std::size_t k, std::size_t avail) {
        for (std::size_t from = k; from + 2 < avail;) {
            const void* gt = std::memchr(text + from + 2, '>', avail - from - 2);
            if (gt == nullptr) return 0;
            const std::size_t e = static_cast<std::size_t>(static_cast<const char*>(gt) - text);
            if (text[e - 1] == '-' && text[e - 2] == '-') {
                for (std::size_t j = k; j < e - 2; ++j)
                    if (!isPrintOrTab(text[j])) return 0;
                return e + 1;
            }
            from = e - 1;
        }
        return 0;
    }

    // Where the walk is: the byte it reads on from, the end of what it read
    // whole, and of the lines after that, the start of the line, and the
    // elements open; where it stopped at the tag that closes the element
    // (its '<', or 0).
    struct Walk {
        std::size_t i = 0, whole = 0, lineStart = 0;
        UnitLines since, told;
        int open = 0;
        std::size_t closes = 0;
        // A newline at i.
        bool newline(std::size_t longest) {
            if (i - lineStart + 1 > longest) return false;
            ++since.count;
            since.widest = std::max(since.widest, i - lineStart + 1);
            lineStart = ++i;
            if (open == 0) {
                whole = i;
                told.count += since.count;
                told.widest = std::max(told.widest, since.widest);
                since = {};
            }
            return true;
        }
    };

    // The walk stop by stop from w.i, while w.i lies before `limit`: false
    // where it stops there.
    static bool steps(Walk& w, ByteClasses<XmlElementBytes>& bytes, const char* text, std::size_t avail,
                      std::size_t longest, int room, std::size_t limit) {
        const auto at = [&](std::size_t k) { return k < avail ? text[k] : '\0'; };
        std::size_t& i = w.i;
        while (i < limit && (i = w.open > 0 ? bytes.next<XmlElementBytes::kInside>(i) : bytes.next<XmlElementBytes::kOutside>(i)) < limit) {
            const char c = text[i];
            if (c == '\n') {
                if (!w.newline(longest)) return false;
            } else if (c == '<' && at(i + 1) == '!' && at(i + 2) == '-' && at(i + 3) == '-') {
                const std::size_t end = commentEnd(text, i + 4, avail);
                if (end == 0) return false;
                i = end;
            } else if (c == '<') {
                const bool closing = at(i + 1) == '/';
                const std::size_t name = i + 1 + closing;
                if (!isAlpha(at(name)) && at(name) != '_') return false;
                const std::size_t end = bytes.next<XmlElementBytes::kNameEnd>(name);
                if (at(end) != '>') return false;
                if (closing && w.open == 0) w.closes = i;
                if (closing ? w.open-- == 0 : ++w.open > room) return false;
                i = end + 1;
            } else {
                return false;
            }
        }
        return true;
    }

    // The block of 64 bytes at `base` (with the 16 after it) read at once
    // from w.i on, where it holds nothing but newlines, tags of a name
    // alone that end by the 16 after it, comments closed on their line,
    // text inside the children and blanks: the walk past it (and past a tag
    // or comment that runs on into the next block), as its steps would
    // leave it. False, and w as it was, where it holds anything else or a
    // stop (a line too long, a tag that closes the element, a nesting past
    // the limit), which the steps then take.
    // Its nesting along the block is `Sums`'s (BlockNesting). Inlined into
    // the walk of the instructions that class the blocks.
#if defined(QX_HALVES_BLOCKS)
    template <class Sums>
    [[gnu::always_inline]] static bool block(Walk& w, const std::uint64_t (&m)[XmlBlockBytes::kCount], const char* text,
                                             std::size_t avail, std::size_t base, std::size_t longest, int room) {
        using K = XmlBlockBytes;
        const std::uint64_t from = ~std::uint64_t{0} << (w.i - base);
        // The bytes after each: bit k of next(c, n) is byte k + n's of class c.
        const auto next = [&](int c, int n) { return m[c] >> n | m[c + K::kGreaterAfter - K::kGreater] << (64 - n); };
        const std::uint64_t less = m[K::kLess] & from;
        // Tags: '<' before a name's first byte, or "</" before one; each
        // name's bytes end at a '>'. Any other '<' starts a comment.
        const std::uint64_t opens = less & next(K::kNameStart, 1);
        const std::uint64_t closes = less & next(K::kSlash, 1) & next(K::kNameStart, 2);
        const std::uint64_t tags = opens | closes, comments = less & ~tags;
        if ((m[K::kStray] & from) != 0) return false;
        // Over the block and the 16 bytes after it (the high words): the
        // byte past each tag's name (a bit after its '<' or "</" carried
        // through the name's bytes), and each tag's bytes from its '<'
        // through that byte.
        const std::uint64_t namesLow = m[K::kName], namesHigh = m[K::kNameAfter];
        const std::uint64_t startsLow = opens << 1 | closes << 2, startsHigh = opens >> 63 | closes >> 62;
        const std::uint64_t sumLow = namesLow + startsLow, sumHigh = namesHigh + startsHigh + (sumLow < namesLow);
        const std::uint64_t endsLow = sumLow & ~namesLow, endsHigh = sumHigh & ~namesHigh;
        const std::uint64_t coveredLow = (endsLow - tags) | endsLow, coveredHigh = (endsHigh - (endsLow < tags)) | endsHigh;
        std::uint64_t text_ = m[K::kText] & ~m[K::kNewline] & ~coveredLow & from;
        // Where the walk goes on past the block.
        std::size_t past = base + 64 + static_cast<std::size_t>(std::countr_one(coveredHigh));
        // The comments, each to the end of its "-->": neither text nor
        // stops, and with no tag in them; one may run on past the block.
        std::uint64_t newlines = m[K::kNewline] & from, tagsLeft = tags;
        // The "-->" of the block ('>' after two '-'), where it holds a comment.
        const std::uint64_t closers = comments == 0 ? 0 : m[K::kGreater] & m[K::kDash] << 1 & m[K::kDash] << 2;
        for (std::uint64_t c = comments; c != 0;) {
            const int p = std::countr_zero(c);
            const std::uint64_t bit = std::uint64_t{1} << p;
            if (std::memcmp(text + base + p, "<!--", 4) != 0) return false;
            // Its end: the first "-->" whose '>' lies two bytes or more past
            // the "<!--", where the block holds it (the bytes before it all
            // printable or tabs, as the block holds no stray byte, where no
            // newline is among them); commentEnd finds it where not.
            const std::uint64_t ending = p < 58 ? closers & ~std::uint64_t{0} << (p + 6) : 0;
            const int e = std::countr_zero(ending);
            const std::size_t end =
                ending == 0 ? commentEnd(text, base + static_cast<std::size_t>(p) + 4, avail)
                : (newlines & ((std::uint64_t{1} << (e - 2)) - 1) & ~((bit << 4) - 1)) != 0 ? 0
                                                                                           : base + static_cast<std::size_t>(e) + 1;
            if (end == 0) return false;
            const std::uint64_t within = end >= base + 64 ? ~(bit - 1) : (std::uint64_t{1} << (end - base)) - bit;
            if ((tags & within) != 0) return false;
            if (end >= base + 64) {
                past = end;
                newlines &= bit - 1;
                tagsLeft &= bit - 1;
            }
            text_ &= ~within;
            c &= ~within;
        }
        if ((endsLow & ~m[K::kGreater]) != 0 || (endsHigh & ~m[K::kGreaterAfter]) != 0) return false;
        // The nesting along the block: within the limit, no tag that closes
        // the element, and the bytes where no child is open (`outside`)
        // without text. Where the block closes fewer than are open and opens
        // no more than the limit allows, no child closes below one and none
        // is left out.
        const int opened = std::popcount(opens & tagsLeft), closed = std::popcount(closes & tagsLeft);
        std::uint64_t outside = 0;
        if (closed >= w.open || w.open + opened > room) {
            const BlockNesting nesting = Sums::of(opens & tagsLeft, closes & tagsLeft, w.open, room);
            outside = nesting.outside & from;
            if (!nesting.within || (text_ & outside) != 0) return false;
        }
        // The lines, each within the longest: those through the last that
        // ends where no child is open are read whole (`through`), those after
        // it are not yet.
        const std::uint64_t wholeEnds = newlines & outside;
        const std::uint64_t last = wholeEnds == 0 ? 0 : std::uint64_t{1} << (63 - std::countl_zero(wholeEnds));
        const std::uint64_t through = last == 0 ? 0 : newlines & ((last << 1) - 1), after = newlines & ~through;
        std::size_t lineStart = w.lineStart;
        const std::size_t throughWidest = widestLine(through, base, lineStart);
        const std::size_t afterWidest = widestLine(after, base, lineStart);
        if (std::max(throughWidest, afterWidest) > longest) return false;
        w.open += opened - closed;
        w.lineStart = lineStart;
        if (through != 0) {
            w.whole = base + static_cast<std::size_t>(std::countr_zero(last)) + 1;
            w.told.count += w.since.count + static_cast<std::size_t>(std::popcount(through));
            w.told.widest = std::max({w.told.widest, w.since.widest, throughWidest});
            w.since.count = static_cast<std::size_t>(std::popcount(after));
            w.since.widest = afterWidest;
        } else {
            w.since.count += static_cast<std::size_t>(std::popcount(after));
            w.since.widest = std::max(w.since.widest, afterWidest);
        }
        w.i = past;
        return true;
    }

    // The widest of the lines that end at the newlines of `n` (bit k the
    // block's byte base + k), the first starting at `start`; `start` is left
    // where the line after the last starts.
    [[gnu::always_inline]] static std::size_t widestLine(std::uint64_t n, std::size_t base, std::size_t& start) {
        std::size_t widest = 0;
        for (; n != 0; n &= n - 1) {
            const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(n));
            widest = std::max(widest, at - start + 1);
            start = at + 1;
        }
        return widest;
    }

    // The blocks from w.i on read at once, each classed in halves, to the
    // first that the steps must take.
    // The blocks follow one another whatever each leaves of the walk (one
    // that a tag or comment runs on past is passed over), so that a block is
    // classed while the one before it is read.
    QX_HALVES static void blocksByHalves(Walk& w, const char* text, std::size_t avail, std::size_t longest, int room) {
        for (std::size_t base = w.i & ~std::size_t{63}; base + 80 <= avail; base += 64) {
            if (w.i >= base + 64) continue;
            std::uint64_t m[XmlBlockBytes::kCount];
            halves::classify(text + base, m);
            if (!block<halves::Sums>(w, m, text, avail, base, longest, room)) return;
        }
    }
#endif

    explicit XmlElementLines(Classing c) : classing(c) {}
    Classing classing;  // how its bytes are classed
    UnitBudget budget;
    // `room`: the levels the nesting has left.
    std::size_t operator()(const char* text, std::size_t avail, std::size_t longest, Kind node, int room, UnitLines& told) {
        if ((node != Kind::Map && node != Kind::Seq) || budget.spent()) return 0;
        Walk w;
        w.told = told;
        ByteClasses<XmlElementBytes> bytes(text, avail, classes16<XmlElementBytes>(classing));
        while (w.i < avail) {
#if defined(QX_HALVES_BLOCKS)
            if (classing == Classing::Halves) {
                const std::size_t at = w.i;
                blocksByHalves(w, text, avail, longest, room);
                if (w.i != at) continue;
            }
#endif
            const std::size_t base = w.i & ~std::size_t{63};
            if (!steps(w, bytes, text, avail, longest, room, std::min(avail, base + 64))) break;
        }
        throughClose(w, text, avail, longest);
        budget.charge(w.whole, std::max(w.i, w.whole));
        told = w.told;
        return w.whole;
    }

    // A walk that stopped at the tag closing the element, all of whose
    // children close before it, reads the lines whole through the one that
    // holds the tag, where that line ends within the longest, and tells the
    // parse to go on at the tag (told.resume): the parse reads those
    // children to the tag as it reads them in whole lines, and meets the tag
    // with the node as it was, the same line in its buffer and the nesting
    // of the element's content. A closing tag at its line's start (where
    // the lines before it are whole already) is left to the parse.
    static void throughClose(Walk& w, const char* text, std::size_t avail, std::size_t longest) {
        if (w.closes <= w.lineStart) return;
        const void* nl = std::memchr(text + w.closes, '\n', avail - w.closes);
        if (nl == nullptr) return;
        const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(nl) - text) + 1;
        if (end - w.lineStart > longest) return;
        w.told.count += w.since.count + 1;
        w.told.widest = std::max({w.told.widest, w.since.widest, end - w.lineStart});
        w.told.resume = w.closes - w.lineStart;
        w.since = {};
        w.whole = end;
    }
};

// The lines of a block collection's elements after the first, read
// whole: at the collection's indentation a key and ':' (a map) or '-'
// and a space (a sequence), then a value of the bytes of numbers
// (numberLine) to the newline. The loop reads such a line from the end
// of one element's line to the end of the next, as a scalar a level
// deeper than the collection (a number, or a word of those bytes) that
// changes no node the parse keeps, or stops at it: the bytes hold no
// ':', quote, bracket or comment, and the value starts no sequence of
// its own (a '-' before neither a digit nor '.'), nor lies on the next
// line (a value of blanks only).
struct BlockLines {
    const Nesting& nesting;
    int indent;
    bool seq;
    UnitBudget& budget;
    Classing classing;     // how its bytes are classed
    bool byBlocks = true;  // an element's deeper lines read a block at a time (the tests turn it off)
    // The lines at `text` read as one unit (ReadOn::units), each of at most
    // `longest` bytes.
    std::size_t numberLines(const char* text, std::size_t avail, std::size_t longest, bool, UnitLines& told) const {
        if (nesting.depth() >= nesting.limit()) return 0;
        ByteClasses<NumberLineBytes> bytes(text, avail, classing == Classing::Halves ? classifyNumberLineBytesByHalves
                                                                                   : classes16<NumberLineBytes>(classing));
        std::size_t whole = 0;
        while (const std::size_t n = numberLine(bytes, text, whole, whole + std::min(avail - whole, longest))) {
            whole += n;
            ++told.count;
            told.widest = std::max(told.widest, n);
        }
        return whole;
    }
    // The bytes of such a line: other than ' ', where a key ends (':'
    // or a control), and where the bytes of numbers stop.
    struct NumberLineBytes {
        enum { kOthers, kKeyEnd, kStop, kCount };
        template <class B = Fast16>
        static void classify(const char* b, std::uint64_t (&masks)[kCount]) {
            for (auto& m : masks) m = 0;
            for (int at = 0; at < 64; at += 16) {
                const typename B::V v = B::load(b + at);
                const std::uint64_t all = std::uint64_t{0xffff} << at;
                masks[kOthers] |= bitsAt<B>(B::equal(v, ' '), at) ^ all;
                masks[kKeyEnd] |= bitsAt<B>(B::either(B::equal(v, ':'), B::upTo(v, ' ' - 1)), at);
                masks[kStop] |= bitsAt<B>(NumberBytes::bytes<B>(v), at) ^ all;
            }
        }
    };
    // The length of the line from `start` to before `end` (through its
    // newline) where it is one of these, 0 where not.
    std::size_t numberLine(ByteClasses<NumberLineBytes>& bytes, const char* text, std::size_t start, std::size_t end) const {
        const std::size_t at = static_cast<std::size_t>(indent);
        if (end - start < at + 4 || bytes.next<NumberLineBytes::kOthers>(start) - start != at) return 0;
        std::size_t i = start + at;
        if (seq) {
            if (text[i] != '-' || text[i + 1] != ' ') return 0;
            ++i;
        } else {
            // Not the end of the stream ("..."), no empty key, no '-'.
            const char c = text[i];
            if (c == ' ' || c == '#' || c == '-' || c == ':' || !isPrint(c) || std::memcmp(text + i, "...", 3) == 0) return 0;
            i = bytes.next<NumberLineBytes::kKeyEnd>(i);
            if (i >= end || text[i] != ':') return 0;
            ++i;
        }
        i = bytes.next<NumberLineBytes::kOthers>(i);
        if (i + 1 >= end) return 0;
        // No value on the line, or a sequence's '-' (one before neither a
        // digit nor '.'); tested without branches, as a number's sign
        // follows no pattern.
        const char c = text[i], d = text[i + 1];
        if ((c == '\n') | (c == '\t') | ((c == '-') & !(isDigit(d) | (d == '.')))) return 0;
        // The value's bytes are those of numbers to the newline.
        const std::size_t stop = bytes.next<NumberLineBytes::kStop>(i);
        return stop < end && text[stop] == '\n' ? stop + 1 - start : 0;
    }

    // The lines of one element at `text` and of the elements after it at
    // the collection's indentation, read as units (ReadOn::units): the
    // element's own line, then the lines deeper than the collection or
    // blank, up to a line that is neither. The parse reads such an
    // element to its end, where that line ends its nested collections,
    // or stops: a flow collection open there wants its elements deeper.
    // The bytes are printable, but for comments (which the parser cuts
    // off in the buffer), tags (base64) and quotes; the element nests
    // no deeper than a level per column and per bracket, within the
    // limit. The units that turn out not to be whole are scanned to
    // where they fail, for at most a share of what the units read whole;
    // an element longer than that share is left to the parse (which
    // finds the units inside it).
    std::size_t operator()(const char* text, std::size_t avail, std::size_t longest, bool ends, UnitLines& told) const {
        if (budget.spent()) return 0;
        std::size_t i = 0;
        const std::size_t whole = units(text, avail, longest, ends, budget.spare(), i, told);
        budget.charge(whole, i);
        return whole;
    }
    std::size_t units(const char* text, std::size_t avail, std::size_t longest, bool ends, std::size_t spare, std::size_t& i,
                      UnitLines& told) const {
        const std::size_t at = static_cast<std::size_t>(indent);
        std::size_t whole = 0;
        ByteClasses<UnitBytes> bytes(text, avail, classing == Classing::Halves ? classifyUnitBytesByHalves : classes16<UnitBytes>(classing));
        // k: the first byte other than ' ' of the line at i (or whole).
        std::size_t k = bytes.next<UnitBytes::kOthers>(0);
        while (startsElement(text + whole, avail - whole, k - whole)) {
            std::size_t widest = 0, brackets = 0, lines = 0;
            i = whole;
            const std::size_t room = static_cast<std::size_t>(nesting.limit() - nesting.depth());
            for (;;) {
                // The spaces before k are a unit's bytes.
                const std::size_t end = lineEnd(bytes, k, avail, brackets);
                const std::size_t n = end == avail ? 0 : end - i;
                if (n == 0 || n + 1 > longest) return whole;
                widest = std::max(widest, n + 1);
                if (2 + widest + brackets > room) return whole;
                i += n + 1;
                ++lines;
                // An element scanned past the share stops the units.
                if (i - whole > spare + 2 * whole) return whole;
                k = bytes.next<UnitBytes::kOthers>(i);
                if (byBlocks && k != avail && k - i > at) {
                    // A deeper line: it and those after it read at once
                    // where they can be (`bytes` then holds i's block).
                    const std::size_t from = i;
                    continuations(bytes, avail, longest, room, whole + spare + 2 * whole, i, widest, brackets, lines);
                    if (i != from) k = bytes.next<UnitBytes::kOthers>(i);
                }
                if (k == avail) {
                    // Blanks to the end of the text: the parse meets
                    // the end, which ends every block collection.
                    if (!ends) return whole;
                    break;
                }
                if (text[k] == '\n' || k - i > at) continue;
                if (!isPrint(text[k]) || text[k] == '#') return whole;
                break;
            }
            whole = i;
            told.count += lines;
            told.widest = std::max(told.widest, widest);
        }
        return whole;
    }

    // A unit's bytes classed for its walk: the bytes other than ' ',
    // the newlines, the bytes no unit's line holds (the other controls,
    // '!', '#' and the quotes), and the opening brackets.
    struct UnitBytes {
        enum { kOthers, kNewline, kBad, kOpen, kCount };
        template <class B = Fast16>
        static void classify(const char* b, std::uint64_t (&masks)[kCount]) {
            for (auto& m : masks) m = 0;
            for (int at = 0; at < 64; at += 16) {
                const typename B::V v = B::load(b + at);
                const typename B::V space = B::equal(v, ' '), newline = B::equal(v, '\n');
                // The bytes up to '#' but for ' ' are the controls, '!', '"' and '#'.
                const typename B::V low = B::but(B::upTo(v, '#'), space);
                masks[kOthers] |= bitsAt<B>(space, at) ^ (std::uint64_t{0xffff} << at);
                masks[kNewline] |= bitsAt<B>(newline, at);
                masks[kBad] |= bitsAt<B>(B::but(B::either(low, B::equal(v, '\'')), newline), at);
                masks[kOpen] |= bitsAt<B>(B::equalFolded(v, '{'), at);
            }
        }
    };
    // The classes of the number lines and of the units in two halves of 32
    // bytes, where the processor has their byte instructions
    // (Classing::Halves), and in vectors of 16 where not.
#if defined(QX_HALVES_BLOCKS)
    // The bytes from lo to hi.
    QX_HALVES_INLINE static halves::V within(halves::V v, char lo, char hi) {
        const halves::V d = _mm256_sub_epi8(v, _mm256_set1_epi8(lo));
        return _mm256_cmpeq_epi8(_mm256_min_epu8(d, _mm256_set1_epi8(static_cast<char>(hi - lo))), d);
    }
    QX_HALVES_INLINE static halves::V folded(halves::V v, char c) {
        return _mm256_cmpeq_epi8(_mm256_or_si256(v, _mm256_set1_epi8(0x20)), _mm256_set1_epi8(c));
    }
    template <int kCount>
    QX_HALVES_INLINE static void bitsOf(const halves::V (&classes)[kCount][2], std::uint64_t (&masks)[kCount]) {
        for (int k = 0; k < kCount; ++k) masks[k] = halves::bits(classes[k][0], classes[k][1]);
    }
    QX_HALVES static void classifyNumberLineBytesByHalves(const char* b, std::uint64_t (&masks)[NumberLineBytes::kCount]) {
        using C = NumberLineBytes;
        halves::V m[C::kCount][2];
        for (int h = 0; h < 2; ++h) {
            const halves::V v = halves::load(b + 32 * h), space = halves::equal<' '>(v), all = _mm256_set1_epi8(-1);
            const halves::V number = halves::either(halves::either(within(v, '0', '9'), within(v, '+', '.')),
                                                    halves::either(folded(v, 'e'), halves::either(space, halves::equal<'\t'>(v))));
            m[C::kOthers][h] = _mm256_xor_si256(space, all);
            m[C::kKeyEnd][h] = halves::either(halves::equal<':'>(v), within(v, 0, ' ' - 1));
            m[C::kStop][h] = _mm256_xor_si256(number, all);
        }
        bitsOf(m, masks);
    }
    QX_HALVES static void classifyUnitBytesByHalves(const char* b, std::uint64_t (&masks)[UnitBytes::kCount]) {
        using C = UnitBytes;
        halves::V m[C::kCount][2];
        for (int h = 0; h < 2; ++h) {
            const halves::V v = halves::load(b + 32 * h), space = halves::equal<' '>(v), newline = halves::equal<'\n'>(v);
            // The bytes up to '#' but for ' ' are the controls, '!', '"' and '#'.
            const halves::V low = _mm256_andnot_si256(space, within(v, 0, '#'));
            m[C::kOthers][h] = _mm256_xor_si256(space, _mm256_set1_epi8(-1));
            m[C::kNewline][h] = newline;
            m[C::kBad][h] = _mm256_andnot_si256(newline, halves::either(low, halves::equal<'\''>(v)));
            m[C::kOpen][h] = folded(v, '{');
        }
        bitsOf(m, masks);
    }
#else
    static void classifyNumberLineBytesByHalves(const char* b, std::uint64_t (&masks)[NumberLineBytes::kCount]) {
        NumberLineBytes::classify(b, masks);
    }
    static void classifyUnitBytesByHalves(const char* b, std::uint64_t (&masks)[UnitBytes::kCount]) { UnitBytes::classify(b, masks); }
#endif
    // The newline at or after p, where the bytes before it are a
    // unit's, counting their opening brackets into `brackets`; the
    // text's end where not (another byte first, or no newline).
    static std::size_t lineEnd(ByteClasses<UnitBytes>& bytes, std::size_t p, std::size_t avail, std::size_t& brackets) {
        for (; p < avail; p = bytes.blockEnd()) {
            const std::uint64_t ends = bytes.from<UnitBytes::kNewline>(p);
            const std::uint64_t before = ends != 0 ? (ends & (0 - ends)) - 1 : ~std::uint64_t{0};
            if ((bytes.from<UnitBytes::kBad>(p) & before) != 0) return avail;
            for (std::uint64_t m = bytes.from<UnitBytes::kOpen>(p) & before; m != 0; m &= m - 1) ++brackets;
            if (ends != 0) return std::min(avail, p + static_cast<std::size_t>(std::countr_zero(ends)));
        }
        return avail;
    }
    // The lines from i on that the loop of units takes as lines of the
    // element deeper than the collection, read a block at a time while
    // the two blocks from i's hold them whole: the walk past them as that
    // loop would leave it, to the first line it reads otherwise (a line of
    // the collection's, a blank one, or one it stops at). `bytes` is left
    // holding the block of the line it stopped at.
    void continuations(ByteClasses<UnitBytes>& bytes, std::size_t avail, std::size_t longest,
                       std::size_t room, std::size_t limit, std::size_t& i, std::size_t& widest, std::size_t& brackets,
                       std::size_t& lines) const {
        const std::size_t run = static_cast<std::size_t>(indent) + 1;  // a deeper line's first bytes, spaces
        std::size_t base = i & ~std::size_t{63};
        if (run > 64 || base + 144 > avail) return;
        std::uint64_t lo[UnitBytes::kCount], hi[UnitBytes::kCount];
        bytes.classesOf(base, lo);
        for (;;) {
            bytes.classesOf(base + 64, hi);
            const bool on = linesOf(lo, hi, base, run, longest, room, limit, i, widest, brackets, lines);
            if (i >= base + 64) {
                base += 64;
                std::memcpy(lo, hi, sizeof lo);
            }
            if (!on || i >= base + 64 || base + 144 > avail) return bytes.take(base, lo);
        }
    }
    // One step of continuations over the blocks at base (lo) and after it
    // (hi), from i in the first: whether it read on to the second block.
    static bool linesOf(const std::uint64_t (&lo)[UnitBytes::kCount], const std::uint64_t (&hi)[UnitBytes::kCount],
                        std::size_t base, std::size_t run, std::size_t longest, std::size_t room, std::size_t limit,
                        std::size_t& i, std::size_t& widest, std::size_t& brackets, std::size_t& lines) {
        // The lines that start in the block from i on, and the deeper ones
        // of them: `run` spaces first (runs doubled in length, the last
        // two overlapping).
        const unsigned r = static_cast<unsigned>(i - base);
        const std::uint64_t nLo = lo[UnitBytes::kNewline], nHi = hi[UnitBytes::kNewline];
        const std::uint64_t starts = (nLo << 1 | std::uint64_t{1} << r) & ~std::uint64_t{0} << r;
        std::uint64_t dLo = ~lo[UnitBytes::kOthers], dHi = ~hi[UnitBytes::kOthers];
        const auto runOf = [&](std::size_t k) {
            dLo &= dLo >> k | dHi << (64 - k);
            dHi &= dHi >> k;
        };
        std::size_t have = 1;
        for (; 2 * have <= run && have < 64; have *= 2) runOf(have);
        if (have < run) runOf(run - have);
        const std::uint64_t shallow = starts & ~dLo;
        std::uint64_t taken = shallow != 0 ? starts & ((shallow & (0 - shallow)) - 1) : starts;
        if (taken == 0) return false;
        // Past the last line taken, where the blocks hold it whole; where
        // not, to its start.
        const unsigned last = 63u - static_cast<unsigned>(std::countl_zero(taken));
        const std::uint64_t endLo = nLo >> last;
        const bool whole = endLo != 0 || nHi != 0;
        std::size_t end = last;
        if (endLo != 0)
            end += 1 + static_cast<std::size_t>(std::countr_zero(endLo));
        else if (nHi != 0)
            end = 65 + static_cast<std::size_t>(std::countr_zero(nHi));
        else if (taken == std::uint64_t{1} << last)
            return false;  // the line at i runs on past the blocks
        // The bytes of those lines: [r, end) of the two blocks.
        const std::uint64_t inLo = (end >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << end) - 1) & ~std::uint64_t{0} << r;
        const std::uint64_t inHi = end <= 64 ? 0 : end >= 128 ? ~std::uint64_t{0} : (std::uint64_t{1} << (end - 64)) - 1;
        if (((lo[UnitBytes::kBad] & inLo) | (hi[UnitBytes::kBad] & inHi)) != 0) return false;
        std::size_t wd = widest, start = i, count = 0, br = brackets;
        const auto widths = [&](std::uint64_t m, std::size_t at) {
            for (; m != 0; m &= m - 1, ++count) {
                const std::size_t e = at + static_cast<std::size_t>(std::countr_zero(m));
                wd = std::max(wd, e - start + 1);
                start = e + 1;
            }
        };
        widths(nLo & inLo, base);
        widths(nHi & inHi, base + 64);
        for (std::uint64_t m = lo[UnitBytes::kOpen] & inLo; m != 0; m &= m - 1) ++br;
        for (std::uint64_t m = hi[UnitBytes::kOpen] & inHi; m != 0; m &= m - 1) ++br;
        // Each line within the longest and the nesting's room, the element
        // within its share: where the last is, every one before it is.
        const std::size_t next = base + end;
        if (wd > longest || 2 + wd + br > room || next > limit) return false;
        widest = wd;
        brackets = br;
        lines += count;
        i = next;
        return shallow == 0 && whole;
    }

    // An element's line at the collection's indentation, whose first
    // `spaces` bytes are ' ': a key (not the end of the stream), or '-'
    // and a blank or the newline.
    bool startsElement(const char* line, std::size_t avail, std::size_t spaces) const {
        const std::size_t at = static_cast<std::size_t>(indent);
        if (avail < at + 4 || spaces != at) return false;
        const char c = line[at], d = line[at + 1];
        if (seq) return c == '-' && (d == ' ' || d == '\n');
        return isPrint(c) && c != ' ' && c != '#' && c != '-' && c != ':' && std::memcmp(line + at, "...", 3) != 0;
    }
};

// The reader's side of the first pass: reading on past the lines a walk
// accepts whole, as the reader's gets() would read each of them.
struct ReadOn {
    // Reads on past the lines that `take(line, avail)` accepts, as gets()
    // would read each of them, and tells `*skipped` (noteSkips) that it
    // did; `take` answers the length of the line at `line` through its newline
    // where it accepts it, 0 where not, which stops the reading there (gets()
    // reads that line). Answers the length of the last line it read, which
    // the buffer then holds, or 0. Only a line of at most `avail` bytes is
    // taken: one gets() would read whole into the buffer as it is (without
    // growing the buffer, from one block of the file, without a NUL), so the
    // buffer is left as gets() would leave it: each line taken is copied only
    // where no later one covers it.
    template <class Take>
    static std::size_t lines(DocumentReader& r, Take&& take) {
        return skip<true>(r, [&](const char* line, std::size_t avail, std::size_t longest, bool, UnitLines&) {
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
    static std::size_t units(DocumentReader& r, Take&& take) {
        return skip<false>(r, take);
    }

    // units() where the unit may end inside its last line (UnitLines::resume):
    // the buffer then holds that line as gets() reads it, and the answer is
    // where the parse goes on in it; null where the parse goes on at the
    // next line.
    template <class Take>
    static char* unitsResuming(DocumentReader& r, Take&& take) {
        std::size_t resume = 0;
        skip<false>(r, [&](const char* text, std::size_t avail, std::size_t longest, bool ends, UnitLines& told) {
            const std::size_t n = take(text, avail, longest, ends, told);
            resume = n == 0 ? 0 : told.resume;
            return n;
        });
        if (resume == 0) return nullptr;
        r.line_ = r.newlines_;
        r.length_ = r.covering_.back().second;
        return r.buffer_.get() + resume;
    }

    // units() from the start of the line read last, where the buffer
    // holds that line whole as the text has it (a line gets() read in one
    // piece, or the last one a skip read), as though it were not read yet;
    // where no unit is taken the reading stays where it was.
    template <class Take>
    static std::size_t unitsFromLastLine(DocumentReader& r, Take&& take) {
        if (r.lastLine_ == nullptr) return 0;
        const char* from = r.strbuf_ != nullptr ? r.strbuf_ : r.chunk_.get();
        std::size_t& pos = r.strbuf_ != nullptr ? r.strbufpos_ : r.chunkPos_;
        const std::size_t was = pos, wasConsumed = r.consumed_;
        const std::size_t n = pos - static_cast<std::size_t>(r.lastLine_ - from);
        pos -= n;
        r.consumed_ -= n + (r.strbuf_ != nullptr ? 0 : 1);
        --r.newlines_;
        const std::size_t taken = skip<false>(r, take);
        if (taken == 0) {
            pos = was;
            r.consumed_ = wasConsumed;
            ++r.newlines_;
        }
        return taken;
    }


private:
    // lines() and units(): `oneLine`, each unit taken is one line.
    template <bool oneLine, class Take>
    static std::size_t skip(DocumentReader& r, Take&& take) {
        const char* from = r.strbuf_ != nullptr ? r.strbuf_ : r.chunk_.get();
        std::size_t& pos = r.strbuf_ != nullptr ? r.strbufpos_ : r.chunkPos_;
        const std::size_t len = r.strbuf_ != nullptr ? r.strbufsize_ : r.chunkLen_;
        const std::size_t slack = r.strbuf_ != nullptr ? 8 : 16;
        if (from == nullptr || (r.strbuf_ == nullptr && r.chunkHasNul_) || r.dummyEof_) return 0;
        const std::size_t longest = r.size_ > slack ? r.size_ - slack : 0;
        // The block holds the rest of the text: the reads past it find the
        // end (fgetsFromChunks).
        const bool ends = r.strbuf_ != nullptr || (r.fileSize_ > 0 && r.chunkFileOffset_ + r.chunkLen_ >= r.fileSize_);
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
        r.covering_.clear();
        for (std::size_t end = at, widest = 0; end > pos && widest < taken.widest;) {
            const void* nl = end - 1 > pos ? ::memrchr(from + pos, '\n', end - 1 - pos) : nullptr;
            const std::size_t start = nl != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nl) - from) + 1 : pos;
            if (end - start > widest) {
                widest = end - start;
                r.covering_.emplace_back(from + start, widest);
            }
            end = start;
        }
        std::reverse(r.covering_.begin(), r.covering_.end());
        const std::size_t count = taken.count;
        r.consumed_ += at - pos + (r.strbuf_ != nullptr ? 0 : count);
        r.newlines_ += count;
        pos = at;
        if (count > 0 && r.skipped_ != nullptr) *r.skipped_ = true;
        if (count > 0) r.lastLine_ = r.covering_.back().first;
        for (const auto& [line, n] : r.covering_) {
            std::memcpy(r.buffer_.get(), line, n);
            r.buffer_[n] = '\0';
        }
        return r.covering_.empty() ? 0 : r.covering_.back().second;
    }
};

}  // namespace bindings::core::detail

#if defined(QX_HALVES_BLOCKS)
#undef QX_HALVES
#undef QX_HALVES_INLINE
#endif
