//===- SharedParseState.h - The tables of one front-end run -----*- C++ -*-===//
//
// Everything a session keeps beyond single declarations: the modules known
// to it, the symbol tables declarations live in, the import directories,
// cached builtin types and the caches other parts of the front end fill.
// One state belongs to one session and dies with it; nothing is shared
// between two runs.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_SHAREDPARSESTATE_H
#define ZADO_FRONTEND_SHAREDPARSESTATE_H

#include "ZADO/dialects/zado/ZADOEvalContext.h"
#include "ZADO/support/packages/PrecompiledFile.h"

#include "mlir/Bytecode/BytecodeReader.h"
#include "mlir/IR/AsmState.h"
#include "mlir/IR/Block.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringMap.h"

#include <memory>
#include <optional>
#include <string>

namespace llvm {
class SourceMgr;
} // namespace llvm

namespace V::ZADO {

class DeclNode;
class ParserSession;
class ReferencedDeclLoader;

/// One module known to the session: a source file, a package directory, a
/// precompiled file, or the placeholder of an import that failed.
struct ModuleEntry {
  ModuleEntry(DeclNode *decl, std::string qualifiedName)
      : decl(decl), qualifiedName(std::move(qualifiedName)) {}
  ModuleEntry(DeclNode *decl, std::string qualifiedName, std::string path)
      : decl(decl), qualifiedName(std::move(qualifiedName)),
        path(std::move(path)) {}
  ModuleEntry(const ModuleEntry &) = delete;
  ModuleEntry &operator=(const ModuleEntry &) = delete;
  /// Drops what the precompiled file's reader still holds unread.
  ~ModuleEntry();

  /// The new child \p entry, known under \p name.
  ModuleEntry *addChild(mlir::StringAttr name,
                        std::unique_ptr<ModuleEntry> entry);

  DeclNode *decl;
  /// The dotted name the module is imported under from the root; failures
  /// are remembered under it.
  std::string qualifiedName;
  /// Holds the top-level op read from a precompiled file; what was not
  /// grafted from it goes with it.
  std::unique_ptr<mlir::Block> staging;
  /// Keeps ops of a precompiled file until they are needed.
  std::unique_ptr<mlir::BytecodeReader> reader;
  mlir::Operation *topLevelOp = nullptr;
  /// A package's directory or a source module's file; nested modules are
  /// searched there.
  std::optional<std::string> path;
  llvm::SmallVector<std::unique_ptr<ModuleEntry>, 6> children;
  llvm::DenseMap<mlir::StringAttr, ModuleEntry *> childrenByName;
  /// The buffers of a precompiled file, shared with its reader.
  std::shared_ptr<llvm::SourceMgr> sourceMgr;
  /// Set once something read from the precompiled file failed to read or to
  /// verify: that was reported, and nothing more is read from it.
  bool damaged = false;
  /// The precompiled file is the installation's standard library, verified
  /// whole by the build that wrote it: what is read from it is not verified
  /// again.
  bool verifiedWhenWritten = false;
  /// Where the precompiled file was imported; its failures are reported
  /// there (none for a file loaded by path).
  llvm::SMLoc importLoc;
};

/// The parameter-expression evaluator of a session: every binder of the
/// session evaluates with it, so folds behave alike everywhere. It answers
/// through the declaration resolver, completing the declarations it reads.
class DeclParamEvalContext : public ParamEvalContext {
public:
  DeclParamEvalContext(ParserSession &session,
                       mlir::SymbolTableCollection &symbolTables)
      : ParamEvalContext(nullptr, &symbolTables), session(session) {}

  ParserSession &getSession() const { return session; }

  /// The struct a type value names, completed first; a struct generator
  /// known to the session as it stands. Nothing when the struct fails to
  /// resolve.
  std::optional<StructGeneratorRecord>
  lookupStructGenerator(mlir::Attribute attr) override;
  /// The conformance entry \p name of \p place: for a struct declaration
  /// its member of that name, completed; else the entry among the ops of
  /// its body.
  mlir::Operation *lookupConformance(mlir::StringAttr name,
                                     mlir::Operation *place) override;
  void withBinder(llvm::ArrayRef<ParamDeclAttr> decls,
                  llvm::ArrayRef<mlir::TypedAttr> values,
                  llvm::function_ref<void(ParamBinder &)> callback) override;
  /// Conformance, refinement and downcast questions decided from the
  /// declarations of the types involved; nothing else is folded here.
  std::optional<mlir::Attribute> evaluate(mlir::TypedAttr value) override;
  /// The function registered for \p symbol; nothing is resolved.
  mlir::Operation *lookupGenerator(mlir::SymbolRefAttr symbol) override;

  /// The op of the declaration registered for \p symbol; null for none and
  /// for a placeholder.
  mlir::Operation *lookupDeclOpForSymbol(mlir::SymbolRefAttr symbol);

private:
  ParserSession &session;
};

class SharedParseState {
public:
  explicit SharedParseState(ParserSession &session);
  virtual ~SharedParseState();

  /// Arguments added here stand for values of a type when no function body
  /// is at hand.
  mlir::Block scratchBlock;
  mlir::SymbolTableCollection symbolTables;
  /// Readers of precompiled files keep a reference to their configuration,
  /// which outlives them.
  /// Verification waits until ops are materialised: a lazily read region is
  /// still empty.
  mlir::ParserConfig parserConfig;
  /// The symbol references naming declaration ops.
  llvm::DenseMap<mlir::Operation *, mlir::SymbolRefAttr> symbolRefCache;
  /// Debug-info source names (`#debuginfo.source_name`) of declaration ops.
  llvm::DenseMap<mlir::Operation *, mlir::Attribute> sourceNames;
  /// Counters of fresh symbol names per (table, name).
  llvm::DenseMap<std::pair<mlir::Operation *, mlir::StringAttr>, unsigned>
      uniqueNameCounters;
  llvm::SmallVector<std::string, 1> importPaths;

  DeclNode *rootDecl = nullptr;
  mlir::Type typeCheckErrorType;
  mlir::Type noneType;
  mlir::Attribute noneAttr;

  std::unique_ptr<ModuleEntry> rootEntry;
  llvm::MapVector<DeclNode *, ModuleEntry *> entryByDecl;
  llvm::DenseMap<mlir::Operation *, ModuleEntry *> entryByOp;
  /// Placeholders of failed imports by the full name that failed, so that a
  /// failure is reported once and never stands for another module.
  llvm::StringMap<ModuleEntry *> failedImports;
  /// Modules found by an absolute dotted name, with the packages passed on
  /// the way, which must still be valid packages for the name to find it.
  struct DottedImport {
    ModuleEntry *module;
    llvm::SmallVector<ModuleEntry *, 2> packages;
  };
  llvm::StringMap<DottedImport> dottedImports;
  llvm::SmallVector<std::string, 1> loadedFiles;
  /// The installed standard library's file, read ahead of its import.
  std::unique_ptr<PackagePrefetch> stdPrefetch;
  /// Loaded source buffers by identifier; the first buffer of a name wins.
  llvm::StringMap<unsigned> openedSources;
  /// The name of each scope lookup as a string attribute, by its text: a
  /// lookup for every name the emitter meets would otherwise unique it in
  /// the context again, under the context's lock.
  llvm::StringMap<mlir::StringAttr> lookupNames;
  /// The modules the session was asked to compile from a buffer of their
  /// own. An import that finds one of their files is that module, not a
  /// second copy of its declarations.
  llvm::SmallVector<std::pair<unsigned, ModuleEntry *>, 1> bufferModules;
  bool strictDocStrings = false;
  /// Checks the doc string of each declaration once it is resolved; null
  /// when the command checks none.
  void (*docStringChecker)(DeclNode &) = nullptr;
  llvm::DenseMap<DeclNode *, llvm::SmallVector<DeclNode *, 1>> attachedDecls;
  /// "std.prelude." and a member's name, for every member of the prelude.
  llvm::SmallVector<mlir::StringAttr, 6> preludeImports;
  ModuleEntry *stdEntry = nullptr;

  //===--------------------------------------------------------------------===//
  // Caches other parts of the front end fill.
  //===--------------------------------------------------------------------===//

  llvm::DenseMap<uint64_t, DeclNode *> functionTypeStructs;
  llvm::DenseMap<std::pair<uint64_t, const void *>, DeclNode *>
      functionTypeClosures;
  llvm::DenseMap<DeclNode *, uint8_t> declStates;
  llvm::DenseMap<mlir::Operation *, llvm::DenseMap<uint64_t, std::string>>
      declExtras;
  llvm::DenseMap<mlir::Attribute, mlir::Operation *> thunksByKey;
  /// Made on first use.
  std::unique_ptr<ReferencedDeclLoader> referencedDeclLoader;
  llvm::DenseMap<std::pair<const void *, const void *>, uint8_t> pairFlags;

  DeclParamEvalContext paramEvaluator;
};

} // namespace V::ZADO

#endif // ZADO_FRONTEND_SHAREDPARSESTATE_H
