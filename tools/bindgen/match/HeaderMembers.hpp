// Where the bound classes hold matrix headers, and the shared pointers
// through which they reach objects that hold headers or keep inputs, as the
// front end sees their members and lays out their records.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "match/KeyMatcher.hpp"
#include "tables/ClassTable.hpp"

namespace bindgen {

// How a step of a path reaches what the next step names: in the member
// itself, or in each element of the std::vector, or of the C or std::array,
// that the member is.
enum class Container { None, Vector, Array };

// One step of a member path: the member `name` at byte `offset` from the
// start of the object it lies in (through any base, the class's complete
// object's virtual bases included), or, with an empty name, the elements of
// the container the step before reached. Where `container` is not None, the
// next step lies in each element (of type `elementType`, `elementSize`
// bytes; `extent` of them in an array).
struct PathSegment {
    std::string name;
    std::uint64_t offset = 0;
    Container container = Container::None;
    std::string elementType;
    std::uint64_t elementSize = 0;
    std::uint64_t extent = 0;
};

// The header classes as the runtime lays them out (a cv::Mat_<T> as the
// cv::Mat it is).
enum class HeaderKind { Mat, UMat, MatExpr };

// A matrix header member ("statePre", "cameras_[].R"): its path as the
// layouts name it, its class and its steps.
struct HeaderPath {
    std::string path;
    HeaderKind kind = HeaderKind::Mat;
    std::vector<PathSegment> segments;
};

// A shared-pointer member (cv::Ptr<X> or std::shared_ptr<X>) at `offset`
// from the start of the object, through members and bases but no container
// or pointer, whose pointee class X (spelled `pointee`) is, or is a base
// of, a bound class that holds matrix headers or keeps inputs. A pointer to
// a header class, or to a class that holds headers but no key binds, is
// none: the runtime checks only what a bound class's layout lays out.
struct HeldMember {
    std::string path;
    std::uint64_t offset = 0;
    std::string pointee;
};

struct ClassHeaders {
    std::vector<HeaderPath> paths;
    std::vector<HeldMember> held;
};

// By class identifier, each bound class that holds matrix headers or such
// shared pointers; a class that holds neither has no entry.
using HeaderMembers = std::map<std::uint32_t, ClassHeaders>;

// The keys after whose calls an object keeps inputs (a `keeps=` or `kept=`
// row of the policy table): the method's object, or, for `byResult`, the
// object the result designates (a shared pointer's pointee).
struct KeepingKeys {
    std::set<std::string> byObject, byResult;  // key texts
};

// For every bound class (a row of `classes` whose class a key of `matches`
// resolves to a C++ record), the non-static data members, of any access and
// of any base, that are matrix headers (cv::Mat, cv::Mat_<T>, cv::UMat,
// cv::MatExpr, or a vector, std::array or C array of them) or values of a
// class that holds some, found again within it; pointers, references and
// shared pointers are no members' headers. A header class as a base is
// named by its class ("cv::UMat"). The header classes themselves hold none:
// the runtime lays them out. Beside them, the shared-pointer members whose
// pointee is, or is a base of, a bound class that holds headers or that
// `keeping` says keeps inputs. Runs while the front end's records live.
HeaderMembers findHeaderMembers(const quilix::tables::ClassTable& classes, const std::vector<Match>& matches,
                                const KeepingKeys& keeping = {});

}  // namespace bindgen
