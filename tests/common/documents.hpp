// Settings read from a document: the text a class's own write gives, edited
// one way, and read into a library object through a read key that takes a
// node (the root of a storage the library opens on the text in memory).
#pragma once

#include <string>

#include <opencv2/core.hpp>

#include "common/libtest.hpp"
#include "common/owned.hpp"

namespace documents {

using testhost::HArray;

// `text` with its first `from` replaced by `to` (the text as it is for an
// empty `from`).
inline std::string edited(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// What `object` writes into a YAML storage in memory.
template <typename T>
std::string writtenBy(const T& object) {
    cv::FileStorage fs(".yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
    object.write(fs);
    return fs.releaseAndGetString();
}

// Reads `text` into `object` through `key` (the algorithms' read by
// default), which must return silently; the storage and its node are
// released again.
inline void readInto(const HArray& object, const std::string& text,
                     const std::string& key = "MF/cv::Algorithm/read@[cv::FileNode]ConstRef#[void]") {
    const HArray name = HArray::str(text), flags = libtest::i64(cv::FileStorage::READ | cv::FileStorage::MEMORY);
    HArray storage = libtest::make("A/cv::FileStorage@[std::string]ConstRef,[int],[std::string]ConstRef", {&name, &flags});
    HArray root = libtest::make("MF/cv::FileStorage/root@[int]#[cv::FileNode]", {&storage});
    libtest::expectSilent(libtest::call(key, {&object, &root}));
    libtest::release("cv::FileNode", root);
    libtest::release("cv::FileStorage", storage);
}

// Reads `text` into `object` as OpenCV reads it from the root of a storage.
template <typename T>
void readDirectly(T& object, const std::string& text) {
    cv::FileStorage fs(text, cv::FileStorage::READ | cv::FileStorage::MEMORY);
    object.read(fs.root());
}

}  // namespace documents
