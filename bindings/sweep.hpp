// What bindings keep about objects that can die behind their back (entries
// followed through weak references) is swept of the dead entries only once
// it has doubled since the last sweep: an entry is checked where it is used
// anyway, what dead entries keep stays within what live ones do, and a
// sweep's walk of all is paid for by as many entries made, so that a call
// costs the same however many objects the host holds.
#pragma once

#include <cstddef>
#include <iterator>

namespace bindings {

class DoublingSweep {
public:
    // Drops the entries of `entries` that `dead` says are dead, where they
    // have doubled since the last time.
    template <typename Entries, typename Dead>
    void operator()(Entries& entries, Dead dead) {
        if (std::size(entries) < at_) return;
        std::erase_if(entries, dead);
        at_ = 2 * std::size(entries) + 64;
    }

private:
    std::size_t at_ = 64;
};

}  // namespace bindings
