// The class annotator hands each hook of the model's walk to the part that
// annotates its kind, and runs the parts' phases in the order their results
// and the document's object order need:
//   Interface.cpp          the interface and the class annotations met;
//   Scopes.cpp             scopes and enumerations;
//   HostNames.cpp          host names, host-side arrays, build information;
//   RecordAnnotations.cpp  class, base-class and data-member contents;
//   FunctionStatuses.cpp   function statuses;
//   TableOrder.cpp         the items' order and the tie to the key table;
//   ClassComments.cpp      the documentation texts.
#include "document/ClassAnnotations.hpp"

#include "document/ClassComments.hpp"
#include "document/FunctionStatuses.hpp"
#include "document/HostNames.hpp"
#include "document/Interface.hpp"
#include "document/RecordAnnotations.hpp"
#include "document/Scopes.hpp"
#include "document/TableOrder.hpp"

namespace bindgen {

using namespace clang;
using namespace annotation;

struct ClassAnnotator::Impl {
    Interface in;
    ClassComments comments;
    Scopes scopes;
    HostNames names;
    RecordAnnotations records;
    FunctionStatuses functions;
    TableOrder order;

    Impl(ASTContext& ctx, DocumentView& doc, const std::vector<Match>& matches, const std::vector<std::string>& table)
        : in(ctx, doc, matches, table),
          comments(ctx, doc),
          scopes(in),
          names(in, scopes),
          records(in, names, comments),
          functions(in, scopes, names),
          order(in, names, records, functions) {}
};

ClassAnnotator::ClassAnnotator(ASTContext& ctx, DocumentView& doc, const std::vector<Match>& matches,
                               const std::vector<std::string>& tableKeys)
    : impl_(std::make_unique<Impl>(ctx, doc, matches, tableKeys)) {}
ClassAnnotator::~ClassAnnotator() = default;

bool ClassAnnotator::interfaceClass(const Decl* record) const { return impl_->in.contains(record->getCanonicalDecl()); }

void ClassAnnotator::typedefDeclared(const TypedefNameDecl* td) { impl_->in.typedefDeclared(td); }
void ClassAnnotator::record(Id o, const RecordDecl* rd) { impl_->in.record(o, rd); }
void ClassAnnotator::scope(Id, Id scope, const RecordDecl* rd) { impl_->scopes.scope(scope, rd); }
void ClassAnnotator::namespaceDeclared(Id o, const NamespaceDecl* ns) { impl_->scopes.namespaceDeclared(o, ns); }
void ClassAnnotator::baseEntry(Id entry, const RecordDecl* owner, const RecordDecl* base, bool direct) {
    impl_->records.baseEntry(entry, owner, base, direct);
}
void ClassAnnotator::member(Id m, const ValueDecl* d, std::size_t position) { impl_->records.member(m, d, position); }
void ClassAnnotator::enumeration(Id o, const EnumDecl* ed) { impl_->scopes.enumeration(o, ed); }
void ClassAnnotator::function(Id status, const FunctionDecl* fd, bool inInterface) {
    impl_->functions.function(status, fd, inInterface);
}

void ClassAnnotator::prepare() {
    Impl& m = *impl_;
    m.scopes.settle();
    m.names.name();
    m.names.arrays();
    m.order.order();
}

const std::map<const Decl*, std::string>& ClassAnnotator::hostNames() const { return impl_->names.classNames(); }
const std::set<const Decl*>& ClassAnnotator::needArray() const { return impl_->names.withArrays(); }
std::string ClassAnnotator::functionStatus(const FunctionDecl* fd) const { return impl_->functions.status(fd, false); }
void ClassAnnotator::repeatsInterfaceKey(const FunctionDecl* fd) { impl_->functions.repeatsInterfaceKey(fd); }

// The annotations' contents in the order the document's objects are made.
void ClassAnnotator::finish(Id buildInfo, const std::vector<std::string>& headers) {
    Impl& m = *impl_;
    m.records.annotateClasses();
    m.records.annotateMembers();
    m.scopes.annotateEnums(m.names, m.comments);
    m.records.annotateBases();
    m.functions.write();
    m.scopes.annotateScopes();
    const std::vector<Id> classOrder = m.order.tie();
    m.names.buildInformation(buildInfo, classOrder, headers);
    m.names.checkNames(buildInfo);
}

}  // namespace bindgen
