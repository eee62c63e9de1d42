/*
 * Resolves keys to the front end's declarations by comparing types, not spellings. The constructor
 * parses the keys and composes a source text that gives the types they write a typedef each; once
 * the front end has read that text, `match` finds the typedefs again through the shared name
 * tables and compares their types with those of candidate declarations. The text must therefore be
 * part of the translation unit handed to `match`. Results come in key order, and a key that finds
 * nothing carries a reason instead of stopping the run.
 */
#include "match/KeyMatcher.hpp"

#include <clang/AST/ASTContext.h>
#include <clang/AST/DeclCXX.h>
#include <clang/AST/DeclTemplate.h>
#include <clang/Frontend/CompilerInstance.h>
#include <clang/Sema/Lookup.h>
#include <clang/Sema/Sema.h>
#include <clang/Sema/Template.h>
#include <clang/Sema/TemplateDeduction.h>
#include <llvm/Support/raw_ostream.h>

#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "match/TypeSpelling.hpp"

namespace bindgen {
namespace {

using namespace clang;

// The headers, and in a namespace of its own a typedef for every class and
// element type the keys write.
std::string syntheticSource(const std::vector<std::string>& includes, const std::vector<const Key*>& keys,
                            const std::vector<KeyParts>& parsed, SourceNames& names) {
    std::ostringstream src;
    for (const std::string& h : includes) src << "#include \"" << h << "\"\n";
    src << "namespace qxgen {\n";
    auto addClass = [&](const std::string& written) {
        const std::string cxx = cxxTypeName(written);
        if (names.classTypedef.count(cxx)) return;
        // The map's size before the insertion is the next free number, so the names run c0, c1, c2
        // without gaps, and a class that several keys write gets one typedef.
        const std::string n = "c" + std::to_string(names.classTypedef.size());
        names.classTypedef[cxx] = n;
        // sizeof instantiates a class template instance's definition.
        src << "using " << n << " = " << cxx << ";\ninline constexpr unsigned long s" << n << " = sizeof(" << n << ");\n";
    };
    auto addElement = [&](const Element& e) {
        // `keyTypes` looks an element up by this same spelling, so both places must build it with
        // the same function.
        const std::string cxx = cxxDeclaredType(e);
        if (names.elementTypedef.count(cxx)) return;
        const std::string n = "e" + std::to_string(names.elementTypedef.size());
        names.elementTypedef[cxx] = n;
        // An array type is put together here because its extent follows the element type: a const
        // element type `double` with extent 9 becomes `using e0 = const double[9];`. A negative
        // extent means the element is no array.
        if (const int extent = arrayExtent(e); extent >= 0)
            src << "using " << n << " = " << (e.word.rfind("Const", 0) == 0 ? "const " : "") << cxxTypeName(e.type) << "["
                << extent << "];\n";
        else
            src << "using " << n << " = " << cxx << ";\n";
    };
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        const KeyParts& p = parsed[i];
        // The scope of an F key is a namespace, which a typedef can't name; `namespaceOf` walks it
        // instead.
        if (keys[i]->family != Family::F) addClass(p.scope);
        for (const Element& e : p.params) addElement(e);
        if (p.hasResult) addElement(p.result);
    }
    src << "}\n";
    return src.str();
}

// Does the matching for one front-end run. It holds references to the keys, their parsed parts and
// the name tables, so these must outlive it.
class Matcher {
public:
    Matcher(CompilerInstance& ci, ASTContext& ctx, const std::vector<const Key*>& keys, const std::vector<KeyParts>& parsed,
            const SourceNames& names)
        : ctx_(ctx), S_(ci.getSema()), keys_(keys), parsed_(parsed), names_(names) {
        // These settings serve the template arguments printed in `templateArgsOf`: canonical and
        // fully qualified, they don't depend on the namespace they are later written in.
        policy_.FullyQualifiedName = true;
        policy_.SuppressScope = false;
        policy_.PrintCanonicalTypes = true;
        policy_.SuppressTagKeyword = true;
    }

    std::vector<Match> run() {
        // Must come first: the type lookups of every key read the map this fills.
        collectTypedefs();
        std::vector<Match> out;
        for (std::size_t i = 0; i < keys_.size(); ++i) out.push_back(matchOne(*keys_[i], parsed_[i]));
        return out;
    }

private:
    void collectTypedefs() {
        // Looks in the namespace `syntheticSource` writes. If it is absent, the text wasn't part
        // of this translation unit and no key could be resolved, so this throws rather than giving
        // each key a reason.
        auto* ns = findNamespace(ctx_.getTranslationUnitDecl(), "qxgen");
        if (!ns) throw std::runtime_error("the synthetic namespace is missing");
        for (Decl* d : ns->decls())
            if (auto* td = dyn_cast<TypedefNameDecl>(d))
                if (!td->isInvalidDecl()) {
                    // An alias the front end marked invalid is passed over, so `typeOf` later
                    // fails for it and only the keys that write that type go unmatched.
                    typedefs_[td->getName().str()] = td->getUnderlyingType();
                    locations_[td->getName().str()] = td->getLocation();
                }
    }

    // A namespace of that name in `dc`, found across every block that
    // reopens either namespace.
    NamespaceDecl* findNamespace(DeclContext* dc, llvm::StringRef name) {
        // Only a real namespace counts; a namespace alias is another kind of declaration and leads
        // to null.
        for (NamedDecl* d : dc->getPrimaryContext()->lookup(DeclarationName(&ctx_.Idents.get(name))))
            if (auto* ns = dyn_cast<NamespaceDecl>(d)) return ns->getOriginalNamespace();
        return nullptr;
    }

    // Goes in two steps, from the C++ spelling to the typedef's name and from there to its type. A
    // miss in either gives false and leaves `out` untouched.
    bool typeOf(const std::map<std::string, std::string>& table, const std::string& cxx, QualType* out) const {
        auto it = table.find(cxx);
        if (it == table.end()) return false;
        auto t = typedefs_.find(it->second);
        if (t == typedefs_.end()) return false;
        *out = t->second;
        return true;
    }

    CXXRecordDecl* classOf(const std::string& written, std::string* why) {
        QualType t;
        const std::string cxx = cxxTypeName(written);
        if (!typeOf(names_.classTypedef, cxx, &t)) {
            *why = "class " + written + " does not name a type here";
            return nullptr;
        }
        auto* rd = t->getAsCXXRecordDecl();
        if (!rd) {
            *why = written + " is not a class";
            return nullptr;
        }
        // Instantiates a class template's specialisation where that hasn't happened yet, with the
        // typedef's place as the point of use. The return value isn't read, because the definition
        // is checked right after.
        S_.RequireCompleteType(locations_[names_.classTypedef.at(cxx)], t, 0);
        rd = t->getAsCXXRecordDecl();
        if (!rd || !rd->hasDefinition()) {
            *why = written + " is incomplete";
            return nullptr;
        }
        rd = rd->getDefinition();
        // Clang declares implicit constructors, destructors and assignments lazily, so a plain
        // lookup could miss them. Once per class is enough, which `forced_` keeps track of.
        if (!forced_.count(rd)) {
            S_.ForceDeclarationOfImplicitMembers(rd);
            forced_.insert(rd);
        }
        return rd;
    }

    // Relaxations for the known differences of this OpenCV release; tried in
    // order, only where no declaration matches exactly.
    struct Relax {
        bool extraDefaulted = false;  // trailing defaulted parameters the key omits
        bool topConst = false;        // top-level const on a by-value parameter or result
    };

    // With `topConst`, `const int` and `int` count as the same. `int* const` and `int*` still
    // differ, since pointers and references are held to the exact comparison.
    bool same(QualType a, QualType b, bool topConst) const {
        if (ctx_.hasSameType(a, b)) return true;
        return topConst && ctx_.hasSameUnqualifiedType(a, b) && !a->isReferenceType() && !a->isPointerType();
    }

    bool paramsMatch(const FunctionDecl* fd, const std::vector<QualType>& params, Relax r) const {
        const unsigned n = static_cast<unsigned>(params.size());
        // A declaration with fewer parameters than the key lists can't match under any relaxation.
        // One with more passes only if the surplus is defaulted: a key listing two fits `f(int,
        // int, int = 0)` under `extraDefaulted` and not otherwise.
        if (fd->getNumParams() < n) return false;
        if (fd->getNumParams() > n) {
            if (!r.extraDefaulted) return false;
            for (unsigned i = n; i < fd->getNumParams(); ++i)
                if (!fd->getParamDecl(i)->hasDefaultArg()) return false;
        }
        // The original type is the one before an array parameter decays to a pointer, so `double
        // m[9]` is compared as an array of nine, in line with the array typedefs of the synthetic
        // source.
        for (unsigned i = 0; i < n; ++i)
            if (!same(fd->getParamDecl(i)->getOriginalType(), params[i], r.topConst)) return false;
        return true;
    }

    bool resultMatches(const FunctionDecl* fd, const QualType* result, Relax r) const {
        if (!result) return true;
        return same(fd->getReturnType(), *result, r.topConst);
    }

    // The instance of a function template whose type is the key's.
    FunctionDecl* deduce(FunctionTemplateDecl* ftd, const std::vector<QualType>& params, QualType result, bool isMember) {
        // A function type holds its parameters decayed and without top-level const, so the key's
        // types are brought to that form before the type to deduce against is built.
        std::vector<QualType> adjusted;
        for (QualType p : params) adjusted.push_back(ctx_.getAdjustedParameterType(p).getUnqualifiedType());
        // The const qualifier is part of a method's type, so a member template is tried as
        // non-const and then as const; a free function template needs only the first round.
        for (int quals = 0; quals < (isMember ? 2 : 1); ++quals) {
            FunctionProtoType::ExtProtoInfo epi;
            if (quals) epi.TypeQuals.addConst();
            QualType fnType = ctx_.getFunctionType(result, adjusted, epi);
            FunctionDecl* spec = nullptr;
            sema::TemplateDeductionInfo info(SourceLocation{});
            // The trap keeps errors met during deduction from being reported as errors of the
            // translation unit, and lets a failed substitution count as no match. Each round has
            // its own.
            Sema::SFINAETrap trap(S_);
            if (S_.DeduceTemplateArguments(ftd, nullptr, fnType, spec, info, true) == Sema::TDK_Success && spec &&
                !trap.hasErrorOccurred())
                return spec;
        }
        return nullptr;
    }

    std::string templateArgsOf(const FunctionDecl* spec) const {
        const TemplateArgumentList* args = spec->getTemplateSpecializationArgs();
        if (!args) return "";
        std::string out = "<";
        bool first = true;
        auto add = [&](const TemplateArgument& a, auto& self) -> void {
            // A pack is flattened into the list, so `double` followed by a pack of `int, float`
            // gives `<double, int, float>`. `first` is shared with the recursive calls, so an
            // empty pack leaves no stray comma.
            if (a.getKind() == TemplateArgument::Pack) {
                for (const TemplateArgument& p : a.pack_elements()) self(p, self);
                return;
            }
            if (!first) out += ", ";
            first = false;
            if (a.getKind() == TemplateArgument::Type) {
                out += a.getAsType().getCanonicalType().getAsString(policy_);
            } else if (a.getKind() == TemplateArgument::Integral) {
                llvm::SmallString<16> v;
                a.getAsIntegral().toString(v, 10);
                out += std::string(v);
            } else {
                std::string s;
                llvm::raw_string_ostream os(s);
                a.print(policy_, os, true);
                out += os.str();
            }
        };
        for (const TemplateArgument& a : args->asArray()) add(a, add);
        return out + ">";
    }

    // Candidates of a name in a class, its bases searched when the class
    // itself declares none.
    std::vector<NamedDecl*> membersNamed(CXXRecordDecl* rd, const std::string& name) {
        std::vector<NamedDecl*> out;
        DeclarationName dn(&ctx_.Idents.get(name));
        for (NamedDecl* d : rd->lookup(dn)) {
            // A using-declaration is replaced by what it brings in, so that later casts see the
            // function or field itself.
            if (auto* us = dyn_cast<UsingShadowDecl>(d)) d = us->getTargetDecl();
            out.push_back(d);
        }
        // A name declared in the class hides that name in its bases, as in C++ lookup, even where
        // the declarations found turn out to be unusable. Otherwise the first public base that
        // yields the name, in declaration order and searched recursively, decides.
        if (!out.empty()) return out;
        for (const CXXBaseSpecifier& b : rd->bases()) {
            if (b.getAccessSpecifier() != AS_public) continue;
            if (auto* base = b.getType()->getAsCXXRecordDecl(); base && base->hasDefinition()) {
                auto inBase = membersNamed(base->getDefinition(), name);
                if (!inBase.empty()) return inBase;
            }
        }
        return out;
    }

    static bool usable(const Decl* d) {
        // Declarations of a namespace have no access specifier and pass. A function template isn't
        // a FunctionDecl, so whether its instance is deleted is checked later, in
        // `signatureMatches`.
        if (d->getAccess() == AS_private || d->getAccess() == AS_protected) return false;
        if (auto* fd = dyn_cast<FunctionDecl>(d)) return !fd->isDeleted();
        return true;
    }

    // A key's match: its types in the front end's reading, its class or
    // namespace, and there the one declaration its family names.
    Match matchOne(const Key& k, const KeyParts& p) {
        Match m;
        m.key = &k;
        m.parsed = p;
        std::vector<QualType> params;
        QualType result;
        // Types come before the scope, so a key with an unknown type reports that type, and its
        // `record` stays null even if its class exists.
        if (!keyTypes(p, params, result, m.reason)) return m;
        m.total = static_cast<int>(params.size());
        m.constResult = p.hasResult && p.result.word == "Const";

        if (k.family == Family::V) {
            m.reason = "host-side array keys are not matched to declarations";
            return m;
        }
        if (k.family == Family::F) {
            DeclContext* scope = namespaceOf(p.scope);
            if (!scope) {
                m.reason = "namespace " + p.scope + " not found";
                return m;
            }
            matchFunction(m, nullptr, scope, params, result);
            return m;
        }
        CXXRecordDecl* rd = classOf(p.scope, &m.reason);
        if (!rd) return m;
        // Set before the member is looked for, so a key whose member isn't found still tells
        // `checkDerivedLists` and `findHeaderMembers` which record its class is.
        m.record = rd;
        if (k.family == Family::D)
            matchDestructor(m, rd);
        else if (k.family == Family::DMG || k.family == Family::DMS)
            matchDataMember(m, rd);
        else
            matchFunction(m, rd, nullptr, params, result);
        return m;
    }

    // The types of a key's parameters and result; false, with the reason,
    // where one names no type here.
    bool keyTypes(const KeyParts& p, std::vector<QualType>& params, QualType& result, std::string& reason) const {
        for (const Element& e : p.params) {
            QualType t;
            if (!typeOf(names_.elementTypedef, cxxDeclaredType(e), &t)) {
                reason = "type [" + e.type + "]" + e.word + " does not name a type here";
                return false;
            }
            params.push_back(t);
        }
        if (p.hasResult && !typeOf(names_.elementTypedef, cxxDeclaredType(p.result), &result)) {
            reason = "result type [" + p.result.type + "]" + p.result.word + " does not name a type here";
            return false;
        }
        return true;
    }

    // The namespace a free function's key names (the global one for none),
    // or null.
    DeclContext* namespaceOf(const std::string& written) {
        DeclContext* scope = ctx_.getTranslationUnitDecl();
        std::string path = written;
        while (!path.empty()) {
            // For `cv::detail` the first round finds `cv` and leaves `detail`; the second finds no
            // separator, takes the whole rest and ends the loop. An empty path never enters it and
            // gives the translation unit.
            const auto c = path.find("::");
            auto* ns = findNamespace(scope, path.substr(0, c));
            if (!ns) return nullptr;
            scope = ns;
            path = c == std::string::npos ? "" : path.substr(c + 2);
        }
        return scope;
    }

    void matchDestructor(Match& m, CXXRecordDecl* rd) {
        CXXDestructorDecl* dtor = S_.LookupDestructor(rd);
        if (!dtor || dtor->isDeleted() || dtor->getAccess() == AS_private || dtor->getAccess() == AS_protected) {
            m.reason = "no public destructor";
            return;
        }
        m.kind = DeclKind::Destructor;
        m.decl = dtor;
        m.matched = true;
    }

    // A data member read or written: a field, or a static member (which is
    // only read).
    void matchDataMember(Match& m, CXXRecordDecl* rd) {
        const Key& k = *m.key;
        for (NamedDecl* d : membersNamed(rd, m.parsed.member)) {
            if (!usable(d)) continue;
            // A key marked static never takes a field. A variable among a class's members is a
            // static one, and a DMS key accepts it even without that mark.
            if (isa<FieldDecl>(d) && !k.isStatic) m.kind = DeclKind::Field, m.decl = d;
            if (isa<VarDecl>(d) && (k.isStatic || k.family == Family::DMS)) m.kind = DeclKind::StaticField, m.decl = d;
        }
        if (m.kind == DeclKind::None) {
            m.reason = "no public data member " + m.parsed.member;
            return;
        }
        m.callee = m.parsed.member;
        m.matched = true;
    }

    using Found = std::pair<FunctionDecl*, bool>;  // declaration, is a template instance

    // A constructor, method or free function (of the class `rd` or the
    // namespace `scope`): the one candidate whose signature is the key's,
    // exactly or else under the first relaxation that finds one.
    void matchFunction(Match& m, CXXRecordDecl* rd, DeclContext* scope, const std::vector<QualType>& params,
                       QualType result) {
        const KeyParts& p = m.parsed;
        const std::vector<NamedDecl*> candidates = candidatesOf(*m.key, p, rd, scope);
        // Ordered from strict to loose, and a later entry is reached only when the earlier ones
        // found nothing. Several matches left after `preferred` end the search at once, since
        // loosening the rules could only add more.
        const Relax tries[] = {{false, false}, {true, false}, {false, true}, {true, true}};
        for (const Relax& r : tries) {
            const std::vector<Found> found = preferred(signatureMatches(*m.key, candidates, params, result, r));
            if (found.size() > 1) {
                m.reason = std::to_string(found.size()) + " declarations match";
                return;
            }
            if (found.size() == 1) {
                takeFunction(m, found[0], r, params.size());
                return;
            }
        }
        // The count covers the candidates as looked up, private and deleted ones included, so it
        // can exceed the number whose signatures were compared.
        m.reason = candidates.empty() ? "no declaration named " + (p.member.empty() ? p.scope : p.member)
                                      : "none of " + std::to_string(candidates.size()) + " declarations has this signature";
    }

    // A class's constructors, its members of the key's name, or the
    // namespace's declarations of that name.
    std::vector<NamedDecl*> candidatesOf(const Key& k, const KeyParts& p, CXXRecordDecl* rd, DeclContext* scope) {
        std::vector<NamedDecl*> candidates;
        if (k.family == Family::A) {
            for (NamedDecl* d : S_.LookupConstructors(rd)) candidates.push_back(d);
        } else if (k.family == Family::MF) {
            candidates = membersNamed(rd, p.member);
        } else {
            DeclarationName dn(&ctx_.Idents.get(p.member));
            // Lookup goes through the primary context, which knows the names from all blocks that
            // reopen the namespace.
            for (NamedDecl* d : scope->getPrimaryContext()->lookup(dn)) {
                if (auto* us = dyn_cast<UsingShadowDecl>(d)) d = us->getTargetDecl();
                candidates.push_back(d);
            }
        }
        return candidates;
    }

    // The usable candidates (of a template, its instance for the key's
    // types) whose signature is the key's under `r`.
    std::vector<Found> signatureMatches(const Key& k, const std::vector<NamedDecl*>& candidates,
                                        const std::vector<QualType>& params, QualType result, Relax r) {
        std::vector<Found> found;
        for (NamedDecl* d : candidates) {
            if (!usable(d)) continue;
            FunctionDecl* fd = nullptr;
            bool instance = false;
            if (auto* ftd = dyn_cast<FunctionTemplateDecl>(d)) {
                // Clang gives constructors the result type void, so deduction for an A key uses
                // that; for the same reason the result comparison further down leaves A keys out.
                fd = deduce(ftd, params, k.family == Family::A ? ctx_.VoidTy : result,
                            isa<CXXMethodDecl>(ftd->getTemplatedDecl()));
                instance = fd != nullptr;
            } else {
                fd = dyn_cast<FunctionDecl>(d);
            }
            // Drops templates whose deduction failed, declarations that are no functions, such as
            // a field of the same name, and instances that are deleted.
            if (!fd || fd->isDeleted()) continue;
            if (auto* md = dyn_cast<CXXMethodDecl>(fd)) {
                // The key's static mark must agree with the declaration, so a static and a
                // non-static method are never taken for each other.
                if (k.family == Family::MF && md->isStatic() != k.isStatic) continue;
                if (k.family == Family::A && !isa<CXXConstructorDecl>(md)) continue;
                if (auto* ctor = dyn_cast<CXXConstructorDecl>(md); ctor && ctor->isMoveConstructor()) continue;
            }
            // An instance from `deduce` is compared like an ordinary function: deduction worked on
            // adjusted types, while this check sees the types as declared.
            if (!paramsMatch(fd, params, r)) continue;
            if (k.family != Family::A && !resultMatches(fd, &result, r)) continue;
            found.emplace_back(fd, instance);
        }
        return found;
    }

    // As overload resolution would: a function over a template instance,
    // and of a const and a non-const method the non-const.
    static std::vector<Found> preferred(std::vector<Found> found) {
        // A preference applies only while two or more remain and only if it leaves at least one,
        // so it can't turn a match into none. Given `at(int)` and `at(int) const`, the second call
        // leaves the first; two template instances both survive the first call.
        auto prune = [&](auto keepIf) {
            if (found.size() < 2) return;
            std::vector<Found> kept;
            for (auto& f : found)
                if (keepIf(f)) kept.push_back(f);
            if (!kept.empty()) found = kept;
        };
        prune([](const auto& f) { return !f.second; });
        prune([](const auto& f) {
            auto* md = dyn_cast<CXXMethodDecl>(f.first);
            return !md || !md->isConst();
        });
        return found;
    }

    // The key's declaration, found under `r`, of which it lists `listed`
    // parameters.
    void takeFunction(Match& m, const Found& f, Relax r, std::size_t listed) const {
        const Key& k = *m.key;
        const KeyParts& p = m.parsed;
        FunctionDecl* fd = f.first;
        m.matched = true;
        m.decl = fd;
        // Both rules are named only when both were needed, because each was tried alone before the
        // pair.
        if (r.extraDefaulted) m.rule = "trailing defaulted parameter";
        if (r.topConst) m.rule += std::string(m.rule.empty() ? "" : ", ") + "top-level const";
        m.kind = k.family == Family::A ? DeclKind::Constructor
                 : k.family == Family::F ? DeclKind::Function
                 : k.isStatic ? DeclKind::StaticMethod
                              : DeclKind::Method;
        // A free function `f` in `cv` becomes `cv::f`, and a global one stays `f`; members keep
        // their bare name, as they are called through a class or object.
        m.callee = k.family == Family::F ? (p.scope.empty() ? "" : p.scope + "::") + p.member : p.member;
        // C++ has no syntax for giving a constructor explicit template arguments, so none are
        // recorded there.
        if (f.second && k.family != Family::A) m.templateArgs = templateArgsOf(fd);
        m.declReturnsReference = fd->getReturnType()->isReferenceType();
        if (const auto* md = llvm::dyn_cast<clang::CXXMethodDecl>(fd)) m.constMethod = md->isConst();
        // Ends as the position of the last listed parameter without a default, counted from one:
        // for `f(int a, int b = 1, int c = 2)` with three listed it is 1. `paramsMatch` has made
        // sure the declaration has at least `listed` parameters.
        int required = 0;
        for (unsigned i = 0; i < static_cast<unsigned>(listed); ++i)
            if (!fd->getParamDecl(i)->hasDefaultArg()) required = static_cast<int>(i) + 1;
        m.required = required;
    }

    ASTContext& ctx_;
    Sema& S_;
    const std::vector<const Key*>& keys_;
    const std::vector<KeyParts>& parsed_;
    const SourceNames& names_;
    PrintingPolicy policy_{LangOptions()};
    std::map<std::string, QualType> typedefs_;
    std::map<std::string, SourceLocation> locations_;
    std::set<const CXXRecordDecl*> forced_;
};

}  // namespace

KeyMatcher::KeyMatcher(std::vector<const Key*> keys, const std::vector<std::string>& includes) : keys_(std::move(keys)) {
    parsed_.reserve(keys_.size());
    // Parsed in the order of `keys_`, because the text builder and the matcher pair the two
    // vectors by index.
    for (const Key* k : keys_) parsed_.push_back(parseKey(*k));
    source_ = syntheticSource(includes, keys_, parsed_, names_);
}

std::vector<Match> KeyMatcher::match(CompilerInstance& ci, ASTContext& ctx) const {
    // A new Matcher for each call keeps the front end's types out of this object. The matches
    // returned do point to its declarations, so they are usable only while `ctx` lives, and to the
    // keys given at construction.
    return Matcher(ci, ctx, keys_, parsed_, names_).run();
}

}  // namespace bindgen
