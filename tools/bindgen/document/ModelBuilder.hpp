// The builder of the definition model: one walk over the front end's
// declarations that makes the document's objects in the object store, in
// rooms of its own that call each other as the declarations name each other:
//   ModelBuilder.cpp      the document's frame (roots, project, files, build
//                         information), the walk and what every room uses
//                         (the boundary, positions, comments, placement);
//   TypeModel.cpp         builtin, composite and named types, constants and
//                         template arguments;
//   DeclarationModel.cpp  templates, namespaces, records, enumerations,
//                         typedefs, variables and declarations in scopes;
//   FunctionModel.cpp     functions and methods, their annotations and the
//                         tie to the key table.
// Private to the document's rooms and their tests.
#pragma once

#include <clang/AST/ASTContext.h>
#include <clang/AST/DeclCXX.h>
#include <clang/AST/DeclTemplate.h>
#include <clang/AST/Expr.h>
#include <clang/Frontend/CompilerInstance.h>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "document/ClassAnnotations.hpp"
#include "document/IncludeLog.hpp"
#include "document/ObjectStore.hpp"
#include "match/KeyMatcher.hpp"

namespace bindgen::model {

using namespace clang;

// The access of a type declared in a class: its own, or, for what a
// template declares (the pattern of a member class or alias template,
// an instance of one, a member class of an instance), the template's.
AccessSpecifier classAccess(const Decl* d);

// A constructor is named after its class, a destructor after it with a
// tilde, a conversion after its target type (a type that depends on
// template parameters as the declaration writes it, "operator _Tp");
// operators by their spelling.
std::string methodName(const CXXMethodDecl* md);

class ModelBuilder {
public:
    ModelBuilder(CompilerInstance& ci, ASTContext& ctx, const IncludeLog& log, const std::vector<Match>& matches,
                 const std::vector<std::string>& tableKeys);

    // The model of everything the front end met, then its annotations and
    // their tie to the key table, then the document at `path`.
    void build();
    void tie(const std::vector<Match>& matches);
    void write(const std::string& path);

    // What the statistics report: the store's counts (filled by write), the
    // types the model has no object for, and the keys the table keeps in
    // their specified form.
    const Store& store() const { return s_; }
    std::uint64_t unmappedBuiltins() const { return unmappedBuiltins_; }
    std::uint64_t unmappedTypes() const { return unmappedTypes_; }
    const std::vector<std::string>& keyDrifts() const { return keyDrifts_; }

private:
    // -- the frame and the walk (ModelBuilder.cpp) ----------------------------
    void forceImplicitMembers();
    void files();
    std::vector<Id> roots();
    void compilation();
    void buildInformation(const std::vector<Id>& arrays);
    void walk();
    void functionTypeAnnotation();
    std::vector<std::string> compiledHeaders() const;

    // -- boundary and helpers (ModelBuilder.cpp) ------------------------------
    bool recordedDeclaration(const Decl* d) const;
    Id make(std::string_view t) { return static_cast<Id>(s_.make(t)); }
    Id fileOf(SourceLocation loc);
    Id position(SourceLocation loc);
    void defPos(Id o, std::string_view prop, SourceLocation loc, bool always = false);
    void comments(Id o, const Decl* d);
    std::string commentText(const Decl* d);
    void access(Id o, AccessSpecifier a);
    std::pair<Id, const char*> container(const DeclContext* dc);
    void place(Id o, const DeclContext* dc);
    Id scopeOf(Id record);

    // -- types (TypeModel.cpp) ------------------------------------------------
    void builtins();
    Id builtin(const BuiltinType* bt);
    Id unnamedParam(const Type* key);
    Id composite(std::string_view cls, Id target, int flags = 0, std::int64_t extra = 0);
    Id declaredType(QualType q, SourceLocation at);
    Id functionType(const FunctionProtoType* ft, unsigned listed = ~0u);
    Id functionTypeOf(const FunctionDecl* fd);
    Id type(QualType q);
    Id typeUncached(const Type* t);
    std::optional<Id> compoundType(const Type* t);
    std::optional<Id> sugaredType(const Type* t);
    std::optional<Id> declaredOrDependentType(const Type* t);
    std::optional<Id> typeOperator(const Type* t);
    Id specializationType(const TemplateSpecializationType* t);
    Id proxyOf(const NestedNameSpecifier* q);
    Id proxyFor(Id of);
    Id memberType(Id parent, const std::string& name);

    // -- constants (TypeModel.cpp) --------------------------------------------
    Id constant(std::string_view cls, const std::string& value, const std::string& name, Id typeId,
                const std::vector<Id>& parts = {});
    Id integerConstant(const llvm::APSInt& v, QualType t, const std::string& name = {});
    Id floatConstant(const llvm::APFloat& f, QualType t);
    Id paramConstant(const std::string& name, QualType t);
    std::string enumeratorName(QualType t, const llvm::APSInt& v);
    Id valueConstant(const APValue& v, QualType t);
    Id exprConstant(const Expr* e, QualType t, bool allowAggregate = false);

    // -- template arguments (TypeModel.cpp) -----------------------------------
    void templateArg(Id owner, const TemplateArgument& a, const TemplateParameterList* params, unsigned i);
    void templateArgs(Id owner, llvm::ArrayRef<TemplateArgument> args, const TemplateParameterList* params);
    void ownParameters(Id owner, const TemplateParameterList* params);
    Id paramObj(const TemplateTypeParmDecl* d);

    // -- templates and named types (DeclarationModel.cpp) ---------------------
    Id templateObj(const TemplateDecl* td);
    Id memberTemplate(const NamedDecl* patternMember, const char* kind);
    void patternMembers();
    void patternFlags();
    Id namespaceObj(const NamespaceDecl* ns);
    Id recordObj(const RecordDecl* rd);
    Id enumObj(const EnumDecl* ed);
    Id typedefObj(const TypedefNameDecl* td);

    // -- records (DeclarationModel.cpp) ---------------------------------------
    struct Ancestor {
        const CXXRecordDecl* rd;
        AccessSpecifier access;
        bool isVirtual;
        bool direct;
    };
    void ancestors(const CXXRecordDecl* rd, std::vector<Ancestor>& out, std::set<const Decl*>& seen);
    void baseClasses(Id o, const CXXRecordDecl* def);
    Id baseEntry(Id o, Id base, AccessSpecifier access, bool direct, bool isVirtual);
    bool isInstanceMember(const Decl* d) const;
    void fillRecord(Id o, const RecordDecl* rdIn);
    void fillUnion(Id o, const RecordDecl* defAny, const CXXRecordDecl* def, const RecordDecl* named);
    void friends(Id o, const CXXRecordDecl* def);
    void implicitConstructors(Id o, const CXXRecordDecl* def);
    void recordTemplate(Id o, const CXXRecordDecl* rd, const ClassTemplateSpecializationDecl* spec);
    void members(Id o, const RecordDecl* def);
    void methods(Id o, const CXXRecordDecl* def);
    void walkNested(const RecordDecl* def);
    void drainRecords();

    // -- variables and declarations in scopes (DeclarationModel.cpp) ----------
    Id variableObj(const VarDecl* vd);
    void declaration(const Decl* d);

    // -- functions (FunctionModel.cpp) ----------------------------------------
    unsigned describedParams(const FunctionDecl* fd) const;
    void functionCommon(Id o, const FunctionDecl* fd, const FunctionDecl* defn);
    void body(Id o, const FunctionDecl* fd);
    bool isVariadic(const FunctionDecl* fd) const;
    void functionAnnotation(Id o, const FunctionDecl* fd);
    const char* statusOutside(const FunctionDecl* fd) const;
    Id functionObj(const FunctionDecl* fdIn);
    Id methodObj(const CXXMethodDecl* md, bool annotate);
    void functionContents();
    void followTableOrder();
    void checkFunctionKeys(const std::vector<Match>& matches) const;

    // -- what the rooms share -------------------------------------------------
    CompilerInstance& ci_;
    ASTContext& ctx_;
    SourceManager& sm_;
    const IncludeLog& log_;
    Store s_;
    StoreView view_;
    ClassAnnotator annot_;
    Id buildInfo_ = kNone;

    // The frame: the compilation unit, the project, the roots in writing
    // order, and the builtin types, placed last.
    Id cu_ = kNone, project_ = kNone;
    std::vector<Id> roots_;
    std::vector<Id> fixed_;
    std::map<std::string, Id> builtinByName_;
    std::map<const FileEntry*, Id> fileObj_;

    // Each declaration's object, once.
    std::unordered_map<const Decl*, Id> declObj_;
    std::unordered_map<const CXXMethodDecl*, Id> methodObj_;
    std::unordered_map<const Decl*, Id> memberTemplates_;
    std::vector<Id> templates_;

    // Each type's object, once: by clang type, composites by what they are
    // made of, proxies and dependent member types by parent and name.
    std::unordered_map<const Type*, Id> types_, unnamed_, dependent_, vectorTypedefs_;
    std::map<std::tuple<std::string, Id, int, std::int64_t>, Id> composites_;
    std::map<std::pair<Id, std::string>, Id> proxies_, memberTypes_;
    std::map<Id, Id> proxyOfType_, scopes_;
    std::map<Id, std::string> names_;
    std::map<std::string, Id> constants_;

    // The walk's work: where an object no walk reached stands, and the
    // records still to fill.
    std::unordered_map<Id, const Decl*> hints_;
    std::deque<std::pair<Id, const RecordDecl*>> pendingRecords_;

    // The interface: its classes, the keys of each function and their
    // count, and the function annotations whose contents follow.
    std::set<const Decl*> interfaceClasses_;
    std::map<std::string, int> keysWritten_;
    std::map<const Decl*, std::vector<std::string>> keysOf_;
    std::map<const Decl*, const Match*> matchOf_;
    struct PendingFunction {
        Id annotation;
        const FunctionDecl* fd;
        const Match* match;
        const char* status;
    };
    std::vector<PendingFunction> pendingFunctions_;
    std::map<const Decl*, std::vector<const CXXMethodDecl*>> classMethods_;

    // For the statistics and the function-type annotation.
    std::uint64_t unmappedBuiltins_ = 0, unmappedTypes_ = 0;
    std::vector<std::string> keyDrifts_;  // keys the table keeps in their specified form
    Id fta_ = kNone, streamCallback_ = kNone;
};

}  // namespace bindgen::model
