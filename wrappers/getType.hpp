// getType: the image library's element depth and type codes for the host.
//
// Each static getter gives the value of the type macro its name follows
// ("getCV_8UC3" gives CV_8UC3). The computed codes use 32-bit wrapping
// arithmetic, so every int argument has a defined result, as the macros have
// for the arguments they are meant for.
#pragma once

#include <opencv2/core.hpp>

// Stateless: the getters without arguments return a macro's value, and those that take a channel
// count compute the code in makeType. A code holds the depth in its low bits and the channel count
// less one above them.
class getType {
public:
    getType() {}

    static int getCV_CN_MAX() { return CV_CN_MAX; }
    static int getCV_CN_SHIFT() { return CV_CN_SHIFT; }
    static int getCV_DEPTH_MAX() { return CV_DEPTH_MAX; }
    static int getCV_8U() { return CV_8U; }
    static int getCV_8S() { return CV_8S; }
    static int getCV_16U() { return CV_16U; }
    static int getCV_16S() { return CV_16S; }
    static int getCV_32S() { return CV_32S; }
    static int getCV_32F() { return CV_32F; }
    static int getCV_64F() { return CV_64F; }
    static int getCV_16F() { return CV_16F; }
    static int getCV_MAT_DEPTH_MASK() { return CV_MAT_DEPTH_MASK; }
    // Drops the channel bits: CV_8UC3 is 16, and 16 & 7 gives 0, which is CV_8U.
    static int getCV_MAT_DEPTH(int flags) { return flags & CV_MAT_DEPTH_MASK; }
    // The depth is masked first so that its higher bits cannot spill into the channel count; a
    // depth of 8 counts as 0.
    static int getCV_MAKETYPE(int depth, int cn) { return makeType(depth & CV_MAT_DEPTH_MASK, cn); }


    static int getCV_8UC1() { return CV_8UC1; }
    static int getCV_8UC2() { return CV_8UC2; }
    static int getCV_8UC3() { return CV_8UC3; }
    static int getCV_8UC4() { return CV_8UC4; }
    // n is not checked against CV_CN_MAX. 3 gives 0 + 2 * 8 = 16, the same as getCV_8UC3, while 0
    // wraps round to -8, which is no valid type.
    static int getCV_8UC(int n) { return makeType(CV_8U, n); }

    static int getCV_8SC1() { return CV_8SC1; }
    static int getCV_8SC2() { return CV_8SC2; }
    static int getCV_8SC3() { return CV_8SC3; }
    static int getCV_8SC4() { return CV_8SC4; }
    static int getCV_8SC(int n) { return makeType(CV_8S, n); }

    static int getCV_16UC1() { return CV_16UC1; }
    static int getCV_16UC2() { return CV_16UC2; }
    static int getCV_16UC3() { return CV_16UC3; }
    static int getCV_16UC4() { return CV_16UC4; }
    // CV_16U is 2, so three channels give 2 + 16 = 18.
    static int getCV_16UC(int n) { return makeType(CV_16U, n); }

    static int getCV_16SC1() { return CV_16SC1; }
    static int getCV_16SC2() { return CV_16SC2; }
    static int getCV_16SC3() { return CV_16SC3; }
    static int getCV_16SC4() { return CV_16SC4; }
    static int getCV_16SC(int n) { return makeType(CV_16S, n); }

    static int getCV_32FC1() { return CV_32FC1; }
    static int getCV_32FC2() { return CV_32FC2; }
    static int getCV_32FC3() { return CV_32FC3; }
    static int getCV_32FC4() { return CV_32FC4; }
    // CV_32F is 5, so two channels give 5 + 8 = 13.
    static int getCV_32FC(int n) { return makeType(CV_32F, n); }

    static int getCV_32SC1() { return CV_32SC1; }
    static int getCV_32SC2() { return CV_32SC2; }
    static int getCV_32SC3() { return CV_32SC3; }
    static int getCV_32SC4() { return CV_32SC4; }
    static int getCV_32SC(int n) { return makeType(CV_32S, n); }

    static int getCV_64FC1() { return CV_64FC1; }
    static int getCV_64FC2() { return CV_64FC2; }
    static int getCV_64FC3() { return CV_64FC3; }
    static int getCV_64FC4() { return CV_64FC4; }
    // CV_64F is 6, so four channels give 6 + 24 = 30.
    static int getCV_64FC(int n) { return makeType(CV_64F, n); }

    static int getCV_16FC1() { return CV_16FC1; }
    static int getCV_16FC2() { return CV_16FC2; }
    static int getCV_16FC3() { return CV_16FC3; }
    static int getCV_16FC4() { return CV_16FC4; }
    // With one channel the code equals the depth itself, here 7.
    static int getCV_16FC(int n) { return makeType(CV_16F, n); }

private:
    // depth + (cn - 1) * 8, modulo 2^32.
    static int makeType(int depth, int cn) {
        // Signed overflow would be undefined for a large or negative cn, so the sum is formed in
        // unsigned and converted back at the end. `depth` is added as it is, so callers pass one
        // that already lies within the mask.
        return static_cast<int>(static_cast<unsigned>(depth) +
                                (static_cast<unsigned>(cn) - 1u) * (1u << CV_CN_SHIFT));
    }
};
