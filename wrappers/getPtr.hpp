// BasePtr: exposes the object that a cv::Ptr holds, without taking ownership.
#pragma once

#include <opencv2/core/cvstd_wrapper.hpp>

template <typename T>
class BasePtr {
public:
    BasePtr() = default;
    BasePtr(const BasePtr&) = default;

    // The raw pointer the shared pointer holds (null when it is empty). The
    // copy made for the call is released when the call ends.
    static T* getBasePtr(cv::Ptr<T> ptr) { return ptr.get(); }

    T* basePtr = nullptr;  // borrowed; owns nothing
};
