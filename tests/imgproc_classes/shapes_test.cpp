// Planar subdivision and moments driven through the interface library and
// compared with the image library called directly.
#include <unistd.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/algorithms.hpp"
#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/onethread.hpp"
#include "common/outcomes.hpp"
#include "common/served.hpp"
#include "imgproc_classes/classestest.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace algotest;
using checks::refusedWith;
using imgproc_classes::ImgprocClasses;

// ---- planar subdivision -------------------------------------------------------------------

const std::vector<cv::Point2f> kSites = {{12, 15}, {80, 20}, {45, 70}, {20, 90}, {95, 85}, {60, 40}, {33, 33}};

// The pool ends on return and the subdivision stays usable, because cv::Subdiv2D derives its outer
// triangle from the rectangle and keeps no reference to it. The caller has to release the returned
// handle.
HArray subdivisionOver(const cv::Rect& rect) {
    made::Pool o;
    HArray r = o.value(rect);
    return one(call("A/cv::Subdiv2D@[cv::Rect_<int>]", {&r}));
}

// Keeps an object behind a handle and a plain cv::Subdiv2D in step. Vertex and edge numbers depend
// on the insertion order, so both must get the same sites in the same order before any number can
// be compared.
TEST_F(ImgprocClasses, SubdivisionQueriesMatchTheLibrary) {
    const cv::Rect rect(0, 0, 120, 110);
    HArray sub = subdivisionOver(rect);
    EXPECT_EQ(readHandle(sub).classID, classid::of<cv::Subdiv2D>);
    // The holder identifier is the value class identifier plus one; the wrong-holder check near
    // the end relies on the two being different.
    EXPECT_EQ(readHandle(sub).sharedPtrClassID, classid::of<cv::Subdiv2D> + 1);
    cv::Subdiv2D reference(rect);
    made::Pool o;
    // Half the sites one by one, the rest as a host-side point array.
    for (std::size_t i = 0; i < 3; ++i) {
        HArray pt = o.value(kSites[i]);
        EXPECT_EQ(intOf(call("MF/cv::Subdiv2D/insert@[cv::Point_<float>]#[int]", {&sub, &pt})),
                  reference.insert(kSites[i]));
    }
    // Of the seven sites three are already in, so the row holds 4 and createBySize makes a vector
    // of four points. They must exist beforehand, because std::copy overwrites elements and does
    // not append.
    HArray count = libtest::i64row({static_cast<long long>(kSites.size() - 3)});
    HArray points = one(call("V/cv::Point_<float>/createBySize", {&count}));
    // The address is read as the std::vector itself, so the test and the interface library have to
    // agree on its layout and element type.
    auto& pointVector = *reinterpret_cast<std::vector<cv::Point2f>*>(testhost::readContainer(points).address);
    std::copy(kSites.begin() + 3, kSites.end(), pointVector.begin());
    expectSilent(call("MF/cv::Subdiv2D/insert@[std::__1::vector<cv::Point_<float>, std::__1::allocator<cv::Point_<float>>>]ConstRef#[void]", {&sub, &points}));
    reference.insert(std::vector<cv::Point2f>(kSites.begin() + 3, kSites.end()));

    // The edge list lands in the host-side array given.
    HArray none = libtest::i64row({0});
    HArray edges = one(call("V/cv::Vec<float, 4>/createBySize", {&none}));
    expectSilent(call("MF/cv::Subdiv2D/getEdgeList@[std::__1::vector<cv::Vec<float, 4>, std::__1::allocator<cv::Vec<float, 4>>>]Ref#[void]", {&sub, &edges}));
    std::vector<cv::Vec4f> refEdges;
    reference.getEdgeList(refEdges);
    EXPECT_EQ(*reinterpret_cast<std::vector<cv::Vec4f>*>(testhost::readContainer(edges).address), refEdges);
    HArray leading = one(call("V/int/createBySize", {&none}));
    expectSilent(call("MF/cv::Subdiv2D/getLeadingEdgeList@[std::__1::vector<int, std::__1::allocator<int>>]Ref#[void]", {&sub, &leading}));
    std::vector<int> refLeading;
    reference.getLeadingEdgeList(refLeading);
    EXPECT_EQ(*reinterpret_cast<std::vector<int>*>(testhost::readContainer(leading).address), refLeading);

    // locate: the code, then the edge and the vertex.
    for (const cv::Point2f q : {cv::Point2f(50, 50), kSites[2], cv::Point2f(1, 100)}) {
        SCOPED_TRACE(testing::Message() << q);
        HArray pt = o.value(q), e = i64(-7), v = i64(-9);
        // locate starts its walk from the edge found last and stores the new one, so the edge it
        // reports for a triangle depends on earlier queries. Each query in this loop therefore
        // goes to both subdivisions in the same order. The Ref inputs come back as outputs after
        // the return value, and -7 or -9 would show up if one were not written.
        const testhost::CallResult r = call("MF/cv::Subdiv2D/locate@[cv::Point_<float>],[int]Ref,[int]Ref#[int]", {&sub, &pt, &e, &v});
        int refEdge = 0, refVertex = 0;
        const int code = reference.locate(q, refEdge, refVertex);
        ASSERT_TRUE(r.ok()) << r.errorMessage;
        ASSERT_EQ(r.outputs.size(), 3u);
        EXPECT_EQ(r.outputs[0].scalarValue<long long>(), code);
        EXPECT_EQ(r.outputs[1].scalarValue<long long>(), refEdge);
        EXPECT_EQ(r.outputs[2].scalarValue<long long>(), refVertex);
    }
    // A point outside the rectangle is the library's error; no output at all.
    const cv::Point2f outside(-5, 3);
    HArray po = o.value(outside), e0 = i64(0), v0 = i64(0);
    expectError(call("MF/cv::Subdiv2D/locate@[cv::Point_<float>],[int]Ref,[int]Ref#[int]", {&sub, &po, &e0, &v0}), kStd,
                "out of range");
    // findNearest writes the vertex into the point the handle designates.
    const cv::Point2f query(70, 60);
    cv::Point2f refNearest;
    // The handle and the reference designate the same point, so a write through the handle shows
    // in nearest. The start value lies outside the rectangle and cannot pass for a site.
    auto [out, nearest] = o.variable(cv::Point2f(-1, -1));
    HArray q = o.value(query), nullPoint = borrowed(nullptr, kPoint2f);
    const int refVertex = reference.findNearest(query, &refNearest);
    // A Ptr input may be left out or be a null handle, and the vertex number still comes back.
    // Only the third call passes the handle of nearest.
    EXPECT_EQ(intOf(call("MF/cv::Subdiv2D/findNearest@[cv::Point_<float>],[cv::Point_<float>]Ptr#[int]", {&sub, &q})), refVertex);
    EXPECT_EQ(intOf(call("MF/cv::Subdiv2D/findNearest@[cv::Point_<float>],[cv::Point_<float>]Ptr#[int]", {&sub, &q, &nullPoint})), refVertex);
    EXPECT_EQ(nearest, cv::Point2f(-1, -1));
    EXPECT_EQ(intOf(call("MF/cv::Subdiv2D/findNearest@[cv::Point_<float>],[cv::Point_<float>]Ptr#[int]", {&sub, &q, &out})), refVertex);
    EXPECT_EQ(nearest, refNearest);

    // Edge navigation over every edge of the subdivision.
    const std::vector<int> types = {0, 34, 17, 51, 19, 49, 32, 2};
    // An edge number is four times its quad-edge index plus a rotation of 0 to 3. Steps of 3 give
    // 0, 3, 6, 9 with rotations 0, 3, 2, 1, so all four kinds are sampled. The bound stays inside
    // the table because getEdgeList leaves out the blank first entry and the outer triangle's
    // edges.
    for (int edge = 0; edge < static_cast<int>(refEdges.size()) * 4 + 4; edge += 3) {
        SCOPED_TRACE(edge);
        HArray e = i64(edge);
        EXPECT_EQ(intOf(call("MF/cv::Subdiv2D/nextEdge@[int]#[int]", {&sub, &e})), reference.nextEdge(edge));
        EXPECT_EQ(intOf(call("MF/cv::Subdiv2D/symEdge@[int]#[int]", {&sub, &e})), reference.symEdge(edge));
        for (int t : types) {
            HArray type = i64(t);
            EXPECT_EQ(intOf(call("MF/cv::Subdiv2D/getEdge@[int],[int]#[int]", {&sub, &e, &type})), reference.getEdge(edge, t));
            // rotateEdge uses only the two low bits of its second input, so the list of types
            // serves here too: edge 3 with 34 gives (3 + 34) & 3 = 1 within quad-edge 0.
            EXPECT_EQ(intOf(call("MF/cv::Subdiv2D/rotateEdge@[int],[int]#[int]", {&sub, &e, &type})), reference.rotateEdge(edge, t));
        }
        cv::Point2f refOrg, refDst;
        auto [og, org] = o.variable<cv::Point2f>();
        auto [d, dst] = o.variable<cv::Point2f>();
        // Odd edge numbers belong to the Voronoi side, whose end points are there only once
        // findNearest has computed the diagram, as it did above on both objects.
        EXPECT_EQ(intOf(call("MF/cv::Subdiv2D/edgeOrg@[int],[cv::Point_<float>]Ptr#[int]", {&sub, &e, &og})), reference.edgeOrg(edge, &refOrg));
        EXPECT_EQ(intOf(call("MF/cv::Subdiv2D/edgeDst@[int],[cv::Point_<float>]Ptr#[int]", {&sub, &e, &d})), reference.edgeDst(edge, &refDst));
        EXPECT_EQ(intOf(call("MF/cv::Subdiv2D/edgeDst@[int],[cv::Point_<float>]Ptr#[int]", {&sub, &e})), reference.edgeDst(edge));
        EXPECT_EQ(org, refOrg);
        EXPECT_EQ(dst, refDst);
    }

    // The copy is independent of its source.
    HArray copy = one(call("A/cv::Subdiv2D@[cv::Subdiv2D]ConstRef", {&sub}));
    const cv::Point2f extra(100, 10);
    HArray ex = o.value(extra);
    // The point is inside the rectangle and equals no earlier site. A repeated site would return
    // its old vertex and add no edge, and the size comparison below would fail.
    call("MF/cv::Subdiv2D/insert@[cv::Point_<float>]#[int]", {&copy, &ex});
    std::vector<cv::Vec4f> a, b;
    objectOf<cv::Subdiv2D>(copy).getEdgeList(a);
    objectOf<cv::Subdiv2D>(sub).getEdgeList(b);
    EXPECT_EQ(b, refEdges);
    EXPECT_GT(a.size(), b.size());

    // A raw buffer is no vector; a point of another class is refused.
    HArray twoD = libtest::i64row({2, 2});
    HArray buffer = one(call("V/cv::Vec<float, 4>/createBySize", {&twoD}));
    checks::expectRefused(call("MF/cv::Subdiv2D/getEdgeList@[std::__1::vector<cv::Vec<float, 4>, "
                     "std::__1::allocator<cv::Vec<float, 4>>>]Ref#[void]",
                     {&sub, &buffer}),
                errors::kContainerMismatch);
    const cv::Point intPoint(1, 1);
    HArray ip = o.value(intPoint), e4 = i64(4);
    // Edge 4 is in the table, so the refusal comes from the point's class: cv::Point has int
    // coordinates where the key needs float ones.
    expectError(call("MF/cv::Subdiv2D/edgeOrg@[int],[cv::Point_<float>]Ptr#[int]", {&sub, &e4, &ip}), kInterface,
                kAccessViolation);
    // Releasing through the wrong holder identifier is refused.
    HandleFields wrong = readHandle(copy);
    wrong.sharedPtrClassID = classid::of<cv::Subdiv2D>;
    // This is a second handle to the same object. The refused delete frees nothing, so copy itself
    // still has to be released at the end.
    HArray wrongHandle = testhost::makeHandle(wrong);
    expectError(call("D/cv::Subdiv2D", {&wrongHandle}), kInterface, kAccessViolation);

    expectSilent(call("V/cv::Vec<float, 4>/delete", {&buffer}));
    expectSilent(call("V/cv::Vec<float, 4>/delete", {&edges}));
    expectSilent(call("V/int/delete", {&leading}));
    expectSilent(call("V/cv::Point_<float>/delete", {&points}));
    release("cv::Subdiv2D", copy);
    release("cv::Subdiv2D", sub);
}

TEST_F(ImgprocClasses, SubdivisionEdgeAndVertexIdentifiersOutsideTheTablesAreRefused) {
    struct Case {
        const char* what;
        bool initialised;
        long long edge;
        const char* refusal = kIndexOutOfRange;
    };
    // A subdivision without sites has 4 quad-edges: the blank entry and the three sides of the
    // outer triangle. That makes 4 * 4 = 16 edge numbers, 0 to 15. INT_MIN and INT_MAX still fit
    // an int input, so they reach the range check and do not fail in conversion.
    const std::vector<Case> cases = {
        {"default-constructed, edge 0", false, 0,
         "IndexOutOfRange: edge 0 names no edge of the subdivision, which has no edges yet"},
        {"default-constructed, edge 5", false, 5},
        {"edge past the table", true, 1000000,
         "IndexOutOfRange: edge 1000000 names no edge of the subdivision: an edge is 0 or more and below 16, four for "
         "each of its 4 quad-edges"},
        {"negative edge", true, -1},
        {"most negative edge", true, INT_MIN},     {"largest edge", true, INT_MAX},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The outcome leaves the callable as one bool, so the checks are chained: after the first
        // failure ok stays false and the remaining calls are skipped.
        expectSurvives([k] {
            const cv::Rect rect(0, 0, 50, 50);
            HArray sub = k.initialised ? subdivisionOver(rect) : one(call("A/cv::Subdiv2D", {}));
            made::Pool o;
            HArray e = i64(k.edge), type = i64(19), pt = o.value(cv::Point2f());
            bool ok = refusedWith(call("MF/cv::Subdiv2D/nextEdge@[int]#[int]", {&sub, &e}), k.refusal);
            ok = ok && refusedWith(call("MF/cv::Subdiv2D/getEdge@[int],[int]#[int]", {&sub, &e, &type}), k.refusal);
            ok = ok && refusedWith(call("MF/cv::Subdiv2D/edgeOrg@[int],[cv::Point_<float>]Ptr#[int]", {&sub, &e, &pt}),
                                   k.refusal);
            ok = ok && refusedWith(call("MF/cv::Subdiv2D/edgeDst@[int],[cv::Point_<float>]Ptr#[int]", {&sub, &e}),
                                   k.refusal);
            // Pure edge arithmetic reads no table.
            ok = ok && call("MF/cv::Subdiv2D/rotateEdge@[int],[int]#[int]", {&sub, &e, &type}).ok();
            return ok;
        });
    }
    // The library's own check of an empty subdivision is its error.
    HArray sub = one(call("A/cv::Subdiv2D", {}));
    made::Pool o;
    HArray pt = o.value(cv::Point2f(1, 1)), e = i64(0), v = i64(0);
    expectError(call("MF/cv::Subdiv2D/locate@[cv::Point_<float>],[int]Ref,[int]Ref#[int]", {&sub, &pt, &e, &v}), kStd,
                "Subdivision is empty");
    // With one input fewer the call is silent, although the full call on the same subdivision ends
    // in the library's error, so the missing input is noticed before cv::Subdiv2D is reached. A
    // Ref input cannot be left out the way the Ptr inputs of findNearest and edgeDst can.
    expectSilent(call("MF/cv::Subdiv2D/locate@[cv::Point_<float>],[int]Ref,[int]Ref#[int]", {&sub, &pt, &e}));
    release("cv::Subdiv2D", sub);
}

// ---- moments ----------------------------------------------------------------------------------

const char* const kMomentMembers[] = {"m00", "m10", "m01", "m20", "m11", "m02", "m30", "m21", "m12", "m03",
                                      "mu20", "mu11", "mu02", "mu30", "mu21", "mu12", "mu03",
                                      "nu20", "nu11", "nu02", "nu30", "nu21", "nu12", "nu03"};

// The order must match kMomentMembers position by position, since the vectors are compared without
// names: ten spatial, seven central and seven normalised moments, 24 in all.
std::vector<double> valuesOf(const cv::Moments& m) {
    return {m.m00, m.m10, m.m01, m.m20, m.m11, m.m02, m.m30, m.m21, m.m12, m.m03, m.mu20, m.mu11,
            m.mu02, m.mu30, m.mu21, m.mu12, m.mu03, m.nu20, m.nu11, m.nu02, m.nu30, m.nu21, m.nu12, m.nu03};
}
std::vector<double> valuesThroughKeys(const HArray& m) {
    std::vector<double> v;
    for (const char* name : kMomentMembers) v.push_back(realOf(call(std::string("DM/?get/cv::Moments/") + name, {&m})));
    return v;
}

TEST_F(ImgprocClasses, MomentsRecordsMatchTheLibrary) {
    const char* full = "A/cv::Moments@[double],[double],[double],[double],[double],[double],[double],[double],[double],[double]";
    // Ten spatial moments go in and the constructor derives the other fourteen. Here the
    // centroid's x is 30.25 / 12.5 = 2.42, mu20 is 410 - 30.25 * 2.42 = 336.795, and nu20 is
    // 336.795 / (12.5 * 12.5), about 2.155.
    const std::vector<double> spatial = {12.5, 30.25, -7.5, 410.0, 3.75, 99.0, 1e4, -2.5e3, 640.125, 0.5};
    std::vector<HArray> values;
    for (double v : spatial) values.push_back(f64(v));
    std::vector<const HArray*> inputs;
    // The pointers refer to elements of values, so that vector has to be complete first; a later
    // push_back could move the elements and leave the pointers dangling.
    for (const HArray& v : values) inputs.push_back(&v);
    HArray m = one(call(full, inputs));
    EXPECT_EQ(readHandle(m).classID, classid::of<cv::Moments>);
    const cv::Moments reference(spatial[0], spatial[1], spatial[2], spatial[3], spatial[4], spatial[5], spatial[6],
                                spatial[7], spatial[8], spatial[9]);
    EXPECT_EQ(valuesThroughKeys(m), valuesOf(reference));
    inputs.pop_back();
    expectSilent(call(full, inputs));

    // A write changes its member alone; a copy keeps what was written.
    HArray v = f64(1000.0);
    expectSilent(call("DM/?set/cv::Moments/m00", {&m, &v}));
    EXPECT_EQ(realOf(call("DM/?get/cv::Moments/m00", {&m})), 1000.0);
    // nu20 keeps about 2.155, derived from the old m00 of 12.5: writing a member does not rerun
    // the constructor's arithmetic.
    EXPECT_EQ(realOf(call("DM/?get/cv::Moments/nu20", {&m})), reference.nu20);
    HArray copy = one(call("A/cv::Moments@[cv::Moments]ConstRef", {&m}));
    EXPECT_EQ(valuesThroughKeys(copy), valuesThroughKeys(m));
    HArray bad = i64(3);
    // An integer is not converted for a double member, and the refused write leaves m10 at 30.25.
    expectError(call("DM/?set/cv::Moments/m10", {&m, &bad}), kHostError, kWrongType);
    EXPECT_EQ(realOf(call("DM/?get/cv::Moments/m10", {&m})), spatial[1]);

    HArray fresh = one(call("A/cv::Moments", {}));
    EXPECT_EQ(valuesThroughKeys(fresh), valuesOf(cv::Moments()));
    HandleFields wrong = readHandle(fresh);
    wrong.sharedPtrClassID = classid::of<cv::Moments>;
    HArray wrongHandle = testhost::makeHandle(wrong);
    expectError(call("D/cv::Moments", {&wrongHandle}), kInterface, kAccessViolation);
    for (HArray* h : {&m, &copy, &fresh}) release("cv::Moments", *h);
}

}  // namespace QX_UNIT
}  // namespace
