//===- LowerLITOperations.cpp - The last lit operations into zado and pop ---===//
//
// References, packs, struct fields, local variables and version queries are
// the lit operations left when the declarations are flat. Each is lowered
// on operands whose types are already converted; its users are converted
// later, so the lowered value reaches them through a cast to the type they
// still expect, unless none of them reads that type and the cast would end
// up between equal types. Once every type is converted the casts between
// equal types disappear and those between pointers become bitcasts.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/lit/LITConversion.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/support/ir/DType.h"
#include "ZADO/support/config/Version.h"

#include "llvm/ADT/TypeSwitch.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;
namespace ZADO = V::ZADO;
namespace POP = V::ZADO::POP;

namespace {

/// The lowering of one operation, on its converted operands. A value
/// lowering yields the value that replaces the operation's result, or null
/// when a type it needs does not convert; an effect lowering replaces the
/// operation itself.
struct OperationLowering {
  LITLoweringRewriter &rw;
  Operation *op;
  SmallVector<Value> operands;

  Location loc() const { return op->getLoc(); }
  MLIRContext *context() const { return op->getContext(); }


  /// The struct of `type` with its table entry; the entry is null for a
  /// struct the declarations did not lower.
  const StructLoweringInfo *getStruct(Type type) {
    auto structType = dyn_cast<LIT::StructType>(type);
    const StructLoweringInfo *info =
        structType ? rw.lookupStruct(structType) : nullptr;
    if (!info)
      mlir::emitError(loc()) << "internal error: '" << op->getName()
                             << "' of a struct that was not lowered";
    return info;
  }

  /// The position of `field` in the lowered struct of `type`: no position
  /// for a transparent struct (its value stands for its only field), and
  /// failure, reported, when the struct or the field is unknown.
  FailureOr<std::optional<unsigned>> getFieldPosition(Type type,
                                                      StringAttr field) {
    const StructLoweringInfo *info = getStruct(type);
    if (!info)
      return failure();
    if (isTransparentStruct(*info))
      return std::optional<unsigned>();
    FailureOr<unsigned> index =
        rw.getFieldIndex(cast<LIT::StructType>(type), field, loc());
    if (failed(index))
      return failure();
    return std::optional<unsigned>(*index);
  }

  //===--------------------------------------------------------------------===//
  // Values
  //===--------------------------------------------------------------------===//

  Value lowerStructInsert(LIT::StructInsertOp insert) {
    FailureOr<std::optional<unsigned>> index = getFieldPosition(
        insert.getContainer().getType(), insert.getFieldAttr());
    if (failed(index))
      return {};
    if (!*index)
      return operands[0];
    return StructReplaceOp::create(rw, loc(), operands[0], operands[1],
                                   **index);
  }

  Value lowerStructExtract(LIT::StructExtractOp extract) {
    FailureOr<std::optional<unsigned>> index = getFieldPosition(
        extract.getStructValue().getType(), extract.getFieldAttr());
    if (failed(index))
      return {};
    if (!*index)
      return operands[0];
    return ZADO::StructExtractOp::create(rw, loc(), operands[0],
                                         rw.getIndexAttr(**index));
  }

  Value lowerMemberReference(RefStructGEROp ger) {
    Type element = cast<RefType>(ger.getContainer().getType()).getElementType();
    if (StringAttr field = ger.getFieldAttr()) {
      FailureOr<std::optional<unsigned>> index =
          getFieldPosition(element, field);
      if (failed(index))
        return {};
      if (!*index)
        return operands[0];
      return StructGEPOp::create(rw, loc(), operands[0], **index);
    }
    if (auto structType = dyn_cast<LIT::StructType>(element))
      if (const StructLoweringInfo *info = rw.lookupStruct(structType))
        if (isTransparentStruct(*info))
          return operands[0];
    Type result = rw.convertType(ger.getType());
    if (!result)
      return {};
    Type pointee = cast<PointerType>(operands[0].getType()).getElementType();
    auto pointeeStruct = dyn_cast<ZADO::StructType>(pointee);
    bool aggregate = (pointeeStruct && !pointeeStruct.getIsParamPack()) ||
                     isa<ParamType, ClosureType>(pointee);
    if (result == operands[0].getType() || !aggregate || !ger.getIndexAttr())
      return operands[0];
    return StructGEPOp::create(rw, loc(), result, operands[0],
                               ger.getIndexAttr());
  }

  Value lowerPackCreate(RefPackCreateOp create) {
    Type result = rw.convertType(create.getType());
    if (!result)
      return {};
    return StructCreateOp::create(rw, loc(), result, operands);
  }

  Value lowerPackExtract(RefPackExtractOp extract) {
    Type result = rw.convertType(extract.getType());
    if (!result)
      return {};
    Value value = ZADO::StructExtractOp::create(rw, loc(), operands[0],
                                                extract.getIndexAttr());
    if (value.getType() != result)
      value = RebindOp::create(rw, loc(), result, value);
    return value;
  }

  Value lowerRebind(RebindOp rebind) {
    Type result = rw.convertType(rebind.getType());
    if (!result)
      return {};
    return result == operands[0].getType() ? operands[0] : rebind.getResult();
  }

  Value lowerVarDecl(VarDeclOp decl) {
    auto refType = cast<RefType>(decl.getType());
    Type element = refType.getElementType();
    TypedAttr alignment;
    if (auto structType = dyn_cast<LIT::StructType>(element)) {
      const StructLoweringInfo *info = getStruct(structType);
      if (!info)
        return {};
      ParamBinder binder = rw.bindStructParams(*info, structType);
      alignment = info->alignment ? binder.substituteTypedAttr(info->alignment)
                                  : rw.getIndexAttr(1);
      if (!alignment)
        return {};
    }
    // The slot is made with the pointer type its reference converts to,
    // which the conversion of its own type would give it anyway: each use
    // of the variable (its lifetime markers, loads and stores) then takes
    // the slot as it is, instead of through a cast of its own that the
    // conversion later removes. A reference whose type does not convert
    // keeps the unconverted element, and fails where it failed before.
    auto pointer = dyn_cast_if_present<PointerType>(rw.convertType(refType));
    if (!pointer)
      pointer = PointerType::getWithAddressSpaceAttr(
          element, refType.getAddressSpace(), /*nonNull=*/false);
    return POP::StackAllocationOp::create(rw, loc(), pointer,
                                          rw.getIndexAttr(1), alignment,
                                          /*markedLifetimes=*/true);
  }

  Value lowerVersion(uint32_t number) {
    auto type = SIMDType::getForDType(context(), 1, V::DType::Index);
    auto value =
        SIMDAttr::getSplat(SIMDElementValue::fromInt64(number, V::DType::Index),
                           type);
    return ParamConstantOp::create(rw, loc(), value);
  }

  /// The value of the operation's one result.
  Value lowerValue() {
    return llvm::TypeSwitch<Operation *, Value>(op)
        .Case([&](LIT::StructInsertOp insert) {
          return lowerStructInsert(insert);
        })
        .Case([&](LIT::StructExtractOp extract) {
          return lowerStructExtract(extract);
        })
        .Case<RefImmutOp, RefToPointerOp, RefFromPointerOp,
              RefFromPointerREPLOp, RefToZadoPtrOp, RefFromZadoPtrOp,
              RefPackFromPointerPackOp>([&](Operation *) {
          return operands[0];
        })
        .Case([&](RefStructGEROp ger) { return lowerMemberReference(ger); })
        .Case([&](RefLoadOp) -> Value {
          return rw.createLoad(loc(), operands[0]);
        })
        .Case([&](RebindOp rebind) { return lowerRebind(rebind); })
        .Case([&](RefPackCreateOp create) { return lowerPackCreate(create); })
        .Case([&](RefPackExtractOp extract) {
          return lowerPackExtract(extract);
        })
        .Case([&](VarDeclOp decl) { return lowerVarDecl(decl); })
        .Case([&](ZelkVersionMajorOp) {
          return lowerVersion(V::getLanguageVersion().major);
        })
        .Case([&](ZelkVersionMinorOp) {
          return lowerVersion(V::getLanguageVersion().minor);
        })
        .Case([&](ZelkVersionPatchOp) {
          return lowerVersion(V::getLanguageVersion().patch);
        })
        .Default([](Operation *) { return Value(); });
  }

  //===--------------------------------------------------------------------===//
  // Effects
  //===--------------------------------------------------------------------===//

  /// The stack allocation that a lifetime marker's variable was lowered
  /// to: the value the variable's cast stands for.
  Value getMarkedAllocation() {
    Operation *variable = op->getOperand(0).getDefiningOp();
    Value allocation = variable && variable->getNumOperands() != 0
                           ? variable->getOperand(0)
                           : Value();
    if (!allocation || !allocation.getDefiningOp<POP::StackAllocationOp>()) {
      mlir::emitError(loc()) << "internal error: '" << op->getName()
                             << "' of a value that is not a local variable";
      return {};
    }
    return allocation;
  }

  LogicalResult lowerEffect() {
    Operation *replacement =
        llvm::TypeSwitch<Operation *, Operation *>(op)
            .Case([&](MaterializeIntoOp materialize) -> Operation * {
              Value value = ParamMaterializeOp::create(
                  rw, loc(), materialize.getValueAttr());
              rw.createStore(loc(), value, operands[0]);
              return materialize;
            })
            .Case([&](RefStoreOp) -> Operation * {
              rw.createStore(loc(), operands[0], operands[1]);
              return op;
            })
            .Case([&](LIT::MemcpyOp) -> Operation * {
              Type pointee =
                  cast<PointerType>(operands[1].getType()).getElementType();
              TypedAttr size = ParamOperatorAttr::getWithType(
                  POC::get_sizeof,
                  {TypeParamAttr::get(pointee, TypeType::get(context())),
                   ParamOperatorAttr::getWithType(POC::current_target, {},
                                                  TargetType::get(context()))},
                  rw.getIndexType());
              Value bytes = ParamConstantOp::create(rw, loc(), size);
              POP::MemcpyOp::create(rw, loc(), operands[1], operands[0], bytes,
                                    /*isVolatile=*/{});
              return op;
            })
            .Case<VarLifetimeStartOp, VarLifetimeEndOp>(
                [&](Operation *marker) -> Operation * {
                  Value allocation = getMarkedAllocation();
                  if (!allocation)
                    return nullptr;
                  rw.createLifetimeMarker(loc(), allocation,
                                          isa<VarLifetimeStartOp>(marker));
                  return marker;
                })
            .Default([](Operation *) { return nullptr; });
    if (!replacement)
      return failure();
    rw.eraseOp(replacement);
    return success();
  }
};

/// Whether the walk lowers \p op. All but `zado.rebind` are lit
/// operations, and most operations the walk meets are of other dialects:
/// the dialect is asked first, instead of comparing every operation with
/// each kind in turn.
bool isLoweredHere(Operation *op) {
  if (!isa_and_present<LITDialect>(op->getDialect()))
    return isa<RebindOp>(op);
  return isa<MaterializeIntoOp, LIT::StructInsertOp, LIT::StructExtractOp,
             RefImmutOp, RefToPointerOp, RefFromPointerOp,
             RefFromPointerREPLOp, RefToZadoPtrOp, RefFromZadoPtrOp,
             RefStructGEROp, RefLoadOp, RefStoreOp, LIT::MemcpyOp,
             RefPackCreateOp, RefPackExtractOp, RefPackFromPointerPackOp,
             VarDeclOp, VarLifetimeStartOp, VarLifetimeEndOp,
             ZelkVersionMajorOp, ZelkVersionMinorOp, ZelkVersionPatchOp>(op);
}

/// Whether \p user reads nothing of its operands' types before the
/// conversion of types reaches it: no lit operation, none lowered here and
/// no conversion cast, whose cleanup compares the two sides.
bool ignoresOperandTypes(Operation *user) {
  return !isLoweredHere(user) && !isa<UnrealizedConversionCastOp>(user) &&
         !isa_and_present<LITDialect>(user->getDialect());
}

/// The answers of isLoweredHere and ignoresOperandTypes, which depend on
/// the kind alone: every operation of the module and every user of a
/// lowered result is asked, and a module holds a few kinds over and over.
enum KindFacts : uint8_t { LoweredHere = 1, IgnoresOperandTypes = 2 };
uint8_t getKindFacts(LITLoweringRewriter &rw, Operation *op) {
  return rw.operationKinds.get(op->getName(), [op]() -> uint8_t {
    return (isLoweredHere(op) ? LoweredHere : 0) |
           (ignoresOperandTypes(op) ? IgnoresOperandTypes : 0);
  });
}

/// Whether the users of \p result may take \p value, of the type that
/// \p result's type converts to, as it is: the cast to \p result's type
/// that would stand between them would become one between equal types and
/// be removed once the users' types are converted.
bool mayTakeConvertedValue(LITLoweringRewriter &rw, Value result,
                           Value value) {
  return rw.convertType(result.getType()) == value.getType() &&
         llvm::all_of(result.getUsers(), [&](Operation *user) {
           return getKindFacts(rw, user) & IgnoresOperandTypes;
         });
}

/// Whether \p use, the value a reference store stores, is stored as it is:
/// the store reads nothing of its type, and a value that is no cast takes
/// the type a cast to its converted type would have once its own type is
/// converted, which then removes that cast. A cast is looked through as
/// before.
bool storesAsItIs(OpOperand &use) {
  return isa<RefStoreOp>(use.getOwner()) && use.getOperandNumber() == 0 &&
         !use.get().getDefiningOp<UnrealizedConversionCastOp>();
}

} // namespace

WalkResult V::ZADO::LIT::lowerLITOperation(LITLoweringRewriter &rw,
                                           Operation *op) {
  if (!(getKindFacts(rw, op) & LoweredHere))
    return WalkResult::advance();
  rw.setInsertionPoint(op);
  OperationLowering lowering{rw, op, {}};
  for (OpOperand &use : op->getOpOperands()) {
    Value operand = use.get();
    Type type = rw.convertType(operand.getType());
    if (!type)
      return WalkResult::interrupt();
    lowering.operands.push_back(storesAsItIs(use)
                                    ? operand
                                    : rw.castTo(op->getLoc(), operand, type));
  }
  if (op->getNumResults() == 0)
    return failed(lowering.lowerEffect()) ? WalkResult::interrupt()
                                          : WalkResult::advance();

  Value value = lowering.lowerValue();
  if (!value)
    return WalkResult::interrupt();
  Value result = op->getResult(0);
  if (value.getType() != result.getType() &&
      !mayTakeConvertedValue(rw, result, value))
    value = rw.castTo(op->getLoc(), value, result.getType());
  if (value != result)
    rw.replaceOp(op, value);
  return WalkResult::advance();
}

WalkResult V::ZADO::LIT::cleanUpConversionCast(LITLoweringRewriter &rw,
                                               UnrealizedConversionCastOp cast) {
  rw.setInsertionPoint(cast);
  // A bridge that nothing used any more carries no meaning.
  if (cast.use_empty()) {
    rw.eraseOp(cast);
    return WalkResult::skip();
  }
  Value input = cast.getOperand(0);
  Type result = cast.getResult(0).getType();
  if (input.getType() == result) {
    rw.replaceOp(cast, input);
    return WalkResult::skip();
  }
  if (isa<PointerType>(input.getType()) && isa<PointerType>(result)) {
    rw.replaceOp(cast, POP::PointerBitcastOp::create(rw, cast.getLoc(), result,
                                                     input));
    return WalkResult::skip();
  }
  return WalkResult::advance();
}
