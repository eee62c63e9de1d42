// Passthrough bodies shared by the feature detector and matcher bindings.
#pragma once

#include <string>

#include <opencv2/core.hpp>

#include "kx/Binding.hpp"
#include "kx/FeaturesGuards.hpp"
#include "bindings/core/storage.hpp"

namespace kx::features {

// write(cv::FileStorage&) of a class T: the library writes through the
// storage's implementation object unchecked, so a storage without one is
// refused ("NullObject").
template <typename T>
void writeToStorage(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<T&> self(c, 0);
    Arg<cv::FileStorage&> storage(c, 1);
    return ret(c, KX_CALL(self.get().write(persistence::usableStorage(storage.get()))));
}

// write(const cv::Ptr<cv::FileStorage>&, const std::string& = "") of an
// algorithm class T: the library writes through the pointer unchecked, so an
// empty one is refused, and a storage without its implementation object as
// above.
template <typename T>
void writeToStoragePointer(Call& c) {
    if (!counts(c, 2, 3)) return;
    Arg<T&> self(c, 0);
    Arg<const cv::Ptr<cv::FileStorage>&> storage(c, 1);
    const auto usable = [&] {
        checkPointer(storage.get());
        persistence::usableStorage(*storage.get());
    };
    if (c.count() == 2) {
        usable();
        return ret(c, KX_CALL(self.get().write(storage.get())));
    }
    Arg<const std::string&> name(c, 2);
    usable();
    return ret(c, KX_CALL(self.get().write(storage.get(), name.get())));
}

}  // namespace kx::features
