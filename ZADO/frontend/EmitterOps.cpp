//===- EmitterOps.cpp - The lit operations expressions become -------------===//
//
// The operations are created by name, with their properties as attributes,
// as the statement builders make theirs; each result type follows the
// operation's rules.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/EmitterOps.h"

#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/DeclResolver.h"

using namespace V;
using namespace V::ZADO;

// Builds the lit operations for variables, loads, stores and ownership, and inspects or updates
// the ones already built. Each builder passes an operation name, operands, result types and
// attributes to one generic helper, so nothing here depends on generated operation classes for
// creation. Loads and immutable references take their result type from the operand's reference
// type, which getRefType finds beneath any sugar. A variable's kind and element type can be
// changed in place after creation.
static mlir::Operation *create(mlir::OpBuilder &builder, mlir::Location loc,
                               llvm::StringRef name, mlir::ValueRange operands,
                               mlir::TypeRange results,
                               llvm::ArrayRef<mlir::NamedAttribute> attributes) {
  mlir::OperationState state(loc, name);
  state.addOperands(operands);
  state.addTypes(results);
  state.addAttributes(attributes);
  return builder.create(state);
}

// Gives a null type when the value is not a reference. The callers here use the result without a
// check, so they must be given values of reference type.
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
  mlir::MLIRContext *context = builder.getContext();
  auto originType = LIT::OriginType::get(context, /*isMutable=*/true);
  // The origin refers to its parameter by name, and the paramDecl attribute below declares that
  // same name with the same type. The two must stay in step, or the reference type would name a
  // parameter this operation does not declare.
  auto origin = ParamDeclRefAttr::get(context, originName, originType);
  auto refType = LIT::RefType::get(elementType, origin, mlir::TypedAttr());
  return create(
      builder, loc, "lit.var.decl", {}, {refType},
      {builder.getNamedAttr("name", builder.getStringAttr(name)),
       builder.getNamedAttr("kind", LIT::VarDeclKindAttr::get(context, kind)),
       builder.getNamedAttr("paramDecl", ParamDeclAttr::get(
                                              context, originName,
                                              originType))});
}

void V::ZADO::setVarDeclElementType(mlir::Operation *varDecl,
                                    mlir::Type elementType) {
  mlir::Value result = varDecl->getResult(0);
  // Only the element type is replaced; the rest of the reference type, such as its origin, is
  // kept. Operations already built from the old type, for example a load of this variable, keep
  // their result types, so set the element type before creating them.
  result.setType(getRefType(result).withElementType(elementType));
}

mlir::Value V::ZADO::createRefLoad(mlir::OpBuilder &builder,
                                   mlir::Location loc, mlir::Value reference) {
  return create(builder, loc, "lit.ref.load", {reference},
                {getRefType(reference).getElementType()}, {})
      ->getResult(0);
}

// The result type is found as for a plain load; only the operation differs, which is how later
// stages can tell a consuming read from an ordinary one.
mlir::Value V::ZADO::createLoadConsume(mlir::OpBuilder &builder,
                                       mlir::Location loc,
                                       mlir::Value reference) {
  return create(builder, loc, "lit.load.consume", {reference},
                {getRefType(reference).getElementType()}, {})
      ->getResult(0);
}

void V::ZADO::createRefStore(mlir::OpBuilder &builder, mlir::Location loc,
                             mlir::Value value, mlir::Value reference) {
  // The value comes first and the reference second, and there is no result. createMemcpy likewise
  // puts the source before the destination.
  create(builder, loc, "lit.ref.store", {value, reference}, {}, {});
}

void V::ZADO::createMemcpy(mlir::OpBuilder &builder, mlir::Location loc,
                           mlir::Value source, mlir::Value destination) {
  create(builder, loc, "lit.memcpy", {source, destination}, {}, {});
}

void V::ZADO::createOwnershipUse(mlir::OpBuilder &builder, mlir::Location loc,
                                 mlir::Value value) {
  create(builder, loc, "lit.ownership.use", {value}, {}, {});
}

mlir::Value V::ZADO::createRefImmut(mlir::OpBuilder &builder,
                                    mlir::Location loc,
                                    mlir::Value reference) {
  // The result has the operand's reference type with mutability turned off. The operand itself
  // keeps its type, and getRootReference can step back through this operation to reach it.
  return create(builder, loc, "lit.ref.immut", {reference},
                {getRefType(reference).withMutability(false)}, {})
      ->getResult(0);
}

bool V::ZADO::isVarDecl(mlir::Operation *op) {
  return isOpNamed(op, "lit.var.decl");
}

LIT::VarDeclKind V::ZADO::getVarDeclKind(mlir::Operation *varDecl) {
  // The cast requires the attribute to be present, so call this only on an operation for which
  // isVarDecl holds.
  return llvm::cast<LIT::VarDeclKindAttr>(varDecl->getAttr("kind")).getValue();
}

void V::ZADO::setVarDeclKind(mlir::Operation *varDecl, LIT::VarDeclKind kind) {
  varDecl->setAttr("kind",
                   LIT::VarDeclKindAttr::get(varDecl->getContext(), kind));
}

// Walks back through field accesses, immutable views and rebinds, each of which has its source
// reference as operand 0. For an immutable view of field `b` of field `a` of a variable, it takes
// three steps and returns the variable's own reference.
mlir::Value V::ZADO::getRootReference(mlir::Value reference) {
  while (reference) {
    mlir::Operation *op = reference.getDefiningOp();
    // A block argument has no defining operation, so it counts as a root, as does the result of
    // any operation not listed here. A null input skips the loop and is returned as null.
    if (!op || !(isOpNamed(op, "lit.ref.struct.ger") ||
                 isOpNamed(op, "lit.ref.immut") || llvm::isa<RebindOp>(op)))
      return reference;
    reference = op->getOperand(0);
  }
  return reference;
}
