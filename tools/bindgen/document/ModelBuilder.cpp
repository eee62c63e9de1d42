#include "document/ModelBuilder.hpp"

#include <clang/AST/RawCommentList.h>
#include <clang/AST/RecursiveASTVisitor.h>
#include <clang/Basic/TargetInfo.h>
#include <clang/Sema/Sema.h>

#include <filesystem>
#include <fstream>

#include "defdoc/files.hpp"
#include "defdoc/first_document.hpp"

namespace bindgen::model {

ModelBuilder::ModelBuilder(CompilerInstance& ci, ASTContext& ctx, const IncludeLog& log,
                           const std::vector<Match>& matches, const std::vector<std::string>& tableKeys)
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

// -- the tie ------------------------------------------------------------------

void ModelBuilder::tie(const std::vector<Match>& matches) {
    checkFunctionKeys(matches);
    // Host names, host-side arrays and statuses come first, and the
    // interface's items take the table's order, so that the function
    // annotations name and count what the document holds.
    annot_.prepare();
    followTableOrder();
    functionContents();
    annot_.finish(buildInfo_, compiledHeaders());
}

// The headers of the compilation, the files the umbrella header
// includes, as the build information lists them: our wrapper headers
// under "wrappers/", the image library's under "include/", each as the
// umbrella names it, without its extension.
std::vector<std::string> ModelBuilder::compiledHeaders() const {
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

// -- boundary -----------------------------------------------------------------

// What the document records: every declaration the front end met in the
// headers, the standard library and the C library's types included, and
// every type that a recorded declaration uses. Left out are functions and
// variables with C language linkage (the C library's functions), what
// stands inside function bodies, using-declarations and directives,
// namespace aliases, static assertions, deduction guides, concepts and
// variable templates (the model has no type for them), and the synthetic
// source and umbrella header through which the front end reads the headers.
bool ModelBuilder::recordedDeclaration(const Decl* d) const {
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

// -- helpers ------------------------------------------------------------------

Id ModelBuilder::fileOf(SourceLocation loc) {
    if (loc.isInvalid()) return kNone;
    const FileEntry* fe = sm_.getFileEntryForID(sm_.getFileID(sm_.getExpansionLoc(loc)));
    if (!fe) return kNone;
    auto it = fileObj_.find(fe);
    return it == fileObj_.end() ? kNone : it->second;
}

Id ModelBuilder::position(SourceLocation loc) {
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
void ModelBuilder::defPos(Id o, std::string_view prop, SourceLocation loc, bool always) {
    if (!always && fileOf(loc) == kNone) return;
    s_.own(o, prop, position(loc));
}

void ModelBuilder::comments(Id o, const Decl* d) {
    if (const RawComment* rc = ctx_.getRawCommentForAnyRedecl(d)) {
        const std::string t = normalised(rc->getRawText(sm_));
        if (!t.empty()) s_.text(o, "Comments", t);
    }
}

std::string ModelBuilder::commentText(const Decl* d) {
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

void ModelBuilder::access(Id o, AccessSpecifier a) {
    const std::string w = accessWord(a);
    if (!w.empty()) s_.word(o, "Access", w);
}

AccessSpecifier classAccess(const Decl* d) {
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
std::pair<Id, const char*> ModelBuilder::container(const DeclContext* dc) {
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

void ModelBuilder::place(Id o, const DeclContext* dc) {
    if (s_.owned(o)) return;
    auto [c, p] = container(dc);
    s_.own(c, p, o);
}

Id ModelBuilder::scopeOf(Id record) {
    auto it = scopes_.find(record);
    if (it != scopes_.end()) return it->second;
    const Id sc = make("tarsk.ast.Scope");
    s_.own(record, "Scope", sc);
    scopes_.emplace(record, sc);
    return sc;
}

// -- the frame and the walk ---------------------------------------------------

// Declares the implicit members of every complete class, until no new class
// appears, so that the methods of every class are listed as the compiler
// sees them.
void ModelBuilder::forceImplicitMembers() {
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

void ModelBuilder::files() {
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

namespace {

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

}  // namespace

void ModelBuilder::build() {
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
std::vector<Id> ModelBuilder::roots() {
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
void ModelBuilder::compilation() {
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

void ModelBuilder::buildInformation(const std::vector<Id>& arrays) {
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
void ModelBuilder::walk() {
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
void ModelBuilder::functionTypeAnnotation() {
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

void ModelBuilder::write(const std::string& path) {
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

}  // namespace bindgen::model
