//===- EmitterOps.cpp - The lit operations expressions become -------------===//
//
// Variable declarations and ownership uses are built as the dialect's own
// operations; the memory operations, which have no attributes, are created
// by name, and each result type follows the operation's rules.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/emit/EmitterOps.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/support/ir/OperationInsertion.h"

using namespace V;
using namespace V::ZADO;

// The operation is chosen by its textual name, so the C++ compiler checks neither the spelling nor
// the operand order and result types; each caller below has to match the operation's definition.
static mlir::Operation *create(mlir::OpBuilder &builder, mlir::Location loc,
                               llvm::StringRef name, mlir::ValueRange operands,
                               mlir::TypeRange results) {
  return insertNewOperation(builder, loc,
                            mlir::OperationName(name, loc.getContext()),
                            results, operands);
}

// Sugar is stripped first so that an aliased reference type is still recognised. The result is
// null for a type that is no reference, and the callers use it unchecked, so they must be given
// references.
static LIT::RefType getRefType(mlir::Value reference) {
  return llvm::dyn_cast<LIT::RefType>(
      stripSugarFromParamType(reference.getType(), /*aliasesOnly=*/false));
}

mlir::Operation *V::ZADO::createVarDeclOp(mlir::OpBuilder &builder,
                                          mlir::Location loc,
                                          mlir::Type elementType,
                                          llvm::StringRef name,
                                          LIT::VarDeclKind kind,
                                          mlir::StringAttr originName) {
  // `originName` is dereferenced here and must not be null.
  return LIT::VarDeclOp::create(builder, loc, elementType, name, kind,
                                originName.getValue());
}

void V::ZADO::setVarDeclElementType(mlir::Operation *varDecl,
                                    mlir::Type elementType) {
  llvm::cast<LIT::VarDeclOp>(varDecl).setElementType(elementType);
}

mlir::Value V::ZADO::createRefLoad(mlir::OpBuilder &builder,
                                   mlir::Location loc, mlir::Value reference) {
  return create(builder, loc, "lit.ref.load", {reference},
                {getRefType(reference).getElementType()})
      ->getResult(0);
}

mlir::Value V::ZADO::createLoadConsume(mlir::OpBuilder &builder,
                                       mlir::Location loc,
                                       mlir::Value reference) {
  // The result type is found as in createRefLoad; only the operation's name tells the two loads
  // apart.
  return create(builder, loc, "lit.load.consume", {reference},
                {getRefType(reference).getElementType()})
      ->getResult(0);
}

void V::ZADO::createRefStore(mlir::OpBuilder &builder, mlir::Location loc,
                             mlir::Value value, mlir::Value reference) {
  // The value comes first and the reference second, and the operation has no result.
  create(builder, loc, "lit.ref.store", {value, reference}, {});
}

void V::ZADO::createMemcpy(mlir::OpBuilder &builder, mlir::Location loc,
                           mlir::Value source, mlir::Value destination) {
  create(builder, loc, "lit.memcpy", {source, destination}, {});
}

void V::ZADO::createOwnershipUse(mlir::OpBuilder &builder, mlir::Location loc,
                                 mlir::Value value) {
  LIT::OwnershipUseOp::create(builder, loc, value);
}

mlir::Value V::ZADO::createRefImmut(mlir::OpBuilder &builder,
                                    mlir::Location loc,
                                    mlir::Value reference) {
  // The new type differs from the old one in mutability alone. The view adds a step that
  // getRootReference walks back through.
  return create(builder, loc, "lit.ref.immut", {reference},
                {getRefType(reference).withMutability(false)})
      ->getResult(0);
}

bool V::ZADO::isVarDecl(mlir::Operation *op) {
  // Null is accepted and gives false, so the result of getDefiningOp can be passed directly; the
  // kind accessors below cast and need a real variable declaration.
  return llvm::isa_and_nonnull<LIT::VarDeclOp>(op);
}

LIT::VarDeclKind V::ZADO::getVarDeclKind(mlir::Operation *varDecl) {
  return llvm::cast<LIT::VarDeclOp>(varDecl).getKind();
}

void V::ZADO::setVarDeclKind(mlir::Operation *varDecl, LIT::VarDeclKind kind) {
  llvm::cast<LIT::VarDeclOp>(varDecl).setKind(kind);
}

// Follows the chain of definitions backwards: for an immutable view of a field of a variable, it
// steps from `lit.ref.immut` to `lit.ref.struct.ger` and stops at the variable's own reference. A
// null reference comes back as null.
mlir::Value V::ZADO::getRootReference(mlir::Value reference) {
  while (reference) {
    mlir::Operation *op = reference.getDefiningOp();
    // A block argument has no defining operation and ends the walk, as does any operation outside
    // these three, for example a load that yields a reference.
    if (!op || !(isOpNamed(op, "lit.ref.struct.ger") ||
                 isOpNamed(op, "lit.ref.immut") || llvm::isa<RebindOp>(op)))
      return reference;
    // All three operations are walked through operand 0, the reference they derive from; an
    // operation added to the test above must keep its base there too.
    reference = op->getOperand(0);
  }
  return reference;
}
