// The order of the interface's items and the tie to the key table: in every
// list of declarations the interface's items take the key table's order,
// and the written model, regrouped as the table groups its keys, must be
// the table line for line.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "document/Interface.hpp"

namespace bindgen::annotation {

class FunctionStatuses;
class HostNames;
class RecordAnnotations;

class TableOrder {
public:
    TableOrder(const Interface& in, const HostNames& names, const RecordAnnotations& records,
               const FunctionStatuses& functions)
        : in_(in), names_(names), records_(records), functions_(functions) {}

    // After the walk, before the function annotations are filled: the
    // interface's items in the table's order.
    void order();
    // Last: the document regrouped against the table (throws on any
    // mismatch); returns the class annotations with host-side arrays in the
    // table's order.
    std::vector<Id> tie();

private:
    struct Items;
    void itemRows();
    long rank(Id o) const;
    std::vector<std::string> regrouped(std::vector<Id>& classOrder);
    Items interfaceItems();
    void addItem(Items& items, Id o, const std::string& t, const std::vector<std::string>& nsStack,
                 const std::vector<Id>& classStack);
    void noteKeysWithoutRow(Id o, const std::string& t);
    bool annotatedInInterface(Id annotation) const;
    void check(const std::vector<std::string>& derived) const;

    const Interface& in_;
    const HostNames& names_;
    const RecordAnnotations& records_;
    const FunctionStatuses& functions_;

    // Each key's table row, and the first row of each class's keys.
    std::map<std::string, std::size_t> row_, groupRow_;
    // The table row an item's first key stands on: by the item's object, and
    // for functions by their status object.
    std::map<Id, std::size_t> itemRow_, functionRow_;
    // Keys of annotations outside the interface, of members that are not
    // settable and of classes that are not destructible; a function key may
    // repeat the key of a declaration in the interface.
    std::set<std::string> documentOnly_, functionOnly_, interfacePtKeys_;
};

}  // namespace bindgen::annotation
