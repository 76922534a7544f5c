//===- LLVMOperationMaker.cpp - The lowering's frequent llvm ops ----------===//

#include "ZADO/lowering/LLVMOperationMaker.h"

#include "ZADO/support/ir/OperationInsertion.h"

#include "mlir/IR/Builders.h"
#include "llvm/Support/MathExtras.h"

#include <type_traits>

using namespace mlir;
using namespace V::ZADO;

// Builds llvm dialect operations from operation names and attributes that the constructor stores
// and no later method changes. Most create methods fill the op's own Properties struct on the
// stack and pass its address to insertNew, which inserts the operation at the builder's point. The
// lifetime markers instead go through an OperationState and the op's own build. The private
// getters return a stored attribute for common values and ask the context for the rest. Names and
// attributes belong to the context given here, so builders and locations passed later must use
// that same context.
LLVMOperationMaker::LLVMOperationMaker(MLIRContext *context)
    : context(context),
      callName(LLVM::CallOp::getOperationName(), context),
      constantName(LLVM::ConstantOp::getOperationName(), context),
      functionName(LLVM::LLVMFuncOp::getOperationName(), context),
      returnName(LLVM::ReturnOp::getOperationName(), context),
      lifetimeStartName(LLVM::LifetimeStartOp::getOperationName(), context),
      lifetimeEndName(LLVM::LifetimeEndOp::getOperationName(), context),
      loadName(LLVM::LoadOp::getOperationName(), context),
      storeName(LLVM::StoreOp::getOperationName(), context),
      addName(LLVM::AddOp::getOperationName(), context),
      subName(LLVM::SubOp::getOperationName(), context),
      mulName(LLVM::MulOp::getOperationName(), context),
      noBundleSizes(DenseI32ArrayAttr::get(context, {})),
      cCallingConvention(LLVM::CConvAttr::get(context, LLVM::cconv::CConv::C)),
      externalLinkage(
          LLVM::LinkageAttr::get(context, LLVM::linkage::Linkage::External)),
      internalLinkage(
          LLVM::LinkageAttr::get(context, LLVM::linkage::Linkage::Internal)),
      noFastmath(LLVM::FastmathFlagsAttr::get(context, {})),
      contractFastmath(LLVM::FastmathFlagsAttr::get(
          context, LLVM::FastmathFlags::contract)),
      notAtomic(LLVM::AtomicOrderingAttr::get(
          context, LLVM::AtomicOrdering::not_atomic)),
      unit(UnitAttr::get(context)), noAttributes(DictionaryAttr::get(context)) {
  using LLVM::tailcallkind::TailCallKind;
  // Each attribute is stored at the numeric value of its kind, the same index getTailCallKind
  // reads. This needs the four kinds to have values below the array's size of 4.
  for (TailCallKind kind : {TailCallKind::None, TailCallKind::Tail,
                            TailCallKind::MustTail, TailCallKind::NoTail})
    tailCallKinds[static_cast<unsigned>(kind)] =
        LLVM::TailCallKindAttr::get(context, kind);
  // Slot log holds 1 << log as a 64-bit integer attribute, so slot 0 is 1 byte, slot 4 is 16 and
  // the last, slot 6, is 64. Growing the array in the header is enough to cover larger alignments,
  // as both this loop and getAlignment go by its size.
  Builder builder(context);
  for (unsigned log = 0; log < alignments.size(); ++log)
    alignments[log] = builder.getI64IntegerAttr(int64_t(1) << log);
}

// None of the operations made here populates default attributes.
static_assert(V::populatesNoDefaultAttrs<LLVM::CallOp>() &&
              V::populatesNoDefaultAttrs<LLVM::LLVMFuncOp>() &&
              V::populatesNoDefaultAttrs<LLVM::ReturnOp>() &&
              V::populatesNoDefaultAttrs<LLVM::ConstantOp>() &&
              V::populatesNoDefaultAttrs<LLVM::LoadOp>() &&
              V::populatesNoDefaultAttrs<LLVM::StoreOp>() &&
              V::populatesNoDefaultAttrs<LLVM::AddOp>() &&
              V::populatesNoDefaultAttrs<LLVM::SubOp>() &&
              V::populatesNoDefaultAttrs<LLVM::MulOp>());

// The properties pointer loses its type here, so it must point to the Properties struct of the
// very operation that name stands for; nothing in this function checks that. The attribute
// dictionary passed is empty, so whatever the operation carries must come through its properties.
Operation *LLVMOperationMaker::insertNew(OpBuilder &builder, Location loc,
                                         OperationName name,
                                         TypeRange results,
                                         ValueRange operands,
                                         void *properties,
                                         unsigned numRegions) const {
  return V::insertNewOperation(builder, loc, name, results, operands,
                               OpaqueProperties(properties), numRegions,
                               noAttributes);
}

// Maps an alignment in bytes to its attribute. For 16 the logarithm is 4 and slot 4 is returned;
// 128 has logarithm 7, past the last slot, and takes the general path, as does a value such as 24
// that is not a power of two.
IntegerAttr LLVMOperationMaker::getAlignment(unsigned alignment) const {
  // A null attribute leaves the optional alignment unset. Without this early return, 0 would fail
  // the power-of-two test and end up as an explicit alignment of 0.
  if (!alignment)
    return {};
  if (llvm::isPowerOf2_32(alignment)) {
    unsigned log = llvm::Log2_32(alignment);
    if (log < alignments.size())
      return alignments[log];
  }
  return Builder(context).getI64IntegerAttr(alignment);
}

LLVM::AtomicOrderingAttr
LLVMOperationMaker::getOrdering(LLVM::AtomicOrdering ordering) const {
  if (ordering == LLVM::AtomicOrdering::not_atomic)
    return notAtomic;
  return LLVM::AtomicOrderingAttr::get(context, ordering);
}

// A kind whose value lies outside the table is looked up in the context instead of being read past
// the array's end.
LLVM::TailCallKindAttr LLVMOperationMaker::getTailCallKind(
    LLVM::tailcallkind::TailCallKind kind) const {
  auto index = static_cast<unsigned>(kind);
  if (index < tailCallKinds.size())
    return tailCallKinds[index];
  return LLVM::TailCallKindAttr::get(context, kind);
}

LLVM::CallOp LLVMOperationMaker::createCall(
    OpBuilder &builder, Location loc, TypeRange results,
    FlatSymbolRefAttr callee, ValueRange args,
    LLVM::tailcallkind::TailCallKind tailKind) const {
  LLVM::CallOp::Properties properties;
  properties.op_bundle_sizes = noBundleSizes;
  // The operands fall into two segments: the callee operands, then the operand bundles' operands.
  // The callee is a symbol and takes no operand, so three arguments give {3, 0}. The sizes must
  // add up to the number of operands passed to insertNew, or the op's accessors would split them
  // wrongly.
  properties.operandSegmentSizes = {static_cast<int32_t>(args.size()), 0};
  properties.callee = callee;
  properties.fastmathFlags = noFastmath;
  properties.CConv = cCallingConvention;
  properties.TailCallKind = getTailCallKind(tailKind);
  return cast<LLVM::CallOp>(
      insertNew(builder, loc, callName, results, args, &properties));
}

LLVM::LLVMFuncOp LLVMOperationMaker::createFunction(
    OpBuilder &builder, Location loc, StringAttr name,
    LLVM::LLVMFunctionType type, LLVM::linkage::Linkage linkage) const {
  LLVM::LLVMFuncOp::Properties properties;
  properties.sym_name = name;
  properties.function_type = TypeAttr::get(type);
  // The two stored linkages are returned without a lookup; any other linkage is still valid and
  // gets its attribute from the context.
  properties.linkage = linkage == LLVM::linkage::Linkage::External
                           ? externalLinkage
                       : linkage == LLVM::linkage::Linkage::Internal
                           ? internalLinkage
                           : LLVM::LinkageAttr::get(context, linkage);
  properties.CConv = cCallingConvention;
  // A function has no operands or results as an operation; its signature is in function_type. The
  // one region is the body, which starts without blocks, so the function is a declaration until a
  // caller adds an entry block.
  return cast<LLVM::LLVMFuncOp>(insertNew(builder, loc, functionName, {}, {},
                                          &properties, /*numRegions=*/1));
}

// A return has no properties to fill, hence the null pointer. Empty operands make the return of a
// void function.
LLVM::ReturnOp LLVMOperationMaker::createReturn(OpBuilder &builder,
                                                Location loc,
                                                ValueRange operands) const {
  return cast<LLVM::ReturnOp>(
      insertNew(builder, loc, returnName, {}, operands, nullptr));
}

// Uses the op's own build to fill the state, with the stored name sparing the lookup by name. This
// path bypasses insertNew, and the static assertion above does not cover the lifetime ops.
LLVM::LifetimeStartOp
LLVMOperationMaker::createLifetimeStart(OpBuilder &builder, Location loc,
                                        Value slot) const {
  OperationState state(loc, lifetimeStartName);
  LLVM::LifetimeStartOp::build(builder, state, slot);
  return cast<LLVM::LifetimeStartOp>(builder.create(state));
}

LLVM::LifetimeEndOp LLVMOperationMaker::createLifetimeEnd(OpBuilder &builder,
                                                          Location loc,
                                                          Value slot) const {
  OperationState state(loc, lifetimeEndName);
  LLVM::LifetimeEndOp::build(builder, state, slot);
  return cast<LLVM::LifetimeEndOp>(builder.create(state));
}

// The value is stored as given. Whether it fits the result type is not checked here but left to
// the op's verifier.
LLVM::ConstantOp LLVMOperationMaker::createConstant(OpBuilder &builder,
                                                    Location loc, Type type,
                                                    Attribute value) const {
  LLVM::ConstantOp::Properties properties;
  properties.value = value;
  return cast<LLVM::ConstantOp>(
      insertNew(builder, loc, constantName, type, {}, &properties));
}

LLVM::LoadOp LLVMOperationMaker::createLoad(
    OpBuilder &builder, Location loc, Type type, Value address,
    unsigned alignment, bool isVolatile, bool isNonTemporal, bool isInvariant,
    LLVM::AtomicOrdering ordering, StringRef syncscope) const {
  LLVM::LoadOp::Properties properties;
  properties.alignment = getAlignment(alignment);
  // The flags are unit attributes, whose presence alone means true, so a false flag must leave its
  // property null.
  if (isVolatile)
    properties.volatile_ = unit;
  if (isNonTemporal)
    properties.nontemporal = unit;
  if (isInvariant)
    properties.invariant = unit;
  properties.ordering = getOrdering(ordering);
  // An empty scope leaves the property null instead of storing an empty string. The op's verifier
  // accepts a scope only on an atomic access, and an atomic access also needs a nonzero alignment.
  if (!syncscope.empty())
    properties.syncscope = StringAttr::get(context, syncscope);
  return cast<LLVM::LoadOp>(
      insertNew(builder, loc, loadName, type, address, &properties));
}

LLVM::StoreOp LLVMOperationMaker::createStore(
    OpBuilder &builder, Location loc, Value value, Value address,
    unsigned alignment, bool isVolatile, bool isNonTemporal,
    LLVM::AtomicOrdering ordering, StringRef syncscope) const {
  LLVM::StoreOp::Properties properties;
  properties.alignment = getAlignment(alignment);
  if (isVolatile)
    properties.volatile_ = unit;
  if (isNonTemporal)
    properties.nontemporal = unit;
  properties.ordering = getOrdering(ordering);
  if (!syncscope.empty())
    properties.syncscope = StringAttr::get(context, syncscope);
  // The operand order is fixed by the op: the stored value first, then the address. A store has no
  // results.
  return cast<LLVM::StoreOp>(insertNew(builder, loc, storeName, {},
                                       {value, address}, &properties));
}

template <typename ArithOp>
ArithOp LLVMOperationMaker::createIntegerArith(OpBuilder &builder, Location loc,
                                               Type type, Value lhs,
                                               Value rhs) const {
  // Guards the name choice below, whose last branch takes whatever is neither add nor sub. Another
  // op admitted here without its own branch would be created under the name of mul with a
  // different op's properties.
  static_assert(std::is_same_v<ArithOp, LLVM::AddOp> ||
                    std::is_same_v<ArithOp, LLVM::SubOp> ||
                    std::is_same_v<ArithOp, LLVM::MulOp>,
                "not an integer operation the maker knows");
  OperationName name = std::is_same_v<ArithOp, LLVM::AddOp>   ? addName
                       : std::is_same_v<ArithOp, LLVM::SubOp> ? subName
                                                              : mulName;
  // No overflow flags, as the builder of a type and two operands sets.
  typename ArithOp::Properties properties;
  properties.overflowFlags = LLVM::IntegerOverflowFlags::none;
  return cast<ArithOp>(
      insertNew(builder, loc, name, type, {lhs, rhs}, &properties));
}

// The template's body is visible only in this source file, so users of the header link against
// these three instantiations. A further integer op needs a stored name, a place in the assertion
// and the name choice, and an instantiation here.
template LLVM::AddOp
LLVMOperationMaker::createIntegerArith<LLVM::AddOp>(OpBuilder &, Location, Type,
                                                    Value, Value) const;
template LLVM::SubOp
LLVMOperationMaker::createIntegerArith<LLVM::SubOp>(OpBuilder &, Location, Type,
                                                    Value, Value) const;
template LLVM::MulOp
LLVMOperationMaker::createIntegerArith<LLVM::MulOp>(OpBuilder &, Location, Type,
                                                    Value, Value) const;
