//===- ParseEntry.h - The front end's door ----------------------*- C++ -*-===//
//
// The compiling commands hand the front end a source manager whose first
// buffer is the main file (or a package directory) and a parse request; the
// front end parses and resolves the file and everything it imports, prunes
// what the program does not reach and returns one module of `lit`
// operations, or null after reporting why.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_PARSEENTRY_H
#define ZADO_FRONTEND_PARSEENTRY_H

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/OwningOpRef.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace llvm {
class SourceMgr;
} // namespace llvm

namespace V {
class Context;
struct CompilationOptions;
class FixItCollector;
} // namespace V

namespace V::ZADO {

class DeclNode;

/// What a compiling command asks of the front end.
struct ParseRequest {
  mlir::MLIRContext *context = nullptr;
  /// Borrowed.
  const CompilationOptions *options = nullptr;
  /// Receives the fix-its of every diagnostic; may be null.
  FixItCollector *fixItCollector = nullptr;
  /// Receives the path of every file the front end read (the sources in the
  /// source manager and the package files), parsed or not; may be null.
  std::vector<std::string> *filesRead = nullptr;
  std::string stripFilePrefix;
  /// Diagnostics go through the MLIR engine instead of the source manager.
  bool routeToMLIR = false;
  bool diagnoseMissingDocStrings = false;
  /// Checks each resolved declaration's doc string; may be null.
  void (*docStringChecker)(DeclNode &) = nullptr;
  /// Unused by the compiling commands; other front-end users set it.
  bool reserved = false;
  bool useBuiltins = true;
  /// Unused by the compiling commands.
  uint64_t reservedValue = 0;
  int32_t razNotesPerDiagnostic = 10;
  /// Unused by the compiling commands.
  std::string reservedText;
};

/// Parses and resolves buffer 1 of \p sourceMgr. Null after the errors have
/// been reported.
mlir::OwningOpRef<mlir::ModuleOp> parseSourceModule(Context &context,
                                                    llvm::SourceMgr &sourceMgr,
                                                    const ParseRequest &request);

/// Parses and resolves the package in directory \p path under the name
/// \p name: the module and the package's root operation (`lit.package`).
/// Both are null after the errors have been reported; a path that names no
/// package is reported through \p sourceMgr.
std::pair<mlir::OwningOpRef<mlir::ModuleOp>, mlir::Operation *>
parseSourcePackage(Context &context, llvm::StringRef path, llvm::StringRef name,
                   llvm::SourceMgr &sourceMgr, const ParseRequest &request);

/// Lists, on each file module of the precompiled \p package that an
/// importer may leave unread until it needs one of its names (its members
/// are all declared on demand; it has no extension and no wildcard import),
/// the modules it imports names from: an importer looking for the
/// extensions a module reaches then passes it without reading it.
void noteUnreadNameImports(mlir::Operation *package);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_PARSEENTRY_H
