/*
 * Turns function declarations into model objects, either free functions or class methods, and
 * gives them their annotations. functionObj and methodObj register a new object before filling it
 * and share functionCommon, body and functionAnnotation for what the two kinds have in common.
 * During that walk functionAnnotation makes only the status object and queues the rest in
 * pendingFunctions_; functionContents completes the queued annotations once the host names exist.
 * keysWritten_ links the stages: the walk counts keys in it, functionContents looks for repeats in
 * it, and checkFunctionKeys compares it with the key table, so both must run after the walk.
 */
#include "document/ModelBuilder.hpp"

#include "document/FunctionAnnotations.hpp"

namespace bindgen::model {

// -- functions ----------------------------------------------------------------

// The parameters a function is described with: all of them, or, where a
// key calls it, the ones its key lists.
unsigned ModelBuilder::describedParams(const FunctionDecl* fd) const {
    // matchOf_ is looked up by canonical declaration, so any redeclaration of a function finds the
    // same match.
    auto m = matchOf_.find(fd->getCanonicalDecl());
    return m == matchOf_.end() ? fd->getNumParams() : keyCall(*m->second, fd).listed;
}

// fd finds the match and the comment text, while defn supplies the parameters and their defaults.
// functionObj passes two possibly different declarations of one function; methodObj passes the
// same one twice.
void ModelBuilder::functionCommon(Id o, const FunctionDecl* fd, const FunctionDecl* defn) {
    // How many trailing parameters a call may leave out: those with a
    // default, and for a function a key calls, those its passthrough
    // leaves out.
    const unsigned listed = describedParams(defn);
    int optional = 0;
    if (auto m = matchOf_.find(fd->getCanonicalDecl()); m != matchOf_.end()) {
        // With five parameters listed and a fewest of three, two are optional. listed is unsigned,
        // so fewest must not exceed it.
        optional = static_cast<int>(listed - keyCall(*m->second, defn).fewest);
    } else {
        // Counts back from the last parameter and stops at the first without a default: f(int a,
        // int b = 1, int c = 2) gives 2. The test i-- > 0 lets the unsigned index reach 0 without
        // wrapping, and skips the loop when there are no parameters.
        for (unsigned i = listed; i-- > 0;) {
            if (!defn->getParamDecl(i)->hasDefaultArg()) break;
            ++optional;
        }
    }
    // Zero is not written, so a missing NumOptionalParams means that no parameter can be left out.
    if (optional) s_.integer(o, "NumOptionalParams", optional);
    const std::string comment = commentText(fd);
    for (unsigned i = 0; i < listed; ++i) {
        const ParmVarDecl* p = defn->getParamDecl(i);
        const Id v = make("tarsk.ast.Variable");
        // This is the function's whole comment, repeated on each parameter, not a text about this
        // one.
        if (!comment.empty()) s_.text(v, "Comments", comment);
        // Clang has no usable expression for a default argument that is still unparsed or
        // uninstantiated, and getDefaultArg must not be called on one. Such a parameter still
        // counts as optional above, but gets no InitVal; the same holds when exprConstant returns
        // kNone.
        if (p->hasDefaultArg() && !p->hasUninstantiatedDefaultArg() && !p->hasUnparsedDefaultArg()) {
            const Id c = exprConstant(p->getDefaultArg(), p->getOriginalType());
            if (c != kNone) s_.ref(v, "InitVal", c);
        }
        if (p->isParameterPack()) s_.flag(v, "IsParameterPack");
        // The original type is the one before parameter decay: double x[3] keeps its array of
        // three instead of becoming double*.
        s_.ref(v, "Type", declaredType(p->getOriginalType(), p->getLocation()));
        if (!p->getName().empty()) s_.text(v, "Name", p->getName());
        s_.own(o, "Params", v);
    }
}

void ModelBuilder::body(Id o, const FunctionDecl* fd) {
    const FunctionDecl* def = nullptr;
    // isDefined sets def to the redeclaration that holds the definition, which need not be fd
    // itself.
    if (!fd->isDefined(def) || !def) return;
    if (def->isExplicitlyDefaulted() || def->isDeleted()) return;
    const Stmt* b = def->getBody();
    // An implicit function goes on even without a body statement and gets a BodyPosition; a
    // function the user declared gets none in that case.
    if (!b && !def->isImplicit()) return;
    // A body the compiler defined has no position: two empty ones.
    const Id r = make("tarsk.ast.source.SourceRange");
    s_.own(r, "End", position(b && !def->isImplicit() ? b->getEndLoc() : SourceLocation()));
    s_.own(r, "Start", position(b && !def->isImplicit() ? b->getBeginLoc() : SourceLocation()));
    s_.own(o, "BodyPosition", r);
}

// Wider than Clang's own isVariadic, which knows only the C ellipsis: a parameter pack counts here
// too.
bool ModelBuilder::isVariadic(const FunctionDecl* fd) const {
    if (fd->isVariadic()) return true;
    for (const ParmVarDecl* p : fd->parameters())
        if (p->isParameterPack()) return true;
    return false;
}

void ModelBuilder::functionAnnotation(Id o, const FunctionDecl* fd) {
    const Id a = make("kxAnnotation.FunctionAnnotation");
    const Id st = make("kxAnnotation.IntegrationStatus");
    auto keys = keysOf_.find(fd->getCanonicalDecl());
    const char* status = "";
    if (keys != keysOf_.end()) {
        // Counts annotations per key, not just presence, because checkFunctionKeys accepts a count
        // of exactly one.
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
    // status can be kept as a bare pointer because it points to a string literal on every path:
    // the empty one above or one returned by statusOutside.
    pendingFunctions_.push_back({a, fd, match == matchOf_.end() ? nullptr : match->second, status});
    s_.own(a, "integrationStatus", st);
    s_.own(o, "Annotations", a);
}

// Why a function no key calls is outside the interface.
const char* ModelBuilder::statusOutside(const FunctionDecl* fd) const {
    // The scope tests come before the access tests, so an overloaded operator in namespace std is
    // OutOfScope, not Inaccessible.
    if (fd->getLocation().isValid() && sm_.isInSystemHeader(fd->getLocation())) return "OutOfScope";
    for (const DeclContext* dc = fd->getDeclContext(); dc; dc = dc->getParent())
        if (auto* ns = dyn_cast<NamespaceDecl>(dc); ns && ns->isStdNamespace()) return "OutOfScope";
    if (isa<CXXDestructorDecl>(fd) || isa<CXXConversionDecl>(fd) || fd->isOverloadedOperator() ||
        fd->isDeleted() || fd->getAccess() == AS_private || fd->getAccess() == AS_protected)
        return "Inaccessible";
    return "Unsupported";
}

Id ModelBuilder::functionObj(const FunctionDecl* fdIn) {
    // Methods are cached in methodObj_ rather than declObj_, and are annotated only when their
    // class is in interfaceClasses_.
    if (auto* md = dyn_cast<CXXMethodDecl>(fdIn)) return methodObj(md, interfaceClasses_.count(md->getParent()->getCanonicalDecl()) > 0);
    const Decl* key = fdIn->getCanonicalDecl();
    if (auto it = declObj_.find(key); it != declObj_.end()) return it->second;
    const Id o = make("tarsk.ast.Function");
    // Registered while still empty, so that if filling it leads back to the same function, the
    // lookup above returns this object instead of making a second one or recursing without end.
    declObj_.emplace(key, o);
    hints_[o] = fdIn;
    // Without a definition the latest declaration is used, since it also carries the default
    // arguments that earlier declarations gave.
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
    // A static function becomes Internal with storage class Static, and an external one that is
    // not inline gets Extern. An external inline function gets no StorageClass at all.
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
    // redecls does not promise source order, so the positions are sorted before they are written.
    // Declarations in no file known to fileOf are then skipped.
    for (const FunctionDecl* r : fdIn->redecls()) decls.push_back(r->getLocation());
    std::sort(decls.begin(), decls.end(),
              [&](SourceLocation a, SourceLocation b) { return sm_.isBeforeInTranslationUnit(a, b); });
    for (SourceLocation l2 : decls)
        if (fileOf(l2) != kNone) s_.own(o, "DeclPos", position(l2));
    body(o, defn);
    defPos(o, "DefPos", defn->getLocation(), true);
    return o;
}

// Constructors and destructors use the class's bare identifier, so those of Point_<int> are Point_
// and ~Point_, without template arguments.
std::string methodName(const CXXMethodDecl* md) {
    if (isa<CXXConstructorDecl>(md)) return md->getParent()->getName().str();
    if (isa<CXXDestructorDecl>(md)) return "~" + md->getParent()->getName().str();
    if (auto* conv = dyn_cast<CXXConversionDecl>(md)) {
        QualType t = conv->getConversionType();
        // The canonical type spells out typedefs: a conversion to a typedef of unsigned char is
        // named operator unsigned char. A dependent type stays as written, because its canonical
        // form would replace the parameter's name with a position.
        if (!t->isDependentType()) t = t.getCanonicalType();
        return "operator " + t.getAsString(PrintingPolicy(md->getASTContext().getLangOpts()));
    }
    return md->getNameAsString();
}

// The cache goes by md exactly as passed, not by its canonical declaration, so callers must use
// the same pointer throughout. annotate counts only on the call that creates the object; later
// calls return the cached one whatever they pass.
Id ModelBuilder::methodObj(const CXXMethodDecl* md, bool annotate) {
    if (auto it = methodObj_.find(md); it != methodObj_.end()) return it->second;
    const Id o = make("tarsk.ast.types.Method");
    methodObj_.emplace(md, o);
    const CXXMethodDecl* defn = md;
    // defn serves only for DefPos at the end; everything else is read from md.
    if (const FunctionDecl* d = md->getDefinition()) defn = cast<CXXMethodDecl>(d);
    if (md->getAccess() == AS_private) s_.word(o, "Access", "Private");
    if (md->getAccess() == AS_protected) s_.word(o, "Access", "Protected");
    if (md->isPure()) s_.flag(o, "IsAbstract");
    if (md->isConst()) s_.flag(o, "IsThisConst");
    if (md->isVirtual()) s_.flag(o, "IsVirtual");
    // Three origins are tried in turn: md is the pattern of a member template, an instance of one,
    // or a plain member instantiated along with its class template.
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
    // Decides two things for implicit members: an instance member gets no Linkage and an empty
    // DefPos, while any other gets ExternalCXX and the position of its class.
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

// -- annotations and the tie to the key table ---------------------------------

// The contents of every function annotation: keys, signatures,
// arguments and documentation (in the interface, an empty status and
// partially specified: all of them; otherwise the status alone).
void ModelBuilder::functionContents() {
    FunctionAnnotator annotator(ctx_, ci_.getPreprocessor(), {&annot_.hostNames(), &annot_.needArray()});
    for (const PendingFunction& p : pendingFunctions_) {
        // The class annotations settle what the model left Unsupported.
        const std::string status =
            p.match ? "" : std::string_view(p.status) == "Unsupported" ? annot_.functionStatus(p.fd) : p.status;
        // A matched function is always written in full, since its status was just set to empty.
        const bool full = p.match || status.empty() || status == "PartiallySpecified";
        const auto* md = dyn_cast<CXXMethodDecl>(p.fd);
        auto methods = md ? classMethods_.find(md->getParent()->getCanonicalDecl()) : classMethods_.end();
        const FunctionAnnotationData d =
            annotator.annotate(p.fd, full ? AnnotationContents::Full : AnnotationContents::StatusOnly, p.match,
                               methods == classMethods_.end() ? nullptr : &methods->second);
        // keysWritten_ is complete by now, so this finds a function the table does not match whose
        // key is already on an interface annotation, wherever the two stood in the walk.
        if (!p.match && keysWritten_.count(d.ptKey)) annot_.repeatsInterfaceKey(p.fd);
        writeFunctionAnnotation(s_, p.annotation, d);
    }
    // Stored before the check below, so the drifts are kept even when that throws.
    keyDrifts_ = annotator.drifts();
    if (!annotator.mismatches().empty()) {
        std::string list;
        // The message names at most 20 mismatches but gives the full number: with 25, it says 25
        // and lists the first 20.
        for (std::size_t i = 0; i < annotator.mismatches().size() && i < 20; ++i) list += "\n  " + annotator.mismatches()[i];
        throw std::runtime_error(std::to_string(annotator.mismatches().size()) +
                                 " keys differ from the key the declaration gives:" + list);
    }
}

// The model's order of each class's member functions, once the
// interface's methods have taken the table's order.
void ModelBuilder::followTableOrder() {
    for (auto& [cls, list] : classMethods_) {
        auto obj = declObj_.find(cls);
        if (obj == declObj_.end()) continue;
        std::map<Id, std::size_t> at;
        const std::vector<Id> order = s_.children(obj->second, "Methods");
        // Turns the object's list of children into a rank per method, which the sort then
        // compares.
        for (std::size_t i = 0; i < order.size(); ++i) at[order[i]] = i;
        std::stable_sort(list.begin(), list.end(), [&](const CXXMethodDecl* a, const CXXMethodDecl* b) {
            // at() throws for a method without a model object, so methodObj must already have run
            // for the methods being sorted.
            return at[methodObj_.at(a)] < at[methodObj_.at(b)];
        });
    }
}

// The tie to the key table: every constructor, method and free-function
// key names one function annotation in the interface, and no other.
void ModelBuilder::checkFunctionKeys(const std::vector<Match>& matches) const {
    std::string missing;
    std::size_t bad = 0;
    for (const Match& m : matches) {
        const Family f = m.key->family;
        // Keys of other families, and keys without a matching declaration, are passed over here.
        if (!m.matched || !(f == Family::A || f == Family::MF || f == Family::F)) continue;
        auto it = keysWritten_.find(m.key->text);
        if (it == keysWritten_.end() || it->second != 1) {
            // Every bad key is counted but only the first ten are named. Both a key never written
            // and one written twice are bad.
            if (bad++ < 10) missing += "\n  " + m.key->text;
        }
    }
    if (bad) throw std::runtime_error(std::to_string(bad) + " keys are not on exactly one function annotation:" + missing);
}

}  // namespace bindgen::model
