// The checks that the training-data keys and the generators of samples make
// before the call (listed in bindings/ml/data.guards).
#pragma once

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <tuple>
#include <string>
#include <vector>

#include <opencv2/ml.hpp>

#include "bindings/runtime.hpp"

namespace bindings::ml {

// The column count of the first data row of a file of delimited values, split
// as the library's reader splits it: lines read in pieces of at most 1e6
// bytes, the first `headerLines` skipped, trailing white space trimmed, lines
// whose first non-blank character is '#' skipped, and the rest cut at spaces
// and at the delimiter. -1 when the file cannot be read or has no data row.
inline int firstRowColumns(const std::string& filename, int headerLines, char delimiter) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(filename.c_str(), "rt"), &std::fclose);
    if (!file) return -1;
    constexpr int kLine = 1000000;
    std::vector<char> buffer(kLine);
    char* line = buffer.data();
    for (int lineno = 0;; ++lineno) {
        if (!std::fgets(line, kLine, file.get())) return -1;
        if (lineno < headerLines) continue;
        int last = static_cast<int>(std::strlen(line)) - 1;
        while (last >= 0 && std::isspace(static_cast<unsigned char>(line[last]))) line[last--] = '\0';
        const char* p = line;
        while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) ++p;
        if (*p == '#') continue;
        int columns = 0;
        bool inToken = false;
        for (const char* q = line; *q != '\0'; ++q) {
            const bool separator = *q == ' ' || *q == delimiter;
            if (!separator && !inToken) ++columns;
            inToken = !separator;
        }
        return columns > 0 ? columns : -1;  // a row without tokens ends the library's reading
    }
}

// loadFromCSV copies the response columns [start, end) out of each row (a
// start of -1 is the last column, a negative end one past the start) without
// checking them against the row's column count: a range past the columns
// reads and erases beyond the row's buffer. Refused before the call.
inline void checkResponseRange(const std::string& filename, int headerLines, int start, int end, char delimiter) {
    const long long columns = firstRowColumns(filename, headerLines, delimiter);
    if (columns < 0) return;  // nothing is read then
    const long long first = start >= 0 ? start : start == -1 ? columns - 1 : -1;
    const long long last = end >= 0 ? end : first >= 0 ? first + 1 : -1;
    if (first >= 0 && last > first && last > columns)
        refuse(refusal::kIndexOutOfRange,
               "the response columns %lld to %lld (responseStartIdx %d, responseEndIdx %d) pass the %lld columns of "
               "the file's first row, which loadFromCSV copies them out of without a check",
               first, last - 1, start, end, columns);
}

// loadFromCSV(filename, headerLineCount[, responseStartIdx[, responseEndIdx[,
// varTypeSpec[, delimiter[, missch]]]]]). Without a start the library copies
// its default range, the last column, which every row has.
inline void requireResponseColumns(const std::string&, int) {}

// With a start, an omitted end is the declaration's default (-1: one past the
// start) and an omitted delimiter its default (','): the library reads past a
// row with its own defaults as with given ones, so the refusal is kept for
// them and the range is checked with them. They are written here for this
// check alone; the call leaves them to the declaration.
inline void requireResponseColumns(const std::string& filename, int headerLines, int start, int end = -1,
                                   const std::string& = {}, char delimiter = ',', const auto&...) {
    checkResponseRange(filename, headerLines, start, end, delimiter);
}

// TrainData::create(samples, layout, responses[, varIdx[, sampleIdx[,
// sampleWeights[, varType]]]]): samples of more than two dimensions have -1
// rows and columns, so the sample and variable counts are -1, the value
// checkVector answers for an array of another type or shape: such index
// arrays and weights pass the library's checks. The variable indices are
// then cloned and sorted as ints over their element count, past the end of
// elements under four bytes (other than the 8-bit mask the library converts
// first). Weights are needed to get there: without them the library makes
// ones for -1 samples and refuses.
inline void requireTrainingIndices(const cv::_InputArray& samples, int layout, const cv::_InputArray&,
                                   const auto&... rest) {
    if constexpr (sizeof...(rest) >= 3) {
        const auto given = std::tie(rest...);
        const cv::Mat s = samples.getMat(), v = std::get<0>(given).getMat(), i = std::get<1>(given).getMat(),
                      w = std::get<2>(given).getMat();
        if (s.dims <= 2 || (s.type() != CV_32F && s.type() != CV_32S)) return;
        if (layout != cv::ml::ROW_SAMPLE && layout != cv::ml::COL_SAMPLE) return;
        if (!i.empty() && i.checkVector(1, CV_8U, true) != -1) return;  // the library refuses it
        if (w.empty() || w.checkVector(1, CV_32F, true) != -1) return;
        if (v.empty() || v.checkVector(1, CV_8U, true) != -1 || v.type() == CV_8U) return;
        if (v.elemSize() < sizeof(int))
            refuse(refusal::kInvalidArgument,
                   "varIdx (%s) has elements of %zu bytes beside samples of %d dimensions: the library then sorts "
                   "it as ints over its element count, past its end; give 32-bit indices or an 8-bit mask",
                   InputName::of(std::get<0>(given)).c_str(), v.elemSize(), s.dims);
    }
}

// The concentric spheres test set labels its samples class by class up to
// the sample index num_samples * (class + 1) / num_classes - 1, a product in
// int over classes up to min(num_samples, num_classes): where it passes
// INT_MAX it wraps, and the index reads outside the samples' distances.
// createConcentricSpheresTestSet(num_samples, num_features, num_classes, samples, responses)
inline void requireLabellableClasses(int samples, int features, int classes, const auto&...) {
    if (samples < 1 || features < 1 || classes < 1) return;  // the library's errors
    if (static_cast<long long>(samples) * std::min(samples, classes) > INT_MAX)
        refuse(refusal::kInvalidArgument,
               "num_samples %d by min(num_samples, num_classes) %d passes INT_MAX: the last class's sample index wraps "
               "in int and reads outside the samples' distances",
               samples, std::min(samples, classes));
}

// ---- what a training set's calls read of what it kept -----------------------------

// A training set's test part and its split read what its create kept only
// where a split makes one of a count between none and all (OpenCV 4.6.0,
// data.cpp): their policy leaves the set untouched (registry/policies.tsv),
// and these read it as a use where the call does read it.
//
// getTestSamples, getTestResponses, getTestSampleWeights: copies of the test
// rows out of the kept samples, responses or weights, where a split made a
// test index (150-154, 175-179, 188-192); none, where it did not.
inline void admitTestPartReads(const cv::ml::TrainData& d) {
    if (!d.getTestSampleIdx().empty()) kx::kxCppAdmitAsUse(d);
}
// setTrainTestSplit(count[, shuffle]): a count between none and all reads the
// kept sample index as it splits, where create was given one (774-809);
// another count throws, or aliases it. The set says it was given none where
// it answers no train index and no test index (no split yet, 165-166); after
// a split, the index it was given is not said: it is read as a use.
inline void admitSplitReads(const cv::ml::TrainData& d, int count, const auto&...) {
    if (count <= 0 || count >= d.getNSamples()) return;
    if (d.getTestSampleIdx().empty() && d.getTrainSampleIdx().empty()) return;
    kx::kxCppAdmitAsUse(d);
}
// setTrainTestSplitRatio(ratio[, shuffle]): the split of the ratio's count
// of the samples, as OpenCV rounds it, where the ratio lies in [0, 1]
// (768-772).
inline void admitSplitRatioReads(const cv::ml::TrainData& d, double ratio, const auto&...) {
    if (ratio >= 0. && ratio <= 1.) admitSplitReads(d, cvRound(d.getNSamples() * ratio));
}

}  // namespace bindings::ml
