#include "document/RecordAnnotations.hpp"

#include <clang/AST/DeclTemplate.h>

#include <stdexcept>

#include "defdoc/host_names.hpp"
#include "document/BuiltinNames.hpp"
#include "document/ClassComments.hpp"
#include "document/HostNames.hpp"
#include "document/TypeText.hpp"

namespace bindgen::annotation {

using namespace clang;
namespace dd = quilix::defdoc;

namespace {

// The lengths of our matrix-to-host image classes' pixel pointer, in the
// order of its dimensions (height x width x channels x dims3 x dims4).
const std::map<std::string, std::vector<std::string>> kPixelDimensions = {
    {"imageFromMat", {"height", "width", "channels"}},
    {"imageFromMat3D", {"height", "width", "channels", "dims3"}},
    {"imageFromMat4D", {"height", "width", "channels", "dims3", "dims4"}},
};

// The keys the model derives of one kind against the table's.
void compare(const std::string& what, const std::set<std::string>& derived, const std::set<std::string>& table) {
    std::string problems;
    std::size_t n = 0;
    for (const std::string& k : derived)
        if (!table.count(k) && n++ < 20) problems += "\n  derived, not in the table: " + k;
    for (const std::string& k : table)
        if (!derived.count(k) && n++ < 20) problems += "\n  in the table, not derived: " + k;
    if (n) throw std::runtime_error(what + " do not follow from the model (" + std::to_string(n) + "):" + problems);
}

}  // namespace

void RecordAnnotations::baseEntry(Id entry, const RecordDecl* owner, const RecordDecl* base, bool direct) {
    if (!in_.contains(owner->getCanonicalDecl())) return;
    bases_.push_back({entry, owner->getCanonicalDecl(), base->getCanonicalDecl(), direct});
}

void RecordAnnotations::member(Id m, const ValueDecl* d, std::size_t position) {
    DocumentView& doc = in_.doc();
    const Id a = doc.make("kxAnnotation.VariableAnnotation");
    const Id st = writeStatus(doc, a, "", false);
    doc.own(m, "Annotations", a);
    members_.push_back({m, a, st, d, position});
}

void RecordAnnotations::annotateClasses() {
    DocumentView& doc = in_.doc();
    std::set<std::string> derivedD, tableD;
    for (const std::string& k : in_.table())
        if (k.rfind("D/", 0) == 0) tableD.insert(k);
    for (const Interface::Record& r : in_.records()) {
        if (!in_.contains(r.rd)) continue;
        const Id a = r.annotation;
        const std::string& t = in_.text(r.rd);
        const std::string& name = names_.classHostName(r.rd);
        doc.text(a, "deallocatorPTKey", "D/" + t);
        comments_.describe(a, name + "    Representation of C++ class " + t + ".",
                           r.rd->getDefinition() ? r.rd->getDefinition() : r.rd);
        const CXXRecordDecl* def = r.rd->getDefinition();
        if (def && assignable(def)) doc.flag(a, "isAssignable");
        if (def && destructible(def)) {
            doc.flag(a, "isDestructible");
            derivedD.insert("D/" + t);
        }
        doc.text(a, "name", name);
        if (names_.hasArray(r.rd)) doc.flag(a, "needArray");
    }
    compare("destructor keys", derivedD, tableD);
}

void RecordAnnotations::annotateBases() {
    DocumentView& doc = in_.doc();
    for (const Base& b : bases_) {
        if (!in_.contains(b.owner)) continue;
        const Id a = doc.make("kxAnnotation.BaseClassAnnotation");
        if (b.direct && in_.contains(b.base)) {
            doc.flag(a, "inInterface");
            doc.text(a, "kxType", names_.classHostName(b.base));
        }
        doc.own(b.entry, "Annotations", a);
    }
}

// -- data members ---------------------------------------------------------------

// How a data member of an interface class crosses, from its type: by value
// (a number, Boolean, string, enumeration or interface class), as a
// standard vector, a pointer to an interface class, a fixed array of
// fundamental elements, or a pointer to fundamental data (of a length the
// headers state only for our pixel pointers). Anything else (untyped
// pointers, pointers to pointers, classes the interface lacks) is not
// supported.
RecordAnnotations::Form RecordAnnotations::memberForm(const ValueDecl* d) const {
    const QualType t = d->getType();
    const QualType c = t.getCanonicalType();
    if (c->isReferenceType()) return {};
    if (auto* a = dyn_cast<ConstantArrayType>(c.getTypePtr())) return fixedArrayForm(a);
    if (c->isPointerType()) return pointerForm(d, t, c->getPointeeType());
    if (const auto* rd = c->getAsCXXRecordDecl(); rd && isStdRecord(rd, "vector")) return vectorForm(rd, c);
    return byValueForm(t);
}

// A fixed array of fundamental elements.
RecordAnnotations::Form RecordAnnotations::fixedArrayForm(const ConstantArrayType* a) const {
    Form f;
    const std::string e = fundamentalName(a->getElementType());
    const std::string arr = names_.arrayOfElement(a->getElementType());
    if (e.empty() || arr.empty()) return f;
    f.fixed = static_cast<std::int64_t>(a->getSize().getZExtValue());
    f.cppType = "[" + e + "]Arr" + std::to_string(f.fixed);
    f.storage = "Array";
    f.shape = "Array";
    f.kxType = arr;
    f.validTypes = {arr, hostNumericType(e)};
    f.supported = f.inInterface = true;
    return f;
}

// A pointer (`t`, as declared) to fundamental data or to an interface class
// (`p`, canonical).
RecordAnnotations::Form RecordAnnotations::pointerForm(const ValueDecl* d, QualType t, QualType p) const {
    Form f;
    const bool constData = p.isConstQualified();
    const std::string word = constData ? "ConstPtr" : "Ptr";
    // Written through the declaration's own spelling, so that typedef
    // chains such as the 64-bit integers keep their words.
    QualType written = t;
    if (auto* pt = t->getAs<clang::PointerType>()) written = pt->getPointeeType();
    if (const std::string e = fundamentalName(written); !e.empty()) return fundamentalPointerForm(d, p, e, word);
    const auto* rd = p->getAsCXXRecordDecl();
    if (!rd || !names_.classNames().count(rd->getCanonicalDecl())) return f;
    f.cppType = "[" + in_.text(rd->getCanonicalDecl()) + "]" + word;
    f.storage = "Pointer";
    f.isConstData = constData;
    f.kxType = names_.classHostName(rd->getCanonicalDecl());
    f.validTypes = {f.kxType};
    if (const std::string arr = names_.arrayOfElement(p); !arr.empty()) f.validTypes.push_back(arr);
    f.supported = f.inInterface = true;
    return f;
}

// A pointer to fundamental data (`e` as the keys write it): of a length the
// host knows only for the pixel pointer of our matrix-to-host image classes.
RecordAnnotations::Form RecordAnnotations::fundamentalPointerForm(const ValueDecl* d, QualType p, const std::string& e,
                                                                  const std::string& word) const {
    Form f;
    const std::string arr = names_.arrayOfElement(p);
    if (arr.empty()) return f;
    f.cppType = "[" + e + "]" + word;
    f.storage = "Pointer";
    f.isConstData = p.isConstQualified();
    f.validTypes = {arr, hostNumericType(e)};
    f.supported = f.partial = true;
    const auto* owner = dyn_cast<CXXRecordDecl>(d->getDeclContext());
    auto dims = owner && owner->getDeclContext()->isTranslationUnit() ? kPixelDimensions.find(owner->getName().str())
                                                                     : kPixelDimensions.end();
    if (dims != kPixelDimensions.end() && d->getName() == "Ptr") {
        f.shape = "Array";
        f.kxType = hostNumericType(e);
        f.lengths = dims->second;
        f.inInterface = true;
    } else {
        f.shape = "Undefined";
        f.kxType = arr;
    }
    return f;
}

// A standard vector (`c`, canonical) of elements with a host-side array.
RecordAnnotations::Form RecordAnnotations::vectorForm(const CXXRecordDecl* rd, QualType c) const {
    Form f;
    const auto* spec = dyn_cast<ClassTemplateSpecializationDecl>(rd);
    if (!spec) return f;
    const std::string arr = names_.arrayOfElement(spec->getTemplateArgs()[0].getAsType());
    const std::string k = names_.keyType(c);
    if (arr.empty() || k.empty()) return f;
    f.cppType = "[" + k + "]";
    f.storage = "Vector";
    f.kxType = arr;
    f.validTypes = {arr};
    f.supported = f.inInterface = true;
    return f;
}

// A number, Boolean, string, enumeration or interface class by value.
RecordAnnotations::Form RecordAnnotations::byValueForm(QualType t) const {
    Form f;
    const std::string k = names_.keyType(t);
    const std::string host = names_.hostTypeOf(t);
    if (k.empty() || host.empty()) return f;
    const bool constant = t.isConstQualified();
    f.cppType = "[" + k + "]" + (constant ? "Const" : "");
    f.isConstData = constant;
    f.storage = "Value";
    f.kxType = host;
    f.validTypes = {host};
    if (host == "string") f.shape = "NullTerminated";
    f.supported = f.inInterface = true;
    return f;
}

const RecordAnnotations::Form& RecordAnnotations::memberFormCached(const ValueDecl* d) {
    auto it = formCache_.find(d);
    if (it == formCache_.end()) it = formCache_.emplace(d, memberForm(d)).first;
    return it->second;
}

// Whether the host may write a member: by value or a vector, not const, not
// static, of an assignable class where it is one, and no length of a pixel
// pointer (writing one would let the host describe a buffer larger than the
// one held).
bool RecordAnnotations::settable(const ValueDecl* d, const Form& f, const std::set<std::string>& lengths) const {
    if (!f.inInterface || isa<VarDecl>(d) || f.isConstData) return false;
    if (f.storage != "Value" && f.storage != "Vector") return false;
    if (const CXXRecordDecl* rd = d->getType()->getAsCXXRecordDecl(); rd && f.storage == "Value")
        if (!rd->hasDefinition() || !assignable(rd->getDefinition())) return false;
    return !lengths.count(d->getName().str());
}

void RecordAnnotations::annotateMembers() {
    std::set<std::string> derivedGet, derivedSet, tableGet, tableSet;
    for (const std::string& k : in_.table()) {
        if (k.rfind("DM/?get/", 0) == 0 || k.rfind("DM/static/?get/", 0) == 0) tableGet.insert(k);
        if (k.rfind("DM/?set/", 0) == 0 || k.rfind("DM/static/?set/", 0) == 0) tableSet.insert(k);
    }
    for (const Member& m : members_) annotateMember(m, derivedGet, derivedSet);
    compare("data-member read keys", derivedGet, tableGet);
    compare("data-member write keys", derivedSet, tableSet);
}

// One member's annotation, and the read and write keys it gives.
void RecordAnnotations::annotateMember(const Member& m, std::set<std::string>& derivedGet,
                                       std::set<std::string>& derivedSet) {
    DocumentView& doc = in_.doc();
    const ValueDecl* d = m.d;
    const auto* owner = cast<CXXRecordDecl>(d->getDeclContext());
    const std::string& cls = in_.text(owner->getCanonicalDecl());
    if (d->getAccess() == AS_private || d->getAccess() == AS_protected) {
        doc.word(m.status, "definitionStatus", "Inaccessible");
        return;
    }
    const Form f = memberForm(d);
    if (!f.supported) {
        doc.word(m.status, "definitionStatus", "Unsupported");
        return;
    }
    if (f.partial) doc.word(m.status, "definitionStatus", "PartiallySpecified");
    if (f.inInterface) doc.flag(m.status, "inInterface");
    const bool isStatic = isa<VarDecl>(d);
    const Id a = m.annotation;
    const std::string name = d->getName().str();
    doc.text(a, "cppPosition", std::to_string(m.position));
    doc.text(a, "cppSignature", std::string(isStatic ? "static " : "") + TypeText{in_.ctx()}.written(d->getType()) +
                                    " " + cls + "::" + name);
    doc.text(a, "cppType", f.cppType);
    comments_.describe(a,
                       f.validTypes.front() +
                           (f.isConstData ? "    read-only Data member of C++ class " : "    Data member of C++ class ") +
                           cls + ".",
                       d);
    if (f.fixed >= 0) {
        const Id dim = doc.make("kxAnnotation.FixedDimension");
        doc.integer(dim, "value", f.fixed);
        doc.own(a, "dimensions", dim);
    }
    for (const std::string& len : f.lengths) {
        const Id dim = doc.make("kxAnnotation.VariableDimension");
        std::size_t position = 0;
        for (const Member& other : members_)
            if (other.d->getDeclContext() == d->getDeclContext() && other.d->getName() == len) position = other.position;
        if (!position) throw std::runtime_error("no member " + len + " in " + cls);
        doc.integer(dim, "cppPosition", static_cast<std::int64_t>(position));
        doc.word(dim, "dimKind", "DataMember");
        doc.text(dim, "lengthVariableName", len);
        doc.text(dim, "kxType", "int32");
        doc.text(dim, "storage", "Value");
        doc.own(a, "dimensions", dim);
    }
    const std::string get = std::string(isStatic ? "DM/static/?get/" : "DM/?get/") + cls + "/" + name;
    const std::string set = std::string(isStatic ? "DM/static/?set/" : "DM/?set/") + cls + "/" + name;
    doc.text(a, "getterPTKey", get);
    if (f.isConstData) doc.flag(a, "isConstData");
    std::set<std::string> lengths;
    for (const Member& other : members_)
        if (other.d->getDeclContext() == d->getDeclContext()) {
            const Form of = other.d == d ? f : memberFormCached(other.d);
            lengths.insert(of.lengths.begin(), of.lengths.end());
        }
    const bool canWrite = settable(d, f, lengths);
    if (canWrite) doc.flag(a, "isSettable");
    doc.text(a, "kxType", f.kxType);
    doc.text(a, "setterPTKey", set);
    if (!f.shape.empty()) doc.text(a, "shape", f.shape);
    doc.text(a, "storage", f.storage);
    for (const std::string& v : f.validTypes) doc.text(a, "validTypes", v);
    if (f.inInterface) derivedGet.insert(get);
    if (canWrite) derivedSet.insert(set);
}

}  // namespace bindgen::annotation
