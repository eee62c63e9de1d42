// The unit that precompiles the suites' shared header (see tests/CMakeLists.txt).
