//===- DebugInfoBuilder.h - Building debug scopes ---------------*- C++ -*-===//
//
// The builder through which code emitters open and close debug scopes and
// give operations scoped locations, and the functions that carry a renamed
// subprogram into everything nested in a function.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_DEBUGINFO_DEBUGINFOBUILDER_H
#define ZADO_DIALECTS_DEBUGINFO_DEBUGINFOBUILDER_H

#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h"
#include "mlir/IR/Location.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"

namespace mlir {
class Operation;
class Region;
} // namespace mlir

namespace V::DebugInfo {

class DebugInfoBuilder {
public:
  explicit DebugInfoBuilder(mlir::MLIRContext *context) : context(context) {}

  DICompileUnitAttr createCompileUnit(unsigned sourceLanguage, DIFileAttr file,
                                      llvm::StringRef producer,
                                      bool isOptimized,
                                      EmissionKind emissionKind,
                                      NameTableKind nameTableKind);
  DICompileUnitAttr getCompileUnit() const { return compileUnit; }

  void pushScope(DIScopeAttr scope) { scopes.push_back(scope); }
  void popScope() { scopes.pop_back(); }
  /// The scope that getScopedLoc gives now, or null.
  DIScopeAttr getInnermostScope() const {
    return scopes.empty() ? DIScopeAttr() : scopes.back();
  }

  /// \p loc wrapped in the innermost scope (unless it already is).
  mlir::Location getScopedLoc(mlir::Location loc) const;
  /// A lexical block in the innermost scope, or null when that is null.
  DILexicalBlockAttr getLexicalBlock(DIFileAttr file, unsigned line,
                                     unsigned column) const;
  DISubprogramAttr getSubprogram(SourceNameAttr sourceName,
                                 mlir::StringAttr linkageName, DIFileAttr file,
                                 unsigned line, unsigned scopeLine,
                                 SubprogramFlags flags,
                                 DISubroutineType type) const;
  DIFileAttr getFile(llvm::StringRef name, llvm::StringRef directory) const;
  DIFileAttr getFileOfLoc(mlir::FileLineColRange loc) const;

  /// Scopes every operation of the region's entry block and opens a lexical
  /// block for each nested region.
  llvm::LogicalResult scopeRegion(mlir::Region &region);

private:
  mlir::Location getFunctionScopedLoc(mlir::Location loc) const;

  mlir::MLIRContext *context;
  DICompileUnitAttr compileUnit;
  llvm::SmallVector<DIScopeAttr, 6> scopes;
};

/// Replaces the subprogram of a function operation everywhere inside it.
void renameFunctionSubprogram(mlir::Operation *function,
                              mlir::StringAttr linkageName,
                              SourceNameAttr sourceName = {});
/// Applies the replacer to an operation's location, its block arguments'
/// locations and, for debuginfo operations, its attributes. An element for
/// which \p unchanged holds is kept without asking the replacer (as in
/// V::replaceElementsIn).
void replaceDebugInfoInOp(
    mlir::AttrTypeReplacer &replacer, mlir::Operation *op,
    llvm::function_ref<bool(mlir::Attribute)> unchanged = {});
/// replaceDebugInfoInOp on the operation and everything nested in it.
void replaceDebugInfoInNestedOps(
    mlir::AttrTypeReplacer &replacer, mlir::Operation *op,
    llvm::function_ref<bool(mlir::Attribute)> unchanged = {});

} // namespace V::DebugInfo

#endif
