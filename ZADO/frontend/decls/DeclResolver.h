//===- DeclResolver.h - Declaration nodes and their resolver ----*- C++ -*-===//
//
// Every declaration the front end knows is a DeclNode: a module, a function,
// a struct, a field, an import, a name bound to a compile-time value, or an
// anonymous scope. Nodes form the scope tree that name lookup walks and
// carry the state of lazy resolution: the statement parser records where a
// declaration's text starts and ends, and the text is parsed again when the
// declaration is first needed. The resolver owns every node of a session.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_DECLRESOLVER_H
#define ZADO_FRONTEND_DECLRESOLVER_H

#include "ZADO/frontend/parse/Lexer.h"

#include "mlir/IR/Attributes.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Value.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringMap.h"

#include <memory>
#include <vector>

namespace mlir {
class Operation;
} // namespace mlir

namespace V::ZADO {

class ASTNode;
class ParamDeclAttr;
class ParamDeclRefAttr;
namespace LIT {
class AliasDeclOp;
} // namespace LIT
class ParserSession;
class KeptWitnessSearch;

/// What a declaration's operation makes of the statements inside it.
enum class DeclContext : uint8_t {
  None,
  FileModule,
  Package,
  Struct,
  Trait,
  Extension,
  Function,
  Region,
};

/// The context of the statements inside \p op.
DeclContext getDeclContext(mlir::Operation *op);
/// Whether declarations of \p op's kind are completed only once something
/// needed their signature: functions, modules, imports, structs, traits and
/// compile-time members.
bool isOnDemandDeclKind(mlir::Operation *op);
/// Whether \p op is an operation named \p name; false for null.
bool isOpNamed(mlir::Operation *op, llvm::StringRef name);
/// The name a declaration op is known by in source: a function's source
/// name, else its symbol name; empty when it has none.
llvm::StringRef getDeclName(mlir::Operation *op);
/// The qualified symbol of the declaration whose body holds \p member (a
/// trait's method or comptime member); null when it has none.
mlir::SymbolRefAttr getDeclaringSymbol(mlir::Operation *member);
/// Whether \p member is a method or comptime member copied from the trait
/// that declares it.
bool isInheritedMember(mlir::Operation *member);
/// Whether \p op declares a struct, a trait or an extension.
bool isTypeDeclOp(mlir::Operation *op);

class DeclResolver;

/// Whether a trait of \p traits other than \p self and \p declaring, which
/// refines \p declaring, declares its own member \p name matching
/// \p member (for a method, one of the same symbol): the more refined
/// declaration is the one a refining trait or composition has.
bool isRedeclaredByRefinement(DeclResolver &resolver,
                              llvm::ArrayRef<mlir::SymbolRefAttr> traits,
                              mlir::SymbolRefAttr self,
                              mlir::SymbolRefAttr declaring,
                              mlir::StringAttr name, mlir::Operation *member);

/// Of a struct: each trait it conforms to without naming it, mapped to the
/// trait it named and inherits that trait through.
using ConformanceOriginMap =
    llvm::DenseMap<mlir::SymbolRefAttr, mlir::SymbolRefAttr>;

class DeclNode {
public:
  enum : uint8_t {
    LevelMask = 0x7,
    Invalid = 0x10,
    BodyDecoratorsPending = 0x20,
    Loaded = 0x40,
    /// A node without op made for the parameters of a function-type
    /// expression, or of a function or struct whose header is resolved in
    /// it; it counts as a parameter scope.
    SignatureScope = 0x80,
  };
  /// How far the declaration is resolved.
  enum Level : uint8_t { Unresolved = 0, SignatureResolved = 1, Complete = 2 };

  DeclNode(ParserSession &session, mlir::Operation *op, mlir::Attribute value,
           llvm::SMLoc loc, DeclNode *parent, const LexerState &lexState,
           llvm::SMLoc declEnd, int64_t lineLimit);

  ParserSession &getSession() const { return *session; }
  mlir::Operation *getOp() const { return op; }
  void setOp(mlir::Operation *newOp) {
    op = newOp;
    noteChange();
  }
  /// The compile-time value a name is bound to, when the node holds one.
  mlir::Attribute getValue() const { return value; }
  void setValue(mlir::Attribute newValue) {
    value = newValue;
    noteChange();
  }
  /// The run-time value a name is bound to (an argument of a function's
  /// body), with the kind of expression value it is seen as.
  mlir::Value getSSAValue() const { return ssaValue; }
  uint8_t getSSAValueKind() const { return ssaValueKind; }
  void setSSAValue(mlir::Value newValue, uint8_t kind) {
    ssaValue = newValue;
    ssaValueKind = kind;
  }
  DeclContext getContext() const { return getDeclContext(op); }
  DeclNode *getParent() const { return parent; }
  /// What `Self` stands for inside the declaration; null until the struct
  /// or extension level sets it.
  mlir::Type getSelfType() const { return selfType; }
  void setSelfType(mlir::Type type) { selfType = type; }
  llvm::SMLoc getLoc() const { return loc; }

  /// The declaration's text starts here; no source when curPtr is null.
  bool hasSource() const { return lexState.curPtr != nullptr; }
  const LexerState &getLexState() const { return lexState; }
  void setLexState(const LexerState &state) { lexState = state; }
  llvm::SMLoc getDeclEnd() const { return declEnd; }
  /// The statement column of the declaration: the indentation limit of the
  /// expressions parsed again from its text.
  int64_t getLineLimit() const { return lineLimit; }

  Level getLevel() const { return static_cast<Level>(flags & LevelMask); }
  void setLevel(Level level) {
    flags = static_cast<uint8_t>((flags & ~LevelMask) | level);
    noteChange();
  }
  bool isInvalid() const { return flags & Invalid; }
  void markInvalid() {
    flags |= Invalid;
    noteChange();
  }
  /// The node stands for an op read from a precompiled module.
  bool isLoaded() const { return flags & Loaded; }
  void markLoaded() { flags |= Loaded; }
  bool isSignatureScope() const { return flags & SignatureScope; }
  void markSignatureScope() { flags |= SignatureScope; }

  //===--------------------------------------------------------------------===//
  // Members
  //===--------------------------------------------------------------------===//

  using MemberList = llvm::SmallVector<DeclNode *, 1>;
  /// Names with their declarations, in insertion order. Most scopes hold a
  /// name or two (a function's parameters, a block's variables): their
  /// index stays inline instead of allocating a hash table for each.
  using MemberMap = llvm::SmallMapVector<mlir::StringAttr, MemberList, 4>;
  /// The declarations registered under \p name, in registration order.
  llvm::ArrayRef<DeclNode *> lookupMember(mlir::StringAttr name) const;
  llvm::ArrayRef<DeclNode *> lookupMember(llvm::StringRef name) const;
  /// Every name with its declarations, in insertion order.
  const MemberMap &getMembers() const;
  /// The names of getMembers() that list extensions ("extension:" and
  /// "extension:" followed by a target), in insertion order: a search for
  /// the extensions of a scope reads these instead of every name.
  llvm::ArrayRef<mlir::StringAttr> getExtensionMemberNames() const;
  void appendMember(mlir::StringAttr name, DeclNode *node);
  /// The list of \p name for editing, or null when there is none.
  MemberList *findMemberList(mlir::StringAttr name);

  /// A module imported with `*`, performed when names are looked up.
  struct WildcardImport {
    mlir::StringAttr module;
    bool flag;
    llvm::SMLoc loc;
  };
  void addWildcardImport(mlir::StringAttr module, bool flag, llvm::SMLoc loc);
  llvm::ArrayRef<WildcardImport> getWildcardImports() const;
  /// Takes pending import \p index out of the list; later ones move up.
  WildcardImport removeWildcardImport(size_t index);
  /// Names imported under `@stable(recursive=True)`.
  void addStableImportName(mlir::StringAttr name);
  bool isStableImportName(mlir::StringAttr name) const;
  /// Whether \p decl's name is imported under `@stable(recursive=True)`
  /// in this scope or an enclosing one.
  bool isRecursiveStableImport(const DeclNode *decl) const;

  /// Constraints (`#zado.constraint`) that the code of this scope may
  /// assume; added without duplicates.
  void addUniqueDependencies(llvm::ArrayRef<mlir::Attribute> constraints);
  /// addUniqueDependencies for \p constraints the caller knows to hold no
  /// duplicates: a scope that has none yet takes them as they are, with no
  /// set to tell them apart until more are added. Each clause of a long
  /// compile-time elif chain assumes every earlier condition false.
  void addDistinctDependencies(llvm::ArrayRef<mlir::Attribute> constraints);
  llvm::ArrayRef<mlir::Attribute> getScopeConstraints() const;

  /// The struct's conformance origins; null when it has none and \p create
  /// is false.
  ConformanceOriginMap *getConformanceOriginMap(bool create);

  /// Moves the contents of \p other, the temporary scope a declaration's
  /// header was resolved in, into this node: its member table (the members
  /// declared in \p other reparented here; imported ones keep their module)
  /// and its constraints replace this node's own, its nested-name counter is
  /// copied, and its invalid mark carries over.
  /// \p other is left without members and constraints.
  void takeOverFrom(DeclNode *other);

  /// The scoped name of something declared inside this node (a local
  /// variable, an origin, a parameter, a hoisted function): \p name with the
  /// suffix of the innermost parameter scope's next nested name, always.
  mlir::StringAttr makeNestedName(mlir::StringAttr name);

  //===--------------------------------------------------------------------===//
  // Parameter scopes
  //===--------------------------------------------------------------------===//

  /// Whether the node declares compile-time parameters for what it holds:
  /// its op declares parameters, or it is a signature scope.
  bool isParamScope() const;
  struct ParamScopeWalk {
    /// The innermost parameter scope from this node outward; null if none.
    DeclNode *nearest = nullptr;
    /// The parameter scopes up to and including the file module, less one:
    /// 0 for the file module, 1 for a function directly inside it.
    uint64_t depth = 0;
  };
  /// Visits this node and its parents up to the file module (or the root)
  /// with \p visit.
  ParamScopeWalk
  walkParamScopes(llvm::function_ref<void(DeclNode *)> visit = {});
  /// \p name when no node from this one up to its file module has a member
  /// of that name; otherwise the name with the suffix makeNestedName gives.
  mlir::StringAttr makeUniqueName(mlir::StringAttr name);

  /// Where a parameter reference is declared: its position in the list of
  /// the innermost enclosing scope that declares a parameter of its name
  /// and type; index -1 and no scope when none does.
  struct ParamDeclLookup {
    int64_t index = -1;
    llvm::ArrayRef<ParamDeclAttr> decls;
    DeclNode *scope = nullptr;
  };
  ParamDeclLookup findParamDecl(ParamDeclRefAttr ref);

  /// The constraints of this node's scope and of every enclosing one,
  /// innermost first.
  llvm::SmallVector<mlir::Attribute, 6> getConstraintsUpChain() const;
  /// The struct, trait or extension whose method this node is; null when it
  /// is no function declared in one.
  DeclNode *getMethodOwner() const;
  /// Writes the node's op in generic form, or its value, to standard error.
  void dump() const;
  /// The name the declaration is known by in source; none without an op
  /// that declares one.
  std::optional<llvm::StringRef> getDeclNodeName() const;
  /// The qualified symbol of the declaration's op; null when it has none.
  mlir::SymbolRefAttr getDeclSymbolName() const;
  /// The declaration's doc string; null when it has none.
  mlir::Attribute getDocString() const;

  /// How many times this node changed (see noteChange): what a lookup read
  /// of it is the same while the count is.
  uint64_t getChangeCount() const { return changeCount; }

private:
  /// Raises the node's and the session's count of declaration changes (see
  /// ParserSession::declChangeCount).
  void noteChange();
  /// \p name followed by a backtick, the depth and "x" unless the depth is
  /// 1, and the nearest scope's nested-name counter (taken and incremented)
  /// unless it is 0.
  static mlir::StringAttr appendScopeSuffix(mlir::StringAttr name,
                                            const ParamScopeWalk &walk);

  ParserSession *session;
  mlir::Operation *op;
  mlir::Attribute value;
  mlir::Value ssaValue;
  uint8_t ssaValueKind = 0;
  llvm::SMLoc loc;
  mlir::Type selfType;
  DeclNode *parent;
  LexerState lexState;
  llvm::SMLoc declEnd;
  int64_t lineLimit;
  uint8_t flags = 0;
  uint64_t changeCount = 0;
  /// Names made unique with this node as their parameter scope.
  uint32_t nestedNameCounter = 0;
  struct MemberTable {
    MemberMap byName;
    /// The keys of byName that start with "extension:"; names are never
    /// taken out of byName, so this only grows with it.
    llvm::SmallVector<mlir::StringAttr, 1> extensionNames;
  };
  std::unique_ptr<MemberTable> members;
  std::unique_ptr<llvm::SmallVector<WildcardImport, 1>> wildcardImports;
  std::unique_ptr<llvm::SmallVector<mlir::StringAttr, 2>> stableImportNames;
  /// The constraints in the order they were added; scopeConstraintSet
  /// holds them too once an addition has to tell which are there already.
  std::unique_ptr<llvm::SmallVector<mlir::Attribute, 2>> scopeConstraints;
  std::unique_ptr<llvm::DenseSet<mlir::Attribute>> scopeConstraintSet;
  std::unique_ptr<ConformanceOriginMap> conformanceOrigins;
};

/// Creates, registers and resolves the declaration nodes of one session.
class DeclResolver {
public:
  explicit DeclResolver(ParserSession &session) : session(session) {}
  DeclResolver(const DeclResolver &) = delete;
  DeclResolver &operator=(const DeclResolver &) = delete;
  ~DeclResolver();

  /// An unresolved declaration with source, parsed when first needed;
  /// registered under \p name in \p parent when both are given.
  DeclNode *createDecl(mlir::Operation *op, llvm::SMLoc loc,
                       mlir::StringAttr name, DeclNode *parent,
                       int64_t lineLimit, const LexerState &start,
                       const LexerState &end);
  /// A resolved declaration without source: an operation, a compile-time
  /// value (\p value) or, with neither, an anonymous scope.
  DeclNode *createResolvedDecl(mlir::Operation *op, mlir::Attribute value,
                               mlir::StringAttr name, llvm::SMLoc loc,
                               DeclNode *parent);
  DeclNode *createNamedResolvedDecl(mlir::Operation *op, mlir::Attribute value,
                                    llvm::StringRef name, llvm::SMLoc loc,
                                    DeclNode *parent);
  /// A resolved node for \p op known by the symbol \p key, registered under
  /// no name.
  DeclNode *createResolvedDeclForSymbol(mlir::Operation *op,
                                        mlir::SymbolRefAttr key,
                                        llvm::SMLoc loc, DeclNode *parent);
  /// A struct field's node, registered under no name.
  DeclNode *createFieldDecl(mlir::Operation *op, llvm::SMLoc loc,
                            DeclNode *parent, int64_t lineLimit,
                            const LexerState &start, const LexerState &end);
  /// Binds \p name in \p parent to a resolved node that stands for nothing,
  /// so that later uses of the name report nothing further.
  DeclNode *createPlaceholderDecl(mlir::StringAttr name, llvm::SMLoc loc,
                                  DeclNode *parent);
  /// Registers \p node under \p name in its parent's table by the rules of
  /// redefinitions: functions form overload sets, a struct shares its name
  /// with its extensions and with import placeholders, anything else is
  /// reported as a redefinition and left out.
  void addMember(DeclNode *node, mlir::StringAttr name);
  /// Lists \p node under a further \p name of its parent, once.
  void addMemberAlias(DeclNode *node, mlir::StringAttr name);
  /// Appends \p node under \p name in \p scope without any check.
  void appendMember(DeclNode *scope, DeclNode *node, mlir::StringAttr name);
  /// Appends an extension to the list its parent keeps under "extension:".
  void addExtension(DeclNode *parent, DeclNode *node);
  /// Whether an extension read from source has been declared.
  bool hasSourceExtensions() const { return sourceExtensions; }
  /// "extension:", the name a scope lists its extensions under; made once.
  mlir::StringAttr getExtensionsKey();
  /// Grows whenever a scope may come to see more extensions (one declared,
  /// or brought by an import performed, which may happen in the middle of
  /// a function's body): what conversions and conformances find can differ
  /// from before, so an answer kept from them holds only at the same count.
  uint64_t getExtensionGeneration() const { return extensionGeneration; }
  /// Binds \p decls under \p name in \p scope as a binding written in
  /// source; false when it was refused (and reported).
  bool addDeclsToScope(llvm::ArrayRef<DeclNode *> decls, mlir::StringAttr name,
                       llvm::SMLoc loc, DeclNode *scope);
  /// Records a name the module exports; a second export of one name is
  /// reported.
  void recordExport(llvm::StringRef exportName, llvm::SMLoc loc);

  /// An unresolved node for \p op under \p parent, registered under no
  /// name; its text is parsed from \p start when it is resolved.
  DeclNode *createChildDecl(mlir::Operation *op, llvm::SMLoc loc,
                            DeclNode *parent,
                            const LexerState &start = LexerState(),
                            llvm::SMLoc declEnd = llvm::SMLoc());
  /// A resolved, invalid node bound to \p name in \p parent: it stands for
  /// something that failed and was reported, so that uses stay quiet.
  DeclNode *createPoisonedDecl(llvm::StringRef name, llvm::SMLoc loc,
                               DeclNode *parent);
  /// A node for an op of a module read from a precompiled file, at \p level.
  DeclNode *createResolvedOpDecl(mlir::Operation *op, mlir::StringAttr name,
                                 DeclNode *parent, DeclNode::Level level);
  /// Enters a symbol op's node in the symbol tables and under its qualified
  /// symbol; nothing for a node whose op has no symbol name.
  void registerSymbol(DeclNode *node);
  /// Inserts \p op (a function or another generated op) in its symbol table
  /// under a unique name and records \p node for its qualified symbol; the
  /// op that held the name first, or null.
  mlir::Operation *insertDeclOp(mlir::Operation *op, DeclNode *node);
  /// The node registered for the qualified symbol \p key, which must exist.
  DeclNode *lookupDeclBySymbol(mlir::SymbolRefAttr key) const;
  /// The node registered for \p key, or null.
  DeclNode *findDeclBySymbol(mlir::SymbolRefAttr key) const;
  /// The declaration of a trait type: a single trait's own node (null when
  /// its symbol is unknown), or one node per distinct composition, made at
  /// level 1 on first use.
  DeclNode *getTraitTypeDecl(mlir::Type traitType);
  /// The canonical form of a trait type, cached: its traits in one order
  /// without repeats.
  mlir::Type getCanonicalTraitType(mlir::Type traitType);
  /// The node of a function op inserted with insertDeclOp, or null.
  DeclNode *lookupFunctionDeclBySymbol(mlir::SymbolRefAttr key) const;
  /// The node created for \p op, or null.
  DeclNode *lookupDeclForOp(mlir::Operation *op) const;
  /// Drops the node of \p op, which is about to be erased, from the
  /// session's tables; the node, or null when \p op had none.
  DeclNode *forgetOp(mlir::Operation *op);
  /// Erases \p op after forgetting the nodes of it and of every op nested
  /// in it; with \p markInvalid those nodes are marked invalid.
  void eraseOpWithDecls(mlir::Operation *op, bool markInvalid);

  //===--------------------------------------------------------------------===//
  // Imports
  //===--------------------------------------------------------------------===//

  /// Performs the import an `lit.unresolved_import` placeholder stands for.
  bool resolveImportPlaceholder(DeclNode *node, bool lookupFlag);
  /// Performs one wildcard import of \p scope.
  bool performPendingImport(DeclNode *scope,
                            const DeclNode::WildcardImport &import);
  /// Imports into \p scope the extensions of every module \p module
  /// imports names from, directly or through the modules it reaches so.
  bool importReachableExtensions(DeclNode *module, DeclNode *scope,
                                 llvm::SMLoc loc);
  /// The modules that \p module imports names from, directly or through
  /// the modules it reaches so, loaded, each with the name it is imported
  /// by.
  using ReachableModules =
      llvm::SmallVector<std::pair<DeclNode *, mlir::StringAttr>, 0>;
  ReachableModules getReachableModules(DeclNode *module, llvm::SMLoc loc);
  /// Performs \p scope's wildcard imports, each removed before it runs;
  /// stops at the first failure.
  bool processPendingWildcardImports(DeclNode *scope);
  /// Binds \p decls under \p name in \p scope, by the rules of imports;
  /// false when the binding was refused.
  bool addImportedDecls(llvm::ArrayRef<DeclNode *> decls,
                        mlir::StringAttr name, llvm::SMLoc loc,
                        DeclNode *scope, bool report,
                        mlir::StringAttr moduleName, mlir::StringAttr declName,
                        bool mergeCompatible);
  /// Lists a package directory's modules as lazily imported members.
  bool resolvePackageBody(DeclNode *package);

  /// Raises \p node to at least \p level; false when it is invalid. A node
  /// that needs itself while it is resolved is reported and fails.
  bool resolveDecl(DeclNode *node, DeclNode::Level level, llvm::SMLoc usePos);
  /// While set, the ops of the declarations that resolveDecl completes are
  /// added to it.
  void setCompletedOps(llvm::SmallVectorImpl<mlir::Operation *> *log) {
    completedOps = log;
  }
  /// Resolves \p node completely, then the first declaration of each of its
  /// members (in table order, failures not stopping the walk), then its
  /// pending wildcard imports; nothing more when \p node itself fails.
  void resolveDeclFully(DeclNode *node, llvm::SMLoc usePos);
  /// Whether \p node is being resolved: a declaration waits for it.
  bool isResolving(DeclNode *node) const {
    return resolutionStack.count(node);
  }
  /// The declarations being resolved, outermost first, with where each
  /// was needed.
  llvm::ArrayRef<std::pair<DeclNode *, llvm::SMLoc>>
  getResolutionStack() const {
    return resolutionStack.getArrayRef();
  }
  /// Completes a file module or package and everything in it, then, when no
  /// error was reported, the rest of the session; with \p dropUnresolved the
  /// ops of declarations nothing needed are erased. With \p prunedModule,
  /// the module that cleanupModule prunes after the parse, the witnesses of
  /// a precompiled conformance are completed only once that cleanup would
  /// keep them.
  void resolveModule(DeclNode *module, bool dropUnresolved,
                     mlir::Operation *prunedModule = nullptr);
  /// Completes \p node and every node nested in it.
  void resolveSubtree(DeclNode *node);
  /// Completes what the session still holds unresolved; declarations
  /// resolved on demand are completed only when their signature was needed.
  /// With \p prunedModule, a precompiled conformance waits for its
  /// witnesses to be needed, as resolveModule says; \p main is the module
  /// being completed.
  void resolveRemainingDecls(mlir::Operation *main,
                             mlir::Operation *prunedModule);
  /// Completes the conformances of \p waiting whose witnesses \p search
  /// now finds kept, and the declarations of \p waitingDecls it now
  /// reaches, and takes them, and those completed meanwhile, off the lists;
  /// false when none was completed.
  bool completeKeptWitnesses(KeptWitnessSearch &search,
                             llvm::SmallVectorImpl<DeclNode *> &waiting,
                             llvm::SmallVectorImpl<DeclNode *> &waitingDecls);

  /// Resolves a function's header to its signature level: parameters,
  /// signature, function type and symbol name; \p lexer is at the
  /// declaration's decorators and is left behind the header's ':'. False
  /// when the function has no usable signature.
  bool resolveFnDecl(DeclNode *node, Lexer &lexer);
  /// Checks the program's entry function, a `main` outside any struct, and
  /// records the export of its name.
  void exportMain(DeclNode *node);
  /// Emits a function's body from \p lexer, which is behind the header.
  bool resolveFnBody(DeclNode *node, Lexer &lexer);
  /// Resolves a function declared in another function's body and settles
  /// what it becomes: a plain function moved to the file module, or a
  /// closure. False when it failed (and was reported).
  bool resolveNestedFunction(DeclNode *node, llvm::SMLoc usePos);
  /// Turns the capturing nested function of \p node, whose body is
  /// emitted, into a compile-time value of the function around it: its type
  /// records the origins of what it captures, it declares a parameter of
  /// its own name instead of a symbol, and \p node stands for that
  /// parameter.
  bool makeCapturingFunctionValue(DeclNode *node);
  /// The variables and other storage a capturing function value reaches
  /// directly, as the code of \p scope sees it; each call of the value uses
  /// them.
  llvm::ArrayRef<mlir::Value> getCapturedStorage(const DeclNode *scope,
                                                 mlir::Attribute fnValue) const {
    const llvm::SmallVector<mlir::Value, 2> *storage =
        findCaptured(capturedStorage, scope, fnValue);
    return storage ? llvm::ArrayRef<mlir::Value>(*storage)
                   : llvm::ArrayRef<mlir::Value>();
  }
  /// Whether any capturing function value has storage: without one, no
  /// callee needs to be searched for them.
  bool hasCapturedStorage() const { return !capturedStorage.empty(); }
  /// The part of that storage the function's body may write; null when
  /// \p fnValue is no capturing function value that \p scope sees.
  const llvm::SmallVector<mlir::Value, 2> *
  getCapturedWrites(const DeclNode *scope, mlir::Attribute fnValue) const {
    return findCaptured(capturedWrites, scope, fnValue);
  }
  /// What a nested function's header wrote in braces: its captures (name,
  /// position and convention: 0 moved, 1 `mut`, 2 `var`, 3 read, 4 `ref`)
  /// and its default convention.
  struct NestedCaptureSyntax {
    struct Entry {
      llvm::SMLoc loc;
      uint8_t convention;
      llvm::StringRef name;
    };
    llvm::SmallVector<Entry, 1> entries;
    bool hasDefault = false;
    uint8_t defaultConvention = 0;
  };
  /// Turns the capturing nested function \p node into a closure variable
  /// once its body is emitted; false after a report.
  bool emitNestedFunctionClosure(DeclNode *node);

  /// Resolves a struct's header: parameters, conformances with their
  /// conditions, and the struct's own type; \p lexer is left behind ':'.
  bool resolveStructSignature(DeclNode *node, Lexer &lexer);
  /// Emits a struct's body, types its fields, decides how its values are
  /// passed and records one conformance per trait.
  bool resolveStructBody(DeclNode *node, Lexer &lexer);
  /// Gives a struct field its type.
  bool resolveStructField(DeclNode *node, Lexer &lexer);
  /// The type and value of a `comptime` member.
  bool resolveComptimeMember(DeclNode *node, Lexer &lexer);
  /// Checks that a comptime member a trait redefines converts to the type
  /// of the refined trait's member of that name; false when reported.
  bool checkParentTraitMember(DeclNode *node, LIT::AliasDeclOp alias);
  /// Resolves a trait's header: the traits it refines, its `_Self`
  /// parameter and its canonical trait type.
  bool resolveTraitDecl(DeclNode *node, Lexer &lexer);
  /// Gives the trait of \p node its `Self` parameter, signature, canonical
  /// trait and immediate parents from the traits it \p refines.
  bool setUpTraitHeader(DeclNode *node,
                        llvm::ArrayRef<mlir::SymbolRefAttr> refined,
                        llvm::StringRef explicitDestroyMessage);
  /// Emits a trait's members, then lists the members of the traits it
  /// refines.
  bool resolveTraitBody(DeclNode *node, Lexer &lexer);
  /// Lists in a trait the methods and comptime members that the traits it
  /// refines declare themselves; each becomes a node without text of its
  /// own, resolved as an inherited member. A comptime member the trait
  /// redefines is marked with the parent it must agree with.
  void inheritTraitMembers(DeclNode *node);
  /// What an inherited method becomes in the declaration that lists it:
  /// dropped, when the declaration writes the same method; else a copy for
  /// its `Self`.
  bool resolveInheritedMethod(DeclNode *node);
  /// The same for an inherited comptime member; a struct's triviality
  /// members get their computed values instead.
  bool resolveInheritedComptimeMember(DeclNode *node);

  /// Resolves an extension's header: the struct it extends and the traits
  /// it adds.
  bool resolveExtensionDecl(DeclNode *node, Lexer &lexer);
  /// Emits an extension's members and records the conformances it adds.
  bool resolveExtensionBody(DeclNode *node, Lexer &lexer);
  /// Fills the member table of the composition \p node stands for with the
  /// members of the traits it combines.
  bool resolveTraitCompositionBody(mlir::Type traits, DeclNode *node);

  /// Reports a declaration whose text was not parsed up to its end.
  void checkDeclBodyEnd(DeclNode *node, Lexer &lexer);
  /// A lexer at the declaration's saved position that reads no further
  /// than its text.
  Lexer makeDeclLexer(DeclNode *node);

  /// Constraints of parameter bindings written in a declaration's types,
  /// each with the binding's position, checked once the declaration's own
  /// constraints are known.
  using BindingList =
      llvm::SmallVectorImpl<std::pair<mlir::Attribute, llvm::SMLoc>>;
  /// Makes \p sink collect the binding constraints of the types written in
  /// \p scope (none: the bindings report their own); the sink it replaces.
  BindingList *setBindingSink(DeclNode *scope, BindingList *sink);
  /// Where the binding constraints of types written in \p scope go; null
  /// when nothing collects them.
  BindingList *getBindingSink(DeclNode *scope) const {
    return bindingSinks.lookup(scope);
  }

  llvm::ArrayRef<DeclNode *> getAllDecls() const { return allDecls; }
  /// The declaration that names are printed and reported relative to: the
  /// one a CurrentDeclScope set, else the innermost being resolved; null
  /// with neither.
  DeclNode *getCurrentDecl() const;

private:
  DeclNode *allocate(mlir::Operation *op, mlir::Attribute value,
                     llvm::SMLoc loc, DeclNode *parent,
                     const LexerState &start, llvm::SMLoc declEnd,
                     int64_t lineLimit);
  void reportRecursion(DeclNode *node, llvm::SMLoc usePos);
  bool runResolutionSteps(DeclNode *node, DeclNode::Level level);

  bool importModuleDecl(DeclNode *scope, mlir::Operation *placeholder,
                        mlir::Operation *package, llvm::SMLoc loc,
                        llvm::SMLoc nameLoc);
  bool importDeclFromModule(DeclNode *scope, mlir::Operation *package,
                            mlir::StringAttr moduleName,
                            mlir::StringAttr declName,
                            mlir::StringAttr importName, llvm::SMLoc loc,
                            llvm::SMLoc declNameLoc, llvm::SMLoc importNameLoc,
                            bool lookupFlag);
  bool importAllFromModule(DeclNode *scope, mlir::StringAttr moduleName,
                           bool includePrivate, llvm::SMLoc loc);
  bool importExtensions(DeclNode *module, DeclNode *scope,
                        mlir::StringAttr moduleName, llvm::SMLoc pos,
                        llvm::SMLoc lookupPos);
  /// The `__init__` module of a package, completed; (null, true) when there
  /// is none.
  std::pair<DeclNode *, bool> resolvePackageInit(DeclNode *module,
                                                 llvm::SMLoc loc);
  llvm::SmallVector<DeclNode *, 4>
  lookupNonModuleDecls(DeclNode *scope, mlir::StringAttr name,
                       llvm::SMLoc loc, bool lookupFlag);
  bool checkImportAmbiguity(llvm::ArrayRef<DeclNode *> decls,
                            llvm::ArrayRef<DeclNode *> entries,
                            mlir::StringAttr name, llvm::SMLoc loc,
                            bool report);

  /// Breadth-first over \p root and what it declares itself; \p module
  /// adds the module walk's steps.
  void resolveQueue(DeclNode *root, bool module);

  friend class CurrentDeclScope;

  ParserSession &session;
  std::vector<DeclNode *> allDecls;
  llvm::DenseMap<mlir::Operation *, DeclNode *> declsByOp;
  llvm::DenseMap<mlir::SymbolRefAttr, DeclNode *> declsBySymbol;
  llvm::DenseMap<mlir::SymbolRefAttr, DeclNode *> functionDeclsBySymbol;
  llvm::DenseMap<mlir::Type, DeclNode *> compositionDecls;
  llvm::DenseMap<mlir::Type, mlir::Type> canonicalTraits;
  /// Names the module exports, with the first export's position.
  llvm::StringMap<llvm::SMLoc> exportedNames;
  /// Declarations being resolved, each with the use that asked for it.
  llvm::MapVector<DeclNode *, llvm::SMLoc> resolutionStack;
  llvm::SmallVectorImpl<mlir::Operation *> *completedOps = nullptr;
  DeclNode *currentDecl = nullptr;
  uint64_t extensionGeneration = 0;
  bool sourceExtensions = false;
  mlir::StringAttr extensionsKey;
  /// The decorators of structs and functions whose bodies are not emitted
  /// yet.
  llvm::DenseMap<DeclNode *, llvm::SmallVector<const ASTNode *, 2>>
      pendingBodyDecorators;
  llvm::DenseMap<DeclNode *, BindingList *> bindingSinks;
  /// What makeCapturingFunctionValue records of each capturing function
  /// value, by the declaration whose body holds the function and the value. The
  /// value alone, a name and a function type, does not tell the functions
  /// apart: two functions may each hold one of the same name capturing
  /// variables of the same types, and the storage of one must never reach
  /// a call in the other, whose body cannot use it.
  using CapturedValueMap =
      llvm::DenseMap<std::pair<const DeclNode *, mlir::Attribute>,
                     llvm::SmallVector<mlir::Value, 2>>;
  /// The entry of \p fnValue that \p scope sees: the one of \p scope or of
  /// the nearest declaration around it that has one.
  static const llvm::SmallVector<mlir::Value, 2> *
  findCaptured(const CapturedValueMap &map, const DeclNode *scope,
               mlir::Attribute fnValue);
  CapturedValueMap capturedStorage;
  CapturedValueMap capturedWrites;
  /// The capture syntax of nested functions whose road is not settled yet.
  llvm::DenseMap<DeclNode *, NestedCaptureSyntax> nestedCaptureSyntax;
  /// `getReachableModules` of modules, once every module they reach was
  /// loaded: import statements do not change once read.
  llvm::DenseMap<DeclNode *, ReachableModules> reachableModules;
  /// The import statements that getReachableModules follows, each by its
  /// location and the name it imports, of each module read from a
  /// precompiled file, whose statements never change.
  using ImportStatements =
      llvm::SmallVector<std::pair<mlir::LocationAttr, mlir::StringAttr>, 4>;
  llvm::DenseMap<mlir::Operation *, ImportStatements>
      precompiledImportStatements;
  /// The module an import of \p name from \p package found before, when
  /// importing it again finds the same; null otherwise.
  DeclNode *findImportedFromPackage(mlir::Operation *package,
                                    mlir::StringAttr name);
  /// The module each name imported from a package found, once it was
  /// loaded: an import of the same name from the same package finds it again
  /// while it and the packages on its way stay valid.
  llvm::DenseMap<std::pair<mlir::Operation *, mlir::Attribute>, DeclNode *>
      importedFromPackage;
};

/// Makes a declaration the naming context of printers and diagnostics for
/// its lifetime; guards nest. A null node changes nothing.
class CurrentDeclScope {
public:
  explicit CurrentDeclScope(DeclNode *node);
  CurrentDeclScope(const CurrentDeclScope &) = delete;
  CurrentDeclScope &operator=(const CurrentDeclScope &) = delete;
  ~CurrentDeclScope();

private:
  DeclResolver *resolver = nullptr;
  DeclNode *previous = nullptr;
};

} // namespace V::ZADO

#endif // ZADO_FRONTEND_DECLRESOLVER_H
