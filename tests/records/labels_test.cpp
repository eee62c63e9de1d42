// A live object of a bound derived class under the identifier of a bound base
// class is the object the handle names: admitted by the base's keys with the
// answers of the object's own handle. The same address under a class that is
// no base of the object stays refused.
#include <optional>

#include <opencv2/features2d.hpp>

#include "common/checks.hpp"
#include "common/errors.hpp"
#include "common/keytable.hpp"
#include "common/madeobjects.hpp"
#include "common/reasons.hpp"
#include "records/tables.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace records;

// A live object made through the keys: its handle under its own class, and
// the owning handle to release (the object's own, or its shared pointer's).
struct Live {
    HArray object;
    bool ownsItself = false;
    HArray owner;
    std::string ownerClass;
};

std::optional<Live> make(const std::string& cls) {
    for (const std::string& k : keytable::keys()) {
        if (k != "A/" + cls && k.rfind("A/" + cls + "@", 0) != 0) continue;
        const testhost::CallResult r = call(k, {});
        if (r.ok() && r.outputs.size() == 1) return Live{r.outputs[0], true, r.outputs[0], cls};
    }
    const std::string ptr = "cv::Ptr<" + cls + ">";
    const std::string adaptor = "MF/static/BasePtr<" + cls + ">/getBasePtr@[" + ptr + "]#[" + cls + "]Ptr";
    if (!keytable::has(adaptor)) return std::nullopt;
    for (const std::string& k : keytable::keys()) {
        const bool factory = k.rfind("MF/static/" + cls + "/", 0) == 0 || k.rfind("F/", 0) == 0;
        if (!factory || k.size() < ptr.size() + 3 || k.compare(k.size() - ptr.size() - 3, std::string::npos, "#[" + ptr + "]") != 0)
            continue;
        const testhost::CallResult r = call(k, {});
        if (!r.ok() || r.outputs.size() != 1) continue;
        const testhost::CallResult b = call(adaptor, {&r.outputs[0]});
        if (b.ok() && readHandle(b.outputs[0]).address != 0) return Live{b.outputs[0], false, r.outputs[0], ptr};
        libtest::release(ptr, r.outputs[0]);
    }
    return std::nullopt;
}

TEST(Labels, BaseIdentifierOverLiveDerivedObjectsIsAdmitted) {
    (void)libtest::lib();
    std::size_t pairs = 0, unmade = 0, unprobed = 0;
    for (const ClassRow& base : classTable()) {
        if (base.derived.empty()) continue;
        const std::string probe = probeKeyOf(base.name);
        // A class outside the base's family: refused before any record is read.
        std::uint32_t stranger = 0;
        for (const ClassRow& r : classTable())
            if (stranger == 0 && r.id != base.id && !derives(r.id, base.id)) stranger = r.id;
        for (std::uint32_t d : base.derived) {
            const ClassRow& derived = *rowOf(d);
            SCOPED_TRACE(base.name + " <- " + derived.name);
            if (probe.empty()) {
                ++unprobed;
                continue;
            }
            std::optional<Live> live = make(derived.name);
            if (!live) {
                ++unmade;
                continue;
            }
            ++pairs;
            const std::string own = answer(call(probe, {&live->object}));
            // Without and with the holder the object was made with.
            for (bool keepHolder : {false, true}) {
                if (keepHolder && !live->ownsItself) continue;
                HArray asBase = labelled(live->object, base.id, keepHolder);
                EXPECT_EQ(answer(call(probe, {&asBase})), own) << "holder kept: " << keepHolder;
                // A sibling class the base also accepts names another object.
                for (std::uint32_t s : base.derived) {
                    if (s == d || derives(d, s)) continue;
                    HArray asSibling = labelled(live->object, s, keepHolder);
                    expectUnknownHandle(call(probe, {&asSibling}), "input 0 (" + base.name + ") ");
                    break;
                }
                HArray asStranger = labelled(live->object, stranger, keepHolder);
                libtest::expectError(call(probe, {&asStranger}), kInterface, kAccessViolation);
            }
            libtest::release(live->ownerClass, live->owner);
            // The object is gone: its address under the base's identifier names nothing.
            HArray stale = labelled(live->object, base.id, false);
            const testhost::CallResult r = call(probe, {&stale});
            expectUnknownHandle(r, "input 0 (" + base.name + ") ");
            EXPECT_EQ(r.errorMessage,
                      "UnknownHandle: input 0 (" + base.name + ") names address " +
                          reasons::hex(readHandle(stale).address) + ", where no object of class identifier " +
                          std::to_string(base.id) + " that this library handed out lives");
        }
    }
    std::printf("base and derived pairs checked %zu, without a maker %zu, base without a reading key %zu\n", pairs,
                unmade, unprobed);
    EXPECT_GE(pairs, 100u);
}

// A k-means trainer made with its arguments, under the trainer base's
// identifier: the base's keys add, count and cluster the descriptors as
// OpenCV does for the same trainer.
TEST(Labels, KMeansTrainerUnderTheTrainerBaseIdentifier) {
    (void)libtest::lib();
    cv::setNumThreads(1);
    cv::Mat descriptors(12, 4, CV_32F);
    cv::RNG(5).fill(descriptors, cv::RNG::UNIFORM, 0.0, 10.0);
    made::Objects o;
    HArray clusters = libtest::i64(2), criteria = o.criteria(cv::TermCriteria::COUNT, 5, 0), attempts = libtest::i64(1),
           flags = libtest::i64(cv::KMEANS_PP_CENTERS);
    HArray trainer = o.make("cv::BOWKMeansTrainer", "A/cv::BOWKMeansTrainer@[int],[cv::TermCriteria]ConstRef,[int],[int]",
                            {&clusters, &criteria, &attempts, &flags});
    HArray asBase = labelled(trainer, idOf("cv::BOWTrainer"), true), d = o.mat(descriptors);
    libtest::expectSilent(call("MF/cv::BOWTrainer/add@[cv::Mat]ConstRef#[void]", {&asBase, &d}));
    cv::BOWKMeansTrainer direct(2, cv::TermCriteria(cv::TermCriteria::COUNT, 5, 0), 1, cv::KMEANS_PP_CENTERS);
    direct.add(descriptors);
    const testhost::CallResult n = call("MF/cv::BOWTrainer/descriptorsCount#[int]", {&asBase});
    ASSERT_TRUE(n.ok()) << n.errorMessage;
    EXPECT_EQ(n.outputs.at(0).values<long long>().at(0), direct.descriptorsCount());
    cv::theRNG().state = 7;
    const cv::Mat expected = direct.cluster();
    cv::theRNG().state = 7;
    HArray vocabulary = one(call("MF/cv::BOWTrainer/cluster#[cv::Mat]", {&asBase}));
    EXPECT_TRUE(checks::sameMat(made::at<cv::Mat>(vocabulary), expected));
    libtest::release("cv::Mat", vocabulary);
}

}  // namespace QX_UNIT
}  // namespace
