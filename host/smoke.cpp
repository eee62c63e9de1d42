// Smoke program: loads the interface library through the stand-in host and
// makes a host-side array round trip through three passthroughs.
#include <cstdio>

#include "testhost/testhost.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: smoke LIBRARY\n");
        return 2;
    }
    try {
        testhost::Library lib(argv[1]);
        using testhost::HArray;
        HArray data = HArray::numeric<double>({1.5, 2.5, 3.5}, {1, 3});
        auto made = testhost::call(lib, "V/double/createByData", {&data});
        if (!made.ok()) throw std::runtime_error(made.errorId + ": " + made.errorMessage);
        auto back = testhost::call(lib, "V/double/convert", {&made.outputs[0]});
        auto gone = testhost::call(lib, "V/double/delete", {&made.outputs[0]});
        if (!back.ok() || back.outputs[0].values<double>() != std::vector<double>{1.5, 2.5, 3.5} ||
            gone.outputCalls + gone.errorCalls != 0)
            throw std::runtime_error("round trip through V/double failed");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "smoke: %s\n", e.what());
        return 1;
    }
    std::printf("smoke: ok\n");
    return 0;
}
