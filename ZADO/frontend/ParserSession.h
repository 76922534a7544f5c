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

#include "ZADO/frontend/ParserDiagnostic.h"
#include "ZADO/support/SourceDiagnostic.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/Support/Allocator.h"

#include <memory>
#include <string>
#include <utility>

namespace V {
struct CompilationOptions;
namespace DebugInfo {
class DebugInfoBuilder;
} // namespace DebugInfo
} // namespace V

namespace V::ZADO {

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
  bool preludeEnabled = true;
  int32_t razNotesPerDiagnostic = 10;
};

class DeclResolver;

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
  bool isPreludeEnabled() const { return preludeEnabled; }
  bool getStrictDocStrings() const { return strictDocStrings; }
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

  //===--------------------------------------------------------------------===//
  // The arena: syntax-tree nodes and declaration nodes live as long as the
  // session.
  //===--------------------------------------------------------------------===//

  llvm::BumpPtrAllocator &getAllocator() { return allocator; }

  /// Levels of expressions, blocks and other nested constructs being
  /// parsed; bounded so that deep input cannot exhaust the stack.
  unsigned nestingDepth = 0;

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
  const CompilationOptions *compilationOptions;
  std::unique_ptr<DebugInfo::DebugInfoBuilder> debugInfo;
  llvm::BumpPtrAllocator allocator;
  /// After the arena: the resolver runs the destructors of the declaration
  /// nodes that live in it.
  std::unique_ptr<DeclResolver> declResolver;
  llvm::DenseSet<const char *> reportedLexicalErrors;
  bool reportedMissingEmitter = false;
  bool preludeEnabled;
  bool strictDocStrings;
};

} // namespace V::ZADO

#endif // ZADO_FRONTEND_PARSERSESSION_H
