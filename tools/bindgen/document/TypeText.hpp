// The keys' and the headers' spellings of types and scopes, shared by the
// function and the class annotations.
#pragma once

#include <clang/AST/ASTContext.h>
#include <clang/AST/DeclCXX.h>
#include <clang/AST/DeclTemplate.h>

#include <string>
#include <vector>

#include "document/BuiltinNames.hpp"

namespace bindgen {

namespace typetext {

using namespace clang;

inline bool inStd(const Decl* d) {
    for (const DeclContext* dc = d->getDeclContext(); dc; dc = dc->getParent())
        if (auto* ns = dyn_cast<NamespaceDecl>(dc); ns && ns->isStdNamespace()) return true;
    return false;
}

// The standard string: std::basic_string<char, ...>.
inline bool isStdString(const CXXRecordDecl* rd) {
    auto* spec = dyn_cast_or_null<ClassTemplateSpecializationDecl>(rd);
    if (!spec || spec->getName() != "basic_string" || !inStd(spec)) return false;
    const TemplateArgumentList& args = spec->getTemplateArgs();
    return args.size() > 0 && args[0].getKind() == TemplateArgument::Type &&
           args[0].getAsType()->isSpecificBuiltinType(BuiltinType::Char_S);
}
inline bool isStdTemplate(const CXXRecordDecl* rd, llvm::StringRef name) {
    auto* spec = dyn_cast_or_null<ClassTemplateSpecializationDecl>(rd);
    return spec && spec->getName() == name && inStd(spec) && spec->getTemplateArgs().size() > 0 &&
           spec->getTemplateArgs()[0].getKind() == TemplateArgument::Type;
}

// A typedef that names a pointer to a function: it stands by its name.
inline bool isFunctionPointerTypedef(QualType t) {
    auto* td = dyn_cast<TypedefType>(t.getTypePtr());
    if (!td) return false;
    QualType c = t.getCanonicalType();
    return c->isPointerType() && c->getPointeeType()->isFunctionType();
}

// One step of sugar that the keys see through (typedefs, elaboration,
// parentheses, substituted template parameters), or a null type.
inline QualType desugarStep(QualType t) {
    const Type* p = t.getTypePtr();
    if (auto* e = dyn_cast<ElaboratedType>(p)) return e->getNamedType();
    if (auto* pt = dyn_cast<ParenType>(p)) return pt->getInnerType();
    if (auto* s = dyn_cast<SubstTemplateTypeParmType>(p)) return s->getReplacementType();
    if (auto* m = dyn_cast<MacroQualifiedType>(p)) return m->getUnderlyingType();
    if (auto* u = dyn_cast<UsingType>(p)) return u->getUnderlyingType();
    if (auto* a = dyn_cast<AttributedType>(p)) return a->getModifiedType();
    if (auto* d = dyn_cast<DecltypeType>(p); d && d->isSugared()) return d->getUnderlyingType();
    if (auto* td = dyn_cast<TypedefType>(p)) return td->getDecl()->getUnderlyingType();
    if (auto* a = dyn_cast<AdjustedType>(p)) return a->getAdjustedType();
    if (auto* ts = dyn_cast<TemplateSpecializationType>(p); ts && ts->isTypeAlias()) return ts->getAliasedType();
    return {};
}

struct TypeText {
    clang::ASTContext& ctx;

    // Typedef chains the keys write as the 64-bit integers of the platform
    // the keys were formed on.
    static const char* int64Name(QualType t) {
        for (QualType q = t; !q.isNull(); q = desugarStep(q)) {
            if (q.hasLocalQualifiers()) return nullptr;
            if (auto* td = dyn_cast<TypedefType>(q.getTypePtr())) {
                const llvm::StringRef n = td->getDecl()->getName();
                if (n == "uint64" || n == "uint64_t") return "unsigned long long";
                if (n == "int64" || n == "int64_t") return "long long";
            }
        }
        return nullptr;
    }

    // Sugar removed from the outside until a reference, pointer, array,
    // qualified or plain type is reached (a function-pointer typedef stays).
    static QualType peel(QualType t) {
        while (!t.hasLocalQualifiers() && !isFunctionPointerTypedef(t)) {
            if (int64Name(t)) return t;
            QualType n = desugarStep(t);
            if (n.isNull()) break;
            t = n;
        }
        return t;
    }

    // -- the key printer -------------------------------------------------------

    // The keys' spelling of names and types, or the headers' one (the
    // as-written printer below).
    enum class Form { Key, Written };

    // The scope of a declaration, each name followed by "::", inline
    // namespaces left out. The keys write the standard library's namespace
    // "std::__1::" and name an enclosing enumeration.
    std::string scopeText(const DeclContext* dc, Form form) const {
        const bool keys = form == Form::Key;
        std::vector<std::string> parts;
        for (; dc && !dc->isTranslationUnit(); dc = dc->getParent()) {
            if (auto* ns = dyn_cast<NamespaceDecl>(dc)) {
                if (ns->isInline()) continue;
                if (keys && ns->isStdNamespace()) {
                    parts.push_back("std::__1");
                    continue;
                }
                parts.push_back(ns->isAnonymousNamespace() ? std::string("(anonymous namespace)") : ns->getName().str());
            } else if (auto* rd = dyn_cast<CXXRecordDecl>(dc)) {
                parts.push_back(keys ? recordKey(rd) : writtenRecord(rd));
                break;  // a class's text holds its own scope
            } else if (auto* ed = dyn_cast<EnumDecl>(dc); ed && keys) {
                parts.push_back(ed->getName().str());
            }
        }
        std::string out;
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) out += *it + "::";
        return out;
    }
    // The scope of a declaration as the keys write it ("cv::cuda::", the
    // standard library's "std::__1::").
    std::string keyScope(const DeclContext* dc) const { return scopeText(dc, Form::Key); }

    // A template argument: a type in the form's spelling, a number, a pack's
    // elements.
    std::string argText(const TemplateArgument& a, Form form) const {
        switch (a.getKind()) {
            case TemplateArgument::Type: return form == Form::Key ? typeKeyFull(a.getAsType()) : written(a.getAsType());
            case TemplateArgument::Integral: {
                llvm::SmallString<24> v;
                a.getAsIntegral().toString(v, 10);
                return std::string(v);
            }
            case TemplateArgument::Pack: {
                std::string out;
                for (const TemplateArgument& p : a.pack_elements()) out += (out.empty() ? "" : ", ") + argText(p, form);
                return out;
            }
            default: {
                std::string s;
                llvm::raw_string_ostream os(s);
                PrintingPolicy policy(ctx.getLangOpts());
                a.print(policy, os, true);
                return os.str();
            }
        }
    }
    // "<A1, A2>", empty packs left out.
    std::string argsText(llvm::ArrayRef<TemplateArgument> args, Form form) const {
        std::string out = "<";
        bool first = true;
        for (const TemplateArgument& a : args) {
            if (a.getKind() == TemplateArgument::Pack && a.pack_size() == 0) continue;
            out += (first ? "" : ", ") + argText(a, form);
            first = false;
        }
        return out + ">";
    }
    std::string argumentList(llvm::ArrayRef<TemplateArgument> args, const ClassTemplateSpecializationDecl* spec) const {
        // An explicit specialisation keeps the arguments as written, which
        // carry the typedefs of the 64-bit integers.
        std::vector<TemplateArgument> written(args.begin(), args.end());
        if (spec && spec->getTypeAsWritten())
            if (auto* ts = spec->getTypeAsWritten()->getType()->getAs<TemplateSpecializationType>())
                for (unsigned i = 0; i < ts->getNumArgs() && i < written.size(); ++i)
                    if (ts->getArg(i).getKind() == TemplateArgument::Type && written[i].getKind() == TemplateArgument::Type)
                        written[i] = ts->getArg(i);
        return argsText(written, Form::Key);
    }
    std::string recordKey(const CXXRecordDecl* rd) const {
        std::string out = keyScope(rd->getDeclContext()) + rd->getName().str();
        if (auto* spec = dyn_cast<ClassTemplateSpecializationDecl>(rd))
            out += argumentList(spec->getTemplateArgs().asArray(), spec);
        return out;
    }

    // "const " and "volatile " before a type, or " const" and " volatile"
    // after it (restrict is not written).
    static std::string qualifierWords(QualType t, bool before) {
        std::string out;
        for (auto [has, word] : {std::pair{t.isLocalConstQualified(), "const"}, std::pair{t.isLocalVolatileQualified(), "volatile"}})
            if (has) out += before ? std::string(word) + " " : " " + std::string(word);
        return out;
    }

    // A type inside a template argument list or a function type: qualifiers,
    // references and pointers spelt out.
    std::string typeKeyFull(QualType t) const {
        if (const char* n = int64Name(t)) return n;
        QualType p = peel(t);
        if (p.hasLocalQualifiers()) return qualifierWords(p, true) + typeKeyFull(p.getLocalUnqualifiedType());
        if (auto* r = dyn_cast<LValueReferenceType>(p.getTypePtr())) return typeKeyFull(r->getPointeeTypeAsWritten()) + " &";
        if (auto* r = dyn_cast<RValueReferenceType>(p.getTypePtr())) return typeKeyFull(r->getPointeeTypeAsWritten()) + " &&";
        if (auto* q = dyn_cast<clang::PointerType>(p.getTypePtr()); q && !isFunctionPointerTypedef(p))
            return typeKeyFull(q->getPointeeType()) + " *";
        return coreKey(p, false);
    }

    // The type between the brackets (`outermost`: the string is "std::string").
    std::string coreKey(QualType t, bool outermost) const {
        if (const char* n = int64Name(t)) return n;
        t = peel(t);
        if (isFunctionPointerTypedef(t)) {
            const TypedefNameDecl* td = cast<TypedefType>(t.getTypePtr())->getDecl();
            return keyScope(td->getDeclContext()) + td->getName().str();
        }
        if (t.hasLocalQualifiers()) return typeKeyFull(t);
        const Type* p = t.getTypePtr();
        if (auto* bt = dyn_cast<BuiltinType>(p)) {
            const char* n = builtinName(bt);
            return n ? n : t.getAsString();
        }
        if (auto* et = dyn_cast<clang::EnumType>(p)) {
            const EnumDecl* ed = et->getDecl();
            return keyScope(ed->getDeclContext()) + ed->getName().str();
        }
        if (const CXXRecordDecl* rd = p->getAsCXXRecordDecl()) {
            if (outermost && isStdString(rd)) return "std::string";
            return recordKey(rd);
        }
        if (auto* ts = dyn_cast<TemplateSpecializationType>(p)) {
            std::string out;
            if (TemplateDecl* td = ts->getTemplateName().getAsTemplateDecl())
                out = keyScope(td->getDeclContext()) + td->getName().str();
            std::vector<TemplateArgument> args(ts->template_arguments().begin(), ts->template_arguments().end());
            return out + argumentList(args, nullptr);
        }
        if (auto* ft = dyn_cast<FunctionProtoType>(p)) return fcnTypeText(ft, false);
        if (auto* tp = dyn_cast<TemplateTypeParmType>(p)) return tp->getDecl() ? tp->getDecl()->getName().str() : "T";
        PrintingPolicy policy(ctx.getLangOpts());
        policy.FullyQualifiedName = true;
        policy.SuppressTagKeyword = true;
        return t.getAsString(policy);
    }

    // "R(*)(P1, P2)" in the keys' full spelling, with the first `listed` parameters.
    std::string fcnTypeText(const FunctionProtoType* ft, bool voidResult, unsigned listed = ~0u) const {
        std::string out = (voidResult ? std::string("void") : typeKeyFullOuter(ft->getReturnType())) + "(*)(";
        for (unsigned i = 0; i < ft->getNumParams() && i < listed; ++i)
            out += (i ? ", " : "") + typeKeyFullOuter(ft->getParamType(i));
        return out + ")";
    }
    // As typeKeyFull, with const after what it qualifies and the string at
    // the outermost level as "std::string".
    std::string typeKeyFullOuter(QualType t) const {
        if (const char* n = int64Name(t)) return n;
        QualType p = peel(t);
        if (p.hasLocalQualifiers()) return typeKeyFullOuter(p.getLocalUnqualifiedType()) + qualifierWords(p, false);
        if (auto* r = dyn_cast<LValueReferenceType>(p.getTypePtr())) return typeKeyFullOuter(r->getPointeeTypeAsWritten()) + " &";
        if (auto* r = dyn_cast<RValueReferenceType>(p.getTypePtr())) return typeKeyFullOuter(r->getPointeeTypeAsWritten()) + " &&";
        if (auto* q = dyn_cast<clang::PointerType>(p.getTypePtr()); q && !isFunctionPointerTypedef(p))
            return typeKeyFullOuter(q->getPointeeType()) + " *";
        return coreKey(p, true);
    }

    // -- the as-written printer ------------------------------------------------

    // A declaration's qualified name as the headers spell it (inline
    // namespaces left out).
    std::string writtenScope(const DeclContext* dc) const { return scopeText(dc, Form::Written); }
    std::string writtenArgs(llvm::ArrayRef<TemplateArgument> args) const { return argsText(args, Form::Written); }
    std::string writtenRecord(const CXXRecordDecl* rd) const {
        if (isStdString(rd)) return "std::string";
        std::string out = writtenScope(rd->getDeclContext()) + rd->getName().str();
        if (auto* spec = dyn_cast<ClassTemplateSpecializationDecl>(rd)) out += writtenArgs(spec->getTemplateArgs().asArray());
        return out;
    }
    std::string written(QualType t) const {
        if (t.isNull()) return "void";
        if (t.hasLocalQualifiers()) {
            std::string out = written(t.getLocalUnqualifiedType());
            if (t.isLocalConstQualified()) out += " const";
            if (t.isLocalVolatileQualified()) out += " volatile";
            return out;
        }
        const Type* p = t.getTypePtr();
        if (auto* td = dyn_cast<TypedefType>(p)) {
            const TypedefNameDecl* d = td->getDecl();
            if ((d->getName() == "string" && inStd(d)) || (d->getName() == "String" && d->getQualifiedNameAsString() == "cv::String"))
                return "std::string";
            return writtenScope(d->getDeclContext()) + d->getName().str();
        }
        if (auto* ts = dyn_cast<TemplateSpecializationType>(p)) {
            std::string out;
            if (TemplateDecl* d = ts->getTemplateName().getAsTemplateDecl()) {
                if (isa<ClassTemplateDecl>(d))
                    if (const CXXRecordDecl* rd = ts->getAsCXXRecordDecl(); rd && isStdString(rd)) return "std::string";
                out = writtenScope(d->getDeclContext()) + d->getName().str();
            }
            return out + writtenArgs(ts->template_arguments());
        }
        if (auto* r = dyn_cast<LValueReferenceType>(p)) return written(r->getPointeeTypeAsWritten()) + " &";
        if (auto* r = dyn_cast<RValueReferenceType>(p)) return written(r->getPointeeTypeAsWritten()) + " &&";
        if (auto* q = dyn_cast<clang::PointerType>(p)) return written(q->getPointeeType()) + " *";
        if (auto* a = dyn_cast<ConstantArrayType>(p)) return written(a->getElementType()) + " [" + std::to_string(a->getSize().getZExtValue()) + "]";
        if (auto* a = dyn_cast<clang::ArrayType>(p)) return written(a->getElementType()) + " []";
        if (auto* a = dyn_cast<AdjustedType>(p)) return written(a->getOriginalType());
        if (auto* bt = dyn_cast<BuiltinType>(p)) {
            const char* n = builtinName(bt);
            return n ? n : t.getAsString();
        }
        if (auto* et = dyn_cast<clang::EnumType>(p)) return writtenScope(et->getDecl()->getDeclContext()) + et->getDecl()->getName().str();
        if (auto* ic = dyn_cast<InjectedClassNameType>(p)) return writtenRecord(ic->getDecl());
        if (const CXXRecordDecl* rd = dyn_cast<RecordType>(p) ? p->getAsCXXRecordDecl() : nullptr) return writtenRecord(rd);
        QualType n = desugarStep(t);
        if (!n.isNull()) return written(n);
        PrintingPolicy policy(ctx.getLangOpts());
        policy.SuppressTagKeyword = true;
        return t.getAsString(policy);
    }
};

}  // namespace typetext

using typetext::desugarStep;
using typetext::inStd;
using typetext::isFunctionPointerTypedef;
using typetext::isStdString;
using typetext::isStdTemplate;
using typetext::TypeText;

}  // namespace bindgen
