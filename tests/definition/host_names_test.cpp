// Host names: the rules that form them from C++ names, on the examples and
// edge cases of the interface.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "defdoc/host_names.hpp"

namespace {
namespace QX_UNIT {

using namespace quilix::defdoc;

struct ClassCase {
    const char* cxx;      // the class as its destructor key writes it
    const char* typedefName;  // the typedef chosen for it, if any
    const char* host;
};

TEST(HostNames, ClassesByTheirRules) {
    const ClassCase cases[] = {
        {"cv::KeyPoint", "", "vorn.opencv.cv.KeyPoint"},                       // prefix and namespace path
        {"cv::_InputArray", "", "vorn.opencv.cv.x_InputArray"},                // leading underscore
        {"cv::Mat", "MatND", "vorn.opencv.cv.MatND"},                          // typedef of a plain class
        {"cv::ml::ANN_MLP", "ANN_MLP_ANNEAL", "vorn.opencv.cv.ml.ANN_MLP_ANNEAL"},
        {"cv::CirclesGridFinderParameters", "CirclesGridFinderParameters2",
         "vorn.opencv.cv.CirclesGridFinderParameters2"},
        {"cv::SIFT", "SiftFeatureDetector", "vorn.opencv.cv.SiftFeatureDetector"},
        {"cv::Point_<float>", "Point2f", "vorn.opencv.cv.Point2f"},            // typedef of an instance
        {"cv::Scalar_<double>", "Scalar", "vorn.opencv.cv.Scalar"},
        {"cv::Mat_<double>", "Mat1d", "vorn.opencv.cv.Mat1d"},
        {"cv::Vec<unsigned char, 2>", "Vec2b", "vorn.opencv.cv.Vec2b"},
        {"cv::Rect_<int>", "Rect2i", "vorn.opencv.cv.Rect2i"},
        {"cv::Feature2D", "FeatureDetector", "vorn.opencv.cv.FeatureDetector"},
        {"cv::Point_<unsigned char>", "", "vorn.opencv.cv.Point__unsignedChar_"},  // flat form
        {"cv::Matx<int, 2, 1>", "", "vorn.opencv.cv.Matx_int_2_1_"},
        {"cv::Ptr<cv::ml::SVM::Kernel>", "", "vorn.opencv.cv.Ptr_cv__ml__SVM__Kernel_"},
        {"cv::ParamType<bool, void>", "", "vorn.opencv.cv.ParamType_bool_Void_"},
        {"cv::ParamType<cv::Scalar_<double>, void>", "", "vorn.opencv.cv.ParamType_cv__Scalar__double__Void_"},
        {"cv::ParamType<std::__1::basic_string<char, std::__1::char_traits<char>, std::__1::allocator<char>>, void>", "",
         "vorn.opencv.cv.ParamType_std____1__basic_string_char_Std____1__char_trait"},  // cut at 58
        {"cv::detail::RotationWarperBase<cv::detail::CompressedRectilinearProjector>", "",
         "vorn.opencv.cv.detail.RotationWarperBase_cv__detail__CompressedRectilinearProjec"},
        {"cv::detail::RotationWarperBase<cv::detail::TransverseMercatorProjector>", "",
         "vorn.opencv.cv.detail.RotationWarperBase_cv__detail__TransverseMercatorProjector"},  // 59 cut to 58
        {"nuImage2D<unsigned char>", "", "vorn.opencv.nuImage2D_unsignedChar_"},  // global namespace
        {"BasePtr<cv::ml::SVM>", "", "vorn.opencv.BasePtr_cv__ml__SVM_"},
        {"getType", "", "vorn.opencv.getType"},
    };
    for (const ClassCase& c : cases) EXPECT_EQ(classHostName(c.cxx, c.typedefName), c.host) << c.cxx;
}

TEST(HostNames, FlatFormsAreCutAfterFiftyEightCharactersAndStayDistinct) {
    const std::string a = hostComponent("RotationWarperBase<cv::detail::CompressedRectilinearProjector>");
    const std::string b = hostComponent("RotationWarperBase<cv::detail::CompressedRectilinearPortraitProjector>");
    const std::string c = hostComponent("RotationWarperBase<cv::detail::TransverseMercatorProjector>");
    EXPECT_EQ(a.size(), kFlatLength);
    EXPECT_EQ(b.size(), kFlatLength);
    EXPECT_EQ(c.size(), kFlatLength);
    EXPECT_EQ(std::set<std::string>({a, b, c}).size(), 3u);
    // The "x" comes after the cut, so a flat form with a leading underscore may exceed 58.
    EXPECT_EQ(hostComponent("_Ab<" + std::string(70, 'c') + ">"), "x_Ab_" + std::string(kFlatLength - 4, 'c'));
    // Only template instances are written flat.
    EXPECT_EQ(hostComponent("SparseMat"), "SparseMat");
    EXPECT_EQ(hostComponent("_OutputArray"), "x_OutputArray");
}

TEST(HostNames, SplitsOnlyOutsideTemplateArguments) {
    EXPECT_EQ(splitQualifiedName("cv::detail::RotationWarperBase<cv::detail::PlaneProjector>"),
              (std::vector<std::string>{"cv", "detail", "RotationWarperBase<cv::detail::PlaneProjector>"}));
    EXPECT_EQ(splitQualifiedName("BasePtr<cv::ml::SVM>"), (std::vector<std::string>{"BasePtr<cv::ml::SVM>"}));
}

// The first namespace typedef that names the class itself counts.
TEST(HostNames, TypedefPriority) {
    // Rect is a typedef of Rect2i, so it names the class only through another typedef.
    EXPECT_EQ(chosenTypedef({{"Rect2i", true, true}, {"Rect", true, false}}), "Rect2i");
    // FeatureDetector comes before DescriptorExtractor.
    EXPECT_EQ(chosenTypedef({{"FeatureDetector", true, true}, {"DescriptorExtractor", true, true}}), "FeatureDetector");
    // A typedef inside a class never counts: cv::Matx<int, 2, 1> keeps its flat form.
    EXPECT_EQ(chosenTypedef({{"mat_type", false, true}}), "");
    EXPECT_EQ(classHostName("cv::Matx<int, 2, 1>", chosenTypedef({{"mat_type", false, true}})),
              "vorn.opencv.cv.Matx_int_2_1_");
}

TEST(HostNames, NestedClassesEnumerationsFunctionsMembersAndArrays) {
    EXPECT_EQ(classHostName({{"cv", ""}, {"cuda", ""}, {"GpuMat", ""}, {"Allocator", ""}}),
              "vorn.opencv.cv.cuda.GpuMat.Allocator");
    const std::string annMlp = classHostName({{"cv", ""}, {"ml", ""}, {"ANN_MLP", "ANN_MLP_ANNEAL"}});
    EXPECT_EQ(enumHostName(annMlp, "TrainingMethods"), "vorn.opencv.cv.ml.ANN_MLP_ANNEAL.TrainingMethods");
    EXPECT_EQ(enumHostName(classHostName("cv::_OutputArray"), "DepthMask"), "vorn.opencv.cv.x_OutputArray.DepthMask");
    EXPECT_EQ(enumHostName(classHostName("cv::CirclesGridFinderParameters", "CirclesGridFinderParameters2"), "GridType"),
              "vorn.opencv.cv.CirclesGridFinderParameters2.GridType");
    EXPECT_EQ(enumHostName(classHostName("cv::cuda::HostMem"), "AllocType"), "vorn.opencv.cv.cuda.HostMem.AllocType");
    EXPECT_EQ(functionHostName("cv::GaussianBlur"), "vorn.opencv.cv.GaussianBlur");
    EXPECT_EQ(functionHostName("cv::fisheye::projectPoints"), "vorn.opencv.cv.fisheye.projectPoints");
    EXPECT_EQ(methodHostName("size"), "xSize");
    EXPECT_EQ(methodHostName("end"), "xEnd");
    EXPECT_EQ(methodHostName("begin"), "begin");
    EXPECT_EQ(constructorHostName(classHostName("cv::Mat", "MatND")), "MatND");
    EXPECT_EQ(constructorHostName(classHostName("cv::Size_<double>", "Size2d")), "Size2d");
    EXPECT_EQ(constructorHostName(classHostName("cv::_InputArray")), "x_InputArray");
    EXPECT_EQ(constructorHostName(classHostName("nuImage3D<float>")), "nuImage3D_float_");
    EXPECT_EQ(constructorHostName(classHostName("cv::Point_<float>", "Point2f")), "Point2f");
    EXPECT_EQ(classArrayHostName(classHostName("cv::Point_<float>", "Point2f")), "vorn.array.opencv.cv.Point2f");
    EXPECT_EQ(classArrayHostName(classHostName("cv::ml::SVM::Kernel")), "vorn.array.opencv.cv.ml.SVM.Kernel");
    EXPECT_EQ(classArrayHostName(classHostName("cv::Mat", "MatND")), "vorn.array.opencv.cv.MatND");
}

// The host-side arrays of the fundamental element types, in the order of
// the build information's list, and the one function type.
TEST(HostNames, FundamentalArraysAndTheFunctionType) {
    const std::pair<const char*, const char*> cases[] = {
        {"bool", "vorn.array.opencv.Bool"},
        {"char", "vorn.array.opencv.Char"},
        {"double", "vorn.array.opencv.Double"},
        {"float", "vorn.array.opencv.Float"},
        {"int", "vorn.array.opencv.Int"},
        {"short", "vorn.array.opencv.Short"},
        {"signed char", "vorn.array.opencv.SignedChar"},
        {"unsigned char", "vorn.array.opencv.UnsignedChar"},
        {"unsigned long", "vorn.array.opencv.UnsignedLong"},
        {"unsigned short", "vorn.array.opencv.UnsignedShort"},
        {"std::string", "vorn.array.opencv.std.String"},  // the namespace stays, followed by "."
    };
    for (const auto& [type, host] : cases) EXPECT_EQ(fundamentalArrayHostName(type), host) << type;
    EXPECT_EQ(functionTypeHostName(classHostName("cv::cuda::Stream"), "StreamCallback"),
              "vorn.opencv.cv.cuda.Stream.StreamCallback");
}

}  // namespace QX_UNIT
}  // namespace
