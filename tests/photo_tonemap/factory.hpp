// Objects of the photo module's algorithm classes, made through their factory
// keys and reached through their adaptors (shared by the photo suites).
#pragma once

#include <initializer_list>
#include <set>
#include <string>

#include "video_tracking/handles.hpp"

namespace kxt {

inline std::string basePtrKey(const std::string& cls) {
    return "MF/static/BasePtr<" + cls + ">/getBasePtr@[cv::Ptr<" + cls + ">]#[" + cls + "]Ptr";
}

// An object made by its factory key: the owning pointer handle and the
// borrowed handle of the object; the pointer handle is released at the end.
struct Made {
    std::string cls;
    HArray ptr, object;
    Made(const std::string& c, const std::string& factory, std::vector<const HArray*> args = {}) : cls(c) {
        ptr = one(call(factory, std::move(args)));
        object = one(call(basePtrKey(cls), {&ptr}));
    }
    Made(const Made&) = delete;
    Made& operator=(const Made&) = delete;
    ~Made() { release("cv::Ptr<" + cls + ">", ptr); }
};

// Checks that every key of `classes`, and of each class in `held` with its
// shared pointer and adaptor, is served, and that there are `expected` keys.
inline void expectAllServed(std::set<std::string> classes, std::initializer_list<const char*> held, std::size_t expected) {
    for (const char* c : held) {
        classes.insert(c);
        classes.insert(std::string("cv::Ptr<") + c + ">");
        classes.insert(std::string("BasePtr<") + c + ">");
    }
    std::size_t total = 0;
    const auto missing = unservedKeys(classes, &total);
    EXPECT_EQ(total, expected);
    EXPECT_TRUE(missing.empty()) << missing.size() << " keys not served, first: " << missing.front();
}

}  // namespace kxt
