// A referrer (an array proxy over a host-side vector or over a borrowed
// matrix, a typed matrix over a vector or a point, an iterator over a matrix,
// a copied size record) never outlives what it refers to. Each row of the
// table makes its target and the referrer over it, and has every use served
// with OpenCV's answer on the same objects; then it ends the target in each
// way it can end, takes the freed blocks back and overwrites them, and makes
// every use again: refused, naming the referrer's input and what went, where
// nothing owned the target; served as before, where the referrer keeps the
// target's owner alive; served as OpenCV answers on the target as it is now,
// where only the target's storage moved under a proxy over the vector. The
// referrer's own release then frees it, once.
#include <cstdint>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/core/cuda.hpp>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "common/hostarrays.hpp"
#include "common/hostimages.hpp"
#include "common/keytable.hpp"
#include "common/libtest.hpp"
#include "common/owned.hpp"
#include "common/vectors.hpp"
#include "records/referrertable.hpp"

namespace {
namespace QX_UNIT {

using namespace records_table;

// Builds tables of rows, one builder per kind of referrer, and hands each table to the inherited
// run once with false and once with true. A row's make fills a Scene: the target, the referrer
// over it, and what OpenCV needs to answer by itself (object and flags, or a matrix of equal
// contents). Each use then pairs a call through the key table with the answer computed on those
// fields, so make has to come before any use. The row's ends say how the target goes and what a
// use then gives, and freed lists the block sizes to take back.
class Referrers : public Table {};

// ---- 1. proxies over a host-side vector -------------------------------------------------

const std::string kEmpty = "MF/cv::_InputArray/empty#[bool]";
// Spelled once because the same text serves as the use's key and as the key of the call inside its
// lambda; the two must not drift apart.
const std::string kGpuMatVecRef = "MF/cv::_OutputArray/getGpuMatVecRef#[" + vectors::kVecGpuMat + "]Ref";
const std::string kSplit = "F/cv::split@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]";
const std::string kCountNonZero = "F/cv::countNonZero@[cv::_InputArray]ConstRef#[int]";

// A plane of 2x3 bytes of its own.
cv::Mat plane(int i) {
    // A newly allocated matrix is continuous, so the two rows of three bytes can be written below
    // as one run of six through data.
    cv::Mat m(2, 3, CV_8UC1);
    // Byte k of plane i is 10 * i + k, so plane(1) holds 10 to 15 and plane(7) holds 70 to 75. No
    // two of the planes used here share a value, which makes a swapped or stale element show in
    // the text. The value fits a byte up to i = 25.
    for (int k = 0; k < 6; ++k) m.data[k] = static_cast<uchar>(10 * i + k);
    return m;
}

// A host-side array's element class, as the proxies over its vector take it.
struct Elements {
    std::string cls;
    // Gets the vector object itself, already holding three elements; it changes their contents but
    // not their number.
    std::function<void(void* vector)> setUp;  // its elements, set in place
    std::function<HArray(Scene&)> appended;   // what an append adds
    // Mat and UMat take element 1, and bool takes -1, the whole vector. Anything below -1, as the
    // -2 of GpuMat, makes vectorProxyUses leave out both the total and the getMat use.
    int getMatIndex;                          // the element getMat takes; device memory has neither it nor a total
    // Left empty where the elements are not compared one by one; vectorProxyUses then adds no such
    // use. Where it is set, the class must be one that vectorText can print.
    std::string vectorGetter;                 // the key that copies the elements out
    // Adds a split into the vector for output proxies, and a merge from it for input proxies.
    bool planes;                              // whether split and merge take it
};

const std::vector<Elements>& elementClasses() {
    // Built on the first call and kept until the program ends, so the references elementsOf
    // returns stay valid while rows are being built.
    static const std::vector<Elements> all = {
        {"cv::Mat",
         [](void* v) {
             auto& mats = *static_cast<std::vector<cv::Mat>*>(v);
             // Assigning the header shares the plane's counted data and copies no pixels; when the
             // temporary goes, the vector's element is what still holds them. The at call throws
             // if the vector has fewer than three elements.
             for (int i = 0; i < 3; ++i) mats.at(static_cast<std::size_t>(i)) = plane(i);
         },
         [](Scene& s) { return s.o.keep("cv::Mat", hostimages::matrixOf<unsigned char>(plane(7))); }, 1,
         "MF/cv::_InputArray/getMatVector@[" + vectors::kVecMat + "]Ref#[void]", true},
        {"cv::UMat",
         [](void* v) {
             auto& umats = *static_cast<std::vector<cv::UMat>*>(v);
             // A UMat can't take over a Mat's header, so the pixels are copied, and copyTo
             // allocates each element to the plane's size and type.
             for (int i = 0; i < 3; ++i) plane(i).copyTo(umats.at(static_cast<std::size_t>(i)));
         },
         [](Scene& s) {
             const HArray& u = s.o.make("cv::UMat", "A/cv::UMat@[int],[int],[int],[cv::UMatUsageFlags]",
                                        {lit(i64(2)), lit(i64(3)), lit(i64(CV_8U))});
             // The UMat was made as 2x3 bytes above, which is the plane's own shape, so copyTo
             // fills the memory it already has. An append thus adds the same pixels for UMat as
             // for Mat.
             plane(7).copyTo(objectOf<cv::UMat>(u));
             return u;
         },
         1, "MF/cv::_InputArray/getUMatVector@[" + vectors::kVecUMat + "]Ref#[void]", true},
        {"cv::cuda::GpuMat", [](void*) {},
         [](Scene& s) { return s.o.make("cv::cuda::GpuMat", "A/cv::cuda::GpuMat@[cv::cuda::GpuMat::Allocator]Ptr"); },
         -2, "", false},
        {"bool", [](void*) {}, [](Scene&) { return i64(1); }, -1, "", false},
    };
    return all;
}
const Elements& elementsOf(const std::string& cls) {
    for (const Elements& e : elementClasses())
        if (e.cls == cls) return e;
    // A misspelled class name stops the row builder here instead of giving a row without elements
    // or uses.
    throw std::runtime_error("no element class " + cls);
}

// The elements of the target vector as text.
std::string vectorText(const std::string& cls, const void* v) {
    // The void pointer carries no type, so cls must name the real element class: anything but
    // cv::Mat is read as a vector of UMat. The callers are the element getter and split uses,
    // which exist for these two classes alone.
    if (cls == "cv::Mat")
        return listText(*static_cast<const std::vector<cv::Mat>*>(v), [](const cv::Mat& m) { return matText(m); });
    return listText(*static_cast<const std::vector<cv::UMat>*>(v), umatText);
}

// The uses of a proxy over a vector of `e`: the output proxy's queries
// where it is one, the input proxy's, and the free functions that take it.
std::vector<Use> vectorProxyUses(const std::string& proxyClass, const Elements& e) {
    std::vector<Use> uses;
    // True for the input-output proxy as well, which derives from the output proxy and so answers
    // the same queries under the same keys.
    const bool output = proxyClass != "cv::_InputArray";
    if (output)
        for (const char* q : {"fixedSize", "fixedType", "needed"}) {
            // The key and the name are built as strings inside the loop and captured by value,
            // since the lambdas are stored in the returned uses and called long after q has gone.
            const std::string key = std::string("MF/cv::_OutputArray/") + q + "#[bool]";
            const std::string name = q;
            uses.push_back(
                {name, key, 0, [key](Scene& s) { return single(s, call(key, {&s.referrer}), numberOf); },
                 [name](Scene& s) {
                     // Typed as the input-output proxy because that class inherits both the input
                     // and the output queries, so one helper can answer for the three proxy
                     // classes.
                     const cv::_InputOutputArray p = directProxy(s);
                     return num(name == "fixedSize" ? p.fixedSize() : name == "fixedType" ? p.fixedType() : p.needed());
                 }});
        }
    uses.push_back({"empty", kEmpty, 0, [](Scene& s) { return single(s, call(kEmpty, {&s.referrer}), numberOf); },
                    [](Scene& s) { return num(directProxy(s).empty()); }});
    uses.push_back(proxyKind());
    // Lets through 1 for Mat and UMat and -1 for bool, and stops -2 for GpuMat, whose elements lie
    // in device memory.
    if (e.getMatIndex >= -1) {
        uses.push_back(proxyTotal());
        uses.push_back(proxyGetMat(e.getMatIndex));
    }
    if (!e.vectorGetter.empty()) {
        // Copied out of e because the lambdas below outlive this call and must not hold a
        // reference to its parameter.
        const std::string key = e.vectorGetter, cls = e.cls;
        uses.push_back(
            {"the elements copied out", key, 0,
             [key, cls](Scene& s) {
                 Owned o;
                 // A new destination array for each call, held by an Owned local to the call:
                 // elements copied out by an earlier run of this use can't be mistaken for this
                 // run's answer.
                 const HArray& out = o.keepArray(cls, hostarrays::newArray(cls));
                 // The getter returns void, so its answer is the text of the destination vector,
                 // read back after the call.
                 return effect(s, call(key, {&s.referrer, &out}), [&] { return vectorText(cls, vectorIn(out)); });
             },
             [cls](Scene& s) {
                 const cv::_InputOutputArray p = directProxy(s);
                 // OpenCV has a separate getter for each matrix class, so the expected side
                 // branches as the choice of vectorGetter did.
                 if (cls == "cv::Mat") {
                     std::vector<cv::Mat> v;
                     p.getMatVector(v);
                     return vectorText(cls, &v);
                 }
                 std::vector<cv::UMat> v;
                 p.getUMatVector(v);
                 return vectorText(cls, &v);
             }});
    }
    if (e.cls == "cv::cuda::GpuMat" && output)
        uses.push_back({"getGpuMatVecRef", kGpuMatVecRef, 0,
                        [](Scene& s) {
                            // The GpuMat elements are left as default headers by setUp, so there
                            // are no contents to compare. The length is the answer on both sides,
                            // and it also shows whether the proxy sees elements appended later.
                            return single(s, call(kGpuMatVecRef, {&s.referrer}), [](const HArray& v) {
                                return num(hostarrays::arrayLength("cv::cuda::GpuMat", v));
                            });
                        },
                        [](Scene& s) { return num(directProxy(s).getGpuMatVecRef().size()); }});
    if (e.planes && output) {
        const std::string cls = e.cls;
        // The 1 is the place of the referrer among the arguments: split takes its source first and
        // the vector second. The uses written out here that pass the referrer first give 0.
        uses.push_back(
            {"F/cv::split into it", kSplit, 1,
             [cls](Scene& s) {
                 Owned o;
                 cv::Mat rgb;
                 // Merging the three planes and splitting the result gives the planes back, so the
                 // expected answer can be written down directly: bytes 30 to 35, 40 to 45 and 50
                 // to 55.
                 cv::merge(std::vector<cv::Mat>{plane(3), plane(4), plane(5)}, rgb);
                 const HArray& m = o.keep("cv::Mat", hostimages::matrixOf<unsigned char>(rgb));
                 const HArray& in = o.make("cv::_InputArray", "A/cv::_InputArray@[cv::Mat]ConstRef", {&m});
                 // Read from the target vector itself, not from a result. The vector object keeps
                 // its address when its storage moves, so s.object still serves after an append.
                 return effect(s, call(kSplit, {&in, &s.referrer}), [&] { return vectorText(cls, s.object); });
             },
             [](Scene&) {
                 // split sizes the destination to the channel count, so three planes are expected
                 // however many elements were appended before. They are printed as cv::Mat even
                 // when the target holds UMat, so the two text helpers have to print equal
                 // contents alike.
                 std::vector<cv::Mat> planes = {plane(3), plane(4), plane(5)};
                 return vectorText("cv::Mat", &planes);
             }});
    }
    // merge reads its vector, so it goes with the input proxy, while split writes one and goes
    // with the output kinds.
    if (e.planes && !output)
        uses.push_back(proxyMerge());
    return uses;
}

// A proxy over a vector: its constructor key, and the flags of OpenCV's own.
struct VectorProxy {
    std::string proxyClass;
    std::string elements;
    std::string key;
    // An instance of flagsOver for the proxy and vector types. The const in the vector type has to
    // match the ConstRef or Ref of key, since OpenCV picks its constructor, and with it the flags,
    // by that.
    int (*flags)(void* vector);
    std::string copyKey;  // where given, the referrer is a copy of that proxy, made by this key
};

std::vector<Row> hostVectorRows() {
    using cv::_InputArray, cv::_OutputArray, cv::_InputOutputArray, cv::cuda::GpuMat;
    const std::string in = "A/cv::_InputArray@[", out = "A/cv::_OutputArray@[", io = "A/cv::_InputOutputArray@[";
    const std::vector<VectorProxy> proxies = {
        {"cv::_InputArray", "cv::Mat", in + vectors::kVecMat + "]ConstRef",
         flagsOver<_InputArray, const std::vector<cv::Mat>>, ""},
        {"cv::_InputArray", "bool", in + vectors::kVecBool + "]ConstRef",
         flagsOver<_InputArray, const std::vector<bool>>, ""},
        {"cv::_InputArray", "cv::cuda::GpuMat", in + vectors::kVecGpuMat + "]ConstRef",
         flagsOver<_InputArray, const std::vector<GpuMat>>, ""},
        {"cv::_InputArray", "cv::UMat", in + vectors::kVecUMat + "]ConstRef",
         flagsOver<_InputArray, const std::vector<cv::UMat>>, ""},
        {"cv::_OutputArray", "cv::Mat", out + vectors::kVecMat + "]Ref", flagsOver<_OutputArray, std::vector<cv::Mat>>,
         ""},
        {"cv::_OutputArray", "cv::cuda::GpuMat", out + vectors::kVecGpuMat + "]Ref",
         flagsOver<_OutputArray, std::vector<GpuMat>>, ""},
        {"cv::_OutputArray", "cv::UMat", out + vectors::kVecUMat + "]Ref",
         flagsOver<_OutputArray, std::vector<cv::UMat>>, ""},
        {"cv::_InputOutputArray", "cv::Mat", io + vectors::kVecMat + "]Ref",
         flagsOver<_InputOutputArray, std::vector<cv::Mat>>, ""},
        {"cv::_InputOutputArray", "cv::UMat", io + vectors::kVecUMat + "]Ref",
         flagsOver<_InputOutputArray, std::vector<cv::UMat>>, ""},
        {"cv::_InputOutputArray", "cv::cuda::GpuMat", io + vectors::kVecGpuMat + "]ConstRef",
         flagsOver<_InputOutputArray, const std::vector<GpuMat>>, ""},
        // Copies of a proxy over a vector, their source released.
        {"cv::_InputArray", "cv::Mat", in + vectors::kVecMat + "]ConstRef",
         flagsOver<_InputArray, const std::vector<cv::Mat>>, "A/cv::_InputArray@[cv::_InputArray]ConstRef"},
        {"cv::_OutputArray", "cv::Mat", out + vectors::kVecMat + "]Ref", flagsOver<_OutputArray, std::vector<cv::Mat>>,
         "A/cv::_OutputArray@[cv::_OutputArray]ConstRef"},
        {"cv::_InputOutputArray", "cv::Mat", io + vectors::kVecMat + "]Ref",
         flagsOver<_InputOutputArray, std::vector<cv::Mat>>, "A/cv::_InputOutputArray@[cv::_InputOutputArray]ConstRef"},
    };
    std::vector<Row> rows;
    for (const VectorProxy& p : proxies) {
        const Elements& e = elementsOf(p.elements);
        Row row;
        // A copied proxy shares its constructor key with the plain row above it, so the copy key
        // goes into the name to tell the two rows apart.
        row.name = p.copyKey.empty() ? p.key : p.copyKey + " of " + p.key;
        // Captures copies: p refers into a local list that is gone by the time the row is run.
        row.make = [p, e](Scene& s) {
            // A vector of bool packs its elements as bits, so it is made from its values at once
            // and its setUp does nothing. The other classes start with three default elements that
            // setUp then fills where they lie.
            s.target = e.cls == "bool"
                           ? &s.o.keepArray("bool", make("V/bool/createByData",
                                                         {lit(HArray::numeric<bool>({true, false, true}, {1, 3}))}))
                           : &s.o.keepArray(e.cls, hostarrays::newArray(e.cls, {3}));
            // Must come before setUp and flags, which both work on this pointer. It is the address
            // of the vector object, not of its elements, just as a proxy over a vector holds it.
            s.object = vectorIn(*s.target);
            e.setUp(s.object);
            s.flags = p.flags(s.object);
            s.referrerClass = p.proxyClass;
            s.referrer = make(p.key, {s.target});
            if (!p.copyKey.empty()) {
                // Keeps a handle on the first proxy while s.referrer is replaced by its copy.
                // Releasing the first proxy afterwards means the copy has to find the vector by
                // itself, not through the proxy it was made from.
                const HArray source = s.referrer;
                s.referrer = make(p.copyKey, {&source});
                libtest::release(p.proxyClass, source);
            }
        };
        // Deleting the array ends the vector object the proxy points to, so uses are refused. An
        // append that moves the storage leaves that object in place, so uses are served on the
        // longer vector.
        row.ends = {deleteOf(e.cls, After::Refused), appendsThatMove(e.cls, e.appended, After::AsNow)};
        row.uses = vectorProxyUses(p.proxyClass, e);
        // Blocks the end of the target may free: the vector object, storage for three elements of
        // each class, a matrix's data record and the six bytes of a 2x3 plane. Overwriting them
        // keeps a stale read from finding the old answer still in memory.
        row.freed = {sizeof(std::vector<cv::Mat>), 3 * sizeof(cv::Mat),  3 * sizeof(cv::UMat),
                     3 * sizeof(GpuMat),           sizeof(cv::UMatData), 6};
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- 2. proxies over a borrowed matrix ---------------------------------------------------

std::vector<Row> borrowedMatrixRows() {
    // Two ways to borrow the same element: straight from the host-side array, and through an
    // output proxy over it. In neither case does the borrowed matrix own its storage.
    const std::string getElem = "V/cv::Mat/getElem", getMatRef = "MF/cv::_OutputArray/getMatRef@[int]#[cv::Mat]Ref";
    const std::string create =
        "MF/cv::_OutputArray/create@[int],[int],[int],[int],[bool],[cv::_OutputArray::DepthMask]#[void]";
    struct Wrap {
        std::string proxyClass, key;
        int (*flags)(void*);
    };
    // The input proxy is built over a const matrix and the output proxy over a writable one, as
    // their keys say, so that the flags come from the matching constructor.
    const std::vector<Wrap> wraps = {
        {"cv::_InputArray", "A/cv::_InputArray@[cv::Mat]ConstRef", flagsOver<cv::_InputArray, const cv::Mat>},
        {"cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", flagsOver<cv::_OutputArray, cv::Mat>},
    };
    const Elements& mats = elementsOf("cv::Mat");
    std::vector<Row> rows;
    // Each source of the element is crossed with each proxy, which gives four rows.
    for (const std::string& from : {getElem, getMatRef})
        for (const Wrap& w : wraps) {
            Row row;
            row.name = w.key + " over an element from " + from;
            row.make = [from, w, mats, getElem](Scene& s) {
                s.target = &s.o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {3}));
                mats.setUp(vectorIn(*s.target));
                // Declared ahead of the branch because the proxy must still exist when the element
                // is fetched through it; in the getElem case source stays empty.
                HArray element, source;
                if (from == getElem) {
                    element = make(getElem, {s.target, lit(i64(1))});
                } else {
                    source = make("A/cv::_OutputArray@[" + vectors::kVecMat + "]Ref", {s.target});
                    element = make(from, {&source, lit(i64(1))});
                }
                // The address of the element inside the vector's storage: plane(1), bytes 10 to
                // 15. It holds only until that storage moves, and so an append ends in a refusal
                // here, while a proxy over the whole vector follows it.
                s.object = &hostarrays::vectorOf<cv::Mat>(*s.target).at(1);
                s.flags = w.flags(s.object);
                s.referrerClass = w.proxyClass;
                s.referrer = make(w.key, {&element});
                // The proxy the element came through is let go before the first use, so the
                // referrer has to depend on the host-side array and not on this proxy.
                if (source) libtest::release("cv::_OutputArray", source);
            };
            // Referred::Element sets these ends apart from those over a whole vector: what goes is
            // one matrix in the storage, also when the vector itself lives on.
            row.ends = {deleteOf("cv::Mat", After::Refused, Referred::Element),
                        appendsThatMove("cv::Mat", mats.appended, After::Refused, Referred::Element)};
            row.uses = {proxyGetMat(-1), proxyTotal(), proxySum()};
            // create exists on output proxies. It stands after the other uses because it replaces
            // the element's pixels with new, unset memory, which the sum would otherwise read.
            if (w.proxyClass == "cv::_OutputArray")
                row.uses.push_back({"create", create, 0,
                                    [create](Scene& s) {
                                        // The element is 2x3, so asking for 3x2 forces a new
                                        // allocation. create leaves those bytes unset, so there
                                        // are no contents to compare, and both sides ask matText
                                        // for its text with false.
                                        return effect(
                                            s, call(create, {&s.referrer, lit(i64(3)), lit(i64(2)), lit(i64(CV_8U))}),
                                            [&] { return matText(*static_cast<const cv::Mat*>(s.object), false); });
                                    },
                                    [](Scene& s) {
                                        // Copies the header, not the pixels. create then gives
                                        // this copy its own new memory and drops its share of the
                                        // old, and the element in the scene keeps its shape and
                                        // data.
                                        cv::Mat m = *static_cast<const cv::Mat*>(s.object);
                                        cv::_OutputArray(m).create(3, 2, CV_8U);
                                        return matText(m, false);
                                    }});
            // Six matrix headers are the storage of three doubled, a size a growing vector may
            // take and give back; the last entry is the pixels of one plane.
            row.freed = {sizeof(std::vector<cv::Mat>), 3 * sizeof(cv::Mat), 6 * sizeof(cv::Mat), sizeof(cv::UMatData),
                         6};
            rows.push_back(std::move(row));
        }
    return rows;
}

// ---- 3. typed matrices over a vector or a point ------------------------------------------

template <typename T>
HArray valueOf(double v) {
    // Integer element types drop the fraction: 2.5 becomes 2 for int and unsigned char and stays
    // 2.5 for float and double.
    if constexpr (std::is_floating_point_v<T>)
        return f64(v);
    else
        return i64(static_cast<long long>(v));
}

// The typed matrix's uses: its copy, and the sums of a proxy over it.
template <typename T>
std::vector<Use> typedUses() {
    const std::string cls = std::string("cv::Mat_<") + hostimages::Elem<T>::name + ">";
    const std::string clone = "MF/" + cls + "/clone#[" + cls + "]";
    // A proxy of the typed matrix's own class where the table binds one.
    const std::string proxy = keytable::needed(std::is_same_v<T, double> ? "A/cv::_InputArray@[" + cls + "]ConstRef"
                                                                          : "A/cv::_InputArray@[cv::Mat]ConstRef");
    // The expected answers come from s.equal, a matrix with data of its own, so they don't change
    // when the target goes. clone returns a new object, which readAndRelease frees once its text
    // is taken, so that repeated uses leave nothing behind.
    return {
        {"clone", clone, 0,
         [clone, cls](Scene& s) { return single(s, call(clone, {&s.referrer}), readAndRelease<cv::Mat>(cls, matOf)); },
         [](Scene& s) { return matText(s.equal.clone()); }},
        sumThrough(proxy),
        {"F/cv::countNonZero", proxy, 0, throughProxy(proxy, kCountNonZero, numberOf),
         [](Scene& s) { return num(cv::countNonZero(s.equal)); }},
    };
}

// Adds the rows for one element type, once without and once with a copy of the data. The type
// decides which point rows exist: bytes get just the vector and the owned two-dimensional point.
template <typename T>
void addTypedRows(std::vector<Row>& rows) {
    const std::string elem = hostimages::Elem<T>::name;
    const std::string cls = "cv::Mat_<" + elem + ">";
    // Two of the six are zero, so countNonZero gives 4 and can't be confused with the element
    // count. 2.5 turns into 2 for the integer types and so still counts as nonzero.
    const std::vector<double> values = {3, 0, 2.5, 9, 0, 1};
    // Storage for six elements and for twice as many, the vector object, a point of either kind
    // and an array of three points, since one list serves the rows over vectors and over points
    // alike.
    const std::vector<std::size_t> freed = {values.size() * sizeof(T), 2 * values.size() * sizeof(T),
                                            sizeof(std::vector<T>),    sizeof(cv::Point3_<T>),
                                            sizeof(cv::Point_<T>),     3 * sizeof(cv::Point_<T>)};
    for (bool copy : {false, true}) {
        const std::string copied = copy ? "true" : "false";
        // With a copy the matrix has its own data, and the end of the target changes nothing.
        // Without one it views memory that nothing owns for it, so its uses must be refused.
        const After unowned = copy ? After::AsBefore : After::Refused;
        // Over a host-side vector of T.
        const std::string key = keytable::needed(
            "A/" + cls + "@[std::__1::vector<" + elem + ", std::__1::allocator<" + elem + ">>]ConstRef,[bool]");
        {
            Row row;
            row.name = key + " with " + copied;
            row.make = [=](Scene& s) {
                std::vector<T> v(values.begin(), values.end());
                s.target = &s.o.keepArray(
                    elem, make("V/" + elem + "/createByData", {lit(HArray::numeric<T>(v, {1, v.size()}))}));
                // The true makes a deep copy. v is local to this lambda, so a header over its
                // elements would dangle as soon as make returns. The result is a column of six
                // rows.
                s.equal = cv::Mat(v, true);
                s.referrerClass = cls;
                s.referrer = make(key, {s.target, lit(i64(copy))});
            };
            row.ends = {deleteOf(elem, unowned), appendsThatMove(
                                                     elem, [](Scene&) { return valueOf<T>(5); }, unowned)};
            row.uses = typedUses<T>();
            row.freed = freed;
            rows.push_back(std::move(row));
        }
        // Over a point: an owned one, and an element of a host-side array of points.
        // The table binds a typed matrix over three-dimensional points, and
        // host-side arrays of points, for every element type but bytes.
        constexpr bool kByte = std::is_same_v<T, unsigned char>;
        for (int n : {2, 3}) {
            // Must come before the key is looked up below, as the table has no typed matrix over a
            // three-dimensional point of bytes.
            if (n == 3 && kByte) continue;
            const std::string point = (n == 2 ? "cv::Point_<" : "cv::Point3_<") + elem + ">";
            const std::string over = keytable::needed("A/" + cls + "@[" + point + "]ConstRef,[bool]");
            // The second coordinate is zero, so countNonZero gives 1 for two dimensions and 2 for
            // three, not the number of coordinates. The 7 is used with three dimensions only.
            const std::vector<double> coords = {2.5, 0, 7};
            const std::string ctor =
                "A/" + point +
                (n == 2 ? "@[" + elem + "],[" + elem + "]" : "@[" + elem + "],[" + elem + "],[" + elem + "]");
            // The explicit reference return type matters: without it the lambda would return a
            // copy, and s.target could not point at the object that the Owned keeps. The
            // coordinates need to live only for the call.
            const auto made = [=](Owned& o) -> const HArray& {
                HArray x = valueOf<T>(coords[0]), y = valueOf<T>(coords[1]), z = valueOf<T>(coords[2]);
                return n == 2 ? o.make(point, ctor, {&x, &y}) : o.make(point, ctor, {&x, &y, &z});
            };
            const auto equal = [=] {
                std::vector<T> v;
                // saturate_cast rounds where valueOf cuts off, so the coordinates must be values
                // on which both agree. 2.5 gives 2 either way, as halves round to even, but 3.5
                // would give 4 here and 3 in the point.
                for (int i = 0; i < n; ++i) v.push_back(cv::saturate_cast<T>(coords[static_cast<std::size_t>(i)]));
                return cv::Mat(v, true);
            };
            Row owned;
            owned.name = over + " with " + copied + ", an owned point";
            owned.make = [=](Scene& s) {
                s.target = &made(s.o);
                s.equal = equal();
                s.referrerClass = cls;
                s.referrer = make(over, {s.target, lit(i64(copy))});
            };
            // Served as before with and without a copy: the copy has its own data, and the
            // uncopied matrix keeps the owned point alive past the release of its handle.
            owned.ends = {releaseOf(point, After::AsBefore)};
            owned.uses = typedUses<T>();
            owned.freed = freed;
            rows.push_back(std::move(owned));
            // Placed after the owned row is added, so bytes and three-dimensional points still get
            // that one and leave out just the array element.
            if (n != 2 || kByte) continue;
            (void)keytable::needed("V/" + point + "/getElem");
            Row element;
            element.name = over + " with " + copied + ", an element of a host-side array";
            element.make = [=](Scene& s) {
                s.target = &s.o.keepArray(point, hostarrays::newArray(point, {3}));
                auto& points = hostarrays::vectorOf<cv::Point_<T>>(*s.target);
                // Element 1 gets the test's coordinates and its neighbours get ones. Taking the
                // wrong index shows even for int, where (2, 0) and (1, 1) both sum to 2, because
                // countNonZero is 1 for the first and 2 for the second.
                for (std::size_t i = 0; i < 3; ++i)
                    points[i] = cv::Point_<T>(cv::saturate_cast<T>(i == 1 ? coords[0] : 1.0),
                                              cv::saturate_cast<T>(i == 1 ? coords[1] : 1.0));
                s.equal = equal();
                s.referrerClass = cls;
                const HArray e = make("V/" + point + "/getElem", {s.target, lit(i64(1))});
                s.referrer = make(over, {&e, lit(i64(copy))});
            };
            // Unlike the owned point above, this one lies in the array's storage and has no owner
            // to keep alive, so without a copy both the delete and the move end in a refusal.
            element.ends = {deleteOf(point, unowned), appendsThatMove(
                                                          point, [made](Scene& s) { return made(s.o); }, unowned)};
            element.uses = typedUses<T>();
            element.freed = freed;
            rows.push_back(std::move(element));
        }
    }
}

// Double, float and int give eight rows each, and unsigned char gives four.
std::vector<Row> typedMatrixRows() {
    std::vector<Row> rows;
    addTypedRows<double>(rows);
    addTypedRows<float>(rows);
    addTypedRows<int>(rows);
    addTypedRows<unsigned char>(rows);
    return rows;
}

// ---- 4. iterators over an owned matrix ---------------------------------------------------

std::vector<Row> iteratorRows() {
    std::vector<Row> rows;
    // Over a sparse matrix: each iterator starts at the first node.
    const std::string nodeCount = "MF/cv::SparseMat/nzcount#[unsigned long]";
    const std::string hashval = "DM/?get/cv::SparseMat::Node/hashval";
    struct Sparse {
        std::string key, cls;
    };
    for (const Sparse& it :
         {Sparse{"MF/cv::SparseMat/begin#[cv::SparseMatIterator]", "cv::SparseMatIterator"},
          Sparse{"A/cv::SparseMatIterator@[cv::SparseMat]Ptr", "cv::SparseMatIterator"},
          Sparse{"A/cv::SparseMatConstIterator@[cv::SparseMat]ConstPtr", "cv::SparseMatConstIterator"}}) {
        // The two iterator classes differ in what node returns, a writable or a const pointer, and
        // that is part of the key.
        const bool writable = it.cls == "cv::SparseMatIterator";
        const std::string node = "MF/" + it.cls + "/node#[cv::SparseMat::Node]" + (writable ? "Ptr" : "ConstPtr");
        // m is declared in the const iterator, which the writable one derives from, so this key
        // serves both classes; the same goes for seekEnd and hashidx below.
        const std::string member = "DM/?get/cv::SparseMatConstIterator/m";
        const std::string copy = "A/" + it.cls + "@[" + it.cls + "]ConstRef";
        Row row;
        row.name = it.key;
        row.make = [it](Scene& s) {
            const HArray& dense = s.o.keep("cv::Mat", hostimages::matrixOf<float>(sparseSource()));
            s.target = &s.o.make("cv::SparseMat", "A/cv::SparseMat@[cv::Mat]ConstRef", {&dense});
            // Built from the same dense source as the target, so both hold the same nodes in the
            // same order and the first node's hash can be compared.
            s.equalSparse = cv::SparseMat(sparseSource());
            s.referrerClass = it.cls;
            s.referrer = make(it.key, {s.target});
        };
        // The iterator keeps its matrix alive, so releasing the matrix's own handle leaves the
        // uses as they were.
        row.ends = {releaseOf("cv::SparseMat", After::AsBefore)};
        row.uses = {
            {"node", node, 0,
             [node, hashval](Scene& s) {
                 return single(s, call(node, {&s.referrer}),
                               [hashval](const HArray& n) { return numberOf(make(hashval, {&n})); });
             },
             [](Scene& s) { return num(cv::SparseMatConstIterator(&s.equalSparse).node()->hashval); }},
            {"the m member's nzcount", member, 0,
             [member, nodeCount](Scene& s) {
                 return single(s, call(member, {&s.referrer}),
                               [nodeCount](const HArray& m) { return numberOf(make(nodeCount, {&m})); });
             },
             [](Scene& s) { return num(s.equalSparse.nzcount()); }},
            {"seekEnd of a copy", copy, 0,
             [copy, it](Scene& s) {
                 // The seek is made on a copy, so the referrer itself stays at the first node and
                 // the node use gives the same answer each time it is made.
                 return single(s, call(copy, {&s.referrer}), [it](const HArray& c) {
                     // Both outcomes end up as text, the position reached or the report of the
                     // refusal, so the copy is released on either path and a refused seek appears
                     // in the comparison.
                     std::string text = "seekEnd: ";
                     const CallResult r = call("MF/cv::SparseMatConstIterator/seekEnd#[void]", {&c});
                     text +=
                         served(r) ? numberOf(make("DM/?get/cv::SparseMatConstIterator/hashidx", {&c})) : reportText(r);
                     libtest::release(it.cls, c);
                     return text;
                 });
             },
             [](Scene& s) {
                 cv::SparseMatConstIterator c(&s.equalSparse);
                 c.seekEnd();
                 return "seekEnd: " + num(c.hashidx);
             }},
        };
        row.freed = {sizeof(cv::SparseMat), sizeof(cv::SparseMat::Hdr), 1024, 8 * sizeof(std::size_t)};
        rows.push_back(std::move(row));
    }
    // Over a dense matrix, from its start, a row and column, a point.
    const std::string seek = "MF/cv::MatConstIterator/seek@[long],[bool]#[void]",
                      lpos = "MF/cv::MatConstIterator/lpos#[long]",
                      pos = "MF/cv::MatConstIterator/pos#[cv::Point_<int>]", member = "DM/?get/cv::MatConstIterator/m",
                      total = "MF/cv::Mat/total#[unsigned long]";
    struct Dense {
        std::string key;
        // OpenCV's own iterator from the same starting place. The lambdas given below capture
        // nothing, which is what lets them convert to this plain function pointer.
        cv::MatConstIterator (*direct)(const cv::Mat*);
    };
    const std::string ctor = "A/cv::MatConstIterator@[cv::Mat]ConstPtr";
    // A point is x then y, so Point(2, 1) is column 2 of row 1, the same start as the pair 1, 2:
    // element 1 * 4 + 2 = 6 of the 3x4 matrix.
    for (const Dense& it :
         {Dense{ctor, [](const cv::Mat* m) { return cv::MatConstIterator(m); }},
          Dense{ctor + ",[int],[int]", [](const cv::Mat* m) { return cv::MatConstIterator(m, 1, 2); }},
          Dense{ctor + ",[cv::Point_<int>]",
                [](const cv::Mat* m) { return cv::MatConstIterator(m, cv::Point(2, 1)); }}}) {
        Row row;
        row.name = it.key;
        row.make = [it, ctor](Scene& s) {
            cv::Mat m(3, 4, CV_32F);
            for (int i = 0; i < 12; ++i) m.at<float>(i / 4, i % 4) = static_cast<float>(i) * 1.25f;
            s.target = &s.o.keep("cv::Mat", hostimages::matrixOf<float>(m));
            s.equal = m;
            s.referrerClass = "cv::MatConstIterator";
            // The constructors take different arguments, so the call is chosen by comparing keys;
            // the last branch stands for the point.
            if (it.key == ctor)
                s.referrer = make(it.key, {s.target});
            else if (it.key == ctor + ",[int],[int]")
                s.referrer = make(it.key, {s.target, lit(i64(1)), lit(i64(2))});
            else
                s.referrer = make(it.key, {s.target, &s.o.make("cv::Point_<int>", "A/cv::Point_<int>@[int],[int]",
                                                               {lit(i64(2)), lit(i64(1))})});
        };
        row.ends = {releaseOf("cv::Mat", After::AsBefore)};
        // The seek first: the later uses find the iterator where it left it, each time.
        const auto direct = it.direct;
        // Answers from a new iterator with the seek already made, because by the time pos and lpos
        // are asked the referrer has been moved by the first use. The iterator points at s.equal,
        // which must stay in the scene while it is used.
        const auto seeked = [direct](Scene& s) {
            cv::MatConstIterator i = direct(&s.equal);
            // The false makes the seek absolute, so repeating it, or starting elsewhere, gives the
            // same place: element 5, which is row 1, column 1. A relative seek from element 6
            // would go to 11 and drift further with each repeat.
            i.seek(5, false);
            return i;
        };
        row.uses = {
            {"seek", seek, 0,
             [seek, lpos](Scene& s) {
                 // seek returns nothing, so its effect is read back as the position of the
                 // referrer itself.
                 return effect(s, call(seek, {&s.referrer, lit(i64(5)), lit(i64(0))}),
                               [&] { return numberOf(make(lpos, {&s.referrer})); });
             },
             [seeked](Scene& s) { return num(seeked(s).lpos()); }},
            {"pos", pos, 0,
             [pos](Scene& s) {
                 return single(s, call(pos, {&s.referrer}), readAndRelease<cv::Point>("cv::Point_<int>", pointOf));
             },
             [seeked](Scene& s) { return pointOf(seeked(s).pos()); }},
            {"lpos", lpos, 0, [lpos](Scene& s) { return single(s, call(lpos, {&s.referrer}), numberOf); },
             [seeked](Scene& s) { return num(seeked(s).lpos()); }},
            {"the m member's total", member, 0,
             [member, total](Scene& s) {
                 return single(s, call(member, {&s.referrer}),
                               [total](const HArray& m) { return numberOf(make(total, {&m})); });
             },
             [](Scene& s) { return num(s.equal.total()); }},
        };
        row.freed = {sizeof(cv::Mat), sizeof(cv::UMatData), 48, 12 * sizeof(float)};
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- 5. copied size records ---------------------------------------------------------------

std::vector<Row> sizeRecordRows() {
    const std::string dims = "MF/cv::MatSize/dims#[int]", copy = "A/cv::MatSize@[cv::MatSize]ConstRef";
    // Shared by the rows of both matrix classes: make fills either equal or equalU, and an empty
    // equalU tells the expected side to use the plain matrix. A size record holds a pointer into
    // its matrix rather than the sizes, so even dims has to read the matrix's memory.
    const std::vector<Use> uses = {
        {"dims", dims, 0, [dims](Scene& s) { return single(s, call(dims, {&s.referrer}), numberOf); },
         [](Scene& s) {
             return num((s.equalU.empty() ? cv::MatSize(s.equal.size) : cv::MatSize(s.equalU.size)).dims());
         }},
        {"a copy's dims", copy, 0,
         [copy, dims](Scene& s) {
             return single(s, call(copy, {&s.referrer}), [dims](const HArray& c) {
                 std::string text = numberOf(make(dims, {&c}));
                 // The copy made for this question is released here once its text is taken, so
                 // making the use again starts from the referrer alone.
                 libtest::release("cv::MatSize", c);
                 return text;
             });
         },
         [](Scene& s) {
             const cv::MatSize c = s.equalU.empty() ? cv::MatSize(s.equal.size) : cv::MatSize(s.equalU.size);
             return num(c.dims());
         }},
    };
    struct Target {
        std::string cls;
        std::vector<int> sizes;
    };
    std::vector<Row> rows;
    // The number of dimensions decides where the sizes lie: with two they are inside the matrix
    // object, with more in a block of their own.
    for (const Target& t : {Target{"cv::Mat", {3, 4}}, Target{"cv::Mat", {2, 3, 4}}, Target{"cv::UMat", {3, 4}},
                            Target{"cv::UMat", {2, 3, 4}}}) {
        const bool umat = t.cls == "cv::UMat";
        Row row;
        row.name = "A/cv::MatSize of DM/?get/" + t.cls + "/size, " + num(t.sizes.size()) + " dimensions";
        row.make = [t, umat, copy](Scene& s) {
            const HArray& sizes = s.o.keepArray(
                "int", make("V/int/createByData", {lit(HArray::numeric<int>(t.sizes, {1, t.sizes.size()}))}));
            const int n = static_cast<int>(t.sizes.size());
            if (!umat) {
                s.target = &s.o.make("cv::Mat", "A/cv::Mat@[" + vectors::kVecInt + "]ConstRef,[int]",
                                     {&sizes, lit(i64(CV_8U))});
                s.equal = cv::Mat(n, t.sizes.data(), CV_8U);
            } else {
                // The UMat is made empty and given its sizes by create, whereas the Mat takes them
                // in its constructor. expectSilent stands here because create returns nothing to
                // check.
                s.target = &s.o.make("cv::UMat", "A/cv::UMat@[cv::UMatUsageFlags]");
                expectSilent(
                    call("MF/cv::UMat/create@[" + vectors::kVecInt + "]ConstRef,[int],[cv::UMatUsageFlags]#[void]",
                         {s.target, &sizes, lit(i64(CV_8U))}));
                s.equalU = cv::UMat(n, t.sizes.data(), CV_8U);
            }
            // The getter's record refers to the matrix's own size member, and the referrer is a
            // second record copied from it.
            const HArray size = make("DM/?get/" + t.cls + "/size", {s.target});
            s.referrerClass = "cv::MatSize";
            s.referrer = make(copy, {&size});
        };
        // The copy refers to the matrix's member, the size record it was made of.
        const auto sizeMember = [umat](const Scene& s) {
            // Takes the address from the target when it is called, since the scene has no target
            // yet while the row is being built.
            return "the cv::MatSize at " +
                   hexAddress(umat ? static_cast<const void*>(&objectOf<cv::UMat>(*s.target).size)
                                   : static_cast<const void*>(&objectOf<cv::Mat>(*s.target).size));
        };
        row.ends = {releaseOf(t.cls, After::Refused)};
        // Replaces the message that comes with releaseOf: what the referrer names is the size
        // member inside the matrix, not the matrix.
        row.ends[0].gone = [sizeMember](const Scene& s) { return sizeMember(s) + ", which is gone: its owner was released"; };
        // Going from three dimensions to two gives up the separate block of sizes while the matrix
        // itself lives on, so a record that points there must be refused. With two dimensions from
        // the start there is no such block to lose.
        if (t.sizes.size() == 3) {
            const std::string create = umat ? "MF/cv::UMat/create@[int],[int],[int],[cv::UMatUsageFlags]#[void]"
                                            : "MF/cv::Mat/create@[int],[int],[int]#[void]";
            row.ends.push_back({"MF/" + t.cls + "/create to two dimensions",
                                [create](Scene& s) {
                                    expectSilent(call(create, {s.target, lit(i64(3)), lit(i64(4)), lit(i64(CV_8U))}));
                                },
                                After::Refused,
                                [sizeMember](const Scene& s) {
                                    return sizeMember(s) + ", which is gone: what it pointed into was replaced";
                                }});
        }
        row.uses = uses;
        row.freed = {sizeof(cv::Mat), sizeof(cv::UMat), 4 * sizeof(int), 8 * sizeof(int),
                     3 * sizeof(std::size_t) + 3 * sizeof(int) + 8};
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- 6. headers made from a referrer ---------------------------------------------------------

// A header over the elements of a typed matrix made without a copy (a row of
// it, a copy of it, an expression over it and another) refers to what the
// typed matrix refers to, once the typed matrix itself is released: it is
// refused once a vector it views goes, and keeps a point it views alive.
std::vector<Row> madeFromReferrerRows() {
    const std::string typed = "A/cv::Mat_<double>@[" + vectors::kVecDouble + "]ConstRef,[bool]";
    const std::string cls = "cv::Mat_<double>";
    // Each list has the smaller value in three places: the element by element minimum is 1, 0, 2,
    // 8, 0, 1, with the 1, 2 and 8 at the front taken from others. The result of min below
    // therefore depends on both vectors.
    const std::vector<double> values = {3, 0, 2.5, 9, 0, 1}, others = {1, 4, 2, 8, 5, 7};
    const auto vectorOf = [](Scene& s, const std::vector<double>& v) -> const HArray& {
        return s.o.keepArray("double", make("V/double/createByData", {lit(HArray::numeric<double>(v, {1, v.size()}))}));
    };
    const Use typedSum = sumThrough("A/cv::_InputArray@[" + cls + "]ConstRef");
    const std::vector<std::size_t> freed = {values.size() * sizeof(double), 2 * values.size() * sizeof(double),
                                            sizeof(std::vector<double>), sizeof(cv::Point_<double>)};
    std::vector<Row> rows;
    struct Made {
        std::string name;
        // Makes the header under test from the bound typed matrix; equal below makes its
        // counterpart from a plain matrix of the same values, and the two must pick the same
        // elements.
        std::function<HArray(const HArray& typed)> make;
        std::function<cv::Mat(const cv::Mat& equal)> equal;
    };
    // A matrix over a vector of six is a column, so row 3 is the single element 9, and its sum is
    // 9 against 15.5 for the whole copy.
    const std::vector<Made> made = {
        {"MF/cv::Mat_<double>/row", [](const HArray& t) { return make("MF/cv::Mat_<double>/row@[int]#[cv::Mat_<double>]", {&t, lit(i64(3))}); },
         [](const cv::Mat& e) { return cv::Mat(e.row(3)); }},
        {"A/cv::Mat_<double> copy", [](const HArray& t) { return make("A/cv::Mat_<double>@[cv::Mat_<double>]ConstRef", {&t}); },
         [](const cv::Mat& e) { return e; }},
    };
    for (const Made& m : made) {
        Row row;
        row.name = m.name + " of a typed matrix over a vector";
        row.make = [=](Scene& s) {
            s.target = &vectorOf(s, values);
            // The 0 asks for no copy, so t views the vector's elements, and what is made from t
            // views them too.
            const HArray t = make(typed, {s.target, lit(i64(0))});
            s.equal = m.equal(cv::Mat(std::vector<double>(values), true));
            s.referrerClass = cls;
            s.referrer = m.make(t);
            // Released before the first use, so the header can't lean on the typed matrix and has
            // to be tied to the vector.
            libtest::release(cls, t);
        };
        row.ends = {deleteOf("double", After::Refused),
                    appendsThatMove("double", [](Scene&) { return valueOf<double>(5); }, After::Refused)};
        row.uses = {typedSum};
        row.freed = freed;
        rows.push_back(std::move(row));
    }
    // A matrix that a proxy over a vector of bool gives is a copy of its own
    // (the vector's elements are bits, which no header views): it stays
    // served once the vector goes.
    {
        Row row;
        row.name = "MF/cv::_InputArray/getMat of a proxy over a vector of bool";
        row.make = [](Scene& s) {
            // The vector object lands in a freed block, whose bytes past its
            // fields are what the allocator left there.
            { const HeapTakenBack recycled({sizeof(std::vector<bool>)}); }
            const std::vector<bool> bits = {true, false, true, true, false};
            s.target = &s.o.keepArray(
                "bool", make("V/bool/createByData", {lit(HArray::numeric<bool>(std::vector<bool>(bits), {1, bits.size()}))}));
            const HArray p = make("A/cv::_InputArray@[" + vectors::kVecBool + "]ConstRef", {s.target});
            // OpenCV copies the bits into a matrix with its own data, so s.equal stays good after
            // the local vector goes. Three of the five bits are set.
            s.equal = cv::_InputArray(bits).getMat();
            s.referrerClass = "cv::Mat";
            s.referrer = make(kGetMat, {&p, lit(i64(-1))});
            libtest::release("cv::_InputArray", p);
        };
        row.ends = {deleteOf("bool", After::AsBefore)};
        row.uses = {sumThrough("A/cv::_InputArray@[cv::Mat]ConstRef")};
        // Five bits fit in one 64-bit word, which is the vector's whole storage.
        row.freed = {sizeof(std::vector<bool>), sizeof(std::uint64_t)};
        rows.push_back(std::move(row));
    }
    // The smaller of two typed matrices over two vectors, waiting to be
    // computed: its dot product computes it without changing it. A proxy
    // built over the expression computes it into the expression itself (the
    // library turns it into the identity expression of its result), which
    // then views only data of its own.
    for (bool computed : {false, true}) {
        const std::string dot = "MF/cv::MatExpr/dot@[cv::Mat]ConstRef#[double]";
        const std::string proxy = "A/cv::_InputArray@[cv::MatExpr]ConstRef";
        Row row;
        row.name = computed ? "F/cv::min of two typed matrices over vectors, computed by a proxy over it"
                            : "F/cv::min of two typed matrices over vectors";
        row.make = [=](Scene& s) {
            s.target = &vectorOf(s, values);
            s.second = &vectorOf(s, others);
            // Both are made without a copy, so the expression built over them refers to two
            // vectors at once, and the loss of either one has to count.
            const HArray a = make(typed, {s.target, lit(i64(0))}), b = make(typed, {s.second, lit(i64(0))});
            s.equal = cv::min(cv::Mat(std::vector<double>(values), true), cv::Mat(std::vector<double>(others), true));
            s.referrerClass = "cv::MatExpr";
            s.referrer = make("F/cv::min@[cv::Mat]ConstRef,[cv::Mat]ConstRef#[cv::MatExpr]", {&a, &b});
            libtest::release(cls, a);
            libtest::release(cls, b);
            // The proxy is released at once because just its side effect is wanted: building it
            // leaves the result inside s.referrer. This has to be done while both vectors are
            // alive.
            if (computed) libtest::release("cv::_InputArray", make(proxy, {&s.referrer}));
        };
        const After after = computed ? After::AsBefore : After::Refused;
        // One end for each operand. Before the expression is computed, deleting either vector is
        // enough to refuse it; afterwards neither matters.
        row.ends = {deleteOf("double", after),
                    {"V/double/delete of the other vector", [](Scene& s) { s.o.releaseNow(*s.second); }, after,
                     [](const Scene& s) {
                         return "the vector of double at " + hexAddress(vectorIn(*s.second)) +
                                ", which is gone: its host-side array was deleted";
                     }}};
        if (computed) {
            // The sum goes through a proxy, which computes the expression into itself. It is
            // therefore kept out of the other row, whose expression must stay uncomputed for its
            // ends to be refused.
            row.uses = {sumThrough(proxy)};
        } else {
            const Use weighted = {
                "MF/cv::MatExpr/dot", dot, 0,
                [dot](Scene& s) {
                    // The weights 1 to 6 form a column like the expression, as dot needs. Over 1,
                    // 0, 2, 8, 0, 1 they give 1 + 0 + 6 + 32 + 0 + 6 = 45, and a changed order
                    // would change the result.
                    const HArray& weights =
                        s.o.keep("cv::Mat", hostimages::matrixOf<double>(cv::Mat(cv::Matx61d(1, 2, 3, 4, 5, 6))));
                    return single(s, call(dot, {&s.referrer, &weights}), numberOf);
                },
                [](Scene& s) { return num(s.equal.dot(cv::Mat(cv::Matx61d(1, 2, 3, 4, 5, 6)))); }};
            row.uses = {weighted};
        }
        row.freed = freed;
        rows.push_back(std::move(row));
    }
    // A copy of a typed matrix over an owned point keeps the point.
    {
        Row row;
        row.name = "A/cv::Mat_<double> copy of a typed matrix over an owned point";
        row.make = [=](Scene& s) {
            s.target = &s.o.make("cv::Point_<double>", "A/cv::Point_<double>@[double],[double]",
                                 {lit(HArray::scalar<double>(4)), lit(HArray::scalar<double>(-1.5))});
            // No copy is made, so t views the two coordinates inside the point and has to keep the
            // point alive.
            const HArray t = make("A/cv::Mat_<double>@[cv::Point_<double>]ConstRef,[bool]", {s.target, lit(i64(0))});
            s.equal = cv::Mat(cv::Point2d(4, -1.5), true);
            s.referrerClass = cls;
            s.referrer = make("A/cv::Mat_<double>@[cv::Mat_<double>]ConstRef", {&t});
            // With t gone and then the point's own handle released, the copied header is what
            // still holds the point. Its sum stays 4 - 1.5 = 2.5.
            libtest::release(cls, t);
        };
        row.ends = {releaseOf("cv::Point_<double>", After::AsBefore)};
        row.uses = {typedSum};
        row.freed = freed;
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- the cases ---------------------------------------------------------------------------

TEST_F(Referrers, ProxiesOverAHostVectorAnswerAsOpenCVWhileItLives) { run(hostVectorRows(), false); }
// Builds its rows anew instead of sharing them with the test above, so neither test depends on the
// other having run or on their order.
TEST_F(Referrers, ProxiesOverAHostVectorAreRefusedOnceItIsDeletedAndFollowItsAppends) { run(hostVectorRows(), true); }

TEST_F(Referrers, ProxiesOverABorrowedMatrixAnswerAsOpenCVWhileItLives) { run(borrowedMatrixRows(), false); }
TEST_F(Referrers, ProxiesOverABorrowedMatrixAreRefusedOnceItGoes) { run(borrowedMatrixRows(), true); }

TEST_F(Referrers, TypedMatricesOverAVectorOrAPointAnswerAsOpenCVWhileItLives) { run(typedMatrixRows(), false); }
// One table mixes both outcomes: uncopied matrices over a vector or an array element are refused,
// while copies and matrices over an owned point are served as before.
TEST_F(Referrers, TypedMatricesOverAVectorOrAPointAreRefusedOnceItGoesOrKeepAnOwnedPoint) {
    run(typedMatrixRows(), true);
}

TEST_F(Referrers, IteratorsAnswerAsOpenCVWhileTheirMatrixLives) { run(iteratorRows(), false); }
// No refusal is expected in this table: its ends release the matrix's handle, and the iterators
// hold on to the matrix.
TEST_F(Referrers, IteratorsKeepTheirMatrixAlive) { run(iteratorRows(), true); }

TEST_F(Referrers, CopiedSizeRecordsAnswerAsOpenCVWhileTheirMatrixLives) { run(sizeRecordRows(), false); }
// Covers the release of the matrix and, for the three-dimensional rows, the change of shape that
// leaves the matrix alive but replaces its sizes.
TEST_F(Referrers, CopiedSizeRecordsAreRefusedOnceTheirMatrixOrItsSizesGo) { run(sizeRecordRows(), true); }

TEST_F(Referrers, HeadersMadeFromAReferrerAnswerAsOpenCVWhileItsTargetLives) { run(madeFromReferrerRows(), false); }
// Refused where the header still views a vector, served as before where it has data of its own or
// holds the point.
TEST_F(Referrers, HeadersMadeFromAReferrerFollowItsTarget) { run(madeFromReferrerRows(), true); }

}  // namespace QX_UNIT
}  // namespace
