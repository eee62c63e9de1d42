// The sequence's objects that keep their inputs (sequence.hpp): matchers,
// elements of arrays of matchers and trainers given views, used, copied and
// held in arrays that appends move.
#include "records/sequence.hpp"

namespace records_sequences {

// What object `k` keeps: the headers of its collection.
std::vector<int>& Sequence::keptBy(const Keeper& k) {
    if (k.of == Keeper::Held) return matchers_[static_cast<std::size_t>(k.at)].kept;
    if (k.of == Keeper::Trainer) return trainers_[static_cast<std::size_t>(k.at)].kept;
    return matcherArrays_[static_cast<std::size_t>(k.at)].elements[k.index];
}

std::string Sequence::nameOf(const Keeper& k) const {
    if (k.of == Keeper::Held) return "matcher " + std::to_string(k.at);
    if (k.of == Keeper::Trainer) return "trainer " + std::to_string(k.at);
    return "matcher " + std::to_string(k.index) + " of array of matchers " + std::to_string(k.at);
}

// The handle a use of it reads: its own, or one of the element taken now.
HArray Sequence::handleOf(const Keeper& k) {
    if (k.of == Keeper::Held) return matchers_[static_cast<std::size_t>(k.at)].handle;
    if (k.of == Keeper::Trainer) return trainers_[static_cast<std::size_t>(k.at)].handle;
    HArray index = i64(static_cast<long long>(k.index));
    return served("V/cv::BFMatcher/getElem", {&matcherArrays_[static_cast<std::size_t>(k.at)].container, &index});
}

// Every object that keeps what it is given, live.
std::vector<Keeper> Sequence::keepers() const {
    std::vector<Keeper> all;
    for (std::size_t m = 0; m < matchers_.size(); ++m)
        if (matchers_[m].live) all.push_back({Keeper::Held, static_cast<int>(m)});
    for (std::size_t a = 0; a < matcherArrays_.size(); ++a)
        if (matcherArrays_[a].live)
            for (std::size_t i = 0; i < matcherArrays_[a].elements.size(); ++i)
                all.push_back({Keeper::Element, static_cast<int>(a), i});
    for (std::size_t t = 0; t < trainers_.size(); ++t)
        if (trainers_[t].live) all.push_back({Keeper::Trainer, static_cast<int>(t)});
    return all;
}

// A matcher, held or an element of an array of matchers.
bool Sequence::anyMatcherKeeper(Keeper& k) {
    std::vector<Keeper> all;
    for (const Keeper& x : keepers())
        if (x.of != Keeper::Trainer) all.push_back(x);
    if (all.empty()) return false;
    k = all[static_cast<std::size_t>(pick(static_cast<int>(all.size())))];
    return true;
}

// The first header whose view went among `kept`, or -1.
int Sequence::firstGone(const std::vector<int>& kept) const {
    for (int k : kept)
        if (gone(k)) return k;
    return -1;
}

// Headers of their own over the views of `kept`, as a copy of their object holds.
std::vector<int> Sequence::copiesOf(const std::vector<int>& kept) {
    std::vector<int> copies;
    for (int k : kept) copies.push_back(k < 0 ? -1 : copyOf(k));
    return copies;
}

// What a call that reads an object holding the headers `kept` (as input
// `input` of class `cls`) answered: served while every view it kept lives
// (true), refused naming the first that went, which the call meets.
bool Sequence::admitted(const testhost::CallResult& r, const std::vector<int>& kept, int input, const std::string& cls,
                        const std::string& what) {
    for (int k : kept) {
        if (k < 0) continue;
        headers_[static_cast<std::size_t>(k)].unmet = false;
        if (gone(k)) return expectGone(r, {goneOf(k, input, cls)}, what), false;
    }
    if (r.errorCalls != 0) return fail(what + " refused: " + r.errorMessage), false;
    return true;
}

// A use of object `k`: a matcher's emptiness, a trainer's count of
// descriptors, which read nothing it kept, served with OpenCV's answer
// whatever went; then a call that reads what it kept (a matcher's full
// clone, a trainer's descriptors), served while that lives.
void Sequence::use(const Keeper& k) {
    const HArray h = handleOf(k);
    if (!h) return;
    const bool trainer = k.of == Keeper::Trainer;
    const testhost::CallResult r = call(trainer ? kTrainerCount : kMatcherEmpty, {&h});
    if (r.errorCalls != 0 || r.outputs.empty())
        return fail("a use of " + nameOf(k) + ", which reads nothing it kept, is not served: " + r.errorMessage);
    const long long direct = trainer ? objectAt<cv::BOWTrainer>(addressOf(h)).descriptorsCount()
                                     : objectAt<cv::DescriptorMatcher>(addressOf(h)).empty();
    if (r.outputs[0].scalarValue<long long>() != direct)
        return fail("a use of " + nameOf(k) + " answers " + std::to_string(r.outputs[0].scalarValue<long long>()) + ", not " +
                    std::to_string(direct));
    const HArray full = i64(0);
    const testhost::CallResult read = trainer ? call(kTrainerDescriptors, {&h}) : call(kMatcherClone, {&h, &full});
    if (!admitted(read, keptBy(k), 0, trainer ? "cv::BOWTrainer" : "cv::DescriptorMatcher", "a read of what " + nameOf(k) + " kept"))
        return;
    if (!trainer && !read.outputs.empty()) served("D/cv::Ptr<cv::DescriptorMatcher>", {&read.outputs[0]});
}

bool Sequence::matcherKeeps() {
    const auto way = static_cast<Keep>(pick(3));
    Keeper target{};
    if (!anyMatcherKeeper(target)) return false;
    const int m = way == Keep::Vector ? -1 : anyMatrix();
    int i = -1;
    if (way == Keep::Vector) {
        // One with views three times in four where there is one.
        std::vector<int> arrays, viewing;
        for (std::size_t j = 0; j < arrays_.size(); ++j)
            if (arrays_[j].live && arrays_[j].vector && arrays_[j].matcher < 0 && arrays_[j].cls == &elementClasses()[0]) {
                arrays.push_back(static_cast<int>(j));
                if (!arrays_[j].views.empty()) viewing.push_back(static_cast<int>(j));
            }
        const std::vector<int>& from = !viewing.empty() && chance(75) ? viewing : arrays;
        if (from.empty()) return false;
        i = from[static_cast<std::size_t>(pick(static_cast<int>(from.size())))];
    } else if (m < 0) {
        return false;
    }
    const int k = m >= 0 ? handles_[static_cast<std::size_t>(m)].header : -1;
    const cv::Mat* matrix = m >= 0 ? &objectAt<cv::Mat>(addressOf(handles_[static_cast<std::size_t>(m)].handle)) : nullptr;
    if (way == Keep::Row && matrix->rows == 0) return false;
    const int row = way == Keep::Row ? pick(matrix->rows) : 0;
    const std::string of = way == Keep::Vector ? "array " + std::to_string(i)
                           : way == Keep::Row  ? "row " + std::to_string(row) + " of handle " + std::to_string(m)
                                               : "handle " + std::to_string(m);
    noteWay(kKeepWays[static_cast<std::size_t>(way)], of + " to " + nameOf(target));
    // The proxy, over the handle, a row of it or the array.
    HArray rowHandle;
    std::vector<int> given;
    testhost::CallResult in;
    if (way == Keep::Vector) {
        const Array& a = arrays_[static_cast<std::size_t>(i)];
        in = call(kMatsInput, {&a.container});
        for (std::size_t j = 0; j < countOf(a); ++j) given.push_back(slotOf(i, j));
    } else {
        const HArray& source = handles_[static_cast<std::size_t>(m)].handle;
        if (way == Keep::Row) {
            HArray at = i64(row);
            const testhost::CallResult r = call("MF/cv::Mat/row@[int]#[cv::Mat]", {&source, &at});
            const std::string what = "a row of " + describe(static_cast<std::size_t>(m));
            if (gone(k)) return expectGone(r, {goneOf(k, 0, "cv::Mat")}, what), true;
            if (!r.ok()) return fail(what + " refused: " + r.errorMessage), true;
            rowHandle = r.outputs[0];
            in = call(kMatInput, {&rowHandle});
        } else {
            in = call(kMatInput, {&source});
            if (gone(k))
                return expectGone(in, {goneOf(k, 0, "cv::Mat")}, "a proxy over " + describe(static_cast<std::size_t>(m))), true;
        }
        given.push_back(k);
    }
    if (!in.ok()) {
        if (rowHandle) silent("D/cv::Mat", {&rowHandle});
        return fail("a proxy to add refused: " + in.errorMessage), true;
    }
    HArray self = handleOf(target);
    const testhost::CallResult r = call(kMatcherAdd, {&self, &in.outputs[0]});
    std::vector<int>& kept = keptBy(target);
    const std::vector<std::string> gones =
        way == Keep::Vector ? goneViews(arrays_[static_cast<std::size_t>(i)], 1, "cv::_InputArray") : std::vector<std::string>();
    // An add reads nothing the matcher kept: only what it is given decides.
    if (!gones.empty()) {
        expectGone(r, gones, "an add of array " + std::to_string(i));
    } else if (r.errorCalls != 0) {
        fail("an add to " + nameOf(target) + " refused: " + r.errorMessage);
    } else {
        // A row views the whole buffer its matrix was made over, as its matrix does.
        for (int g : given) kept.push_back(viewing(g) ? copyOf(g) : -1);
    }
    silent("D/cv::_InputArray", {&in.outputs[0]});
    if (rowHandle) silent("D/cv::Mat", {&rowHandle});
    return true;
}

bool Sequence::makeTrainer() {
    note(std::to_string(trainers_.size()));
    HArray type = i64(cv::TermCriteria::COUNT), count = i64(5), epsilon = libtest::f64(0);
    HArray criteria = served("A/cv::TermCriteria@[int],[int],[double]", {&type, &count, &epsilon});
    if (!criteria) return true;
    HArray clusters = i64(2), attempts = i64(1), flags = i64(cv::KMEANS_PP_CENTERS);
    HArray made = served(kTrainerNew, {&clusters, &criteria, &attempts, &flags});
    if (made) trainers_.push_back({made});
    silent("D/cv::TermCriteria", {&criteria});
    return true;
}

// A trainer's add of a matrix handle: one OpenCV takes (not empty, of the
// first's columns and type), whose view lives three times in four where
// there is one. The trainer is read first, then the matrix.
bool Sequence::trainerKeeps() {
    const int t = any(trainers_);
    if (t < 0) return false;
    const std::vector<cv::Mat>& has =
        objectAt<cv::BOWTrainer>(addressOf(trainers_[static_cast<std::size_t>(t)].handle)).getDescriptors();
    const auto fits = [&](const Handle& h) {
        if (h.kind != Kind::Over && h.kind != Kind::Reached && h.kind != Kind::Given) return false;
        const cv::Mat& m = objectAt<cv::Mat>(addressOf(h.handle));
        return !m.empty() && (has.empty() || (m.cols == has[0].cols && m.type() == has[0].type()));
    };
    const int live = anyHandle([&](const Handle& h) { return fits(h) && !gone(h.header); });
    const int m = live >= 0 && chance(75) ? live : anyHandle(fits);
    if (m < 0) return false;
    note("handle " + std::to_string(m) + " to " + std::to_string(t));
    const int k = handles_[static_cast<std::size_t>(m)].header;
    Trainer& x = trainers_[static_cast<std::size_t>(t)];
    const testhost::CallResult r = call(kTrainerAdd, {&x.handle, &handles_[static_cast<std::size_t>(m)].handle});
    // An add reads nothing the trainer kept: only what it is given decides.
    if (gone(k)) return expectGone(r, {goneOf(k, 1, "cv::Mat")}, describe(static_cast<std::size_t>(m))), true;
    if (r.errorCalls != 0) return fail("an add to trainer " + std::to_string(t) + " refused: " + r.errorMessage), true;
    x.kept.push_back(viewing(k) ? copyOf(k) : -1);
    return true;
}

bool Sequence::useKeeper() {
    const auto of = static_cast<Keeper::Of>(pick(3));
    std::vector<Keeper> all;
    for (const Keeper& k : keepers())
        if (k.of == of) all.push_back(k);
    if (all.empty()) return false;
    const Keeper k = all[static_cast<std::size_t>(pick(static_cast<int>(all.size())))];
    noteWay(kUseWays[static_cast<std::size_t>(of)], nameOf(k));
    use(k);
    return true;
}

// A copy of a matcher keeps what its source kept; a source whose view
// went is refused.
bool Sequence::copyMatcher() {
    const int m = any(matchers_);
    if (m < 0) return false;
    note(std::to_string(m));
    const testhost::CallResult r = call(kMatcherCopy, {&matchers_[static_cast<std::size_t>(m)].handle});
    if (!admitted(r, matchers_[static_cast<std::size_t>(m)].kept, 0, "cv::BFMatcher", "a copy of matcher " + std::to_string(m)))
        return true;
    Matcher copy{r.outputs[0]};
    copy.kept = copiesOf(matchers_[static_cast<std::size_t>(m)].kept);
    matchers_.push_back(std::move(copy));
    return true;
}

bool Sequence::makeMatchers() {
    const std::size_t n = 1 + static_cast<std::size_t>(pick(2));
    note(std::to_string(n) + " matchers");
    HArray sizes = i64row({static_cast<long long>(n)});
    HArray made = served("V/cv::BFMatcher/createBySize", {&sizes});
    if (made) matcherArrays_.push_back({made, std::vector<std::vector<int>>(n)});
    return true;
}

bool Sequence::changeMatchers() {
    const auto way = static_cast<Change>(pick(3));
    const int a = any(matcherArrays_);
    if (a < 0) return false;
    MatcherArray& x = matcherArrays_[static_cast<std::size_t>(a)];
    const int m = any(matchers_);
    const std::size_t n = x.elements.size();
    if ((way == Change::Set && (m < 0 || n == 0)) || (way == Change::Take && n == 0)) return false;
    const std::size_t at = way == Change::Set ? static_cast<std::size_t>(pick(static_cast<int>(n))) : n;
    noteWay(kMatchersWays[static_cast<std::size_t>(way)],
            std::to_string(a) + (way == Change::Take ? "" : (m >= 0 ? " from matcher " + std::to_string(m) : " a default one")) +
                (way == Change::Set ? " at " + std::to_string(at) : ""));
    if (way == Change::Take) {
        // A last element whose view went is not copied out (as an array of
        // matrices refuses one): refused, and the array keeps it.
        const testhost::CallResult r = call("V/cv::BFMatcher/removeLast", {&x.container});
        if (!admitted(r, x.elements.back(), 0, "cv::BFMatcher", "removeLast of array of matchers " + std::to_string(a)) ||
            r.outputs.empty())
            return true;
        const HArray copy = r.outputs[0];
        Matcher taken{copy};
        taken.kept = copiesOf(x.elements.back());
        x.elements.pop_back();
        matchers_.push_back(std::move(taken));
        return true;
    }
    if (m < 0) {
        silent("V/cv::BFMatcher/append", {&x.container});
        x.elements.emplace_back();
        return true;
    }
    const Matcher& source = matchers_[static_cast<std::size_t>(m)];
    HArray index = i64(static_cast<long long>(at));
    const testhost::CallResult r = way == Change::Append
                                       ? call("V/cv::BFMatcher/append", {&x.container, &source.handle})
                                       : call("V/cv::BFMatcher/setElem", {&x.container, &index, &source.handle});
    if (!admitted(r, source.kept, way == Change::Append ? 1 : 2, "cv::BFMatcher", "a copy of matcher " + std::to_string(m)))
        return true;
    std::vector<int> copies = copiesOf(source.kept);
    if (way == Change::Append)
        x.elements.push_back(std::move(copies));
    else
        x.elements[at] = std::move(copies);
    return true;
}

}  // namespace records_sequences
