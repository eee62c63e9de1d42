#include "document/DefinitionModel.hpp"

#include <clang/AST/ASTContext.h>
#include <clang/AST/Attr.h>
#include <clang/AST/CXXInheritance.h>
#include <clang/AST/DeclCXX.h>
#include <clang/AST/DeclFriend.h>
#include <clang/AST/DeclTemplate.h>
#include <clang/AST/Expr.h>
#include <clang/AST/ExprCXX.h>
#include <clang/AST/RawCommentList.h>
#include <clang/AST/RecursiveASTVisitor.h>
#include <clang/Basic/TargetInfo.h>
#include <clang/Sema/Sema.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "document/ClassAnnotations.hpp"
#include "defdoc/files.hpp"
#include "defdoc/first_document.hpp"
#include "defdoc/host_names.hpp"
#include "defdoc/kv0_writer.hpp"
#include "defdoc/schema.hpp"
#include "defdoc/uuid.hpp"
#include "document/FunctionAnnotations.hpp"

namespace bindgen {

using namespace clang;
namespace dd = quilix::defdoc;

// ---- include log ------------------------------------------------------------

IncludeLog::File& IncludeLog::at(const FileEntry* fe) {
    auto it = index.find(fe);
    if (it != index.end()) return files[it->second];
    index.emplace(fe, files.size());
    files.emplace_back();
    files.back().entry = fe;
    return files.back();
}

bool IncludeLog::isUmbrella(const FileEntry* fe) const {
    return std::find(umbrella.begin(), umbrella.end(), fe) != umbrella.end();
}

void IncludeRecorder::FileChanged(SourceLocation loc, FileChangeReason reason, SrcMgr::CharacteristicKind kind,
                                  FileID) {
    if (reason != EnterFile) return;
    const FileEntry* fe = sm_.getFileEntryForID(sm_.getFileID(loc));
    if (!fe) return;
    if (!log_.mainFile) {
        log_.mainFile = fe;
        log_.umbrella.push_back(fe);
        return;
    }
    if (log_.isUmbrella(fe)) return;
    IncludeLog::File& f = log_.at(fe);
    if (f.path.empty()) f.path = sm_.getFileEntryRefForID(sm_.getFileID(loc))->getName().str();
    f.system = SrcMgr::isSystem(kind);
}

void IncludeRecorder::InclusionDirective(SourceLocation hash, const Token&, llvm::StringRef fileName, bool angled,
                                         CharSourceRange, const FileEntry* file, llvm::StringRef,
                                         llvm::StringRef, const Module*, SrcMgr::CharacteristicKind) {
    if (!file) return;
    const FileEntry* from = sm_.getFileEntryForID(sm_.getFileID(sm_.getExpansionLoc(hash)));
    const FileEntry* to = file;
    if (from == log_.mainFile) {
        // The synthetic source includes the umbrella header, which is not recorded.
        if (!log_.isUmbrella(to)) log_.umbrella.push_back(to);
        return;
    }
    if (log_.isUmbrella(to)) return;
    IncludeLog::File& f = log_.at(to);
    if (f.path.empty()) f.path = file->getName().str();
    if (log_.isUmbrella(from)) {
        if (!f.topLevel) log_.topLevel.push_back(to);
        f.topLevel = true;
        if (f.umbrellaName.empty()) f.umbrellaName = fileName.str();
        return;
    }
    if (!f.included) f.writtenName = fileName.str();
    f.included = true;
    f.angled = f.angled || angled;
    IncludeLog::File& src = log_.at(from);
    src.directives.push_back(fileName.str());
    if (std::find(src.includes.begin(), src.includes.end(), to) == src.includes.end()) src.includes.push_back(to);
}

namespace {

// ---- object store -----------------------------------------------------------

// Objects are created in the deterministic order of the walk; identifiers
// are drawn in that order from the seeded generator, so the same headers give
// the same document.
enum class VK : std::uint8_t { Text, Int, Bool, Word, Own, Ref };
struct Val {
    std::uint16_t prop;
    VK kind;
    std::int64_t v;
};
struct Obj {
    const dd::Type* type;
    std::vector<Val> vals;
    bool owned = false;
};

class Store {
public:
    explicit Store(const dd::Schema& s) : schema_(s) { strings_.emplace_back(); }

    std::uint32_t make(std::string_view type) {
        const dd::Type* t = schema_.find(type);
        if (!t) throw std::logic_error("no type " + std::string(type));
        objs_.push_back({t, {}, false});
        return static_cast<std::uint32_t>(objs_.size() - 1);
    }
    const std::string& typeName(std::uint32_t o) const { return objs_[o].type->name; }
    bool is(std::uint32_t o, std::string_view type) const { return objs_[o].type->name == type; }

    void text(std::uint32_t o, std::string_view p, std::string_view s) { add(o, p, VK::Text, intern(s)); }
    void integer(std::uint32_t o, std::string_view p, std::int64_t v) { add(o, p, VK::Int, v); }
    void flag(std::uint32_t o, std::string_view p, bool v = true) { add(o, p, VK::Bool, v); }
    void word(std::uint32_t o, std::string_view p, std::string_view w) { add(o, p, VK::Word, intern(w)); }
    void own(std::uint32_t o, std::string_view p, std::uint32_t child) {
        if (objs_[child].owned) throw std::logic_error("object owned twice: " + typeName(child));
        objs_[child].owned = true;
        add(o, p, VK::Own, child);
    }
    void ref(std::uint32_t o, std::string_view p, std::uint32_t target) { add(o, p, VK::Ref, target); }
    bool owned(std::uint32_t o) const { return objs_[o].owned; }
    bool has(std::uint32_t o, std::string_view p) const {
        const int k = prop(o, p);
        for (const Val& v : objs_[o].vals)
            if (v.prop == k) return true;
        return false;
    }
    // The object a single reference or containment names, or -1.
    std::int64_t target(std::uint32_t o, std::string_view p) const {
        const int k = prop(o, p);
        for (const Val& v : objs_[o].vals)
            if (v.prop == k && (v.kind == VK::Own || v.kind == VK::Ref)) return v.v;
        return -1;
    }
    std::size_t size() const { return objs_.size(); }
    std::string textOf(std::uint32_t o, std::string_view p) const {
        const int k = prop(o, p);
        for (const Val& v : objs_[o].vals)
            if (v.prop == k && v.kind == VK::Text) return strings_[v.v];
        return {};
    }
    std::vector<std::string> texts(std::uint32_t o, std::string_view p) const {
        std::vector<std::string> out;
        if (objs_[o].type->find(p) < 0) return out;
        const int k = prop(o, p);
        for (const Val& v : objs_[o].vals)
            if (v.prop == k && v.kind == VK::Text) out.push_back(strings_[v.v]);
        return out;
    }
    std::vector<std::uint32_t> children(std::uint32_t o, std::string_view p) const {
        std::vector<std::uint32_t> out;
        if (objs_[o].type->find(p) < 0) return out;
        const int k = prop(o, p);
        for (const Val& v : objs_[o].vals)
            if (v.prop == k && (v.kind == VK::Own || v.kind == VK::Ref)) out.push_back(static_cast<std::uint32_t>(v.v));
        return out;
    }
    // Puts the objects a property owns in this order.
    void reorder(std::uint32_t o, std::string_view p, const std::vector<std::uint32_t>& order) {
        const int k = prop(o, p);
        std::size_t i = 0;
        for (Val& v : objs_[o].vals)
            if (v.prop == k && v.kind == VK::Own) v.v = order.at(i++);
    }
    // Every object under `o` in the order write() writes them.
    template <class Enter, class Leave>
    void visit(std::uint32_t o, const Enter& enter, const Leave& leave) {
        enter(o);
        Obj& ob = objs_[o];
        std::stable_sort(ob.vals.begin(), ob.vals.end(), [](const Val& a, const Val& b) { return a.prop < b.prop; });
        for (std::size_t i = 0; i < objs_[o].vals.size(); ++i) {
            const Val v = objs_[o].vals[i];
            if (v.kind == VK::Own) visit(static_cast<std::uint32_t>(v.v), enter, leave);
        }
        leave(o);
    }

    // Writes the object under the property name (a root: empty name).
    void write(dd::Kv0Writer& w, std::uint32_t o, const std::string& property, const std::vector<dd::Uuid>& ids) {
        Obj& ob = objs_[o];
        if (property.empty())
            w.beginRoot(ob.type->name, ids[o]);
        else
            w.beginObject(property, ob.type->name, ids[o]);
        ++counts_[ob.type->name];
        std::stable_sort(ob.vals.begin(), ob.vals.end(), [](const Val& a, const Val& b) { return a.prop < b.prop; });
        for (const Val& v : ob.vals) {
            const std::string& name = ob.type->properties[v.prop].name;
            switch (v.kind) {
                case VK::Text: w.string(name, strings_[v.v]); break;
                case VK::Int: w.integer(name, v.v); break;
                case VK::Bool: w.boolean(name, v.v != 0); break;
                case VK::Word: w.word(name, strings_[v.v]); break;
                case VK::Own: write(w, static_cast<std::uint32_t>(v.v), name, ids); break;
                case VK::Ref:
                    w.reference(name, objs_[v.v].type->name, ids[v.v]);
                    ++references_;
                    break;
            }
        }
        w.endObject();
    }
    const std::map<std::string, std::uint64_t>& counts() const { return counts_; }
    std::uint64_t references() const { return references_; }

private:
    int prop(std::uint32_t o, std::string_view p) const {
        const int k = objs_[o].type->find(p);
        if (k < 0) throw std::logic_error(objs_[o].type->name + " has no property " + std::string(p));
        return k;
    }
    void add(std::uint32_t o, std::string_view p, VK kind, std::int64_t v) {
        objs_[o].vals.push_back({static_cast<std::uint16_t>(prop(o, p)), kind, v});
    }
    std::int64_t intern(std::string_view s) {
        auto it = stringIndex_.find(std::string(s));
        if (it != stringIndex_.end()) return it->second;
        strings_.emplace_back(s);
        stringIndex_.emplace(strings_.back(), strings_.size() - 1);
        return static_cast<std::int64_t>(strings_.size() - 1);
    }

    const dd::Schema& schema_;
    std::vector<Obj> objs_;
    std::vector<std::string> strings_;
    std::unordered_map<std::string, std::int64_t> stringIndex_;
    std::map<std::string, std::uint64_t> counts_;
    std::uint64_t references_ = 0;
};

using Id = std::uint32_t;
constexpr Id kNone = 0xffffffffu;

// The store as the class annotations see it.
class StoreView : public DocumentView {
public:
    StoreView(Store& s, std::vector<Id>& roots, std::function<std::string(SourceLocation)> path)
        : s_(s), roots_(roots), path_(std::move(path)) {}
    Id make(std::string_view type) override { return s_.make(type); }
    void text(Id o, std::string_view p, std::string_view v) override { s_.text(o, p, v); }
    void flag(Id o, std::string_view p) override { s_.flag(o, p); }
    void integer(Id o, std::string_view p, std::int64_t v) override { s_.integer(o, p, v); }
    void word(Id o, std::string_view p, std::string_view v) override { s_.word(o, p, v); }
    void own(Id o, std::string_view p, Id child) override { s_.own(o, p, child); }
    void ref(Id o, std::string_view p, Id target) override { s_.ref(o, p, target); }
    const std::string& typeName(Id o) const override { return s_.typeName(o); }
    bool has(Id o, std::string_view p) const override { return s_.has(o, p); }
    std::string textOf(Id o, std::string_view p) const override { return s_.textOf(o, p); }
    std::vector<std::string> texts(Id o, std::string_view p) const override { return s_.texts(o, p); }
    std::vector<Id> children(Id o, std::string_view p) const override { return s_.children(o, p); }
    void reorder(Id o, std::string_view p, const std::vector<Id>& order) override { s_.reorder(o, p, order); }
    void visit(const std::function<void(Id)>& enter, const std::function<void(Id)>& leave) override {
        for (Id r : roots_) s_.visit(r, enter, leave);
    }
    std::string filePath(SourceLocation loc) const override { return path_(loc); }

private:
    Store& s_;
    std::vector<Id>& roots_;
    std::function<std::string(SourceLocation)> path_;
};

// Text as the document can carry it: no carriage return, no blank or tab
// before a line feed, no control character but tab and line feed, valid UTF-8
// (anything else becomes U+FFFD). The only change made to the headers' text.
std::string normalised(llvm::StringRef in) {
    std::string out;
    out.reserve(in.size());
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            if (c == '\n') {
                while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
                out.push_back('\n');
            } else if (c >= 0x20 || c == '\t') {
                out.push_back(static_cast<char>(c));
            }
            ++i;
            continue;
        }
        std::size_t len = (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
        bool ok = len != 0 && i + len <= n;
        std::uint32_t cp = len == 2 ? (c & 0x1f) : len == 3 ? (c & 0x0f) : (c & 0x07);
        for (std::size_t k = 1; ok && k < len; ++k) {
            ok = (p[i + k] & 0xc0) == 0x80;
            cp = (cp << 6) | (p[i + k] & 0x3f);
        }
        static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        ok = ok && cp >= kMin[len] && cp <= 0x10ffff && !(cp >= 0xd800 && cp <= 0xdfff) && cp != 0xfffe &&
             cp != 0xffff;
        if (ok) {
            out.append(reinterpret_cast<const char*>(p + i), len);
            i += len;
        } else {
            out += "\xef\xbf\xbd";
            ++i;
        }
    }
    return out;
}

// ---- the model builder ------------------------------------------------------

class Builder {
public:
    Builder(CompilerInstance& ci, ASTContext& ctx, const IncludeLog& log, const std::vector<Match>& matches,
            const std::vector<std::string>& tableKeys)
        : ci_(ci), ctx_(ctx), sm_(ctx.getSourceManager()), log_(log), s_(dd::modelSchema()),
          view_(s_, roots_,
                [this](SourceLocation loc) {
                    const Id f = fileOf(loc);
                    return f == kNone ? std::string() : s_.textOf(f, "Path");
                }),
          annot_(ctx, view_, matches, tableKeys) {
        for (const Match& m : matches) {
            if (!m.matched) continue;
            if (m.record) interfaceClasses_.insert(m.record->getCanonicalDecl());
            // Constructor, method and free-function keys; destructor and
            // data-member keys belong to the class and member annotations.
            const Family f = m.key->family;
            if (m.decl && (f == Family::A || f == Family::MF || f == Family::F)) {
                keysOf_[m.decl->getCanonicalDecl()].push_back(m.key->text);
                matchOf_.emplace(m.decl->getCanonicalDecl(), &m);
            }
        }
    }

    void build();
    void tie(const std::vector<Match>& matches) {
        checkFunctionKeys(matches);
        // Host names, host-side arrays and statuses come first, and the
        // interface's items take the table's order, so that the function
        // annotations name and count what the document holds.
        annot_.prepare();
        followTableOrder();
        functionContents();
        annot_.finish(buildInfo_, compiledHeaders());
    }
    void write(const std::string& path);

private:
    // The headers of the compilation, the files the umbrella header
    // includes, as the build information lists them: our wrapper headers
    // under "wrappers/", the image library's under "include/", each as the
    // umbrella names it, without its extension.
    std::vector<std::string> compiledHeaders() const {
        std::vector<std::string> out;
        for (const FileEntry* fe : log_.topLevel) {
            const IncludeLog::File& f = log_.files.at(log_.index.at(fe));
            std::string name = f.umbrellaName;
            const std::string folder = f.path.substr(0, f.path.size() - std::min(f.path.size(), name.size()));
            const bool wrapper = folder.size() >= 9 && folder.compare(folder.size() - 9, 9, "wrappers/") == 0;
            if (const auto dot = name.rfind('.'); dot != std::string::npos && name.find('/', dot) == std::string::npos)
                name.erase(dot);
            out.push_back((wrapper ? "wrappers/" : "include/") + name);
        }
        return out;
    }

    // -- boundary --------------------------------------------------------------

    // What the document records: every declaration the front end met in the
    // headers, the standard library and the C library's types included, and
    // every type that a recorded declaration uses. Left out are functions and
    // variables with C language linkage (the C library's functions), what
    // stands inside function bodies, using-declarations and directives,
    // namespace aliases, static assertions, deduction guides, concepts and
    // variable templates (the model has no type for them), and the synthetic
    // source and umbrella header through which the front end reads the headers.
    bool recordedDeclaration(const Decl* d) const {
        if (d->isInvalidDecl()) return false;
        if (isa<UsingDecl, UsingDirectiveDecl, UsingShadowDecl, NamespaceAliasDecl, StaticAssertDecl,
                CXXDeductionGuideDecl, ConceptDecl, VarTemplateDecl, VarTemplateSpecializationDecl, EmptyDecl,
                AccessSpecDecl, FriendTemplateDecl, UsingEnumDecl, UsingPackDecl, UnresolvedUsingValueDecl,
                UnresolvedUsingTypenameDecl, FileScopeAsmDecl, ImportDecl, IndirectFieldDecl>(d))
            return false;
        if (d->getDeclContext()->isFunctionOrMethod()) return false;
        if (auto* fd = dyn_cast<FunctionDecl>(d); fd && !isa<CXXMethodDecl>(fd) && fd->isExternC()) return false;
        if (auto* vd = dyn_cast<VarDecl>(d); vd && !vd->isStaticDataMember() && vd->isExternC()) return false;
        const SourceLocation loc = d->getLocation();
        if (loc.isValid()) {
            const FileEntry* fe = sm_.getFileEntryForID(sm_.getFileID(sm_.getExpansionLoc(loc)));
            if (fe && log_.isUmbrella(fe)) return false;
        }
        return true;
    }

    // -- helpers ---------------------------------------------------------------

    Id make(std::string_view t) { return static_cast<Id>(s_.make(t)); }

    Id fileOf(SourceLocation loc) {
        if (loc.isInvalid()) return kNone;
        const FileEntry* fe = sm_.getFileEntryForID(sm_.getFileID(sm_.getExpansionLoc(loc)));
        if (!fe) return kNone;
        auto it = fileObj_.find(fe);
        return it == fileObj_.end() ? kNone : it->second;
    }

    Id position(SourceLocation loc) {
        const Id p = make("tarsk.ast.source.SourcePosition");
        const Id f = fileOf(loc);
        if (f == kNone) return p;
        const SourceLocation e = sm_.getExpansionLoc(loc);
        s_.integer(p, "Col", sm_.getExpansionColumnNumber(e));
        s_.ref(p, "File", f);
        s_.integer(p, "Line", sm_.getExpansionLineNumber(e));
        return p;
    }
    // A position owned by `o` under `prop`; `always`: also an empty one.
    void defPos(Id o, std::string_view prop, SourceLocation loc, bool always = false) {
        if (!always && fileOf(loc) == kNone) return;
        s_.own(o, prop, position(loc));
    }

    void comments(Id o, const Decl* d) {
        if (const RawComment* rc = ctx_.getRawCommentForAnyRedecl(d)) {
            const std::string t = normalised(rc->getRawText(sm_));
            if (!t.empty()) s_.text(o, "Comments", t);
        }
    }
    std::string commentText(const Decl* d) {
        if (const RawComment* rc = ctx_.getRawCommentForAnyRedecl(d)) return normalised(rc->getRawText(sm_));
        return {};
    }

    static std::string accessWord(AccessSpecifier a) {
        switch (a) {
            case AS_public: return "Public";
            case AS_protected: return "Protected";
            case AS_private: return "Private";
            default: return "";
        }
    }

    void access(Id o, AccessSpecifier a) {
        const std::string w = accessWord(a);
        if (!w.empty()) s_.word(o, "Access", w);
    }
    // The access of a type declared in a class: its own, or, for what a
    // template declares (the pattern of a member class or alias template,
    // an instance of one, a member class of an instance), the template's.
    static AccessSpecifier classAccess(const Decl* d) {
        if (d->getAccess() != AS_none) return d->getAccess();
        if (auto* rd = dyn_cast<CXXRecordDecl>(d)) {
            if (const ClassTemplateDecl* t = rd->getDescribedClassTemplate()) return classAccess(t);
            if (auto* spec = dyn_cast<ClassTemplateSpecializationDecl>(rd)) return classAccess(spec->getSpecializedTemplate());
            if (const CXXRecordDecl* from = rd->getInstantiatedFromMemberClass()) return classAccess(from);
        }
        if (auto* ta = dyn_cast<TypeAliasDecl>(d); ta && ta->getDescribedAliasTemplate())
            return classAccess(ta->getDescribedAliasTemplate());
        if (d != d->getCanonicalDecl()) return classAccess(d->getCanonicalDecl());
        return AS_none;
    }

    // Where declarations of a context stand: the compilation unit, a
    // namespace, or the scope of a class.
    std::pair<Id, const char*> container(const DeclContext* dc) {
        while (dc && (isa<LinkageSpecDecl>(dc) || isa<ExportDecl>(dc))) dc = dc->getParent();
        if (!dc || isa<TranslationUnitDecl>(dc)) return {cu_, "Symbols"};
        if (auto* ns = dyn_cast<NamespaceDecl>(dc)) return {namespaceObj(ns), "Symbols"};
        if (auto* rd = dyn_cast<RecordDecl>(dc)) {
            const Id r = recordObj(rd);
            if (s_.is(r, "tarsk.ast.types.UnionType")) return container(rd->getParent());
            return {scopeOf(r), "Symbols"};
        }
        if (dc->isFunctionOrMethod()) return {cu_, "Symbols"};
        return container(dc->getParent());
    }
    void place(Id o, const DeclContext* dc) {
        if (s_.owned(o)) return;
        auto [c, p] = container(dc);
        s_.own(c, p, o);
    }

    Id scopeOf(Id record) {
        auto it = scopes_.find(record);
        if (it != scopes_.end()) return it->second;
        const Id sc = make("tarsk.ast.Scope");
        s_.own(record, "Scope", sc);
        scopes_.emplace(record, sc);
        return sc;
    }

    // -- builtins --------------------------------------------------------------

    void builtins() {
        struct I {
            const char* name;
            const char* kind;
            int bits;
            bool isSigned;
        };
        static const I ints[] = {
            {"char", "Char", 8, true},
            {"signed char", "SignedChar", 8, true},
            {"unsigned char", "UnsignedChar", 8, false},
            {"wchar_t", "Wchar", 32, true},
            {"char16_t", "Char16", 16, false},
            {"char32_t", "Char32", 32, false},
            {"short", "SignedShort", 16, true},
            {"signed short", "SignedShort", 16, true},
            {"unsigned short", "UnsignedShort", 16, false},
            {"int", "SignedInt", 32, true},
            {"signed int", "SignedInt", 32, true},
            {"unsigned int", "UnsignedInt", 32, false},
            {"long", "SignedLong", 64, true},
            {"signed long", "SignedLong", 64, true},
            {"unsigned long", "UnsignedLong", 64, false},
            {"long long", "SignedLongLong", 64, true},
            {"signed long long", "SignedLongLong", 64, true},
            {"unsigned long long", "UnsignedLongLong", 64, false},
            {"__int128", "SignedInt128", 128, true},
            {"unsigned __int128", "UnsignedInt128", 128, false},
        };
        for (const I& i : ints) {
            const Id o = make("tarsk.ast.types.IntegerType");
            if (!i.isSigned) s_.flag(o, "IsSigned", false);
            if (std::string_view(i.kind) != "SignedInt") s_.word(o, "Kind", i.kind);
            s_.integer(o, "NumBits", i.bits);
            s_.text(o, "Name", i.name);
            builtinByName_[i.name] = o;
            fixed_.push_back(o);
        }
        struct F {
            const char* name;
            const char* kind;
            int bits;
        };
        static const F floats[] = {
            {"float", "Single", 32}, {"double", "Double", 64}, {"long double", "LongDouble", 128}, {"__float128", "Float128", 128}};
        for (const F& f : floats) {
            const Id o = make("tarsk.ast.types.FloatType");
            s_.word(o, "Kind", f.kind);
            s_.integer(o, "NumBits", f.bits);
            s_.text(o, "Name", f.name);
            builtinByName_[f.name] = o;
            fixed_.push_back(o);
        }
        const Id b = make("tarsk.ast.types.BooleanType");
        builtinByName_["bool"] = b;
        fixed_.push_back(b);
        const Id v = make("tarsk.ast.types.VoidType");
        s_.text(v, "Name", "void");
        builtinByName_["void"] = v;
        fixed_.push_back(v);
        const Id n = make("tarsk.ast.types.NullPtrType");
        s_.text(n, "Name", "nullptr");
        builtinByName_["nullptr"] = n;
        fixed_.push_back(n);
    }

    Id builtin(const BuiltinType* bt) {
        const char* name = nullptr;
        switch (bt->getKind()) {
            case BuiltinType::Char_S:
            case BuiltinType::Char_U: name = "char"; break;
            case BuiltinType::SChar: name = "signed char"; break;
            // char8_t has no kind of its own in the model: its representation, unsigned char.
            case BuiltinType::Char8:
            case BuiltinType::UChar: name = "unsigned char"; break;
            case BuiltinType::WChar_S:
            case BuiltinType::WChar_U: name = "wchar_t"; break;
            case BuiltinType::Char16: name = "char16_t"; break;
            case BuiltinType::Char32: name = "char32_t"; break;
            case BuiltinType::Short: name = "short"; break;
            case BuiltinType::UShort: name = "unsigned short"; break;
            case BuiltinType::Int: name = "int"; break;
            case BuiltinType::UInt: name = "unsigned int"; break;
            case BuiltinType::Long: name = "long"; break;
            case BuiltinType::ULong: name = "unsigned long"; break;
            case BuiltinType::LongLong: name = "long long"; break;
            case BuiltinType::ULongLong: name = "unsigned long long"; break;
            case BuiltinType::Int128: name = "__int128"; break;
            case BuiltinType::UInt128: name = "unsigned __int128"; break;
            case BuiltinType::Float: name = "float"; break;
            case BuiltinType::Double: name = "double"; break;
            case BuiltinType::LongDouble: name = "long double"; break;
            case BuiltinType::Float128: name = "__float128"; break;
            case BuiltinType::Bool: name = "bool"; break;
            case BuiltinType::Void: name = "void"; break;
            case BuiltinType::NullPtr: name = "nullptr"; break;
            default: break;
        }
        if (name) return builtinByName_.at(name);
        // Types of dependent or unresolved expressions, and the few builtin
        // kinds the model has no object for: an unnamed template parameter type.
        ++unmappedBuiltins_;
        return unnamedParam(bt);
    }

    Id unnamedParam(const Type* key) {
        auto it = unnamed_.find(key);
        if (it != unnamed_.end()) return it->second;
        const Id o = make("tarsk.ast.types.TemplateParamType");
        unnamed_.emplace(key, o);
        return o;
    }

    // -- composite types -------------------------------------------------------

    Id composite(std::string_view cls, Id target, int flags = 0, std::int64_t extra = 0) {
        const auto key = std::make_tuple(std::string(cls), target, flags, extra);
        auto it = composites_.find(key);
        if (it != composites_.end()) return it->second;
        const Id o = make(cls);
        composites_.emplace(key, o);
        if (cls == "tarsk.ast.types.QualifiedType") {
            if (flags & 1) s_.flag(o, "IsConst");
            if (flags & 4) s_.flag(o, "IsQualifier");
            if (flags & 2) s_.flag(o, "IsVolatile");
        } else if (cls == "tarsk.ast.types.ArrayType") {
            s_.integer(o, "Dimensions", extra);
        } else if (cls == "tarsk.ast.types.VectorType") {
            s_.integer(o, "Width", extra);
        }
        s_.ref(o, "Type", target);
        return o;
    }

    // The type of a member, parameter, variable or typedef. An array or
    // vector type that the declaration itself spells is an object of its own
    // with the declaration's position; every other type is shared. The first
    // typedef of a vector type also stands for that vector type where it is
    // named without a typedef.
    Id declaredType(QualType q, SourceLocation at) {
        if (q.isNull() || q.hasLocalQualifiers()) return type(q);
        const Type* t = q.getTypePtr();
        if (auto* a = dyn_cast<clang::ArrayType>(t)) {
            const Id o = make("tarsk.ast.types.ArrayType");
            s_.integer(o, "Dimensions", arrayBound(a));
            s_.ref(o, "Type", type(a->getElementType()));
            defPos(o, "DefPos", at);
            return o;
        }
        if (auto* v = dyn_cast<clang::VectorType>(t)) {
            const Id o = make("tarsk.ast.types.VectorType");
            s_.integer(o, "Width", v->getNumElements());
            s_.ref(o, "Type", type(v->getElementType()));
            defPos(o, "DefPos", at);
            vectorTypedefs_.emplace(t->getCanonicalTypeInternal().getTypePtr(), o);
            return o;
        }
        return type(q);
    }
    // Dimensions of an array type: its bound, 0 without one, -1 for a bound
    // that depends on a template parameter.
    static std::int64_t arrayBound(const clang::ArrayType* a) {
        if (auto* c = dyn_cast<ConstantArrayType>(a)) return static_cast<std::int64_t>(c->getSize().getZExtValue());
        return isa<IncompleteArrayType>(a) ? 0 : -1;
    }

    // A function type of its own for each declaration that spells one, with
    // the parameters its declaration is described with.
    Id functionType(const FunctionProtoType* ft, unsigned listed = ~0u) {
        const Id o = make("tarsk.ast.types.FunctionType");
        if (ft->isVariadic()) s_.flag(o, "IsVariadic");
        for (unsigned i = 0; i < ft->getNumParams() && i < listed; ++i) s_.ref(o, "ParamTypes", type(ft->getParamType(i)));
        s_.ref(o, "RetType", type(ft->getReturnType()));
        return o;
    }
    Id functionTypeOf(const FunctionDecl* fd) {
        if (auto* ft = fd->getType()->getAs<FunctionProtoType>()) return functionType(ft, describedParams(fd));
        const Id o = make("tarsk.ast.types.FunctionType");
        s_.ref(o, "RetType", type(fd->getReturnType()));
        return o;
    }

    Id type(QualType q) {
        if (q.isNull()) return builtinByName_.at("void");
        const Qualifiers quals = q.getLocalQualifiers();
        const Type* t = q.getTypePtr();
        if (quals.hasConst() || quals.hasVolatile() || quals.hasRestrict()) {
            const int flags = (quals.hasConst() ? 1 : 0) | (quals.hasVolatile() ? 2 : 0) | (quals.hasRestrict() ? 4 : 0);
            return composite("tarsk.ast.types.QualifiedType", type(QualType(t, 0)), flags);
        }
        auto it = types_.find(t);
        if (it != types_.end()) return it->second;
        const Id o = typeUncached(t);
        types_.emplace(t, o);
        return o;
    }

    Id typeUncached(const Type* t) {
        if (std::optional<Id> o = compoundType(t)) return *o;
        if (std::optional<Id> o = sugaredType(t)) return *o;
        if (std::optional<Id> o = declaredOrDependentType(t)) return *o;
        if (std::optional<Id> o = typeOperator(t)) return *o;
        ++unmappedTypes_;
        return unnamedParam(t);
    }

    // Pointers, references, arrays, vectors and function types: shared
    // objects over the types they are made of.
    std::optional<Id> compoundType(const Type* t) {
        switch (t->getTypeClass()) {
            case Type::Pointer: return composite("tarsk.ast.types.PointerType", type(cast<clang::PointerType>(t)->getPointeeType()));
            case Type::BlockPointer: return composite("tarsk.ast.types.PointerType", type(cast<BlockPointerType>(t)->getPointeeType()));
            case Type::LValueReference:
                return composite("tarsk.ast.types.LValueReferenceType",
                                 type(cast<LValueReferenceType>(t)->getPointeeTypeAsWritten()));
            case Type::RValueReference:
                return composite("tarsk.ast.types.RValueReferenceType",
                                 type(cast<RValueReferenceType>(t)->getPointeeTypeAsWritten()));
            case Type::MemberPointer:
                return composite("tarsk.ast.types.PointerToMemberType", type(cast<MemberPointerType>(t)->getPointeeType()));
            case Type::ConstantArray: {
                auto* a = cast<ConstantArrayType>(t);
                return composite("tarsk.ast.types.ArrayType", type(a->getElementType()), 0,
                                 static_cast<std::int64_t>(a->getSize().getZExtValue()));
            }
            case Type::IncompleteArray:
                return composite("tarsk.ast.types.ArrayType", type(cast<ArrayType>(t)->getElementType()), 0, 0);
            case Type::DependentSizedArray:
            case Type::VariableArray:
                return composite("tarsk.ast.types.ArrayType", type(cast<ArrayType>(t)->getElementType()), 0, -1);
            case Type::Vector:
            case Type::ExtVector: {
                auto* v = cast<clang::VectorType>(t);
                if (auto it = vectorTypedefs_.find(t->getCanonicalTypeInternal().getTypePtr()); it != vectorTypedefs_.end())
                    return it->second;
                return composite("tarsk.ast.types.VectorType", type(v->getElementType()), 0, v->getNumElements());
            }
            case Type::DependentVector:
                return composite("tarsk.ast.types.VectorType", type(cast<DependentVectorType>(t)->getElementType()), 0, 0);
            case Type::DependentSizedExtVector:
                return composite("tarsk.ast.types.VectorType",
                                 type(cast<DependentSizedExtVectorType>(t)->getElementType()), 0, 0);
            case Type::FunctionProto: return functionType(cast<FunctionProtoType>(t));
            case Type::FunctionNoProto: {
                const Id o = make("tarsk.ast.types.FunctionType");
                s_.ref(o, "RetType", type(cast<FunctionType>(t)->getReturnType()));
                return o;
            }
            case Type::Atomic:
                return composite("tarsk.ast.types.QualifiedType", type(cast<AtomicType>(t)->getValueType()), 4);
            default: return std::nullopt;
        }
    }

    // Sugar the model sees through, except a typedef, which is an object of
    // its own: the type it stands for.
    std::optional<Id> sugaredType(const Type* t) {
        switch (t->getTypeClass()) {
            case Type::Typedef: return typedefObj(cast<TypedefType>(t)->getDecl());
            case Type::Elaborated: return type(cast<ElaboratedType>(t)->getNamedType());
            case Type::Paren: return type(cast<ParenType>(t)->getInnerType());
            case Type::MacroQualified: return type(cast<MacroQualifiedType>(t)->getUnderlyingType());
            case Type::Adjusted:
            case Type::Decayed: return type(cast<AdjustedType>(t)->getOriginalType());
            case Type::Using: return type(cast<UsingType>(t)->getUnderlyingType());
            case Type::SubstTemplateTypeParm: return type(cast<SubstTemplateTypeParmType>(t)->getReplacementType());
            case Type::PackExpansion: return type(cast<PackExpansionType>(t)->getPattern());
            case Type::Auto:
            case Type::DeducedTemplateSpecialization: {
                auto* d = cast<DeducedType>(t);
                if (d->isDeduced()) return type(d->getDeducedType());
                return unnamedParam(t);
            }
            default: return std::nullopt;
        }
    }

    // Builtin types, classes, enumerations, template instances, template
    // parameters and the types named through a dependent qualifier.
    std::optional<Id> declaredOrDependentType(const Type* t) {
        switch (t->getTypeClass()) {
            case Type::Builtin: return builtin(cast<BuiltinType>(t));
            case Type::Record: return recordObj(cast<RecordType>(t)->getDecl());
            case Type::InjectedClassName: return recordObj(cast<InjectedClassNameType>(t)->getDecl());
            case Type::Enum: return enumObj(cast<clang::EnumType>(t)->getDecl());
            case Type::TemplateSpecialization: return specializationType(cast<TemplateSpecializationType>(t));
            case Type::TemplateTypeParm: {
                auto* p = cast<TemplateTypeParmType>(t);
                if (const TemplateTypeParmDecl* d = p->getDecl()) return paramObj(d);
                return unnamedParam(t);
            }
            case Type::DependentName: {
                auto* dn = cast<DependentNameType>(t);
                const Id parent = proxyOf(dn->getQualifier());
                return memberType(parent, dn->getIdentifier()->getName().str());
            }
            case Type::DependentTemplateSpecialization: {
                auto* dt = cast<DependentTemplateSpecializationType>(t);
                const Id parent = proxyOf(dt->getQualifier());
                const Id o = make("tarsk.ast.types.ClassType");
                s_.flag(o, "IsProxyClass");
                for (const TemplateArgument& a : dt->template_arguments()) templateArg(o, a, nullptr, 0);
                const bool member = parent != kNone && !s_.is(parent, "tarsk.ast.types.TemplateParamType");
                if (member) s_.word(o, "Access", "Public");
                s_.text(o, "Name", dt->getIdentifier()->getName());
                if (member) s_.own(scopeOf(parent), "Symbols", o);
                return o;
            }
            default: return std::nullopt;
        }
    }

    // Types computed from an expression or another type, and types with
    // attributes: an object over the type they give.
    std::optional<Id> typeOperator(const Type* t) {
        switch (t->getTypeClass()) {
            case Type::Decltype:
            case Type::TypeOfExpr:
            case Type::TypeOf: {
                const Id o = make("tarsk.ast.types.TypeOpType");
                QualType u = t->isDependentType() ? QualType() : t->getLocallyUnqualifiedSingleStepDesugaredType();
                s_.ref(o, "Type", u.isNull() ? unnamedParam(t) : type(u));
                return o;
            }
            case Type::UnaryTransform: {
                auto* u = cast<UnaryTransformType>(t);
                const Id o = make("tarsk.ast.types.TypeOpType");
                s_.word(o, "Kind", "UnderlyingType");
                s_.ref(o, "TypeArg", type(u->getBaseType()));
                s_.ref(o, "Type", u->isSugared() ? type(u->getUnderlyingType()) : unnamedParam(t));
                return o;
            }
            case Type::Attributed: {
                auto* a = cast<AttributedType>(t);
                const Id o = make("tarsk.ast.types.TypeAttrType");
                s_.text(o, "Attributes", attrName(a->getAttrKind()));
                s_.ref(o, "Type", type(a->getModifiedType()));
                return o;
            }
            case Type::Complex: {
                // The model has no complex type: the element type, marked.
                const Id o = make("tarsk.ast.types.TypeAttrType");
                s_.text(o, "Attributes", "_Complex");
                s_.ref(o, "Type", type(cast<ComplexType>(t)->getElementType()));
                return o;
            }
            default: return std::nullopt;
        }
    }

    static std::string attrName(attr::Kind k) {
        switch (k) {
#define ATTR(X) \
    case attr::X: return #X;
#include <clang/Basic/AttrList.inc>
            default: return "attribute";
        }
    }

    // A template instance named by a type: the specialisation's class, an
    // alias template instance, or a dependent instance.
    Id specializationType(const TemplateSpecializationType* t) {
        if (t->isTypeAlias()) {
            const Id o = make("tarsk.ast.types.TypedefType");
            TemplateDecl* td = t->getTemplateName().getAsTemplateDecl();
            if (td) s_.ref(o, "AssocTemplate", templateObj(td));
            s_.flag(o, "IsAlias");
            if (t->isDependentType()) s_.flag(o, "IsDependent");
            s_.flag(o, "IsTemplateAlias");
            for (unsigned i = 0; i < t->getNumArgs(); ++i)
                templateArg(o, t->getArg(i), td ? td->getTemplateParameters() : nullptr, i);
            s_.ref(o, "Type", type(t->getAliasedType()));
            s_.text(o, "Name", td ? td->getName() : "");
            if (td) place(o, td->getDeclContext());
            if (td && td->getDeclContext()->isRecord()) access(o, classAccess(td));
            if (td) defPos(o, "DefPos", templatedLocation(td));
            return o;
        }
        if (!t->isDependentType()) {
            if (CXXRecordDecl* rd = t->getAsCXXRecordDecl()) return recordObj(rd);
            return type(t->desugar());
        }
        const Type* canon = t->getCanonicalTypeInternal().getTypePtr();
        if (auto it = dependent_.find(canon); it != dependent_.end()) return it->second;
        TemplateDecl* td = t->getTemplateName().getAsTemplateDecl();
        bool isStruct = false;
        if (auto* ctd = dyn_cast_or_null<ClassTemplateDecl>(td))
            isStruct = ctd->getTemplatedDecl()->getTagKind() != TTK_Class;
        const Id o = make(isStruct ? "tarsk.ast.types.StructType" : "tarsk.ast.types.ClassType");
        dependent_.emplace(canon, o);
        if (td) s_.ref(o, "AssocTemplate", templateObj(td));
        for (unsigned i = 0; i < t->getNumArgs(); ++i)
            templateArg(o, t->getArg(i), td ? td->getTemplateParameters() : nullptr, i);
        if (td) s_.text(o, "Name", td->getName());
        if (td && !isa<TemplateTemplateParmDecl>(td)) {
            place(o, td->getDeclContext());
            if (td->getDeclContext()->isRecord()) access(o, classAccess(td));
        }
        if (td) defPos(o, "DefPos", templatedLocation(td));
        return o;
    }
    // Where an instance of a template is declared, as for the instances of
    // a class template: the name in the template's own declaration.
    static SourceLocation templatedLocation(const TemplateDecl* td) {
        return td->getTemplatedDecl() ? td->getTemplatedDecl()->getLocation() : td->getLocation();
    }

    // The class that stands for a dependent qualifier, in whose scope the
    // member types named through it stand.
    Id proxyOf(const NestedNameSpecifier* q) {
        if (!q) return kNone;
        switch (q->getKind()) {
            case NestedNameSpecifier::TypeSpec:
            case NestedNameSpecifier::TypeSpecWithTemplate: {
                const Type* t = q->getAsType();
                const Id o = type(QualType(t, 0));
                if (s_.is(o, "tarsk.ast.types.ClassType") || s_.is(o, "tarsk.ast.types.StructType")) return o;
                return proxyFor(o);
            }
            case NestedNameSpecifier::Identifier: {
                const Id parent = proxyOf(q->getPrefix());
                const std::string name = q->getAsIdentifier()->getName().str();
                const auto key = std::make_pair(parent, name);
                if (auto it = proxies_.find(key); it != proxies_.end()) return it->second;
                const Id o = make("tarsk.ast.types.ClassType");
                proxies_.emplace(key, o);
                s_.flag(o, "IsProxyClass");
                if (parent != kNone) s_.word(o, "Access", "Public");
                s_.text(o, "Name", name);
                if (parent != kNone) s_.own(scopeOf(parent), "Symbols", o);
                return o;
            }
            default: return kNone;
        }
    }
    // A proxy class over a type that is not a class: a template parameter
    // type (named after it), a typedef or any other dependent type.
    Id proxyFor(Id of) {
        if (auto it = proxyOfType_.find(of); it != proxyOfType_.end()) return it->second;
        const Id o = make("tarsk.ast.types.ClassType");
        proxyOfType_.emplace(of, o);
        s_.flag(o, "IsProxyClass");
        if (s_.is(of, "tarsk.ast.types.TemplateParamType")) s_.ref(o, "ProxyOfType", of);
        if (auto n = names_.find(of); n != names_.end()) s_.text(o, "Name", n->second);
        return o;
    }
    // A member type named through a dependent class: a template parameter
    // type under the member's name, in the class's scope.
    Id memberType(Id parent, const std::string& name) {
        const auto key = std::make_pair(parent, name);
        if (auto it = memberTypes_.find(key); it != memberTypes_.end()) return it->second;
        const Id o = make("tarsk.ast.types.TemplateParamType");
        memberTypes_.emplace(key, o);
        if (parent != kNone) s_.word(o, "Access", "Public");
        s_.text(o, "Name", name);
        names_[o] = name;
        if (parent != kNone) s_.own(scopeOf(parent), "Symbols", o);
        return o;
    }

    // -- constants -------------------------------------------------------------

    Id constant(std::string_view cls, const std::string& value, const std::string& name, Id typeId,
                const std::vector<Id>& parts = {}) {
        std::string key = std::string(cls) + '\x1f' + value + '\x1f' + name + '\x1f' + std::to_string(typeId);
        for (Id p : parts) key += ',' + std::to_string(p);
        if (auto it = constants_.find(key); it != constants_.end()) return it->second;
        const Id o = make(cls);
        constants_.emplace(key, o);
        if (!value.empty()) s_.text(o, "Value", value);
        for (Id p : parts) s_.ref(o, "Value", p);
        if (!name.empty()) s_.text(o, "Name", name);
        s_.ref(o, "Type", typeId);
        s_.own(cu_, "Constants", o);
        return o;
    }
    Id integerConstant(const llvm::APSInt& v, QualType t, const std::string& name = {}) {
        llvm::SmallString<40> text;
        v.toString(text, 10);
        return constant("tarsk.ast.constants.IntegerConstant", std::string(text), name, type(t));
    }
    Id floatConstant(const llvm::APFloat& f, QualType t) {
        llvm::APFloat d = f;
        bool loses = false;
        d.convert(llvm::APFloat::IEEEdouble(), llvm::APFloat::rmNearestTiesToEven, &loses);
        std::vector<char> buf(400);
        std::snprintf(buf.data(), buf.size(), "%f", d.convertToDouble());
        return constant("tarsk.ast.constants.FloatConstant", buf.data(), "", type(t));
    }
    Id paramConstant(const std::string& name, QualType t) {
        return constant("tarsk.ast.constants.TemplateParamConstant", "", name, type(t));
    }
    // The enumerator of an enumeration type with this value, for its name.
    std::string enumeratorName(QualType t, const llvm::APSInt& v) {
        if (auto* et = t->getAs<clang::EnumType>())
            for (const EnumConstantDecl* e : et->getDecl()->enumerators())
                if (llvm::APSInt::isSameValue(e->getInitVal(), v)) return e->getName().str();
        return {};
    }
    Id valueConstant(const APValue& v, QualType t) {
        const QualType u = t.getNonReferenceType().getUnqualifiedType();
        switch (v.getKind()) {
            case APValue::Int: return integerConstant(v.getInt(), u, enumeratorName(u, v.getInt()));
            case APValue::Float: return floatConstant(v.getFloat(), u);
            case APValue::LValue:
                if (v.isNullPointer()) return constant("tarsk.ast.constants.IntegerConstant", "0", "", type(u));
                return kNone;
            case APValue::Struct: {
                const RecordDecl* rd = u->getAsRecordDecl();
                if (!rd) return kNone;
                // The aggregate's type is the class itself, not a typedef of it.
                const QualType agg = u.getDesugaredType(ctx_);
                std::vector<Id> parts;
                unsigned i = 0;
                for (const FieldDecl* f : rd->fields()) {
                    if (i >= v.getStructNumFields()) break;
                    const Id p = valueConstant(v.getStructField(i++), f->getType());
                    if (p != kNone) parts.push_back(p);
                }
                return constant("tarsk.ast.constants.AggregateConstant", "", "", type(agg), parts);
            }
            case APValue::Union:
                if (const FieldDecl* f = v.getUnionField()) return valueConstant(v.getUnionValue(), f->getType());
                return kNone;
            case APValue::Array: {
                const ArrayType* at = ctx_.getAsArrayType(u);
                if (!at) return kNone;
                std::vector<Id> parts;
                for (unsigned i = 0; i < v.getArrayInitializedElts(); ++i) {
                    const Id p = valueConstant(v.getArrayInitializedElt(i), at->getElementType());
                    if (p != kNone) parts.push_back(p);
                }
                return constant("tarsk.ast.constants.AggregateConstant", "", "", type(u.getDesugaredType(ctx_)), parts);
            }
            default: return kNone;
        }
    }
    // The constant of an initial value or default argument, where it is one.
    Id exprConstant(const Expr* e, QualType t, bool allowAggregate = false) {
        if (!e) return kNone;
        if (e->isValueDependent() || e->isTypeDependent()) {
            std::string name;
            if (auto* dr = dyn_cast<DeclRefExpr>(e->IgnoreParenImpCasts()))
                if (auto* nt = dyn_cast<NonTypeTemplateParmDecl>(dr->getDecl())) name = nt->getName().str();
            return paramConstant(name, t.getNonReferenceType().getUnqualifiedType());
        }
        const QualType u = t.getNonReferenceType();
        if (u->isPointerType() || u->isMemberPointerType() || u->isNullPtrType()) {
            if (e->isNullPointerConstant(ctx_, Expr::NPC_ValueDependentIsNotNull))
                return constant("tarsk.ast.constants.IntegerConstant", "0", "", type(u.getUnqualifiedType()));
            return kNone;
        }
        const bool aggregate = u->isRecordType() || u->isArrayType();
        if (!(u->isIntegralOrEnumerationType() || u->isRealFloatingType() || (allowAggregate && aggregate)))
            return kNone;
        if (u->isRecordType() && !e->isCXX11ConstantExpr(ctx_)) return kNone;
        Expr::EvalResult r;
        if (!e->EvaluateAsRValue(r, ctx_) || r.HasSideEffects) return kNone;
        return valueConstant(r.Val, t);
    }

    // -- template arguments ----------------------------------------------------

    void templateArg(Id owner, const TemplateArgument& a, const TemplateParameterList* params, unsigned i) {
        const NamedDecl* param = params && i < params->size() ? params->getParam(i) : nullptr;
        if (params && params->size() && i >= params->size() && params->getParam(params->size() - 1)->isParameterPack())
            param = params->getParam(params->size() - 1);
        auto arg = [&](const char* kind) {
            const Id o = make("tarsk.ast.TemplateArg");
            s_.word(o, "Kind", kind);
            s_.own(owner, "TemplateArgs", o);
            return o;
        };
        switch (a.getKind()) {
            case TemplateArgument::Null: return;
            case TemplateArgument::Type: s_.ref(arg("Type"), "Type", type(a.getAsType())); return;
            case TemplateArgument::Integral: {
                QualType t = a.getIntegralType();
                if (auto* nt = dyn_cast_or_null<NonTypeTemplateParmDecl>(param); nt && !nt->getType()->isDependentType())
                    t = nt->getType();
                s_.ref(arg("NonType"), "Val", integerConstant(a.getAsIntegral(), t.getUnqualifiedType()));
                return;
            }
            case TemplateArgument::Expression: {
                const Id o = arg("NonType");
                const Expr* e = a.getAsExpr();
                QualType t = e->getType();
                if (auto* nt = dyn_cast_or_null<NonTypeTemplateParmDecl>(param); nt && !nt->getType()->isDependentType())
                    t = nt->getType();
                if (e->isValueDependent()) {
                    s_.ref(o, "Val", exprConstant(e, t));
                } else if (e->getType()->isIntegralOrEnumerationType()) {
                    Expr::EvalResult r;
                    if (e->EvaluateAsInt(r, ctx_)) s_.ref(o, "Val", integerConstant(r.Val.getInt(), t.getUnqualifiedType()));
                }
                return;
            }
            case TemplateArgument::Declaration:
            case TemplateArgument::NullPtr: arg("NonType"); return;
            case TemplateArgument::Template:
            case TemplateArgument::TemplateExpansion:
                s_.text(arg("TemplateTemplate"), "Name", "templateTemplateParam");
                return;
            case TemplateArgument::Pack:
                s_.text(arg("StartOfPackExpansion"), "Name", "packExpPlaceholder");
                for (const TemplateArgument& p : a.pack_elements()) templateArg(owner, p, params, i);
                return;
        }
    }
    void templateArgs(Id owner, llvm::ArrayRef<TemplateArgument> args, const TemplateParameterList* params) {
        for (unsigned i = 0; i < args.size(); ++i) templateArg(owner, args[i], params, i);
    }
    // A pattern's arguments: the template's own parameters.
    void ownParameters(Id owner, const TemplateParameterList* params) {
        if (!params) return;
        for (const NamedDecl* p : *params) {
            auto arg = [&](const char* kind) {
                const Id o = make("tarsk.ast.TemplateArg");
                s_.word(o, "Kind", kind);
                s_.own(owner, "TemplateArgs", o);
                return o;
            };
            if (p->isParameterPack()) s_.text(arg("StartOfPackExpansion"), "Name", "packExpPlaceholder");
            if (auto* tp = dyn_cast<TemplateTypeParmDecl>(p))
                s_.ref(arg("Type"), "Type", paramObj(tp));
            else if (auto* nt = dyn_cast<NonTypeTemplateParmDecl>(p))
                s_.ref(arg("NonType"), "Val", paramConstant(nt->getName().str(), nt->getType()));
            else
                s_.text(arg("TemplateTemplate"), "Name", "templateTemplateParam");
        }
    }

    Id paramObj(const TemplateTypeParmDecl* d) {
        if (auto it = declObj_.find(d); it != declObj_.end()) return it->second;
        const Id o = make("tarsk.ast.types.TemplateParamType");
        declObj_.emplace(d, o);
        if (d->isParameterPack()) s_.flag(o, "isPack");
        if (!d->getName().empty()) {
            s_.text(o, "Name", d->getName());
            names_[o] = d->getName().str();
        }
        defPos(o, "DefPos", d->getLocation());
        return o;
    }

    // -- templates -------------------------------------------------------------

    Id templateObj(const TemplateDecl* td) {
        const Decl* key = td->getCanonicalDecl();
        if (auto it = declObj_.find(key); it != declObj_.end()) return it->second;
        const Id o = make("tarsk.ast.Template");
        declObj_.emplace(key, o);
        templates_.push_back(o);
        const NamedDecl* pattern = td->getTemplatedDecl();
        // A class template declared in a class template instance is recorded
        // by name and position only; a member function template of an
        // instance names its pattern, a method of the instance, and a
        // template template parameter always holds its own parameters.
        const bool inInstance = isa<ClassTemplateSpecializationDecl>(td->getDeclContext()) &&
                                !isa<FunctionTemplateDecl>(td) && !isa<TemplateTemplateParmDecl>(td);
        const char* kind = isa<FunctionTemplateDecl>(td)       ? "Function"
                           : isa<TemplateTemplateParmDecl>(td) ? "TemplateTemplateParam"
                                                                : "Class";
        s_.word(o, "Kind", kind);
        if (!inInstance && pattern && !isa<BuiltinTemplateDecl>(td)) {
            if (auto* ctd = dyn_cast<ClassTemplateDecl>(td)) {
                const CXXRecordDecl* def = ctd->getTemplatedDecl();
                s_.ref(o, "ProtoTypeInstantiation", recordObj(def));
            } else if (auto* ftd = dyn_cast<FunctionTemplateDecl>(td)) {
                // A union lists no methods, so its member templates name no pattern.
                auto* md = dyn_cast<CXXMethodDecl>(ftd->getTemplatedDecl());
                if (!md || !md->getParent()->isUnion())
                    s_.ref(o, "ProtoTypeInstantiation", functionObj(ftd->getTemplatedDecl()));
            } else if (auto* atd = dyn_cast<TypeAliasTemplateDecl>(td)) {
                s_.ref(o, "ProtoTypeInstantiation", typedefObj(atd->getTemplatedDecl()));
            }
        }
        // A function template is named as its pattern is ("operator<<", a constructor after its class).
        if (auto* ftd = dyn_cast<FunctionTemplateDecl>(td)) {
            const FunctionDecl* fd = ftd->getTemplatedDecl();
            auto* md = dyn_cast<CXXMethodDecl>(fd);
            s_.text(o, "Name", md ? methodName(md) : fd->getNameAsString());
        } else {
            s_.text(o, "Name", td->getName());
        }
        if (!inInstance && !isa<BuiltinTemplateDecl>(td)) {
            const Id sc = make("tarsk.ast.Scope");
            s_.own(o, "Scope", sc);
            if (const TemplateParameterList* params = td->getTemplateParameters())
                for (const NamedDecl* p : *params) {
                    Id po = kNone;
                    if (auto* tp = dyn_cast<TemplateTypeParmDecl>(p)) po = paramObj(tp);
                    else if (auto* tt = dyn_cast<TemplateTemplateParmDecl>(p)) po = templateObj(tt);
                    if (po != kNone && !s_.owned(po)) s_.own(sc, "Symbols", po);
                }
        }
        if (!isa<BuiltinTemplateDecl>(td)) defPos(o, "DefPos", td->getBeginLoc());
        return o;
    }

    // The template of a member of a class template, taken as a template of its own.
    Id memberTemplate(const NamedDecl* patternMember, const char* kind) {
        const Decl* key = patternMember->getCanonicalDecl();
        if (auto it = memberTemplates_.find(key); it != memberTemplates_.end()) return it->second;
        const Id o = make("tarsk.ast.Template");
        memberTemplates_.emplace(key, o);
        templates_.push_back(o);
        s_.word(o, "Kind", kind);
        const auto* md = dyn_cast<CXXMethodDecl>(patternMember);
        s_.text(o, "Name", md ? methodName(md) : patternMember->getName().str());
        defPos(o, "DefPos", patternMember->getBeginLoc());
        place(o, patternMember->getDeclContext());
        return o;
    }

    // A method or nested class of a class template's pattern names the
    // template that its instances name: the member taken as a template of its
    // own, which exists where the member has an instantiated counterpart, and
    // which names that member as its pattern.
    void patternMembers() {
        for (const auto& [decl, tmpl] : memberTemplates_) {
            Id o = kNone;
            if (auto* md = dyn_cast<CXXMethodDecl>(decl)) {
                if (auto it = methodObj_.find(md); it != methodObj_.end()) o = it->second;
            } else if (auto it = declObj_.find(decl); it != declObj_.end()) {
                o = it->second;
            }
            if (o == kNone) continue;
            if (!s_.has(o, "AssocTemplate")) s_.ref(o, "AssocTemplate", tmpl);
            if (s_.target(o, "AssocTemplate") == tmpl) s_.ref(tmpl, "ProtoTypeInstantiation", o);
        }
    }
    // The pattern flag stands on exactly the declarations that a template
    // names as its pattern.
    void patternFlags() {
        for (Id t : templates_) {
            const std::int64_t p = s_.target(t, "ProtoTypeInstantiation");
            if (p < 0) continue;
            const Id o = static_cast<Id>(p);
            s_.flag(o, s_.is(o, "tarsk.ast.types.TypedefType") ? "IsPrototypeInstantiation" : "IsTemplatePrototype");
        }
    }

    // -- named types -----------------------------------------------------------

    Id namespaceObj(const NamespaceDecl* ns) {
        const Decl* key = ns->getOriginalNamespace();
        if (auto it = declObj_.find(key); it != declObj_.end()) return it->second;
        const Id o = make("tarsk.ast.Namespace");
        declObj_.emplace(key, o);
        if (ns->isInline()) s_.flag(o, "IsInline");
        // std itself; the front end counts its inline namespaces too.
        if (ns->isStdNamespace() && !ns->isInline()) s_.flag(o, "IsStd");
        if (!ns->isAnonymousNamespace()) s_.text(o, "Name", ns->getName());
        const DeclContext* parent = ns->getParent();
        while (isa<LinkageSpecDecl>(parent)) parent = parent->getParent();
        if (auto* pns = dyn_cast<NamespaceDecl>(parent))
            s_.own(namespaceObj(pns), "Namespaces", o);
        else
            s_.own(cu_, "Namespaces", o);
        annot_.namespaceDeclared(o, ns);
        return o;
    }

    Id recordObj(const RecordDecl* rd) {
        const Decl* key = rd->getCanonicalDecl();
        if (auto it = declObj_.find(key); it != declObj_.end()) return it->second;
        const char* cls = rd->isUnion() ? "tarsk.ast.types.UnionType"
                          : rd->getTagKind() == TTK_Class ? "tarsk.ast.types.ClassType"
                                                          : "tarsk.ast.types.StructType";
        const Id o = make(cls);
        declObj_.emplace(key, o);
        pendingRecords_.push_back({o, rd});
        return o;
    }

    Id enumObj(const EnumDecl* ed) {
        const Decl* key = ed->getCanonicalDecl();
        if (auto it = declObj_.find(key); it != declObj_.end()) return it->second;
        const Id o = make("tarsk.ast.types.EnumType");
        declObj_.emplace(key, o);
        const EnumDecl* def = ed->getDefinition() ? ed->getDefinition() : ed;
        comments(o, def);
        bool anyComment = false;
        std::vector<std::string> enumComments;
        for (const EnumConstantDecl* e : def->enumerators()) {
            enumComments.push_back(commentText(e));
            anyComment = anyComment || !enumComments.back().empty();
        }
        if (anyComment)
            for (const std::string& c : enumComments) s_.text(o, "EnumeratorComments", c);
        if (def->getIntegerTypeSourceInfo()) s_.flag(o, "HasExplicitEnumBase");
        if (def->isScoped()) s_.flag(o, "IsScopedEnum");
        QualType it = def->getIntegerType();
        // An enumeration of a template whose base depends on the parameters.
        if (!it.isNull() && (it->isDependentType() || !it->isIntegralOrEnumerationType())) it = QualType();
        // The underlying type: the written base, else "signed int" wherever
        // every value fits in an int (whichever type the compiler picked to
        // hold them), else the compiler's type.
        bool fitsInt = true;
        for (const EnumConstantDecl* e : def->enumerators()) {
            if (e->getInitExpr() && e->getInitExpr()->isValueDependent()) continue;
            const llvm::APSInt& v = e->getInitVal();
            fitsInt = fitsInt && (v.isSigned() ? v.getMinSignedBits() <= 32 : v.getActiveBits() <= 31);
        }
        if (def->getIntegerTypeSourceInfo())
            s_.ref(o, "StorageType", type(def->getIntegerTypeSourceInfo()->getType()));
        else if (it.isNull() || fitsInt)
            s_.ref(o, "StorageType", builtinByName_.at("signed int"));
        else
            s_.ref(o, "StorageType", type(it));
        PrintingPolicy pp(ctx_.getLangOpts());
        pp.FullyQualifiedName = true;
        for (const EnumConstantDecl* e : def->enumerators()) s_.text(o, "Strings", e->getName());
        for (const EnumConstantDecl* e : def->enumerators()) {
            const Expr* init = e->getInitExpr();
            if (init && init->isValueDependent()) {
                std::string text;
                llvm::raw_string_ostream os(text);
                init->printPretty(os, nullptr, pp);
                s_.text(o, "Values", normalised(os.str()));
            } else {
                llvm::SmallString<24> v;
                e->getInitVal().toString(v, 10);
                s_.text(o, "Values", std::string_view(v.data(), v.size()));
            }
        }
        s_.integer(o, "NumBits", it.isNull() ? 32 : static_cast<std::int64_t>(ctx_.getIntWidth(it)));
        if (ed->getDeclContext()->isRecord()) access(o, classAccess(ed));
        if (!ed->getName().empty()) s_.text(o, "Name", ed->getName());
        annot_.enumeration(o, ed);
        defPos(o, "DefPos", def->getLocation());
        hints_[o] = ed;
        return o;
    }

    // One object per typedef declaration.
    Id typedefObj(const TypedefNameDecl* td) {
        if (auto it = declObj_.find(td); it != declObj_.end()) return it->second;
        const Id o = make("tarsk.ast.types.TypedefType");
        declObj_.emplace(td, o);
        hints_[o] = td;
        if (isa<TypeAliasDecl>(td)) s_.flag(o, "IsAlias");
        if (auto* ta = dyn_cast<TypeAliasDecl>(td); ta && ta->getDescribedAliasTemplate())
            ownParameters(o, ta->getDescribedAliasTemplate()->getTemplateParameters());
        s_.ref(o, "Type", declaredType(td->getUnderlyingType(), td->getLocation()));
        if (td->getDeclContext()->isRecord()) access(o, classAccess(td));
        s_.text(o, "Name", td->getName());
        names_[o] = td->getName().str();
        defPos(o, "DefPos", td->getLocation());
        if (td->getName() == "StreamCallback" && td->getQualifiedNameAsString() == "cv::cuda::Stream::StreamCallback")
            streamCallback_ = o;
        return o;
    }

    // -- records ---------------------------------------------------------------

    struct Ancestor {
        const CXXRecordDecl* rd;
        AccessSpecifier access;
        bool isVirtual;
        bool direct;
    };
    // Every ancestor once, each before the listed bases that derive from it.
    void ancestors(const CXXRecordDecl* rd, std::vector<Ancestor>& out, std::set<const Decl*>& seen) {
        for (const CXXBaseSpecifier& b : rd->bases()) {
            const CXXRecordDecl* base = b.getType()->getAsCXXRecordDecl();
            if (!base || !base->hasDefinition()) continue;
            base = base->getDefinition();
            ancestors(base, out, seen);
            if (seen.insert(base->getCanonicalDecl()).second) out.push_back({base, AS_public, false, false});
        }
    }
    // The definition of a base that depends on no template parameter.
    static const CXXRecordDecl* concreteBase(const CXXBaseSpecifier& b) {
        if (b.getType()->isDependentType()) return nullptr;
        const CXXRecordDecl* base = b.getType()->getAsCXXRecordDecl();
        return base && base->hasDefinition() ? base->getDefinition() : nullptr;
    }
    void baseClasses(Id o, const CXXRecordDecl* def) {
        if (def->isDependentContext()) {
            // The written bases in order, each after the ancestors of a base
            // that depends on no template parameter; each class once.
            std::map<const Decl*, const CXXBaseSpecifier*> direct;
            for (const CXXBaseSpecifier& b : def->bases())
                if (const CXXRecordDecl* base = concreteBase(b)) direct.emplace(base->getCanonicalDecl(), &b);
            std::set<const Decl*> seen;
            for (const CXXBaseSpecifier& b : def->bases()) {
                if (const CXXRecordDecl* base = concreteBase(b)) {
                    std::vector<Ancestor> up;
                    ancestors(base, up, seen);
                    for (const Ancestor& a : up) {
                        auto d = direct.find(a.rd->getCanonicalDecl());
                        if (d != direct.end()) {
                            baseEntry(o, recordObj(a.rd), d->second->getAccessSpecifier(), true, d->second->isVirtual());
                            continue;
                        }
                        CXXBasePaths paths(true, true, true);
                        AccessSpecifier best = AS_private;
                        bool virt = false;
                        if (base->isDerivedFrom(a.rd, paths))
                            for (const CXXBasePath& p : paths) {
                                best = std::min(best, p.Access == AS_none ? AS_private : p.Access);
                                for (const CXXBasePathElement& e : p) virt = virt || e.Base->isVirtual();
                            }
                        baseEntry(o, recordObj(a.rd), std::max(best, b.getAccessSpecifier()), false, virt);
                    }
                    if (!seen.insert(base->getCanonicalDecl()).second) continue;
                }
                Id t = type(b.getType());
                if (!s_.is(t, "tarsk.ast.types.ClassType") && !s_.is(t, "tarsk.ast.types.StructType")) t = proxyFor(t);
                baseEntry(o, t, b.getAccessSpecifier(), true, b.isVirtual());
            }
            return;
        }
        std::vector<Ancestor> all;
        std::set<const Decl*> seen;
        ancestors(def, all, seen);
        for (Ancestor& a : all) {
            bool direct = false;
            for (const CXXBaseSpecifier& b : def->bases()) {
                const CXXRecordDecl* base = b.getType()->getAsCXXRecordDecl();
                if (base && base->getCanonicalDecl() == a.rd->getCanonicalDecl()) {
                    direct = true;
                    a.access = b.getAccessSpecifier();
                    a.isVirtual = b.isVirtual();
                }
            }
            if (!direct) {
                CXXBasePaths paths(true, true, true);
                if (def->isDerivedFrom(a.rd, paths)) {
                    AccessSpecifier best = AS_private;
                    bool virt = false;
                    for (const CXXBasePath& p : paths) {
                        if (p.Access < best) best = p.Access;
                        for (const CXXBasePathElement& e : p) virt = virt || e.Base->isVirtual();
                    }
                    a.access = best == AS_none ? AS_private : best;
                    a.isVirtual = virt;
                }
            }
            const Id entry = baseEntry(o, recordObj(a.rd), a.access, direct, a.isVirtual);
            annot_.baseEntry(entry, def, a.rd, direct);
        }
    }
    Id baseEntry(Id o, Id base, AccessSpecifier access, bool direct, bool isVirtual) {
        const Id b = make("tarsk.ast.types.BaseClass");
        if (access == AS_private) s_.word(b, "Inheritance", "Private");
        if (access == AS_protected) s_.word(b, "Inheritance", "Protected");
        if (!direct) s_.flag(b, "IsDirect", false);
        if (isVirtual) s_.flag(b, "IsVirtual");
        s_.ref(b, "Type", base);
        s_.own(o, "BaseClasses", b);
        return b;
    }

    bool isInstanceMember(const Decl* d) const {
        for (const DeclContext* dc = d->getDeclContext(); dc; dc = dc->getParent())
            if (isa<ClassTemplateSpecializationDecl>(dc)) return true;
        return false;
    }

    void fillRecord(Id o, const RecordDecl* rdIn) {
        const auto* rd = dyn_cast<CXXRecordDecl>(rdIn);
        const RecordDecl* defAny = rdIn->getDefinition();
        const CXXRecordDecl* def = rd ? rd->getDefinition() : nullptr;
        const RecordDecl* first = cast<RecordDecl>(rdIn->getCanonicalDecl());
        hints_[o] = first;
        const RecordDecl* named = defAny ? defAny : first;
        if (rdIn->isUnion()) {
            fillUnion(o, defAny, def, named);
            return;
        }
        if (def) {
            baseClasses(o, def);
            friends(o, def);
            if (def->isAbstract()) s_.flag(o, "IsAbstract");
            if (def->hasAttr<FinalAttr>()) s_.flag(o, "IsFinal");
            if (!named->getName().empty() && named->getFormalLinkage() == ExternalLinkage)
                s_.word(o, "Linkage", "ExternalCXX");
            methods(o, def);
            implicitConstructors(o, def);
        }
        const auto* spec = dyn_cast<ClassTemplateSpecializationDecl>(rdIn);
        recordTemplate(o, rd, spec);
        comments(o, named);
        if (def && !def->isDependentContext()) {
            if (def->isEmpty()) s_.flag(o, "IsEmpty");
        }
        if (!defAny && !spec) s_.flag(o, "IsIncomplete");
        if (def && !def->isDependentContext() && def->isPOD()) s_.flag(o, "IsPOD");
        if (defAny) members(o, defAny);
        if (spec)
            templateArgs(o, spec->getTemplateArgs().asArray(),
                         spec->getSpecializedTemplate()->getTemplateParameters());
        else if (rd && rd->getDescribedClassTemplate())
            ownParameters(o, rd->getDescribedClassTemplate()->getTemplateParameters());
        if (named->getDeclContext()->isRecord()) access(o, classAccess(named));
        if (!named->getName().empty()) {
            s_.text(o, "Name", named->getName());
            names_[o] = named->getName().str();
        }
        annot_.record(o, rdIn);
        if (defAny) {
            annot_.scope(o, scopeOf(o), rdIn);
            walkNested(defAny);
        }
        defPos(o, "DefPos", named->getLocation());
    }

    // A union: its members and nested declarations, no bases or methods.
    void fillUnion(Id o, const RecordDecl* defAny, const CXXRecordDecl* def, const RecordDecl* named) {
        if (defAny && !defAny->isDependentContext() && def && def->isPOD()) s_.flag(o, "IsPOD");
        if (defAny) members(o, defAny);
        if (named->getDeclContext()->isRecord()) access(o, classAccess(named));
        if (!named->getName().empty()) s_.text(o, "Name", named->getName());
        defPos(o, "DefPos", named->getLocation());
        if (defAny) walkNested(defAny);
    }

    // The classes and free functions a class befriends, each naming it back.
    void friends(Id o, const CXXRecordDecl* def) {
        for (const Decl* d : def->decls())
            if (auto* fr = dyn_cast<FriendDecl>(d)) {
                if (TypeSourceInfo* ti = fr->getFriendType()) {
                    if (const RecordDecl* other = ti->getType()->getAsRecordDecl()) {
                        const Id x = recordObj(other);
                        if (!s_.is(x, "tarsk.ast.types.UnionType")) {
                            s_.ref(o, "FriendAggregates", x);
                            s_.ref(x, "BefriendingAggregates", o);
                        }
                    }
                } else if (NamedDecl* nd = fr->getFriendDecl()) {
                    const FunctionDecl* fd = dyn_cast<FunctionDecl>(nd);
                    if (auto* ftd = dyn_cast<FunctionTemplateDecl>(nd)) fd = ftd->getTemplatedDecl();
                    if (fd && !isa<CXXMethodDecl>(fd) && recordedDeclaration(fd)) {
                        const Id f = functionObj(fd);
                        s_.ref(o, "FriendFuns", f);
                        s_.ref(f, "BefriendingAggregates", o);
                    }
                }
            }
    }

    // The constructors the compiler would declare. Never set beside a
    // constructor of the kind among the methods (copy and move constructors
    // are of one kind).
    void implicitConstructors(Id o, const CXXRecordDecl* def) {
        bool ctor = false, copy = false;
        for (const Decl* d : def->decls()) {
            const auto* c = dyn_cast<CXXConstructorDecl>(d);
            if (auto* ftd = dyn_cast<FunctionTemplateDecl>(d)) c = dyn_cast<CXXConstructorDecl>(ftd->getTemplatedDecl());
            if (!c) continue;
            (c->isCopyOrMoveConstructor() ? copy : ctor) = true;
        }
        if (!ctor && def->needsImplicitDefaultConstructor()) s_.flag(o, "NeedsImplicitConstructor");
        if (!copy && def->needsImplicitCopyConstructor()) s_.flag(o, "NeedsImplicitCopyConstructor");
    }

    // The template a class is an instance, the pattern or a member class of.
    void recordTemplate(Id o, const CXXRecordDecl* rd, const ClassTemplateSpecializationDecl* spec) {
        if (spec) {
            if (auto* partial = dyn_cast<ClassTemplatePartialSpecializationDecl>(spec))
                s_.ref(o, "AssocTemplate", templateObj(partial->getSpecializedTemplate()));
            else
                s_.ref(o, "AssocTemplate", templateObj(spec->getSpecializedTemplate()));
        } else if (rd && rd->getDescribedClassTemplate()) {
            s_.ref(o, "AssocTemplate", templateObj(rd->getDescribedClassTemplate()));
        } else if (rd && rd->getInstantiatedFromMemberClass()) {
            s_.ref(o, "AssocTemplate", memberTemplate(rd->getInstantiatedFromMemberClass(), "MemberClass"));
        }
    }

    void members(Id o, const RecordDecl* def) {
        const bool annotate = interfaceClasses_.count(def->getCanonicalDecl()) > 0;
        std::size_t position = 0;
        for (const Decl* d : def->decls()) {
            if (!recordedDeclaration(d)) continue;
            if (auto* f = dyn_cast<FieldDecl>(d)) {
                const Id m = make("tarsk.ast.types.Member");
                if (!def->isUnion()) access(m, f->getAccess());
                if (f->isBitField() && !f->getBitWidth()->isValueDependent()) {
                    s_.integer(m, "BitSize", f->getBitWidthValue(ctx_));
                }
                comments(m, f);
                if (f->hasInClassInitializer() && f->getInClassInitializer()) {
                    const Id c = exprConstant(f->getInClassInitializer(), f->getType(), true);
                    if (c != kNone) s_.ref(m, "InitVal", c);
                }
                if (f->isBitField()) s_.flag(m, "IsBitField");
                s_.ref(m, "Type", declaredType(f->getType(), f->getLocation()));
                if (!f->getName().empty()) s_.text(m, "Name", f->getName());
                if (annotate) annot_.member(m, f, ++position);
                defPos(m, "DefPos", f->getLocation());
                s_.own(o, "Members", m);
            } else if (auto* v = dyn_cast<VarDecl>(d); v && v->isStaticDataMember()) {
                const Id m = make("tarsk.ast.types.Member");
                access(m, v->getAccess());
                comments(m, v);
                if (const Expr* init = v->getInit()) {
                    Id c = kNone;
                    if (init->isValueDependent()) {
                        c = exprConstant(init, v->getType());
                    } else if (!v->getType()->isDependentType() &&
                               (v->isConstexpr() || v->getType().isConstQualified())) {
                        if (const APValue* val = v->evaluateValue()) c = valueConstant(*val, v->getType());
                    }
                    if (c != kNone) s_.ref(m, "InitVal", c);
                }
                s_.word(m, "StorageClass", "Static");
                s_.ref(m, "Type", declaredType(v->getType(), v->getLocation()));
                s_.text(m, "Name", v->getName());
                if (annotate) annot_.member(m, v, ++position);
                defPos(m, "DefPos", v->getLocation());
                s_.own(o, "Members", m);
            }
        }
    }

    void methods(Id o, const CXXRecordDecl* def) {
        const bool annotate = interfaceClasses_.count(def->getCanonicalDecl()) > 0;
        for (const Decl* d : def->decls()) {
            if (!recordedDeclaration(d)) continue;
            auto add = [&](const CXXMethodDecl* md) {
                const Id m = methodObj(md, annotate);
                if (s_.owned(m)) return;
                s_.own(o, "Methods", m);
                classMethods_[def->getCanonicalDecl()].push_back(md);
            };
            if (auto* md = dyn_cast<CXXMethodDecl>(d)) {
                add(md);
            } else if (auto* ftd = dyn_cast<FunctionTemplateDecl>(d)) {
                auto* pattern = dyn_cast<CXXMethodDecl>(ftd->getTemplatedDecl());
                if (!pattern) continue;
                add(pattern);
                for (const FunctionDecl* spec : ftd->specializations())
                    if (auto* sm = dyn_cast<CXXMethodDecl>(spec); sm && sm->getParent() == def) add(sm);
            }
        }
    }

    // Nested declarations of a class: its scope's symbols.
    void walkNested(const RecordDecl* def) {
        for (const Decl* d : def->decls()) {
            if (!recordedDeclaration(d)) continue;
            if (isa<FieldDecl, CXXMethodDecl, FriendDecl>(d)) continue;
            if (auto* ftd = dyn_cast<FunctionTemplateDecl>(d)) {
                place(templateObj(ftd), def);
                continue;
            }
            if (auto* v = dyn_cast<VarDecl>(d); v && v->isStaticDataMember()) continue;
            declaration(d);
        }
    }

    // -- functions -------------------------------------------------------------

    // The parameters a function is described with: all of them, or, where a
    // key calls it, the ones its key lists.
    unsigned describedParams(const FunctionDecl* fd) const {
        auto m = matchOf_.find(fd->getCanonicalDecl());
        return m == matchOf_.end() ? fd->getNumParams() : keyCall(*m->second, fd).listed;
    }

    void functionCommon(Id o, const FunctionDecl* fd, const FunctionDecl* defn) {
        // How many trailing parameters a call may leave out: those with a
        // default, and for a function a key calls, those its passthrough
        // leaves out.
        const unsigned listed = describedParams(defn);
        int optional = 0;
        if (auto m = matchOf_.find(fd->getCanonicalDecl()); m != matchOf_.end()) {
            optional = static_cast<int>(listed - keyCall(*m->second, defn).fewest);
        } else {
            for (unsigned i = listed; i-- > 0;) {
                if (!defn->getParamDecl(i)->hasDefaultArg()) break;
                ++optional;
            }
        }
        if (optional) s_.integer(o, "NumOptionalParams", optional);
        const std::string comment = commentText(fd);
        for (unsigned i = 0; i < listed; ++i) {
            const ParmVarDecl* p = defn->getParamDecl(i);
            const Id v = make("tarsk.ast.Variable");
            if (!comment.empty()) s_.text(v, "Comments", comment);
            if (p->hasDefaultArg() && !p->hasUninstantiatedDefaultArg() && !p->hasUnparsedDefaultArg()) {
                const Id c = exprConstant(p->getDefaultArg(), p->getOriginalType());
                if (c != kNone) s_.ref(v, "InitVal", c);
            }
            if (p->isParameterPack()) s_.flag(v, "IsParameterPack");
            s_.ref(v, "Type", declaredType(p->getOriginalType(), p->getLocation()));
            if (!p->getName().empty()) s_.text(v, "Name", p->getName());
            s_.own(o, "Params", v);
        }
    }
    void body(Id o, const FunctionDecl* fd) {
        const FunctionDecl* def = nullptr;
        if (!fd->isDefined(def) || !def) return;
        if (def->isExplicitlyDefaulted() || def->isDeleted()) return;
        const Stmt* b = def->getBody();
        if (!b && !def->isImplicit()) return;
        // A body the compiler defined has no position: two empty ones.
        const Id r = make("tarsk.ast.source.SourceRange");
        s_.own(r, "End", position(b && !def->isImplicit() ? b->getEndLoc() : SourceLocation()));
        s_.own(r, "Start", position(b && !def->isImplicit() ? b->getBeginLoc() : SourceLocation()));
        s_.own(o, "BodyPosition", r);
    }
    bool isVariadic(const FunctionDecl* fd) const {
        if (fd->isVariadic()) return true;
        for (const ParmVarDecl* p : fd->parameters())
            if (p->isParameterPack()) return true;
        return false;
    }
    void functionAnnotation(Id o, const FunctionDecl* fd) {
        const Id a = make("kxAnnotation.FunctionAnnotation");
        const Id st = make("kxAnnotation.IntegrationStatus");
        auto keys = keysOf_.find(fd->getCanonicalDecl());
        const char* status = "";
        if (keys != keysOf_.end()) {
            for (const std::string& k : keys->second) ++keysWritten_[k];
            s_.flag(st, "inInterface");
            annot_.function(st, fd, true);
        } else if (status = statusOutside(fd); std::string_view(status) == "Unsupported") {
            // The class annotations settle it: Unsupported, PartiallySpecified or empty.
            annot_.function(st, fd, false);
        } else {
            s_.word(st, "definitionStatus", status);
        }
        // The contents follow once the host names are known.
        auto match = matchOf_.find(fd->getCanonicalDecl());
        pendingFunctions_.push_back({a, fd, match == matchOf_.end() ? nullptr : match->second, status});
        s_.own(a, "integrationStatus", st);
        s_.own(o, "Annotations", a);
    }
    // Why a function no key calls is outside the interface.
    const char* statusOutside(const FunctionDecl* fd) const {
        if (fd->getLocation().isValid() && sm_.isInSystemHeader(fd->getLocation())) return "OutOfScope";
        for (const DeclContext* dc = fd->getDeclContext(); dc; dc = dc->getParent())
            if (auto* ns = dyn_cast<NamespaceDecl>(dc); ns && ns->isStdNamespace()) return "OutOfScope";
        if (isa<CXXDestructorDecl>(fd) || isa<CXXConversionDecl>(fd) || fd->isOverloadedOperator() ||
            fd->isDeleted() || fd->getAccess() == AS_private || fd->getAccess() == AS_protected)
            return "Inaccessible";
        return "Unsupported";
    }

    Id functionObj(const FunctionDecl* fdIn) {
        if (auto* md = dyn_cast<CXXMethodDecl>(fdIn)) return methodObj(md, interfaceClasses_.count(md->getParent()->getCanonicalDecl()) > 0);
        const Decl* key = fdIn->getCanonicalDecl();
        if (auto it = declObj_.find(key); it != declObj_.end()) return it->second;
        const Id o = make("tarsk.ast.Function");
        declObj_.emplace(key, o);
        hints_[o] = fdIn;
        const FunctionDecl* defn = fdIn->getDefinition() ? fdIn->getDefinition() : fdIn->getMostRecentDecl();
        if (defn->getDescribedFunctionTemplate())
            s_.ref(o, "AssocTemplate", templateObj(defn->getDescribedFunctionTemplate()));
        else if (defn->getPrimaryTemplate())
            s_.ref(o, "AssocTemplate", templateObj(defn->getPrimaryTemplate()));
        comments(o, defn);
        if (defn->isInlined()) s_.flag(o, "IsInline");
        if (isVariadic(defn)) s_.flag(o, "IsVariadic");
        functionCommon(o, fdIn, defn);
        if (defn->isOverloadedOperator() || defn->getLiteralIdentifier()) s_.word(o, "SpecialKind", "Operator");
        if (const TemplateArgumentList* args = defn->getTemplateSpecializationArgs())
            templateArgs(o, args->asArray(), defn->getPrimaryTemplate()->getTemplateParameters());
        else if (defn->getDescribedFunctionTemplate())
            ownParameters(o, defn->getDescribedFunctionTemplate()->getTemplateParameters());
        const Linkage l = defn->getFormalLinkage();
        const bool external = l == ExternalLinkage || l == ModuleLinkage;
        s_.word(o, "Linkage", external ? "ExternalCXX" : "Internal");
        if (!external) s_.word(o, "StorageClass", "Static");
        else if (!defn->isInlined()) s_.word(o, "StorageClass", "Extern");
        s_.ref(o, "Type", functionTypeOf(defn));
        s_.text(o, "Name", defn->getNameAsString());
        functionAnnotation(o, fdIn);
        // One position per declaration the front end met.
        std::vector<SourceLocation> decls;
        for (const FunctionDecl* r : fdIn->redecls()) decls.push_back(r->getLocation());
        std::sort(decls.begin(), decls.end(),
                  [&](SourceLocation a, SourceLocation b) { return sm_.isBeforeInTranslationUnit(a, b); });
        for (SourceLocation l2 : decls)
            if (fileOf(l2) != kNone) s_.own(o, "DeclPos", position(l2));
        body(o, defn);
        defPos(o, "DefPos", defn->getLocation(), true);
        return o;
    }

    // A constructor is named after its class, a destructor after it with a
    // tilde, a conversion after its target type (a type that depends on
    // template parameters as the declaration writes it, "operator _Tp");
    // operators by their spelling.
    static std::string methodName(const CXXMethodDecl* md) {
        if (isa<CXXConstructorDecl>(md)) return md->getParent()->getName().str();
        if (isa<CXXDestructorDecl>(md)) return "~" + md->getParent()->getName().str();
        if (auto* conv = dyn_cast<CXXConversionDecl>(md)) {
            QualType t = conv->getConversionType();
            if (!t->isDependentType()) t = t.getCanonicalType();
            return "operator " + t.getAsString(PrintingPolicy(md->getASTContext().getLangOpts()));
        }
        return md->getNameAsString();
    }

    Id methodObj(const CXXMethodDecl* md, bool annotate) {
        if (auto it = methodObj_.find(md); it != methodObj_.end()) return it->second;
        const Id o = make("tarsk.ast.types.Method");
        methodObj_.emplace(md, o);
        const CXXMethodDecl* defn = md;
        if (const FunctionDecl* d = md->getDefinition()) defn = cast<CXXMethodDecl>(d);
        if (md->getAccess() == AS_private) s_.word(o, "Access", "Private");
        if (md->getAccess() == AS_protected) s_.word(o, "Access", "Protected");
        if (md->isPure()) s_.flag(o, "IsAbstract");
        if (md->isConst()) s_.flag(o, "IsThisConst");
        if (md->isVirtual()) s_.flag(o, "IsVirtual");
        if (md->getDescribedFunctionTemplate())
            s_.ref(o, "AssocTemplate", templateObj(md->getDescribedFunctionTemplate()));
        else if (md->getPrimaryTemplate())
            s_.ref(o, "AssocTemplate", templateObj(md->getPrimaryTemplate()));
        else if (const FunctionDecl* from = md->getInstantiatedFromMemberFunction())
            s_.ref(o, "AssocTemplate", memberTemplate(from, "MemberFunction"));
        comments(o, md);
        if (md->isImplicit()) s_.flag(o, "IsCompilerGenerated");
        if (md->isDeleted()) s_.flag(o, "IsDeleted");
        if (md->isInlined() || md->isImplicit()) s_.flag(o, "IsInline");
        if (isVariadic(md)) s_.flag(o, "IsVariadic");
        functionCommon(o, md, md);
        if (auto* ctor = dyn_cast<CXXConstructorDecl>(md))
            s_.word(o, "SpecialKind", ctor->isCopyOrMoveConstructor() ? "CopyConstructor" : "Constructor");
        else if (isa<CXXDestructorDecl>(md))
            s_.word(o, "SpecialKind", "Destructor");
        else if (isa<CXXConversionDecl>(md))
            s_.word(o, "SpecialKind", "Conversion");
        else if (md->isOverloadedOperator())
            s_.word(o, "SpecialKind", "Operator");
        if (const TemplateArgumentList* args = md->getTemplateSpecializationArgs())
            templateArgs(o, args->asArray(), md->getPrimaryTemplate()->getTemplateParameters());
        const bool instance = isInstanceMember(md);
        if (!(md->isImplicit() && instance)) s_.word(o, "Linkage", "ExternalCXX");
        if (md->isStatic()) s_.word(o, "StorageClass", "Static");
        s_.ref(o, "Type", functionTypeOf(md));
        s_.text(o, "Name", methodName(md));
        if (annotate) functionAnnotation(o, md);
        if (!md->isImplicit()) defPos(o, "DeclPos", md->getCanonicalDecl()->getLocation());
        body(o, md);
        if (md->isImplicit())
            s_.own(o, "DefPos", position(instance ? SourceLocation() : md->getParent()->getLocation()));
        else
            defPos(o, "DefPos", defn->getLocation(), true);
        return o;
    }

    Id variableObj(const VarDecl* vd) {
        const Decl* key = vd->getCanonicalDecl();
        if (auto it = declObj_.find(key); it != declObj_.end()) return it->second;
        const Id o = make("tarsk.ast.Variable");
        declObj_.emplace(key, o);
        const VarDecl* def = vd->getDefinition() ? vd->getDefinition() : vd;
        comments(o, def);
        if (def->getInit() && !def->getType()->isDependentType() && !def->getInit()->isValueDependent() &&
            (def->isConstexpr() || def->getType().isConstQualified()))
            if (const APValue* v = def->evaluateValue()) {
                const Id c = valueConstant(*v, def->getType());
                if (c != kNone) s_.ref(o, "InitVal", c);
            }
        // A variable's linkage and storage are written only as internal and
        // static, the only words the model has for them.
        const Linkage l = def->getFormalLinkage();
        if (l != ExternalLinkage && l != ModuleLinkage) {
            s_.word(o, "Linkage", "Internal");
            s_.word(o, "StorageClass", "Static");
        }
        s_.ref(o, "Type", declaredType(def->getType(), def->getLocation()));
        s_.text(o, "Name", def->getName());
        defPos(o, "DefPos", def->getLocation());
        return o;
    }

    // -- declarations in namespaces and scopes --------------------------------

    void declaration(const Decl* d) {
        if (!recordedDeclaration(d)) return;
        const DeclContext* dc = d->getDeclContext();
        if (auto* ls = dyn_cast<LinkageSpecDecl>(d)) {
            for (const Decl* x : ls->decls()) declaration(x);
            return;
        }
        if (auto* ed = dyn_cast<ExportDecl>(d)) {
            for (const Decl* x : ed->decls()) declaration(x);
            return;
        }
        if (auto* ns = dyn_cast<NamespaceDecl>(d)) {
            namespaceObj(ns);
            for (const Decl* x : ns->decls()) declaration(x);
            return;
        }
        if (auto* ctd = dyn_cast<ClassTemplateDecl>(d)) {
            const Id t = templateObj(ctd);
            place(t, dc);
            if (isa<ClassTemplateSpecializationDecl>(dc)) return;
            if (ctd->isThisDeclarationADefinition() || ctd == ctd->getCanonicalDecl()) {
                const Id p = recordObj(ctd->getTemplatedDecl());
                place(p, dc);
            }
            if (ctd != ctd->getCanonicalDecl()) return;
            for (const ClassTemplateSpecializationDecl* spec : ctd->specializations()) place(recordObj(spec), dc);
            llvm::SmallVector<ClassTemplatePartialSpecializationDecl*, 4> partials;
            const_cast<ClassTemplateDecl*>(ctd)->getPartialSpecializations(partials);
            for (const auto* ps : partials) place(recordObj(ps), dc);
            return;
        }
        if (auto* ftd = dyn_cast<FunctionTemplateDecl>(d)) {
            if (isa<CXXMethodDecl>(ftd->getTemplatedDecl())) return;
            if (ftd->getTemplatedDecl()->isExternC()) return;
            place(templateObj(ftd), dc);
            place(functionObj(ftd->getTemplatedDecl()), dc);
            if (ftd != ftd->getCanonicalDecl()) return;
            for (const FunctionDecl* spec : ftd->specializations()) place(functionObj(spec), dc);
            return;
        }
        if (auto* atd = dyn_cast<TypeAliasTemplateDecl>(d)) {
            place(templateObj(atd), dc);
            place(typedefObj(atd->getTemplatedDecl()), dc);
            return;
        }
        if (isa<ClassTemplateSpecializationDecl>(d)) {
            place(recordObj(cast<RecordDecl>(d)), dc);
            return;
        }
        if (auto* rd = dyn_cast<RecordDecl>(d)) {
            if (auto* crd = dyn_cast<CXXRecordDecl>(rd); crd && (crd->isInjectedClassName() || crd->isLambda())) return;
            place(recordObj(rd), dc);
            return;
        }
        if (auto* ed = dyn_cast<EnumDecl>(d)) {
            place(enumObj(ed), dc);
            return;
        }
        if (auto* td = dyn_cast<TypedefNameDecl>(d)) {
            if (td->getDescribedTemplate()) return;
            place(typedefObj(td), dc);
            annot_.typedefDeclared(td);
            return;
        }
        if (auto* fd = dyn_cast<FunctionDecl>(d)) {
            if (isa<CXXMethodDecl>(fd)) return;
            if (fd->getPrimaryTemplate()) return;  // with its template
            place(functionObj(fd), fd->getDeclContext());
            return;
        }
        if (auto* vd = dyn_cast<VarDecl>(d)) {
            if (vd->isStaticDataMember()) return;
            place(variableObj(vd), dc);
            return;
        }
    }

    // The contents of every function annotation: keys, signatures,
    // arguments and documentation (in the interface, an empty status and
    // partially specified: all of them; otherwise the status alone).
    void functionContents() {
        FunctionAnnotator annotator(ctx_, ci_.getPreprocessor(), {&annot_.hostNames(), &annot_.needArray()});
        for (const PendingFunction& p : pendingFunctions_) {
            // The class annotations settle what the model left Unsupported.
            const std::string status =
                p.match ? "" : std::string_view(p.status) == "Unsupported" ? annot_.functionStatus(p.fd) : p.status;
            const bool full = p.match || status.empty() || status == "PartiallySpecified";
            const auto* md = dyn_cast<CXXMethodDecl>(p.fd);
            auto methods = md ? classMethods_.find(md->getParent()->getCanonicalDecl()) : classMethods_.end();
            const FunctionAnnotationData d =
                annotator.annotate(p.fd, full ? AnnotationContents::Full : AnnotationContents::StatusOnly, p.match,
                                   methods == classMethods_.end() ? nullptr : &methods->second);
            if (!p.match && keysWritten_.count(d.ptKey)) annot_.repeatsInterfaceKey(p.fd);
            writeFunctionAnnotation(s_, p.annotation, d);
        }
        keyDrifts_ = annotator.drifts();
        if (!annotator.mismatches().empty()) {
            std::string list;
            for (std::size_t i = 0; i < annotator.mismatches().size() && i < 20; ++i) list += "\n  " + annotator.mismatches()[i];
            throw std::runtime_error(std::to_string(annotator.mismatches().size()) +
                                     " keys differ from the key the declaration gives:" + list);
        }
    }

    // The model's order of each class's member functions, once the
    // interface's methods have taken the table's order.
    void followTableOrder() {
        for (auto& [cls, list] : classMethods_) {
            auto obj = declObj_.find(cls);
            if (obj == declObj_.end()) continue;
            std::map<Id, std::size_t> at;
            const std::vector<Id> order = s_.children(obj->second, "Methods");
            for (std::size_t i = 0; i < order.size(); ++i) at[order[i]] = i;
            std::stable_sort(list.begin(), list.end(), [&](const CXXMethodDecl* a, const CXXMethodDecl* b) {
                return at[methodObj_.at(a)] < at[methodObj_.at(b)];
            });
        }
    }

    // The tie to the key table: every constructor, method and free-function
    // key names one function annotation in the interface, and no other.
    void checkFunctionKeys(const std::vector<Match>& matches) const {
        std::string missing;
        std::size_t bad = 0;
        for (const Match& m : matches) {
            const Family f = m.key->family;
            if (!m.matched || !(f == Family::A || f == Family::MF || f == Family::F)) continue;
            auto it = keysWritten_.find(m.key->text);
            if (it == keysWritten_.end() || it->second != 1) {
                if (bad++ < 10) missing += "\n  " + m.key->text;
            }
        }
        if (bad) throw std::runtime_error(std::to_string(bad) + " keys are not on exactly one function annotation:" + missing);
    }

    // Records are filled in a work list, so that a record met through a type
    // does not recurse into the records it names.
    void drainRecords() {
        while (!pendingRecords_.empty()) {
            auto [o, rd] = pendingRecords_.front();
            pendingRecords_.pop_front();
            fillRecord(o, rd);
        }
    }

    void forceImplicitMembers();
    void files();
    std::vector<Id> roots();
    void compilation();
    void buildInformation(const std::vector<Id>& arrays);
    void walk();
    void functionTypeAnnotation();

    CompilerInstance& ci_;
    ASTContext& ctx_;
    SourceManager& sm_;
    const IncludeLog& log_;

public:
    Store s_;

private:
    StoreView view_;
    ClassAnnotator annot_;
    Id buildInfo_ = kNone;

private:
    Id cu_ = kNone, project_ = kNone;
    std::vector<Id> roots_;
    std::vector<Id> fixed_;
    std::map<std::string, Id> builtinByName_;
    std::map<const FileEntry*, Id> fileObj_;
    std::unordered_map<const Decl*, Id> declObj_;
    std::unordered_map<const CXXMethodDecl*, Id> methodObj_;
    std::unordered_map<const Decl*, Id> memberTemplates_;
    std::vector<Id> templates_;
    std::unordered_map<const Type*, Id> types_, unnamed_, dependent_, vectorTypedefs_;
    std::map<std::tuple<std::string, Id, int, std::int64_t>, Id> composites_;
    std::map<std::pair<Id, std::string>, Id> proxies_, memberTypes_;
    std::map<Id, Id> proxyOfType_, scopes_;
    std::map<Id, std::string> names_;
    std::map<std::string, Id> constants_;
    std::unordered_map<Id, const Decl*> hints_;
    std::deque<std::pair<Id, const RecordDecl*>> pendingRecords_;
    std::set<const Decl*> interfaceClasses_;
    std::map<std::string, int> keysWritten_;
    std::map<const Decl*, std::vector<std::string>> keysOf_;
    std::map<const Decl*, const Match*> matchOf_;
    struct PendingFunction {
        Id annotation;
        const FunctionDecl* fd;
        const Match* match;
        const char* status;
    };
    std::vector<PendingFunction> pendingFunctions_;
    std::map<const Decl*, std::vector<const CXXMethodDecl*>> classMethods_;

public:
    std::uint64_t unmappedBuiltins_ = 0, unmappedTypes_ = 0;
    std::vector<std::string> keyDrifts_;  // keys the table keeps in their specified form
    Id fta_ = kNone, streamCallback_ = kNone;
};

// Declares the implicit members of every complete class, until no new class
// appears, so that the methods of every class are listed as the compiler
// sees them.
void Builder::forceImplicitMembers() {
    struct Collect : RecursiveASTVisitor<Collect> {
        bool shouldVisitTemplateInstantiations() const { return true; }
        bool TraverseStmt(Stmt*) { return true; }
        bool VisitCXXRecordDecl(CXXRecordDecl* d) {
            if (d->isThisDeclarationADefinition() && !d->isDependentContext() && !d->isInvalidDecl() && !d->isLambda() &&
                !d->getDeclContext()->isFunctionOrMethod())
                found.push_back(d);
            return true;
        }
        std::vector<CXXRecordDecl*> found;
    };
    std::set<CXXRecordDecl*> done;
    Sema& sema = ci_.getSema();
    for (int round = 0; round < 8; ++round) {
        Collect c;
        c.TraverseDecl(ctx_.getTranslationUnitDecl());
        bool added = false;
        for (CXXRecordDecl* d : c.found)
            if (done.insert(d).second) {
                sema.ForceDeclarationOfImplicitMembers(d);
                added = true;
            }
        if (!added) break;
    }
}

void Builder::files() {
    namespace fs = std::filesystem;
    const fs::path cwd = fs::current_path();
    for (const IncludeLog::File& f : log_.files) {
        const Id o = make("tarsk.ast.source.SourceFile");
        fileObj_[f.entry] = o;
    }
    for (const IncludeLog::File& f : log_.files) {
        const Id o = fileObj_.at(f.entry);
        for (const std::string& n : f.directives) s_.text(o, "IncludedFileWrittenNames", n);
        for (const FileEntry* fe : f.includes) s_.ref(o, "IncludedFiles", fileObj_.at(fe));
        if (f.included) s_.flag(o, "IsInclude");
        if (f.angled) s_.flag(o, "IsIncludedBySystemIncludeSyntax");
        if (f.system) s_.flag(o, "IsIncludedFromSystemIncludeDir");
        if (f.topLevel) s_.flag(o, "IsTopLevelFile");
        // System headers keep their absolute path; the library's and our own
        // headers are written relative to the folder of generation.
        fs::path p(f.path);
        if (f.system) p = fs::absolute(p);
        else if (p.is_absolute()) p = p.lexically_relative(cwd);
        s_.text(o, "Path", p.string());
        s_.text(o, "WrittenName", f.included ? f.writtenName : f.umbrellaName);
        s_.own(project_, "Files", o);
    }
}

// The words of the target's integer types.
const char* intTypeKind(TargetInfo::IntType t) {
    switch (t) {
        case TargetInfo::SignedChar: return "SignedChar";
        case TargetInfo::UnsignedChar: return "UnsignedChar";
        case TargetInfo::SignedShort: return "SignedShort";
        case TargetInfo::UnsignedShort: return "UnsignedShort";
        case TargetInfo::SignedInt: return "SignedInt";
        case TargetInfo::UnsignedInt: return "UnsignedInt";
        case TargetInfo::SignedLong: return "SignedLong";
        case TargetInfo::UnsignedLong: return "UnsignedLong";
        case TargetInfo::SignedLongLong: return "SignedLongLong";
        case TargetInfo::UnsignedLongLong: return "UnsignedLongLong";
        default: return "SignedInt";
    }
}

void Builder::build() {
    const std::vector<Id> arrays = roots();
    compilation();
    buildInformation(arrays);
    builtins();
    forceImplicitMembers();
    walk();
    patternMembers();
    patternFlags();
    for (Id o : fixed_) s_.own(cu_, "Symbols", o);
    // Everything created after the fixed types (none, once drained) is placed too.
    functionTypeAnnotation();
}

// Roots: two fundamental arrays, the project, the function type, the others.
// Returns the fundamental arrays.
std::vector<Id> Builder::roots() {
    std::vector<Id> arrays;
    for (const auto& a : dd::kFundamentalArrays) {
        const Id o = make("kxAnnotation.FundamentalArray");
        s_.text(o, "cppElemType", a.cppElemType);
        s_.text(o, "nuElemType", a.nuElemType);
        s_.text(o, "name", a.name);
        arrays.push_back(o);
    }
    fta_ = make("kxAnnotation.FunctionTypeAnnotation");
    project_ = make("tarsk.ast.Project");
    roots_ = {arrays[0], arrays[1], project_, fta_};
    for (std::size_t i = 2; i < arrays.size(); ++i) roots_.push_back(arrays[i]);
    return arrays;
}

// The compilation unit, the files and the target's types.
void Builder::compilation() {
    const auto& ti = ctx_.getTargetInfo();
    cu_ = make("tarsk.ast.source.CompilationUnit");
    s_.own(project_, "Compilations", cu_);
    files();
    s_.integer(project_, "LongDoubleNumBits", ti.getLongDoubleWidth());
    s_.integer(project_, "LongNumBits", ti.getLongWidth());
    s_.integer(project_, "PointerNumBits", ti.getPointerWidth(0));
    s_.word(project_, "PtrDiffTypeKind", intTypeKind(ti.getPtrDiffType(0)));
    s_.word(project_, "SizeTypeKind", intTypeKind(ti.getSizeType()));
    s_.word(project_, "WcharTypeKind", intTypeKind(ti.getWCharType()));
    s_.own(project_, "GlobalScope", make("tarsk.ast.GlobalScope"));

    for (const FileEntry* fe : log_.topLevel) s_.ref(cu_, "Files", fileObj_.at(fe));
    s_.word(cu_, "Language", "CXX");
}

void Builder::buildInformation(const std::vector<Id>& arrays) {
    const Id build = make("kxAnnotation.AbsolutePathBuildInfo");
    buildInfo_ = build;
    s_.own(cu_, "Annotations", build);
    s_.text(build, "additionalCompilerFlags", "");
    s_.text(build, "additionalLinkerFlags", "");
    s_.ref(build, "functionTypes", fta_);
    for (Id a : arrays) s_.ref(build, "fundamentalArrays", a);
    for (std::string_view lib : dd::kBuildLibraries) s_.text(build, "libraries", lib);
    s_.flag(build, "verbose");
    const Id lib = make("kxAnnotation.LibraryAnnotation");
    s_.text(lib, "architecture", "maci64");
    s_.text(lib, "packageName", "opencv");
    s_.own(build, "libData", lib);
}

// Every declaration of the translation unit, and then what they name that
// no walk reached.
void Builder::walk() {
    for (const Decl* d : ctx_.getTranslationUnitDecl()->decls()) {
        declaration(d);
        drainRecords();
    }
    // Implicit declarations of the translation unit stand among them; what a
    // recorded declaration names but no walk reached stands where its
    // declaration's context puts it, or in the compilation unit.
    for (;;) {
        drainRecords();
        bool placed = false;
        for (Id o = 0; o < s_.size(); ++o) {
            // A record that placing another one created is filled first, so
            // that it stands where its declaration does.
            drainRecords();
            if (s_.owned(o) || std::find(roots_.begin(), roots_.end(), o) != roots_.end()) continue;
            if (std::find(fixed_.begin(), fixed_.end(), o) != fixed_.end()) continue;
            if (o == project_) continue;
            auto h = hints_.find(o);
            if (h != hints_.end()) place(o, h->second->getDeclContext());
            else if (s_.is(o, "tarsk.ast.types.Method")) continue;
            else s_.own(cu_, "Symbols", o);
            placed = true;
        }
        if (!placed && pendingRecords_.empty()) break;
    }
}

// The function-type annotation: the stream callback's function type.
void Builder::functionTypeAnnotation() {
    const dd::FunctionTypeRecord& f = dd::kStreamCallback;
    s_.text(fta_, "cppName", f.cppName);
    s_.text(fta_, "cppSignature", f.cppSignature);
    s_.text(fta_, "cppSignatureFcnType", f.cppSignatureFcnType);
    s_.text(fta_, "cppWrapperName", f.cppWrapperName);
    s_.text(fta_, "description", f.description);
    if (streamCallback_ != kNone) {
        const std::int64_t ptr = s_.target(streamCallback_, "Type");
        const std::int64_t fn = ptr >= 0 ? s_.target(static_cast<Id>(ptr), "Type") : -1;
        if (fn >= 0 && s_.is(static_cast<Id>(fn), "tarsk.ast.types.FunctionType"))
            s_.ref(fta_, "fcnType", static_cast<Id>(fn));
    }
    s_.flag(fta_, "isTypedefAvailable");
    s_.text(fta_, "name", f.name);
    s_.own(fta_, "integrationStatus", make("kxAnnotation.IntegrationStatus"));
}

void Builder::write(const std::string& path) {
    // Identifiers in creation order, which is the walk's.
    std::vector<dd::Uuid> ids(s_.size());
    dd::UuidGenerator gen(dd::kDocumentSeed);
    for (dd::Uuid& id : ids) id = gen.next();
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("cannot create " + temporary);
        dd::Kv0Writer w(out);
        for (Id r : roots_) s_.write(w, r, "", ids);
        w.finish();
        out.close();
        if (!out) throw std::runtime_error("writing " + temporary + " failed");
    }
    // Leave an unchanged document alone, so that nothing is packed or linked again.
    dd::replaceIfChanged(temporary, path);
}

}  // namespace

void DefinitionDocument::write(CompilerInstance& ci, ASTContext& ctx, const std::vector<Match>& matches) const {
    const std::string& path = path_;
    const auto start = std::chrono::steady_clock::now();
    Builder b(ci, ctx, log_, matches, tableKeys_);
    b.build();
    b.tie(matches);
    const auto built = std::chrono::steady_clock::now();
    b.write(path);
    const auto written = std::chrono::steady_clock::now();
    auto ms = [](auto a, auto z) { return std::chrono::duration_cast<std::chrono::milliseconds>(z - a).count(); };
    std::ofstream stats(path + ".stats.txt");
    std::uint64_t total = 0;
    for (const auto& [type, n] : b.s_.counts()) {
        stats << type << "\t" << n << "\n";
        total += n;
    }
    stats << "objects\t" << total << "\nreferences\t" << b.s_.references() << "\nunmapped builtin types\t"
          << b.unmappedBuiltins_ << "\nunmapped type classes\t" << b.unmappedTypes_ << "\nmodel ms\t" << ms(start, built)
          << "\nwrite ms\t" << ms(built, written) << "\n";
    // Keys of this release's declarations that the table writes as before.
    for (const std::string& k : b.keyDrifts_) stats << "key drift\t" << k << "\n";
    std::cerr << "bindgen: definition document: " << total << " objects, model " << ms(start, built) << " ms, written "
              << ms(built, written) << " ms\n";
}

}  // namespace bindgen
