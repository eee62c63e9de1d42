// The sequence's sparse matrices (sequence.hpp): pools lent, grown and cut,
// nodes taken and removed, iterators advanced and released, owners
// released; lone objects; a proxy released.
#include "records/sequence.hpp"

namespace records_sequences {

// Builds the sparse matrix by way of a dense one of 2 to 6 rows and columns, which the library
// converts. The new entry in sparse_ is what the other sparse steps draw from.
bool Sequence::makeSparse() {
    const int rows = 2 + pick(5), cols = 2 + pick(5);
    cv::Mat dense = cv::Mat::zeros(rows, cols, CV_32F);
    // The cells are drawn with repeats, so at most half end up nonzero: a 2x3 matrix gets 3
    // writes, which may hit 1, 2 or 3 different cells. The values run from 1 to 9, since a zero
    // would make no node.
    for (int k = 0; k < rows * cols / 2; ++k) dense.at<float>(pick(rows), pick(cols)) = static_cast<float>(1 + pick(9));
    HArray d = hostimages::matrixOf<float>(dense);
    note(std::to_string(rows) + "x" + std::to_string(cols));
    HArray made = served("A/cv::SparseMat@[cv::Mat]ConstRef", {&d});
    if (made) sparse_.push_back({made});
    // The dense matrix goes at once, also where no sparse one was made: the conversion copies its
    // elements into nodes.
    silent("D/cv::Mat", {&d});
    return true;
}

const cv::SparseMat& Sequence::sparseAt(int s) const { return objectAt<cv::SparseMat>(addressOf(sparse_[static_cast<std::size_t>(s)].handle)); }

bool Sequence::lendHeader() {
    const int s = any(sparse_);
    if (s < 0) return false;
    note(std::to_string(s));
    lendHeaderOf(s);
    return true;
}

// Sparse matrix s's header and pool, taken anew.
void Sequence::lendHeaderOf(int s) {
    // Growing handles_ and pools_ below leaves this reference good, since it points into sparse_.
    Sparse& m = sparse_[static_cast<std::size_t>(s)];
    HArray h = served("DM/?get/cv::SparseMat/hdr", {&m.handle});
    // A matrix without a header gives a zero address. Nothing is recorded then, and the matrix
    // keeps the header and pool indices it had.
    if (!h || addressOf(h) == 0) return;
    Handle header{h, Kind::Header};
    header.parent = s;
    m.header = addHandle(std::move(header));
    // The pool is asked of the header's stored handle, not of h, so the header must be added
    // first. Its index into handles_ is kept because that vector may move when it grows.
    pools_.push_back(served("DM/?get/cv::SparseMat::Hdr/pool", {&handles_[static_cast<std::size_t>(m.header)].handle}));
    m.pool = static_cast<int>(pools_.size()) - 1;
}

// A matrix's pool lent through its header's handle, which still holds.
int Sequence::lentPool() {
    // The pool index is tested before the header's, because a lent pool implies that the header
    // index was set. The null test of hdr is needed as well: a matrix released by its own release
    // stays live here but has no header.
    std::vector<int> ready;
    for (std::size_t s = 0; s < sparse_.size(); ++s)
        if (sparse_[s].live && sparse_[s].pool >= 0 && handles_[static_cast<std::size_t>(sparse_[s].header)].live &&
            sparseAt(static_cast<int>(s)).hdr != nullptr)
            ready.push_back(static_cast<int>(s));
    return ready.empty() ? -1 : ready[static_cast<std::size_t>(pick(static_cast<int>(ready.size())))];
}

// Appends nodeSize zero bytes one at a time, so that the pool stays a whole number of nodes. The
// new node is in no bucket's chain, yet takeNode can pick it by its offset.
bool Sequence::growPool() {
    const int s = lentPool();
    if (s < 0) return false;
    const cv::SparseMat& sm = sparseAt(s);
    note(std::to_string(s) + " by a node");
    HArray zero = i64(0);
    for (std::size_t k = 0; k < sm.hdr->nodeSize; ++k)
        silent("V/unsigned char/append", {&pools_[static_cast<std::size_t>(sparse_[static_cast<std::size_t>(s)].pool)], &zero});
    return true;
}

// Cut back to whole nodes, one node at least: the nodes past its end go.
bool Sequence::cutPool() {
    const int s = lentPool();
    if (s < 0 || sparseAt(s).hdr->pool.size() <= sparseAt(s).hdr->nodeSize) return false;
    const cv::SparseMat& sm = sparseAt(s);
    const std::size_t nodes = sm.hdr->pool.size() / sm.hdr->nodeSize;
    // Keeps between one node and all of them. With 96 bytes and a nodeSize of 24 there are 4
    // nodes; a pick of 2 keeps 72 bytes and removes 24, while a pick of 3 removes nothing and
    // still counts as a step.
    const std::size_t keep = (1 + static_cast<std::size_t>(pick(static_cast<int>(nodes)))) * sm.hdr->nodeSize;
    note(std::to_string(s) + " to " + std::to_string(keep) + " bytes");
    // The size is read again from the matrix on each turn, so the loop follows what the removals
    // did to the real pool.
    while (sm.hdr->pool.size() > keep)
        silent("V/unsigned char/removeLast", {&pools_[static_cast<std::size_t>(sparse_[static_cast<std::size_t>(s)].pool)]});
    return true;
}

bool Sequence::clearSparse() {
    const int s = any(sparse_);
    if (s < 0) return false;
    note(std::to_string(s));
    silent("MF/cv::SparseMat/clear#[void]", {&sparse_[static_cast<std::size_t>(s)].handle});
    return true;
}

bool Sequence::copySparse() {
    const int s = any(sparse_), other = any(sparse_);
    // Copying a matrix into itself is left out. With no matrix at all both draws are negative, and
    // the first test covers them.
    if (s < 0 || other == s) return false;
    note(std::to_string(other) + " into " + std::to_string(s));
    // Set before the call and kept whether or not the copy is refused.
    sparse_[static_cast<std::size_t>(s)].headerEnd = End::PointersChanged;
    // A header whose pool the host cut may be one the library cannot walk: refused.
    (void)call("MF/cv::SparseMat/copyTo@[cv::SparseMat]Ref#[void]",
               {&sparse_[static_cast<std::size_t>(other)].handle, &sparse_[static_cast<std::size_t>(s)].handle});
    return true;
}

// A matrix with a node past its pool's first.
int Sequence::withNodes() {
    const int s = any(sparse_);
    if (s < 0) return -1;
    const cv::SparseMat& sm = sparseAt(s);
    // One matrix is drawn and only that one judged, so -1 does not mean that no matrix has nodes.
    // The pool's first node is a placeholder, as offset 0 stands for no node, hence the demand for
    // two.
    return sm.hdr != nullptr && sm.hdr->pool.size() >= 2 * sm.hdr->nodeSize ? s : -1;
}

bool Sequence::takeNode() {
    const int s = withNodes();
    if (s < 0) return false;
    const cv::SparseMat& sm = sparseAt(s);
    const std::size_t nodes = sm.hdr->pool.size() / sm.hdr->nodeSize;
    // Offsets are whole nodes past the placeholder: with 3 nodes of 24 bytes the pick gives 24 or
    // 48. withNodes ensures at least 2 nodes, so the pick has a choice of at least one.
    HArray at = i64(static_cast<long long>((1 + static_cast<std::size_t>(pick(static_cast<int>(nodes) - 1))) * sm.hdr->nodeSize));
    note(std::to_string(s) + " at " + std::to_string(at.scalarValue<long long>()));
    HArray n = served(kNodeOf, {&sparse_[static_cast<std::size_t>(s)].handle, &at});
    if (n) {
        Handle node{n, Kind::Node};
        node.parent = s;
        (void)addHandle(std::move(node));
    }
    return true;
}

bool Sequence::removeNode() {
    const int s = withNodes();
    if (s < 0) return false;
    const cv::SparseMat& sm = sparseAt(s);
    // Takes the first bucket in use. Its entry is the offset of the chain's first node, which has
    // no predecessor, so prev is 0. A table with empty buckets only makes the step return false,
    // before anything is noted.
    for (std::size_t b = 0; b < sm.hdr->hashtab.size(); ++b)
        if (sm.hdr->hashtab[b] != 0) {
            HArray hidx = i64(static_cast<long long>(b)), nidx = i64(static_cast<long long>(sm.hdr->hashtab[b])), prev = i64(0);
            note(std::to_string(s) + " bucket " + std::to_string(b));
            // A cut pool's chains may leave it: refused.
            (void)call("MF/cv::SparseMat/removeNode@[unsigned long],[unsigned long],[unsigned long]#[void]",
                       {&sparse_[static_cast<std::size_t>(s)].handle, &hidx, &nidx, &prev});
            return true;
        }
    return false;
}

bool Sequence::makeIterator() {
    const int s = any(sparse_);
    if (s < 0) return false;
    note(std::to_string(s));
    // A header whose pool the host cut may be one the library cannot walk: refused.
    const testhost::CallResult r = call("MF/cv::SparseMat/begin#[cv::SparseMatIterator]", {&sparse_[static_cast<std::size_t>(s)].handle});
    // A refusal still counts as a step taken, so the checks run after it.
    if (!r.ok()) return true;
    Handle iterator{r.outputs[0], Kind::Iterator};
    iterator.parent = s;
    (void)addHandle(std::move(iterator));
    return true;
}

int Sequence::anyIterator() {
    return anyHandle([](const Handle& h) { return h.kind == Kind::Iterator; });
}

bool Sequence::iteratorNode() {
    const int it = anyIterator();
    if (it < 0) return false;
    note(std::to_string(it));
    const testhost::CallResult r = call("MF/cv::SparseMatIterator/node#[cv::SparseMat::Node]Ptr", {&handles_[static_cast<std::size_t>(it)].handle});
    if (r.ok() && addressOf(r.outputs[0]) != 0) {
        Handle n{r.outputs[0], Kind::Node};
        n.parent = handles_[static_cast<std::size_t>(it)].parent;
        // Ties the node to its iterator: it ends with the iterator, and outlasts a release of the
        // matrix's own handle while the iterator is held.
        n.iterator = it;
        (void)addHandle(std::move(n));
    }
    return true;
}

bool Sequence::iteratorPastEnd() {
    const int it = anyIterator();
    if (it < 0) return false;
    note(std::to_string(it));
    silent("MF/cv::SparseMatConstIterator/seekEnd#[void]", {&handles_[static_cast<std::size_t>(it)].handle});
    return true;
}

void Sequence::releaseIteratorAt(int it) {
    silent("D/cv::SparseMatIterator", {&handles_[static_cast<std::size_t>(it)].handle});
    handles_[static_cast<std::size_t>(it)].live = false;
    // Nodes taken straight from the matrix carry no iterator index and stay live.
    for (Handle& n : handles_)
        if (n.iterator == it) n.live = false;
}

bool Sequence::releaseIterator() {
    const int it = anyIterator();
    if (it < 0) return false;
    note(std::to_string(it));
    releaseIteratorAt(it);
    return true;
}

// The kind is tested along with the parent because parent indexes different lists: sparse_ for
// nodes, headers and iterators, but handles_ for members and typed matrices. Iterators are left
// live.
void Sequence::headerAndNodesGo(int s) {
    for (Handle& x : handles_)
        if ((x.kind == Kind::Node || x.kind == Kind::Header) && x.parent == s) x.live = false;
}

// Only the matrix's header goes. The entry in sparse_ stays live, so later steps may draw it again
// and must allow for a null hdr.
bool Sequence::releaseSparseItself() {
    const int s = any(sparse_);
    if (s < 0) return false;
    note(std::to_string(s));
    sparse_[static_cast<std::size_t>(s)].headerEnd = End::Released;
    silent("MF/cv::SparseMat/release#[void]", {&sparse_[static_cast<std::size_t>(s)].handle});
    headerAndNodesGo(s);
    return true;
}

bool Sequence::releaseSparse() {
    const int s = any(sparse_);
    if (s < 0) return false;
    note(std::to_string(s));
    // Its iterators first, or left: an iterator keeps its matrix alive,
    // and the nodes taken through it with it.
    if (chance(50))
        for (std::size_t k = 0; k < handles_.size(); ++k)
            if (handles_[k].kind == Kind::Iterator && handles_[k].parent == s && handles_[k].live)
                releaseIteratorAt(static_cast<int>(k));
    silent("D/cv::SparseMat", {&sparse_[static_cast<std::size_t>(s)].handle});
    sparse_[static_cast<std::size_t>(s)].live = false;
    // Nodes with an iterator are passed over: releaseIteratorAt has ended them already, or their
    // iterator still holds the matrix.
    for (Handle& x : handles_)
        if ((x.kind == Kind::Node || x.kind == Kind::Header) && x.parent == s && x.iterator < 0) x.live = false;
    return true;
}

bool Sequence::lone() {
    const ElementClass& cls = elementClasses()[static_cast<std::size_t>(pick(3))];
    note(cls.name);
    HArray h = served("A/" + cls.name, {});
    if (!h) return true;
    // Fills the new object with drawn content, so that later copies and comparisons have something
    // to tell apart.
    cls.fill(addressOf(h), pick(1000));
    (void)addHandle({h, Kind::Lone, &cls});
    return true;
}

bool Sequence::releaseLone() {
    const int h = anyHandle([](const Handle& x) { return x.kind == Kind::Lone; });
    if (h < 0) return false;
    note(std::to_string(h));
    silent("D/" + handles_[static_cast<std::size_t>(h)].cls->name, {&handles_[static_cast<std::size_t>(h)].handle});
    handles_[static_cast<std::size_t>(h)].live = false;
    return true;
}

void Sequence::releaseProxy(int p) {
    silent("D/" + proxies_[static_cast<std::size_t>(p)].cls, {&proxies_[static_cast<std::size_t>(p)].handle});
    proxies_[static_cast<std::size_t>(p)].live = false;
    // Only matrices reached through this proxy end here. Element handles taken from the same array
    // do not depend on it.
    for (Handle& x : handles_)
        if (x.kind == Kind::MatRef && x.proxy == p) x.live = false;
}

}  // namespace records_sequences
