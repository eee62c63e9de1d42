// The runtime's names that binding code uses, declared once in namespace
// bindings. The code of bindings/<room>/ lives in bindings::<room> (see
// bindings/README.md) and reaches the runtime through these names; whatever
// else of the runtime it needs it names with kx:: in full (the runtime's
// internals in kx::detail among them).
#pragma once

#include <exception>
#include <new>
#include <type_traits>
#include <utility>

#include "kx/Binding.hpp"
#include "kx/FreeRuns.hpp"
#include "kx/HostArrays.hpp"
#include "kx/Images.hpp"
#include "kx/Registry.hpp"

namespace bindings {

// The host's arrays, as the runtime names them.
using quilix::data::Array;
using quilix::data::StructArray;
using quilix::data::TypedArray;

// Refusals, and what their reasons name: an input by its position
// (InputName(c.input(i)) is "input i", and InputName::of(object) names the
// input whose handle designates a guard's object; Named is what a helper
// calls its object), a bound class by its name (classNameOf<T>()), sizes
// (ExtentsText).
namespace refusal = kx::refusal;
using kx::classNameOf;
using kx::ExtentsText;
using kx::InputName;
using kx::Named;
using kx::kxCppInterfaceExceptionAccessViolation;
using kx::refuse;
using kx::refuseNullHandle;
using kx::refuseNullObject;

// Passthrough bodies: the call, its arguments and results.
using kx::Access;
using kx::Arg;
using kx::Call;
using kx::construct;
using kx::counts;
using kx::fixedInputs;
using kx::getMember;
using kx::ObjectRun;
using kx::ret;
using kx::toHostScalar;
using kx::wordOfEnum;

// Classes and their handles.
using kx::BoundClass;
using kx::ClassInfo;
using kx::copyOf;
using kx::HandleFields;
using kx::kxCppCreateOwned;
using kx::kxCppCreateStructFromPointer;
using kx::kxCppGetObject;
using kx::kxCppGetPointer;
using kx::kxCppHolderShare;
using kx::kxCppObjKey;
using kx::kxCppRelease;
using kx::kxCppSharedPtrObjQDASet;
using kx::readHolderFields;
using kx::readObjectFields;

// Containers and host-side arrays.
namespace hostarrays = kx::hostarrays;
using kx::ContainerId;
using kx::ContainerRecord;
using kx::ContainerStorage;
using kx::KxCppContainer;
using kx::kxCppContainerWrapper;
using kx::kxCppCreateVectorContainer;
using kx::kxCppHandOverBuffer;
using kx::kxCppLendBuffer;
using kx::kxCppLendVector;
using kx::kxCppRecordedElementsFrom;
using kx::Lend;
using kx::readContainerAddress;
using kx::Storage;

// Values: scalars, sizes and images.
using kx::checkedProduct;
using kx::kxCppCopyArrayFromNU;
using kx::kxCppConvertDimsFromNUtoCPP;
using kx::kxCppCreateArray;
using kx::kxCppGetScalarValue;
using kx::makeDimensions;

// The records of holders and containers.
using kx::HolderRecord;
using kx::RecordsLocked;
using kx::RecordsMutex;
using kx::registryMutex;

// ---- on the library's own path ----------------------------------------------------

// The library's refusals pass through the runner below: none is a standard
// exception.
static_assert(!std::is_base_of_v<std::exception, kx::kxCppInterfaceException>,
              "onTheLibrarysPath relies on refusals not being standard exceptions");

// Runs `step`, a piece of the library's own path that a guard or a replay
// takes (OpenCV's calls as the call would make them, up to where it would
// fault), and answers whether it ran to its end: false where an error of the
// library's ended it, which the call then meets and reports itself. What it
// takes for the library's error: every standard exception (cv::Exception,
// and what the standard library throws under OpenCV's calls) but an
// allocation failure, which says nothing of the input and passes through,
// as a refusal does, so that no check is skipped because memory ran short.
template <typename F>
bool onTheLibrarysPath(F&& step) {
    try {
        std::forward<F>(step)();
        return true;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace bindings
