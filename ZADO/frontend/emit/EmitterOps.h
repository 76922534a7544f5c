//===- EmitterOps.h - The lit operations expressions become -----*- C++ -*-===//
//
// The expression emitter creates a small set of `lit` operations: variable
// declarations, loads, stores and copies through references, immutable
// views and ownership markers. They are made here, in one place, from what
// the emitter knows about them; each gives the result type the operation's
// rules give it.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_EMITTEROPS_H
#define ZADO_FRONTEND_EMITTEROPS_H

#include "ZADO/dialects/lit/LITDialect.h"

#include "mlir/IR/Builders.h"

namespace V::ZADO {

/// `lit.var.decl` of \p kind named \p name, whose result references a new
/// mutable origin parameter named \p originName.
mlir::Operation *createVarDeclOp(mlir::OpBuilder &builder, mlir::Location loc,
                                 mlir::Type elementType, llvm::StringRef name,
                                 LIT::VarDeclKind kind,
                                 mlir::StringAttr originName);
/// Gives a variable's reference another element type.
void setVarDeclElementType(mlir::Operation *varDecl, mlir::Type elementType);

mlir::Value createRefLoad(mlir::OpBuilder &builder, mlir::Location loc,
                          mlir::Value reference);
/// A load that ends the owned value it reads.
mlir::Value createLoadConsume(mlir::OpBuilder &builder, mlir::Location loc,
                              mlir::Value reference);
void createRefStore(mlir::OpBuilder &builder, mlir::Location loc,
                    mlir::Value value, mlir::Value reference);
void createMemcpy(mlir::OpBuilder &builder, mlir::Location loc,
                  mlir::Value source, mlir::Value destination);
/// Marks the end of ownership of what \p value holds.
void createOwnershipUse(mlir::OpBuilder &builder, mlir::Location loc,
                        mlir::Value value);
mlir::Value createRefImmut(mlir::OpBuilder &builder, mlir::Location loc,
                           mlir::Value reference);

/// Whether \p op is a `lit.var.decl`.
bool isVarDecl(mlir::Operation *op);
LIT::VarDeclKind getVarDeclKind(mlir::Operation *varDecl);
void setVarDeclKind(mlir::Operation *varDecl, LIT::VarDeclKind kind);
/// The reference \p reference was derived from through field accesses,
/// re-typings and immutable views.
mlir::Value getRootReference(mlir::Value reference);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_EMITTEROPS_H
