//===- PostElaborationUtils.cpp - Builders of the lowering passes ---------===//

#include "ZADO/transforms/PostElaborationUtils.h"

#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/zado/ZADODType.h"
#include "ZADO/dialects/zado/ZADOFuncOps.h"
#include "ZADO/dialects/zado/ZADOParamOps.h"

#include "mlir/IR/Builders.h"

using namespace mlir;

namespace V::ZADO {

// Small builders that lowering code calls to emit common operations at the builder's insertion
// point, plus helpers that inspect types or rebuild an operation. The constant helpers all funnel
// into one parameter-constant builder, and the load and store helpers fix the ordering to
// non-atomic. Nothing is kept between calls, so the caller's builder position alone decides where
// new operations land.
SymbolConstantAttr getSymbolConstantOf(FuncOp func) {
  return SymbolConstantAttr::get(
      func.getContext(), FlatSymbolRefAttr::get(func.getSymNameAttr()), {},
      cast<FuncTypeGeneratorType>(func.getFuncTypeGenerator()));
}

Value createPlainLoad(OpBuilder &builder, Location loc, Value pointer) {
  return POP::LoadOp::create(
      builder, loc, pointer, {}, {}, {}, {},
      POP::AtomicOrderingAttr::get(builder.getContext(),
                                   POP::AtomicOrdering::not_atomic),
      {});
}

void createPlainStore(OpBuilder &builder, Location loc, Value value,
                      Value pointer) {
  POP::StoreOp::create(builder, loc, value, pointer, {}, {}, {},
                       POP::AtomicOrderingAttr::get(
                           builder.getContext(),
                           POP::AtomicOrdering::not_atomic),
                       {});
}

// The count is fixed at one element, and `pointerType` is the type of the resulting pointer, not
// of the stored value.
Value createStackSlot(OpBuilder &builder, Location loc, Type pointerType) {
  return POP::StackAllocationOp::create(builder, loc, pointerType,
                                        builder.getIndexAttr(1), TypedAttr(),
                                        UnitAttr());
}

Value createParamConstant(OpBuilder &builder, Location loc, TypedAttr value) {
  return ParamConstantOp::create(builder, loc, value);
}

Value createNoneConstant(OpBuilder &builder, Location loc) {
  return createParamConstant(builder, loc, NoneAttr::get(builder.getContext()));
}

Value createBoolConstant(OpBuilder &builder, Location loc, bool value) {
  return createParamConstant(builder, loc,
                             SIMDAttr::getScalar(builder.getContext(), value));
}

// A value already of index type comes back unchanged and adds no operation. Others take two steps:
// a cast to a one-element SIMD of index dtype, then a conversion of that scalar to the builtin
// index.
Value castToIndex(OpBuilder &builder, Location loc, Value value) {
  if (isa<IndexType>(value.getType()))
    return value;
  MLIRContext *context = builder.getContext();
  Type scalarIndex = SIMDType::getForDType(context, 1, DTypeCodes::Index);
  Value scalar = POP::CastOp::create(builder, loc, scalarIndex, value);
  return POP::CastToBuiltinOp::create(builder, loc, IndexType::get(context),
                                      scalar);
}

// Discriminators count from zero, so 256 alternatives need values 0 to 255 and still fit 8 bits,
// while 257 move up to 16.
unsigned getVariantDiscriminatorWidth(size_t numAlternatives) {
  if (numAlternatives <= 256)
    return 8;
  if (numAlternatives <= 65536)
    return 16;
  return 32;
}

SmallVector<Type> getPackFieldTypes(StructType pack) {
  SmallVector<Type> fields;
  ParamListAttr list = pack.getFieldList();
  // A pack without a field list yields no types, the same result as an empty list.
  if (!list)
    return fields;
  for (TypedAttr element : list.getElements()) {
    // An element that is itself a type contributes that type; any other element contributes the
    // type of its value.
    if (auto typeParam = dyn_cast<TypeParamAttr>(element))
      fields.push_back(typeParam.getSugaredValue());
    else
      fields.push_back(element.getType());
  }
  return fields;
}

// The replacement goes right before `op` and takes over its region bodies, leaving `op` in place
// with empty regions. Uses of the old results are not redirected, so the caller must replace them
// and erase `op`. No successors are carried over.
Operation *recreateWithResultTypes(Operation *op, TypeRange resultTypes) {
  OpBuilder builder(op);
  unsigned numRegions = op->getNumRegions();
  Operation *replacement = Operation::create(
      op->getLoc(), op->getName(), resultTypes, op->getOperands(),
      NamedAttrList(op->getDiscardableAttrDictionary()),
      op->getPropertiesStorage(), BlockRange(), numRegions);
  builder.insert(replacement);
  for (unsigned i = 0; i < numRegions; ++i)
    replacement->getRegion(i).takeBody(op->getRegion(i));
  return replacement;
}

} // namespace V::ZADO
