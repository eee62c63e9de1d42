/*
 * Gives the interface's classes and enumerations their host names, decides which classes get
 * host-side arrays, and spells C++ types as the keys or the host write them. name must run first,
 * because the array names and the type lookups read the maps it fills; arrays then settles which
 * classes have arrays and which operations those offer. buildInformation writes the class array
 * names and the installation paths into the document. checkNames reads those array names back, so
 * it belongs after buildInformation, and throws on a clash or on a reference to a name nothing
 * bears.
 */
#include "document/HostNames.hpp"

#include <clang/AST/DeclTemplate.h>

#include <stdexcept>

#include "defdoc/first_document.hpp"
#include "defdoc/host_names.hpp"
#include "document/BuiltinNames.hpp"
#include "document/Scopes.hpp"

namespace bindgen::annotation {

using namespace clang;
namespace dd = quilix::defdoc;

namespace {

// The folders of the installation that the build information's paths name
// after their five parent-folder steps.
constexpr std::string_view kInstallation = "../../../../../toolbox/opencv/";
// The host release the document is generated for.
constexpr std::string_view kQuilixVersion = "R2026b";

// The order here is the order in which arrays lists a class's operations; it leaves out entries by
// comparing these strings.
const std::vector<std::string> kClassArrayOps = {"delete", "createBySize", "append", "removeLast",
                                                 "getElem", "setElem",      "updateQDA"};

}  // namespace

void HostNames::name() {
    // Classes come first: an enumeration nested in a class takes its prefix from classNames_, and
    // nameEnums checks for clashes against the class names.
    nameClasses();
    nameEnums();
}

// From the classes' C++ text as the keys write it: a nested class by its
// enclosing classes' names.
void HostNames::nameClasses() {
    // Maps each host name to the C++ text it came from, so that the error can name both classes.
    std::map<std::string, std::string> seen;
    for (const Interface::Record& r : in_.records()) {
        if (!in_.contains(r.rd)) continue;
        const std::string& t = in_.text(r.rd);
        std::vector<dd::NameComponent> components;
        for (std::string& part : dd::splitQualifiedName(t)) components.push_back({std::move(part), {}});
        std::size_t k = components.size();
        // Walks outward through the enclosing classes while k moves back from the last component.
        // For cv::Outer::Inner, Inner is index 2 and Outer index 1; the namespace is no RecordDecl
        // and ends the walk, so cv never gets a typedef name.
        for (const RecordDecl* x = r.rd; x && k > 0; x = dyn_cast<RecordDecl>(x->getDeclContext())) {
            if (const std::string* td = in_.typedefName(x->getCanonicalDecl())) components[k - 1].typedefName = *td;
            --k;
        }
        const std::string name = dd::classHostName(components);
        if (auto [it, fresh] = seen.emplace(name, t); !fresh)
            throw std::runtime_error("host name " + name + " of both " + it->second + " and " + t);
        classNames_[r.rd] = name;
    }
}

void HostNames::nameEnums() {
    std::set<std::string> seen;
    // Seeded with the class names, so an enumeration cannot take the name of a class either.
    for (const auto& [rd, name] : classNames_) seen.insert(name);
    for (const Scopes::Enum& e : scopes_.enums()) {
        if (!scopes_.interfaceEnum(e.ed->getCanonicalDecl())) continue;
        const std::string in = enclosingHostName(e.ed->getDeclContext());
        const std::string name = dd::enumHostName(in, e.ed->getName().str());
        if (!seen.insert(name).second) throw std::runtime_error("host name " + name + " given twice");
        enumNames_[e.ed->getCanonicalDecl()] = name;
    }
}

// The host name of what encloses an enumeration: its class's host name or
// its namespace path; empty where neither is in the interface.
std::string HostNames::enclosingHostName(const DeclContext* dc) const {
    dc = enclosing(dc);
    if (auto* rd = dyn_cast<RecordDecl>(dc)) {
        // A class without a host name gives an empty prefix, which is why the classes must be
        // named before this is called.
        auto it = classNames_.find(rd->getCanonicalDecl());
        return it == classNames_.end() ? "" : it->second;
    }
    if (auto* ns = dyn_cast<NamespaceDecl>(dc)) return dd::functionHostName(ns->getQualifiedNameAsString());
    return std::string(dd::kHostPrefix);
}

// The class whose host-side array an argument, result or member of this
// type needs: the pointee of a pointer, the element of a vector.
const CXXRecordDecl* HostNames::arrayCause(QualType t) const {
    // For const std::vector<C>& the reference is dropped and the element C is the cause; for C* it
    // is C as well. A plain C or C& needs no array and gives null, and so does C**, whose pointee
    // is no class.
    t = t.getNonReferenceType();
    if (t->isPointerType()) t = t->getPointeeType();
    else if (const auto* spec = dyn_cast_or_null<ClassTemplateSpecializationDecl>(t->getAsCXXRecordDecl());
             spec && spec->getName() == "vector" && spec->isInStdNamespace() && spec->getTemplateArgs().size() > 0 &&
             spec->getTemplateArgs()[0].getKind() == TemplateArgument::Type)
        t = spec->getTemplateArgs()[0].getAsType();
    else
        return nullptr;
    const CXXRecordDecl* rd = t->getAsCXXRecordDecl();
    return rd && in_.contains(rd->getCanonicalDecl()) ? rd : nullptr;
}

// A destructible class of the interface gets host-side arrays when an
// argument, result or data member in the interface needs one; an abstract
// class's array can only be deleted and updated, a class with a constructor
// in the interface whose parameters are all optional can also be created by
// size, every other gets the element operations without creation by size.
void HostNames::arrays() {
    // Both sets hold canonical declarations and must be complete before the second loop, because
    // any match can be the one that makes a class need an array.
    std::set<const Decl*> caused, allDefaulted;
    for (const Match& m : in_.matches()) {
        if (!m.matched || !m.decl) continue;
        const Family f = m.key->family;
        if (auto* fd = dyn_cast<FunctionDecl>(m.decl); fd && (f == Family::A || f == Family::MF || f == Family::F)) {
            for (const ParmVarDecl* p : fd->parameters())
                if (const CXXRecordDecl* c = arrayCause(p->getOriginalType())) caused.insert(c->getCanonicalDecl());
            // A constructor has no result of its own to look at; its parameters were handled
            // above.
            if (!isa<CXXConstructorDecl>(fd))
                if (const CXXRecordDecl* c = arrayCause(fd->getReturnType())) caused.insert(c->getCanonicalDecl());
            if (isa<CXXConstructorDecl>(fd) && m.record) {
                // Stays true for a constructor without parameters. C() and C(int n = 0) both allow
                // creation by size, while C(int n, int m = 0) does not.
                bool all = true;
                for (const ParmVarDecl* p : fd->parameters()) all = all && p->hasDefaultArg();
                if (all) allDefaulted.insert(m.record->getCanonicalDecl());
            }
        }
        if (auto* vd = dyn_cast<ValueDecl>(m.decl); vd && f == Family::DMG)
            if (const CXXRecordDecl* c = arrayCause(vd->getType())) caused.insert(c->getCanonicalDecl());
    }
    for (const Interface::Record& r : in_.records()) {
        if (!in_.contains(r.rd)) continue;
        const CXXRecordDecl* def = r.rd->getDefinition();
        // caused is searched with r.rd itself, so the records must hold canonical declarations.
        if (!def || !destructible(def) || !caused.count(r.rd)) continue;
        withArrays_.insert(r.rd);
        // Checked only for classes that really get an array; other classes may lack assignment.
        if (!assignable(def)) throw std::runtime_error("class " + in_.text(r.rd) + " has host-side arrays but is not assignable");
        std::vector<std::string>& ops = arrayOps_[r.rd];
        for (const std::string& op : kClassArrayOps) {
            // An abstract class ends up with delete and updateQDA. A concrete class gets all seven
            // operations, or six without createBySize when no matched constructor can be called
            // without arguments.
            if (def->isAbstract() && op != "delete" && op != "updateQDA") continue;
            if (op == "createBySize" && !allDefaulted.count(r.rd)) continue;
            ops.push_back(op);
        }
    }
}

// Returns the type as the keys spell it, or an empty string when it has no such spelling. outer
// matters only for strings: the short std::string stands at the top level, and the full libc++
// template name inside a vector.
std::string HostNames::keyType(QualType t, bool outer) const {
    t = t.getUnqualifiedType();
    if (std::string f = fundamentalName(t); !f.empty()) return f;
    const QualType c = t.getCanonicalType().getUnqualifiedType();
    if (auto* et = c->getAs<clang::EnumType>()) {
        const EnumDecl* ed = et->getDecl();
        if (!scopes_.interfaceEnum(ed->getCanonicalDecl())) return {};
        const std::string in = in_.enclosingText(ed->getDeclContext());
        return in.empty() ? ed->getName().str() : in + "::" + ed->getName().str();
    }
    const auto* rd = c->getAsCXXRecordDecl();
    if (!rd) return {};
    if (isStdRecord(rd, "basic_string"))
        return outer ? "std::string"
                     : "std::__1::basic_string<char, std::__1::char_traits<char>, std::__1::allocator<char>>";
    if (isStdRecord(rd, "vector")) {
        const auto* spec = dyn_cast<ClassTemplateSpecializationDecl>(rd);
        if (!spec || spec->getTemplateArgs().size() < 1) return {};
        // An element without a spelling leaves the whole vector without one. If the element is
        // spelled int, the result is std::__1::vector<int, std::__1::allocator<int>>.
        const std::string e = keyType(spec->getTemplateArgs()[0].getAsType(), false);
        if (e.empty()) return {};
        return "std::__1::vector<" + e + ", std::__1::allocator<" + e + ">>";
    }
    if (auto it = in_.texts().find(rd->getCanonicalDecl()); it != in_.texts().end()) return it->second;
    return {};
}

// An empty result means there is no host-side array for this element; FunctionStatuses::valueForm
// then treats a vector of it as unable to cross.
std::string HostNames::arrayOfElement(QualType e) const {
    // outer is true so that a string element compares as the short std::string, not the long
    // template name.
    const std::string k = keyType(e, true);
    for (const auto& a : dd::kFundamentalArrays)
        if (a.cppElemType == k) return std::string(a.name);
    const auto* rd = e.getCanonicalType()->getAsCXXRecordDecl();
    if (rd && hasArray(rd->getCanonicalDecl())) return dd::classArrayHostName(classNames_.at(rd->getCanonicalDecl()));
    return {};
}

// Gives the host's name for a type, where keyType gives the C++ one. An enumeration or class that
// name did not name yields an empty string.
std::string HostNames::hostTypeOf(QualType t) const {
    t = t.getCanonicalType().getUnqualifiedType();
    if (const std::string f = fundamentalName(t); !f.empty()) return hostNumericType(f);
    if (auto* et = t->getAs<clang::EnumType>()) {
        auto it = enumNames_.find(et->getDecl()->getCanonicalDecl());
        return it == enumNames_.end() ? "" : it->second;
    }
    if (const auto* rd = t->getAsCXXRecordDecl()) {
        if (isStdRecord(rd, "basic_string")) return "string";
        auto it = classNames_.find(rd->getCanonicalDecl());
        return it == classNames_.end() ? "" : it->second;
    }
    return {};
}

void HostNames::buildInformation(Id build, const std::vector<Id>& classOrder, const std::vector<std::string>& headers) const {
    DocumentView& doc = in_.doc();
    // The array names are derived from the name already stored on each class annotation and keep
    // the order the caller gives.
    for (Id a : classOrder) doc.text(build, "classArrays", dd::classArrayHostName(doc.textOf(a, "name")));
    for (const std::string& h : headers) doc.text(build, "headers", std::string(kInstallation) + h);
    doc.text(build, "includePaths", std::string(kInstallation) + "include");
    doc.text(build, "includePaths", std::string(kInstallation) + "extern/include");
    doc.text(build, "location", std::string(kInstallation) + "+internal/maci64");
    // Only libData entries already in the document get the version, so they must be added before
    // this call.
    for (Id lib : doc.children(build, "libData")) doc.text(lib, "quilixVersion", kQuilixVersion);
}

// The host names are formed by their rules and all distinct: classes,
// enumerations, the function type and the host-side arrays, and no free
// function of the interface bears one of their names; every host name that
// an argument, result, member or base refers to is one of them.
void HostNames::checkNames(Id build) const {
    DocumentView& doc = in_.doc();
    std::map<std::string, std::string> names;  // host name -> what bears it
    auto add = [&](const std::string& name, const std::string& what) {
        if (auto [it, fresh] = names.emplace(name, what); !fresh)
            throw std::runtime_error("host name " + name + " of both " + it->second + " and " + what);
    };
    for (const auto& [rd, name] : classNames_) add(name, "class " + in_.text(rd));
    for (const auto& [ed, name] : enumNames_) add(name, "enumeration " + cast<EnumDecl>(ed)->getQualifiedNameAsString());
    for (const std::string& a : doc.texts(build, "classArrays")) add(a, "class array");
    for (Id f : doc.children(build, "fundamentalArrays")) {
        const std::string elem = doc.textOf(f, "cppElemType");
        // Recomputes the name from the element type instead of trusting the stored one; the class
        // array names above are only tested for clashes.
        if (doc.textOf(f, "name") != dd::fundamentalArrayHostName(elem))
            throw std::runtime_error("fundamental array " + elem + " is not named by its rule");
        add(doc.textOf(f, "name"), "fundamental array " + elem);
    }
    for (Id fta : doc.children(build, "functionTypes")) {
        const std::string cpp = doc.textOf(fta, "cppName");
        // Splits at the last separator: cv::cuda::Stream::StreamCallback gives the class text
        // cv::cuda::Stream and the type name StreamCallback. If no class has that text, in stays
        // empty and the test below throws.
        const auto cut = cpp.rfind("::");
        std::string in;
        for (const auto& [rd, t] : in_.texts())
            if (t == cpp.substr(0, cut)) in = classNames_.at(rd);
        if (in.empty() || doc.textOf(fta, "name") != dd::functionTypeHostName(in, cpp.substr(cut + 2)))
            throw std::runtime_error("function type " + cpp + " is not named by its rule");
        add(doc.textOf(fta, "name"), "function type " + cpp);
    }
    for (const Decl* d : in_.functions())
        if (auto* fd = dyn_cast<FunctionDecl>(d); fd && !isa<CXXMethodDecl>(fd)) {
            // Only looked up, never added to names, because overloads of a free function share one
            // host name and would otherwise clash with each other.
            const std::string n = dd::functionHostName(fd->getQualifiedNameAsString());
            if (names.count(n)) throw std::runtime_error("free function " + n + " bears the name of " + names.at(n));
        }
    std::string unknown;
    doc.visit(
        [&](Id o) {
            const std::string& t = doc.typeName(o);
            if (t != "kxAnnotation.Argument" && t != "kxAnnotation.VariableAnnotation" &&
                t != "kxAnnotation.BaseClassAnnotation")
                return;
            std::vector<std::string> refs = doc.texts(o, "kxType");
            for (const std::string& v : doc.texts(o, "validTypes")) refs.push_back(v);
            // Only names with the vorn. prefix must be borne by something; built-in host types
            // such as string pass. The size test stops the list growing once it reaches 2000
            // characters, though the error is still thrown.
            for (const std::string& r : refs)
                if (r.rfind("vorn.", 0) == 0 && !names.count(r) && unknown.size() < 2000) unknown += "\n  " + r;
        },
        [](Id) {});
    if (!unknown.empty()) throw std::runtime_error("host names referred to but borne by nothing:" + unknown);
}

}  // namespace bindgen::annotation
