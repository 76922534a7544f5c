//===- ParserSession.h - The state of one front-end run ---------*- C++ -*-===//
//
// A session is one parse request: a source file, a package directory or the
// sources of a documentation run. Lexers, parsers, syntax-tree nodes and
// declaration nodes reach the MLIR context, the source buffers, diagnostics
// and the session's arena through it. The session is its own source-location
// translator, so that lexers and diagnostics take it where a translator is
// expected. Sessions live on the stack of a parse entry and are used by one
// thread.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_PARSERSESSION_H
#define ZADO_FRONTEND_PARSERSESSION_H

#include "ZADO/frontend/session/ParserDiagnostic.h"
#include "ZADO/support/diagnostics/SourceDiagnostic.h"

#include "mlir/IR/OwningOpRef.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/ADT/StringSet.h"
#include "llvm/Support/Allocator.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace V {
struct CompilationOptions;
namespace DebugInfo {
class DebugInfoBuilder;
} // namespace DebugInfo
} // namespace V

namespace mlir {
class Block;
class SymbolTableCollection;
} // namespace mlir

namespace V::ZADO {

class ClosureBuilder;
class ReferencedDeclLoader;
class DeclNode;
class ExpressionLowering;
class ParamBinder;
class ParamDeclAttr;
class ParamDepthShifter;
struct ModuleEntry;
class ParserListener;
class DeclParamEvalContext;
class SharedParseState;

/// What a scope lookup found.
struct LookupResult {
  enum Kind : uint32_t {
    Found = 0,
    /// Nothing visible; `decls` may hold members of enclosing structs or
    /// traits that carry the name.
    NotFound = 1,
    /// A resolution failed and reported its error.
    Failed = 2,
  };
  Kind kind = NotFound;
  llvm::SmallVector<DeclNode *, 4> decls;

  bool found() const { return kind == Found; }
};

/// What the session is built from; the driver fills it from its parse
/// request.
struct ParserSessionOptions {
  mlir::MLIRContext *mlirContext = nullptr;
  /// Kept by the session; not owned.
  const CompilationOptions *compilationOptions = nullptr;
  /// Receives the fix-its of every reported diagnostic; may be null.
  FixItCollector *fixItCollector = nullptr;
  /// Displayed file names are made relative to this directory.
  std::string rootDirectory;
  /// Diagnostics go through the MLIR engine instead of the source manager.
  bool routeToMLIR = false;
  bool strictDocStrings = false;
  /// Directory searches take only `.zelk` files and package directories.
  bool ignorePrecompiledModules = false;
  /// What is read from a package file is verified before it is used, and a
  /// thunk it carries must be named after its key. Only tests whose
  /// hand-written package IR holds just what they look at clear it; the
  /// compiling commands never do.
  bool verifyPrecompiledFiles = true;
  bool preludeEnabled = true;
  /// An observer of the run; not owned, may be null.
  ParserListener *listener = nullptr;
  /// Receives the path of every package file the session reads; not owned,
  /// may be null. A command's outputs must not replace one.
  std::vector<std::string> *packageFilesRead = nullptr;
  int32_t razNotesPerDiagnostic = 10;
  std::string optionText;
};

class DeclResolver;

/// Appends the bytes of \p pointer (a uniqued element, or a count cast to
/// a pointer) to \p key, a key of one of the session's memos.
template <typename Key>
inline void appendKeyPointer(Key &key, const void *pointer) {
  const char *bytes = reinterpret_cast<const char *>(&pointer);
  key.append(bytes, bytes + sizeof(pointer));
}

class ParserSession : public SourceLocTranslator {
public:
  ParserSession(llvm::SourceMgr &sourceMgr,
                const ParserSessionOptions &options);
  ParserSession(const ParserSession &) = delete;
  ParserSession &operator=(const ParserSession &) = delete;
  ~ParserSession();

  mlir::MLIRContext *getContext() const { return context; }
  const CompilationOptions *getCompilationOptions() const {
    return compilationOptions;
  }
  /// Present only when debug information is built.
  DebugInfo::DebugInfoBuilder *getDebugInfo() { return debugInfo.get(); }
  DeclResolver &getDeclResolver() { return *declResolver; }
  /// The synthesiser of closure traits, closure structs and closures, and
  /// the keeper of nested functions' captures.
  ClosureBuilder &getClosureBuilder() { return *closureBuilder; }
  bool isPreludeEnabled() const { return preludeEnabled; }
  bool getStrictDocStrings() const { return strictDocStrings; }
  bool ignoresPrecompiledModules() const { return ignorePrecompiledModules; }
  bool verifiesPrecompiledFiles() const { return verifyPrecompiledFiles; }
  ParserListener *getListener() const { return listener; }
  /// Records that \p path, a package file, was read.
  void notePackageFileRead(llvm::StringRef path) {
    if (packageFilesRead)
      packageFilesRead->push_back(path.str());
  }
  llvm::StringRef getOptionText() const { return optionText; }
  SharedParseState &getSharedState() { return *shared; }
  /// The session's resolver of symbols named by imported declarations.
  ReferencedDeclLoader &getReferencedDeclLoader();
  /// Set once any error was reported while parsing or resolving.
  bool hadErrors() const { return hadError; }

  //===--------------------------------------------------------------------===//
  // Diagnostics and locations
  //===--------------------------------------------------------------------===//

  ParserDiagnostic emitError(llvm::SMLoc loc, const llvm::Twine &message);
  ParserDiagnostic emitError(mlir::Location loc, const llvm::Twine &message);
  ParserDiagnostic emitWarning(llvm::SMLoc loc, const llvm::Twine &message);
  ParserDiagnostic emitWarning(mlir::Location loc,
                               const llvm::Twine &message);

  /// The file:line:column location of a source position, scoped in the
  /// innermost debug scope when debug information is built.
  mlir::Location getLoc(llvm::SMLoc loc);
  /// A location in a file that is no loaded buffer (a package directory).
  mlir::Location getFileLoc(llvm::StringRef path, unsigned line,
                            unsigned column);

  /// True the first time a lexical error is reported at \p loc: the text of
  /// a declaration is lexed again when it is resolved, and its errors must
  /// not be reported twice.
  bool noteLexicalError(const char *loc) {
    return reportedLexicalErrors.insert(loc).second;
  }
  /// True the first time a statement finds that expressions cannot be
  /// emitted in this build.
  bool noteMissingExpressionEmitter() {
    return !std::exchange(reportedMissingEmitter, true);
  }
  /// True the first time an expression needs a call resolved, which this
  /// build cannot do.
  bool noteMissingOverloadResolution() {
    return !std::exchange(reportedMissingOverloadResolution, true);
  }
  /// The expression emitter statements lower their expressions with; null
  /// until one is installed.
  ExpressionLowering *getExpressionLowering() const {
    return expressionLowering;
  }
  void setExpressionLowering(ExpressionLowering *lowering) {
    expressionLowering = lowering;
  }

  //===--------------------------------------------------------------------===//
  // The root scope and the tables of declarations
  //===--------------------------------------------------------------------===//

  /// Makes \p root the root scope of the run: the builtin names become its
  /// members and it is resolved.
  void initRootModule(DeclNode *root);
  /// Declares the magic names through which source reaches inline MLIR.
  void registerMagicTypes(DeclNode *scope);

  DeclNode *getRootDecl() const;
  mlir::Block &getScratchBlock();
  mlir::SymbolTableCollection &getSymbolTables();
  mlir::Type getTypeCheckErrorType() const;
  mlir::Type getNoneType() const;
  mlir::Attribute getNoneAttr() const;
  DeclParamEvalContext *getParamEvaluator();
  /// An empty binder that evaluates with the session's evaluator.
  ParamBinder makeParamBinder();
  /// A binder of each declaration's name to the value at the same index, up
  /// to the shorter list, evaluating with the session's evaluator.
  ParamBinder makeParamBinder(llvm::ArrayRef<ParamDeclAttr> decls,
                              llvm::ArrayRef<mlir::TypedAttr> values);
  /// The import directories, in search order.
  llvm::ArrayRef<std::string> getImportPaths() const;
  /// Every file an import opened, in opening order.
  llvm::ArrayRef<std::string> getLoadedFiles() const;

  /// Puts \p op in the symbol table of its enclosing symbol table op, under
  /// a fresh name when another op holds its name; the op keeps its place.
  /// The op that held the name first, or null.
  mlir::Operation *insertSymbolUnique(mlir::Operation *op);
  /// The op named \p name in the symbol table of \p scope's op.
  mlir::Operation *lookupSymbolIn(DeclNode *scope, mlir::StringAttr name);
  /// Drops \p op, which is about to be erased, from the symbol tables and
  /// caches of the session.
  void forgetErasedOp(mlir::Operation *op);
  /// Forgets and erases the op of a declaration that is being replaced.
  void eraseDecl(DeclNode *decl);
  void setAttachedDecls(DeclNode *decl, llvm::ArrayRef<DeclNode *> attached);
  llvm::ArrayRef<DeclNode *> getAttachedDecls(DeclNode *decl);
  /// Whether \p scope itself declares \p name, every declaration found
  /// resolved.
  bool scopeHasMember(DeclNode *scope, llvm::StringRef name, llvm::SMLoc loc);

  //===--------------------------------------------------------------------===//
  // Modules and imports
  //===--------------------------------------------------------------------===//

  /// Imports a module by its possibly dotted or relative name, seen from
  /// \p scope. Never null: a failed import gives a placeholder whose
  /// declaration is invalid, reported once.
  ModuleEntry *importModule(llvm::StringRef name, DeclNode *scope,
                            llvm::SMLoc importLoc);
  /// importModule from the module whose container op is \p moduleOp (null:
  /// the root); the module's declaration.
  DeclNode *importModuleFrom(llvm::StringRef name, mlir::Operation *moduleOp,
                             llvm::SMLoc importLoc);
  /// The module of a new source buffer, created under the root.
  DeclNode *createModuleForBuffer(llvm::StringRef name, unsigned bufferId);
  /// The package in directory \p dir, created under the root.
  DeclNode *createPackageModule(llvm::StringRef dir, llvm::StringRef name);
  /// The precompiled package file \p file, loaded under the root.
  DeclNode *loadPackageFileNamed(llvm::StringRef file, llvm::StringRef name);
  /// Where the module of \p decl lies on disk, when it does.
  std::optional<std::string> getModulePath(DeclNode *decl);
  ModuleEntry *getModuleEntry(DeclNode *decl);

  /// Unqualified lookup of \p name from \p scope: the first scope of the
  /// chain that has the name answers, resolving the import placeholders it
  /// meets (every declaration found with \p resolveAllFound).
  LookupResult lookupNameInScope(llvm::StringRef name, llvm::SMLoc useLoc,
                                 DeclNode *scope, bool walkOuterScopes,
                                 bool resolveAllFound);
  /// The same for a name already held as a string attribute, which spares
  /// looking its text up in the session's name table.
  LookupResult lookupNameInScope(mlir::StringAttr name, llvm::SMLoc useLoc,
                                 DeclNode *scope, bool walkOuterScopes,
                                 bool resolveAllFound);
  /// The name gathered from every scope of the chain.
  LookupResult lookupNameInAllScopes(mlir::StringAttr name, DeclNode *scope,
                                     bool placeholderFlag);
  /// The member name a struct's or trait's extensions are listed under in
  /// their scopes: "extension:" followed by \p typeName.
  mlir::StringAttr getExtensionListName(mlir::StringAttr typeName);
  /// Performs \p scope's wildcard imports until \p name is a member or
  /// none is left; names that begin with '_' only come from imports that
  /// include them.
  llvm::ArrayRef<DeclNode *> lookupMemberWithPendingImports(
      mlir::StringAttr name, DeclNode *scope);

  //===--------------------------------------------------------------------===//
  // Precompiled modules
  //===--------------------------------------------------------------------===//

  /// Resolves a declaration read from a precompiled module by walking its
  /// ops; level 2 registers what is nested in it.
  bool resolvePrecompiledDecl(DeclNode *decl, unsigned level);
  /// Reads the precompiled conformance \p decl with its witnesses and loads
  /// what the conformance itself names (its trait, its parents, its
  /// condition), but not what its witnesses name; \p decl stays at its
  /// level, for a completion that loads the rest. False when the file
  /// cannot be read.
  bool readPrecompiledConformance(DeclNode *decl);
  /// The import statements of names, as (location, module name) pairs,
  /// that the precompiled file module \p module holds, while it is unread
  /// and reading it would only declare its members: it has no extension,
  /// and imports nothing until one of its names is resolved. Null when its
  /// body has to be read to know (or has been read).
  mlir::ArrayAttr getUnreadNameImports(DeclNode *module);
  /// Drops the precompiled declarations and ops nothing used; called once
  /// after resolution, and before a failed parse discards its module.
  bool dropUnusedPrecompiledCode();

  //===--------------------------------------------------------------------===//
  // The standard library
  //===--------------------------------------------------------------------===//

  /// Imports `std` and every member of `std.prelude` into a new source
  /// module.
  void addImplicitStdImports(DeclNode *file);
  /// Every overload of the function \p name declared in \p module itself;
  /// empty after a report.
  llvm::SmallVector<DeclNode *, 4>
  lookupBuiltinFunction(DeclNode *module, llvm::StringRef name,
                        llvm::SMLoc loc);
  llvm::SmallVector<DeclNode *, 4>
  lookupBuiltinFunctionIn(llvm::StringRef module, llvm::StringRef name,
                          llvm::SMLoc loc);
  /// The prelude trait \p name, or null (nothing is reported).
  DeclNode *lookupPreludeTrait(llvm::StringRef name, llvm::SMLoc loc) {
    return lookupPreludeTraitSymbol(name, loc).first;
  }
  /// The prelude trait \p name and its qualified symbol, or (null, null).
  std::pair<DeclNode *, mlir::SymbolRefAttr>
  lookupPreludeTraitSymbol(llvm::StringRef name, llvm::SMLoc loc);
  /// The qualified symbol of the prelude trait \p name, or null, through
  /// \p kept, the caller's slot for that name: a symbol found is the
  /// answer from then on, as it is in the table by name, and is read from
  /// the slot without hashing the name again.
  mlir::SymbolRefAttr lookupPreludeTraitSymbol(llvm::StringRef name,
                                               llvm::SMLoc loc,
                                               mlir::SymbolRefAttr &kept);
  /// The slots of the prelude traits the builtin trait queries (register
  /// passing, copies, moves, destruction) ask for on every binding of every
  /// call, one per trait name (see lookupPreludeTraitSymbol).
  std::array<mlir::SymbolRefAttr, 6> queriedPreludeTraits;
  /// The answers of those queries that no condition decided, by the
  /// queried type (as written, sugar and all) and the trait's slot: the
  /// declaration the type named and the resolver's count of changes to the
  /// extensions, under which checkDeclConformsTo remembered the answer
  /// unconditionally, with the answer (see conformsToPreludeTrait).
  struct KeptPreludeConformance {
    DeclNode *decl = nullptr;
    uint64_t extensionGeneration = 0;
    bool conforms = false;
  };
  llvm::DenseMap<std::pair<const void *, unsigned>, KeptPreludeConformance>
      preludeConformances;
  /// The trait \p name declared in \p module itself, or null (nothing is
  /// reported).
  DeclNode *lookupBuiltinTraitIn(llvm::StringRef module, llvm::StringRef name,
                                 llvm::SMLoc loc);
  /// The struct, or the alias naming a type, that \p name denotes from
  /// \p scope; null after a report.
  DeclNode *lookupTypeDecl(llvm::StringRef name, DeclNode *scope,
                           llvm::SMLoc loc);
  /// The type \p name denotes from \p scope; the poison type after a
  /// report.
  mlir::Type lookupTypeInModule(llvm::StringRef name, DeclNode *scope,
                                llvm::SMLoc loc);
  /// The type \p name of `std.prelude`, or, when the prelude is off (the
  /// standard library itself is compiled), as seen from \p fallback.
  mlir::Type lookupPreludeType(llvm::StringRef name, DeclNode *fallback,
                               llvm::SMLoc loc);
  /// Whether the declaration of \p type has a member \p name of its own;
  /// false for types without a declaration.
  bool typeHasMember(mlir::Type type, llvm::StringRef name, llvm::SMLoc loc);
  DeclNode *lookupDevicePassableDecl(llvm::SMLoc loc);

  //===--------------------------------------------------------------------===//
  // Caches of other parts of the front end
  //===--------------------------------------------------------------------===//

  mlir::Operation *getOrMaterializeThunk(
      mlir::Attribute key,
      llvm::function_ref<mlir::Operation *(mlir::Attribute, DeclNode *)>
          materialize);
  void setDeclState(DeclNode *decl, uint8_t state);
  /// 6 when none was stored.
  uint8_t getDeclState(DeclNode *decl) const;
  const llvm::DenseMap<uint64_t, std::string> *
  findDeclExtras(mlir::Operation *op) const;
  void setDeclExtras(mlir::Operation *op,
                     llvm::DenseMap<uint64_t, std::string> extras);
  void setDeclExtra(mlir::Operation *op, uint64_t key, std::string value);
  std::optional<uint8_t> getPairFlag(const void *first,
                                     const void *second) const;
  void setPairFlag(const void *first, const void *second, uint8_t flag);

  //===--------------------------------------------------------------------===//
  // The arena: syntax-tree nodes and declaration nodes live as long as the
  // session.
  //===--------------------------------------------------------------------===//

  llvm::BumpPtrAllocator &getAllocator() { return allocator; }

  /// Levels of expressions, blocks and other nested constructs being
  /// parsed; bounded so that deep input cannot exhaust the stack.
  unsigned nestingDepth = 0;
  /// `elif` clauses of the if/elif chains being parsed; see
  /// kMaxChainedClauses.
  unsigned chainedClauses = 0;
  /// The (operand type, type) pairs whose constructors are being probed: a
  /// probe that would need itself, or that nests too deep, finds no
  /// constructor instead of recursing.
  llvm::DenseSet<std::pair<const void *, const void *>> constructorProbes;
  /// A constructor, conversion or operator resolution that found its callee
  /// without a word: the chosen declaration, the parameter values its
  /// binding inferred and, once built without a word, the callee value;
  /// for a constructor or conversion of constants, once it evaluated
  /// without a word, the compile-time value it evaluated to before it was
  /// delivered to its destination (see emitConstructorCall), kept in the
  /// same entry so that a use finds both with one look at the table.
  struct ResolvedConstruction {
    DeclNode *decl = nullptr;
    mlir::Attribute paramValues;
    mlir::Attribute callee;
    mlir::TypedAttr evaluated;
  };
  /// Such resolutions by everything their bindings read (see
  /// makeConstructionKey).
  llvm::StringMap<ResolvedConstruction> resolvedConstructions;
  /// The constructor a literal struct's construction (`IntLiteral[v]()`)
  /// or implicit conversion (`Int(IntLiteral[v])`) chose, by its key with
  /// the literal values left out (see bindsLiteralValuesOnly and
  /// passesLiteralValues): its binding passes the values through.
  llvm::StringMap<DeclNode *> literalConstructions;
  /// The texts of types in function symbol names (see buildFnSymbolName).
  llvm::DenseMap<mlir::Type, std::string> symbolTypeTexts;
  /// Function type generators of signatures without compile-time
  /// parameters or implicit origins, by everything such a generator is
  /// made of (see ResolvedSignature::buildFuncTypeGenerator): many
  /// functions share one shape, and each build costs a dozen uniquer
  /// lookups. Only successful builds are kept, so a failing shape reports
  /// again.
  struct PlainSignatureGenerator {
    mlir::Type builtinType;
    mlir::Type generator;
  };
  llvm::StringMap<PlainSignatureGenerator> plainSignatureGenerators;
  /// What a candidate's signature alone decides for those shortcuts, by the
  /// declaration and its own function type generator: whether it requires
  /// a keyword argument, whether it fails an implicit conversion of plain
  /// structs unread, and (by the literal's struct and its values' types as
  /// well) whether it passes a literal's values through (see
  /// requiresKeywordArgument, failsImplicitConversionOfPlainStructs and
  /// passesLiteralValues).
  llvm::DenseMap<std::pair<DeclNode *, const void *>, bool>
      keywordOnlyCandidates;
  llvm::DenseMap<std::pair<DeclNode *, const void *>, bool>
      unreadConversionFailures;
  llvm::StringMap<bool> literalPassingCandidates;
  /// Whether a candidate of an operator takes, at an operand's position and
  /// with that many operands, exactly the struct a literal becomes (see
  /// takesLiteralTargetAt), by the declaration, its operation, its own
  /// generator, the struct and the position with the count.
  llvm::DenseMap<std::tuple<const void *, const void *, const void *,
                            const void *, uint64_t>,
                 bool>
      literalTargetCandidates;
  /// Where the checked call of such a construction, about to be
  /// remembered, puts the value it evaluated with its operands as they
  /// came; null when none is being remembered. The call takes it, so the
  /// calls its binding and delivery make see none.
  mlir::TypedAttr *constructionValue = nullptr;
  /// Grows with every change of a declaration node: one made, its
  /// operation, value, level or validity set, its member table, pending
  /// wildcard imports or constraints changed, or its table taken over.
  /// What a lookup reads from the nodes is the same at the same count.
  uint64_t declChangeCount = 0;
  /// Member overload sets by the calling scope, the receiver type, the
  /// call's kind and the member's name (see lookupMemberOverloadSet), kept
  /// from lookups that changed no declaration node; all hold at
  /// memberSetsCount only, and a changed count empties the table.
  struct KeptMemberSet {
    llvm::SmallVector<DeclNode *, 8> functions;
    /// The lookup ended at a member that is not a function.
    bool stopped = false;
  };
  llvm::StringMap<KeptMemberSet> memberSets;
  uint64_t memberSetsCount = 0;
  /// The facts collectScopeFacts last gathered, from the scopes of `scope`
  /// out to the root, at declChangeCount `count`: they are the same while
  /// the count is. The conformance checks of one statement ask for the
  /// facts of one scope many times, and a scope far down a compile-time
  /// elif chain holds the negation of every earlier clause.
  struct KeptScopeFacts {
    const DeclNode *scope = nullptr;
    uint64_t count = 0;
    std::shared_ptr<llvm::SmallVector<mlir::TypedAttr, 4>> facts;
  } keptScopeFacts;
  /// Member overload sets of struct types, by the scope the lookup starts
  /// from once the scopes that add nothing to it are passed (see
  /// lookupMemberOverloadSet), the struct's symbol (every instance of a
  /// struct finds the same members), the call's kind and the member's
  /// name. Each holds while the nodes its lookup read are as they
  /// were: the scopes from its own out to the root, in that order, the
  /// declarations its types named, their extensions listed in those scopes
  /// and every declaration of the member's name in each of them. Other
  /// nodes changing leaves it standing, so the sets a function's body finds
  /// are found again in the next function.
  struct KeptStructMemberSet {
    llvm::SmallVector<DeclNode *, 8> functions;
    bool stopped = false;
    /// The session's count of node changes when it was kept or last found
    /// to hold: while it is the same, nothing changed at all.
    uint64_t count = 0;
    llvm::SmallVector<DeclNode *, 4> scopes;
    llvm::SmallVector<std::pair<DeclNode *, uint64_t>, 16> reads;
    llvm::SmallVector<std::pair<mlir::Type, DeclNode *>, 2> typeDecls;
  };
  llvm::StringMap<KeptStructMemberSet> structMemberSets;
  /// Whether an operand value or type of such a key names no declaration
  /// but structs and traits, by its attribute or type (see
  /// makeConstructionKey).
  llvm::DenseMap<const void *, bool> resolutionKeyTypesOnly;
  /// Whether an operand value or type of such a key depends on compile-time
  /// parameters, by its attribute or type (see makeConstructionKey).
  llvm::DenseMap<const void *, bool> resolutionKeyParamDependent;
  /// Types and attributes found to reach no origin, which every later walk
  /// for the origins a call's arguments or callee reach skips (see
  /// LIT::collectReachableAttrs): what an element reaches is a property of
  /// the uniqued element alone.
  llvm::DenseSet<const void *> originFreeElements;
  /// The placeholder function that those of the session's function
  /// declarations copy (see createFunctionPlaceholder).
  mlir::OwningOpRef<mlir::Operation *> functionPlaceholder;
  /// The builtin signatures of called function types with their implicit
  /// origins bound, by the function type and the origins (see
  /// matchSignature in the call emission).
  llvm::StringMap<mlir::FunctionType> boundCallSignatures;
  /// The builtin functions whose bodies are being evaluated: one reached
  /// again is reported as recursion instead of evaluated without end.
  llvm::SmallPtrSet<mlir::Operation *, 4> builtinEvaluations;
  /// A false compile-time assertion met while set only fails what it was
  /// evaluated for, without a word: a candidate's compile-time operand
  /// that does not convert rules the candidate out, and its binding runs
  /// again with this clear, reporting it, only when no candidate fits
  /// (see QuietRefutations).
  bool quietRefutations = false;
  /// Whether a builtin function's body, or a builtin it calls, holds a
  /// compile-time assertion that its run-time calls are checked against.
  llvm::DenseMap<mlir::Operation *, bool> builtinAssertionCache;
  /// The trait type of each prelude trait alone, by the trait's symbol:
  /// every register-passing and copy question of every value asks one.
  llvm::DenseMap<mlir::Attribute, mlir::Type> singlePreludeTraitTypes;
  /// The operands of run-time builtin calls whose assertions all held
  /// while compiling, by their attributes (see checkBuiltinCallAssertions).
  llvm::StringSet<> holdingBuiltinProbes;
  /// The expressions of builtin calls evaluated while compiling, or null
  /// where the operands do not fit, by the opcode, the type and the
  /// operands (see buildCallExpr in ComptimeCalls.cpp).
  llvm::StringMap<mlir::TypedAttr> builtinCallExprs;
  /// The values of builtin calls evaluated while compiling without a word,
  /// by their operands (see evaluateBuiltinCall).
  llvm::StringMap<mlir::TypedAttr> builtinCallValues;
  /// The struct type of a literal (`IntLiteral[5]`), by the literal
  /// struct's declaration, its signature and the literal: the type is the
  /// declaration's symbol, which its name and place fix, with the signature
  /// bound to the literal, so these three are all it is made of.
  llvm::DenseMap<std::tuple<const void *, const void *, const void *>,
                 mlir::Type>
      literalStructTypes;
  /// The type value a struct's name stands for (its type with each
  /// parameter unbound), by the struct's declaration and its signature: the
  /// type is the declaration's symbol and the signature's parameters left
  /// open, so these two are all it is made of.
  llvm::DenseMap<std::pair<const void *, const void *>, mlir::TypedAttr>
      structTypeValues;
  /// A struct declaration's own type, each parameter a placeholder (what
  /// `Self` is in a constructor call), by the declaration and its
  /// signature: the type is the declaration's symbol, which its name and
  /// place fix, with the signature's parameters unbound, so these two are
  /// all it is made of.
  llvm::DenseMap<std::pair<const void *, const void *>, mlir::Type>
      structSelfTypes;
  /// The shift of builtin callees' input and result types out of the
  /// callee's scope, for the assertion checks of run-time builtin calls and
  /// the builtin calls evaluated while compiling (see ComptimeCalls.cpp). A
  /// shift is a function of the element alone, so its memo serves every
  /// call: each literal's input type is new, but the signature it is made
  /// of has been shifted before.
  std::unique_ptr<ParamDepthShifter> builtinInputShifter;
  /// Conformances of declarations that no condition decided, by the
  /// declaration, the queried composition and the resolver's count of
  /// changes to the extensions (see checkDeclConformsTo); the answer as its
  /// enumerator's value.
  llvm::DenseMap<std::tuple<const void *, const void *, uint64_t>, uint32_t>
      unconditionalConformances;
  /// getExtensionListName's answers, by the type's name: the list's name is
  /// made of that text alone, so the uniqued name is a complete key.
  llvm::DenseMap<mlir::StringAttr, mlir::StringAttr> extensionListNames;
  /// The first positional reference to a scope inside an element, by depth
  /// and element (ScopeParamIndexCache): the answer is read from the
  /// element's structure alone, so one memo serves every parameter
  /// inference, and a literal's new struct type walks only what it adds to
  /// the signature that every other literal shares.
  llvm::DenseMap<std::pair<uint64_t, const void *>, int64_t> scopeParamIndices;

  template <typename T, typename... Args> T *create(Args &&...args) {
    return new (allocator.Allocate<T>()) T(std::forward<Args>(args)...);
  }
  /// A copy of \p elements in the arena; empty arrays take no storage.
  template <typename T> llvm::ArrayRef<T> copyArray(llvm::ArrayRef<T> elements) {
    if (elements.empty())
      return {};
    T *storage = allocator.Allocate<T>(elements.size());
    std::uninitialized_copy(elements.begin(), elements.end(), storage);
    return llvm::ArrayRef<T>(storage, elements.size());
  }

private:
  friend class ModuleImporter;

  ModuleEntry *createSourceModule(mlir::StringAttr key, unsigned bufferId,
                                  ModuleEntry *parent, mlir::Location loc);

  /// The precompiled package whose declaration is being resolved, if any:
  /// only its own imports may reach it under the name it was made with.
  ModuleEntry *resolvingPackage = nullptr;

  const CompilationOptions *compilationOptions;
  std::unique_ptr<DebugInfo::DebugInfoBuilder> debugInfo;
  llvm::BumpPtrAllocator allocator;
  /// After the arena: the resolver runs the destructors of the declaration
  /// nodes that live in it.
  std::unique_ptr<DeclResolver> declResolver;
  llvm::DenseSet<const char *> reportedLexicalErrors;
  /// The prelude traits found so far, by name, with their qualified
  /// symbols: the builtin trait queries ask for the same few on every
  /// binding of every call.
  llvm::StringMap<std::pair<DeclNode *, mlir::SymbolRefAttr>> preludeTraits;
  /// The prelude types found so far, by name: every literal asks for its
  /// type (`Int`, `Bool`, `String`...) where it is written.
  llvm::StringMap<mlir::Type> preludeTypes;
  /// Counts the wildcard imports scope lookups have performed: a lookup
  /// whose walk performed none and resolved nothing need not walk again.
  unsigned performedScopeImports = 0;
  bool reportedMissingEmitter = false;
  bool reportedMissingOverloadResolution = false;
  ExpressionLowering *expressionLowering = nullptr;
  ParserListener *listener;
  std::vector<std::string> *packageFilesRead;
  bool ignorePrecompiledModules;
  bool verifyPrecompiledFiles;
  bool preludeEnabled;
  bool strictDocStrings;
  std::string optionText;
  std::unique_ptr<SharedParseState> shared;
  std::unique_ptr<ClosureBuilder> closureBuilder;
};

/// Sets the session's quietRefutations for its lifetime, then puts back
/// what was there: every candidate binding sets it clear, so that a
/// resolution nested in a quiet probe reports as it would anywhere.
class QuietRefutations {
public:
  QuietRefutations(ParserSession &session, bool quiet)
      : session(session), saved(session.quietRefutations) {
    session.quietRefutations = quiet;
  }
  QuietRefutations(const QuietRefutations &) = delete;
  QuietRefutations &operator=(const QuietRefutations &) = delete;
  ~QuietRefutations() { session.quietRefutations = saved; }

private:
  ParserSession &session;
  bool saved;
};

} // namespace V::ZADO

#endif // ZADO_FRONTEND_PARSERSESSION_H
