//===- CABICall.cpp - C-convention calls, argument by argument -----------===//
//
// Turns the classifications of CABI.cpp into one call: the callee's lowered
// function type, the argument values as the C convention wants them (split
// into two scalars, reloaded as another type, or passed by address), and
// the result rebuilt from registers or from the sret slot. Values change
// type by going through memory, so every slot is sized and aligned for both
// the type stored and the type loaded.
//
//===----------------------------------------------------------------------===//

#include "ZADO/lowering/CABI.h"

#include "ZADO/lowering/LLVMLayout.h"
#include "ZADO/lowering/TypeConverter.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/PatternMatch.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

// Lowers a call in two steps around a call operation that the caller creates: one step classifies
// the return and the arguments, builds the function type and emits the marshalling code, the other
// turns what the call returned back into a value of the result type. The classification records
// made in the first step drive both, so the second must get the same result record and sret slot.
// Values that change type are stored to a stack slot as one type and loaded as another. The slots
// are allocated in the entry block, while their stores and loads stay at the rewriter's current
// position.
CoercionSlotLayout V::ZADO::getCoercionSlotLayout(TargetInfoAttr target,
                                                  Type type, Type other) {
  // Alignment 0 requests none explicitly, so the alloca keeps the default of its type when either
  // alignment is unknown.
  CoercionSlotLayout layout{type, 0};
  std::optional<uint64_t> size = getTypeSizeInBytes(target, type);
  std::optional<uint64_t> otherSize = getTypeSizeInBytes(target, other);
  std::optional<ABIAlignment> align = getTypeABIAlignment(target, type);
  std::optional<ABIAlignment> otherAlign = getTypeABIAlignment(target, other);
  // The larger type wins, and a tie or an unknown size keeps `type`. Take a pair {i64, i64} of 16
  // bytes and a struct of three i32 of 12: the slot stays 16 bytes, since loading the second i64
  // reads bytes 8 to 15, past the end of a 12-byte slot.
  if (size && otherSize && *otherSize > *size)
    layout.type = other;
  // Taken apart from the size, as the larger type may be the less aligned one.
  if (align && otherAlign)
    layout.alignment = std::max(align->bytes, otherAlign->bytes);
  return layout;
}

// Allocates one stack slot for `type`, big and aligned enough for `alsoHolds` too when that is
// given. The result is the slot's address.
Value V::ZADO::createEntryBlockSlot(const CABILoweringContext &lowering,
                                    RewriterBase &rewriter, Location loc,
                                    Type type, Type alsoHolds) {
  // The enclosing function may not be an llvm.func yet, in which case the nearest operation
  // isolated from above stands in for it.
  Operation *function = lowering.op->getParentOfType<LLVM::LLVMFuncOp>();
  if (!function)
    function = lowering.op->getParentWithTrait<OpTrait::IsIsolatedFromAbove>();
  CoercionSlotLayout layout{type, 0};
  if (alsoHolds)
    layout = getCoercionSlotLayout(lowering.converter.getTargetInfo(), type,
                                   alsoHolds);

  // The guard puts the insertion point back on return, so the caller's stores and loads land at
  // the call and not in the entry block.
  OpBuilder::InsertionGuard guard(rewriter);
  // At the start of the entry block the slot dominates its uses and is allocated once per function
  // invocation. An alloca left in a loop body would take more stack on each iteration.
  rewriter.setInsertionPointToStart(&function->getRegion(0).front());
  Value one = LLVM::ConstantOp::create(rewriter, loc, rewriter.getI32Type(),
                                       rewriter.getI32IntegerAttr(1));
  return LLVM::AllocaOp::create(rewriter, loc,
                                LLVM::LLVMPointerType::get(rewriter.getContext()),
                                layout.type, one, layout.alignment);
}

namespace {

Type getPairType(Type first, Type second) {
  return LLVM::LLVMStructType::getLiteral(first.getContext(), {first, second});
}

/// The byte offset of the second half of a pair: the size of the first.
Value getSecondHalf(const CABILoweringContext &lowering, RewriterBase &rewriter,
                    Location loc, Value slot, Type first) {
  uint64_t offset =
      getTypeSizeInBytes(lowering.converter.getTargetInfo(), first).value_or(8);
  // Indexing over i8 makes the index a byte count: after a first half of type i64 the address is
  // slot + 8.
  return LLVM::GEPOp::create(rewriter, loc, slot.getType(), rewriter.getI8Type(),
                             slot,
                             ArrayRef<LLVM::GEPArg>{static_cast<int32_t>(offset)},
                             LLVM::GEPNoWrapFlags::inbounds);
}

// Appends two values to `lowered`, first half first, the order in which buildCABIFunctionType
// lists the two parameters.
void splitValueIntoPair(const CABILoweringContext &lowering,
                        RewriterBase &rewriter, Location loc, Value value,
                        Type first, Type second,
                        SmallVectorImpl<Value> &lowered) {
  Value slot = createEntryBlockSlot(lowering, rewriter, loc,
                                    getPairType(first, second), value.getType());
  LLVM::StoreOp::create(rewriter, loc, value, slot);
  lowered.push_back(LLVM::LoadOp::create(rewriter, loc, first, slot));
  Value high = getSecondHalf(lowering, rewriter, loc, slot, first);
  lowered.push_back(LLVM::LoadOp::create(rewriter, loc, second, high));
}

// The reverse of splitValueIntoPair: the halves are stored at the same two offsets, then the slot
// is read as `resultType`. The slot must hold the whole pair even if the result is smaller,
// because the second store writes its full width.
Value joinPairIntoValue(const CABILoweringContext &lowering,
                        RewriterBase &rewriter, Location loc, Value pair,
                        Type first, Type second, Type resultType) {
  Value slot = createEntryBlockSlot(lowering, rewriter, loc,
                                    getPairType(first, second), resultType);
  LLVM::StoreOp::create(rewriter, loc,
                        LLVM::ExtractValueOp::create(rewriter, loc, pair, 0),
                        slot);
  Value high = getSecondHalf(lowering, rewriter, loc, slot, first);
  LLVM::StoreOp::create(rewriter, loc,
                        LLVM::ExtractValueOp::create(rewriter, loc, pair, 1),
                        high);
  return LLVM::LoadOp::create(rewriter, loc, resultType, slot);
}

// Appends one value for an argument, or two for a pair, so positions in `lowered` do not match
// those of the source arguments.
void marshalCABIArgument(const CABILoweringContext &lowering,
                         RewriterBase &rewriter, Location loc,
                         const CABIArgInfo &info, Value value,
                         SmallVectorImpl<Value> &lowered) {
  if (info.kind == CABIArgKind::Direct) {
    lowered.push_back(lookThroughCastPairs(value));
    return;
  }
  // The callee gets the address of a fresh copy, so what it writes there does not change the
  // caller's value.
  if (info.indirect) {
    Value slot = createEntryBlockSlot(lowering, rewriter, loc, value.getType());
    LLVM::StoreOp::create(rewriter, loc, value, slot);
    lowered.push_back(slot);
    return;
  }
  if (info.isPair()) {
    splitValueIntoPair(lowering, rewriter, loc, value, info.coerceType0,
                       info.coerceType1, lowered);
    return;
  }
  // One register of another type: a struct {i32, i32} classified as i64 is stored as the struct
  // and loaded as a single i64.
  Value slot = createEntryBlockSlot(lowering, rewriter, loc, info.coerceType0,
                                    value.getType());
  LLVM::StoreOp::create(rewriter, loc, value, slot);
  lowered.push_back(LLVM::LoadOp::create(rewriter, loc, info.coerceType0, slot));
}

// The parameters must follow the order and number of the values that computeCABICall pushes,
// except for variadic extras.
LLVM::LLVMFunctionType
buildCABIFunctionType(MLIRContext *context, ArrayRef<CABIArgInfo> argInfos,
                      TypeRange argTypes, const CABIArgInfo &resultInfo,
                      Type resultType, unsigned numFixed, bool isVariadic) {
  auto pointer = LLVM::LLVMPointerType::get(context);
  SmallVector<Type> params;
  if (resultInfo.sret)
    params.push_back(pointer);
  // A variadic type names only its fixed parameters. With numFixed 1 and three arguments, only the
  // first is listed, yet all three are still marshalled as operands. The minimum keeps the loop
  // inside argInfos.
  size_t numParams =
      isVariadic ? std::min<size_t>(numFixed, argInfos.size()) : argInfos.size();
  for (size_t i = 0; i < numParams; ++i) {
    const CABIArgInfo &info = argInfos[i];
    if (info.kind == CABIArgKind::Direct) {
      params.push_back(argTypes[i]);
    } else if (info.indirect) {
      params.push_back(pointer);
    } else {
      params.push_back(info.coerceType0);
      if (info.isPair())
        params.push_back(info.coerceType1);
    }
  }

  Type result;
  // An sret result comes back through memory, so this test precedes those that would give the
  // function a register result.
  if (resultInfo.sret)
    result = LLVM::LLVMVoidType::get(context);
  else if (resultInfo.isPair())
    result = getPairType(resultInfo.coerceType0, resultInfo.coerceType1);
  else if (resultInfo.coerceType0)
    result = resultInfo.coerceType0;
  else if (resultType)
    result = resultType;
  else
    result = LLVM::LLVMVoidType::get(context);
  return LLVM::LLVMFunctionType::get(result, params, isVariadic);
}

} // namespace

// Emits the marshalling code at the rewriter's position and returns what the caller needs to build
// the call.
CABICallLowering V::ZADO::computeCABICall(const CABILoweringContext &lowering,
                                          TypeRange argTypes, ValueRange args,
                                          Type resultType, Location loc,
                                          RewriterBase &rewriter,
                                          unsigned numFixed, bool isVariadic) {
  const ZADOToLLVMTypeConverter &converter = lowering.converter;
  TargetInfoAttr target = converter.getTargetInfo();
  MLIRContext *context = rewriter.getContext();
  std::unique_ptr<CABIInfo> info =
      createCABIInfo(target.getTriple(), context, target);

  CABICallLowering call;
  SmallVector<Type> converted;
  // A type the converter rejects is classified as it stands, which keeps `converted` index for
  // index with argTypes.
  for (Type type : argTypes) {
    Type llvmType = converter.convertType(type);
    converted.push_back(llvmType ? llvmType : type);
  }
  Type convertedResult;
  if (resultType) {
    convertedResult = converter.convertType(resultType);
    if (!convertedResult)
      convertedResult = resultType;
    call.resultInfo = info->classifyReturn(convertedResult, loc);
  }
  // The return is classified first because its record is an input here: a hidden sret pointer can
  // use up an argument register.
  call.argInfos = info->classifyArguments(converted, loc, numFixed,
                                          call.resultInfo);
  call.resultViaSRet = call.resultInfo.sret;
  call.functionType =
      buildCABIFunctionType(context, call.argInfos, converted, call.resultInfo,
                            convertedResult, numFixed, isVariadic);

  // The slot's address goes in before the arguments, matching the leading pointer parameter of the
  // function type.
  if (call.resultViaSRet) {
    call.sretSlot = createEntryBlockSlot(lowering, rewriter, loc, convertedResult);
    call.loweredArgs.push_back(call.sretSlot);
  }
  for (auto [argInfo, value] : llvm::zip(call.argInfos, args))
    marshalCABIArgument(lowering, rewriter, loc, argInfo, value,
                        call.loweredArgs);
  return call;
}

// Runs with the rewriter placed after the call, since the sret slot holds the result only then.
// `resultType` is loaded as given, without conversion, so it must already be a lowered type.
Value V::ZADO::unpackCABIResult(const CABILoweringContext &lowering,
                                const CABIArgInfo &resultInfo, Value callResult,
                                Value sretSlot, Type resultType, Location loc,
                                RewriterBase &rewriter) {
  // Tested first, as an sret call returns void and leaves no callResult to use.
  if (resultInfo.sret)
    return LLVM::LoadOp::create(rewriter, loc, resultType, sretSlot);
  if (resultInfo.kind == CABIArgKind::Direct)
    return callResult;
  if (resultInfo.isPair())
    return joinPairIntoValue(lowering, rewriter, loc, callResult,
                             resultInfo.coerceType0, resultInfo.coerceType1,
                             resultType);
  // The register value is stored as coerceType0 and read back as the result type, such as an i64
  // read as {i32, i32}.
  Value slot = createEntryBlockSlot(lowering, rewriter, loc,
                                    resultInfo.coerceType0, resultType);
  LLVM::StoreOp::create(rewriter, loc, callResult, slot);
  return LLVM::LoadOp::create(rewriter, loc, resultType, slot);
}
