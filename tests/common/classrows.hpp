// The class table's rows as the library is built from them, read at run
// time (QX_CLASS_TABLE, with the tables library's reader): a class's row and
// identifier by name; and a handle relabelled with another class.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tables/ClassTable.hpp"
#include "common/libtest.hpp"

namespace records {

using testhost::HandleFields;
using testhost::HArray;
using testhost::readHandle;

using ClassRow = quilix::tables::ClassRow;

inline const std::vector<ClassRow>& classTable() {
    static const auto* table = new quilix::tables::ClassTable(quilix::tables::readClassTable(QX_CLASS_TABLE));
    return table->rows;
}

inline const ClassRow* rowOf(const std::string& name) {
    for (const ClassRow& r : classTable())
        if (r.name == name) return &r;
    return nullptr;
}
inline const ClassRow* rowOf(std::uint32_t id) {
    for (const ClassRow& r : classTable())
        if (r.id == id) return &r;
    return nullptr;
}
inline std::uint32_t idOf(const std::string& name) {
    const ClassRow* r = rowOf(name);
    EXPECT_NE(r, nullptr) << name;
    return r ? r->id : 0;
}

// The handle `h` under class `id`, its holder's class id + 1; without its
// holder unless `keepHolder`.
inline HArray labelled(const HArray& h, std::uint32_t id, bool keepHolder) {
    HandleFields f = readHandle(h);
    f.classID = id;
    f.sharedPtrClassID = id + 1;
    if (!keepHolder) f.sharedPtrAddress = 0;
    return testhost::makeHandle(f);
}

}  // namespace records
