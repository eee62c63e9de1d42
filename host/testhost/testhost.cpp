/*
 * Drives a loaded interface library from the host's side, using the qdaHost and qdaTest C
 * functions. Library yields a passthrough by key, HArray owns the handles that go in and come out,
 * and call() hands over inputs and gathers what the two callbacks report in a CallResult. The
 * struct helpers pack and unpack fixed field layouts on top of HArray. LiveCounts and LeakGuard
 * compare the counters before and after. A Library must outlive the passthroughs looked up in it.
 */
#include "testhost/testhost.hpp"

#include <dlfcn.h>

#include <sstream>

namespace testhost {

// ---- Library ----

Library::Library(const std::string& path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* e = dlerror();
        throw std::runtime_error(e ? e : ("cannot load " + path));
    }
    // Clears any older error, so that the text read after a failed dlsym belongs to that call.
    dlerror();
    void* sym = dlsym(handle_, "cppGetPassThrough");
    if (!sym) {
        const char* e = dlerror();
        // The text is copied before dlclose, which may overwrite the buffer dlerror points to.
        std::string msg = e ? e : ("no cppGetPassThrough in " + path);
        // The destructor does not run when a constructor throws, so the library is closed here.
        dlclose(handle_);
        throw std::runtime_error(msg);
    }
    getPassThrough_ = reinterpret_cast<void* (*)(const char*)>(sym);
}

// handle_ is never null here, as the constructor throws otherwise and a Library cannot be copied.
Library::~Library() { dlclose(handle_); }

PassThroughFn Library::lookup(const char* key) const {
    return reinterpret_cast<PassThroughFn>(getPassThrough_(key));
}

// ---- HArray ----

HArray::HArray(const HArray& other) : h_(other.h_ ? qdaHostRetain(other.h_) : nullptr) {}

HArray& HArray::operator=(const HArray& other) {
    // The temporary takes its new handle before the move assignment releases the old one, so the
    // array stays alive even if both handles designate it.
    if (this != &other) *this = HArray(other);
    return *this;
}

HArray& HArray::operator=(HArray&& other) noexcept {
    // Without this test a self-move would release the handle and then lose it.
    if (this != &other) {
        if (h_) qdaHostRelease(h_);
        h_ = other.h_;
        other.h_ = nullptr;
    }
    return *this;
}

HArray::~HArray() {
    if (h_) qdaHostRelease(h_);
}

HArray HArray::adopt(ArrayImpl* handle) noexcept {
    HArray a;
    a.h_ = handle;
    return a;
}

HArray HArray::retain(ArrayImpl* handle) {
    ArrayImpl* h = qdaHostRetain(handle);
    if (!h) throw std::invalid_argument("retain of a handle that is not live");
    return adopt(h);
}

ArrayImpl* HArray::release() noexcept {
    ArrayImpl* h = h_;
    h_ = nullptr;
    return h;
}

namespace {

// The empty product is 1, so no dimensions count as one element; {2, 3} gives 6 and {0, 3} gives
// 0.
std::size_t countOf(const std::vector<std::size_t>& dims) {
    std::size_t n = 1;
    for (std::size_t d : dims) n *= d;
    return n;
}

// The pointers are borrowed, not retained: the HArrays must stay alive until the host call that
// uses the list is over. A null entry, like an empty HArray, becomes a null handle.
std::vector<ArrayImpl*> handlesOf(const std::vector<const HArray*>& v) {
    std::vector<ArrayImpl*> h;
    h.reserve(v.size());
    for (const HArray* a : v) h.push_back(a ? a->get() : nullptr);
    return h;
}

// Turns the host's null answer into an exception; any other handle is owned by the result from
// here on.
HArray checked(ArrayImpl* h, const char* what) {
    if (!h) throw std::invalid_argument(std::string("host refused to create ") + what);
    return HArray::adopt(h);
}

}  // namespace

HArray HArray::fromValues(int type, const void* data, std::size_t count, const std::vector<std::size_t>& dims) {
    if (count != countOf(dims))
        throw std::invalid_argument("numeric: " + std::to_string(count) + " values for " +
                                    std::to_string(countOf(dims)) + " elements");
    return checked(qdaHostCreateNumeric(type, dims.data(), dims.size(), data), "a numeric array");
}

HArray HArray::str(const std::string& bytes) {
    return checked(qdaHostCreateString(bytes.data(), bytes.size()), "a string");
}

HArray HArray::cell(std::vector<std::size_t> dims, std::vector<const HArray*> elements) {
    // An empty list passes whatever the dimensions are and reaches the host as a null pointer. A
    // list that is not empty must match exactly: {2, 2} needs 4 entries.
    if (!elements.empty() && elements.size() != countOf(dims))
        throw std::invalid_argument("cell: " + std::to_string(elements.size()) + " elements for " +
                                    std::to_string(countOf(dims)));
    auto h = handlesOf(elements);
    return checked(qdaHostCreateCell(dims.data(), dims.size(), h.empty() ? nullptr : h.data()), "a cell array");
}

HArray HArray::structure(std::vector<std::size_t> dims, std::vector<std::string> names,
                         std::vector<const HArray*> values) {
    // Each element needs one value per name, so {1, 2} with 3 names takes 6 values, and field f of
    // element i is value i * 3 + f.
    if (!values.empty() && values.size() != countOf(dims) * names.size())
        throw std::invalid_argument("structure: " + std::to_string(values.size()) + " values for " +
                                    std::to_string(countOf(dims) * names.size()));
    // These point into the strings of names, which must not change before the host call returns.
    std::vector<const char*> n;
    for (const auto& s : names) n.push_back(s.c_str());
    auto h = handlesOf(values);
    return checked(qdaHostCreateStruct(dims.data(), dims.size(), n.data(), n.size(), h.empty() ? nullptr : h.data()),
                   "a struct array");
}

int HArray::type() const { return qdaHostType(h_); }

std::vector<std::size_t> HArray::dims() const {
    std::vector<std::size_t> d(qdaHostNumDims(h_));
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = qdaHostDim(h_, i);
    return d;
}

std::size_t HArray::numel() const { return qdaHostNumel(h_); }

// The storage still belongs to the array, so callers copy from it while this HArray holds its
// handle.
const void* HArray::dataOf(int type) const {
    if (!h_) throw std::runtime_error("empty HArray");
    const int t = qdaHostType(h_);
    if (t != type)
        throw std::runtime_error("type code " + std::to_string(t) + ", expected " + std::to_string(type));
    return qdaHostData(h_);
}

std::string HArray::string() const {
    // 5 is the int8 code of typeCode(). The length comes from numel(), so zero bytes inside the
    // text are kept.
    const auto* p = static_cast<const char*>(dataOf(5));
    return std::string(p, numel());
}

// The element arrives as a handle of its own, which the result releases; it is not tied to the
// life of this HArray.
HArray HArray::cellAt(std::size_t i) const {
    ArrayImpl* e = qdaHostCellElement(h_, i);
    if (!e) throw std::runtime_error("no cell element " + std::to_string(i) + " (type " + std::to_string(type()) + ")");
    return adopt(e);
}

HArray HArray::field(std::size_t i, const std::string& name) const {
    ArrayImpl* e = qdaHostField(h_, i, name.c_str());
    if (!e) throw std::runtime_error("no field '" + name + "' of element " + std::to_string(i));
    return adopt(e);
}

std::vector<std::string> HArray::fieldNames() const {
    std::vector<std::string> names(qdaHostNumFields(h_));
    for (std::size_t f = 0; f < names.size(); ++f) {
        // The host reports the length separately, so the name is copied without looking for a
        // terminator.
        std::size_t len = 0;
        const char* p = qdaHostFieldName(h_, f, &len);
        names[f].assign(p, len);
    }
    return names;
}

bool HArray::sameData(const HArray& other) const { return qdaHostSameData(h_, other.h_) != 0; }

// ---- handle and container structs ----

namespace {

void expectShape(const HArray& a, const std::vector<std::string>& names, const char* what) {
    if (a.type() != 24 || a.numel() != 1)
        throw std::runtime_error(std::string(what) + ": not a 1-by-1 struct (type " + std::to_string(a.type()) +
                                 ", " + std::to_string(a.numel()) + " elements)");
    const auto have = a.fieldNames();
    // Order counts as well as content: the same names in another order are refused, and the
    // message lists the fields found.
    if (have != names) {
        std::string list;
        for (const auto& n : have) list += (list.empty() ? "" : ",") + n;
        throw std::runtime_error(std::string(what) + ": fields " + list);
    }
}

template <class T>
T scalarField(const HArray& a, const char* name) {
    // Puts the field name before the reader's message, as in "classID: type code 3, expected 10"
    // for a double where a uint32 belongs.
    try {
        return a.field(0, name).scalarValue<T>();
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string(name) + ": " + e.what());
    }
}

// The makers pass their values in the order of these lists and the readers demand the same order,
// so a change here must be made in both.
const std::vector<std::string> kHandleFields{"address", "classID", "sharedPtrAddress", "sharedPtrClassID"};
const std::vector<std::string> kContainerFields{"address", "addressType", "dimensions", "classID"};

}  // namespace

HArray makeHandle(const HandleFields& f) {
    auto address = HArray::scalar<std::uint64_t>(f.address);
    auto classID = HArray::scalar<std::uint32_t>(f.classID);
    auto shared = HArray::scalar<std::uint64_t>(f.sharedPtrAddress);
    auto sharedClass = HArray::scalar<std::uint32_t>(f.sharedPtrClassID);
    // The struct shares the four arrays; the locals then release only their own handles.
    return HArray::structure({1, 1}, kHandleFields, {&address, &classID, &shared, &sharedClass});
}

HandleFields readHandle(const HArray& a) {
    expectShape(a, kHandleFields, "handle");
    return {scalarField<std::uint64_t>(a, "address"), scalarField<std::uint32_t>(a, "classID"),
            scalarField<std::uint64_t>(a, "sharedPtrAddress"), scalarField<std::uint32_t>(a, "sharedPtrClassID")};
}

HArray makeContainer(const ContainerFields& f) {
    auto address = HArray::scalar<std::uint64_t>(f.address);
    auto addressType = HArray::scalar<std::uint64_t>(f.addressType);
    // The dimensions become a row: three entries give 1-by-3, and none give 1-by-0, whose element
    // count of 0 still matches.
    auto dims = HArray::numeric<std::int64_t>(f.dimensions, {1, f.dimensions.size()});
    auto classID = HArray::scalar<std::uint32_t>(f.classID);
    return HArray::structure({1, 1}, kContainerFields, {&address, &addressType, &dims, &classID});
}

ContainerFields readContainer(const HArray& a) {
    expectShape(a, kContainerFields, "container");
    ContainerFields f;
    f.address = scalarField<std::uint64_t>(a, "address");
    f.addressType = scalarField<std::uint64_t>(a, "addressType");
    HArray dims = a.field(0, "dimensions");
    // Checked apart from the type, since values() would also accept a column and flatten it.
    if (dims.dims().size() != 2 || dims.dims()[0] != 1)
        throw std::runtime_error("container: dimensions is not 1-by-k");
    f.dimensions = dims.values<std::int64_t>();
    f.classID = scalarField<std::uint32_t>(a, "classID");
    return f;
}

// ---- calling ----

namespace {

// ctx is the CallResult that call() passed in. The library keeps its own handles, so each output
// is retained before it is stored. Null handles, or a null list with n above 0, are stored as
// empty HArrays to keep the positions.
void onOutput(void* ctx, int n, ArrayImpl** outs) {
    auto* r = static_cast<CallResult*>(ctx);
    try {
        // Counted first, so the call shows even if storing an output throws.
        ++r->outputCalls;
        for (int i = 0; i < n; ++i) {
            ArrayImpl* h = outs ? outs[i] : nullptr;
            r->outputs.push_back(HArray::adopt(h ? qdaHostRetain(h) : nullptr));
        }
    } catch (...) {
        // Called from the library: nothing may escape.
    }
}

void onError(void* ctx, const char* id, const char* message) {
    auto* r = static_cast<CallResult*>(ctx);
    try {
        ++r->errorCalls;
        // A later error replaces the texts of an earlier one, while errorCalls keeps the count.
        // Null texts become empty strings.
        r->errorId = id ? id : "";
        r->errorMessage = message ? message : "";
    } catch (...) {
    }
}

}  // namespace

CallResult call(PassThroughFn fn, std::vector<const HArray*> inputs) {
    if (!fn) throw std::invalid_argument("call: null passthrough");
    CallResult r;
    std::vector<ArrayImpl*> handed;
    // Room is made before the first retain, so that no push_back can throw and strand handles
    // already taken.
    handed.reserve(inputs.size());
    for (const HArray* in : inputs) handed.push_back(in && in->get() ? qdaHostRetain(in->get()) : nullptr);
    // The passthrough may overwrite its argument array; check the originals.
    std::vector<ArrayImpl*> args = handed;
    fn(&r, &onOutput, static_cast<int>(args.size()), args.data(), &onError);
    for (ArrayImpl* h : handed) {
        // A released handle can be asked about because its memory is kept for a while, so its
        // address is not soon reused for a new live handle. Whatever is still live was not
        // released by the passthrough.
        if (h && qdaTestIsLive(QDA_KIND_ARRAY, h)) {
            r.inputsReleased = false;
            qdaHostRelease(h);
        }
    }
    return r;
}

CallResult call(const Library& lib, const char* key, std::vector<const HArray*> inputs) {
    PassThroughFn fn = lib.lookup(key);
    if (!fn) throw std::runtime_error(std::string("no passthrough for key ") + key);
    return call(fn, std::move(inputs));
}

// ---- leak checks ----

LiveCounts LiveCounts::now() {
    LiveCounts c;
    // Each query takes the lock by itself, so the counts form one consistent snapshot only while
    // no other thread uses the library.
    for (int k = 0; k < QDA_KIND_COUNT; ++k) c.live[k] = qdaTestLive(k);
    c.badReleases = qdaTestBadReleases();
    c.badHandles = qdaTestBadHandles();
    return c;
}

std::string LeakGuard::check() const {
    // Indexed by kind number, so the order must follow the kinds, and a new kind needs a name or
    // its entry is null.
    static const char* const kNames[QDA_KIND_COUNT] = {"arrays", "references", "iterators",
                                                       "factories", "name lists", "buffers"};
    const LiveCounts now = LiveCounts::now();
    std::ostringstream out;
    auto item = [&](const char* name, std::size_t before, std::size_t after) {
        // A count that fell is reported too: resetting the controls after the snapshot can give
        // "bad releases: 1 -> 0".
        if (before == after) return;
        if (out.tellp() > 0) out << "; ";
        out << name << ": " << before << " -> " << after;
    };
    for (int k = 0; k < QDA_KIND_COUNT; ++k) item(kNames[k], start_.live[k], now.live[k]);
    item("bad releases", start_.badReleases, now.badReleases);
    item("bad handles", start_.badHandles, now.badHandles);
    return out.str();
}

}  // namespace testhost
