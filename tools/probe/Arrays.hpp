// Array arguments as both structured modes give them: how a proxy is made
// (the library's no-array, a number, a matrix or a vector of matrices made
// through the library's keys) and the deterministic matrices behind them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "Tables.hpp"
#include "Trial.hpp"

namespace probe::detail {

// One array argument: how its proxy is made and what it holds (the
// matrices are made only for the trial that uses them).
struct ArrayValue {
    enum How { Default, NoArray, Number, Matrix, Matrices } how = Default;
    std::string what;
    bool cheap = false;  // fails or returns fast: crossed with the integer sweeps
    std::function<std::vector<cv::Mat>()> make;
    double number = 0;  // Number: the proxy's value
};

std::string typeText(int type);
std::string sizeText(int rows, int cols);

// Uniform values in [0, 255), the same in every trial.
cv::Mat filled(int dims, const int* sizes, int type);
cv::Mat filled(int rows, int cols, int type);

ArrayValue matrixValue(std::string what, bool cheap, std::function<cv::Mat()> make);
ArrayValue matricesValue(std::string what, bool cheap, std::function<std::vector<cv::Mat>()> make);
ArrayValue noArrayValue(const std::string& cls);  // the proxy class's own empty proxy

// The proxy of class `cls` that `v` describes, made through the library's
// keys.
Input proxyInput(Trial& trial, const Tables& t, const std::string& cls, const ArrayValue& v);

// Parameter `param` of `key`: its name from the document ("parameter N"
// where it has none), and whether the declaration takes an array of arrays.
std::string nameOf(const Key& key, std::size_t param);
bool isMatrix(const std::string& cls);
// An array argument: a proxy, a matrix, or a vector of matrices.
bool isArray(const Type& t);
// A parameter's name without its leading '_' (as some declarations spell it).
std::string stripped(std::string name);
bool ofArrays(const Key& key, std::size_t param);

}  // namespace probe::detail
