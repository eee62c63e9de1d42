// What the sparse matrix suite's files of keys share: the class names and
// keys, the fixture, matrices made from dense ones and read back, a
// header's fields as a host writes them, and the refusal of a header the
// library cannot walk.
#pragma once

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/classids.hpp"
#include "common/coreobjects.hpp"
#include "common/errors.hpp"
#include "common/reasontable.hpp"
#include "common/served.hpp"

namespace sparsekeys {

using namespace errors;
using namespace coretest;

inline const std::string kSparse = "cv::SparseMat";
inline const std::string kHdr = "cv::SparseMat::Hdr";
inline const std::string kNode = "cv::SparseMat::Node";
inline const std::string kConstIt = "cv::SparseMatConstIterator";
inline const std::string kIt = "cv::SparseMatIterator";

inline const std::string kFromDense = "A/cv::SparseMat@[cv::Mat]ConstRef";
inline const std::string kCopyToDense = "MF/cv::SparseMat/copyTo@[cv::Mat]Ref#[void]";
inline const std::string kCopyToSparse = "MF/cv::SparseMat/copyTo@[cv::SparseMat]Ref#[void]";
inline const std::string kConvertDense = "MF/cv::SparseMat/convertTo@[cv::Mat]Ref,[int],[double],[double]#[void]";
inline const std::string kConvertSparse = "MF/cv::SparseMat/convertTo@[cv::SparseMat]Ref,[int],[double]#[void]";
inline const std::string kAssignTo = "MF/cv::SparseMat/assignTo@[cv::SparseMat]Ref,[int]#[void]";
inline const std::string kNzcount = "MF/cv::SparseMat/nzcount#[unsigned long]";
inline const std::string kHdrGet = "DM/?get/cv::SparseMat/hdr";
inline const std::string kNodeOf = "MF/cv::SparseMat/node@[unsigned long]#[cv::SparseMat::Node]Ptr";
inline const std::string kBegin = "MF/cv::SparseMat/begin#[cv::SparseMatIterator]";
inline const std::string kEnd = "MF/cv::SparseMat/end#[cv::SparseMatIterator]";

class SparseKeys : public libtest::LibraryTest {};

// A float matrix with a few non-zero elements.
inline cv::Mat sample(int rows = 4, int cols = 5) {
    cv::Mat m = cv::Mat::zeros(rows, cols, CV_32F);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            if ((i * 7 + j * 3) % 4 == 0) m.at<float>(i, j) = static_cast<float>(1 + i * 10 + j);
    return m;
}

// A sparse matrix handle made from a dense float matrix.
inline HArray sparseOf(const cv::Mat& m) {
    HArray dense = matrixOf<float>(m);
    HArray s = one(call(kFromDense, {&dense}));
    release("cv::Mat", dense);
    return s;
}

// The dense copy of a sparse matrix handle, read back as float.
inline cv::Mat denseFromSparse(const HArray& s) {
    HArray target = emptyMatrixOf<float>();
    expectSilent(call(kCopyToDense, {&s, &target}));
    cv::Mat out = valuesOf<float>(target);
    release("cv::Mat", target);
    return out;
}

// The header handle of a matrix.
inline HArray hdrOf(const HArray& s) { return one(call(kHdrGet, {&s})); }

// The header's hash table as host values.
inline std::vector<unsigned long long> hashtabOf(const HArray& s) {
    HArray h = hdrOf(s);
    HArray table = one(call("DM/?get/cv::SparseMat::Hdr/hashtab", {&h}));
    return elementsOf("unsigned long", table).values<unsigned long long>();
}

// A header's fields as the host writes them: bucket b's head, a word of the
// pool (a node's hash value at its offset, its link 8 bytes on) byte by byte,
// a scalar field.
inline void setBucket(const HArray& h, std::size_t bucket, std::size_t value) {
    HArray table = one(call("DM/?get/cv::SparseMat::Hdr/hashtab", {&h}));
    HArray b = i64(static_cast<long long>(bucket)), v = i64(static_cast<long long>(value));
    expectSilent(call("V/unsigned long/setElem", {&table, &b, &v}));
}
inline void setPoolWord(const HArray& h, std::size_t at, std::size_t value) {
    HArray pool = one(call("DM/?get/cv::SparseMat::Hdr/pool", {&h}));
    for (std::size_t b = 0; b < sizeof value; ++b) {
        HArray i = i64(static_cast<long long>(at + b)), v = i64(static_cast<long long>((value >> (8 * b)) & 0xff));
        expectSilent(call("V/unsigned char/setElem", {&pool, &i, &v}));
    }
}
inline void setHeaderField(const HArray& h, const char* field, long long value) {
    HArray v = i64(value);
    expectSilent(call(std::string("DM/?set/cv::SparseMat::Hdr/") + field, {&h, &v}));
}

// A bucket whose chain holds two nodes or more, and another nonempty one.
inline std::pair<std::size_t, std::size_t> chainAndOther(const cv::SparseMat& ref) {
    const auto& tab = ref.hdr->hashtab;
    std::size_t chain = tab.size(), other = tab.size();
    for (std::size_t b = 0; b < tab.size(); ++b) {
        if (tab[b] == 0) continue;
        if (chain == tab.size() && ref.node(tab[b])->next != 0)
            chain = b;
        else if (other == tab.size())
            other = b;
    }
    return {chain, other};
}

inline const std::string kRemoveNode = "MF/cv::SparseMat/removeNode@[unsigned long],[unsigned long],[unsigned long]#[void]";
inline const std::string kItNode = "MF/cv::SparseMatIterator/node#[cv::SparseMat::Node]Ptr";
inline const std::string kConstItNode = "MF/cv::SparseMatConstIterator/node#[cv::SparseMat::Node]ConstPtr";
// The refusal of a header that breaks `rule`, for the matrix named `name`.
inline std::string unwalkable(const std::string& name, const std::string& rule) {
    return "InvalidArgument: " + name + " has a header the library cannot walk within its storage: " + rule;
}

}  // namespace sparsekeys
