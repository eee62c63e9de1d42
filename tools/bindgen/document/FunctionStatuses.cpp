#include "document/FunctionStatuses.hpp"

#include <clang/AST/DeclTemplate.h>

#include "document/HostNames.hpp"
#include "document/Scopes.hpp"

namespace bindgen::annotation {

using namespace clang;

FunctionStatuses::Form FunctionStatuses::worst(Form a, Form b) {
    return a == Form::None || b == Form::None ? Form::None : a == Form::Partial || b == Form::Partial ? Form::Partial : Form::Whole;
}

// How a parameter or result type can cross: whole (a number, Boolean,
// string, interface enumeration or class, by value, reference or pointer to
// a class, a vector of such, a fixed array of numbers), in part (a pointer
// to fundamental or untyped data, a pointer to pointers, an array of
// unstated size, the stream callback), or not at all.
FunctionStatuses::Form FunctionStatuses::typeForm(QualType t, bool result) const {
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
        return rd && in_.contains(rd->getCanonicalDecl()) ? Form::Whole : Form::None;
    }
    if (c->isVoidType()) return result ? Form::Whole : Form::None;
    return valueForm(t);
}

FunctionStatuses::Form FunctionStatuses::valueForm(QualType t) const {
    const QualType c = t.getCanonicalType();
    if (!fundamentalName(t).empty()) return Form::Whole;
    if (auto* et = c->getAs<clang::EnumType>())
        return scopes_.interfaceEnum(et->getDecl()->getCanonicalDecl()) ? Form::Whole : Form::None;
    const auto* rd = c->getAsCXXRecordDecl();
    if (!rd) return Form::None;
    if (isStdRecord(rd, "basic_string")) return Form::Whole;
    if (isStdRecord(rd, "vector")) {
        const auto* spec = dyn_cast<ClassTemplateSpecializationDecl>(rd);
        if (!spec || spec->getTemplateArgs().size() < 1 || spec->getTemplateArgs()[0].getKind() != TemplateArgument::Type)
            return Form::None;
        // A vector crosses as a host-side array of its elements, which only
        // the fundamental types, strings and the classes with host-side
        // arrays have.
        const QualType e = spec->getTemplateArgs()[0].getAsType();
        return names_.arrayOfElement(e).empty() ? Form::None : Form::Whole;
    }
    return in_.contains(rd->getCanonicalDecl()) ? Form::Whole : Form::None;
}

std::string FunctionStatuses::status(const FunctionDecl* fd, bool inInterface) const {
    if (inInterface) {
        for (const ParmVarDecl* p : fd->parameters()) {
            const QualType c = p->getOriginalType().getCanonicalType();
            if (c->isPointerType() && !fundamentalName(c->getPointeeType()).empty()) return "PartiallySpecified";
        }
        return "";
    }
    // A key stands on one annotation in the interface; another declaration
    // that prints it is not offered under it.
    if (repeatingKeys_.count(fd->getCanonicalDecl())) return "Unsupported";
    // A free function outside the namespaces that hold the interface.
    if (!isa<CXXMethodDecl>(fd) && !scopes_.holds(enclosing(fd->getDeclContext()))) return "Unsupported";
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

void FunctionStatuses::write() const {
    for (const Function& f : functions_)
        if (const std::string w = status(f.fd, f.inInterface); !w.empty()) in_.doc().word(f.status, "definitionStatus", w);
}

}  // namespace bindgen::annotation
