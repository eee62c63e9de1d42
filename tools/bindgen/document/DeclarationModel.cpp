/*
 * Turns clang declarations into the objects of the model and links them. declaration() sorts what
 * it finds in a context by kind and passes it to the function for that kind, which returns the
 * object already registered for it or makes and registers a new one before visiting what it refers
 * to, so cycles end. Records are merely queued at first; drainRecords fills them, which can queue
 * more. patternMembers reads links that filling leaves behind, and patternFlags reads those that
 * patternMembers adds, so the two belong after the filling, in that order.
 */
#include "document/ModelBuilder.hpp"

#include <clang/AST/Attr.h>
#include <clang/AST/CXXInheritance.h>
#include <clang/AST/DeclFriend.h>

namespace bindgen::model {

namespace {

// The definition of a base that depends on no template parameter.
const CXXRecordDecl* concreteBase(const CXXBaseSpecifier& b) {
    // A base such as Base of T has no fixed class behind it yet, and one that is merely declared
    // has no bases to list, so both give null and the caller falls back to the written type.
    if (b.getType()->isDependentType()) return nullptr;
    const CXXRecordDecl* base = b.getType()->getAsCXXRecordDecl();
    return base && base->hasDefinition() ? base->getDefinition() : nullptr;
}

}  // namespace

// -- templates ----------------------------------------------------------------

Id ModelBuilder::templateObj(const TemplateDecl* td) {
    const Decl* key = td->getCanonicalDecl();
    if (auto it = declObj_.find(key); it != declObj_.end()) return it->second;
    // The object is registered before its pattern and parameters are visited, because these can
    // refer back to the template; the lookup above then finds it instead of making a second one.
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
    // Alias templates and the compiler's builtin templates have no word of their own here and fall
    // to "Class".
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
                // A non-type parameter leaves this at kNone and is not listed: a template over a
                // type T and an int N gets the one symbol T. A parameter object that already has
                // an owner is not given a second one.
                Id po = kNone;
                if (auto* tp = dyn_cast<TemplateTypeParmDecl>(p)) po = paramObj(tp);
                else if (auto* tt = dyn_cast<TemplateTemplateParmDecl>(p)) po = templateObj(tt);
                if (po != kNone && !s_.owned(po)) s_.own(sc, "Symbols", po);
            }
    }
    // A builtin template comes from the compiler and is written in no header, so it has no
    // position to record.
    if (!isa<BuiltinTemplateDecl>(td)) defPos(o, "DefPos", td->getBeginLoc());
    return o;
}

// The template of a member of a class template, taken as a template of its own.
Id ModelBuilder::memberTemplate(const NamedDecl* patternMember, const char* kind) {
    // These templates have a map of their own because the same declaration is also the key of the
    // member's own object in declObj_ or methodObj_. In a shared map one of the two would hide the
    // other.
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
void ModelBuilder::patternMembers() {
    for (const auto& [decl, tmpl] : memberTemplates_) {
        Id o = kNone;
        if (auto* md = dyn_cast<CXXMethodDecl>(decl)) {
            // Methods are registered in methodObj_ and nested classes in declObj_, so the kind of
            // the member decides where to look.
            if (auto it = methodObj_.find(md); it != methodObj_.end()) o = it->second;
        } else if (auto it = declObj_.find(decl); it != declObj_.end()) {
            o = it->second;
        }
        // The pattern's member was never recorded itself. Its template then stays without a
        // pattern, and patternFlags passes over it.
        if (o == kNone) continue;
        // A member that already names another template keeps that link. The test that follows then
        // withholds the link back, so a template never names a pattern here that points elsewhere.
        if (!s_.has(o, "AssocTemplate")) s_.ref(o, "AssocTemplate", tmpl);
        if (s_.target(o, "AssocTemplate") == tmpl) s_.ref(tmpl, "ProtoTypeInstantiation", o);
    }
}

// The pattern flag stands on exactly the declarations that a template
// names as its pattern.
void ModelBuilder::patternFlags() {
    // A negative target means that the template names no pattern. Typedefs carry the flag under a
    // different name than classes and functions, hence the choice by object kind.
    for (Id t : templates_) {
        const std::int64_t p = s_.target(t, "ProtoTypeInstantiation");
        if (p < 0) continue;
        const Id o = static_cast<Id>(p);
        s_.flag(o, s_.is(o, "tarsk.ast.types.TypedefType") ? "IsPrototypeInstantiation" : "IsTemplatePrototype");
    }
}

// -- named types --------------------------------------------------------------

Id ModelBuilder::namespaceObj(const NamespaceDecl* ns) {
    // Reopened namespaces share the original declaration as their key, so all their parts lead to
    // one object. Its flags and name are set once, from the part met first.
    const Decl* key = ns->getOriginalNamespace();
    if (auto it = declObj_.find(key); it != declObj_.end()) return it->second;
    const Id o = make("tarsk.ast.Namespace");
    declObj_.emplace(key, o);
    if (ns->isInline()) s_.flag(o, "IsInline");
    // std itself; the front end counts its inline namespaces too.
    if (ns->isStdNamespace() && !ns->isInline()) s_.flag(o, "IsStd");
    if (!ns->isAnonymousNamespace()) s_.text(o, "Name", ns->getName());
    // A linkage block such as extern "C++" is a context of its own in clang but no level of the
    // model, so the search goes on upwards to the enclosing namespace or the translation unit.
    const DeclContext* parent = ns->getParent();
    while (isa<LinkageSpecDecl>(parent)) parent = parent->getParent();
    if (auto* pns = dyn_cast<NamespaceDecl>(parent))
        s_.own(namespaceObj(pns), "Namespaces", o);
    else
        s_.own(cu_, "Namespaces", o);
    annot_.namespaceDeclared(o, ns);
    return o;
}

// The object comes back with no name, bases or members yet; these follow in fillRecord. Its kind
// is already final, which baseClasses relies on when it asks whether a base is a class or struct
// object.
Id ModelBuilder::recordObj(const RecordDecl* rd) {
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

Id ModelBuilder::enumObj(const EnumDecl* ed) {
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
    // Either every enumerator gets an entry, empty where it has no comment, or none does. Leaving
    // out just the empty ones would shift the later comments to the wrong enumerators.
    if (anyComment)
        for (const std::string& c : enumComments) s_.text(o, "EnumeratorComments", c);
    if (def->getIntegerTypeSourceInfo()) s_.flag(o, "HasExplicitEnumBase");
    if (def->isScoped()) s_.flag(o, "IsScopedEnum");
    // Null from here on stands for an integer type that cannot be used. The width then becomes 32,
    // and the storage type "signed int" unless a base is written.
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
        // A signed value may need 32 bits with its sign, an unsigned one 31 without: 0x7fffffff
        // has 31 active bits and fits, 0x80000000 has 32 and does not. Without enumerators the
        // answer stays true. Values that depend on template parameters are passed over, as they
        // are not known yet.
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
    // Values run in the same order as the Strings written just before, so equal positions belong
    // together. For enumerators A = 2 and B the values are "2" and "3"; an initializer that
    // depends on a template parameter is written as source text instead.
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
    // The width is that of the compiler's integer type, which need not be the storage type chosen
    // above.
    s_.integer(o, "NumBits", it.isNull() ? 32 : static_cast<std::int64_t>(ctx_.getIntWidth(it)));
    if (ed->getDeclContext()->isRecord()) access(o, classAccess(ed));
    if (!ed->getName().empty()) s_.text(o, "Name", ed->getName());
    annot_.enumeration(o, ed);
    defPos(o, "DefPos", def->getLocation());
    hints_[o] = ed;
    return o;
}

// One object per typedef declaration.
Id ModelBuilder::typedefObj(const TypedefNameDecl* td) {
    // The key is the declaration itself and not its canonical one, unlike for records and
    // enumerations. A typedef repeated in a second header therefore gets a second object with its
    // own position.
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
    // The short name is compared first because the qualified name has to be built as a new string,
    // which is worth doing for a likely match alone.
    if (td->getName() == "StreamCallback" && td->getQualifiedNameAsString() == "cv::cuda::Stream::StreamCallback")
        streamCallback_ = o;
    return o;
}

// -- records ------------------------------------------------------------------

// Every ancestor once, each before the listed bases that derive from it.
void ModelBuilder::ancestors(const CXXRecordDecl* rd, std::vector<Ancestor>& out, std::set<const Decl*>& seen) {
    // The bases of a base are visited before it is added itself. For D deriving from B and C,
    // which both derive from A, the list is A, B, C. Bases without a definition, among them those
    // that are template parameters, are skipped with all that lies above them.
    for (const CXXBaseSpecifier& b : rd->bases()) {
        const CXXRecordDecl* base = b.getType()->getAsCXXRecordDecl();
        if (!base || !base->hasDefinition()) continue;
        base = base->getDefinition();
        ancestors(base, out, seen);
        // The access and the two flags are placeholders; baseClasses works out the real ones,
        // which depend on the class the list is made for.
        if (seen.insert(base->getCanonicalDecl()).second) out.push_back({base, AS_public, false, false});
    }
}

// A class that depends on template parameters cannot be searched for paths to its ancestors as a
// whole, so the search starts from each of its concrete bases. Other classes are searched directly
// further down.
void ModelBuilder::baseClasses(Id o, const CXXRecordDecl* def) {
    if (def->isDependentContext()) {
        // The written bases in order, each after the ancestors of a base
        // that depends on no template parameter; each class once.
        std::map<const Decl*, const CXXBaseSpecifier*> direct;
        // Written bases are collected up front, so that an ancestor found through one base can be
        // recognised as also written itself.
        for (const CXXBaseSpecifier& b : def->bases())
            if (const CXXRecordDecl* base = concreteBase(b)) direct.emplace(base->getCanonicalDecl(), &b);
        std::set<const Decl*> seen;
        for (const CXXBaseSpecifier& b : def->bases()) {
            if (const CXXRecordDecl* base = concreteBase(b)) {
                std::vector<Ancestor> up;
                ancestors(base, up, seen);
                for (const Ancestor& a : up) {
                    // An ancestor that is also a written base is recorded here as direct, with its
                    // written access. When the outer loop reaches its own specifier, the class is
                    // already in seen and gets no second entry.
                    auto d = direct.find(a.rd->getCanonicalDecl());
                    if (d != direct.end()) {
                        baseEntry(o, recordObj(a.rd), d->second->getAccessSpecifier(), true, d->second->isVirtual());
                        continue;
                    }
                    // The paths must be recorded and not merely found, because the loop below
                    // reads the access and the steps of each one.
                    CXXBasePaths paths(true, true, true);
                    AccessSpecifier best = AS_private;
                    bool virt = false;
                    if (base->isDerivedFrom(a.rd, paths))
                        for (const CXXBasePath& p : paths) {
                            // Access specifiers are ordered public, protected, private, so the
                            // minimum is the most open path. AS_none lies beyond private and is
                            // counted as private.
                            best = std::min(best, p.Access == AS_none ? AS_private : p.Access);
                            for (const CXXBasePathElement& e : p) virt = virt || e.Base->isVirtual();
                        }
                    // The maximum applies the stricter of the two steps: an ancestor that is
                    // public in a base which is itself inherited as protected ends up protected.
                    baseEntry(o, recordObj(a.rd), std::max(best, b.getAccessSpecifier()), false, virt);
                }
                if (!seen.insert(base->getCanonicalDecl()).second) continue;
            }
            // An entry has to refer to a class or struct object. The type of a dependent base, for
            // example a plain template parameter, may be neither, and then proxyFor supplies the
            // object to name.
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
        // If a class is inherited both directly and through another base, the written specifier
        // decides and no paths are searched.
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
                // Over several paths the most open access counts, and one virtual step on any of
                // them is enough. With one public and one private path the ancestor is public. A
                // path marked AS_none never lowers the starting value, so it leaves the result
                // private.
                for (const CXXBasePath& p : paths) {
                    if (p.Access < best) best = p.Access;
                    for (const CXXBasePathElement& e : p) virt = virt || e.Base->isVirtual();
                }
                a.access = best == AS_none ? AS_private : best;
                a.isVirtual = virt;
            }
        }
        const Id entry = baseEntry(o, recordObj(a.rd), a.access, direct, a.isVirtual);
        // The annotator hears of bases here alone; the branch for dependent classes returns
        // without telling it.
        annot_.baseEntry(entry, def, a.rd, direct);
    }
}

// Writes just what differs from a public, direct, non-virtual base, which therefore gets neither
// an Inheritance word nor a flag.
Id ModelBuilder::baseEntry(Id o, Id base, AccessSpecifier access, bool direct, bool isVirtual) {
    const Id b = make("tarsk.ast.types.BaseClass");
    if (access == AS_private) s_.word(b, "Inheritance", "Private");
    if (access == AS_protected) s_.word(b, "Inheritance", "Protected");
    if (!direct) s_.flag(b, "IsDirect", false);
    if (isVirtual) s_.flag(b, "IsVirtual");
    s_.ref(b, "Type", base);
    s_.own(o, "BaseClasses", b);
    return b;
}

// Looks at the surroundings and not at the declaration itself: a class template instance at
// namespace level gives false, while a class nested at any depth inside one gives true. Partial
// specializations count as well, as clang derives them from the same class.
bool ModelBuilder::isInstanceMember(const Decl* d) const {
    for (const DeclContext* dc = d->getDeclContext(); dc; dc = dc->getParent())
        if (isa<ClassTemplateSpecializationDecl>(dc)) return true;
    return false;
}

void ModelBuilder::fillRecord(Id o, const RecordDecl* rdIn) {
    const auto* rd = dyn_cast<CXXRecordDecl>(rdIn);
    const RecordDecl* defAny = rdIn->getDefinition();
    const CXXRecordDecl* def = rd ? rd->getDefinition() : nullptr;
    const RecordDecl* first = cast<RecordDecl>(rdIn->getCanonicalDecl());
    hints_[o] = first;
    // The declaration that queued the record can be any of its redeclarations. Name, access and
    // position are taken from the definition where there is one, else from the first declaration,
    // so they do not depend on which one was met.
    const RecordDecl* named = defAny ? defAny : first;
    // Unions leave here, so the annotator's record and scope hooks are not called for them.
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
    // Whether a template's pattern is empty or POD can change with its arguments, so neither is
    // asked in a dependent context.
    if (def && !def->isDependentContext()) {
        if (def->isEmpty()) s_.flag(o, "IsEmpty");
    }
    // A specialization without a definition may just not have been instantiated because nothing
    // needed it whole, so it is not marked as incomplete.
    if (!defAny && !spec) s_.flag(o, "IsIncomplete");
    if (def && !def->isDependentContext() && def->isPOD()) s_.flag(o, "IsPOD");
    if (defAny) members(o, defAny);
    // An instance lists its arguments against the parameters of the template it specializes, while
    // a pattern owns the parameters themselves.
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
    // Without a definition there is neither a scope to announce nor anything nested to walk. The
    // walk can queue further records, which drainRecords picks up afterwards.
    if (defAny) {
        annot_.scope(o, scopeOf(o), rdIn);
        walkNested(defAny);
    }
    defPos(o, "DefPos", named->getLocation());
}

// A union: its members and nested declarations, no bases or methods.
void ModelBuilder::fillUnion(Id o, const RecordDecl* defAny, const CXXRecordDecl* def, const RecordDecl* named) {
    if (defAny && !defAny->isDependentContext() && def && def->isPOD()) s_.flag(o, "IsPOD");
    if (defAny) members(o, defAny);
    if (named->getDeclContext()->isRecord()) access(o, classAccess(named));
    if (!named->getName().empty()) s_.text(o, "Name", named->getName());
    defPos(o, "DefPos", named->getLocation());
    if (defAny) walkNested(defAny);
}

// The classes and free functions a class befriends, each naming it back.
void ModelBuilder::friends(Id o, const CXXRecordDecl* def) {
    for (const Decl* d : def->decls())
        if (auto* fr = dyn_cast<FriendDecl>(d)) {
            if (TypeSourceInfo* ti = fr->getFriendType()) {
                if (const RecordDecl* other = ti->getType()->getAsRecordDecl()) {
                    const Id x = recordObj(other);
                    // Unions take no part in friendship links, in either direction.
                    if (!s_.is(x, "tarsk.ast.types.UnionType")) {
                        s_.ref(o, "FriendAggregates", x);
                        s_.ref(x, "BefriendingAggregates", o);
                    }
                }
            } else if (NamedDecl* nd = fr->getFriendDecl()) {
                // For a befriended class template this stays null, and the friend leaves no link.
                // Befriended methods of other classes are left out by the condition further down.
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
void ModelBuilder::implicitConstructors(Id o, const CXXRecordDecl* def) {
    bool ctor = false, copy = false;
    for (const Decl* d : def->decls()) {
        const auto* c = dyn_cast<CXXConstructorDecl>(d);
        // A constructor template counts through its pattern, so a class whose sole constructor is
        // a template over its argument type still has one of its own. A class with just a move
        // constructor sets copy and gets no NeedsImplicitCopyConstructor.
        if (auto* ftd = dyn_cast<FunctionTemplateDecl>(d)) c = dyn_cast<CXXConstructorDecl>(ftd->getTemplatedDecl());
        if (!c) continue;
        (c->isCopyOrMoveConstructor() ? copy : ctor) = true;
    }
    if (!ctor && def->needsImplicitDefaultConstructor()) s_.flag(o, "NeedsImplicitConstructor");
    if (!copy && def->needsImplicitCopyConstructor()) s_.flag(o, "NeedsImplicitCopyConstructor");
}

// The template a class is an instance, the pattern or a member class of.
void ModelBuilder::recordTemplate(Id o, const CXXRecordDecl* rd, const ClassTemplateSpecializationDecl* spec) {
    if (spec) {
        if (auto* partial = dyn_cast<ClassTemplatePartialSpecializationDecl>(spec))
            s_.ref(o, "AssocTemplate", templateObj(partial->getSpecializedTemplate()));
        else
            s_.ref(o, "AssocTemplate", templateObj(spec->getSpecializedTemplate()));
    } else if (rd && rd->getDescribedClassTemplate()) {
        s_.ref(o, "AssocTemplate", templateObj(rd->getDescribedClassTemplate()));
    } else if (rd && rd->getInstantiatedFromMemberClass()) {
        // For a class B nested in an instance of a template A, this is a template made from the
        // member B of A's pattern. Instances of A for int and for float thus share it, and
        // patternMembers ties it to the pattern's own B.
        s_.ref(o, "AssocTemplate", memberTemplate(rd->getInstantiatedFromMemberClass(), "MemberClass"));
    }
}

void ModelBuilder::members(Id o, const RecordDecl* def) {
    const bool annotate = interfaceClasses_.count(def->getCanonicalDecl()) > 0;
    // Fields and static members share one count in declaration order, starting at 1: a field, a
    // static member and another field get 1, 2 and 3. It advances for interface classes alone, as
    // nothing else reads it.
    std::size_t position = 0;
    for (const Decl* d : def->decls()) {
        if (!recordedDeclaration(d)) continue;
        if (auto* f = dyn_cast<FieldDecl>(d)) {
            const Id m = make("tarsk.ast.types.Member");
            if (!def->isUnion()) access(m, f->getAccess());
            // A width that depends on a template parameter has no number yet. BitSize is then left
            // out, though the IsBitField flag is still set below.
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
                // An initializer that depends on template parameters cannot be evaluated and is
                // passed on as an expression. Otherwise a value is recorded just for const or
                // constexpr members, since a changeable static may hold something else at run
                // time. Evaluation can also fail, which leaves InitVal out.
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

void ModelBuilder::methods(Id o, const CXXRecordDecl* def) {
    const bool annotate = interfaceClasses_.count(def->getCanonicalDecl()) > 0;
    for (const Decl* d : def->decls()) {
        if (!recordedDeclaration(d)) continue;
        auto add = [&](const CXXMethodDecl* md) {
            const Id m = methodObj(md, annotate);
            // methodObj can return a method that already has an owner. Stopping here keeps it from
            // being owned twice and from appearing twice in classMethods_.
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
            // The instances of a member template follow its pattern in the list. The parent test
            // keeps out those that belong to another class than the one being filled.
            for (const FunctionDecl* spec : ftd->specializations())
                if (auto* sm = dyn_cast<CXXMethodDecl>(spec); sm && sm->getParent() == def) add(sm);
        }
    }
}

// Nested declarations of a class: its scope's symbols.
void ModelBuilder::walkNested(const RecordDecl* def) {
    for (const Decl* d : def->decls()) {
        if (!recordedDeclaration(d)) continue;
        // Fields, methods and friends are not nested declarations here: fillRecord hands them to
        // functions of their own. Static data members are skipped below for the same reason.
        if (isa<FieldDecl, CXXMethodDecl, FriendDecl>(d)) continue;
        if (auto* ftd = dyn_cast<FunctionTemplateDecl>(d)) {
            // Only the template itself is placed as a symbol. In a class or struct, its pattern
            // and instances are recorded by methods().
            place(templateObj(ftd), def);
            continue;
        }
        if (auto* v = dyn_cast<VarDecl>(d); v && v->isStaticDataMember()) continue;
        declaration(d);
    }
}

// -- variables and declarations in namespaces and scopes ----------------------

Id ModelBuilder::variableObj(const VarDecl* vd) {
    const Decl* key = vd->getCanonicalDecl();
    if (auto it = declObj_.find(key); it != declObj_.end()) return it->second;
    const Id o = make("tarsk.ast.Variable");
    declObj_.emplace(key, o);
    // The definition is preferred, so an extern declaration followed by a definition with a value
    // gives one object that has the value and the definition's position.
    const VarDecl* def = vd->getDefinition() ? vd->getDefinition() : vd;
    comments(o, def);
    // A variable that can change gets no InitVal even if it has an initializer. The tests for
    // dependence come before evaluateValue because a dependent initializer has no value to
    // compute.
    if (def->getInit() && !def->getType()->isDependentType() && !def->getInit()->isValueDependent() &&
        (def->isConstexpr() || def->getType().isConstQualified()))
        if (const APValue* v = def->evaluateValue()) {
            const Id c = valueConstant(*v, def->getType());
            if (c != kNone) s_.ref(o, "InitVal", c);
        }
    // A variable's linkage and storage are written only as internal and
    // static, the only words the model has for them.
    const Linkage l = def->getFormalLinkage();
    // A namespace-level const int defined without extern has internal linkage and gets both words;
    // an extern variable gets neither.
    if (l != ExternalLinkage && l != ModuleLinkage) {
        s_.word(o, "Linkage", "Internal");
        s_.word(o, "StorageClass", "Static");
    }
    s_.ref(o, "Type", declaredType(def->getType(), def->getLocation()));
    s_.text(o, "Name", def->getName());
    defPos(o, "DefPos", def->getLocation());
    return o;
}

// Dispatches one declaration to the function for its kind and places the result in its context.
// Methods, static data members and member function templates are turned away, because an
// out-of-class definition also brings them here although they belong to their class, where they
// are recorded.
void ModelBuilder::declaration(const Decl* d) {
    if (!recordedDeclaration(d)) return;
    // This is the context the declaration belongs to, not the one it is written in: a nested class
    // defined outside its outer class is still placed in the outer class.
    const DeclContext* dc = d->getDeclContext();
    if (auto* ls = dyn_cast<LinkageSpecDecl>(d)) {
        for (const Decl* x : ls->decls()) declaration(x);
        return;
    }
    if (auto* ed = dyn_cast<ExportDecl>(d)) {
        for (const Decl* x : ed->decls()) declaration(x);
        return;
    }
    // Each reopening of a namespace arrives separately with declarations of its own, so they are
    // walked every time although the object is the same.
    if (auto* ns = dyn_cast<NamespaceDecl>(d)) {
        namespaceObj(ns);
        for (const Decl* x : ns->decls()) declaration(x);
        return;
    }
    if (auto* ctd = dyn_cast<ClassTemplateDecl>(d)) {
        const Id t = templateObj(ctd);
        place(t, dc);
        // Inside a class template instance just the template's name and position are recorded, so
        // its pattern and specializations are not visited.
        if (isa<ClassTemplateSpecializationDecl>(dc)) return;
        // A later redeclaration that defines nothing adds no pattern; the first declaration and
        // the definition both lead to the same record.
        if (ctd->isThisDeclarationADefinition() || ctd == ctd->getCanonicalDecl()) {
            const Id p = recordObj(ctd->getTemplatedDecl());
            place(p, dc);
        }
        // Redeclarations share one list of specializations, so it is gone through from the
        // canonical declaration alone. Partial specializations are kept in a list of their own and
        // need the second loop.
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
        // As with class templates, the shared list of specializations is visited once, from the
        // canonical declaration.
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
        // clang declares a class's own name again inside the class; without this test that would
        // show up as a nested class of the same name. Lambda classes have no name to record them
        // by.
        if (auto* crd = dyn_cast<CXXRecordDecl>(rd); crd && (crd->isInjectedClassName() || crd->isLambda())) return;
        place(recordObj(rd), dc);
        return;
    }
    if (auto* ed = dyn_cast<EnumDecl>(d)) {
        place(enumObj(ed), dc);
        return;
    }
    if (auto* td = dyn_cast<TypedefNameDecl>(d)) {
        // The typedef inside an alias template has already been placed together with its template.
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

// Records are filled in a work list, so that a record met through a type
// does not recurse into the records it names.
void ModelBuilder::drainRecords() {
    while (!pendingRecords_.empty()) {
        // The entry is copied and removed before it is filled, because filling can append to the
        // queue. The loop still ends, since recordObj queues a record just once, when its object
        // is made.
        auto [o, rd] = pendingRecords_.front();
        pendingRecords_.pop_front();
        fillRecord(o, rd);
    }
}

}  // namespace bindgen::model
