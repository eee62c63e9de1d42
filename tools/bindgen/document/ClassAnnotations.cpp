#include "document/ClassAnnotations.hpp"

#include <clang/AST/ASTContext.h>
#include <clang/AST/Comment.h>
#include <clang/AST/CommentCommandTraits.h>
#include <clang/AST/DeclCXX.h>
#include <clang/AST/DeclTemplate.h>
#include <clang/Basic/SourceManager.h>

#include <algorithm>
#include <stdexcept>

#include "document/BuiltinNames.hpp"
#include "document/TypeText.hpp"
#include "defdoc/first_document.hpp"
#include "defdoc/host_names.hpp"

namespace bindgen {

using namespace clang;
namespace dd = quilix::defdoc;

namespace {

// The folders of the installation that the build information's paths name
// after their five parent-folder steps.
constexpr std::string_view kInstallation = "../../../../../toolbox/opencv/";
// The host release the document is generated for.
constexpr std::string_view kQuilixVersion = "R2026b";

// The incomplete classes the interface refers to. The rule that finds them
// runs on the headers; this list makes a change of its outcome fail the
// build, so that it is seen.
const std::set<std::string> kIncompleteInterfaceClasses = {
    "CvHaarClassifierCascade", "cv::FileStorage::Impl", "cv::cuda::Event::Impl", "cv::cuda::Stream::Impl",
    "cv::ogl::Buffer"};

// The lengths of our matrix-to-host image classes' pixel pointer, in the
// order of its dimensions (height x width x channels x dims3 x dims4).
const std::map<std::string, std::vector<std::string>> kPixelDimensions = {
    {"imageFromMat", {"height", "width", "channels"}},
    {"imageFromMat3D", {"height", "width", "channels", "dims3"}},
    {"imageFromMat4D", {"height", "width", "channels", "dims3", "dims4"}},
};

const std::vector<std::string> kClassArrayOps = {"delete", "createBySize", "append", "removeLast",
                                                 "getElem", "setElem",      "updateQDA"};
const std::vector<std::string> kFundamentalArrayOps = {"createBySize", "delete",  "createByData", "convert",
                                                       "append",       "removeLast", "getElem",   "setElem",
                                                       "updateQDA",    "isSameArray"};

// The namespaces of the standard library and its implementation: nothing in
// them is annotated as a class, scope or enumeration.
bool stdLike(const DeclContext* dc) {
    for (; dc; dc = dc->getParent())
        if (auto* ns = dyn_cast<NamespaceDecl>(dc)) {
            if (ns->isStdNamespace()) return true;
            const DeclContext* p = ns->getParent();
            while (p && isa<LinkageSpecDecl>(p)) p = p->getParent();
            if (p && isa<TranslationUnitDecl>(p) &&
                (ns->getName() == "std" || ns->getName() == "__gnu_cxx" || ns->getName() == "__gnu_debug" ||
                 ns->getName() == "__pstl"))
                return true;
        }
    return false;
}

const DeclContext* enclosing(const DeclContext* dc) {
    while (dc && (isa<LinkageSpecDecl>(dc) || isa<ExportDecl>(dc))) dc = dc->getParent();
    return dc;
}

bool hiddenAccess(const Decl* d) {
    for (; d; d = dyn_cast<Decl>(d->getDeclContext())) {
        if (d->getAccess() == AS_private || d->getAccess() == AS_protected) return true;
        if (!isa<RecordDecl>(d->getDeclContext())) break;
    }
    return false;
}

// A public copy assignment that is not deleted.
bool assignable(const CXXRecordDecl* def) {
    for (const CXXMethodDecl* m : def->methods())
        if (m->isCopyAssignmentOperator() && m->getAccess() == AS_public && !m->isDeleted()) return true;
    return false;
}
// A public destructor that is not deleted.
bool destructible(const CXXRecordDecl* def) {
    const CXXDestructorDecl* d = def->getDestructor();
    if (!d) return !def->needsImplicitDestructor() || !def->defaultedDestructorIsDeleted();
    return d->getAccess() == AS_public && !d->isDeleted();
}

bool isStdRecord(const CXXRecordDecl* rd, llvm::StringRef name) {
    return rd && rd->getName() == name && rd->isInStdNamespace();
}

// The class part of a key of a class ("D/", "A/", "MF/", "DM/", "V/").
std::string keyClass(const std::string& k) {
    std::string_view s = k;
    for (std::string_view p : {"MF/static/", "DM/static/?get/", "DM/static/?set/", "DM/?get/", "DM/?set/", "MF/", "D/",
                               "A/", "V/"})
        if (s.substr(0, p.size()) == p) {
            s.remove_prefix(p.size());
            break;
        }
    int depth = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '<') ++depth;
        else if (c == '>') --depth;
        else if (depth == 0 && (c == '/' || c == '@' || c == '#')) return std::string(s.substr(0, i));
    }
    return std::string(s);
}

}  // namespace

struct ClassAnnotator::Impl {
    ASTContext& ctx;
    SourceManager& sm;
    DocumentView& doc;
    const std::vector<Match>& matches;
    const std::vector<std::string>& table;

    // From the matched keys.
    std::set<const Decl*> interface;          // canonical records
    std::map<const Decl*, std::string> text;  // a class as its keys write it
    std::set<const Decl*> interfaceFunctions, memberKeyed;
    std::set<const DeclContext*> functionNamespaces;  // holding a free function of the interface
    std::map<const Decl*, std::string> hostTypedef;

    // What the walk met.
    struct Record {
        Id object, annotation;
        const CXXRecordDecl* rd;  // canonical
        std::string status;       // outside the interface
    };
    std::vector<Record> records;
    std::map<const Decl*, std::size_t> recordIndex;
    struct ScopeObj {
        Id scope;
        const RecordDecl* rd;
    };
    std::vector<ScopeObj> scopes;
    std::vector<std::pair<Id, const NamespaceDecl*>> namespaces;
    struct Base {
        Id entry;
        const Decl *owner, *base;
        bool direct;
    };
    std::vector<Base> bases;
    struct Member {
        Id object, annotation, status;
        const ValueDecl* d;
        std::size_t position;
    };
    std::vector<Member> members;
    struct Enum {
        Id object, annotation, status;
        const EnumDecl* ed;
    };
    std::vector<Enum> enums;
    struct Function {
        Id status;
        const FunctionDecl* fd;
        bool inInterface;
    };
    std::vector<Function> functions;
    // Functions outside the interface whose key is that of one inside it.
    std::set<const Decl*> repeatingKeys;
    std::set<const Decl*> interfaceEnums;

    // Computed in finish.
    std::map<const Decl*, std::string> hostName;      // interface classes
    std::map<const Decl*, std::string> enumName;      // interface enumerations
    std::map<const Decl*, bool> needArray;
    std::set<const Decl*> needArraySet;
    std::map<const Decl*, std::vector<std::string>> arrayOps;

    Impl(ASTContext& c, DocumentView& d, const std::vector<Match>& m, const std::vector<std::string>& t)
        : ctx(c), sm(c.getSourceManager()), doc(d), matches(m), table(t) {
        for (const Match& x : matches) {
            if (!x.matched) continue;
            if (x.record) {
                interface.insert(x.record->getCanonicalDecl());
                text.emplace(x.record->getCanonicalDecl(), x.parsed.scope);
            }
            const Family f = x.key->family;
            if (x.decl && (f == Family::A || f == Family::MF || f == Family::F)) {
                interfaceFunctions.insert(x.decl->getCanonicalDecl());
                if (f == Family::F) functionNamespaces.insert(enclosing(x.decl->getDeclContext()));
            }
            if (x.decl && (f == Family::DMG)) memberKeyed.insert(x.decl->getCanonicalDecl());
        }
        // A model built without keys (of a header alone) has no interface.
        if (!matches.empty()) incompleteClasses();
    }

    // -- the incomplete classes of the interface ------------------------------

    // An incomplete class belongs to the interface when a constructor, method
    // or function of the interface names it in a parameter or result, when it
    // is a template argument of an interface class, or when it is a public
    // nested class of one.
    void incompleteClasses() {
        std::set<const CXXRecordDecl*> found;
        std::function<void(QualType)> visitType = [&](QualType t) {
            if (t.isNull()) return;
            t = t.getCanonicalType();
            while (t->isPointerType() || t->isReferenceType()) t = t->getPointeeType().getCanonicalType();
            const auto* rd = t->getAsCXXRecordDecl();
            if (!rd) return;
            // Standard-library instances the headers name but never use stay unannotated.
            if (!rd->hasDefinition() && !stdLike(rd->getDeclContext()))
                found.insert(cast<CXXRecordDecl>(rd->getCanonicalDecl()));
            if (auto* spec = dyn_cast<ClassTemplateSpecializationDecl>(rd))
                for (const TemplateArgument& a : spec->getTemplateArgs().asArray())
                    if (a.getKind() == TemplateArgument::Type) visitType(a.getAsType());
        };
        for (const Match& m : matches) {
            if (!m.matched || !m.decl) continue;
            if (auto* fd = dyn_cast<FunctionDecl>(m.decl)) {
                for (const ParmVarDecl* p : fd->parameters()) visitType(p->getType());
                visitType(fd->getReturnType());
            }
        }
        for (const Decl* d : interface) {
            const auto* rd = cast<CXXRecordDecl>(d);
            visitType(ctx.getRecordType(rd));
            if (const CXXRecordDecl* def = rd->getDefinition())
                for (const Decl* n : def->decls())
                    if (auto* nested = dyn_cast<CXXRecordDecl>(n);
                        nested && !nested->isInjectedClassName() && n->getAccess() == AS_public &&
                        !nested->hasDefinition())
                        found.insert(cast<CXXRecordDecl>(nested->getCanonicalDecl()));
        }
        std::set<std::string> names;
        for (const CXXRecordDecl* rd : found) {
            names.insert(rd->getQualifiedNameAsString());
            interface.insert(rd);
            text.emplace(rd, rd->getQualifiedNameAsString());
        }
        if (names != kIncompleteInterfaceClasses) {
            std::string got;
            for (const std::string& n : names) got += " " + n;
            throw std::runtime_error("the incomplete classes of the interface are not the expected five:" + got);
        }
    }

    // -- statuses ---------------------------------------------------------------

    Id status(Id annotation, std::string_view definition, bool inInterface) {
        const Id st = doc.make("kxAnnotation.IntegrationStatus");
        if (!definition.empty()) doc.word(st, "definitionStatus", definition);
        if (inInterface) doc.flag(st, "inInterface");
        doc.own(annotation, "integrationStatus", st);
        return st;
    }

    // Why a class outside the interface is: it cannot be reached (not
    // public, or in a class that is not), it comes from a system header (the
    // C library's structs), or the interface does not offer it.
    std::string classStatus(const CXXRecordDecl* rd) const {
        if (hiddenAccess(rd)) return "Inaccessible";
        if (rd->getLocation().isValid() && sm.isInSystemHeader(rd->getLocation())) return "OutOfScope";
        return "Unsupported";
    }

    // -- documentation texts ----------------------------------------------------

    struct DocText {
        std::string brief, rest;
    };
    static void collapse(std::string& out, llvm::StringRef s) {
        for (char c : s) {
            const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
            if (blank) {
                if (!out.empty() && out.back() != ' ') out.push_back(' ');
            } else if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') {
                out.push_back(c);
            }
        }
    }
    static std::string trimmed(std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        std::size_t i = 0;
        while (i < s.size() && s[i] == ' ') ++i;
        return s.substr(i);
    }
    std::string inlineText(const comments::Comment* c) const {
        std::string out;
        for (auto it = c->child_begin(); it != c->child_end(); ++it) {
            const comments::Comment* k = *it;
            if (auto* t = dyn_cast<comments::TextComment>(k)) {
                if (!out.empty() && out.back() != ' ') out.push_back(' ');
                collapse(out, t->getText());
            } else if (auto* ic = dyn_cast<comments::InlineCommandComment>(k)) {
                // An anchor names a place in the documentation, not text of it.
                if (ic->getCommandName(ctx.getCommentCommandTraits()) == "anchor") continue;
                for (unsigned i = 0; i < ic->getNumArgs(); ++i) {
                    if (!out.empty() && out.back() != ' ') out.push_back(' ');
                    collapse(out, ic->getArgText(i));
                }
            }
        }
        return trimmed(out);
    }
    // The lines of a verbatim block, less their common indentation and their
    // trailing blanks, without empty lines at either end.
    static std::string verbatimText(const comments::VerbatimBlockComment* v) {
        std::vector<std::string> lines;
        std::size_t indent = std::string::npos;
        for (unsigned i = 0; i < v->getNumLines(); ++i) {
            std::string l = v->getText(i).str();
            for (char& c : l)
                if (static_cast<unsigned char>(c) < 0x20) c = ' ';
            while (!l.empty() && l.back() == ' ') l.pop_back();
            if (!l.empty()) indent = std::min(indent, l.find_first_not_of(' '));
            lines.push_back(std::move(l));
        }
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
        std::size_t first = 0;
        while (first < lines.size() && lines[first].empty()) ++first;
        std::string out;
        for (std::size_t i = first; i < lines.size(); ++i)
            out += (i > first ? "\n" : "") + (lines[i].empty() ? lines[i] : lines[i].substr(indent));
        return out;
    }
    // The brief text (the \brief paragraph, or the first one) and the other
    // paragraphs, blank lines between them; parameter descriptions belong to
    // the functions' arguments and are left out here.
    DocText docText(const Decl* d) const {
        DocText out;
        // Only a comment of the declaration's own: the front end would lend
        // a class without one the comment of a base class.
        if (!ctx.getRawCommentForAnyRedecl(d)) return out;
        const comments::FullComment* fc = ctx.getCommentForDecl(d, nullptr);
        if (!fc) return out;
        const comments::CommandTraits& traits = ctx.getCommentCommandTraits();
        std::vector<std::string> paragraphs;
        for (const comments::BlockContentComment* b : fc->getBlocks()) {
            std::string t;
            if (isa<comments::ParamCommandComment>(b) || isa<comments::TParamCommandComment>(b)) continue;
            if (auto* p = dyn_cast<comments::ParagraphComment>(b)) {
                t = inlineText(p);
            } else if (auto* v = dyn_cast<comments::VerbatimBlockComment>(b)) {
                // A formula or a code block: its lines, as indented
                // relative to each other.
                t = verbatimText(v);
            } else if (auto* bc = dyn_cast<comments::BlockCommandComment>(b)) {
                const std::string name = bc->getCommandName(traits).str();
                t = bc->getParagraph() ? inlineText(bc->getParagraph()) : "";
                if ((name == "brief" || name == "short") && out.brief.empty()) {
                    out.brief = t;
                    continue;
                }
            }
            if (!t.empty()) paragraphs.push_back(t);
        }
        std::size_t first = 0;
        if (out.brief.empty() && !paragraphs.empty()) {
            out.brief = paragraphs[0];
            first = 1;
        }
        for (std::size_t i = first; i < paragraphs.size(); ++i) out.rest += (out.rest.empty() ? "" : "\n\n") + paragraphs[i];
        return out;
    }
    void describe(Id a, const std::string& head, const Decl* d) {
        const DocText t = docText(d);
        doc.text(a, "description", t.brief.empty() ? head : head + "\n" + t.brief);
        if (!t.rest.empty())
            doc.text(a, "detailedDescription", "This content is from the external library documentation.\n\n" + t.rest);
    }

    // -- host names -------------------------------------------------------------

    // The host names of the interface classes, from their C++ text as the keys
    // write it: a nested class by its enclosing classes' names.
    void classNames() {
        std::map<std::string, std::string> seen;
        for (const Record& r : records) {
            if (!interface.count(r.rd)) continue;
            const std::string& t = text.at(r.rd);
            std::vector<dd::NameComponent> components;
            for (std::string& part : dd::splitQualifiedName(t)) components.push_back({std::move(part), {}});
            std::size_t k = components.size();
            for (const RecordDecl* x = r.rd; x && k > 0; x = dyn_cast<RecordDecl>(x->getDeclContext())) {
                if (auto td = hostTypedef.find(x->getCanonicalDecl()); td != hostTypedef.end())
                    components[k - 1].typedefName = td->second;
                --k;
            }
            const std::string name = dd::classHostName(components);
            if (auto [it, fresh] = seen.emplace(name, t); !fresh)
                throw std::runtime_error("host name " + name + " of both " + it->second + " and " + t);
            hostName[r.rd] = name;
        }
    }

    // The host name of what encloses an enumeration: its class's host name
    // or its namespace path; empty where neither is in the interface.
    std::string enclosingHostName(const DeclContext* dc) const {
        dc = enclosing(dc);
        if (auto* rd = dyn_cast<RecordDecl>(dc)) {
            auto it = hostName.find(rd->getCanonicalDecl());
            return it == hostName.end() ? "" : it->second;
        }
        if (auto* ns = dyn_cast<NamespaceDecl>(dc)) return dd::functionHostName(ns->getQualifiedNameAsString());
        return std::string(dd::kHostPrefix);
    }
    // The C++ name of what encloses an enumeration, as the keys write it.
    std::string enclosingText(const DeclContext* dc) const {
        dc = enclosing(dc);
        if (auto* rd = dyn_cast<RecordDecl>(dc)) {
            auto it = text.find(rd->getCanonicalDecl());
            return it == text.end() ? rd->getQualifiedNameAsString() : it->second;
        }
        if (auto* ns = dyn_cast<NamespaceDecl>(dc)) return ns->getQualifiedNameAsString();
        return "";
    }

    // -- written forms of types -------------------------------------------------

    // A fundamental type as the keys write it; empty for another type. The
    // image library's 64-bit integer typedefs keep their "long long" words.
    static std::string fundamentalName(QualType t) {
        for (QualType s = t; !s.isNull();) {
            if (auto* tt = s->getAs<TypedefType>()) {
                const std::string n = tt->getDecl()->getName().str();
                if (n == "int64" || n == "int64_t") return "long long";
                if (n == "uint64" || n == "uint64_t") return "unsigned long long";
                s = tt->getDecl()->getUnderlyingType();
                continue;
            }
            break;
        }
        const auto* bt = t.getCanonicalType()->getAs<BuiltinType>();
        if (!bt) return {};
        // The class keys have no word for these builtins.
        switch (bt->getKind()) {
            case BuiltinType::Void:
            case BuiltinType::LongDouble:
            case BuiltinType::WChar_S:
            case BuiltinType::WChar_U:
            case BuiltinType::Char16:
            case BuiltinType::Char32:
            case BuiltinType::NullPtr: return {};
            default: break;
        }
        const char* n = builtinName(bt);
        return n ? n : std::string();
    }

    // A type in the keys' bracket notation, without qualifier word; empty
    // where the interface has no written form for it.
    std::string keyType(QualType t, bool outer = true) const {
        t = t.getUnqualifiedType();
        if (std::string f = fundamentalName(t); !f.empty()) return f;
        const QualType c = t.getCanonicalType().getUnqualifiedType();
        if (auto* et = c->getAs<clang::EnumType>()) {
            const EnumDecl* ed = et->getDecl();
            if (!interfaceEnums.count(ed->getCanonicalDecl())) return {};
            const std::string in = enclosingText(ed->getDeclContext());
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
            const std::string e = keyType(spec->getTemplateArgs()[0].getAsType(), false);
            if (e.empty()) return {};
            return "std::__1::vector<" + e + ", std::__1::allocator<" + e + ">>";
        }
        if (auto it = text.find(rd->getCanonicalDecl()); it != text.end()) return it->second;
        return {};
    }

    // -- data members -----------------------------------------------------------

    struct MemberForm {
        bool supported = false, partial = false, inInterface = false;
        std::string cppType, kxType, storage, shape;
        std::vector<std::string> validTypes;
        bool isConstData = false;
        std::int64_t fixed = -1;
        std::vector<std::string> lengths;  // variable dimensions, by data member
    };

    std::string arrayOfElement(QualType e) const {
        const std::string k = keyType(e, true);
        for (const auto& a : dd::kFundamentalArrays)
            if (a.cppElemType == k) return std::string(a.name);
        const auto* rd = e.getCanonicalType()->getAsCXXRecordDecl();
        if (rd && needArray.count(rd->getCanonicalDecl()) && needArray.at(rd->getCanonicalDecl()))
            return dd::classArrayHostName(hostName.at(rd->getCanonicalDecl()));
        return {};
    }
    std::string hostTypeOf(QualType t) const {
        t = t.getCanonicalType().getUnqualifiedType();
        if (const std::string f = fundamentalName(t); !f.empty()) return hostNumericType(f);
        if (auto* et = t->getAs<clang::EnumType>()) {
            auto it = enumName.find(et->getDecl()->getCanonicalDecl());
            return it == enumName.end() ? "" : it->second;
        }
        if (const auto* rd = t->getAsCXXRecordDecl()) {
            if (isStdRecord(rd, "basic_string")) return "string";
            auto it = hostName.find(rd->getCanonicalDecl());
            return it == hostName.end() ? "" : it->second;
        }
        return {};
    }

    // How a data member of an interface class crosses, from its type: by
    // value (a number, Boolean, string, enumeration or interface class), as
    // a standard vector, a pointer to an interface class, a fixed array of
    // fundamental elements, or a pointer to fundamental data (of a length
    // the headers state only for our pixel pointers). Anything else (untyped
    // pointers, pointers to pointers, classes the interface lacks) is not
    // supported.
    MemberForm memberForm(const ValueDecl* d) const {
        const QualType t = d->getType();
        const QualType c = t.getCanonicalType();
        if (c->isReferenceType()) return {};
        if (auto* a = dyn_cast<ConstantArrayType>(c.getTypePtr())) return fixedArrayForm(a);
        if (c->isPointerType()) return pointerForm(d, t, c->getPointeeType());
        if (const auto* rd = c->getAsCXXRecordDecl(); rd && isStdRecord(rd, "vector")) return vectorForm(rd, c);
        return byValueForm(t);
    }

    // A fixed array of fundamental elements.
    MemberForm fixedArrayForm(const ConstantArrayType* a) const {
        MemberForm f;
        const std::string e = fundamentalName(a->getElementType());
        const std::string arr = arrayOfElement(a->getElementType());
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

    // A pointer (`t`, as declared) to fundamental data or to an interface
    // class (`p`, canonical).
    MemberForm pointerForm(const ValueDecl* d, QualType t, QualType p) const {
        MemberForm f;
        const bool constData = p.isConstQualified();
        const std::string word = constData ? "ConstPtr" : "Ptr";
        // Written through the declaration's own spelling, so that typedef
        // chains such as the 64-bit integers keep their words.
        QualType written = t;
        if (auto* pt = t->getAs<clang::PointerType>()) written = pt->getPointeeType();
        if (const std::string e = fundamentalName(written); !e.empty()) return fundamentalPointerForm(d, p, e, word);
        const auto* rd = p->getAsCXXRecordDecl();
        if (!rd || !hostName.count(rd->getCanonicalDecl())) return f;
        f.cppType = "[" + text.at(rd->getCanonicalDecl()) + "]" + word;
        f.storage = "Pointer";
        f.isConstData = constData;
        f.kxType = hostName.at(rd->getCanonicalDecl());
        f.validTypes = {f.kxType};
        if (const std::string arr = arrayOfElement(p); !arr.empty()) f.validTypes.push_back(arr);
        f.supported = f.inInterface = true;
        return f;
    }

    // A pointer to fundamental data (`e` as the keys write it): of a length
    // the host knows only for the pixel pointer of our matrix-to-host image
    // classes.
    MemberForm fundamentalPointerForm(const ValueDecl* d, QualType p, const std::string& e, const std::string& word) const {
        MemberForm f;
        const std::string arr = arrayOfElement(p);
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
    MemberForm vectorForm(const CXXRecordDecl* rd, QualType c) const {
        MemberForm f;
        const auto* spec = dyn_cast<ClassTemplateSpecializationDecl>(rd);
        if (!spec) return f;
        const std::string arr = arrayOfElement(spec->getTemplateArgs()[0].getAsType());
        const std::string k = keyType(c);
        if (arr.empty() || k.empty()) return f;
        f.cppType = "[" + k + "]";
        f.storage = "Vector";
        f.kxType = arr;
        f.validTypes = {arr};
        f.supported = f.inInterface = true;
        return f;
    }

    // A number, Boolean, string, enumeration or interface class by value.
    MemberForm byValueForm(QualType t) const {
        MemberForm f;
        const std::string k = keyType(t);
        const std::string host = hostTypeOf(t);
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

    // Whether the host may write a member: by value or a vector, not const,
    // not static, of an assignable class where it is one, and no length of
    // a pixel pointer (writing one would let the host describe a buffer
    // larger than the one held).
    bool settable(const ValueDecl* d, const MemberForm& f, const std::set<std::string>& lengths) const {
        if (!f.inInterface || isa<VarDecl>(d) || f.isConstData) return false;
        if (f.storage != "Value" && f.storage != "Vector") return false;
        if (const CXXRecordDecl* rd = d->getType()->getAsCXXRecordDecl(); rd && f.storage == "Value")
            if (!rd->hasDefinition() || !assignable(rd->getDefinition())) return false;
        return !lengths.count(d->getName().str());
    }

    void memberAnnotations() {
        std::set<std::string> derivedGet, derivedSet, tableGet, tableSet;
        for (const std::string& k : table) {
            if (k.rfind("DM/?get/", 0) == 0 || k.rfind("DM/static/?get/", 0) == 0) tableGet.insert(k);
            if (k.rfind("DM/?set/", 0) == 0 || k.rfind("DM/static/?set/", 0) == 0) tableSet.insert(k);
        }
        for (const Member& m : members) {
            const ValueDecl* d = m.d;
            const auto* owner = cast<CXXRecordDecl>(d->getDeclContext());
            const std::string& cls = text.at(owner->getCanonicalDecl());
            if (d->getAccess() == AS_private || d->getAccess() == AS_protected) {
                doc.word(m.status, "definitionStatus", "Inaccessible");
                continue;
            }
            const MemberForm f = memberForm(d);
            if (!f.supported) {
                doc.word(m.status, "definitionStatus", "Unsupported");
                continue;
            }
            if (f.partial) doc.word(m.status, "definitionStatus", "PartiallySpecified");
            if (f.inInterface) doc.flag(m.status, "inInterface");
            const bool isStatic = isa<VarDecl>(d);
            const Id a = m.annotation;
            const std::string name = d->getName().str();
            doc.text(a, "cppPosition", std::to_string(m.position));
            doc.text(a, "cppSignature", std::string(isStatic ? "static " : "") + TypeText{ctx}.written(d->getType()) + " " + cls +
                                            "::" + name);
            doc.text(a, "cppType", f.cppType);
            describe(a,
                     f.validTypes.front() + (f.isConstData ? "    read-only Data member of C++ class "
                                                           : "    Data member of C++ class ") +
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
                for (const Member& other : members)
                    if (other.d->getDeclContext() == d->getDeclContext() && other.d->getName() == len)
                        position = other.position;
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
            for (const Member& other : members)
                if (other.d->getDeclContext() == d->getDeclContext()) {
                    const MemberForm of = other.d == d ? f : memberFormCached(other.d);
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
        compare("data-member read keys", derivedGet, tableGet);
        compare("data-member write keys", derivedSet, tableSet);
    }
    std::map<const ValueDecl*, MemberForm> formCache;
    const MemberForm& memberFormCached(const ValueDecl* d) {
        auto it = formCache.find(d);
        if (it == formCache.end()) it = formCache.emplace(d, memberForm(d)).first;
        return it->second;
    }

    static void compare(const std::string& what, const std::set<std::string>& derived, const std::set<std::string>& table) {
        std::string problems;
        std::size_t n = 0;
        for (const std::string& k : derived)
            if (!table.count(k) && n++ < 20) problems += "\n  derived, not in the table: " + k;
        for (const std::string& k : table)
            if (!derived.count(k) && n++ < 20) problems += "\n  in the table, not derived: " + k;
        if (n) throw std::runtime_error(what + " do not follow from the model (" + std::to_string(n) + "):" + problems);
    }

    // -- host-side arrays ---------------------------------------------------------

    // The class whose host-side array an argument, result or member of this
    // type needs: the pointee of a pointer, the element of a vector.
    const CXXRecordDecl* arrayCause(QualType t) const {
        t = t.getNonReferenceType();
        if (t->isPointerType()) t = t->getPointeeType();
        else if (const auto* spec = dyn_cast_or_null<ClassTemplateSpecializationDecl>(t->getAsCXXRecordDecl());
                 spec && spec->getName() == "vector" && spec->isInStdNamespace() && spec->getTemplateArgs().size() > 0 &&
                 spec->getTemplateArgs()[0].getKind() == TemplateArgument::Type)
            t = spec->getTemplateArgs()[0].getAsType();
        else
            return nullptr;
        const CXXRecordDecl* rd = t->getAsCXXRecordDecl();
        return rd && interface.count(rd->getCanonicalDecl()) ? rd : nullptr;
    }

    // needArray: a destructible class of the interface gets host-side arrays
    // when an argument, result or data member in the interface needs one; an
    // abstract class's array can only be deleted and updated, a class with a
    // constructor in the interface whose parameters are all optional can
    // also be created by size, every other gets the element operations
    // without creation by size.
    void arrays() {
        std::set<const Decl*> caused, allDefaulted;
        for (const Match& m : matches) {
            if (!m.matched || !m.decl) continue;
            const Family f = m.key->family;
            if (auto* fd = dyn_cast<FunctionDecl>(m.decl); fd && (f == Family::A || f == Family::MF || f == Family::F)) {
                for (const ParmVarDecl* p : fd->parameters())
                    if (const CXXRecordDecl* c = arrayCause(p->getOriginalType())) caused.insert(c->getCanonicalDecl());
                if (!isa<CXXConstructorDecl>(fd))
                    if (const CXXRecordDecl* c = arrayCause(fd->getReturnType())) caused.insert(c->getCanonicalDecl());
                if (isa<CXXConstructorDecl>(fd) && m.record) {
                    bool all = true;
                    for (const ParmVarDecl* p : fd->parameters()) all = all && p->hasDefaultArg();
                    if (all) allDefaulted.insert(m.record->getCanonicalDecl());
                }
            }
            if (auto* vd = dyn_cast<ValueDecl>(m.decl); vd && f == Family::DMG)
                if (const CXXRecordDecl* c = arrayCause(vd->getType())) caused.insert(c->getCanonicalDecl());
        }
        for (const Record& r : records) {
            if (!interface.count(r.rd)) continue;
            const CXXRecordDecl* def = r.rd->getDefinition();
            const bool need = def && destructible(def) && caused.count(r.rd);
            needArray[r.rd] = need;
            if (!need) continue;
            needArraySet.insert(r.rd);
            if (!assignable(def))
                throw std::runtime_error("class " + text.at(r.rd) + " has host-side arrays but is not assignable");
            std::vector<std::string>& ops = arrayOps[r.rd];
            for (const std::string& op : kClassArrayOps) {
                if (def->isAbstract() && op != "delete" && op != "updateQDA") continue;
                if (op == "createBySize" && !allDefaulted.count(r.rd)) continue;
                ops.push_back(op);
            }
        }
    }

    // -- the annotations --------------------------------------------------------

    void classAnnotations() {
        std::set<std::string> derivedD, tableD;
        for (const std::string& k : table)
            if (k.rfind("D/", 0) == 0) tableD.insert(k);
        for (const Record& r : records) {
            if (!interface.count(r.rd)) continue;
            const Id a = r.annotation;
            const std::string& t = text.at(r.rd);
            const std::string& name = hostName.at(r.rd);
            doc.text(a, "deallocatorPTKey", "D/" + t);
            describe(a, name + "    Representation of C++ class " + t + ".", r.rd->getDefinition() ? r.rd->getDefinition() : r.rd);
            const CXXRecordDecl* def = r.rd->getDefinition();
            if (def && assignable(def)) doc.flag(a, "isAssignable");
            if (def && destructible(def)) {
                doc.flag(a, "isDestructible");
                derivedD.insert("D/" + t);
            }
            doc.text(a, "name", name);
            if (needArray.at(r.rd)) doc.flag(a, "needArray");
        }
        compare("destructor keys", derivedD, tableD);
    }

    // An enumeration is in the interface when it is named, public and
    // declared directly in an interface class or in a namespace of cv that
    // holds interface classes or free functions; an unnamed one cannot be
    // reached by name, a non-public one not at all; the rest lie outside the
    // interface's scope.
    void enumStatuses() {
        std::set<const NamespaceDecl*> offering;
        for (const Decl* d : interface)
            if (auto* ns = dyn_cast<NamespaceDecl>(enclosing(d->getDeclContext()))) offering.insert(ns->getOriginalNamespace());
        for (const DeclContext* dc : functionNamespaces)
            if (auto* ns = dyn_cast<NamespaceDecl>(dc)) offering.insert(ns->getOriginalNamespace());
        for (const Enum& e : enums) {
            const EnumDecl* ed = e.ed;
            const DeclContext* dc = enclosing(ed->getDeclContext());
            bool inScope = false;
            if (auto* rd = dyn_cast<RecordDecl>(dc)) inScope = interface.count(rd->getCanonicalDecl()) > 0;
            else if (auto* ns = dyn_cast<NamespaceDecl>(dc))
                inScope = interfaceNamespace(ns) && offering.count(ns->getOriginalNamespace());
            if (!ed->getName().empty() && !hiddenAccess(ed) && inScope) interfaceEnums.insert(ed->getCanonicalDecl());
        }
    }
    // The namespaces whose classes, enumerations and functions the interface
    // may offer: cv and those nested in it.
    static bool interfaceNamespace(const NamespaceDecl* ns) {
        const std::string q = ns->getQualifiedNameAsString();
        return q == "cv" || q.rfind("cv::", 0) == 0;
    }

    void enumAnnotations() {
        for (const Enum& e : enums) {
            const EnumDecl* ed = e.ed;
            const Id a = e.annotation;
            if (interfaceEnums.count(ed->getCanonicalDecl())) {
                doc.flag(e.status, "inInterface");
                const EnumDecl* def = ed->getDefinition() ? ed->getDefinition() : ed;
                // The underlying type the enumeration type names ("signed int"
                // where the values fit in an int and no base is written), as
                // the keys write it.
                std::string written = "signed int";
                if (const TypeSourceInfo* base = def->getIntegerTypeSourceInfo()) written = fundamentalName(base->getType());
                else if (const std::vector<Id> st = doc.children(e.object, "StorageType"); !st.empty())
                    written = doc.textOf(st[0], "Name");
                const std::string storage = written == "signed int" ? "int" : written;
                const std::string in = enclosingText(ed->getDeclContext());
                const std::string qualified = in.empty() ? ed->getName().str() : in + "::" + ed->getName().str();
                const std::string name = enumName.at(ed->getCanonicalDecl());
                doc.text(a, "cppType", "[" + written + "]");
                describe(a, name + "    Representation of C++ enumeration " + qualified + ".", def);
                bool any = false;
                std::vector<std::string> texts;
                for (const EnumConstantDecl* c : def->enumerators()) {
                    const DocText t = docText(c);
                    std::string s = t.brief;
                    if (!t.rest.empty()) s += (s.empty() ? "" : "\n\n") + t.rest;
                    any = any || !s.empty();
                    texts.push_back(s);
                }
                if (any)
                    for (const std::string& s : texts) doc.text(a, "enumerantDescriptions", s);
                doc.text(a, "kxUnderlyingType", hostNumericType(storage) ? hostNumericType(storage) : "int32");
                doc.text(a, "name", name);
            } else if (ed->getName().empty()) {
                doc.word(e.status, "definitionStatus", "Inaccessible");
                const DeclContext* dc = enclosing(ed->getDeclContext());
                std::string in = enclosingText(dc);
                doc.text(e.status, "statusDescription", "QUILIX:CPP:UnnamedScope_link");
                doc.text(e.status, "statusDescription", in.empty() ? "#unnamed#" : in + "::#unnamed#");
                const SourceLocation loc = sm.getExpansionLoc(ed->getLocation());
                const std::string path = doc.filePath(ed->getLocation());
                const std::string file = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
                doc.text(e.status, "statusDescription", file);
                doc.text(e.status, "statusDescription", std::to_string(sm.getExpansionLineNumber(loc)));
                doc.text(e.status, "statusDescription", path);
            } else if (hiddenAccess(ed)) {
                doc.word(e.status, "definitionStatus", "Inaccessible");
            } else {
                doc.word(e.status, "definitionStatus", "OutOfScope");
            }
        }
    }
    void enumNames() {
        std::set<std::string> seen;
        for (const auto& [rd, name] : hostName) seen.insert(name);
        for (const Enum& e : enums) {
            if (!interfaceEnums.count(e.ed->getCanonicalDecl())) continue;
            const std::string in = enclosingHostName(e.ed->getDeclContext());
            const std::string name = dd::enumHostName(in, e.ed->getName().str());
            if (!seen.insert(name).second) throw std::runtime_error("host name " + name + " given twice");
            enumName[e.ed->getCanonicalDecl()] = name;
        }
    }

    void baseAnnotations() {
        for (const Base& b : bases) {
            if (!interface.count(b.owner)) continue;
            const Id a = doc.make("kxAnnotation.BaseClassAnnotation");
            if (b.direct && interface.count(b.base)) {
                doc.flag(a, "inInterface");
                doc.text(a, "kxType", hostName.at(b.base));
            }
            doc.own(b.entry, "Annotations", a);
        }
    }

    // A class scope is in the interface when it holds an interface class or
    // enumeration; the scope of another interface class carries an empty
    // status, that of a class outside the interface its class's status. A
    // namespace is in the interface when it holds an interface class,
    // enumeration or free function; another top-level namespace than cv
    // and cvflann is not supported, and the others carry an empty status.
    // The scopes that directly hold an interface class, enumeration or free function.
    std::set<const DeclContext*> holding;
    void holdingScopes() {
        for (const Decl* d : interface) holding.insert(enclosing(d->getDeclContext()));
        for (const Decl* d : interfaceEnums) holding.insert(enclosing(d->getDeclContext()));
        for (const DeclContext* dc : functionNamespaces) holding.insert(dc);
        // Namespaces by their first declaration, as the document merges them.
        std::set<const DeclContext*> more;
        for (const DeclContext* dc : holding)
            if (auto* ns = dyn_cast<NamespaceDecl>(dc))
                for (const NamespaceDecl* r : ns->getOriginalNamespace()->redecls()) more.insert(r);
        holding.insert(more.begin(), more.end());
    }
    void scopeAnnotations() {
        for (const ScopeObj& s : scopes) {
            const Id a = doc.make("kxAnnotation.ScopeAnnotation");
            const auto* rd = cast<CXXRecordDecl>(s.rd->getCanonicalDecl());
            if (interface.count(rd)) {
                const Id st = status(a, "", false);
                bool holds = false;
                for (const DeclContext* dc : holding)
                    if (auto* h = dyn_cast<RecordDecl>(dc); h && h->getCanonicalDecl() == rd) holds = true;
                if (holds) doc.flag(st, "inInterface");
            } else {
                // The scope of a class outside the interface follows its
                // class's status, except that a system header's class leaves
                // its scope's status empty.
                const std::string& st = records[recordIndex.at(rd)].status;
                status(a, st == "OutOfScope" ? "" : st, false);
            }
            doc.own(s.scope, "Annotations", a);
        }
        for (const auto& [o, ns] : namespaces) {
            if (stdLike(ns)) continue;
            const Id a = doc.make("kxAnnotation.ScopeAnnotation");
            bool holds = false;
            for (const DeclContext* dc : holding)
                if (auto* h = dyn_cast<NamespaceDecl>(dc); h && h->getOriginalNamespace() == ns->getOriginalNamespace())
                    holds = true;
            const DeclContext* parent = enclosing(ns->getParent());
            const bool topLevel = isa<TranslationUnitDecl>(parent);
            if (holds) status(a, "", true);
            else if (topLevel && ns->getName() != "cv" && ns->getName() != "cvflann") status(a, "Unsupported", false);
            else status(a, "", false);
            doc.own(o, "Annotations", a);
        }
    }

    // -- function statuses ---------------------------------------------------------

    enum class Form { Whole, Partial, None };
    static Form worst(Form a, Form b) { return a == Form::None || b == Form::None ? Form::None : a == Form::Partial || b == Form::Partial ? Form::Partial : Form::Whole; }

    // How a parameter or result type can cross: whole (a number, Boolean,
    // string, interface enumeration or class, by value, reference or
    // pointer to a class, a vector of such, a fixed array of numbers), in
    // part (a pointer to fundamental or untyped data, a pointer to pointers,
    // an array of unstated size, the stream callback), or not at all.
    Form typeForm(QualType t, bool result) const {
        if (t.isNull() || t->isDependentType() || t.isVolatileQualified()) return Form::None;
        if (t->isRValueReferenceType()) return Form::None;
        if (t->isLValueReferenceType()) {
            const QualType p = t->getPointeeType();
            if (p->isPointerType() || p->isArrayType()) return Form::None;
            return valueForm(p);
        }
        if (auto* tt = t->getAs<TypedefType>(); tt && tt->getDecl()->getQualifiedNameAsString() == "cv::cuda::Stream::StreamCallback")
            return Form::Partial;
        const QualType c = t.getCanonicalType();
        if (auto* a = dyn_cast<ConstantArrayType>(c.getTypePtr()))
            return fundamentalName(a->getElementType()).empty() ? Form::None : Form::Whole;
        if (isa<IncompleteArrayType>(c.getTypePtr())) return Form::Partial;
        if (c->isPointerType()) {
            const QualType p = c->getPointeeType();
            if (p->isVoidType() || p->isPointerType() || !fundamentalName(p).empty()) return Form::Partial;
            if (p->isFunctionType()) return Form::None;
            const auto* rd = p->getAsCXXRecordDecl();
            return rd && interface.count(rd->getCanonicalDecl()) ? Form::Whole : Form::None;
        }
        if (c->isVoidType()) return result ? Form::Whole : Form::None;
        return valueForm(t);
    }
    Form valueForm(QualType t) const {
        const QualType c = t.getCanonicalType();
        if (!fundamentalName(t).empty()) return Form::Whole;
        if (auto* et = c->getAs<clang::EnumType>())
            return interfaceEnums.count(et->getDecl()->getCanonicalDecl()) ? Form::Whole : Form::None;
        const auto* rd = c->getAsCXXRecordDecl();
        if (!rd) return Form::None;
        if (isStdRecord(rd, "basic_string")) return Form::Whole;
        if (isStdRecord(rd, "vector")) {
            const auto* spec = dyn_cast<ClassTemplateSpecializationDecl>(rd);
            if (!spec || spec->getTemplateArgs().size() < 1 || spec->getTemplateArgs()[0].getKind() != TemplateArgument::Type)
                return Form::None;
            // A vector crosses as a host-side array of its elements, which
            // only the fundamental types, strings and the classes with
            // host-side arrays have.
            const QualType e = spec->getTemplateArgs()[0].getAsType();
            return arrayOfElement(e).empty() ? Form::None : Form::Whole;
        }
        return interface.count(rd->getCanonicalDecl()) ? Form::Whole : Form::None;
    }
    std::string functionStatus(const FunctionDecl* fd, bool inInterface) const {
        if (inInterface) {
            for (const ParmVarDecl* p : fd->parameters()) {
                const QualType c = p->getOriginalType().getCanonicalType();
                if (c->isPointerType() && !fundamentalName(c->getPointeeType()).empty()) return "PartiallySpecified";
            }
            return "";
        }
        // A key stands on one annotation in the interface; another
        // declaration that prints it is not offered under it.
        if (repeatingKeys.count(fd->getCanonicalDecl())) return "Unsupported";
        // A free function outside the namespaces that hold the interface.
        if (!isa<CXXMethodDecl>(fd) && !holding.count(enclosing(fd->getDeclContext()))) return "Unsupported";
        if (fd->getDescribedFunctionTemplate() || fd->isDependentContext() || fd->isVariadic()) return "Unsupported";
        // The interface offers a compiler-declared member, an instance of a
        // function or constructor template, or a constructor of an abstract
        // class only where the table binds it; what it does not bind it does
        // not support.
        if (fd->isImplicit()) return "Unsupported";
        if (fd->getPrimaryTemplate() && (!isa<CXXMethodDecl>(fd) || isa<CXXConstructorDecl>(fd))) return "Unsupported";
        if (auto* ctor = dyn_cast<CXXConstructorDecl>(fd); ctor && ctor->getParent()->isAbstract()) return "Unsupported";
        Form f = isa<CXXConstructorDecl>(fd) ? Form::Whole : typeForm(fd->getReturnType(), true);
        for (const ParmVarDecl* p : fd->parameters()) {
            if (p->isParameterPack()) return "Unsupported";
            f = worst(f, typeForm(p->getOriginalType(), false));
        }
        return f == Form::None ? "Unsupported" : f == Form::Partial ? "PartiallySpecified" : "";
    }

    void functionStatuses() {
        for (const Function& f : functions)
            if (const std::string w = functionStatus(f.fd, f.inInterface); !w.empty()) doc.word(f.status, "definitionStatus", w);
    }

    // -- order: the interface's items in the table's order ------------------------

    std::map<std::string, std::size_t> row, groupRow;

    // The table row an item's first key stands on, or -1 outside the
    // interface: from the declarations the keys matched, not from the texts
    // written, so that the order is settled before the function annotations
    // are filled.
    std::map<Id, std::size_t> itemRow;
    void itemRows() {
        for (std::size_t i = 0; i < table.size(); ++i) {
            row.emplace(table[i], i);
            if (table[i].rfind("F/", 0) != 0) groupRow.emplace(keyClass(table[i]), i);
        }
        std::map<const Decl*, std::size_t> declRow;
        for (const Match& m : matches) {
            if (!m.matched || !m.decl) continue;
            const Family f = m.key->family;
            if (f != Family::A && f != Family::MF && f != Family::F && f != Family::DMG) continue;
            const std::size_t r = row.at(m.key->text);
            auto [it, fresh] = declRow.emplace(m.decl->getCanonicalDecl(), r);
            if (!fresh) it->second = std::min(it->second, r);
        }
        for (const Record& r : records)
            if (interface.count(r.rd))
                if (auto g = groupRow.find(text.at(r.rd)); g != groupRow.end()) itemRow[r.object] = g->second;
        for (const Member& m : members)
            if (auto it = declRow.find(m.d->getCanonicalDecl()); it != declRow.end()) itemRow[m.object] = it->second;
        for (const Function& f : functions)
            if (f.inInterface)
                if (auto it = declRow.find(f.fd->getCanonicalDecl()); it != declRow.end()) functionRow[f.status] = it->second;
    }
    std::map<Id, std::size_t> functionRow;  // by status object
    long rank(Id o) const {
        if (auto it = itemRow.find(o); it != itemRow.end()) return static_cast<long>(it->second);
        const std::string& t = doc.typeName(o);
        if (t != "tarsk.ast.types.Method" && t != "tarsk.ast.Function") return -1;
        for (Id a : doc.children(o, "Annotations"))
            for (Id st : doc.children(a, "integrationStatus"))
                if (auto it = functionRow.find(st); it != functionRow.end()) return static_cast<long>(it->second);
        return -1;
    }

    // In every list of declarations, the places that hold items of the
    // interface take those items in the order of the key table; everything
    // else stays where the walk put it.
    void tableOrder() {
        itemRows();
        std::vector<std::pair<Id, const char*>> lists;
        doc.visit(
            [&](Id o) {
                const std::string& t = doc.typeName(o);
                if (t == "tarsk.ast.Namespace" || t == "tarsk.ast.Scope" || t == "tarsk.ast.source.CompilationUnit")
                    lists.emplace_back(o, "Symbols");
                if (t == "tarsk.ast.types.ClassType" || t == "tarsk.ast.types.StructType") {
                    lists.emplace_back(o, "Methods");
                    lists.emplace_back(o, "Members");
                }
            },
            [](Id) {});
        for (const auto& [o, p] : lists) {
            std::vector<Id> items = doc.children(o, p);
            std::vector<std::size_t> slots;
            std::vector<std::pair<long, Id>> ranked;
            for (std::size_t i = 0; i < items.size(); ++i)
                if (const long r = rank(items[i]); r >= 0) {
                    slots.push_back(i);
                    ranked.emplace_back(r, items[i]);
                }
            if (ranked.size() < 2) continue;
            std::stable_sort(ranked.begin(), ranked.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            bool moved = false;
            for (std::size_t k = 0; k < slots.size(); ++k) {
                moved = moved || items[slots[k]] != ranked[k].second;
                items[slots[k]] = ranked[k].second;
            }
            if (moved) doc.reorder(o, p, items);
        }
    }

    // The interface's items as the walk of the written model meets them:
    // each namespace's class annotations and free-function keys, each class's
    // member keys, and the fundamental arrays.
    struct Items {
        struct Group {
            std::vector<Id> classes;
            std::vector<std::string> functions;
        };
        std::vector<std::string> nsOrder;  // in the order met
        std::map<std::string, Group> groups;
        std::map<Id, std::vector<std::string>> classKeys;  // by class object
        std::map<Id, Id> classOfAnnotation;
        std::vector<Id> fundamentals;

        Group& group(const std::string& n) {
            if (!groups.count(n)) nsOrder.push_back(n);
            return groups[n];
        }
    };

    bool annotatedInInterface(Id annotation) const {
        for (Id st : doc.children(annotation, "integrationStatus"))
            if (doc.has(st, "inInterface")) return true;
        return false;
    }

    // The document's order regrouped as the key table groups it: the global
    // namespace, then cv, then the other namespaces in document order; in
    // each, its classes (in the order of their class annotations) and then
    // its free functions; in each class its destructor key, its host-side
    // array keys, and its constructor, method and member keys in document
    // order, each read key followed by its write key where the member is
    // settable; the fundamental arrays last. Every value comes from the
    // written model; the result must be the table, line for line.
    std::vector<std::string> regrouped(std::vector<Id>& classOrder) {
        const Items items = interfaceItems();
        std::vector<std::string> ordered = items.nsOrder;
        std::stable_sort(ordered.begin(), ordered.end(), [](const std::string& a, const std::string& b) {
            auto r = [](const std::string& n) { return n.empty() ? 0 : n == "cv" ? 1 : 2; };
            return r(a) < r(b);
        });
        std::map<std::string, const Record*> byText;
        for (const Record& r : records)
            if (interface.count(r.rd)) byText[text.at(r.rd)] = &r;
        std::vector<std::string> out;
        for (const std::string& n : ordered) {
            const Items::Group& g = items.groups.at(n);
            for (Id a : g.classes) {
                const std::string cls = doc.textOf(a, "deallocatorPTKey").substr(2);
                if (doc.has(a, "isDestructible")) out.push_back("D/" + cls);
                if (doc.has(a, "needArray")) {
                    classOrder.push_back(a);
                    for (const std::string& op : arrayOps.at(byText.at(cls)->rd)) out.push_back("V/" + cls + "/" + op);
                }
                if (auto keys = items.classKeys.find(items.classOfAnnotation.at(a)); keys != items.classKeys.end())
                    for (const std::string& k : keys->second) out.push_back(k);
            }
            for (const std::string& k : g.functions) out.push_back(k);
        }
        for (Id f : items.fundamentals)
            for (const std::string& op : kFundamentalArrayOps) out.push_back("V/" + doc.textOf(f, "cppElemType") + "/" + op);
        return out;
    }

    Items interfaceItems() {
        Items items;
        std::vector<std::string> nsStack;
        std::vector<Id> classStack;
        doc.visit(
            [&](Id o) {
                const std::string& t = doc.typeName(o);
                if (t == "tarsk.ast.Namespace") nsStack.push_back(doc.textOf(o, "Name"));
                else if (t == "tarsk.ast.types.ClassType" || t == "tarsk.ast.types.StructType") classStack.push_back(o);
                else addItem(items, o, t, nsStack, classStack);
                noteKeysWithoutRow(o, t);
            },
            [&](Id o) {
                const std::string& t = doc.typeName(o);
                if (t == "tarsk.ast.Namespace") nsStack.pop_back();
                else if (t == "tarsk.ast.types.ClassType" || t == "tarsk.ast.types.StructType") classStack.pop_back();
            });
        return items;
    }

    // An annotation of the interface (in namespace `nsStack`, within the
    // classes of `classStack`), or the build information's fundamental arrays.
    void addItem(Items& items, Id o, const std::string& t, const std::vector<std::string>& nsStack,
                 const std::vector<Id>& classStack) {
        auto ns = [&]() {
            std::string p;
            for (const std::string& n : nsStack) p += (p.empty() ? "" : "::") + n;
            return p;
        };
        if (t == "kxAnnotation.ClassAnnotation" && annotatedInInterface(o)) {
            items.group(ns()).classes.push_back(o);
            items.classOfAnnotation[o] = classStack.back();
        } else if (t == "kxAnnotation.FunctionAnnotation" && annotatedInInterface(o)) {
            const std::string k = doc.textOf(o, "ptKey");
            interfacePtKeys.insert(k);
            if (k.rfind("F/", 0) == 0) items.group(ns()).functions.push_back(k);
            else items.classKeys[classStack.back()].push_back(k);
        } else if (t == "kxAnnotation.VariableAnnotation" && annotatedInInterface(o)) {
            items.classKeys[classStack.back()].push_back(doc.textOf(o, "getterPTKey"));
            if (doc.has(o, "isSettable")) items.classKeys[classStack.back()].push_back(doc.textOf(o, "setterPTKey"));
        } else if (t == "kxAnnotation.AbsolutePathBuildInfo") {
            items.fundamentals = doc.children(o, "fundamentalArrays");
        }
    }

    // Keys the document names without a row.
    void noteKeysWithoutRow(Id o, const std::string& t) {
        if (t == "kxAnnotation.FunctionAnnotation" && !annotatedInInterface(o)) {
            if (doc.has(o, "ptKey")) functionOnly.insert(doc.textOf(o, "ptKey"));
        } else if (t == "kxAnnotation.VariableAnnotation") {
            if (!annotatedInInterface(o)) {
                if (doc.has(o, "getterPTKey")) documentOnly.insert(doc.textOf(o, "getterPTKey"));
                if (doc.has(o, "setterPTKey")) documentOnly.insert(doc.textOf(o, "setterPTKey"));
            } else if (!doc.has(o, "isSettable")) {
                documentOnly.insert(doc.textOf(o, "setterPTKey"));
            }
        } else if (t == "kxAnnotation.ClassAnnotation" && annotatedInInterface(o) && !doc.has(o, "isDestructible")) {
            documentOnly.insert(doc.textOf(o, "deallocatorPTKey"));
        }
    }

    // Keys of annotations outside the interface, of members that are not
    // settable and of classes that are not destructible; a function key may
    // repeat the key of a declaration in the interface.
    std::set<std::string> documentOnly, functionOnly, interfacePtKeys;

    void checkOrder(const std::vector<std::string>& derived) const {
        std::string rows;
        for (const std::string& k : documentOnly)
            if (row.count(k)) rows += "\n  " + k;
        for (const std::string& k : functionOnly)
            if (row.count(k) && !interfacePtKeys.count(k)) rows += "\n  " + k;
        if (!rows.empty()) throw std::runtime_error("keys of the document that have no row are in the table:" + rows);
        if (derived == table) return;
        std::size_t i = 0;
        while (i < derived.size() && i < table.size() && derived[i] == table[i]) ++i;
        std::string msg = "the document's order regrouped is not the key table's: " + std::to_string(derived.size()) +
                          " keys for " + std::to_string(table.size()) + " rows; first difference at row " +
                          std::to_string(i + 1) + ":";
        for (std::size_t k = i; k < i + 5; ++k)
            msg += "\n  document: " + (k < derived.size() ? derived[k] : "-") +
                   "\n  table:    " + (k < table.size() ? table[k] : "-");
        throw std::runtime_error(msg);
    }

    // The host names are formed by their rules and all distinct: classes,
    // enumerations, the function type and the host-side arrays, and no free
    // function of the interface bears one of their names; every host name
    // that an argument, result, member or base refers to is one of them.
    void checkNames(Id build) {
        std::map<std::string, std::string> names;  // host name -> what bears it
        auto add = [&](const std::string& name, const std::string& what) {
            if (auto [it, fresh] = names.emplace(name, what); !fresh)
                throw std::runtime_error("host name " + name + " of both " + it->second + " and " + what);
        };
        for (const auto& [rd, name] : hostName) add(name, "class " + text.at(rd));
        for (const auto& [ed, name] : enumName) add(name, "enumeration " + cast<EnumDecl>(ed)->getQualifiedNameAsString());
        for (const std::string& a : doc.texts(build, "classArrays")) add(a, "class array");
        for (Id f : doc.children(build, "fundamentalArrays")) {
            const std::string elem = doc.textOf(f, "cppElemType");
            if (doc.textOf(f, "name") != dd::fundamentalArrayHostName(elem))
                throw std::runtime_error("fundamental array " + elem + " is not named by its rule");
            add(doc.textOf(f, "name"), "fundamental array " + elem);
        }
        for (Id fta : doc.children(build, "functionTypes")) {
            const std::string cpp = doc.textOf(fta, "cppName");
            const auto cut = cpp.rfind("::");
            std::string in;
            for (const auto& [rd, t] : text)
                if (t == cpp.substr(0, cut)) in = hostName.at(rd);
            if (in.empty() || doc.textOf(fta, "name") != dd::functionTypeHostName(in, cpp.substr(cut + 2)))
                throw std::runtime_error("function type " + cpp + " is not named by its rule");
            add(doc.textOf(fta, "name"), "function type " + cpp);
        }
        for (const Decl* d : interfaceFunctions)
            if (auto* fd = dyn_cast<FunctionDecl>(d); fd && !isa<CXXMethodDecl>(fd)) {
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
                for (const std::string& r : refs)
                    if (r.rfind("vorn.", 0) == 0 && !names.count(r) && unknown.size() < 2000) unknown += "\n  " + r;
            },
            [](Id) {});
        if (!unknown.empty()) throw std::runtime_error("host names referred to but borne by nothing:" + unknown);
    }

    void buildInformation(Id build, const std::vector<Id>& classOrder, const std::vector<std::string>& headers) {
        for (Id a : classOrder) doc.text(build, "classArrays", dd::classArrayHostName(doc.textOf(a, "name")));
        for (const std::string& h : headers) doc.text(build, "headers", std::string(kInstallation) + h);
        doc.text(build, "includePaths", std::string(kInstallation) + "include");
        doc.text(build, "includePaths", std::string(kInstallation) + "extern/include");
        doc.text(build, "location", std::string(kInstallation) + "+internal/maci64");
        for (Id lib : doc.children(build, "libData")) doc.text(lib, "quilixVersion", kQuilixVersion);
    }
};

ClassAnnotator::ClassAnnotator(ASTContext& ctx, DocumentView& doc, const std::vector<Match>& matches,
                               const std::vector<std::string>& tableKeys)
    : impl_(std::make_unique<Impl>(ctx, doc, matches, tableKeys)) {}
ClassAnnotator::~ClassAnnotator() = default;

bool ClassAnnotator::interfaceClass(const Decl* record) const {
    return impl_->interface.count(record->getCanonicalDecl()) > 0;
}

// A typedef declared directly in a namespace that names a class itself, not
// through another typedef: the first one met may name the class for the host.
void ClassAnnotator::typedefDeclared(const TypedefNameDecl* td) {
    const DeclContext* dc = td->getDeclContext();
    while (isa<LinkageSpecDecl>(dc)) dc = dc->getParent();
    if (!dc->isFileContext()) return;
    QualType u = td->getUnderlyingType();
    while (auto* e = dyn_cast<ElaboratedType>(u.getTypePtr())) {
        if (u.hasLocalQualifiers()) return;
        u = e->getNamedType();
    }
    if (u.hasLocalQualifiers()) return;
    const RecordDecl* rd = nullptr;
    if (auto* rt = dyn_cast<RecordType>(u.getTypePtr())) rd = rt->getDecl();
    else if (auto* ts = dyn_cast<TemplateSpecializationType>(u.getTypePtr()); ts && !ts->isTypeAlias())
        rd = ts->getAsCXXRecordDecl();
    if (rd) impl_->hostTypedef.emplace(rd->getCanonicalDecl(), td->getName().str());
}

// Classes and structs of the namespaces cv and cvflann and of the global
// namespace carry a class annotation; those of the standard library and of
// other libraries' namespaces none.
void ClassAnnotator::record(Id o, const RecordDecl* rdIn) {
    const auto* rd = dyn_cast<CXXRecordDecl>(rdIn);
    if (!rd || rd->isUnion()) return;
    const NamespaceDecl* outermost = nullptr;
    for (const DeclContext* dc = rd->getDeclContext(); dc; dc = dc->getParent())
        if (auto* ns = dyn_cast<NamespaceDecl>(dc)) outermost = ns;
    if (outermost && outermost->getName() != "cv" && outermost->getName() != "cvflann") return;
    rd = cast<CXXRecordDecl>(rd->getCanonicalDecl());
    if (impl_->recordIndex.count(rd)) return;
    Impl::Record r{o, impl_->doc.make("kxAnnotation.ClassAnnotation"), rd, {}};
    const bool in = impl_->interface.count(rd) > 0;
    if (!in) r.status = impl_->classStatus(rd);
    impl_->status(r.annotation, r.status, in);
    impl_->doc.own(o, "Annotations", r.annotation);
    impl_->recordIndex.emplace(rd, impl_->records.size());
    impl_->records.push_back(std::move(r));
}

void ClassAnnotator::scope(Id, Id scope, const RecordDecl* rd) {
    const auto* crd = dyn_cast<CXXRecordDecl>(rd);
    if (!crd || !impl_->recordIndex.count(crd->getCanonicalDecl())) return;
    impl_->scopes.push_back({scope, crd});
}

void ClassAnnotator::namespaceDeclared(Id o, const NamespaceDecl* ns) { impl_->namespaces.emplace_back(o, ns); }

void ClassAnnotator::baseEntry(Id entry, const RecordDecl* owner, const RecordDecl* base, bool direct) {
    if (!impl_->interface.count(owner->getCanonicalDecl())) return;
    impl_->bases.push_back({entry, owner->getCanonicalDecl(), base->getCanonicalDecl(), direct});
}

void ClassAnnotator::member(Id m, const ValueDecl* d, std::size_t position) {
    const Id a = impl_->doc.make("kxAnnotation.VariableAnnotation");
    const Id st = impl_->status(a, "", false);
    impl_->doc.own(m, "Annotations", a);
    impl_->members.push_back({m, a, st, d, position});
}

void ClassAnnotator::enumeration(Id o, const EnumDecl* ed) {
    if (stdLike(ed->getDeclContext())) return;
    const Id a = impl_->doc.make("kxAnnotation.EnumAnnotation");
    const Id st = impl_->doc.make("kxAnnotation.IntegrationStatus");
    impl_->doc.own(a, "integrationStatus", st);
    impl_->doc.own(o, "Annotations", a);
    impl_->enums.push_back({o, a, st, ed});
}

void ClassAnnotator::function(Id status, const FunctionDecl* fd, bool inInterface) {
    impl_->functions.push_back({status, fd, inInterface});
}

void ClassAnnotator::prepare() {
    Impl& m = *impl_;
    m.classNames();
    m.enumStatuses();
    m.enumNames();
    m.holdingScopes();
    m.arrays();
    m.tableOrder();
}

const std::map<const Decl*, std::string>& ClassAnnotator::hostNames() const { return impl_->hostName; }
const std::set<const Decl*>& ClassAnnotator::needArray() const { return impl_->needArraySet; }
std::string ClassAnnotator::functionStatus(const FunctionDecl* fd) const { return impl_->functionStatus(fd, false); }
void ClassAnnotator::repeatsInterfaceKey(const FunctionDecl* fd) { impl_->repeatingKeys.insert(fd->getCanonicalDecl()); }

void ClassAnnotator::finish(Id buildInfo, const std::vector<std::string>& headers) {
    Impl& m = *impl_;
    m.classAnnotations();
    m.memberAnnotations();
    m.enumAnnotations();
    m.baseAnnotations();
    m.functionStatuses();
    m.scopeAnnotations();
    std::vector<Id> classOrder;
    const std::vector<std::string> derived = m.regrouped(classOrder);
    m.checkOrder(derived);
    m.buildInformation(buildInfo, classOrder, headers);
    m.checkNames(buildInfo);
}

}  // namespace bindgen
