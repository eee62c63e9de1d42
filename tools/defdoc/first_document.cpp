/*
 * Writes the fixed roots of the definition document from constant tables. One generator supplies
 * the identifiers, and those of the arrays and the function type are drawn before any root is
 * written, because the project refers to objects that come later in the text. The helpers each
 * write one root and leave the writer between roots; finishing the document is left to the entry
 * function.
 */
#include "defdoc/first_document.hpp"

#include <array>
#include <string_view>

#include "defdoc/uuid.hpp"

namespace quilix::defdoc {
namespace {

using FundamentalArray = FundamentalArrayRecord;

}  // namespace

// Position carries meaning: entry i is written under identifier i, and the project's references
// follow the same order. A new entry also needs the array sizes of 11 in this file raised.
const std::array<FundamentalArrayRecord, 11> kFundamentalArrays = {{
    {"bool", "logical", "vorn.array.opencv.Bool"},
    {"char", "int8", "vorn.array.opencv.Char"},
    {"double", "double", "vorn.array.opencv.Double"},
    {"float", "single", "vorn.array.opencv.Float"},
    {"int", "int32", "vorn.array.opencv.Int"},
    {"short", "int16", "vorn.array.opencv.Short"},
    {"signed char", "int8", "vorn.array.opencv.SignedChar"},
    {"unsigned char", "uint8", "vorn.array.opencv.UnsignedChar"},
    {"unsigned long", "uint64", "vorn.array.opencv.UnsignedLong"},
    {"unsigned short", "uint16", "vorn.array.opencv.UnsignedShort"},
    {"std::string", "string", "vorn.array.opencv.std.String"},
}};

const std::array<std::string_view, 10> kBuildLibraries = {
    "../../../../../bin/maci64/libopencv_calib3d.dylib",   "../../../../../bin/maci64/libopencv_core.dylib",
    "../../../../../bin/maci64/libopencv_features2d.dylib", "../../../../../bin/maci64/libopencv_flann.dylib",
    "../../../../../bin/maci64/libopencv_imgproc.dylib",   "../../../../../bin/maci64/libopencv_ml.dylib",
    "../../../../../bin/maci64/libopencv_objdetect.dylib", "../../../../../bin/maci64/libopencv_stitching.dylib",
    "../../../../../bin/maci64/libopencv_photo.dylib",     "../../../../../bin/maci64/libopencv_video.dylib",
};

// The members are filled by position and are all string views, so the compiler will not notice two
// swapped texts.
const FunctionTypeRecord kStreamCallback = {
    "cv::cuda::Stream::StreamCallback",
    "using cv::cuda::Stream::StreamCallback = void(*)(int, void *)",
    "void(*)(int, void *)",
    "cv_cuda_Stream_StreamCallback",
    "vorn.opencv.cv.cuda.Stream.StreamCallback C++ function type cv::cuda::Stream::StreamCallback.",
    "vorn.opencv.cv.cuda.Stream.StreamCallback",
};

namespace {

// Definitions and references share these constants because the reader refuses a reference whose
// type differs from that of the object it names.
constexpr std::string_view kFundamentalArrayType = "kxAnnotation.FundamentalArray";
constexpr std::string_view kFunctionTypeAnnotation = "kxAnnotation.FunctionTypeAnnotation";


// The identifier comes from the caller, since the project must name the same one in its reference.
void fundamentalArray(Kv0Writer& w, const FundamentalArray& a, const Uuid& id) {
    w.beginRoot(kFundamentalArrayType, id);
    w.string("cppElemType", a.cppElemType);
    w.string("nuElemType", a.nuElemType);
    w.string("name", a.name);
    w.endObject();
}

void functionTypeAnnotation(Kv0Writer& w, UuidGenerator& ids, const Uuid& id) {
    w.beginRoot(kFunctionTypeAnnotation, id);
    const FunctionTypeRecord& f = kStreamCallback;
    w.string("cppName", f.cppName);
    w.string("cppSignature", f.cppSignature);
    w.string("cppSignatureFcnType", f.cppSignatureFcnType);
    w.string("cppWrapperName", f.cppWrapperName);
    w.string("description", f.description);
    // fcnType names the callback's function type, which the front end's model holds.
    w.boolean("isTypedefAvailable", true);
    w.string("name", f.name);
    // The status object is written with no properties, but it still takes an identifier from the
    // generator.
    w.beginObject("integrationStatus", "kxAnnotation.IntegrationStatus", ids.next());
    w.endObject();
    w.endObject();
}

// The identifiers passed in must be the ones the array and function-type roots are written under;
// otherwise the references stay undefined. The nested objects draw their own as they are opened,
// so reordering them changes which identifier each one gets.
void project(Kv0Writer& w, UuidGenerator& ids, const std::array<Uuid, 11>& arrays, const Uuid& functionType) {
    w.beginRoot("tarsk.ast.Project", ids.next());
    w.beginObject("Compilations", "tarsk.ast.source.CompilationUnit", ids.next());
    w.word("Language", "CXX");
    w.beginObject("Annotations", "kxAnnotation.AbsolutePathBuildInfo", ids.next());
    w.string("additionalCompilerFlags", "");
    w.string("additionalLinkerFlags", "");
    w.reference("functionTypes", kFunctionTypeAnnotation, functionType);
    // Each pass writes one more value of the same repeated property, eleven in all.
    for (const Uuid& id : arrays) w.reference("fundamentalArrays", kFundamentalArrayType, id);
    for (std::string_view lib : kBuildLibraries) w.string("libraries", lib);
    w.boolean("verbose", true);
    w.beginObject("libData", "kxAnnotation.LibraryAnnotation", ids.next());
    w.string("architecture", "maci64");
    w.string("packageName", "opencv");
    w.endObject();
    w.endObject();  // build information
    w.endObject();  // compilation unit
    // The compilation unit is closed by now, so these sizes and type kinds belong to the project
    // itself.
    w.integer("LongDoubleNumBits", 128);
    w.integer("LongNumBits", 64);
    w.integer("PointerNumBits", 64);
    w.word("PtrDiffTypeKind", "SignedLong");
    w.word("SizeTypeKind", "UnsignedLong");
    w.word("WcharTypeKind", "SignedInt");
    w.beginObject("GlobalScope", "tarsk.ast.GlobalScope", ids.next());
    w.endObject();
    w.endObject();
}

}  // namespace

void writeFirstDocument(Kv0Writer& w, std::uint64_t seed) {
    UuidGenerator ids(seed);
    std::array<Uuid, 11> arrays;
    // Twelve identifiers are taken before the project draws its first; moving these draws would
    // renumber the document.
    for (Uuid& id : arrays) id = ids.next();
    const Uuid functionType = ids.next();

    // Root order as in the full document, less its fixed-dimension roots:
    // two arrays, the project, the function type, the other nine arrays.
    fundamentalArray(w, kFundamentalArrays[0], arrays[0]);
    fundamentalArray(w, kFundamentalArrays[1], arrays[1]);
    project(w, ids, arrays, functionType);
    functionTypeAnnotation(w, ids, functionType);
    // Arrays 0 and 1 already stand before the project, so the loop starts at 2. The project's
    // references to these nine point forward.
    for (std::size_t i = 2; i < kFundamentalArrays.size(); ++i) fundamentalArray(w, kFundamentalArrays[i], arrays[i]);
    w.finish();
}

}  // namespace quilix::defdoc
