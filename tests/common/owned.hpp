// Handles in tests: the object behind one, null ones, borrowed ones,
// releases, handles a test owns (released at the end of a scope), and
// handles with changed fields.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/libtest.hpp"

namespace libtest {

// The object a handle designates, in this process.
template <class T>
T& objectOf(const HArray& handle) {
    return *reinterpret_cast<T*>(testhost::readHandle(handle).address);
}

// A handle of class `classId` over no object.
inline HArray nullHandle(std::uint32_t classId) { return testhost::makeHandle({0, classId, 0, classId + 1}); }

// A handle without a holder over an object of this process (the library
// runs in the same address space): {address, id, 0, id + 1}.
inline HArray borrowed(const void* object, std::uint32_t id) {
    return testhost::makeHandle({reinterpret_cast<std::uint64_t>(object), id, 0, id + 1});
}

// Releases an owning handle through its class's destructor key.
inline void release(const std::string& cls, const HArray& h) { expectSilent(call("D/" + cls, {&h})); }

// Owned handles and host-side arrays made in a test, released through their
// "D/" or "V/.../delete" keys when the scope ends (also when an assertion ends
// the test early), the last made first.
class Owned {
public:
    Owned() = default;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() {
        for (auto it = items_.rbegin(); it != items_.rend(); ++it)
            if (it->second) expectSilent(call(it->first, {&it->second}));
    }
    // Takes the handle of an owned object of class `cls`.
    const HArray& keep(const std::string& cls, HArray h) {
        items_.emplace_back("D/" + cls, std::move(h));
        return items_.back().second;
    }
    // Takes the container of a host-side array of `element`.
    const HArray& keepArray(const std::string& element, HArray container) {
        items_.emplace_back("V/" + element + "/delete", std::move(container));
        return items_.back().second;
    }
    // The single result of `key`, kept as an object of class `cls`.
    const HArray& make(const std::string& cls, const std::string& key, std::vector<const HArray*> inputs = {}) {
        return keep(cls, one(call(key, std::move(inputs))));
    }
    // Releases the object of `h` now, ahead of the scope's end.
    void releaseNow(const HArray& h) {
        for (auto& item : items_)
            if (&item.second == &h) {
                expectSilent(call(item.first, {&item.second}));
                item.second = HArray();
                return;
            }
        ADD_FAILURE() << "not an owned handle";
    }

private:
    // std::deque keeps references to earlier items valid.
    std::deque<std::pair<std::string, HArray>> items_;
};

// A handle struct like `h` with fields changed by `edit`.
inline HArray changed(const HArray& h, const std::function<void(testhost::HandleFields&)>& edit) {
    testhost::HandleFields f = testhost::readHandle(h);
    edit(f);
    return testhost::makeHandle(f);
}
// The handle `h` with another class identifier.
inline HArray withClass(const HArray& h, std::uint32_t id) {
    return changed(h, [id](testhost::HandleFields& f) { f.classID = id; });
}
// The handle `h` without its holder: a borrowed view of the same object.
inline HArray borrowed(const HArray& h) {
    return changed(h, [](testhost::HandleFields& f) { f.sharedPtrAddress = 0; });
}

}  // namespace libtest
