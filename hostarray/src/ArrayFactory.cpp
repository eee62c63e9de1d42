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
    detail::NameListImpl* list = fcn(fieldNames.size());
    detail::requireMade(list);
    NameList names(list);
    QX_HOST_FN(fcn2, AddFieldName, ADD_FIELD_NAME);
    for (const std::string& name : fieldNames) fcn2(names.handle(), name.data(), name.size());
    QX_HOST_FN(fcn3, CreateStructArray, CREATE_STRUCT_ARRAY);
    impl::ArrayImpl* a = nullptr;
    detail::throwIfError(fcn3(impl_.get(), dims.data(), dims.size(), names.handle(), &a), {});
    return StructArray(detail::AdoptTag{}, a);
}

StructArray ArrayFactory::createStruct(std::vector<std::string> fieldNames, const std::vector<Array>& values) {
    StructArray s = createStructArray({1, 1}, fieldNames);
    QX_HOST_FN(fcn, CreateReference, CREATE_REFERENCE);
    QX_HOST_FN(fcn2, ReferenceAddField, REFERENCE_ADD_FIELD);
    for (std::size_t i = 0; i < fieldNames.size() && i < values.size(); ++i) {
        detail::ReferenceImpl* r = nullptr;
        detail::throwIfError(fcn(s.handle(), 0, &r), {});
        const ReferenceHolder ref = detail::adoptReference(r);
        detail::throwIfError(fcn2(ref.get(), fieldNames[i].data(), fieldNames[i].size()), {});
        detail::setArray(ref.get(), values[i]);
    }
    return s;
}

void ArrayFactory::throwRowMajorUnsupported() {
    throw detail::HostException<ExceptionType::FeatureNotSupported>(std::string("Row-major buffers require ") +
                                                                      detail::rowMajorReleaseName());
}

}  // namespace quilix::data
