// Minimal interface library for the test host's own tests. Its passthroughs
// use only get_function_ptr, as a real interface library would:
//   echo   - reports its inputs as outputs, then releases them
//   make   - reports one new double scalar (the input count) and releases
//            it and the inputs
//   fail   - reports an error, releases the inputs
//   silent - neither calls back nor releases anything
#include <cstring>

#include "quilix/data/HostAbi.hpp"

namespace {

using quilix::data::detail::FunctionType;
using quilix::data::impl::ArrayImpl;
namespace fn = quilix::data::detail::fn;
using Output = void (*)(void*, int, ArrayImpl**);
using Error = void (*)(void*, const char*, const char*);

template <class F>
F host(FunctionType t) {
    return reinterpret_cast<F>(get_function_ptr(static_cast<int>(t)));
}

void releaseAll(int n, ArrayImpl** in) {
    auto destroy = host<fn::DestroyArray>(FunctionType::DESTROY_ARRAY);
    for (int i = 0; i < n; ++i) destroy(in[i]);
}

void echo(void* ctx, Output out, int n, ArrayImpl** in, Error) {
    out(ctx, n, in);
    releaseAll(n, in);
}

void make(void* ctx, Output out, int n, ArrayImpl** in, Error err) {
    releaseAll(n, in);
    quilix::data::impl::ArrayFactoryImpl* f = nullptr;
    if (host<fn::CreateFactory>(FunctionType::CREATE_FACTORY)(&f) != 0) return err(ctx, "test:make", "no factory");
    const double value = n;
    ArrayImpl* a = nullptr;
    const int rc = host<fn::CreateScalar>(FunctionType::CREATE_SCALAR)(f, 3, &value, &a);
    host<fn::DestroyFactory>(FunctionType::DESTROY_FACTORY)(f);
    if (rc != 0) return err(ctx, "test:make", "no scalar");
    out(ctx, 1, &a);
    host<fn::DestroyArray>(FunctionType::DESTROY_ARRAY)(a);
}

void fail(void* ctx, Output, int n, ArrayImpl** in, Error err) {
    releaseAll(n, in);
    err(ctx, "test:fail", "deliberate failure");
}

void silent(void*, Output, int, ArrayImpl**, Error) {}

}  // namespace

extern "C" __attribute__((visibility("default"))) void* cppGetPassThrough(const char* key) {
    struct Entry {
        const char* key;
        void (*fn)(void*, Output, int, ArrayImpl**, Error);
    };
    static const Entry entries[] = {{"echo", echo}, {"make", make}, {"fail", fail}, {"silent", silent}};
    for (const auto& e : entries)
        if (std::strcmp(e.key, key) == 0) return reinterpret_cast<void*>(e.fn);
    return nullptr;
}
