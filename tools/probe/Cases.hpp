// The fixed trials of a structured mode (Sweep: arrays, Values: the other
// parameters and settings): trial n is one case, the same in every run; the
// seed draws only what the case leaves plain.
#pragma once

#include <cstddef>
#include <string>

#include "Tables.hpp"
#include "Trial.hpp"

namespace probe::detail {

class Cases {
public:
    virtual ~Cases() = default;
    virtual std::size_t trials() const = 0;
    virtual std::size_t keys() const = 0;  // keys planned
    // The key trial n is about.
    virtual const Key& keyOf(std::size_t n) const = 0;
    // Runs trial n through `trial` (in the child, or in process for runOne).
    virtual void run(Trial& trial, std::size_t n) const = 0;
    // Trial n's case in one line.
    virtual std::string describe(std::size_t n) const = 0;
    // Whether trial n gives a count of work (iterations, attempts, levels,
    // a drawn radius) a huge value: reaching the time limit there is the
    // host's to ask, not a fault.
    virtual bool countsWork(std::size_t) const { return false; }
};

}  // namespace probe::detail
