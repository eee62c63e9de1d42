#include "quilix/data/Array.hpp"

namespace quilix::data {

ArrayType Array::getType() const {
    QX_HOST_FN(fcn, GetType, GET_TYPE);
    int code = 0;
    detail::throwIfError(fcn(handle(), &code), {});
    return static_cast<ArrayType>(code);
}

std::vector<std::size_t> Array::getDimensions() const {
    QX_HOST_FN(fcn, GetDimensions, GET_DIMENSIONS);
    std::size_t count = 0;
    std::size_t* dims = nullptr;
    fcn(handle(), &count, &dims);
    return count ? std::vector<std::size_t>(dims, dims + count) : std::vector<std::size_t>{};
}

std::size_t Array::getNumberOfElements() const {
    QX_HOST_FN(fcn, GetNumberOfElements, GET_NUMBER_OF_ELEMENTS);
    return fcn(handle());
}

// A host that asks for a copy it could not make leaves nothing to write into.
void Array::unshare() {
    QX_HOST_FN(fcn, Unshare, UNSHARE);
    const bool soleHolder = pImpl_ && pImpl_.use_count() == 1;
    impl::ArrayImpl* copy = nullptr;
    if (!fcn(pImpl_.get(), soleHolder, &copy)) return;
    detail::requireMade(copy);
    pImpl_ = detail::adoptArray(copy);
}

ArrayElementRef<false> Array::operator[](std::size_t index) {
    unshare();
    QX_HOST_FN(fcn, CreateReference, CREATE_REFERENCE);
    detail::ReferenceImpl* r = nullptr;
    detail::throwIfError(fcn(handle(), index, &r), {});
    return ArrayElementRef<false>(r);
}

ArrayElementRef<true> Array::operator[](std::size_t index) const {
    QX_HOST_FN(fcn, CreateReference, CREATE_REFERENCE);
    detail::ReferenceImpl* r = nullptr;
    detail::throwIfError(fcn(handle(), index, &r), {});
    return ArrayElementRef<true>(r);
}

namespace detail {

Array getArray(ReferenceImpl* ref) {
    QX_HOST_FN(fcn, ReferenceGetArray, REFERENCE_GET_ARRAY);
    impl::ArrayImpl* a = nullptr;
    fcn(ref, &a);
    if (ref != nullptr) requireMade(a);
    return Array(a);
}

void setArray(ReferenceImpl* ref, const Array& value) {
    QX_HOST_FN(fcn, ReferenceSetArray, REFERENCE_SET_ARRAY);
    throwIfError(fcn(ref, value.handle()), {});
}

}  // namespace detail
}  // namespace quilix::data
