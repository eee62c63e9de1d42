// The classes of the generator's test of where header members and shared
// pointers lie (layouts_test.cpp): read by the generator, and compiled into
// the test, which takes each member's place from the compiler.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

namespace fy {
struct Pad {
    double d[3];
};
struct Inner {
    int n;
    cv::UMat u;
};
struct Base {
    char c;
    cv::Mat m;
};
// Bound classes a shared pointer may reach: one that holds a header, one
// whose method keeps its input, an interface whose bound implementation
// holds a header, one whose factory's result keeps its input, one of
// neither kind.
struct Holder {
    int k;
    cv::Mat held;
};
struct Keeper {
    void add(const cv::Mat& m);
    int n;
};
struct Iface {
    virtual ~Iface() = default;
};
struct Impl : Iface {
    cv::Mat m;
};
struct Made {
    static cv::Ptr<Made> create(const cv::Mat& m);
    int n;
};
struct Quiet {
    int n;
};
// Holds a header, but no key binds it.
struct Unbound {
    cv::Mat m;
};
struct Parts {
    int a;
    cv::Ptr<Impl> impl;
    Inner in;
};
struct Outer : Pad, Base {
    int n;
    Inner in;
    std::vector<Inner> many;
    std::vector<std::vector<Inner>> nested;
    std::array<Inner, 2> pair;
    cv::Mat grid[2][3];
    cv::Ptr<Holder> holder;
    std::shared_ptr<Keeper> keeper;
    cv::Ptr<Iface> iface;
    cv::Ptr<Made> made;
    Parts parts;
    // None of these reaches a checked object through the object itself.
    std::vector<cv::Ptr<Holder>> holders;
    Holder* raw = nullptr;
    cv::Ptr<Quiet> quiet;
    cv::Ptr<Unbound> unbound;
    cv::Ptr<cv::Mat> header;
};
struct Left : virtual Base {
    int l;
};
struct Right : virtual Base {
    cv::Ptr<Holder> right;
};
struct Diamond : Left, Right {
    int d;
};
}  // namespace fy
