// The sequence's matrix headers over storage they do not own (sequence.hpp):
// vectors of double viewed by typed matrices and a sparse pool viewed, the
// headers reached again, given to matrices the library owns, put in arrays
// of matrices and given data of their own; what a use of a gone view says.
#include "records/sequence.hpp"

namespace records_sequences {

void Sequence::refresh(Doubles& d) {
    const auto* rep = reinterpret_cast<const std::uint64_t*>(readContainer(d.container).address);
    d.data = rep[0];
    d.count = static_cast<std::size_t>((rep[1] - rep[0]) / sizeof(double));
}

int Sequence::addHeader(MatrixHeader k) {
    headers_.push_back(std::move(k));
    return static_cast<int>(headers_.size()) - 1;
}

// A header of its own over the view of header `k`, as a copy of it takes.
int Sequence::copyOf(int k) { return addHeader(headers_[static_cast<std::size_t>(k)]); }

bool Sequence::viewing(int k) const { return k >= 0 && headers_[static_cast<std::size_t>(k)].over != MatrixHeader::Own; }

bool Sequence::gone(int k) const { return k >= 0 && headers_[static_cast<std::size_t>(k)].went; }

// The header of element `index` of array `array` where it views storage it does not own.
int Sequence::slotOf(int array, std::size_t index) const {
    const auto& views = arrays_[static_cast<std::size_t>(array)].views;
    const auto it = views.find(index);
    return it == views.end() ? -1 : it->second;
}

// The header a handle designates, where it is one the model follows.
int Sequence::headerOf(const Handle& h) const {
    if (h.header >= 0) return h.header;
    if ((h.kind == Kind::Element || h.kind == Kind::MatRef) && h.cls == &elementClasses()[0] && h.live)
        return slotOf(h.array, h.index);
    return -1;
}

void Sequence::addMatrix(const HArray& handle, Kind kind, const char* holder, int header) {
    Handle m{handle, kind};
    m.holder = holder;
    m.header = header;
    summed(addHandle(std::move(m)));
}

// Matrix handle `m` read whole once it was made or given data of its
// own (the steps after read its rows): the sum of what it views, or of
// its own data, as OpenCV sums the same header.
void Sequence::summed(int m) {
    const HArray& h = handles_[static_cast<std::size_t>(m)].handle;
    const testhost::CallResult r = sumOf(h);
    if (!r.ok()) return fail(describe(static_cast<std::size_t>(m)) + " not summed: " + r.errorMessage);
    const double got = r.outputs[0].scalarValue<double>(), sum = cv::sum(objectAt<cv::Mat>(addressOf(h)))[0];
    if (got != sum) fail(describe(static_cast<std::size_t>(m)) + " sums to " + std::to_string(got) + ", not " + std::to_string(sum));
}

// The refusal of a use of header `k`, as input `input` of class `cls`.
std::string Sequence::goneOf(int k, int input, const std::string& cls) const {
    const MatrixHeader& h = headers_[static_cast<std::size_t>(k)];
    return goneText(input, cls, h.storage, h.at, h.why);
}

// Those a proxy over array `a` may answer where headers of its elements saw their view go.
std::vector<std::string> Sequence::goneViews(const Array& a, int input, const std::string& cls) const {
    std::vector<std::string> texts;
    for (const auto& [at, k] : a.views) {
        if (!gone(k)) continue;
        const std::string t = goneOf(k, input, cls);
        if (std::find(texts.begin(), texts.end(), t) == texts.end()) texts.push_back(t);
    }
    return texts;
}

std::string Sequence::arrayGoneText(const Array& a, int input, const std::string& cls) {
    return goneText(input, cls, "vector of " + a.cls->name, readContainer(a.container).address, End::Deleted);
}

// `r` is one of the refusals `texts` (where more than one may be, counted).
void Sequence::expectGone(const testhost::CallResult& r, const std::vector<std::string>& texts, const std::string& what) {
    if (r.errorCalls == 1 && r.outputCalls == 0 && r.errorId == errors::kInterface &&
        std::find(texts.begin(), texts.end(), r.errorMessage) != texts.end()) {
        if (texts.size() > 1) ++corners_["a proxy over headers whose views went, naming one of them"];
        return;
    }
    fail(what + ", whose storage went, is " + (r.errorCalls == 0 ? "served" : "refused otherwise: " + r.errorMessage) +
         "; expected " + texts.front() + (texts.size() > 1 ? " (or " + texts.back() + ")" : ""));
}

// Header `k`'s storage ended with `e` (a deletion or release is met at
// once, a move or a cut at the next use of the header, which the checks
// make in the same step).
void Sequence::ended(MatrixHeader& k, End e) {
    if (k.went) return;
    k.went = true;
    k.why = e;
    k.unmet = e == End::Moved;
}

bool Sequence::makeDoubles() {
    std::vector<double> values(static_cast<std::size_t>(1 + pick(6)));
    for (double& v : values) v = pick(64) / 4.0;
    const HArray from = HArray::numeric<double>(values, {1, values.size()});
    note(std::to_string(values.size()) + " values");
    Doubles d{served("V/double/createByData", {&from})};
    if (!d.container) return true;
    refresh(d);
    doubles_.push_back(std::move(d));
    return true;
}

bool Sequence::appendDoubles() {
    const int d = any(doubles_);
    if (d < 0) return false;
    const int n = 1 + pick(4);
    note(std::to_string(d) + " by " + std::to_string(n));
    for (int k = 0; k < n; ++k) {
        const HArray v = libtest::f64(pick(64) / 4.0);
        silent("V/double/append", {&doubles_[static_cast<std::size_t>(d)].container, &v});
    }
    return true;
}

bool Sequence::cutDoubles() {
    const int d = any(doubles_);
    if (d < 0 || doubles_[static_cast<std::size_t>(d)].count == 0) return false;
    note(std::to_string(d));
    (void)served("V/double/removeLast", {&doubles_[static_cast<std::size_t>(d)].container});
    return true;
}

bool Sequence::deleteDoubles() {
    const int d = any(doubles_);
    if (d < 0) return false;
    note(std::to_string(d));
    silent("V/double/delete", {&doubles_[static_cast<std::size_t>(d)].container});
    doubles_[static_cast<std::size_t>(d)].live = false;
    return true;
}

// A typed matrix over a vector of double without a copy: it views the
// vector's elements (none where it has none).
bool Sequence::viewDoubles() {
    const int d = any(doubles_);
    if (d < 0) return false;
    const Doubles& v = doubles_[static_cast<std::size_t>(d)];
    HArray noCopy = i64(0);
    note("over " + std::to_string(d));
    HArray t = served(kTypedOverDoubles, {&v.container, &noCopy});
    if (!t) return true;
    MatrixHeader k;
    if (v.count > 0) {
        k.over = MatrixHeader::Doubles;
        k.source = d;
        k.data = v.data;
        k.end = v.data + v.count * sizeof(double);
        k.storage = "vector of double";
        k.at = readContainer(v.container).address;
    }
    addMatrix(t, Kind::Over, "cv::Mat_<double>", addHeader(std::move(k)));
    return true;
}

// A typed matrix over the pool a sparse matrix's header lends: the pool
// lent before, wherever its elements are now (the matrix's own calls may
// have moved them), or the header and the pool taken anew.
bool Sequence::viewPool() {
    const int s = any(sparse_);
    if (s < 0 || sparseAt(s).hdr == nullptr) return false;
    note("over the pool of " + std::to_string(s));
    const Sparse& m = sparse_[static_cast<std::size_t>(s)];
    if (m.pool < 0 || !handles_[static_cast<std::size_t>(m.header)].live || chance(25)) lendHeaderOf(s);
    const HArray& pool = pools_[static_cast<std::size_t>(sparse_[static_cast<std::size_t>(s)].pool)];
    const std::vector<uchar>& bytes = sparseAt(s).hdr->pool;
    HArray noCopy = i64(0);
    HArray t = served(kTypedOverPool, {&pool, &noCopy});
    if (!t) return true;
    MatrixHeader k;
    k.over = MatrixHeader::Pool;
    k.source = s;
    k.data = reinterpret_cast<std::uint64_t>(bytes.data());
    k.end = k.data + bytes.size();
    k.hdr = sparseAt(s).hdr;
    k.storage = "vector of unsigned char";
    k.at = readContainer(pool).address;
    addMatrix(t, Kind::Over, "cv::Mat_<unsigned char>", addHeader(std::move(k)));
    return true;
}

// A matrix handle, one whose view lives three times in four where there is one.
int Sequence::anyMatrix() {
    const auto matrix = [](const Handle& h) { return h.kind == Kind::Over || h.kind == Kind::Reached || h.kind == Kind::Given; };
    const int live = anyHandle([&](const Handle& h) { return matrix(h) && !gone(h.header); });
    return live >= 0 && chance(75) ? live : anyHandle(matrix);
}

bool Sequence::reach() {
    const auto way = static_cast<Reach>(pick(3));
    const int m = anyMatrix();
    if (m < 0 || (way != Reach::Proxy && objectAt<cv::Mat>(addressOf(handles_[static_cast<std::size_t>(m)].handle)).empty()))
        return false;
    noteWay(kReachWays[static_cast<std::size_t>(way)], "of handle " + std::to_string(m));
    const int k = handles_[static_cast<std::size_t>(m)].header;
    const HArray& source = handles_[static_cast<std::size_t>(m)].handle;
    testhost::CallResult r;
    if (way == Reach::Region) {
        HArray zero = i64(0);
        r = call("MF/cv::Mat/adjustROI@[int],[int],[int],[int]#[cv::Mat]Ref", {&source, &zero, &zero, &zero, &zero});
    } else {
        r = way == Reach::Proxy ? call(kMatOutput, {&source}) : call("MF/cv::Mat/t#[cv::MatExpr]", {&source});
        if (r.ok()) {
            kept_.push_back({way == Reach::Proxy ? "cv::_OutputArray" : "cv::MatExpr", r.outputs[0]});
            HArray whole = i64(-1);
            r = way == Reach::Proxy ? call(kGetMatRef, {&kept_.back().second, &whole})
                                    : call("DM/?get/cv::MatExpr/a", {&kept_.back().second});
        }
    }
    if (gone(k)) return expectGone(r, {goneOf(k, 0, "cv::Mat")}, describe(static_cast<std::size_t>(m))), true;
    if (!r.ok()) return fail(describe(static_cast<std::size_t>(m)) + " not reached: " + r.errorMessage), true;
    addMatrix(r.outputs[0], Kind::Reached, nullptr, way == Reach::Operand ? copyOf(k) : k);
    return true;
}

bool Sequence::give() {
    const auto way = static_cast<Give>(pick(3));
    const int m = anyMatrix();
    if (m < 0) return false;
    noteWay(kGiveWays[static_cast<std::size_t>(way)], "of handle " + std::to_string(m));
    const int k = handles_[static_cast<std::size_t>(m)].header;
    const HArray source = handles_[static_cast<std::size_t>(m)].handle;
    HArray rows = i64(2), cols = i64(3), type = i64(CV_64F);
    HArray target = served("A/cv::Mat@[int],[int],[int]", {&rows, &cols, &type});
    if (!target) return true;
    objectAt<cv::Mat>(addressOf(target)).setTo(pick(64) / 4.0);
    testhost::CallResult r;
    if (way == Give::AssignTo) {
        HArray sameType = i64(-1);
        r = call("MF/cv::Mat/assignTo@[cv::Mat]Ref,[int]#[void]", {&source, &target, &sameType});
    } else if (way == Give::Swap) {
        r = call(kCopy, {&source});
        if (r.ok()) {
            silent("F/cv::swap@[cv::Mat]Ref,[cv::Mat]Ref#[void]", {&target, &r.outputs[0]});
            addMatrix(r.outputs[0], Kind::Given, "cv::Mat", addHeader({}));
        }
    } else {
        HArray out = served(kMatOutput, {&target});
        r = call("MF/cv::_OutputArray/assign@[cv::Mat]ConstRef#[void]", {&out, &source});
        silent("D/cv::_OutputArray", {&out});
    }
    if (gone(k)) {
        expectGone(r, {goneOf(k, way == Give::Assign ? 1 : 0, "cv::Mat")}, describe(static_cast<std::size_t>(m)));
        silent("D/cv::Mat", {&target});
        return true;
    }
    if (r.errorCalls != 0) return fail(describe(static_cast<std::size_t>(m)) + "'s view not given: " + r.errorMessage), true;
    addMatrix(target, Kind::Given, "cv::Mat", copyOf(k));
    return true;
}

// Set as an element of a host-side array of matrices, or appended to one.
bool Sequence::putInArray() {
    const int m = anyMatrix(), i = anyArray(false, true, &elementClasses()[0]);
    if (m < 0 || i < 0) return false;
    const Array& a = arrays_[static_cast<std::size_t>(i)];
    const std::size_t n = countOf(a);
    const bool append = a.vector && (n == 0 || chance(50));
    if (!append && n == 0) return false;
    const std::size_t at = append ? n : static_cast<std::size_t>(pick(static_cast<int>(n)));
    note("handle " + std::to_string(m) + (append ? " appended to " : " set as ") + std::to_string(i) + "[" + std::to_string(at) + "]");
    const HArray& h = handles_[static_cast<std::size_t>(m)].handle;
    HArray index = i64(static_cast<long long>(at));
    copiedIn(append ? call("V/cv::Mat/append", {&a.container, &h}) : call("V/cv::Mat/setElem", {&a.container, &index, &h}), m, i,
             at, append ? 1 : 2);
    return true;
}

// Created with other sizes, or released: it depends on nothing then,
// whether its storage lives or went (neither reads what it views).
bool Sequence::ownData() {
    const int m = anyHandle([&](const Handle& h) {
        const int k = headerOf(h);
        return viewing(k) && headers_[static_cast<std::size_t>(k)].over != MatrixHeader::Points &&
               (h.kind != Kind::Element || arrays_[static_cast<std::size_t>(h.array)].matcher < 0);
    });
    if (m < 0) return false;
    const Handle& h = handles_[static_cast<std::size_t>(m)];
    const int k = headerOf(h);
    const bool create = chance(70);
    note((create ? "create of handle " : "release of handle ") + std::to_string(m));
    HArray rows = i64(1 + pick(3)), cols = i64(2 + pick(2)), type = i64(objectAt<cv::Mat>(addressOf(h.handle)).type());
    const testhost::CallResult r = create ? call("MF/cv::Mat/create@[int],[int],[int]#[void]", {&h.handle, &rows, &cols, &type})
                                          : call("MF/cv::Mat/release#[void]", {&h.handle});
    if (r.errorCalls != 0) return fail(describe(static_cast<std::size_t>(m)) + " not given data of its own: " + r.errorMessage), true;
    if (create) objectAt<cv::Mat>(addressOf(h.handle)).setTo(pick(64) / 4.0);
    if (h.header >= 0)
        headers_[static_cast<std::size_t>(k)] = {};
    else
        arrays_[static_cast<std::size_t>(h.array)].views.erase(h.index);
    summed(m);
    return true;
}

}  // namespace records_sequences
