// Classes without data (tags) as arguments: their handles are read by class
// identifier alone, so a handle of address 0 passes, unless the key's policy
// row says the object is needed.
#include <string>
#include <vector>

#include "common/errors.hpp"
#include "common/owned.hpp"
#include "common/prelude.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace prelude;
using libtest::Owned;

class ClassesWithoutData : public libtest::LibraryTest {};

TEST_F(ClassesWithoutData, CopiesOfAddressZeroPassUnlessTheirSourceIsNeeded) {
    struct Case {
        std::string cls;
        bool sourceNeeded;
    };
    const std::vector<Case> cases = {
        {"cv::Matx_AddOp", false},
        {"cv::Matx_TOp", false},
        {"cv::ParamType<cv::Mat, void>", false},
        {"cv::Accumulator<short>", false},
        {"getType", true},
        {"cv::KeyPointsFilter", true},
        {"cv::DefaultDeleter<CvHaarClassifierCascade>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        Owned owned;
        const std::string copyKey = "A/" + c.cls + "@[" + c.cls + "]ConstRef";
        const HArray& made = owned.make(c.cls, "A/" + c.cls);
        const HArray none = libtest::nullHandle(readHandle(made).classID);
        if (c.sourceNeeded) {
            const testhost::CallResult r = call(copyKey, {&none});
            expectError(r, kInterface, errors::kNullObject);
            EXPECT_EQ(r.errorMessage, "NullObject: input 0 (" + c.cls + ") is a handle of address 0");
        } else {
            const HArray& copy = owned.make(c.cls, copyKey, {&none});
            EXPECT_EQ(readHandle(copy).classID, readHandle(made).classID);
            EXPECT_NE(readHandle(copy).address, 0u);
        }
        // A source of another class is refused either way.
        const HArray foreign = libtest::changed(made, [](testhost::HandleFields& f) { f.classID += 1; });
        expectError(call(copyKey, {&foreign}), kInterface, kAccessViolation);
    }
}

}  // namespace QX_UNIT
}  // namespace
