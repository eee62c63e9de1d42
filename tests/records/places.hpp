// Where the header member paths the generator found (headerpaths.hpp) lie
// in an object of their class: the records suite's tests of the layouts
// read members through these places, private ones included.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/stitching/detail/camera.hpp>
#include <opencv2/stitching/detail/matchers.hpp>

#include "headerpaths.hpp"

namespace places {

using kx::gen::Container;
using kx::gen::HeaderKind;
using kx::gen::HeaderPath;

// The vectors of the element types the paths found so far run through:
// given at least one element, where their elements start and how many.
struct Elements {
    void (*fill)(void* vector);
    std::uint64_t (*first)(std::uint64_t vector);
    std::size_t (*size)(std::uint64_t vector);
};
template <class E>
constexpr Elements elementsOf() {
    return {[](void* v) {
                auto& vector = *static_cast<std::vector<E>*>(v);
                if (vector.empty()) vector.resize(1);
            },
            [](std::uint64_t v) { return reinterpret_cast<std::uint64_t>(reinterpret_cast<const std::vector<E>*>(v)->data()); },
            [](std::uint64_t v) { return reinterpret_cast<const std::vector<E>*>(v)->size(); }};
}
inline const std::map<std::string_view, Elements>& vectors() {
    static const std::map<std::string_view, Elements> m = {
        {"cv::Mat", elementsOf<cv::Mat>()},
        {"cv::UMat", elementsOf<cv::UMat>()},
        {"cv::detail::ImageFeatures", elementsOf<cv::detail::ImageFeatures>()},
        {"cv::detail::MatchesInfo", elementsOf<cv::detail::MatchesInfo>()},
        {"cv::detail::CameraParams", elementsOf<cv::detail::CameraParams>()},
    };
    return m;
}
// The entry of a vector step's element type, or null (with a failure) where
// there is none yet.
inline const Elements* vectorOf(const HeaderPath& p, std::string_view element) {
    const auto it = vectors().find(element);
    if (it != vectors().end()) return &it->second;
    ADD_FAILURE() << p.cls << " " << p.path << ": no way here to read a vector of " << element;
    return nullptr;
}

// The rows of class `classId`, and the one of its path `path` (null where
// there is none).
inline std::vector<const HeaderPath*> pathsOf(std::uint32_t classId) {
    std::vector<const HeaderPath*> out;
    for (const HeaderPath& p : kx::gen::kHeaderPaths)
        if (p.classId == classId) out.push_back(&p);
    return out;
}
inline const HeaderPath* pathOf(std::uint32_t classId, std::string_view path) {
    for (const HeaderPath* p : pathsOf(classId))
        if (p->path == path) return p;
    return nullptr;
}

// A path resolved in one object: the address of the header (no container on
// the way), or of the container its first container step is, where a
// vector's elements start, and where the header lies in each element;
// `nested` where a second container follows.
struct Place {
    std::uint64_t header = 0;
    std::uint64_t container = 0;
    Container kind = Container::None;
    std::uint64_t elements = 0;
    std::uint64_t elementSize = 0, extent = 0, inElement = 0;
    bool nested = false;
};
inline Place placeOf(const HeaderPath& p, std::uint64_t base) {
    Place at;
    std::uint64_t address = base;
    bool inside = false;
    for (std::size_t i = 0; i < p.segmentCount; ++i) {
        const kx::gen::Segment& s = p.segments[i];
        address += s.offset;
        if (s.container == Container::None) continue;
        if (inside) {
            at.nested = true;
            break;
        }
        inside = true;
        at.container = address;
        at.kind = s.container;
        if (const Elements* v = s.container == Container::Vector ? vectorOf(p, s.elementType) : nullptr)
            at.elements = v->first(address);
        at.elementSize = s.elementSize;
        at.extent = s.extent;
        address = 0;  // from here: the offset within an element
    }
    if (inside)
        at.inElement = address;
    else
        at.header = address;
    return at;
}

// Gives every vector a path of the object at `base` runs through one
// element, the vectors within the first element too. False where no entry
// of vectors() knows the element type.
inline bool fillVectors(const HeaderPath& p, std::uint64_t base) {
    std::uint64_t address = base;
    for (std::size_t i = 0; i < p.segmentCount; ++i) {
        const kx::gen::Segment& s = p.segments[i];
        address += s.offset;
        if (s.container != Container::Vector) continue;
        const Elements* v = vectorOf(p, s.elementType);
        if (v == nullptr) return false;
        v->fill(reinterpret_cast<void*>(address));
        address = v->first(address);
    }
    return true;
}

// Where header kinds lie in a header of theirs: a matrix or device-side
// matrix is one header; an expression's operands b and c are always laid
// out (its a is a placeholder in an initializer).
inline std::vector<std::uint64_t> headerOffsets(HeaderKind kind) {
    if (kind != HeaderKind::MatExpr) return {0};
    static const cv::MatExpr e;
    const auto at = [](const cv::Mat& m) {
        return static_cast<std::uint64_t>(reinterpret_cast<const char*>(&m) - reinterpret_cast<const char*>(&e));
    };
    return {at(e.b), at(e.c)};
}

// Every header at path `p` of the object at `base`, in every element of
// every container on the way: its address, and its kind (an expression's
// operands as matrices).
inline std::vector<std::pair<std::uint64_t, HeaderKind>> headersAt(const HeaderPath& p, std::uint64_t base) {
    std::vector<std::uint64_t> at = {base};
    for (std::size_t i = 0; i < p.segmentCount; ++i) {
        const kx::gen::Segment& s = p.segments[i];
        std::vector<std::uint64_t> next;
        for (std::uint64_t a : at) {
            a += s.offset;
            if (s.container == Container::None) {
                next.push_back(a);
                continue;
            }
            std::uint64_t first = a, n = s.extent;
            if (s.container == Container::Vector) {
                const Elements* v = vectorOf(p, s.elementType);
                if (v == nullptr) return {};
                first = v->first(a);
                n = v->size(a);
            }
            for (std::uint64_t e = 0; e < n; ++e) next.push_back(first + e * s.elementSize);
        }
        at = std::move(next);
    }
    std::vector<std::pair<std::uint64_t, HeaderKind>> out;
    for (std::uint64_t a : at) {
        if (p.kind != HeaderKind::MatExpr) {
            out.emplace_back(a, p.kind);
            continue;
        }
        for (std::uint64_t off : headerOffsets(HeaderKind::MatExpr)) out.emplace_back(a + off, HeaderKind::Mat);
    }
    return out;
}

// The bytes a header addresses: a matrix's whole buffer [datastart,
// datalimit), a device-side matrix's [u->data, u->data + u->size); empty
// where it has none.
struct Bytes {
    std::uint64_t first = 0, last = 0;
    bool empty() const { return first >= last; }
    bool overlaps(const Bytes& o) const { return !empty() && !o.empty() && first < o.last && o.first < last; }
};
inline Bytes bytesOf(std::uint64_t header, HeaderKind kind) {
    if (kind == HeaderKind::UMat) {
        const auto& u = *reinterpret_cast<const cv::UMat*>(header);
        if (u.u == nullptr || u.u->data == nullptr) return {};
        const auto d = reinterpret_cast<std::uint64_t>(u.u->data);
        return {d, d + u.u->size};
    }
    const auto& m = *reinterpret_cast<const cv::Mat*>(header);
    if (m.data == nullptr) return {};
    return {reinterpret_cast<std::uint64_t>(m.datastart), reinterpret_cast<std::uint64_t>(m.datalimit)};
}

}  // namespace places
