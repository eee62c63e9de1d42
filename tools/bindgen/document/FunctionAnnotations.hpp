// The contents of the definition document's function annotations: keys,
// signatures, the function's type, its arguments with their host types and
// its documentation, all computed from the front end's declarations. The
// key table is only compared against.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace clang {
class ASTContext;
class CXXMethodDecl;
class Decl;
class FunctionDecl;
class Preprocessor;
class QualType;
}  // namespace clang

namespace bindgen {

struct Match;

// How the host calls the passthrough behind a matched constructor, method
// or free-function key: the parameters of the declaration that the key lists
// (all of them, except where this release declares trailing defaulted ones
// behind the key's, which the passthrough always leaves at their defaults)
// and the fewest of them a call may give. The definition document describes
// the declaration so: `listed` parameters, the last `listed - fewest` of them
// optional.
struct KeyCall {
    unsigned listed = 0;
    unsigned fewest = 0;
};
KeyCall keyCall(const Match& m, const clang::FunctionDecl* fd);

struct DimensionData {
    bool fixed = false;            // FixedDimension, else VariableDimension
    std::int64_t value = 0;        // the extent of a fixed dimension
    int cppPosition = 0;           // the parameter that holds a variable extent
    std::string lengthVariableName;
};

struct ArgumentData {
    int boxes = 0;
    int cppPosition = 0;  // 0: an output
    std::string cppType, cppWrapperName, description;
    std::vector<DimensionData> dimensions;
    std::string direction;  // "", "Out", "InOut", "Undefined"
    bool isConstData = false, isHidden = false, isOwned = false;
    std::string kxType, name;
    bool hasOuter = false, outerConstness = false;
    std::string outerStorage, shape, storage;
    std::vector<std::string> validTypes;
};

struct TemplateInstanceData {
    std::string cppUniqueFcnName;
    bool isOverloadPossible = false;
    std::string templateUniqueName;
};

struct FunctionAnnotationData {
    int cppPosition = 0;  // 0: not written
    std::string cppSignature, cppSignatureFcnType;
    std::optional<std::string> cppType;
    std::string description, detailedDescription;
    std::vector<ArgumentData> inputs;
    std::string name;
    std::optional<ArgumentData> output;
    std::string ptKey;
    bool opaque = false;
    std::optional<TemplateInstanceData> templateInstantiation;
    // Every argument's host type, shape and direction are settled.
    bool fullySpecified = true;
};

// What an annotation writes, by the function's integration status: all of
// it (in the interface, an empty status, partially specified), or the
// status alone.
enum class AnnotationContents { Full, StatusOnly };

// What the annotations need of the rest of the model.
struct AnnotationModel {
    const std::map<const clang::Decl*, std::string>* classHostNames = nullptr;  // canonical class -> host name
    const std::set<const clang::Decl*>* needArray = nullptr;                     // classes with a host-side array
};

class FunctionAnnotator {
public:
    FunctionAnnotator(clang::ASTContext& ctx, clang::Preprocessor& pp, AnnotationModel model);
    ~FunctionAnnotator();

    // The annotation of `fd`. `match`: the key that calls it, when it is in
    // the interface; `classMethods`: a member function's class's methods in
    // the model's order. Throws where the key printed from the declaration
    // is not the table's key.
    FunctionAnnotationData annotate(const clang::FunctionDecl* fd, AnnotationContents contents, const Match* match,
                                    const std::vector<const clang::CXXMethodDecl*>* classMethods);

    // The key that the grammar gives the declaration, with its first
    // `listed` parameters.
    std::string printedKey(const clang::FunctionDecl* fd, unsigned listed = ~0u) const;

    // Keys that a known difference of this release keeps from the printed
    // form (the table's text is written), for the statistics.
    const std::vector<std::string>& drifts() const { return drifts_; }
    // The printed keys that differ from the table without a known reason.
    const std::vector<std::string>& mismatches() const { return mismatches_; }

private:
    struct Impl;
    Impl* impl_;
    std::vector<std::string> drifts_, mismatches_;
};

// Writes the annotation's contents into the model's object `a` (a
// FunctionAnnotation that already holds its status), through a store with
// make/text/integer/flag/word/own.
template <class Store>
void writeFunctionAnnotation(Store& s, std::uint32_t a, const FunctionAnnotationData& d) {
    auto argument = [&](const ArgumentData& x) {
        const std::uint32_t o = s.make("kxAnnotation.Argument");
        if (x.boxes) s.integer(o, "boxes", x.boxes);
        if (x.cppPosition) s.integer(o, "cppPosition", x.cppPosition);
        s.text(o, "cppType", x.cppType);
        if (!x.cppWrapperName.empty()) s.text(o, "cppWrapperName", x.cppWrapperName);
        if (!x.description.empty()) s.text(o, "description", x.description);
        for (const DimensionData& dim : x.dimensions) {
            const std::uint32_t m = s.make(dim.fixed ? "kxAnnotation.FixedDimension" : "kxAnnotation.VariableDimension");
            if (dim.fixed) {
                s.integer(m, "value", dim.value);
            } else {
                s.integer(m, "cppPosition", dim.cppPosition);
                s.text(m, "lengthVariableName", dim.lengthVariableName);
                s.text(m, "kxType", "int32");
                s.text(m, "storage", "Value");
            }
            s.own(o, "dimensions", m);
        }
        if (!x.direction.empty()) s.word(o, "direction", x.direction);
        if (x.isConstData) s.flag(o, "isConstData");
        if (x.isHidden) s.flag(o, "isHidden");
        if (x.isOwned) s.flag(o, "isOwned");
        s.text(o, "kxType", x.kxType);
        s.text(o, "name", x.name);
        if (x.hasOuter) {
            s.flag(o, "outerConstness", x.outerConstness);
            s.word(o, "outerStorage", x.outerStorage);
        }
        if (!x.shape.empty()) s.word(o, "shape", x.shape);
        if (!x.storage.empty()) s.word(o, "storage", x.storage);
        for (const std::string& v : x.validTypes) s.text(o, "validTypes", v);
        return o;
    };
    if (d.cppPosition) s.integer(a, "cppPosition", d.cppPosition);
    if (!d.cppSignature.empty()) s.text(a, "cppSignature", d.cppSignature);
    if (!d.cppSignatureFcnType.empty()) s.text(a, "cppSignatureFcnType", d.cppSignatureFcnType);
    if (d.cppType) s.text(a, "cppType", *d.cppType);
    if (!d.description.empty()) s.text(a, "description", d.description);
    if (!d.detailedDescription.empty()) s.text(a, "detailedDescription", d.detailedDescription);
    for (const ArgumentData& x : d.inputs) s.own(a, "inputs", argument(x));
    if (!d.name.empty()) s.text(a, "name", d.name);
    if (d.output) s.own(a, "outputs", argument(*d.output));
    if (!d.ptKey.empty()) s.text(a, "ptKey", d.ptKey);
    if (d.opaque) s.own(a, "opaqueTypeInfo", s.make("kxAnnotation.OpaqueTypeFunctionInfo"));
    if (d.templateInstantiation) {
        const std::uint32_t t = s.make("kxAnnotation.FunctionTemplateInstantiation");
        s.text(t, "cppUniqueFcnName", d.templateInstantiation->cppUniqueFcnName);
        if (d.templateInstantiation->isOverloadPossible) s.flag(t, "isOverloadPossible");
        s.text(t, "templateUniqueName", d.templateInstantiation->templateUniqueName);
        s.own(a, "templateInstantiation", t);
    }
}

}  // namespace bindgen
