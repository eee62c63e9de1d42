// Passthrough bodies shared by the feature detector and matcher bindings.
#pragma once

#include <string>

#include <opencv2/core.hpp>

#include "kx/Binding.hpp"
#include "kx/FeaturesGuards.hpp"

namespace kx::features {

// write(const cv::Ptr<cv::FileStorage>&, const std::string& = "") of an
// algorithm class T: the library writes through the pointer unchecked, so an
// empty one is refused.
template <typename T>
void writeToStoragePointer(Call& c) {
    if (!counts(c, 2, 3)) return;
    Arg<T&> self(c, 0);
    Arg<const cv::Ptr<cv::FileStorage>&> storage(c, 1);
    if (c.count() == 2) {
        checkPointer(storage.get());
        return ret(c, KX_CALL(self.get().write(storage.get())));
    }
    Arg<const std::string&> name(c, 2);
    checkPointer(storage.get());
    return ret(c, KX_CALL(self.get().write(storage.get(), name.get())));
}

}  // namespace kx::features
