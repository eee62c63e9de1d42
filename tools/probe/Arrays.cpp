#include "Arrays.hpp"

#include <utility>

namespace probe::detail {
namespace {

const char* const kNoArrayKey = "F/cv::noArray#[cv::_InputOutputArray]ConstRef";
const char* const kMatVector = "std::__1::vector<cv::Mat, std::__1::allocator<cv::Mat>>";

}  // namespace

std::string typeText(int type) {
    static const char* const depths[] = {"8U", "8S", "16U", "16S", "32S", "32F", "64F", "16F"};
    return std::string(depths[CV_MAT_DEPTH(type)]) + "C" + std::to_string(CV_MAT_CN(type));
}

std::string sizeText(int rows, int cols) { return std::to_string(rows) + "x" + std::to_string(cols); }

cv::Mat filled(int dims, const int* sizes, int type) {
    cv::Mat m(dims, sizes, type);
    unsigned seed = 0x5eed + static_cast<unsigned>(type);
    for (int i = 0; i < dims; ++i) seed = seed * 1009 + static_cast<unsigned>(sizes[i]);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, 0, 255);
    return m;
}
cv::Mat filled(int rows, int cols, int type) {
    const int sizes[] = {rows, cols};
    return filled(2, sizes, type);
}

ArrayValue matrixValue(std::string what, bool cheap, std::function<cv::Mat()> make) {
    return {ArrayValue::Matrix, std::move(what), cheap, [make] { return std::vector<cv::Mat>{make()}; }};
}
ArrayValue matricesValue(std::string what, bool cheap, std::function<std::vector<cv::Mat>()> make) {
    return {ArrayValue::Matrices, std::move(what), cheap, std::move(make)};
}
ArrayValue noArrayValue(const std::string& cls) { return {ArrayValue::Default, "no-array (A/" + cls + ")", true, {}}; }

Input proxyInput(Trial& trial, const Tables& t, const std::string& cls, const ArrayValue& v) {
    switch (v.how) {
        case ArrayValue::Default: return trial.proxyOver(cls, "", nullptr);
        case ArrayValue::NoArray: {
            const Key* k = t.find(kNoArrayKey);
            if (k == nullptr) return trial.proxyOver(cls, "", nullptr);
            const CallResult r = trial.call(*k, {});
            if (r.ok() && isHandle(r.outputs[0])) return {r.outputs[0], v.what};
            return trial.proxyOver(cls, "", nullptr);
        }
        case ArrayValue::Number: {
            const Input source{HArray::scalar<double>(v.number), "double " + realText(v.number)};
            return trial.proxyOver("cv::_InputArray", "double", &source);
        }
        case ArrayValue::Matrix: {
            const Input m = trial.matrix(v.make().at(0), v.what);
            return trial.proxyOver(cls, "cv::Mat", &m);
        }
        case ArrayValue::Matrices: {
            const Input m = trial.matrices(v.make(), v.what);
            return trial.proxyOver(cls, kMatVector, &m);
        }
    }
    return trial.proxyOver(cls, "", nullptr);
}

std::string nameOf(const Key& key, std::size_t param) {
    return param < key.names.size() && !key.names[param].empty() ? key.names[param] : "parameter " + std::to_string(param);
}
bool isMatrix(const std::string& cls) { return cls == "cv::Mat" || cls == "cv::UMat"; }
bool isArray(const Type& t) {
    if (t.kind == Kind::Object) return !t.pointer && (isProxy(t.name) || isMatrix(t.name));
    return t.kind == Kind::Vector && isMatrix(t.name);
}

std::string stripped(std::string name) {
    while (!name.empty() && name[0] == '_') name.erase(0, 1);
    return name;
}
bool ofArrays(const Key& key, std::size_t param) { return key.ofArrays.size() > param && key.ofArrays[param]; }

}  // namespace probe::detail
