//===- LITBuilders.h - The lit operations statements create -----*- C++ -*-===//
//
// The statement parser creates placeholders for declarations, import
// operations and loop markers. The few operations it builds are made here,
// in one place, from what the statements know about them.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_LITBUILDERS_H
#define ZADO_FRONTEND_LITBUILDERS_H

#include "mlir/IR/Builders.h"
#include "mlir/IR/OwningOpRef.h"

#include <optional>

namespace V::ZADO {

/// A `lit.file_module` named \p name with an empty body block.
mlir::Operation *createFileModule(mlir::OpBuilder &builder, mlir::Location loc,
                                  llvm::StringRef name);
/// A `lit.package` named \p name with an empty body block.
mlir::Operation *createPackage(mlir::OpBuilder &builder, mlir::Location loc,
                               llvm::StringRef name);
/// A `lit.import` of \p realModuleName bound to \p name, with an empty body
/// block for the imports of further components of a dotted name.
mlir::Operation *createImport(mlir::OpBuilder &builder, mlir::Location loc,
                              mlir::StringAttr name,
                              mlir::StringAttr realModuleName, bool allowAll,
                              bool implicit);
/// The placeholder `lit.fn` of a function whose header is not parsed yet:
/// no symbol name, the name as `sourceName`, a body of one `lit.end_fn`
/// marked unresolved.
mlir::Operation *createFunctionPlaceholder(mlir::OpBuilder &builder,
                                          mlir::Location loc,
                                          mlir::StringAttr sourceName);
/// The same placeholder, made as a copy of \p prototype, which the first
/// call makes: placeholders differ in their position and name alone.
mlir::Operation *
createFunctionPlaceholder(mlir::OpBuilder &builder, mlir::Location loc,
                          mlir::StringAttr sourceName,
                          mlir::OwningOpRef<mlir::Operation *> &prototype);
void setDefaultedTraitFn(mlir::Operation *function);
mlir::Operation *createStructDecl(mlir::OpBuilder &builder, mlir::Location loc,
                                  mlir::StringAttr name);
mlir::Operation *createTraitDecl(mlir::OpBuilder &builder, mlir::Location loc,
                                 mlir::StringAttr name);
/// `lit.extension.decl` named "extension:" + \p target.
mlir::Operation *createExtensionDecl(mlir::OpBuilder &builder,
                                     mlir::Location loc,
                                     mlir::StringAttr target);
/// A field whose type is not known until the field is resolved.
mlir::Operation *createStructField(mlir::OpBuilder &builder,
                                   mlir::Location loc, mlir::StringAttr name);
mlir::Operation *createUnboundRegion(mlir::OpBuilder &builder,
                                     mlir::Location loc);
/// The placeholder of a compile-time declaration named \p name (made unique
/// for its nesting), of a type not known yet.
mlir::Operation *createAliasDecl(mlir::OpBuilder &builder, mlir::Location loc,
                                 mlir::StringAttr name,
                                 bool defaultedAssociatedAlias);
/// `lit.unresolved_import` of \p moduleName.
mlir::Operation *createUnresolvedImport(
    mlir::OpBuilder &builder, mlir::Location loc, mlir::StringAttr moduleName,
    mlir::StringAttr importName, std::optional<mlir::Location> importNameLoc,
    mlir::StringAttr declName, std::optional<mlir::Location> declNameLoc);
mlir::Operation *createUnresolvedWildcardImport(mlir::OpBuilder &builder,
                                                mlir::Location loc,
                                                mlir::StringAttr moduleName,
                                                bool fullImport = false);
/// `lit.break` or `lit.continue`.
mlir::Operation *createLoopMarker(mlir::OpBuilder &builder, mlir::Location loc,
                                  bool isBreak);
/// `lit.loop` with its two regions of one block each: the loop body, then
/// what runs when the loop ends without `break`.
mlir::Operation *createLoop(mlir::OpBuilder &builder, mlir::Location loc);
/// The terminators of `lit.loop`'s regions.
enum class LoopExit { Continue, BreakElse, Yield };
mlir::Operation *createLoopExit(mlir::OpBuilder &builder, mlir::Location loc,
                                LoopExit exit);
/// `lit.try` over the error variable \p error, with its four regions (the
/// body, `except`, `else`, `finally`) empty; \p suppressWarnings marks the
/// tries the front end makes for `finally` and `with`.
mlir::Operation *createTry(mlir::OpBuilder &builder, mlir::Location loc,
                           mlir::Value error, bool suppressWarnings);
/// `lit.try.yield`, ending a region of `lit.try`.
mlir::Operation *createTryYield(mlir::OpBuilder &builder, mlir::Location loc);
/// `lit.raise` of the error already stored in the error destination.
mlir::Operation *createRaise(mlir::OpBuilder &builder, mlir::Location loc);
/// Sets the doc string of a declaration operation that has one.
void setDeclDocString(mlir::Operation *decl, llvm::StringRef text,
                      mlir::Location loc);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_LITBUILDERS_H
