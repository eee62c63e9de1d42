#include "document/TableOrder.hpp"

#include <algorithm>
#include <stdexcept>

#include "document/FunctionStatuses.hpp"
#include "document/HostNames.hpp"
#include "document/RecordAnnotations.hpp"
#include "match/Tables.hpp"

namespace bindgen::annotation {

using namespace clang;

namespace {

const std::vector<std::string> kFundamentalArrayOps = {"createBySize", "delete",  "createByData", "convert",
                                                       "append",       "removeLast", "getElem",   "setElem",
                                                       "updateQDA",    "isSameArray"};

}  // namespace

// The interface's items as the walk of the written model meets them: each
// namespace's class annotations and free-function keys, each class's member
// keys, and the fundamental arrays.
struct TableOrder::Items {
    struct Group {
        std::vector<Id> classes;
        std::vector<std::string> functions;
    };
    std::vector<std::string> nsOrder;  // in the order met
    std::map<std::string, Group> groups;
    std::map<Id, std::vector<std::string>> classKeys;  // by class object
    std::map<Id, Id> classOfAnnotation;
    std::vector<Id> fundamentals;

    Group& group(const std::string& n) {
        if (!groups.count(n)) nsOrder.push_back(n);
        return groups[n];
    }
};

// The table row an item's first key stands on, or none outside the
// interface: from the declarations the keys matched, not from the texts
// written, so that the order is settled before the function annotations
// are filled.
void TableOrder::itemRows() {
    const std::vector<std::string>& table = in_.table();
    for (std::size_t i = 0; i < table.size(); ++i) {
        row_.emplace(table[i], i);
        if (const KeyParts k = parseKey(table[i]); k.family != Family::F) groupRow_.emplace(k.scope, i);
    }
    std::map<const Decl*, std::size_t> declRow;
    for (const Match& m : in_.matches()) {
        if (!m.matched || !m.decl) continue;
        const Family f = m.key->family;
        if (f != Family::A && f != Family::MF && f != Family::F && f != Family::DMG) continue;
        const std::size_t r = row_.at(m.key->text);
        auto [it, fresh] = declRow.emplace(m.decl->getCanonicalDecl(), r);
        if (!fresh) it->second = std::min(it->second, r);
    }
    for (const Interface::Record& r : in_.records())
        if (in_.contains(r.rd))
            if (auto g = groupRow_.find(in_.text(r.rd)); g != groupRow_.end()) itemRow_[r.object] = g->second;
    for (const RecordAnnotations::Member& m : records_.members())
        if (auto it = declRow.find(m.d->getCanonicalDecl()); it != declRow.end()) itemRow_[m.object] = it->second;
    for (const FunctionStatuses::Function& f : functions_.functions())
        if (f.inInterface)
            if (auto it = declRow.find(f.fd->getCanonicalDecl()); it != declRow.end()) functionRow_[f.status] = it->second;
}

long TableOrder::rank(Id o) const {
    if (auto it = itemRow_.find(o); it != itemRow_.end()) return static_cast<long>(it->second);
    DocumentView& doc = in_.doc();
    const std::string& t = doc.typeName(o);
    if (t != "tarsk.ast.types.Method" && t != "tarsk.ast.Function") return -1;
    for (Id a : doc.children(o, "Annotations"))
        for (Id st : doc.children(a, "integrationStatus"))
            if (auto it = functionRow_.find(st); it != functionRow_.end()) return static_cast<long>(it->second);
    return -1;
}

// In every list of declarations, the places that hold items of the
// interface take those items in the order of the key table; everything
// else stays where the walk put it.
void TableOrder::order() {
    itemRows();
    DocumentView& doc = in_.doc();
    std::vector<std::pair<Id, const char*>> lists;
    doc.visit(
        [&](Id o) {
            const std::string& t = doc.typeName(o);
            if (t == "tarsk.ast.Namespace" || t == "tarsk.ast.Scope" || t == "tarsk.ast.source.CompilationUnit")
                lists.emplace_back(o, "Symbols");
            if (t == "tarsk.ast.types.ClassType" || t == "tarsk.ast.types.StructType") {
                lists.emplace_back(o, "Methods");
                lists.emplace_back(o, "Members");
            }
        },
        [](Id) {});
    for (const auto& [o, p] : lists) {
        std::vector<Id> items = doc.children(o, p);
        std::vector<std::size_t> slots;
        std::vector<std::pair<long, Id>> ranked;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (const long r = rank(items[i]); r >= 0) {
                slots.push_back(i);
                ranked.emplace_back(r, items[i]);
            }
        if (ranked.size() < 2) continue;
        std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        bool moved = false;
        for (std::size_t k = 0; k < slots.size(); ++k) {
            moved = moved || items[slots[k]] != ranked[k].second;
            items[slots[k]] = ranked[k].second;
        }
        if (moved) doc.reorder(o, p, items);
    }
}

std::vector<Id> TableOrder::tie() {
    std::vector<Id> classOrder;
    check(regrouped(classOrder));
    return classOrder;
}

bool TableOrder::annotatedInInterface(Id annotation) const {
    DocumentView& doc = in_.doc();
    for (Id st : doc.children(annotation, "integrationStatus"))
        if (doc.has(st, "inInterface")) return true;
    return false;
}

// The document's order regrouped as the key table groups it: the global
// namespace, then cv, then the other namespaces in document order; in each,
// its classes (in the order of their class annotations) and then its free
// functions; in each class its destructor key, its host-side array keys,
// and its constructor, method and member keys in document order, each read
// key followed by its write key where the member is settable; the
// fundamental arrays last. Every value comes from the written model; the
// result must be the table, line for line.
std::vector<std::string> TableOrder::regrouped(std::vector<Id>& classOrder) {
    DocumentView& doc = in_.doc();
    const Items items = interfaceItems();
    std::vector<std::string> ordered = items.nsOrder;
    std::stable_sort(ordered.begin(), ordered.end(), [](const std::string& a, const std::string& b) {
        auto r = [](const std::string& n) { return n.empty() ? 0 : n == "cv" ? 1 : 2; };
        return r(a) < r(b);
    });
    std::map<std::string, const Interface::Record*> byText;
    for (const Interface::Record& r : in_.records())
        if (in_.contains(r.rd)) byText[in_.text(r.rd)] = &r;
    std::vector<std::string> out;
    for (const std::string& n : ordered) {
        const Items::Group& g = items.groups.at(n);
        for (Id a : g.classes) {
            const std::string cls = parseKey(doc.textOf(a, "deallocatorPTKey")).scope;
            if (doc.has(a, "isDestructible")) out.push_back("D/" + cls);
            if (doc.has(a, "needArray")) {
                classOrder.push_back(a);
                for (const std::string& op : names_.arrayOps(byText.at(cls)->rd)) out.push_back("V/" + cls + "/" + op);
            }
            if (auto keys = items.classKeys.find(items.classOfAnnotation.at(a)); keys != items.classKeys.end())
                for (const std::string& k : keys->second) out.push_back(k);
        }
        for (const std::string& k : g.functions) out.push_back(k);
    }
    for (Id f : items.fundamentals)
        for (const std::string& op : kFundamentalArrayOps) out.push_back("V/" + doc.textOf(f, "cppElemType") + "/" + op);
    return out;
}

TableOrder::Items TableOrder::interfaceItems() {
    DocumentView& doc = in_.doc();
    Items items;
    std::vector<std::string> nsStack;
    std::vector<Id> classStack;
    doc.visit(
        [&](Id o) {
            const std::string& t = doc.typeName(o);
            if (t == "tarsk.ast.Namespace") nsStack.push_back(doc.textOf(o, "Name"));
            else if (t == "tarsk.ast.types.ClassType" || t == "tarsk.ast.types.StructType") classStack.push_back(o);
            else addItem(items, o, t, nsStack, classStack);
            noteKeysWithoutRow(o, t);
        },
        [&](Id o) {
            const std::string& t = doc.typeName(o);
            if (t == "tarsk.ast.Namespace") nsStack.pop_back();
            else if (t == "tarsk.ast.types.ClassType" || t == "tarsk.ast.types.StructType") classStack.pop_back();
        });
    return items;
}

// An annotation of the interface (in namespace `nsStack`, within the
// classes of `classStack`), or the build information's fundamental arrays.
void TableOrder::addItem(Items& items, Id o, const std::string& t, const std::vector<std::string>& nsStack,
                         const std::vector<Id>& classStack) {
    DocumentView& doc = in_.doc();
    auto ns = [&]() {
        std::string p;
        for (const std::string& n : nsStack) p += (p.empty() ? "" : "::") + n;
        return p;
    };
    if (t == "kxAnnotation.ClassAnnotation" && annotatedInInterface(o)) {
        items.group(ns()).classes.push_back(o);
        items.classOfAnnotation[o] = classStack.back();
    } else if (t == "kxAnnotation.FunctionAnnotation" && annotatedInInterface(o)) {
        const std::string k = doc.textOf(o, "ptKey");
        interfacePtKeys_.insert(k);
        if (k.rfind("F/", 0) == 0) items.group(ns()).functions.push_back(k);
        else items.classKeys[classStack.back()].push_back(k);
    } else if (t == "kxAnnotation.VariableAnnotation" && annotatedInInterface(o)) {
        items.classKeys[classStack.back()].push_back(doc.textOf(o, "getterPTKey"));
        if (doc.has(o, "isSettable")) items.classKeys[classStack.back()].push_back(doc.textOf(o, "setterPTKey"));
    } else if (t == "kxAnnotation.AbsolutePathBuildInfo") {
        items.fundamentals = doc.children(o, "fundamentalArrays");
    }
}

// Keys the document names without a row.
void TableOrder::noteKeysWithoutRow(Id o, const std::string& t) {
    DocumentView& doc = in_.doc();
    if (t == "kxAnnotation.FunctionAnnotation" && !annotatedInInterface(o)) {
        if (doc.has(o, "ptKey")) functionOnly_.insert(doc.textOf(o, "ptKey"));
    } else if (t == "kxAnnotation.VariableAnnotation") {
        if (!annotatedInInterface(o)) {
            if (doc.has(o, "getterPTKey")) documentOnly_.insert(doc.textOf(o, "getterPTKey"));
            if (doc.has(o, "setterPTKey")) documentOnly_.insert(doc.textOf(o, "setterPTKey"));
        } else if (!doc.has(o, "isSettable")) {
            documentOnly_.insert(doc.textOf(o, "setterPTKey"));
        }
    } else if (t == "kxAnnotation.ClassAnnotation" && annotatedInInterface(o) && !doc.has(o, "isDestructible")) {
        documentOnly_.insert(doc.textOf(o, "deallocatorPTKey"));
    }
}

void TableOrder::check(const std::vector<std::string>& derived) const {
    const std::vector<std::string>& table = in_.table();
    std::string rows;
    for (const std::string& k : documentOnly_)
        if (row_.count(k)) rows += "\n  " + k;
    for (const std::string& k : functionOnly_)
        if (row_.count(k) && !interfacePtKeys_.count(k)) rows += "\n  " + k;
    if (!rows.empty()) throw std::runtime_error("keys of the document that have no row are in the table:" + rows);
    if (derived == table) return;
    std::size_t i = 0;
    while (i < derived.size() && i < table.size() && derived[i] == table[i]) ++i;
    std::string msg = "the document's order regrouped is not the key table's: " + std::to_string(derived.size()) +
                      " keys for " + std::to_string(table.size()) + " rows; first difference at row " +
                      std::to_string(i + 1) + ":";
    for (std::size_t k = i; k < i + 5; ++k)
        msg += "\n  document: " + (k < derived.size() ? derived[k] : "-") +
               "\n  table:    " + (k < table.size() ? table[k] : "-");
    throw std::runtime_error(msg);
}

}  // namespace bindgen::annotation
