#include "Values.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <utility>

#include "Arrays.hpp"
#include "Scenes.hpp"

namespace probe::detail {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

struct Named {
    double v;
    const char* name;
};

// The special numbers: integers of every kind, reals.
const Named kIntegers[] = {{-1, "-1"},
                           {0, "0"},
                           {1, "1"},
                           {2, "2"},
                           {3, "3"},
                           {31, "31"},
                           {255, "255"},
                           {256, "256"},
                           {65536, "65536"},
                           {1073741824.0, "2^30"},
                           {INT_MAX, "INT_MAX"},
                           {INT_MIN, "INT_MIN"},
                           {INT_MAX - 1.0, "INT_MAX-1"},
                           {-1073741824.0, "-2^30"}};
const Named kReals[] = {{kNaN, "NaN"},   {kInf, "+inf"},      {-kInf, "-inf"},     {0, "0"},
                        {-0.0, "-0.0"},  {-1, "-1"},          {1e-300, "1e-300"},  {1e300, "1e300"},
                        {1e38, "1e38"},  {5e-324, "5e-324"},  {2147483648.0, "2^31"}, {4294967296.0, "2^32"}};

struct NamedText {
    std::string text;
    const char* what;
};
const std::vector<NamedText>& specialTexts() {
    static const std::vector<NamedText> s = {{"", "empty"},
                                             {std::string(4096, 'x'), "4,096 bytes"},
                                             {"\xff\xfe\x80probe\xc3(", "bytes that are not UTF-8"},
                                             {std::string("pro\0be.yml", 10), "an embedded NUL"}};
    return s;
}

// The main methods of a class, in the order a user calls them; the first
// three prepare the object for the others.
const char* const kMainOrder[] = {"setTemplate", "train", "init",  "detect", "compute", "detectAndCompute",
                                  "apply",       "calc",  "process", "match",  "cluster", "warp",
                                  "stitch",      "update", "predict"};
const char* const kPreparing[] = {"setTemplate", "train", "init"};

// Settings a careful user makes before a class's main methods, with benign
// values, where the defaults do not suit the images (or there are none):
// vote thresholds for 64x64 images, a network's layers.
const std::pair<const char*, const char*> kPreparingSetters[] = {
    {"cv::GeneralizedHoughGuil", "setAngleThresh"},  {"cv::GeneralizedHoughGuil", "setScaleThresh"},
    {"cv::GeneralizedHoughGuil", "setPosThresh"},    {"cv::GeneralizedHoughBallard", "setVotesThreshold"},
    {"cv::ml::ANN_MLP", "setLayerSizes"}};

// The value classes: constructed from numbers alone (or from other value
// classes that are).
const char* const kValueTemplates[] = {"cv::Size_<", "cv::Point_<", "cv::Point3_<", "cv::Rect_<",
                                       "cv::Scalar_<", "cv::Vec<",   "cv::Matx<"};
const char* const kValueClasses[] = {"cv::Range", "cv::RotatedRect", "cv::TermCriteria", "cv::KeyPoint",
                                     "cv::DMatch", "cv::Moments", "cv::ml::ParamGrid"};

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool valueClass(const std::string& cls) {
    for (const char* p : kValueTemplates)
        if (startsWith(cls, p)) return true;
    for (const char* c : kValueClasses)
        if (cls == c) return true;
    return false;
}

std::string stripped(std::string name) {
    while (!name.empty() && name[0] == '_') name.erase(0, 1);
    return name;
}

bool isNumber(const Type& t) { return t.kind == Kind::Integer || t.kind == Kind::Floating; }
bool isMatrix(const std::string& cls) { return cls == "cv::Mat" || cls == "cv::UMat"; }
// An array argument: a proxy, a matrix, or a vector of matrices.
bool isArray(const Type& t) {
    if (t.kind == Kind::Object) return !t.pointer && (isProxy(t.name) || isMatrix(t.name));
    return t.kind == Kind::Vector && isMatrix(t.name);
}
bool isMain(const std::string& member) {
    return std::find_if(std::begin(kMainOrder), std::end(kMainOrder), [&](const char* m) { return member == m; }) !=
           std::end(kMainOrder);
}
bool isPreparing(const std::string& member) {
    return std::find_if(std::begin(kPreparing), std::end(kPreparing), [&](const char* m) { return member == m; }) !=
           std::end(kPreparing);
}
bool isSetter(const std::string& member) {
    return member.size() > 3 && member.compare(0, 3, "set") == 0 && std::isupper(static_cast<unsigned char>(member[3])) &&
           !isMain(member);
}
bool pathName(const std::string& name) {
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("file") != std::string::npos || lower.find("path") != std::string::npos ||
           lower.find("dir") != std::string::npos;
}

// ---- benign values ---------------------------------------------------------------------

struct NameValue {
    const char* name;
    double v;
};

// Integers a careful user passes where the declaration has no default, by
// parameter name (without a leading '_'); others get 3 (odd, as apertures
// need).
const NameValue kIntegerNames[] = {
    {"type", 0}, {"rtype", -1}, {"dtype", -1}, {"ddepth", -1}, {"depth", 0}, {"m1type", 5}, {"cn", 1}, {"channels", 1},
    {"flags", 0}, {"method", 0}, {"mode", 0}, {"code", 0}, {"distType", 2}, {"borderType", 4}, {"border_mode", 4},
    {"borderMode", 4}, {"interpolation", 1}, {"interp_mode", 1}, {"rows", 8}, {"cols", 8}, {"height", 8}, {"width", 8},
    {"n", 8}, {"count", 8}, {"len", 8}, {"sz", 8}, {"size", 8}, {"nsamples", 8}, {"ndims", 2}, {"dims", 2},
    {"newndims", 2}, {"i", 0}, {"i0", 0}, {"i1", 0}, {"i2", 0}, {"row", 0}, {"col", 0}, {"idx", 0}, {"index", 0},
    {"startrow", 0}, {"startcol", 0}, {"endrow", 1}, {"endcol", 1}, {"x", 0}, {"y", 0}, {"ofs", 0}, {"vi", 0},
    {"nidx", 0}, {"blockIdx", 0}, {"device", 0}, {"param_id", 0}, {"imgIdx", 0}, {"queryIdx", 0}, {"trainIdx", 0},
    {"axis", 0}, {"val", 1}, {"value", 1}, {"a", 1}, {"b", 1}, {"d", 1}, {"m", 1}, {"s", 1}, {"threshold", 10},
    {"thresh", 10}, {"fastThreshold", 10}, {"blockSize", 3}, {"ksize", 3}, {"apertureSize", 3}, {"kernelSize", 3},
    {"maxCorners", 10}, {"maxFeatures", 10}, {"nfeatures", 10}, {"K", 2}, {"clusterCount", 2}, {"nclusters", 2},
    {"levels", 2}, {"maxLevel", 2}, {"nlevels", 2}, {"octaves", 2}, {"num_levels", 2}, {"nOctaves", 2},
    {"nOctaveLayers", 2}, {"octaveLayers", 2}, {"layout", 0}, {"history", 10}, {"dynamParams", 2},
    {"measureParams", 1}, {"controlParams", 0}, {"minDisparity", 0}, {"numDisparities", 16}, {"connectivity", 8},
    {"dx", 1}, {"dy", 0}, {"delta", 0}, {"attempts", 1}, {"iterations", 3}, {"iters", 3}, {"maxIters", 3},
    {"maxCount", 3}, {"maxIter", 3}, {"gradientSize", 3}, {"max_iter", 3}, {"niters", 3}, {"groupThreshold", 1}, {"minNeighbors", 3},
    {"imgToDenoiseIndex", 1}, {"temporalWindowSize", 3}, {"radius", 3}, {"thickness", 1}, {"lineType", 8},
    {"shift", 0}, {"fontFace", 0}, {"astep", 0}, {"bstep", 0}, {"step", 0}, {"dtop", 1}, {"dbottom", 1},
    {"dleft", 1}, {"dright", 1}, {"top", 1}, {"bottom", 1}, {"left", 1}, {"right", 1}, {"nimages", 1},
    {"narrays", 1}, {"npairs", 1}, {"nbins", 9}, {"samples", 10}, {"id", 0}, {"label", 0}, {"k", 2},
    // The generalized Hough transforms' vote thresholds, for 64x64 images.
    {"angleThresh", 1000}, {"scaleThresh", 100}, {"posThresh", 10}, {"votesThreshold", 20}};
// Reals likewise; others get 1.
const NameValue kRealNames[] = {
    {"alpha", 1}, {"beta", 0}, {"gamma", 0}, {"scale", 1}, {"sigma", 1}, {"sigmaX", 1}, {"sigmaY", 0},
    {"sigmaSpace", 1}, {"sigmaColor", 1}, {"scaleFactor", 1.1}, {"qualityLevel", 0.01}, {"minDistance", 1},
    {"threshold", 10}, {"thresh", 10}, {"threshold1", 10}, {"threshold2", 30}, {"maxval", 255}, {"maxValue", 255},
    {"eps", 0.01}, {"epsilon", 0.01}, {"prob", 0.99}, {"confidence", 0.99}, {"ratio", 0.5}, {"angle", 30},
    {"theta", CV_PI / 180}, {"rho", 1}, {"dp", 1}, {"minDist", 8}, {"maxRadius", 16}, {"minRadius", 0},
    {"fontScale", 1}, {"k", 0.04}, {"retainedVariance", 0.95}, {"resol_mpx", 0.6}, {"conf_thresh", 1},
    {"saturation", 1}, {"learningRate", -1}, {"delta", 0}, {"h", 3}, {"hColor", 3}, {"fx", 1}, {"fy", 1},
    {"x", 0}, {"y", 0}, {"lambda", 1}, {"distance", 1}, {"response", 0}};

double lookup(const NameValue* table, std::size_t n, const std::string& name, double otherwise) {
    for (std::size_t i = 0; i < n; ++i)
        if (name == table[i].name) return table[i].v;
    // v0 .. v15: the elements of a fixed-size vector or matrix.
    if (name.size() >= 2 && name[0] == 'v' && std::isdigit(static_cast<unsigned char>(name[1]))) return 1;
    return otherwise;
}

double benignByName(const Type& t, const std::string& name) {
    if (t.kind == Kind::Boolean) return 0;
    if (t.kind == Kind::Floating) return lookup(kRealNames, std::size(kRealNames), name, 1);
    return lookup(kIntegerNames, std::size(kIntegerNames), name, t.kind == Kind::Enumeration ? 0 : 3);
}

// The parameter's default where the declaration has one, else by its name.
double benignNumber(const Key& key, std::size_t param) {
    if (param < key.defaults.size() && !key.defaults[param].empty()) {
        const char* text = key.defaults[param].c_str();
        char* end = nullptr;
        const double v = std::strtod(text, &end);
        if (end != text) return v;
    }
    return benignByName(key.params[param], stripped(nameOf(key, param)));
}

std::string benignText(const std::string& name) {
    if (pathName(name)) return "probe.yml";  // a scratch name: the trial runs in its own directory
    if (name == "descriptorMatcherType") return "BruteForce";
    return "probe";
}

// A value object's benign components: a small image-sized rectangle, a
// point inside the image, a small kernel size.
std::vector<double> benignComponents(const std::string& cls, const std::string& rawName, std::size_t n) {
    const std::string name = stripped(rawName);
    auto is = [&](std::initializer_list<const char*> names) {
        for (const char* x : names)
            if (name == x) return true;
        return false;
    };
    std::vector<double> v;
    if (startsWith(cls, "cv::Size_<")) {
        if (is({"dsize", "imageSize", "image_size", "imgSize", "src_size", "dst_size", "newImageSize", "newImgSize",
                "new_size", "size", "maxSize", "imgsize", "sz", "full_img_size"}))
            v = {64, 64};
        else if (is({"patternSize", "boardSize", "pattern_size"})) v = {5, 5};
        else if (is({"dstsize", "padding"})) v = {0, 0};
        else if (is({"zeroZone"})) v = {-1, -1};
        else if (is({"winSize", "winStride", "tileGridSize", "minSize", "cellSize", "blockStride"})) v = {8, 8};
        else v = {3, 3};
    } else if (startsWith(cls, "cv::Point_<")) {
        if (is({"anchor", "templCenter"})) v = {-1, -1};
        else if (is({"center", "centre", "pt", "seedPoint", "org", "point"})) v = {32, 32};
        else if (is({"pt1"})) v = {16, 16};
        else if (is({"pt2"})) v = {48, 40};
        else if (is({"offset", "tl", "ofs", "shift", "corner", "delta"})) v = {0, 0};
        else v = {16, 24};
    } else if (startsWith(cls, "cv::Rect_<")) {
        v = {16, 16, 24, 24};
    } else if (startsWith(cls, "cv::Scalar_<")) {
        if (is({"loDiff", "upDiff"})) v = {8, 8, 8, 0};
        else if (is({"borderValue"})) v = {0, 0, 0, 0};
        else v = {64, 128, 192, 0};
    } else if (cls == "cv::Range") {
        v = {0, 8};
    } else if (cls == "cv::RotatedRect") {
        v = {32, 32, 24, 16, 30};
    } else if (cls == "cv::TermCriteria") {
        v = {cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 10, 0.01};
    } else if (cls == "cv::KeyPoint") {
        v = {32, 32, 7, -1, 0, 0, -1};
    } else if (cls == "cv::DMatch") {
        v = {0, 0, 0, 1};
    } else if (cls == "cv::ml::ParamGrid") {
        v = {0.1, 10, 2};
    } else if (startsWith(cls, "cv::Matx<")) {
        // The identity where it is square, ones in a row or column.
        int rows = 0, cols = 0;
        if (std::sscanf(cls.c_str() + cls.rfind(',', cls.rfind(',') - 1) + 1, " %d, %d", &rows, &cols) == 2 && rows > 1 &&
            cols > 1) {
            for (int i = 0; i < rows * cols; ++i) v.push_back(i / cols == i % cols ? 1 : 0);
        }
    }
    v.resize(n, 1);
    return v;
}

// ---- special values --------------------------------------------------------------------------

struct Special {
    std::string what;
    std::function<Input(Values::Maker&)> make;
};

std::string componentsText(const std::vector<double>& v) {
    std::string s = "(";
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double x = v[i];
        std::string t;
        if (x == INT_MAX) t = "INT_MAX";
        else if (x == INT_MIN) t = "INT_MIN";
        else if (x == 2147483648.0) t = "2^31";
        else t = realText(x);
        s += (i ? ", " : "") + t;
    }
    return s + ")";
}

// The special components of a value object: zero, negative, huge, INT_MIN,
// NaN, infinite and just past int (the last three for reals).
struct ComponentSpecial {
    const char* name;
    bool realsOnly;
    double (*value)(const Type&);
};
const ComponentSpecial kComponentSpecials[] = {
    {"zero", false, [](const Type&) { return 0.0; }},
    {"negative", false, [](const Type&) { return -1.0; }},
    {"huge", false,
     [](const Type& t) { return t.kind == Kind::Integer ? double(INT_MAX) : t.name == "float" ? 1e38 : 1e300; }},
    {"INT_MIN", false, [](const Type&) { return double(INT_MIN); }},
    {"NaN", true, [](const Type&) { return kNaN; }},
    {"infinite", true, [](const Type&) { return kInf; }},
    {"2^31", true, [](const Type&) { return 2147483648.0; }},
};

}  // namespace

// ---- the inputs of a trial ---------------------------------------------------------------------

class Values::Maker {
public:
    Maker(Trial& trial, const Values& values, const Scene& scene)
        : trial(trial), values(values), t(values.tables()), scene(scene) {}

    Trial& trial;
    const Values& values;
    const Tables& t;
    const Scene& scene;
    int frameOffset = 0;  // the first frame scene inputs get (main calls after the first frame)
    std::string owner;    // the class of the object the trial's methods run on
    // Host-side arrays by parameter name, shared by the calls of one trial
    // (the keypoints detect finds are the ones compute describes).
    std::map<std::string, Input> kept;

    Input number(const Type& type, double x) const {
        switch (type.kind) {
            case Kind::Floating: return {HArray::scalar<double>(x), "double " + realText(x)};
            case Kind::Boolean: return {HArray::scalar<bool>(x != 0), x != 0 ? "logical true" : "logical false"};
            default: {
                const long long i = static_cast<long long>(x);
                return {HArray::scalar<long long>(i), "int64 " + std::to_string(i)};
            }
        }
    }

    // A value object made through its number constructor.
    Input composite(const std::string& cls, const std::vector<double>& components, const std::string& what) {
        std::size_t at = 0;
        Input made = compose(cls, components, &at);
        made.what = cls + " " + componentsText(components) + (what.empty() ? "" : ": " + what);
        return made;
    }

    Input emptyVector(const std::string& element) {
        const Key* bySize = t.find("V/" + element + "/createBySize");
        if (bySize == nullptr) return trial.nullHandle(element, "no array of them");
        CallResult r = trial.call(*bySize, {{HArray::numeric<long long>({0}, {1, 1}), "int64 0"}});
        if (!r.ok() || !isContainer(r.outputs[0])) return trial.nullHandle(element, "createBySize failed");
        return {r.outputs[0], element + " array, empty"};
    }
    Input numberVector(const std::string& element, const std::vector<double>& v) {
        const Key* byData = t.find("V/" + element + "/createByData");
        if (v.empty() || byData == nullptr) return emptyVector(element);
        const Input data = Trial::numbersOf(element, v);
        CallResult r = trial.call(*byData, {data});
        if (!r.ok() || !isContainer(r.outputs[0])) return trial.nullHandle(element, "createByData failed");
        return {r.outputs[0], element + " array of " + data.what};
    }
    // A host-side array of the elements `make` gives.
    Input elementVector(const std::string& element, std::size_t n, const std::function<Input(std::size_t)>& make) {
        const Key* bySize = t.find("V/" + element + "/createBySize");
        const Key* set = t.find("V/" + element + "/setElem");
        if (n == 0 || bySize == nullptr || set == nullptr) return emptyVector(element);
        CallResult r = trial.call(*bySize, {{HArray::numeric<long long>({static_cast<long long>(n)}, {1, 1}),
                                             "int64 " + std::to_string(n)}});
        if (!r.ok() || !isContainer(r.outputs[0])) return trial.nullHandle(element, "createBySize failed");
        Input v{r.outputs[0], element + " array of " + std::to_string(n)};
        std::string list;
        for (std::size_t i = 0; i < n; ++i) {
            const Input e = make(i);
            trial.call(*set, {v, {HArray::scalar<long long>(static_cast<long long>(i)), "int64 " + std::to_string(i)}, e});
            list += (i ? ", " : ": ") + e.what;
        }
        v.what += list;
        return v;
    }

    // The array a careful user gives parameter `param` of `key`: the
    // array its name asks for, the scene's next frame (an input), an empty
    // matrix (an output), or the library's no-array where the parameter
    // is optional.
    Input array(const Key& key, std::size_t param, bool required, int* next) {
        const Type& type = key.params[param];
        const std::string name = nameOf(key, param);
        const bool arrays = ofArrays(key, param) || type.kind == Kind::Vector;
        const bool input = type.kind == Kind::Vector ? !type.reference
                           : isProxy(type.name)      ? type.name != "cv::_OutputArray"
                                                     : !type.reference;
        const std::string cls = isProxy(type.name) ? type.name : std::string();
        ArrayValue v;
        if (!cls.empty() && !required && input) {
            v = noArrayValue(cls);  // optional inputs (masks and the like) as the declaration's default
        } else if (auto named = namedArray(key.text, owner, cls.empty() ? "cv::_InputArray" : cls, name, input, arrays, scene)) {
            v = *named;
        } else if (!input) {
            v = arrays ? matricesValue("no matrices (to fill)", false, [] { return std::vector<cv::Mat>{}; })
                       : matrixValue("empty (to fill)", false, [] { return cv::Mat(); });
        } else if (arrays) {
            const Scene sc = scene;
            v = matricesValue(std::to_string(kFrames) + " frames of the " + scene.what, false, [sc] {
                std::vector<cv::Mat> frames;
                for (int f = 0; f < kFrames; ++f) frames.push_back(frame(sc, f));
                return frames;
            });
        } else {
            const Scene sc = scene;
            const int f = (*next)++;
            v = matrixValue("frame " + std::to_string(f) + " of the " + scene.what, false, [sc, f] { return frame(sc, f); });
        }
        if (!cls.empty()) return proxyInput(trial, t, cls, v);
        if (v.how == ArrayValue::Default) v = matrixValue("empty", false, [] { return cv::Mat(); });
        if (type.kind == Kind::Vector) {
            if (type.name != "cv::Mat") return trial.argument(type, false, 1);
            return trial.matrices(v.how == ArrayValue::Matrices ? v.make() : std::vector<cv::Mat>{}, v.what);
        }
        if (type.name == "cv::UMat") return trial.argument(type, false, 1);
        return trial.matrix(v.make().at(0), v.what);
    }

    // The benign value of parameter `param` of `key`.
    Input benign(const Key& key, std::size_t param, bool required, int* next) {
        const Type& type = key.params[param];
        const std::string name = stripped(nameOf(key, param));
        if (isArray(type)) return array(key, param, required, next);
        switch (type.kind) {
            case Kind::Integer:
            case Kind::Enumeration:
            case Kind::Floating:
            case Kind::Boolean: return number(type, benignNumber(key, param));
            case Kind::String: return {HArray::str(benignText(name)), "string \"" + benignText(name) + "\""};
            case Kind::Object:
                if (const Composite* c = values.composite(type.name))
                    return composite(type.name, benignComponents(type.name, name, c->components.size()), "");
                return object(type.name, type.pointer);
            case Kind::Vector: {
                const std::string shareAs = name + " " + type.name;
                const auto shared = kept.find(shareAs);
                if (shared != kept.end()) return shared->second;
                Input v = benignVector(type, name);
                kept[shareAs] = v;
                return v;
            }
            default: return trial.argument(type, false, 1);
        }
    }

    Input benignVector(const Type& type, const std::string& name) {
        const std::string& e = type.name;
        if (type.reference) return emptyVector(e);  // for the call to fill
        const Type element{e == "float" || e == "double" ? Kind::Floating : e == "bool" ? Kind::Boolean : Kind::Integer, e};
        if (t.find("V/" + e + "/createByData") != nullptr) {
            if (name == "ranges") return numberVector(e, {0, 256});
            if (name == "histSize") return numberVector(e, {8});
            if (name == "fromTo") return numberVector(e, {0, 0});
            if (name == "channels") return numberVector(e, {0});
            if (name == "params") return emptyVector(e);
            return numberVector(e, {benignByName(element, name)});
        }
        if (e == "std::string")
            return elementVector(e, 1, [&](std::size_t) { return Input{HArray::str(benignText(name)), "string \"probe\""}; });
        if (const Composite* c = values.composite(e))
            return elementVector(e, 1, [&](std::size_t) {
                return composite(e, benignComponents(e, "", c->components.size()), "");
            });
        return trial.argument(type, false, 1);
    }

    // An object of a class made through its recipe with benign inputs;
    // drawn at random where none makes one.
    Input object(const std::string& cls, bool pointer) {
        if (depth_ < 3) {
            ++depth_;
            for (const Recipe& r : recipesFor(t, cls)) {
                if (r.key == kOrdinaryImage) continue;
                Input made;
                if (byRecipe(r, &made)) {
                    --depth_;
                    return made;
                }
                break;
            }
            --depth_;
        }
        return trial.object(cls, 1, pointer);
    }

    bool byRecipe(const Recipe& r, Input* made) {
        if (r.key == kOrdinaryImage) {
            const int f = frameOffset;
            *made = trial.matrix(frame(scene, f), "frame " + std::to_string(f) + " of the " + scene.what);
            return true;
        }
        const MakeThrough benignly = [&](const std::string& cls, const Key& k, Input* out) {
            note("make %s through %s", cls.c_str(), k.text.c_str());
            const CallResult got = trial.call(k, inputs(k, k.counts.front(), 0, -1, nullptr));
            if (!got.ok() || !isHandle(got.outputs[0])) return false;
            *out = {got.outputs[0], cls + " made by " + k.text};
            return true;
        };
        return makeByRecipe(trial, t, r, benignly, made);
    }

    // The inputs of `key` after its object (`self` of them): benign, but
    // parameter `special` (if not -1) made by `s`.
    std::vector<Input> inputs(const Key& key, int count, std::size_t self, std::ptrdiff_t special, const Special* s) {
        std::vector<Input> in;
        int next = frameOffset;  // the frame the next scene input gets
        for (std::size_t i = 0; self + i < static_cast<std::size_t>(count) && i < key.params.size(); ++i) {
            const bool required = static_cast<int>(self + i) < key.counts.front();
            if (static_cast<std::ptrdiff_t>(i) == special && s != nullptr) in.push_back(s->make(*this));
            else in.push_back(benign(key, i, required, &next));
        }
        return in;
    }

    // The settings kPreparingSetters lists for the object's class, with
    // benign values (but `except`, the setting the trial tries).
    void prepare(const Input& self, const std::string& cls, std::ptrdiff_t except) {
        const auto methods = t.methodsOf.find(cls);
        if (methods == t.methodsOf.end()) return;
        for (const auto& [c, setter] : kPreparingSetters) {
            if (cls != c) continue;
            for (std::size_t k : methods->second)
                if (t.keys[k].member == setter && !t.keys[k].counts.empty()) {
                    if (static_cast<std::ptrdiff_t>(k) != except) callMain(t.keys[k], self);
                    break;
                }
        }
    }

    // Calls method `k` on `self` with benign inputs: the fewest that give
    // every output (a careful user asks for the results).
    void callMain(const Key& k, const Input& self) {
        int count = k.counts.front();
        for (std::size_t i = 0; i < k.params.size(); ++i)
            if (k.params[i].kind == Kind::Object && k.params[i].name == "cv::_OutputArray")
                for (int c : k.counts)
                    if (c > static_cast<int>(1 + i)) {
                        count = std::max(count, c);
                        break;
                    }
        std::vector<Input> in{self};
        const std::vector<Input> rest = inputs(k, count, 1, -1, nullptr);
        in.insert(in.end(), rest.begin(), rest.end());
        trial.call(k, in);
    }

private:
    Input compose(const std::string& cls, const std::vector<double>& components, std::size_t* at) {
        const Composite* c = values.composite(cls);
        if (c == nullptr) return trial.nullHandle(cls, "no number constructor");
        const Key& k = t.keys[c->key];
        std::vector<Input> in;
        for (std::size_t i = 0; i < c->parts.size(); ++i)
            in.push_back(c->parts[i].empty() ? number(k.params[i], components.at((*at)++)) : compose(c->parts[i], components, at));
        const CallResult r = trial.call(k, in);
        if (r.ok() && isHandle(r.outputs[0])) return {r.outputs[0], cls};
        return trial.nullHandle(cls, "its constructor refused the components");
    }

    int depth_ = 0;
};

namespace {

using Maker = Values::Maker;

Special numberSpecial(const Type& type, double v, const std::string& what) {
    return {what, [type, v](Maker& m) { return m.number(type, v); }};
}

// The special value objects of class `cls`: each component alone, all at
// once (only these where `wholeOnly`), and the rectangles and criteria of
// their own.
void compositeSpecials(const Values& values, const std::string& cls, const std::string& name, bool wholeOnly,
                       std::vector<Special>& out) {
    const Values::Composite* c = values.composite(cls);
    if (c == nullptr) return;
    const std::vector<double> benign = benignComponents(cls, name, c->components.size());
    auto add = [&](std::vector<double> v, const std::string& what) {
        out.push_back({cls + " " + componentsText(v) + ": " + what,
                       [cls, v, what](Maker& m) { return m.composite(cls, v, what); }});
    };
    if (!wholeOnly)
        for (std::size_t j = 0; j < c->components.size(); ++j)
            for (const ComponentSpecial& s : kComponentSpecials) {
                if (s.realsOnly && c->components[j].type.kind != Kind::Floating) continue;
                std::vector<double> v = benign;
                v[j] = s.value(c->components[j].type);
                add(v, stripped(c->components[j].name) + " " + s.name);
            }
    for (const ComponentSpecial& s : kComponentSpecials) {
        std::vector<double> v = benign;
        bool any = false;
        for (std::size_t j = 0; j < v.size(); ++j)
            if (!s.realsOnly || c->components[j].type.kind == Kind::Floating) {
                v[j] = s.value(c->components[j].type);
                any = true;
            }
        if (any) add(v, std::string("all ") + s.name);
    }
    if (startsWith(cls, "cv::Rect_<")) {
        add({16, 16, 0, 0}, "empty");
        add({48, 48, 32, 32}, "partly outside the image");
        add({-8, -8, 16, 16}, "partly outside the image, at the origin");
        add({80, 80, 16, 16}, "wholly outside the image");
        add({-40, -40, 16, 16}, "wholly outside the image, before the origin");
    }
    if (cls == "cv::TermCriteria") {
        for (double count : {double(INT_MAX), 0.0, -1.0}) add({cv::TermCriteria::COUNT, count, 0.01}, "count only");
        for (double eps : {kNaN, kInf, 0.0, -1.0}) add({cv::TermCriteria::EPS, 10, eps}, "epsilon only");
    }
}

// The special values of a position of type `type` named `name`; a bool is
// flipped from `benign` where that is known, else given both values.
std::vector<Special> specialsOf(const Values& values, const Type& type, const std::string& rawName,
                                std::optional<double> benign) {
    const std::string name = stripped(rawName);
    std::vector<Special> out;
    switch (type.kind) {
        case Kind::Integer:
        case Kind::Enumeration:
            for (const Named& n : kIntegers) out.push_back(numberSpecial(type, n.v, std::string("int64 ") + n.name));
            return out;
        case Kind::Floating:
            for (const Named& n : kReals) out.push_back(numberSpecial(type, n.v, std::string("double ") + n.name));
            return out;
        case Kind::Boolean:
            if (!benign || *benign == 0) out.push_back(numberSpecial(type, 1, "logical true"));
            if (!benign || *benign != 0) out.push_back(numberSpecial(type, 0, "logical false"));
            return out;
        case Kind::String:
            for (const NamedText& s : specialTexts()) {
                const std::string text = s.text;
                out.push_back({std::string("string: ") + s.what,
                               [text](Maker&) { return Input{HArray::str(text), "string \"" + printable(text) + "\""}; }});
            }
            return out;
        default: break;
    }
    if (type.kind == Kind::Object && !type.pointer) {
        compositeSpecials(values, type.name, name, false, out);
        return out;
    }
    if (type.kind != Kind::Vector || isMatrix(type.name)) return out;
    // Host-side arrays: empty, and one special element.
    const std::string e = type.name;
    out.push_back({e + " array, empty", [e](Maker& m) { return m.emptyVector(e); }});
    if (values.tables().find("V/" + e + "/createByData") != nullptr) {
        if (e == "bool") {
            out.push_back({e + " array of one: true", [e](Maker& m) { return m.numberVector(e, {1}); }});
            return out;
        }
        const bool real = e == "float" || e == "double";
        for (const Named& n : real ? std::vector<Named>(std::begin(kReals), std::end(kReals))
                                   : std::vector<Named>(std::begin(kIntegers), std::end(kIntegers))) {
            const double v = n.v;
            out.push_back({e + " array of one: " + n.name, [e, v](Maker& m) { return m.numberVector(e, {v}); }});
        }
    } else if (e == "std::string") {
        for (const NamedText& s : specialTexts()) {
            const std::string text = s.text;
            out.push_back({std::string("string array of one: ") + s.what, [text](Maker& m) {
                               return m.elementVector("std::string", 1, [&](std::size_t) {
                                   return Input{HArray::str(text), "string \"" + printable(text) + "\""};
                               });
                           }});
        }
    } else {
        std::vector<Special> elements;
        compositeSpecials(values, e, "", true, elements);
        for (const Special& s : elements) {
            const auto make = s.make;
            out.push_back({e + " array of one: " + s.what,
                           [e, make](Maker& m) { return m.elementVector(e, 1, [&](std::size_t) { return make(m); }); }});
        }
    }
    return out;
}

// The special values of a planned position.
std::vector<Special> specialsAt(const Values& values, const Values::Position& pos) {
    const Key& key = values.tables().keys[pos.key];
    if (pos.param < 0) return specialsOf(values, key.memberType, key.member, std::nullopt);
    const std::size_t i = static_cast<std::size_t>(pos.param);
    std::optional<double> benign;
    if (key.params[i].kind == Kind::Boolean) benign = benignNumber(key, i);
    return specialsOf(values, key.params[i], nameOf(key, i), benign);
}

// The smallest accepted count that reaches input `at` (0-based); -1 where
// none does.
int countReaching(const Key& key, std::size_t at) {
    for (int c : key.counts)
        if (static_cast<std::size_t>(c) > at) return c;
    return -1;
}

}  // namespace

// ---- planning -----------------------------------------------------------------------------------

const Values::Composite* Values::composite(const std::string& cls) const {
    const auto it = composites_.find(cls);
    return it == composites_.end() ? nullptr : &it->second;
}

Values::Values(const Tables& t, const std::vector<std::size_t>& probed) : t_(t) {
    // The number constructors of the value classes: the one with the most
    // components, numbers rather than nested objects where both give as
    // many.
    std::function<bool(const std::string&, int)> build = [&](const std::string& cls, int depth) {
        if (composites_.count(cls)) return true;
        if (depth > 2 || !valueClass(cls)) return false;
        const auto it = t.producers.find(cls);
        if (it == t.producers.end()) return false;
        std::optional<Composite> best;
        std::size_t bestNested = 0;
        for (const Producer& p : it->second) {
            const Key& k = t.keys[p.key];
            if (p.way != Producer::Construct || k.scope != cls || k.params.empty() || k.counts.empty() ||
                k.counts.back() != static_cast<int>(k.params.size()))
                continue;
            Composite c;
            c.key = p.key;
            std::size_t nested = 0;
            bool ok = true;
            for (std::size_t i = 0; i < k.params.size() && ok; ++i) {
                const Type& pt = k.params[i];
                if (isNumber(pt)) {
                    c.parts.push_back("");
                    c.components.push_back({pt, nameOf(k, i)});
                } else if (pt.kind == Kind::Object && !pt.pointer && pt.name != cls && build(pt.name, depth + 1)) {
                    c.parts.push_back(pt.name);
                    for (const Component& inner : composites_.at(pt.name).components)
                        c.components.push_back({inner.type, nameOf(k, i) + "." + stripped(inner.name)});
                    ++nested;
                } else {
                    ok = false;
                }
            }
            if (!ok) continue;
            if (!best || c.components.size() > best->components.size() ||
                (c.components.size() == best->components.size() && nested < bestNested)) {
                best = c;
                bestNested = nested;
            }
        }
        if (!best) return false;
        composites_[cls] = *best;
        return true;
    };
    for (const auto& [cls, row] : t.classes) build(cls, 0);

    probed_.insert(probed.begin(), probed.end());
    for (std::size_t k : probed) planCall(k);
    // Settings: each class with main methods that a recipe makes, where a
    // probed key is among its setters, members, factories or mains.
    for (const auto& [cls, row] : t.classes) {
        if (row.id == 0 || mainsOf(cls).empty()) continue;
        for (const Recipe& r : recipesFor(t, cls))
            if (r.cls == cls && r.key != kOrdinaryImage) {
                planSettings(cls, r);
                break;
            }
    }
    std::set<std::size_t> planned;
    for (const Plan& p : plans_) planned.insert(p.key);
    keys_ = planned.size();
}

std::vector<std::string> Values::basesOf(const std::string& cls) const {
    std::vector<std::string> out;
    const auto row = t_.classes.find(cls);
    if (row == t_.classes.end()) return out;
    for (const auto& [name, r] : t_.classes)
        if (std::find(r.derived.begin(), r.derived.end(), row->second.id) != r.derived.end()) out.push_back(name);
    return out;
}

// The main methods of a class (its own and its bases'), one overload each
// in kMainOrder: the one that needs no objects but arrays and values, then
// the fewest arrays of arrays, then the fewest parameters.
std::vector<std::size_t> Values::mainsOf(const std::string& cls) const {
    std::vector<std::string> owners = basesOf(cls);
    owners.insert(owners.begin(), cls);
    std::vector<std::size_t> out;
    for (const char* main : kMainOrder) {
        std::ptrdiff_t best = -1;
        std::tuple<int, int, std::size_t> bestRank{};
        for (const std::string& owner : owners) {
            const auto it = t_.methodsOf.find(owner);
            if (it == t_.methodsOf.end()) continue;
            for (std::size_t k : it->second) {
                const Key& key = t_.keys[k];
                if (key.member != main || key.counts.empty()) continue;
                int objects = 0, arrays = 0;
                for (std::size_t i = 0; i < key.params.size(); ++i) {
                    const Type& p = key.params[i];
                    if (p.kind == Kind::Object && !isArray(p) && composite(p.name) == nullptr) ++objects;
                    if (ofArrays(key, i)) ++arrays;
                }
                const std::tuple<int, int, std::size_t> rank{objects, arrays, key.params.size()};
                if (best < 0 || rank < bestRank) {
                    best = static_cast<std::ptrdiff_t>(k);
                    bestRank = rank;
                }
            }
        }
        if (best >= 0) out.push_back(static_cast<std::size_t>(best));
    }
    return out;
}

std::size_t Values::specialCount(const Position& p) const { return specialsAt(*this, p).size(); }

bool Values::prepares(const std::string& member) { return isPreparing(member); }

void Values::callBenignly(Trial& trial, const Key& k, const Input& self, const std::string& owner) const {
    Maker m(trial, *this, scenes().front());
    m.owner = owner;
    m.callMain(k, self);
}

namespace {

// Whether a key's arrays (up to the largest accepted count) take the
// scene: then its cases are crossed with every scene.
bool takesScene(const Key& key, std::size_t self) {
    const int most = key.counts.empty() ? 0 : key.counts.back();
    for (std::size_t i = 0; i < key.params.size() && static_cast<int>(self + i) < most; ++i) {
        const Type& p = key.params[i];
        if (!isArray(p)) continue;
        const bool input = p.kind == Kind::Vector ? !p.reference : isProxy(p.name) ? p.name != "cv::_OutputArray" : !p.reference;
        if (!input) continue;
        // A named array the same in every scene does not.
        const std::string cls = isProxy(p.name) ? p.name : "cv::_InputArray";
        const bool arrays = ofArrays(key, i) || p.kind == Kind::Vector;
        std::set<std::string> seen;
        for (const Scene& s : scenes()) {
            const auto named = namedArray(key.text, "", cls, nameOf(key, i), true, arrays, s);
            seen.insert(named ? named->what : "the scene");
        }
        if (seen.size() > 1 || seen.count("the scene")) return true;
    }
    return false;
}

}  // namespace

void Values::addPlan(Plan p) {
    if (!probed_.count(p.key)) return;  // a settings plan goes with its target key
    const int recipes = std::max<int>(1, static_cast<int>(p.recipes.size()));
    for (int r = 0; r < recipes; ++r)
        for (int s = 0; s < p.scenes; ++s) {
            // The call with every input benign, then each special value.
            if (p.kind == Plan::Call || p.positions.empty()) p.cases.push_back({s, r, -1, -1});
            for (std::size_t j = 0; j < p.positions.size(); ++j) {
                const std::size_t n = specialCount(p.positions[j]);
                for (std::size_t k = 0; k < n; ++k) p.cases.push_back({s, r, static_cast<int>(j), static_cast<int>(k)});
            }
        }
    if (p.cases.empty()) return;
    ends_.push_back((ends_.empty() ? 0 : ends_.back()) + p.cases.size());
    plans_.push_back(std::move(p));
}

void Values::planCall(std::size_t k) {
    const Key& key = t_.keys[k];
    if (key.counts.empty()) return;
    if (key.family != Family::Function && key.family != Family::StaticMethod && key.family != Family::Method &&
        key.family != Family::Constructor)
        return;
    Plan p;
    p.kind = Plan::Call;
    p.key = k;
    p.self = key.family == Family::Method ? 1 : 0;
    for (std::size_t i = 0; i < key.params.size(); ++i)
        if (static_cast<int>(p.self + i) < key.counts.back() && specialCount({k, static_cast<std::ptrdiff_t>(i)}) > 0)
            p.positions.push_back({k, static_cast<std::ptrdiff_t>(i)});
    bool scene = takesScene(key, p.self);
    if (p.self) {
        p.recipes = recipesFor(t_, key.scope);
        for (const Recipe& r : p.recipes) {
            if (r.key == kOrdinaryImage) scene = true;
            // A main method runs after the ones that prepare its object.
            std::vector<std::size_t> first;
            if (isMain(key.member) && !isPreparing(key.member))
                for (std::size_t m : mainsOf(r.cls))
                    if (isPreparing(t_.keys[m].member)) first.push_back(m);
            p.prerequisites.push_back(first);
        }
    }
    p.scenes = scene ? static_cast<int>(scenes().size()) : 1;
    addPlan(std::move(p));
}

void Values::planSettings(const std::string& cls, const Recipe& recipe) {
    const std::vector<std::size_t> mains = mainsOf(cls);
    bool scene = false;
    for (std::size_t m : mains) scene |= takesScene(t_.keys[m], 1);
    const int sceneCount = scene ? static_cast<int>(scenes().size()) : 1;
    auto plan = [&](Plan::Kind kind, std::size_t key) {
        Plan p;
        p.kind = kind;
        p.key = key;
        p.cls = cls;
        p.recipes = {recipe};
        p.mains = mains;
        p.scenes = sceneCount;
        return p;
    };
    // The main methods alone, about the key that makes the object.
    addPlan(plan(Plan::Setter, recipe.factory >= 0 ? static_cast<std::size_t>(recipe.factory) : recipe.key));

    std::vector<std::string> owners = basesOf(cls);
    owners.insert(owners.begin(), cls);
    // Setters and data member writes.
    for (const std::string& owner : owners) {
        if (const auto it = t_.methodsOf.find(owner); it != t_.methodsOf.end())
            for (std::size_t k : it->second) {
                const Key& key = t_.keys[k];
                if (!isSetter(key.member) || key.counts.empty()) continue;
                Plan p = plan(Plan::Setter, k);
                for (std::size_t i = 0; i < key.params.size(); ++i)
                    if (static_cast<int>(1 + i) < key.counts.back() && specialCount({k, static_cast<std::ptrdiff_t>(i)}) > 0)
                        p.positions.push_back({k, static_cast<std::ptrdiff_t>(i)});
                if (!p.positions.empty()) addPlan(std::move(p));
            }
        for (std::size_t k = 0; k < t_.keys.size(); ++k) {
            const Key& key = t_.keys[k];
            if (key.family != Family::Set || key.scope != owner || key.counts.empty()) continue;
            if (specialCount({k, -1}) == 0) continue;
            Plan p = plan(Plan::Member, k);
            p.positions.push_back({k, -1});
            addPlan(std::move(p));
        }
    }
    // Factory arguments, and the members of parameter structs one at a time.
    std::vector<std::pair<std::size_t, std::ptrdiff_t>> factories;  // key, adaptor
    auto direct = [&](const std::string& c, std::ptrdiff_t adaptor) {
        const auto it = t_.producers.find(c);
        if (it == t_.producers.end()) return;
        for (const Producer& p : it->second) {
            const Key& k = t_.keys[p.key];
            const bool emptyPointer = p.way == Producer::Construct && k.scope.rfind("cv::Ptr<", 0) == 0;
            if ((p.way == Producer::Construct && !emptyPointer) || p.way == Producer::Factory)
                if (!k.counts.empty()) factories.push_back({p.key, adaptor});
        }
    };
    direct(cls, -1);
    if (const auto it = t_.producers.find(cls); it != t_.producers.end())
        for (const Producer& p : it->second)
            if (p.way == Producer::Adaptor && !t_.keys[p.key].params.empty())
                direct(t_.keys[p.key].params[0].name, static_cast<std::ptrdiff_t>(p.key));
    for (const auto& [f, adaptor] : factories) {
        const Key& key = t_.keys[f];
        Plan p = plan(Plan::FactoryArgument, f);
        p.factory = static_cast<std::ptrdiff_t>(f);
        p.adaptor = adaptor;
        for (std::size_t i = 0; i < key.params.size(); ++i) {
            if (static_cast<int>(i) >= key.counts.back()) continue;
            if (specialCount({f, static_cast<std::ptrdiff_t>(i)}) > 0) {
                p.positions.push_back({f, static_cast<std::ptrdiff_t>(i)});
                continue;
            }
            const Type& s = key.params[i];
            if (s.kind != Kind::Object || isArray(s) || composite(s.name) != nullptr) continue;
            // A parameter struct: made by its own recipe, one member set.
            std::optional<Recipe> made;
            for (const Recipe& r : recipesFor(t_, s.name))
                if (r.cls == s.name && r.key != kOrdinaryImage) {
                    made = r;
                    break;
                }
            if (!made) continue;
            for (std::size_t m = 0; m < t_.keys.size(); ++m) {
                const Key& member = t_.keys[m];
                if (member.family != Family::Set || member.scope != s.name || member.counts.empty()) continue;
                if (specialCount({m, -1}) == 0) continue;
                Plan q = plan(Plan::StructMember, m);
                q.factory = static_cast<std::ptrdiff_t>(f);
                q.adaptor = adaptor;
                q.structParam = static_cast<std::ptrdiff_t>(i);
                q.recipes = {*made};
                q.positions.push_back({m, -1});
                addPlan(std::move(q));
            }
        }
        if (!p.positions.empty()) addPlan(std::move(p));
    }
}

const Values::Plan& Values::planOf(std::size_t n, std::size_t* index) const {
    const std::size_t i = static_cast<std::size_t>(std::upper_bound(ends_.begin(), ends_.end(), n) - ends_.begin());
    *index = n - (i == 0 ? 0 : ends_[i - 1]);
    return plans_.at(i);
}

const Key& Values::keyOf(std::size_t n) const {
    std::size_t index = 0;
    return t_.keys[planOf(n, &index).key];
}

// ---- one trial ----------------------------------------------------------------------------------


std::string Values::describe(std::size_t n) const {
    std::size_t index = 0;
    const Plan& p = planOf(n, &index);
    const Case& c = p.cases.at(index);
    const Key& key = t_.keys[p.key];
    std::string what = scenes()[static_cast<std::size_t>(c.scene)].what;
    if (p.scenes == 1) what = "no scene";
    if (p.kind != Plan::Call) what += "; object " + p.cls;
    else if (!p.recipes.empty()) what += "; object " + p.recipes[static_cast<std::size_t>(c.recipe)].cls;
    if (c.position >= 0) {
        const Position& pos = p.positions[static_cast<std::size_t>(c.position)];
        const std::vector<Special> s = specialsAt(*this, pos);
        const std::string where = pos.param < 0 ? key.member : nameOf(key, static_cast<std::size_t>(pos.param));
        switch (p.kind) {
            case Plan::Call: what += "; " + where; break;
            case Plan::Setter: what += "; set " + key.member + " " + where; break;
            case Plan::Member: what += "; member " + key.member; break;
            case Plan::FactoryArgument: what += "; factory " + key.text + " " + where; break;
            case Plan::StructMember:
                what += "; " + key.scope + " member " + key.member + " to " + t_.keys[static_cast<std::size_t>(p.factory)].text;
                break;
        }
        what += ": " + s.at(static_cast<std::size_t>(c.special)).what;
    } else if (p.kind != Plan::Call) {
        what += "; the main methods alone";
    } else {
        what += "; every input benign";
    }
    if (p.kind != Plan::Call) {
        std::string mains;
        for (std::size_t m : p.mains) mains += (mains.empty() ? "" : ", ") + t_.keys[m].member;
        what += "; then " + mains;
    }
    return what;
}

// Names of counts of work: iterations, attempts, levels, octaves, a radius;
// and sizes of work: the pixels a warper projects one by one to find its
// region (src_size, dst_size), the rows and columns the circle grid finder
// grows its grid by, the thresholds from minThreshold to maxThreshold the
// blob detector applies, and the point pairs a Guil detector's angle
// tolerance matches (all of them from 360 degrees on, as many as its
// buffers hold).
bool Values::countsWork(std::size_t n) const {
    std::size_t index = 0;
    const Plan& p = planOf(n, &index);
    const Case& c = p.cases.at(index);
    if (c.position < 0) return false;
    const Position& pos = p.positions[static_cast<std::size_t>(c.position)];
    const Key& key = t_.keys[pos.key];
    const std::string what = specialsAt(*this, pos).at(static_cast<std::size_t>(c.special)).what;
    std::string name = (pos.param < 0 ? key.member : nameOf(key, static_cast<std::size_t>(pos.param))) + " " + key.member;
    // A value object's huge component names itself ("maxCount huge").
    const std::size_t colon = what.rfind(": ");
    if (colon != std::string::npos && what.find(" huge", colon) != std::string::npos) name += " " + what.substr(colon);
    std::string lower;
    for (char ch : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // Criteria of every type bit, COUNT among them, that stop at INT_MAX.
    if (startsWith(what, "cv::TermCriteria (INT_MAX, INT_MAX,")) return true;
    static const char* const kHuge[] = {" huge", "2^3", "inf", "1e3", "INT_MAX", "65536"};
    struct SizeOfWork {
        const char *key, *name;  // text of the key, word of the name
    };
    static const SizeOfWork kSizes[] = {{"Warper", "src_size"},       {"Warper", "dst_size"},
                                        {"findCirclesGrid", "patternsize"}, {"", "maxthreshold"},
                                        {"GeneralizedHoughGuil", "angleepsilon"}};
    const bool huge = std::any_of(std::begin(kHuge), std::end(kHuge), [&](const char* h) { return what.find(h) != std::string::npos; });
    for (const SizeOfWork& w : kSizes)
        if (huge && key.text.find(w.key) != std::string::npos && lower.find(w.name) != std::string::npos) return true;
    static const char* const kWords[] = {"iter",  "attempt", "level",     "octave", "radius", "maxcount", "epoch",
                                         "kfold", "weak",    "features", "evolution", "tilt",  "window"};
    if (std::none_of(std::begin(kWords), std::end(kWords), [&](const char* w) { return lower.find(w) != std::string::npos; }))
        return false;
    // Counts of 31 and more; of criteria, a count of INT_MAX they stop at.
    if (startsWith(what, "cv::TermCriteria (1, INT_MAX,") || startsWith(what, "cv::TermCriteria (3, INT_MAX,")) return true;
    if (what.find(" huge") != std::string::npos) return !startsWith(what, "cv::TermCriteria");
    for (const Named& i : kIntegers)
        if (i.v >= 31 && what.size() >= std::strlen(i.name) && what.compare(what.size() - std::strlen(i.name), std::string::npos, i.name) == 0 &&
            what.find(std::string("-") + i.name) == std::string::npos)
            return true;
    return false;
}

void Values::run(Trial& trial, std::size_t n) const {
    std::size_t index = 0;
    const Plan& p = planOf(n, &index);
    const Case& c = p.cases.at(index);
    const Key& key = t_.keys[p.key];
    const std::string what = describe(n);
    describeCase(what);
    note("case %s", what.c_str());

    std::optional<Special> special;
    std::ptrdiff_t param = -1;
    if (c.position >= 0) {
        const Position& pos = p.positions[static_cast<std::size_t>(c.position)];
        param = pos.param;
        special = specialsAt(*this, pos).at(static_cast<std::size_t>(c.special));
    }
    Maker m(trial, *this, scenes()[static_cast<std::size_t>(c.scene)]);
    const Special* s = special ? &*special : nullptr;

    // The count of `k` that reaches parameter `at` after `self` inputs.
    auto count = [&](const Key& k, std::size_t self, std::ptrdiff_t at) {
        return at < 0 ? k.counts.front() : countReaching(k, self + static_cast<std::size_t>(at));
    };
    auto mains = [&](const Input& self) {
        for (std::size_t k : p.mains) {
            const Key& main = t_.keys[k];
            // Frames follow one another: apply learns from the first and
            // then meets the second, update tracks into the second.
            if (main.member == "apply") {
                m.frameOffset = 0;
                m.callMain(main, self);
                m.frameOffset = 1;
                m.callMain(main, self);
            } else {
                m.frameOffset = main.member == "update" ? 1 : 0;
                m.callMain(main, self);
            }
            m.frameOffset = 0;
        }
    };
    auto made = [&](const CallResult& r, Input* object) {
        if (!r.ok() || !isHandle(r.outputs[0])) return false;
        *object = {r.outputs[0], "the object made"};
        if (p.adaptor >= 0) {
            const CallResult got = trial.call(t_.keys[static_cast<std::size_t>(p.adaptor)], {*object});
            if (!got.ok() || !isHandle(got.outputs[0])) return false;
            *object = {got.outputs[0], p.cls + " made by the factory"};
        }
        m.prepare(*object, p.cls, -1);
        return true;
    };

    switch (p.kind) {
        case Plan::Call: {
            std::vector<Input> in;
            if (p.self) {
                Input self;
                if (!p.recipes.empty()) m.owner = p.recipes[static_cast<std::size_t>(c.recipe)].cls;
                if (!p.recipes.empty() && m.byRecipe(p.recipes[static_cast<std::size_t>(c.recipe)], &self)) {
                    m.prepare(self, m.owner, -1);
                    for (std::size_t k : p.prerequisites[static_cast<std::size_t>(c.recipe)]) m.callMain(t_.keys[k], self);
                } else {
                    if (!p.recipes.empty()) note("the recipe made nothing: any %s instead", key.scope.c_str());
                    self = trial.object(key.scope, 0, false);
                }
                in.push_back(self);
            }
            const int n = count(key, p.self, param);
            if (n < 0) return;
            const std::vector<Input> rest = m.inputs(key, n, p.self, param, s);
            in.insert(in.end(), rest.begin(), rest.end());
            trial.call(key, in);
            return;
        }
        case Plan::Setter:
        case Plan::Member: {
            Input self;
            m.owner = p.cls;
            if (!m.byRecipe(p.recipes.front(), &self)) {
                note("no %s made: no main method to call", p.cls.c_str());
                return;
            }
            m.prepare(self, p.cls, static_cast<std::ptrdiff_t>(p.key));
            if (s != nullptr && p.kind == Plan::Member) {
                trial.call(key, {self, s->make(m)});
            } else if (s != nullptr) {
                const int n = count(key, 1, param);
                if (n < 0) return;
                std::vector<Input> in{self};
                const std::vector<Input> rest = m.inputs(key, n, 1, param, s);
                in.insert(in.end(), rest.begin(), rest.end());
                trial.call(key, in);
            }
            mains(self);
            return;
        }
        case Plan::FactoryArgument: {
            m.owner = p.cls;
            const int n = count(key, 0, param);
            if (n < 0) return;
            Input object;
            if (!made(trial.call(key, m.inputs(key, n, 0, param, s)), &object)) {
                note("the factory made nothing: no main method to call");
                return;
            }
            mains(object);
            return;
        }
        case Plan::StructMember: {
            m.owner = p.cls;
            Input params;
            if (!m.byRecipe(p.recipes.front(), &params)) {
                note("no %s made", key.scope.c_str());
                return;
            }
            if (s != nullptr) trial.call(key, {params, s->make(m)});
            const Key& factory = t_.keys[static_cast<std::size_t>(p.factory)];
            const int n = count(factory, 0, p.structParam);
            if (n < 0) return;
            const Special theStruct{"the parameter struct", [params](Maker&) { return params; }};
            Input object;
            if (!made(trial.call(factory, m.inputs(factory, n, 0, p.structParam, &theStruct)), &object)) {
                note("the factory made nothing: no main method to call");
                return;
            }
            mains(object);
            return;
        }
    }
}

}  // namespace probe::detail
