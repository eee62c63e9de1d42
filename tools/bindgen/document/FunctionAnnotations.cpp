#include "document/FunctionAnnotations.hpp"

#include <clang/AST/ASTContext.h>
#include <clang/AST/DeclCXX.h>
#include <clang/AST/DeclTemplate.h>
#include <clang/AST/Expr.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "document/BuiltinNames.hpp"
#include "document/FunctionComments.hpp"
#include "document/TypeText.hpp"
#include "defdoc/host_names.hpp"
#include "match/KeyMatcher.hpp"

namespace bindgen {

using namespace clang;
namespace dd = quilix::defdoc;

namespace {

// The host-side arrays of the fundamental element types that have one.
std::string fundamentalArrayName(const std::string& t) {
    static const std::map<std::string, const char*> kMap = {
        {"bool", "Bool"},       {"char", "Char"},     {"double", "Double"},           {"float", "Float"},
        {"int", "Int"},         {"short", "Short"},   {"signed char", "SignedChar"}, {"unsigned char", "UnsignedChar"},
        {"unsigned long", "UnsignedLong"}, {"unsigned short", "UnsignedShort"}, {"std::string", "std.String"}};
    auto it = kMap.find(t);
    return it == kMap.end() ? std::string() : std::string(dd::kArrayPrefix) + it->second;
}

// The host-image classes take their pixel buffer with its extents, which the
// host does not pass: they are the buffer's dimensions.
bool hostImageConstructor(const FunctionDecl* fd) {
    auto* ctor = dyn_cast<CXXConstructorDecl>(fd);
    if (!ctor || !ctor->getParent()->getDeclContext()->isTranslationUnit()) return false;
    const llvm::StringRef n = ctor->getParent()->getName();
    return (n == "nuImage2D" || n == "nuImage3D") && ctor->getNumParams() >= 2 &&
           ctor->getParamDecl(0)->getType()->isPointerType();
}

}  // namespace

// The element form of a declared type: the type between the brackets and
// the qualifier word.
struct Element2 {
    QualType core;
    std::string word;
    bool isConst = false;
    enum Kind { Plain, Ref, Ptr, PtrPtr, Arr } kind = Plain;
    std::int64_t extent = -1;  // of a sized array
};

// An argument's description as it is settled, and the element form it
// crosses as.
struct ArgumentForm {
    const Element2& e;
    bool& fully;  // cleared where its shape, direction or host type stays undefined
    ArgumentData x;

    bool byValue() const { return e.kind == Element2::Plain; }
    bool pointer() const { return e.kind == Element2::Ptr || e.kind == Element2::PtrPtr; }
    void undefined() { fully = false; }
    // The host type, "undefined" where there is none.
    void hostType(const std::string& host) {
        if (host.empty()) {
            x.kxType = "undefined";
            undefined();
        } else {
            x.kxType = host;
            x.validTypes = {host};
        }
    }
    // A standard container around the element, passed as the element form says.
    void container(const char* storage) {
        x.storage = storage;
        x.hasOuter = true;
        x.outerStorage = e.kind == Element2::Ref ? "Reference" : "Value";
        x.outerConstness = e.isConst;
    }
    // An array: one box, with a fixed dimension where the extent is known
    // (the result says whether it is).
    bool arrayShape() {
        x.storage = "Array";
        x.shape = "Array";
        x.boxes = 1;
        if (e.isConst) x.isConstData = true;
        if (e.extent < 0) {
            undefined();
            return false;
        }
        DimensionData dim;
        dim.fixed = true;
        dim.value = e.extent;
        x.dimensions.push_back(dim);
        return true;
    }
};

// The declaration an annotation describes, as its parts see it.
struct Subject {
    const FunctionDecl* fd = nullptr;
    const CXXMethodDecl* md = nullptr;         // a member function
    const CXXConstructorDecl* ctor = nullptr;  // a constructor
    const CXXRecordDecl* cls = nullptr;        // a member function's class
    std::string classKey, classHost;
    const Match* match = nullptr;  // the key that calls it, in the interface
    unsigned listed = 0;           // the parameters the key lists
    bool drifted = false;          // the key keeps the table's text
};

struct FunctionAnnotator::Impl : TypeText {
    FunctionComments comments;
    AnnotationModel model;

    static Element2 element(QualType declared) {
        Element2 e;
        QualType t = peel(declared);
        auto takeConst = [&](QualType& q) {
            if (q.isLocalConstQualified()) {
                e.isConst = true;
                q = peel(q.getLocalUnqualifiedType());
            }
        };
        if (auto* r = dyn_cast<ReferenceType>(t.getTypePtr()); r && !t.hasLocalQualifiers()) {
            e.kind = Element2::Ref;
            t = peel(r->getPointeeTypeAsWritten());
            takeConst(t);
        } else if (auto* p = dyn_cast<clang::PointerType>(t.getTypePtr()); p && !isFunctionPointerTypedef(t)) {
            t = peel(p->getPointeeType());
            e.kind = Element2::Ptr;
            takeConst(t);
            if (auto* p2 = dyn_cast<clang::PointerType>(t.getTypePtr()); p2 && !isFunctionPointerTypedef(t)) {
                e.kind = Element2::PtrPtr;
                t = peel(p2->getPointeeType());
                takeConst(t);
            }
        } else if (auto* a = dyn_cast<clang::ArrayType>(t.getTypePtr())) {
            e.kind = Element2::Arr;
            if (auto* ca = dyn_cast<ConstantArrayType>(a)) e.extent = static_cast<std::int64_t>(ca->getSize().getZExtValue());
            t = peel(a->getElementType());
            takeConst(t);
        } else {
            // A top-level const by value, which the key writes; a pointer's
            // own const is not written.
            if (t.isLocalConstQualified() && !t.getCanonicalType()->isPointerType()) e.isConst = true;
            t = peel(t.getLocalUnqualifiedType());
            if (auto* p = dyn_cast<clang::PointerType>(t.getTypePtr()); p && !isFunctionPointerTypedef(t)) {
                e = element(t);
                return e;
            }
        }
        e.core = t.getLocalUnqualifiedType();
        e.word = e.isConst ? "Const" : "";
        switch (e.kind) {
            case Element2::Plain: break;
            case Element2::Ref: e.word += "Ref"; break;
            case Element2::Ptr: e.word += "Ptr"; break;
            case Element2::PtrPtr: e.word += "PtrPtr"; break;
            case Element2::Arr: e.word += "Arr" + (e.extent >= 0 ? std::to_string(e.extent) : std::string()); break;
        }
        return e;
    }
    std::string elementKey(const Element2& e) const { return "[" + coreKey(e.core, true) + "]" + e.word; }


    // " = value" where the declaration records its default as a constant.
    std::string defaultText(const ParmVarDecl* p) const {
        if (!p->hasDefaultArg() || p->hasUninstantiatedDefaultArg() || p->hasUnparsedDefaultArg()) return {};
        const Expr* e = p->getDefaultArg();
        if (!e || e->isValueDependent() || e->isTypeDependent()) return {};
        const QualType u = p->getOriginalType().getNonReferenceType();
        if (u->isPointerType() || u->isMemberPointerType() || u->isNullPtrType())
            return e->isNullPointerConstant(ctx, Expr::NPC_ValueDependentIsNotNull) ? " = 0" : "";
        if (!(u->isIntegralOrEnumerationType() || u->isRealFloatingType())) return {};
        Expr::EvalResult r;
        if (!e->EvaluateAsRValue(r, ctx) || r.HasSideEffects) return {};
        if (r.Val.isInt()) {
            llvm::SmallString<40> v;
            r.Val.getInt().toString(v, 10);
            return " = " + std::string(v);
        }
        if (r.Val.isFloat()) {
            llvm::APFloat d = r.Val.getFloat();
            bool loses = false;
            d.convert(llvm::APFloat::IEEEdouble(), llvm::APFloat::rmNearestTiesToEven, &loses);
            std::vector<char> buf(400);
            std::snprintf(buf.data(), buf.size(), "%f", d.convertToDouble());
            return " = " + std::string(buf.data());
        }
        return {};
    }

    static std::string paramName(const ParmVarDecl* p, unsigned i) {
        return p->getName().empty() ? "input" + std::to_string(i + 1) : p->getName().str();
    }

    // -- argument classification ----------------------------------------------

    // How a parameter or result of this element form crosses: its storage,
    // shape, constness, direction and host types. `fully` is cleared where
    // its shape, direction or host type stays undefined.
    ArgumentData argument(const Element2& e, bool output, bool& fully) const {
        ArgumentForm a{e, fully, {}};
        a.x.cppType = elementKey(e);
        const std::string core = coreKey(e.core, true);
        const QualType c = peel(e.core);
        if (output && a.byValue()) a.x.isOwned = true;
        if (c->isVoidType())
            untypedPointer(a);
        else if (isFunctionPointerTypedef(c))
            functionPointer(a, c);
        else if (const char* host = hostNumericType(core))
            fundamental(a, core, host, output);
        else if (core == "std::string")
            standardString(a);
        else
            hostClass(a, c, output);
        return std::move(a.x);
    }

    // A pointer to void: nothing is known of what it points to.
    static void untypedPointer(ArgumentForm& a) {
        a.x.storage = "Pointer";
        a.x.direction = "Undefined";
        a.x.shape = "Undefined";
        a.x.kxType = "undefined";
        if (a.e.isConst) a.x.isConstData = true;
        a.undefined();
    }

    // A function-pointer typedef: the host calls it through its wrapper.
    void functionPointer(ArgumentForm& a, QualType c) const {
        const TypedefNameDecl* td = cast<TypedefType>(c.getTypePtr())->getDecl();
        const std::string qn = keyScope(td->getDeclContext()) + td->getName().str();
        std::string wrapper = qn;
        for (std::size_t k = wrapper.find("::"); k != std::string::npos; k = wrapper.find("::", k)) wrapper.replace(k, 2, "_");
        a.x.storage = "CFunctionPtr";
        a.x.cppWrapperName = wrapper;
        a.x.kxType = dd::functionHostName(qn);
        a.x.validTypes = {a.x.kxType};
    }

    // A number or Boolean (`host`, the host's numeric type of `core`).
    static void fundamental(ArgumentForm& a, const std::string& core, const char* host, bool output) {
        const Element2& e = a.e;
        ArgumentData& x = a.x;
        const std::string array = fundamentalArrayName(core);
        x.kxType = host;
        switch (e.kind) {
            case Element2::Plain:
                x.storage = "Value";
                x.validTypes = {x.kxType};
                if (output && e.isConst) x.isConstData = true;
                break;
            case Element2::Ref:
                if (e.isConst) x.isConstData = true;
                else if (!output) x.direction = "InOut";
                x.validTypes = {x.kxType};
                break;
            case Element2::Ptr:
            case Element2::PtrPtr:
                x.storage = "Pointer";
                x.shape = "Undefined";
                if (e.isConst) x.isConstData = true;
                if (!array.empty()) x.validTypes.push_back(array);
                x.validTypes.push_back(host);
                a.undefined();
                break;
            case Element2::Arr:
                if (a.arrayShape() && !array.empty()) x.kxType = array;
                if (!array.empty()) x.validTypes.push_back(array);
                x.validTypes.push_back(host);
                break;
        }
    }

    // The standard string.
    static void standardString(ArgumentForm& a) {
        ArgumentData& x = a.x;
        x.kxType = "string";
        x.validTypes = {"string"};
        x.shape = "NullTerminated";
        if (a.byValue()) x.storage = "Value";
        if (a.e.isConst && !a.byValue()) x.isConstData = true;
        if (a.pointer()) {
            x.storage = "Pointer";
            x.shape = "Undefined";
            a.undefined();
        }
    }

    // A class or enumeration, itself or in a standard vector or shared pointer.
    void hostClass(ArgumentForm& a, QualType c, bool output) const {
        const Element2& e = a.e;
        ArgumentData& x = a.x;
        const CXXRecordDecl* rd = c->getAsCXXRecordDecl();
        if (rd && isStdTemplate(rd, "vector")) {
            const QualType elem = cast<ClassTemplateSpecializationDecl>(rd)->getTemplateArgs()[0].getAsType();
            a.container("Vector");
            if (e.isConst && !a.byValue()) x.isConstData = true;
            a.hostType(arrayOf(elem));
            if (a.pointer()) a.undefined();
            return;
        }
        if (rd && isStdTemplate(rd, "shared_ptr")) {
            const QualType held = cast<ClassTemplateSpecializationDecl>(rd)->getTemplateArgs()[0].getAsType();
            a.container("SharedPtr");
            a.hostType(hostOf(held));
            return;
        }
        a.hostType(hostOf(c));
        switch (e.kind) {
            case Element2::Plain:
                x.storage = "Value";
                if (output && e.isConst) x.isConstData = true;
                break;
            case Element2::Ref:
                if (e.isConst) x.isConstData = true;
                break;
            case Element2::Ptr:
            case Element2::PtrPtr:
                x.storage = "Pointer";
                if (e.isConst) x.isConstData = true;
                if (e.kind == Element2::PtrPtr) {
                    x.shape = "Undefined";
                    a.undefined();
                } else if (rd && model.needArray->count(rd->getCanonicalDecl()) && x.kxType != "undefined") {
                    x.validTypes.push_back(dd::classArrayHostName(x.kxType));
                }
                break;
            case Element2::Arr:
                a.arrayShape();
                break;
        }
    }

    // The host name of a class or enumeration; empty where none is known.
    std::string hostOf(QualType t) const {
        t = peel(t);
        if (auto* et = t->getAs<clang::EnumType>()) return enumHostName(et->getDecl());
        if (const CXXRecordDecl* r = t->getAsCXXRecordDecl()) return classHostName(r);
        return {};
    }
    // The host-side array of elements of this type; empty where there is none.
    std::string arrayOf(QualType t) const {
        const std::string k = coreKey(t, true);
        if (k == "std::string") return fundamentalArrayName(k);
        if (hostNumericType(k)) return fundamentalArrayName(k);
        const std::string h = hostOf(t);
        return h.empty() ? std::string() : dd::classArrayHostName(h);
    }

    // -- the parts of an annotation ---------------------------------------------

    Subject subject(const FunctionDecl* fd, const Match* match) const {
        Subject s;
        s.fd = fd;
        s.md = dyn_cast<CXXMethodDecl>(fd);
        s.ctor = dyn_cast_or_null<CXXConstructorDecl>(s.md);
        s.cls = s.md ? s.md->getParent() : nullptr;
        s.classKey = s.cls ? recordKey(s.cls) : std::string();
        s.classHost = s.cls ? classHostName(s.cls) : std::string();
        if (s.cls && s.classHost.empty()) s.classHost = dd::classHostName(s.classKey);
        s.match = match;
        s.listed = match ? keyCall(*match, fd).listed : fd->getNumParams();
        return s;
    }

    // The position among the class's member functions (`methods`, in the
    // model's order): that of the first of the same name (of a constructor,
    // the first constructor's); past the last for methods named size or end
    // and the constructors of the array proxies. 0 where there is none.
    static int position(const Subject& s, const std::vector<const CXXMethodDecl*>& methods) {
        const CXXMethodDecl* md = s.md;
        const CXXRecordDecl* cls = s.cls;
        const bool xName = (!s.ctor && (md->getName() == "size" || md->getName() == "end")) ||
                           (s.ctor && !cls->getName().empty() && cls->getName()[0] == '_' &&
                            (cls->getName() == "_InputArray" || cls->getName() == "_OutputArray" ||
                             cls->getName() == "_InputOutputArray"));
        if (xName) return static_cast<int>(methods.size()) + 1;
        for (std::size_t i = 0; i < methods.size(); ++i) {
            const CXXMethodDecl* m = methods[i];
            const bool same = s.ctor ? isa<CXXConstructorDecl>(m) : (!isa<CXXConstructorDecl>(m) && m->getDeclName() == md->getDeclName());
            if (same) return static_cast<int>(i) + 1;
        }
        return 0;
    }

    // The declaration as the headers write it, with the listed parameters,
    // and its function type.
    void signatures(FunctionAnnotationData& d, const Subject& s) const {
        const FunctionDecl* fd = s.fd;
        std::string params = "(";
        for (unsigned i = 0; i < s.listed; ++i) {
            const ParmVarDecl* p = fd->getParamDecl(i);
            params += (i ? "," : "") + written(p->getOriginalType()) + " " + paramName(p, i) + defaultText(p);
        }
        params += ")";
        if (s.ctor) {
            d.cppSignature = s.classKey + "::" + s.cls->getName().str() + params;
        } else {
            std::string qn = s.md ? s.classKey + "::" + s.md->getNameAsString() : keyScope(fd->getDeclContext()) + fd->getNameAsString();
            d.cppSignature = std::string(s.md && s.md->isStatic() ? "static " : "") + written(fd->getReturnType()) + " " + qn +
                             params + (s.md && s.md->isConst() ? " const" : "");
        }
        if (auto* ft = fd->getType()->getAs<FunctionProtoType>()) d.cppSignatureFcnType = fcnTypeText(ft, s.ctor != nullptr, s.listed);
    }

    // The host's name and the description, with the documentation's brief
    // and the rest of it.
    void nameAndDescription(FunctionAnnotationData& d, const Subject& s, const FunctionComments::Text& docs) const {
        if (s.ctor) {
            d.name = dd::constructorHostName(s.classHost);
            d.description = d.name + " Constructor of C++ class " + s.classKey + ".";
        } else if (s.md) {
            d.name = dd::methodHostName(s.md->getName());
            d.description = d.name + " Method of C++ class " + s.classKey + ".";
        } else {
            const std::string qualified = keyScope(s.fd->getDeclContext()) + s.fd->getNameAsString();
            d.name = dd::functionHostName(qualified);
            d.description = d.name + " Representation of C++ function " + qualified + ".";
        }
        if (!docs.brief.empty()) d.description += "\n" + docs.brief;
        if (!docs.rest.empty()) d.detailedDescription = "This content is from the external library documentation.\n\n" + docs.rest;
    }

    // Where the key keeps the table's text, an argument follows the key: its
    // top-level const is the key's.
    static Element2 asKey(Element2 e, const Element& k, bool drifted) {
        if (!drifted || e.kind != Element2::Plain) return e;
        e.isConst = k.word == "Const";
        e.word = k.word;
        return e;
    }

    // The listed parameters, as the host passes them.
    void inputs(FunctionAnnotationData& d, const Subject& s, const FunctionComments::Text& docs) const {
        const FunctionDecl* fd = s.fd;
        const Match* match = s.match;
        const bool image = hostImageConstructor(fd);
        std::vector<int> hidden;  // parameter indexes (0-based) the host does not pass
        for (unsigned i = 0; i < s.listed; ++i) {
            const ParmVarDecl* p = fd->getParamDecl(i);
            Element2 e = element(p->getOriginalType());
            if (match && i < match->parsed.params.size()) e = asKey(e, match->parsed.params[i], s.drifted);
            ArgumentData x = argument(e, false, d.fullySpecified);
            x.cppPosition = static_cast<int>(i) + 1;
            x.name = paramName(p, i);
            if (auto it = docs.params.find(p->getName().str()); it != docs.params.end() && !p->getName().empty())
                x.description = it->second;
            if (image && i == 0) pixelBuffer(x, fd, hidden);
            if (s.drifted && i < match->parsed.params.size())
                x.cppType = "[" + match->parsed.params[i].type + "]" + match->parsed.params[i].word;
            d.inputs.push_back(std::move(x));
        }
        for (int k : hidden)
            if (k < static_cast<int>(d.inputs.size())) d.inputs[static_cast<std::size_t>(k)].isHidden = true;
        if (image) {
            // The buffer's own shape is now settled.
            d.fullySpecified = true;
            for (const ArgumentData& x : d.inputs)
                if (x.kxType == "undefined" || x.direction == "Undefined" || (x.shape == "Undefined")) d.fullySpecified = false;
        }
    }

    // A host image's pixel buffer: an array whose extents are the
    // constructor's remaining parameters, which the host does not pass.
    static void pixelBuffer(ArgumentData& x, const FunctionDecl* fd, std::vector<int>& hidden) {
        x.shape = "Array";
        for (unsigned k = 1; k < fd->getNumParams(); ++k) {
            DimensionData dim;
            dim.cppPosition = static_cast<int>(k) + 1;
            dim.lengthVariableName = paramName(fd->getParamDecl(k), k);
            x.dimensions.push_back(dim);
            hidden.push_back(static_cast<int>(k));
        }
    }

    // The result's type, and the output unless it is void.
    void output(FunctionAnnotationData& d, const Subject& s) const {
        const Match* match = s.match;
        Element2 r = element(s.fd->getReturnType());
        if (match && match->parsed.hasResult) r = asKey(r, match->parsed.result, s.drifted);
        d.cppType = s.drifted && match->parsed.hasResult ? "[" + match->parsed.result.type + "]" + match->parsed.result.word
                                                         : elementKey(r);
        if (*d.cppType != "[void]") {
            ArgumentData x = argument(r, true, d.fullySpecified);
            x.cppType = *d.cppType;
            x.name = "RetVal";
            x.direction = "Out";
            d.output = std::move(x);
        }
    }

    // What an instance of a function template names.
    TemplateInstanceData templateInstance(const Subject& s) const {
        const FunctionDecl* fd = s.fd;
        TemplateInstanceData t;
        if (s.ctor) {
            t.cppUniqueFcnName = s.classKey + "::" + s.cls->getName().str();
            t.templateUniqueName = dd::hostComponent(s.cls->getName());
        } else {
            t.cppUniqueFcnName = (s.md ? s.classKey + "::" : keyScope(fd->getDeclContext())) + fd->getNameAsString();
            std::string args;
            if (const TemplateArgumentList* ta = fd->getTemplateSpecializationArgs()) args = argumentList(ta->asArray(), nullptr);
            t.templateUniqueName = dd::hostComponent(fd->getNameAsString() + args);
        }
        // More than one function template of this name in the declaring scope.
        int templates = 0;
        for (const NamedDecl* n : fd->getDeclContext()->getRedeclContext()->lookup(fd->getDeclName()))
            if (isa<FunctionTemplateDecl>(n)) ++templates;
        t.isOverloadPossible = templates > 1;
        return t;
    }

    // -- host names ------------------------------------------------------------

    // A class of the table by the name the model gave it; any other (an
    // incomplete class the interface names) by its flat form.
    std::string classHostName(const CXXRecordDecl* rd) const {
        if (auto it = model.classHostNames->find(rd->getCanonicalDecl()); it != model.classHostNames->end()) return it->second;
        return dd::classHostName(recordKey(rd));
    }
    // The host name of an enumeration: its enclosing namespace or class and its name.
    std::string enumHostName(const EnumDecl* ed) const {
        const DeclContext* dc = ed->getDeclContext();
        std::string enclosing;
        if (auto* rd = dyn_cast<CXXRecordDecl>(dc)) {
            enclosing = classHostName(rd);
            if (enclosing.empty()) enclosing = dd::classHostName(recordKey(rd));
        } else {
            enclosing = std::string(dd::kHostPrefix);
            std::vector<std::string> parts;
            for (; dc && !dc->isTranslationUnit(); dc = dc->getParent())
                if (auto* ns = dyn_cast<NamespaceDecl>(dc); ns && !ns->isInline()) parts.push_back(ns->getName().str());
            for (auto it = parts.rbegin(); it != parts.rend(); ++it)
                enclosing += (it == parts.rbegin() ? "" : ".") + *it;
        }
        return dd::enumHostName(enclosing, ed->getName());
    }
};

FunctionAnnotator::FunctionAnnotator(ASTContext& ctx, Preprocessor& pp, AnnotationModel model)
    : impl_(new Impl{{ctx}, FunctionComments(ctx, pp), model}) {}
FunctionAnnotator::~FunctionAnnotator() { delete impl_; }

namespace {

// Keys whose passthroughs take fewer inputs than the declaration they name
// requires: this release declares the two essential-matrix overloads that
// end in a mask without the defaults their keys keep, and their passthroughs
// give what a shorter call leaves out the defaults of the overload that now
// holds them (bindings/calib3d/geometry.overrides). The fewest inputs each takes.
const std::map<std::string, unsigned> kKeptDefaults = {
    {"F/cv::findEssentialMat@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[int],"
     "[double],[double],[cv::_OutputArray]ConstRef#[cv::Mat]",
     3},
    {"F/cv::findEssentialMat@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[double],[cv::Point_<double>],[int],"
     "[double],[double],[cv::_OutputArray]ConstRef#[cv::Mat]",
     2},
};

}  // namespace

KeyCall keyCall(const Match& m, const FunctionDecl* fd) {
    KeyCall c;
    c.listed = fd->getNumParams();
    if (m.total >= 0 && static_cast<unsigned>(m.total) < c.listed) c.listed = static_cast<unsigned>(m.total);
    c.fewest = static_cast<unsigned>(m.required);
    if (auto it = kKeptDefaults.find(m.key->text); it != kKeptDefaults.end()) c.fewest = it->second;
    return c;
}

std::string FunctionAnnotator::printedKey(const FunctionDecl* fd, unsigned listed) const {
    const Impl& I = *impl_;
    const auto* md = dyn_cast<CXXMethodDecl>(fd);
    const bool ctor = isa_and_nonnull<CXXConstructorDecl>(md);
    std::string key;
    if (ctor) key = "A/" + I.recordKey(md->getParent());
    else if (md) key = std::string(md->isStatic() ? "MF/static/" : "MF/") + I.recordKey(md->getParent()) + "/" + md->getName().str();
    else key = "F/" + I.keyScope(fd->getDeclContext()) + fd->getName().str();
    listed = std::min(listed, fd->getNumParams());
    if (listed) {
        key += "@";
        for (unsigned i = 0; i < listed; ++i)
            key += (i ? "," : "") + I.elementKey(Impl::element(fd->getParamDecl(i)->getOriginalType()));
    }
    if (!ctor) key += "#" + I.elementKey(Impl::element(fd->getReturnType()));
    return key;
}

namespace {

// The annotation's key: the key printed from the declaration (`key`), or the
// table's text where a known difference of this release keeps it (listed in
// `drifts`). A key, or a count of arguments, that differs from the table
// without a known reason is listed in `mismatches`. Returns whether the key
// keeps the table's text.
bool settleKey(FunctionAnnotationData& d, const Subject& s, std::string key, std::vector<std::string>& drifts,
               std::vector<std::string>& mismatches) {
    const Match* match = s.match;
    bool drifted = false;
    if (match && key != match->key->text) {
        if (match->rule.find("top-level const") != std::string::npos) {
            // A known difference of this release (a by-value parameter or
            // result whose const the declaration and the key disagree on):
            // the key keeps its specified text, and the arguments describe
            // that key.
            drifts.push_back(match->key->text + "  (printed " + key + ")");
            key = match->key->text;
            drifted = true;
        } else {
            mismatches.push_back(match->key->text + "\n    printed " + key);
        }
    }
    d.ptKey = key;
    d.opaque = match != nullptr;
    if (match) {
        // The declaration's defaults among the listed parameters are what a
        // generated passthrough leaves out; only the kept defaults differ.
        const unsigned listed = s.listed;
        int optional = 0;
        for (unsigned i = listed; i-- > 0 && s.fd->getParamDecl(i)->hasDefaultArg();) ++optional;
        const KeyCall call = keyCall(*match, s.fd);
        if (static_cast<int>(listed) != match->total ||
            (!kKeptDefaults.count(match->key->text) && static_cast<int>(listed) - optional != static_cast<int>(call.fewest)))
            mismatches.push_back(match->key->text + "\n    takes " + std::to_string(call.fewest) + " to " +
                                 std::to_string(match->total) + " arguments, the declaration " +
                                 std::to_string(static_cast<int>(listed) - optional) + " to " + std::to_string(listed));
    }
    return drifted;
}

}  // namespace

FunctionAnnotationData FunctionAnnotator::annotate(const FunctionDecl* fd, AnnotationContents contents, const Match* match,
                                                   const std::vector<const CXXMethodDecl*>* classMethods) {
    const Impl& I = *impl_;
    FunctionAnnotationData d;
    if (contents == AnnotationContents::StatusOnly) return d;
    Subject s = I.subject(fd, match);
    s.drifted = settleKey(d, s, printedKey(fd, s.listed), drifts_, mismatches_);
    if (s.md && classMethods) d.cppPosition = Impl::position(s, *classMethods);
    I.signatures(d, s);
    const FunctionComments::Text docs = I.comments.of(fd);
    I.nameAndDescription(d, s, docs);
    I.inputs(d, s, docs);
    if (!s.ctor) I.output(d, s);
    if (fd->getPrimaryTemplate()) d.templateInstantiation = I.templateInstance(s);
    return d;
}

}  // namespace bindgen
