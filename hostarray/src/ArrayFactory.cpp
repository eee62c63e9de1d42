#include "quilix/data/ArrayFactory.hpp"

namespace quilix::data {

ArrayFactory::ArrayFactory() {
    QX_HOST_FN(fcn, CreateFactory, CREATE_FACTORY);
    impl::ArrayFactoryImpl* f = nullptr;
    detail::throwIfError(fcn(&f), {});
    impl_ = std::shared_ptr<impl::ArrayFactoryImpl>(f, detail::FactoryDeleter{});
}

StructArray ArrayFactory::createStructArray(std::vector<std::size_t> dims, std::vector<std::string> fieldNames) {
    QX_HOST_FN(fcn, CreateNameList, CREATE_NAME_LIST);
    NameList names(fcn(fieldNames.size()));
    QX_HOST_FN(fcn2, AddFieldName, ADD_FIELD_NAME);
    for (const std::string& name : fieldNames) fcn2(names.handle(), name.data(), name.size());
    QX_HOST_FN(fcn3, CreateStructArray, CREATE_STRUCT_ARRAY);
    impl::ArrayImpl* a = nullptr;
    detail::throwIfError(fcn3(impl_.get(), dims.data(), dims.size(), names.handle(), &a), {});
    return StructArray(detail::AdoptTag{}, a);
}

void ArrayFactory::throwRowMajorUnsupported() {
    throw detail::HostException<ExceptionType::FeatureNotSupported>(std::string("Row-major buffers require ") +
                                                                      detail::rowMajorReleaseName());
}

}  // namespace quilix::data
