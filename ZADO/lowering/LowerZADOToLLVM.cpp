//===- LowerZADOToLLVM.cpp - The zado dialect to the llvm dialect ---------===//
//
// The first pass of the lowering to LLVM: it stamps the module with the LLVM
// triple and data layout of its target, converts the zado operations (the
// functions of a large module in groups on the context's threads) with the
// stack slots only calls, loads, stores and lifetime markers use, moves
// AMDGPU kernels' by-reference struct arguments into the constant address
// space, and rewrites the signatures of C-convention functions the way the
// target's C compilers pass their arguments and results.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/diagnostics/ConversionErrors.h"
#include "ZADO/dialects/debuginfo/DebugInfoDialect.h"
#include "ZADO/dialects/debuginfo/DebugInfoTypeConversion.h"
#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/dialects/zado/ZADOCallOps.h"
#include "ZADO/dialects/zado/ZADOClosureOps.h"
#include "ZADO/dialects/zado/ZADODataOps.h"
#include "ZADO/dialects/zado/ZADODeclOps.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/dialects/zado/ZADOFuncOps.h"
#include "ZADO/dialects/zado/ZADOParamOps.h"
#include "ZADO/lowering/CABI.h"
#include "ZADO/lowering/Constants.h"
#include "ZADO/lowering/DebugInfoTypeConverter.h"
#include "ZADO/lowering/LLVMLayout.h"
#include "ZADO/lowering/Passes.h"
#include "ZADO/lowering/PluginHooks.h"
#include "ZADO/lowering/TypeConverter.h"
#include "ZADO/lowering/ZADOLowering.h"
#include "ZADO/interpreter/InterpDialect.h"
#include "ZADO/support/ir/IRUtils.h"
#include "ZADO/support/ir/ParallelWork.h"
#include "ZADO/support/ir/SelectiveConversion.h"

#include "mlir/Analysis/SymbolTableAnalysis.h"
#include "mlir/Conversion/IndexToLLVM/IndexToLLVM.h"
#include "mlir/Dialect/Index/IR/IndexDialect.h"
#include "mlir/Dialect/Index/IR/IndexOps.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/Dialect/UB/IR/UBOps.h"
#include "mlir/IR/BuiltinDialect.h"
#include "mlir/IR/ImplicitLocOpBuilder.h"
#include "mlir/IR/Matchers.h"
#include "mlir/Transforms/DialectConversion.h"
#include "llvm/ADT/SetVector.h"

#include <atomic>

namespace V::ZADO {
#define GEN_PASS_DEF_LOWERZADOTOLLVM
#include "ZADO/lowering/LoweringPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {

//===----------------------------------------------------------------------===//
// AMDGPU kernels
//===----------------------------------------------------------------------===//

/// Kernel arguments passed by reference live in the constant address space;
/// the body keeps seeing a generic pointer through one cast.
void adjustAMDGPUKernels(ModuleOp module) {
  MLIRContext *context = module.getContext();
  auto generic = LLVM::LLVMPointerType::get(context);
  auto kernelPointer = LLVM::LLVMPointerType::get(context, 4);
  for (auto function : module.getOps<LLVM::LLVMFuncOp>()) {
    if (function.getCConv() != LLVM::cconv::CConv::AMDGPU_KERNEL)
      continue;
    LLVM::LLVMFunctionType type = function.getFunctionType();
    SmallVector<Type> params(type.getParams());
    bool changed = false;
    for (unsigned i = 0; i < params.size(); ++i) {
      DictionaryAttr attrs = function.getArgAttrDict(i);
      auto byRef = attrs ? dyn_cast_or_null<TypeAttr>(
                               attrs.get(LLVM::LLVMDialect::getByRefAttrName()))
                         : TypeAttr();
      if (!byRef || !isa<LLVM::LLVMStructType>(byRef.getValue()) ||
          !isa<LLVM::LLVMPointerType>(params[i]))
        continue;
      params[i] = kernelPointer;
      changed = true;
      if (function.isExternal())
        continue;
      BlockArgument argument = function.getArgument(i);
      argument.setType(kernelPointer);
      OpBuilder builder(context);
      builder.setInsertionPointToStart(&function.getBody().front());
      auto cast = LLVM::AddrSpaceCastOp::create(builder, function.getLoc(),
                                                generic, argument);
      argument.replaceAllUsesExcept(cast, cast);
    }
    if (changed)
      function.setFunctionType(LLVM::LLVMFunctionType::get(
          type.getReturnType(), params, type.isVarArg()));
  }
}

//===----------------------------------------------------------------------===//
// C-convention signatures
//===----------------------------------------------------------------------===//

/// A stack slot through which a value is reinterpreted between
/// \p valueType and \p coercedType: sized for the larger, aligned for both.
Value createCoercionSlot(ImplicitLocOpBuilder &builder, Type pointerType,
                         Type valueType, Type coercedType,
                         TargetInfoAttr target) {
  CoercionSlotLayout layout =
      getCoercionSlotLayout(target, valueType, coercedType);
  Value one = LLVM::ConstantOp::create(builder, builder.getI32Type(),
                                       builder.getI32IntegerAttr(1));
  return LLVM::AllocaOp::create(builder, pointerType, layout.type, one,
                                layout.alignment);
}

void setFunctionArgAttr(LLVM::LLVMFuncOp function, unsigned position,
                        StringRef name, Attribute value) {
  NamedAttrList attrs(function.getArgAttrDict(position));
  if (attrs.get(name) == value)
    return;
  attrs.set(name, value);
  function.setArgAttrs(position, attrs.getDictionary(function.getContext()));
}

void lowerCABIFunctionSignature(LLVM::LLVMFuncOp function, const CABIInfo &info) {
  MLIRContext *context = function.getContext();
  TargetInfoAttr target = info.getTarget();
  Location loc = function.getLoc();
  LLVM::LLVMFunctionType type = function.getFunctionType();
  ArrayRef<Type> params = type.getParams();
  Type resultType = type.getReturnType();
  bool hasResult = !isa<LLVM::LLVMVoidType>(resultType);

  CABIArgInfo result;
  if (hasResult)
    result = info.classifyReturn(resultType, loc);
  // Registers are counted over the whole parameter list, as the callers
  // count them.
  SmallVector<CABIArgInfo> args =
      info.classifyArguments(params, loc, params.size(), result);
  auto isDirect = [](const CABIArgInfo &a) {
    return a.kind == CABIArgKind::Direct;
  };
  if (isDirect(result) && llvm::all_of(args, isDirect))
    return;

  auto generic = LLVM::LLVMPointerType::get(context);
  SmallVector<Type> newParams;
  // The attributes of each parameter go with it to its new position; a value
  // that changes form (split, coerced, passed by address) leaves the
  // attributes of its old form behind.
  SmallVector<DictionaryAttr> newArgAttrs;
  SmallVector<std::pair<unsigned, Type>> byValPositions;
  auto emptyDict = DictionaryAttr::get(context);
  if (result.sret) {
    newParams.push_back(generic);
    newArgAttrs.push_back(emptyDict);
  }
  for (auto [index, arg] : llvm::enumerate(args)) {
    DictionaryAttr old = function.getArgAttrDict(index);
    if (isDirect(arg)) {
      newParams.push_back(params[index]);
      newArgAttrs.push_back(old ? old : emptyDict);
    } else if (arg.indirect) {
      if (arg.byVal)
        byValPositions.push_back({newParams.size(), params[index]});
      newParams.push_back(generic);
      newArgAttrs.push_back(emptyDict);
    } else {
      newParams.push_back(arg.coerceType0);
      newArgAttrs.push_back(emptyDict);
      if (arg.isPair()) {
        newParams.push_back(arg.coerceType1);
        newArgAttrs.push_back(emptyDict);
      }
    }
  }
  Type coercedResult;
  if (result.isPair())
    coercedResult = LLVM::LLVMStructType::getLiteral(
        context, {result.coerceType0, result.coerceType1});
  else if (result.coerceType0)
    coercedResult = result.coerceType0;
  Type newResult = result.sret       ? LLVM::LLVMVoidType::get(context)
                   : coercedResult ? coercedResult
                                   : resultType;

  if (!function.isExternal()) {
    Block &entry = function.getBody().front();
    ImplicitLocOpBuilder builder(loc, context);
    builder.setInsertionPointToStart(&entry);
    unsigned numOld = entry.getNumArguments();
    for (auto [index, arg] : llvm::enumerate(args)) {
      BlockArgument old = entry.getArgument(index);
      Type oldType = old.getType();
      Location argLoc = old.getLoc();
      Value replacement;
      if (isDirect(arg)) {
        replacement = entry.addArgument(oldType, argLoc);
      } else if (arg.indirect) {
        Value pointer = entry.addArgument(generic, argLoc);
        replacement = LLVM::LoadOp::create(builder, oldType, pointer);
      } else if (arg.isPair()) {
        Value first = entry.addArgument(arg.coerceType0, argLoc);
        Value second = entry.addArgument(arg.coerceType1, argLoc);
        Type pair = LLVM::LLVMStructType::getLiteral(
            context, {arg.coerceType0, arg.coerceType1});
        Value slot =
            createCoercionSlot(builder, generic, oldType, pair, target);
        Value packed = LLVM::UndefOp::create(builder, pair);
        packed = LLVM::InsertValueOp::create(builder, packed, first,
                                             ArrayRef<int64_t>{0});
        packed = LLVM::InsertValueOp::create(builder, packed, second,
                                             ArrayRef<int64_t>{1});
        LLVM::StoreOp::create(builder, packed, slot);
        replacement = LLVM::LoadOp::create(builder, oldType, slot);
      } else {
        Value coerced = entry.addArgument(arg.coerceType0, argLoc);
        Value slot = createCoercionSlot(builder, generic, oldType,
                                            arg.coerceType0, target);
        LLVM::StoreOp::create(builder, coerced, slot);
        replacement = LLVM::LoadOp::create(builder, oldType, slot);
      }
      old.replaceAllUsesWith(replacement);
    }
    entry.eraseArguments(0, numOld);

    if (result.sret) {
      Value out = entry.insertArgument(0u, generic, loc);
      function.walk([&](LLVM::ReturnOp ret) {
        if (ret.getNumOperands() == 0)
          return;
        OpBuilder at(ret);
        LLVM::StoreOp::create(at, ret.getLoc(), ret.getOperand(0), out);
        ret->setOperands({});
      });
    } else if (coercedResult) {
      builder.setInsertionPointToStart(&entry);
      Value slot = createCoercionSlot(builder, generic, resultType,
                                          coercedResult, target);
      function.walk([&](LLVM::ReturnOp ret) {
        if (ret.getNumOperands() == 0)
          return;
        OpBuilder at(ret);
        LLVM::StoreOp::create(at, ret.getLoc(), ret.getOperand(0), slot);
        Value loaded =
            LLVM::LoadOp::create(at, ret.getLoc(), coercedResult, slot);
        ret->setOperands(loaded);
      });
    }
  }

  ArrayAttr oldResultAttrs = function.getResAttrsAttr();
  function.setFunctionType(
      LLVM::LLVMFunctionType::get(newResult, newParams, type.isVarArg()));
  function.setAllArgAttrs(newArgAttrs);
  // Result attributes describe the old result; they stay only where it is
  // still returned as it was.
  if (oldResultAttrs && isDirect(result))
    function.setResAttrsAttr(oldResultAttrs);
  else
    function.removeResAttrsAttr();
  if (result.sret)
    setFunctionArgAttr(function, 0, LLVM::LLVMDialect::getStructRetAttrName(),
                       TypeAttr::get(resultType));
  for (auto [position, byValType] : byValPositions)
    setFunctionArgAttr(function, position, LLVM::LLVMDialect::getByValAttrName(),
                       TypeAttr::get(byValType));
}

/// Whether operations are constant-like, asked of each kind of operation
/// once: the trait lookup costs more than the rest of a fold check.
class ConstantKinds {
public:
  bool isConstantLike(Operation *op) {
    auto [it, inserted] = kinds.try_emplace(op->getName(), false);
    if (inserted)
      it->second = op->hasTrait<OpTrait::ConstantLike>();
    return it->second;
  }

private:
  DenseMap<OperationName, bool> kinds;
};

/// The constant \p value holds, as m_Constant binds it: what its
/// constant-like producer folds to.
Attribute matchConstant(Value value, ConstantKinds *kinds) {
  if (!kinds) {
    Attribute constant;
    matchPattern(value, m_Constant(&constant));
    return constant;
  }
  Operation *producer = value.getDefiningOp();
  if (!producer || !kinds->isConstantLike(producer))
    return {};
  SmallVector<OpFoldResult, 1> folded;
  (void)producer->fold(/*operands=*/{}, folded);
  return cast<Attribute>(folded.front());
}

/// Whether \p op, an index operation, folds with the constants its operands
/// hold now. Index folders compute a result and change nothing.
bool wouldFold(Operation *op, ConstantKinds *kinds = nullptr) {
  SmallVector<Attribute> constants;
  constants.reserve(op->getNumOperands());
  for (Value operand : op->getOperands())
    constants.push_back(matchConstant(operand, kinds));
  SmallVector<OpFoldResult> results;
  return succeeded(op->fold(constants, results));
}

//===----------------------------------------------------------------------===//
// Folding before lowering
//===----------------------------------------------------------------------===//

// The conversion tries to fold every operation it is about to lower, and
// before each attempt it takes a snapshot of the operation (its attributes
// as a dictionary, its operands and properties) so that a fold in place can
// be undone; nearly every attempt fails, and the snapshots cost more than
// the rest of the attempt. Where every fold is known (see
// scanBeforeConversion) the conversion folds nothing itself: the
// operations whose folders can succeed are folded by foldBeforeConversion
// first, and the conversion then runs without pattern rollback, applying
// each rewrite at once instead of recording it to be undone.
//
// Applied at once, a replacement is seen by every pattern and legality rule
// that looks at operands rather than the values the conversion hands it:
// an operation whose producer was lowered sees a cast of the lowered value,
// where the conversion with rollback showed the producer, still in place.
// Everything that looked so is computed before the conversion, on the IR
// as the conversion with rollback showed it: the folds, the index
// operations that would fold (left for lower-pop-to-llvm), and where a
// failing constant is reported.

/// The operations whose folders can succeed during the conversion.
bool isFoldCandidate(Operation *op) {
  return isa<StructCreateOp, StructExtractOp, StructReplaceOp, StructGEPOp,
             VariantCreateOp, VariantGetOp, VariantIsOp, RebindOp,
             SourceLocOp>(op);
}

/// Whether \p op lies in a function of the module \p moduleOp itself.
bool isInModuleFunction(Operation *op, Operation *moduleOp) {
  Operation *parent = op->getParentOp();
  while (parent && !isa<FuncOp, LLVM::LLVMFuncOp>(parent))
    parent = parent->getParentOp();
  return parent && parent->getParentOp() == moduleOp;
}

/// Whether \p op is one of the index operations whose legality the
/// conversion decides by folding it (see the pass's index rule).
bool foldDecidesLegality(Operation *op, Operation *moduleOp,
                         ConstantKinds &kinds) {
  return !kinds.isConstantLike(op) && isInModuleFunction(op, moduleOp);
}

/// The operations of each function of the module that may be lowered ahead
/// of the conversion (see lowerAhead), in conversion order, by function.
using AheadCandidatesByFunction =
    DenseMap<Operation *, SmallVector<Operation *>>;

/// An index constant, as most constants of a program are, which lowers to
/// an llvm.mlir.constant of the lowered index type and nothing else.
bool isIndexConstant(ParamConstantOp constant) {
  auto value = dyn_cast<IntegerAttr>(constant.getValue());
  return value && value.getType().isIndex() &&
         isa<IndexType>(constant.getType());
}

/// An index constant, a return of at most one value, a call with no
/// result or one index, or, where the conversion lowers index arithmetic
/// and stack slots (\p lowerIndex), an operation ConvertIndexArith may
/// lower, a stack slot, a lifetime marker, a load or a store.
bool isAheadCandidate(Operation *op, bool lowerIndex) {
  if (auto constant = dyn_cast<ParamConstantOp>(op))
    return isIndexConstant(constant);
  if (isa<ReturnOp>(op))
    return op->getNumOperands() < 2;
  if (isa<CallOp>(op))
    return op->getNumResults() == 0 ||
           (op->getNumResults() == 1 &&
            isa<IndexType>(op->getResult(0).getType()));
  return lowerIndex &&
         isa<index::AddOp, index::SubOp, index::MulOp, POP::StackAllocationOp,
             POP::StackAllocLifetimeStartOp, POP::StackAllocLifetimeEndOp,
             POP::LoadOp, POP::StoreOp>(op);
}

/// The llvm operation ConvertIndexArith makes of \p op, an index add, sub
/// or mul, of the lowered operands \p lhs and \p rhs.
Value createIndexArith(OpBuilder &builder, const LLVMOperationMaker &maker,
                       Operation *op, Type indexType, Value lhs, Value rhs) {
  Location loc = op->getLoc();
  if (isa<index::AddOp>(op))
    return maker.createIntegerArith<LLVM::AddOp>(builder, loc, indexType, lhs,
                                                 rhs);
  if (isa<index::SubOp>(op))
    return maker.createIntegerArith<LLVM::SubOp>(builder, loc, indexType, lhs,
                                                 rhs);
  return maker.createIntegerArith<LLVM::MulOp>(builder, loc, indexType, lhs,
                                               rhs);
}

/// Lowers what of \p function the conversion without rollback by
/// \p target and \p converter would lower to the same operations in the
/// same places and hand straight to every user, just before that
/// conversion: such an operation then takes none of the conversion's
/// bookkeeping, the largest part of its cost. First the function's index
/// arguments (lowerForwardedIndexArguments), then, of \p candidates in
/// conversion order, each index constant and each index add, sub and mul
/// the conversion lowers by ConvertIndexArith whose operands are lowered
/// already, as long as every user of its result is in its block and
/// converts through the adaptor (convertsThroughAdaptor): the operation
/// the pattern makes, given to those users, and the old one erased. So is
/// a return of at most one value whose operands llvm operations make: the
/// conversion leaves those alone and hands the return's pattern the
/// operands themselves. So is a call whose operands llvm operations make,
/// of a function named by a flat symbol that is not in \p cabiCallees (the
/// module's functions of the C calling convention), if it returns nothing,
/// or an index that lowers to the lowered index type, whose every user is
/// in its block and converts through the adaptor.
///
/// So is a stack slot of \p slotOps (those the conversion lowers) with its
/// lifetime markers, loads and stores, where all of them go ahead: each
/// use of the slot in its block, by a marker, a load of an index whose
/// users take it as above, a store of a value lowered ahead or made by an
/// llvm operation, or a struct holding its address, whose pattern reads
/// its fields only through the values the conversion hands it. Whether a
/// store's value is lowered ahead may depend on the slot itself (a value
/// loaded, added to and stored back), so what goes ahead is planned first,
/// with every such slot taken to go ahead, and a slot one of whose
/// accesses would stay drops out, with what depended on it, until none
/// does. The others are left to the conversion.
void lowerAhead(Operation *function, ArrayRef<Operation *> candidates,
                const ZADOToLLVMTypeConverter &converter,
                const ConversionTarget &target,
                const DenseSet<StringAttr> &cabiCallees,
                const DenseSet<Operation *> *slotOps) {
  if (auto func = dyn_cast<FuncOp>(function);
      func && !func.getBodyRegion().empty())
    lowerForwardedIndexArguments(func.getBodyRegion().front(), converter,
                                 target);
  Type indexType = converter.getIndexType();
  const LLVMOperationMaker &maker = converter.getOperationMaker();
  Dialect *llvmDialect = converter.getDialect();

  // The slots that may go ahead, by their uses alone.
  DenseSet<Operation *> slots;
  auto usersFit = [&](Operation *slot) {
    Block *block = slot->getBlock();
    for (OpOperand &use : slot->getResult(0).getUses()) {
      Operation *user = use.getOwner();
      if (user->getBlock() != block)
        return false;
      if (isa<StructCreateOp>(user))
        continue;
      bool access =
          isa<POP::StackAllocLifetimeStartOp, POP::StackAllocLifetimeEndOp,
              POP::LoadOp>(user) ||
          (isa<POP::StoreOp>(user) && use.getOperandNumber() == 1);
      if (!access || !slotOps->contains(user))
        return false;
    }
    return true;
  };
  if (slotOps)
    for (Operation *op : candidates)
      if (isa<POP::StackAllocationOp>(op) && slotOps->contains(op) &&
          usersFit(op))
        slots.insert(op);

  // What goes ahead, and the lowered type and alignment of each access.
  // Most candidates go ahead: the set is made large enough for them at
  // once rather than grown through every size on the way (a large main
  // holds thousands).
  DenseSet<Operation *> planned;
  planned.reserve(candidates.size());
  DenseMap<Operation *, std::pair<Type, unsigned>> accesses;
  auto isPlanned = [&](Value value) {
    Operation *producer = value.getDefiningOp();
    return producer && planned.contains(producer);
  };
  auto madeByLLVM = [&](Value value) {
    Operation *producer = value.getDefiningOp();
    return producer && (producer->getDialect() == llvmDialect ||
                        planned.contains(producer));
  };
  // Every index value lowered ahead takes the lowered index type.
  auto isLoweredIndex = [&](Value value) {
    return value.getType() == indexType || isPlanned(value);
  };
  auto isSlot = [&](Value value) {
    Operation *producer = value.getDefiningOp();
    return producer && slots.contains(producer);
  };
  // The accesses of a slot, and of most slots of a function, read values
  // of one type with one alignment: each pair's lowered access, which asks
  // the converter and the layout, is worked out once.
  DenseMap<std::pair<Type, Attribute>, std::optional<std::pair<Type, unsigned>>>
      loweredAccesses;
  // The addresses are read untyped: once a slot is lowered its accesses
  // take the alloca, which is no pop pointer.
  auto planAccess = [&](Operation *op, Value address, Attribute alignment) {
    // A slot goes ahead only with slotOps.
    if (!isSlot(address) || !slotOps->contains(op))
      return false;
    Type pointee = cast<PointerType>(address.getType()).getElementType();
    auto [known, isNew] =
        loweredAccesses.try_emplace({pointee, alignment}, std::nullopt);
    if (isNew)
      known->second = getLoweredAccess(converter, pointee, alignment);
    std::optional<std::pair<Type, unsigned>> access = known->second;
    if (!access)
      return false;
    accesses[op] = *access;
    return true;
  };
  // Whether a call's one result lowers to the index type, by its type:
  // the calls of a function mostly return the same few.
  DenseMap<Type, bool> packsToIndex;
  auto resultPacksToIndex = [&](Operation *call) {
    if (call->getNumResults() != 1)
      return converter.packFunctionResults(call->getResultTypes()) ==
             indexType;
    auto [known, isNew] =
        packsToIndex.try_emplace(call->getResult(0).getType(), false);
    if (isNew)
      known->second =
          converter.packFunctionResults(call->getResultTypes()) == indexType;
    return known->second;
  };
  auto goesAhead = [&](Operation *op) {
    if (isa<ReturnOp>(op))
      return llvm::all_of(op->getOperands(), madeByLLVM);
    if (auto call = dyn_cast<CallOp>(op)) {
      if (!llvm::all_of(op->getOperands(), madeByLLVM))
        return false;
      auto symbol = dyn_cast_or_null<FlatSymbolRefAttr>(
          call.getCallee() ? call.getCallee().getSymbol() : SymbolRefAttr());
      if (!symbol || cabiCallees.contains(symbol.getAttr()))
        return false;
      return op->getNumResults() == 0 ||
             (resultPacksToIndex(op) &&
              isForwardedInBlock(op->getResult(0), op->getBlock(), target));
    }
    if (isa<POP::StackAllocationOp>(op))
      return slots.contains(op);
    if (isa<POP::StackAllocLifetimeStartOp, POP::StackAllocLifetimeEndOp>(op))
      return op->getNumOperands() == 1 && isSlot(op->getOperand(0)) &&
             slotOps->contains(op);
    if (auto load = dyn_cast<POP::LoadOp>(op))
      return isa<IndexType>(load.getType()) &&
             isForwardedInBlock(load.getResult(), op->getBlock(), target) &&
             planAccess(op, load.getPtrMutable().get(),
                        load.getAlignmentAttr()) &&
             accesses[op].first == indexType;
    if (auto store = dyn_cast<POP::StoreOp>(op))
      return madeByLLVM(store.getValue()) &&
             planAccess(op, store.getPtrMutable().get(),
                        store.getAlignmentAttr());
    if (!isForwardedInBlock(op->getResult(0), op->getBlock(), target))
      return false;
    if (isa<ParamConstantOp>(op))
      return true;
    // Only where the conversion lowers it by ConvertIndexArith, which
    // reads the lowered values its operands already are.
    return !target.isLegal(op) && op->getDiscardableAttrs().empty() &&
           isLoweredIndex(op->getOperand(0)) &&
           isLoweredIndex(op->getOperand(1));
  };
  for (Operation *op : candidates)
    if (goesAhead(op))
      planned.insert(op);
  // A slot one of whose uses stays drops out. Whether an operation goes
  // ahead depends only on its operands' producers, so what depended on a
  // dropped operation is found through its users, each dropped at most
  // once; planning everything again for each slot that drops took time
  // quadratic in a chain of slots each stored from the one before.
  SmallVector<Operation *> dropped;
  auto drop = [&](Operation *op) {
    planned.erase(op);
    dropped.push_back(op);
  };
  auto keepsSlot = [&](Operation *user) {
    return isa<StructCreateOp>(user) || planned.contains(user);
  };
  for (Operation *op : candidates)
    if (slots.contains(op) && !llvm::all_of(op->getUsers(), keepsSlot)) {
      slots.erase(op);
      drop(op);
    }
  while (!dropped.empty()) {
    Operation *op = dropped.pop_back_val();
    // An access that stays keeps its slot from going ahead; a slot's every
    // other user is a struct holding its address, so a slot among the
    // operands of what drops is the slot it accesses.
    for (Value operand : op->getOperands())
      if (Operation *slot = operand.getDefiningOp(); slot && slots.erase(slot))
        drop(slot);
    for (Operation *user : op->getUsers())
      if (planned.contains(user) && !goesAhead(user))
        drop(user);
  }

  for (Operation *op : candidates) {
    if (!planned.contains(op))
      continue;
    OpBuilder builder(op);
    Location loc = op->getLoc();
    if (isa<ReturnOp>(op)) {
      maker.createReturn(builder, loc, op->getOperands());
      op->erase();
      continue;
    }
    if (auto call = dyn_cast<CallOp>(op)) {
      auto symbol = cast<FlatSymbolRefAttr>(call.getCallee().getSymbol());
      Type resultType = op->getNumResults() ? indexType : Type();
      LLVM::CallOp lowered = createPlainCall(
          builder, converter, call, symbol,
          resultType ? TypeRange(resultType) : TypeRange(), op->getOperands());
      if (resultType)
        op->getResult(0).replaceAllUsesWith(lowered.getResult());
      op->erase();
      continue;
    }
    if (isa<POP::StackAllocLifetimeStartOp, POP::StackAllocLifetimeEndOp>(
            op)) {
      createLoweredLifetimeMarker(builder, converter, op, op->getOperand(0));
      op->erase();
      continue;
    }
    if (auto store = dyn_cast<POP::StoreOp>(op)) {
      createLoweredStore(builder, converter, store, accesses[op].second,
                         store.getValue(), store.getPtrMutable().get());
      op->erase();
      continue;
    }
    Value value;
    if (auto slot = dyn_cast<POP::StackAllocationOp>(op)) {
      value = createSelfContainedStackSlot(builder, converter, slot);
    } else if (auto load = dyn_cast<POP::LoadOp>(op)) {
      auto [type, alignment] = accesses[op];
      value = createLoweredLoad(builder, converter, load, type, alignment,
                                load.getPtrMutable().get());
    } else if (auto constant = dyn_cast<ParamConstantOp>(op)) {
      IntegerAttr lowered = converter.getLoweredIndexAttr(
          cast<IntegerAttr>(constant.getValue()));
      value = maker.createConstant(builder, loc, lowered.getType(), lowered);
    } else {
      value = createIndexArith(builder, maker, op, indexType, op->getOperand(0),
                               op->getOperand(1));
    }
    op->getResult(0).replaceAllUsesWith(value);
    op->erase();
  }
}

/// What the walk before the conversion finds (scanBeforeConversion), in
/// conversion order, for foldBeforeConversion and lowerAhead.
struct ModuleScan {
  /// The operations whose folders can succeed (isFoldCandidate).
  SmallVector<Operation *> foldCandidates;
  /// The index operations whose legality a fold decides and that would
  /// fold.
  DenseSet<Operation *> foldingIndexOps;
  /// The stack slots of the module's functions, and their loads, stores and
  /// copies, where slots are gathered.
  SmallVector<POP::StackAllocationOp> slots;
  SmallVector<Operation *> accesses;
  AheadCandidatesByFunction aheadCandidates;
  /// The large-first order the walk took its operations in, for that many
  /// workers, and the operations it ordered: the placement before the
  /// conversion takes it again while the module's operations are the same.
  SmallVector<size_t> largeFirstOrder;
  size_t largeFirstWorkers = 0;
  SmallVector<Operation *> largeFirstOps;
};

/// Whether the module can be converted with the conversion's folding off
/// and foldBeforeConversion in its place, giving the same result. It can when
/// every operation is of a dialect whose folds are known here:
/// - llvm, pop and builtin's casts are legal, and never folded;
/// - the zado folders that can succeed are folded by foldBeforeConversion, and
///   zado.param.constant, like ub.poison, is a constant, which the
///   conversion never folds;
/// - index operations that would fold are legal, so those it converts do
///   not fold (the legality rule folds with the same operands);
/// - hlcf's structured control flow (lowered later), debuginfo operations,
///   the module and ub.unreachable have no folder.
/// The one folder that changes its operation in place, that of a rebind of
/// a rebind to another type, is left to the conversion: a module holding
/// such a rebind is converted as before. No pattern makes zado operations,
/// so none appears during the conversion.
///
/// On the way, clears \p plainPositions unless no operation is of the
/// debuginfo dialect and every position, of the operations and of their
/// blocks' arguments, is a plain source position (what a build without
/// debug information holds); meaningful only where the answer is true, as
/// the walk stops at the first operation of another dialect.
///
/// The same walk, one per operation of the module on the context's threads,
/// fills \p scan, in conversion order, where the answer is true: the fold
/// candidates, the index operations whose legality a fold decides and that
/// would fold (where the conversion decides index operations so,
/// \p decideIndex), the stack slots and their accesses (with
/// \p gatherSlots), and what may be lowered ahead.
bool scanBeforeConversion(ModuleOp module, bool decideIndex, bool gatherSlots,
                          bool &plainPositions, ModuleScan &scan) {
  Operation *moduleOp = module.getOperation();
  MLIRContext *context = module.getContext();
  Dialect *debugInfo = context->getLoadedDialect<DebugInfo::DebugInfoDialect>();
  Dialect *index = context->getLoadedDialect<index::IndexDialect>();
  auto holdsPlainPositions = [&](Operation *op) {
    if (op->getDialect() == debugInfo || !isPlainSourcePosition(op->getLoc()))
      return false;
    for (Region &region : op->getRegions())
      for (Block &block : region)
        for (BlockArgument argument : block.getArguments())
          if (!isPlainSourcePosition(argument.getLoc()))
            return false;
    return true;
  };
  Dialect *known[] = {
      context->getLoadedDialect<ZADODialect>(),
      context->getLoadedDialect<LLVM::LLVMDialect>(),
      context->getLoadedDialect("pop"),
      index,
      debugInfo,
      context->getLoadedDialect<BuiltinDialect>(),
      context->getLoadedDialect<ub::UBDialect>(),
      context->getLoadedDialect("hlcf")};
  // Whether \p op stops the conversion without rollback (see above);
  // clears \p positionsPlain on the way as the answer above says.
  auto stops = [&](Operation *op, bool &positionsPlain) {
    Dialect *dialect = op->getDialect();
    if (!dialect || !op->isRegistered() || !llvm::is_contained(known, dialect))
      return true;
    if (positionsPlain && !holdsPlainPositions(op))
      positionsPlain = false;
    if (auto rebind = dyn_cast<RebindOp>(op))
      if (rebind.getInput().getDefiningOp<RebindOp>() &&
          rebind.getResult().getType() != rebind.getInput().getType())
        return true;
    return false;
  };

  // The module's operations are walked on the context's threads, each
  // apart; what each gives is taken in module order, and the module
  // itself, the last operation of a walk of it, is looked at after them.
  SmallVector<Operation *> topLevel;
  for (Operation &op : *module.getBody())
    topLevel.push_back(&op);
  struct Found {
    SmallVector<Operation *> candidates;
    SmallVector<POP::StackAllocationOp> slots;
    SmallVector<Operation *> accesses;
    SmallVector<Operation *> aheadCandidates;
    bool stopped = false;
    bool plain = true;
  };
  struct WorkerState {
    ConstantKinds kinds;
    DenseSet<Operation *> folding;
  };
  std::vector<Found> found(topLevel.size());
  SmallVector<WorkerState, 1> states = forEachWithWorkerState<WorkerState>(
      context, topLevel.size(), [] { return WorkerState(); },
      [&](size_t item, WorkerState &state) {
        Found &items = found[item];
        // The calls of one block mostly follow each other: whether the
        // symbol table around them is the module's is asked once per parent.
        Operation *lastParent = nullptr;
        bool lastParentInModuleTable = false;
        auto inModuleTable = [&](Operation *op) {
          Operation *parent = op->getParentOp();
          if (parent != lastParent) {
            lastParent = parent;
            lastParentInModuleTable =
                op->getParentWithTrait<OpTrait::SymbolTable>() == moduleOp;
          }
          return lastParentInModuleTable;
        };
        auto gather = [&](Operation *op) {
          if (stops(op, items.plain))
            return WalkResult::interrupt();
          // A call's callee is looked up in the module.
          if (isAheadCandidate(op, decideIndex) &&
              isInModuleFunction(op, moduleOp) &&
              (!isa<CallOp>(op) || inModuleTable(op)))
            items.aheadCandidates.push_back(op);
          if (isFoldCandidate(op)) {
            items.candidates.push_back(op);
          } else if (decideIndex && index && op->getDialect() == index &&
                     foldDecidesLegality(op, moduleOp, state.kinds) &&
                     wouldFold(op, &state.kinds)) {
            state.folding.insert(op);
          } else if (auto slot = dyn_cast<POP::StackAllocationOp>(op);
                     slot && gatherSlots &&
                     isInModuleFunction(op, moduleOp)) {
            items.slots.push_back(slot);
          } else if (isa<POP::LoadOp, POP::StoreOp, POP::MemcpyOp>(op) &&
                     gatherSlots && isInModuleFunction(op, moduleOp)) {
            items.accesses.push_back(op);
          }
          return WalkResult::advance();
        };
        auto check = [&](Operation *op) {
          return stops(op, items.plain) ? WalkResult::interrupt()
                                        : WalkResult::advance();
        };
        items.stopped =
            V::walkInConversionOrder(topLevel[item], gather, check)
                .wasInterrupted();
      },
      /*held=*/nullptr,
      [&](size_t workers) {
        scan.largeFirstOrder = orderLargeOperationsFirst(workers, topLevel);
        scan.largeFirstWorkers = workers;
        scan.largeFirstOps = topLevel;
        return scan.largeFirstOrder;
      });
  for (const Found &items : found)
    if (items.stopped)
      return false;
  if (!llvm::is_contained(known, moduleOp->getDialect()) ||
      !moduleOp->isRegistered())
    return false;
  for (const Found &items : found)
    plainPositions &= items.plain;
  if (plainPositions && !holdsPlainPositions(moduleOp))
    plainPositions = false;

  for (auto [item, items] : llvm::enumerate(found)) {
    scan.foldCandidates.append(items.candidates.begin(),
                               items.candidates.end());
    scan.slots.append(items.slots.begin(), items.slots.end());
    scan.accesses.append(items.accesses.begin(), items.accesses.end());
    if (!items.aheadCandidates.empty())
      scan.aheadCandidates[topLevel[item]] = std::move(items.aheadCandidates);
  }
  for (WorkerState &state : states)
    scan.foldingIndexOps.insert(state.folding.begin(), state.folding.end());
  return true;
}

/// Folds what the conversion with rollback would fold, with the same
/// result. That conversion reaches operations in conversion order and
/// replaces their uses only at its end, so each fold sees the IR as it was:
/// here every fold of \p scan's candidates is computed first, its constants
/// materialised in front of the operation as the conversion's step would,
/// and only then are the uses replaced, each by the value its replacement
/// ends at. Fills \p constantLocs with where a constant whose users change
/// here would have been reported: the conversion with rollback looked at
/// the users it had before. With \p slotConverter, also fills \p slotOps
/// with the stack slots the conversion lowers and their accesses
/// (isSelfContainedStackSlot), and with the loads and stores through
/// addresses it lowers (isAccessThroughLoweredGEP).
void foldBeforeConversion(ModuleOp module, ModuleScan &scan,
                          DenseMap<Operation *, Location> &constantLocs,
                          const ZADOToLLVMTypeConverter *slotConverter,
                          DenseSet<Operation *> &slotOps) {
  MLIRContext *context = module.getContext();
  Dialect *index = context->getLoadedDialect<index::IndexDialect>();
  const DenseSet<Operation *> &foldingIndexOps = scan.foldingIndexOps;
  // Taken from the scan: no one needs them once this is done.
  SmallVector<Operation *> candidates = std::move(scan.foldCandidates);
  SmallVector<POP::StackAllocationOp> slots = std::move(scan.slots);
  SmallVector<Operation *> accesses = std::move(scan.accesses);
  ConstantKinds kinds;

  SmallVector<std::pair<Operation *, SmallVector<Value, 1>>> folded;
  for (Operation *op : candidates) {
    SmallVector<Value, 1> values;
    OpBuilder builder(op);
    if (succeeded(builder.tryFold(op, values)) && !values.empty())
      folded.emplace_back(op, std::move(values));
  }

  auto keepLoc = [&](Value value) {
    Operation *constant = value.getDefiningOp();
    if (isa_and_present<ParamConstantOp, ParamMaterializeOp>(constant))
      constantLocs.try_emplace(constant, getFailedConstantLoc(constant));
  };
  for (auto &[op, values] : folded) {
    for (Value operand : op->getOperands())
      keepLoc(operand);
    for (Value value : values)
      keepLoc(value);
  }

  // A fold's value dominates the operation folded, so it is an operand or a
  // new constant, never the result of an operation folded after it.
  V::replaceFoldedOperations(folded);

  // The slots, and the accesses through lowered addresses, are picked on
  // the IR the conversion sees, once every index operation that stays is
  // known.
  if (!slotConverter || (slots.empty() && accesses.empty()))
    return;
  Dialect *taking[] = {context->getLoadedDialect<ZADODialect>(),
                       context->getLoadedDialect<LLVM::LLVMDialect>(),
                       context->getLoadedDialect<DebugInfo::DebugInfoDialect>(),
                       context->getLoadedDialect("hlcf")};
  // What the conversion lowers too, taking the lowered value of a slot's
  // access at once, or what takes a cast either way.
  auto takesLoweredValues = [&](Operation *op) {
    Dialect *dialect = op->getDialect();
    if (dialect && dialect == index)
      return !kinds.isConstantLike(op) && !foldingIndexOps.contains(op);
    return dialect && llvm::is_contained(taking, dialect);
  };
  SmallVector<Operation *> slotAccesses;
  for (POP::StackAllocationOp slot : slots) {
    slotAccesses.clear();
    if (!isSelfContainedStackSlot(slot, *slotConverter, takesLoweredValues,
                                  slotAccesses))
      continue;
    slotOps.insert(slot);
    slotOps.insert(slotAccesses.begin(), slotAccesses.end());
  }
  // The address of a load or store is never a slot: a slot's own accesses
  // were decided above. A copy's pattern reads nothing but the values the
  // conversion hands it: one is picked where both of its addresses are
  // lowered here.
  auto lowersHere = [&](Value value) {
    Operation *producer = value.getDefiningOp();
    return !producer || slotOps.contains(producer) ||
           takesLoweredValues(producer);
  };
  for (Operation *access : accesses) {
    if (auto copy = dyn_cast<POP::MemcpyOp>(access)) {
      if (lowersHere(copy.getDst()) && lowersHere(copy.getSrc()))
        slotOps.insert(access);
    } else if (isAccessThroughLoweredGEP(access, *slotConverter,
                                         takesLoweredValues)) {
      slotOps.insert(access);
    }
  }
}

//===----------------------------------------------------------------------===//
// The conversion's target and patterns
//===----------------------------------------------------------------------===//

/// What the conversion may leave, for functions whose module is
/// \p moduleOp (the index rule looks at it).
void configureConversionTarget(ConversionTarget &conversionTarget,
                               MLIRContext *context,
                               const TypeConverter &converter, bool lowerIndex,
                               bool oneShot, Operation *const &moduleOp,
                               const DenseSet<Operation *> &foldingIndexOps,
                               const DenseSet<Operation *> *slotOps) {
  conversionTarget.addIllegalDialect<ZADODialect>();
  conversionTarget.addLegalDialect<LLVM::LLVMDialect>();
  conversionTarget.addLegalDialect("pop");
  declareDialectOperations(conversionTarget, context,
                           ZADODialect::getDialectNamespace(), false);
  declareDialectOperations(conversionTarget, context,
                           LLVM::LLVMDialect::getDialectNamespace(), true);
  declareDialectOperations(conversionTarget, context, "pop", true);
  conversionTarget.addLegalOp<UnrealizedConversionCastOp, CallIndirectOp,
                              CreateClosureOp, StructInstanceOp>();
  if (slotOps) {
    // The stack slots picked before the conversion, with their users, and
    // the loads and stores picked through addresses lowered here, are
    // lowered here, in the conversion of the zado operations that make
    // and read the values they hold, rather than through a cast each way
    // and lower-pop-to-llvm's conversion.
    auto slotRule = [slotOps](Operation *op) { return !slotOps->contains(op); };
    conversionTarget.addDynamicallyLegalOp<
        POP::StackAllocationOp, POP::StackAllocLifetimeStartOp,
        POP::StackAllocLifetimeEndOp, POP::LoadOp, POP::StoreOp,
        POP::MemcpyOp>(slotRule);
  }
  if (lowerIndex) {
    // Constants stay for lower-pop-to-llvm, whose patterns read the
    // constant operands they are given (an intrinsic's alignment); so
    // does what lies outside the module's own functions, and so does an
    // operation that would fold. The conversion folds an operation before
    // it lowers it: here its operands may still be zado constants, where
    // lower-pop-to-llvm sees only the casts of their lowered values, which
    // do not fold, so folding here would change the code emitted.
    // Without rollback the operands are casts of lowered values by the
    // time an operation is reached, so which would fold is decided before
    // the conversion (foldBeforeConversion).
    // The rule is copied for every query of an index operation: with two
    // pointers it fits in the std::function and costs no allocation.
    const DenseSet<Operation *> *folding = oneShot ? &foldingIndexOps : nullptr;
    auto foldingRule = [&moduleOp, folding](Operation *op) {
      if (!isInModuleFunction(op, moduleOp))
        return true;
      return folding ? folding->contains(op) : wouldFold(op);
    };
    auto constantRule = [](Operation *) { return true; };
    conversionTarget.addDynamicallyLegalDialect<index::IndexDialect>(
        [foldingRule](Operation *op) {
          return op->hasTrait<OpTrait::ConstantLike>() || foldingRule(op);
        });
    // Each registered operation takes the dialect's rule as its own, with
    // its kind's answer on whether it is a constant given once: asked per
    // query, that trait lookup cost more than the rest of the rule, and
    // the dialect's entry is found by hashing its name.
    forEachDialectOperation(
        context, index::IndexDialect::getDialectNamespace(),
        [&](RegisteredOperationName name) {
          if (name.hasTrait<OpTrait::ConstantLike>())
            conversionTarget.addDynamicallyLegalOp(name, constantRule);
          else
            conversionTarget.addDynamicallyLegalOp(name, foldingRule);
        });
  } else {
    conversionTarget.addLegalDialect("index");
    declareDialectOperations(conversionTarget, context, "index", true);
  }
  conversionTarget.addDynamicallyLegalDialect<DebugInfo::DebugInfoDialect>(
      [&converter](Operation *op) { return converter.isLegal(op); });
}

/// The conversion's patterns; those of debug information only where
/// \p debugTypes is given. A conversion without rollback hands lowered
/// index values to the users \p conversionTarget leaves to it (see
/// forwardLoweredIndexResults).
void populatePatterns(RewritePatternSet &patterns,
                      const ZADOToLLVMTypeConverter &converter,
                      ZADOSymbolAccess symbols, const ArgAttrNames *argAttrNames,
                      MemoryGlobalTable &globals, bool &constantFailed,
                      const DenseMap<Operation *, Location> *constantLocs,
                      ZADODebugInfoTypeConverter *debugTypes, bool lowerIndex,
                      const ConversionTarget &conversionTarget,
                      bool lowerSlots) {
  populateLowerZADOToLLVMPatterns(patterns, converter, symbols, argAttrNames,
                                  globals, constantFailed, constantLocs,
                                  &conversionTarget);
  if (debugTypes)
    DebugInfo::populateDebugInfoTypeConversionPatterns<CyclicAttrTypeReplacer>(
        patterns, *debugTypes, converter);
  if (lowerIndex) {
    populateIndexArithForwardingPatterns(patterns, converter,
                                         &conversionTarget);
    index::populateIndexToLLVMConversionPatterns(converter, patterns);
  }
  if (lowerSlots)
    populatePOPStackSlotLoweringPatterns(patterns, converter, conversionTarget);
}

/// The conversion without rollback or folding (see foldBeforeConversion).
ConversionConfig oneShotConfig() {
  ConversionConfig config;
  // No pattern fails after it has changed the IR (a failure stops the
  // pass, whose IR is then not used), so nothing needs undoing.
  config.foldingMode = DialectConversionFoldingMode::Never;
  config.allowPatternRollback = false;
  // The casts left between lowered and unlowered values stay as the
  // conversion made them: built again through the converter, whose
  // materialisations make the same unrealized casts, each took a new
  // cast and the old one's erasure.
  config.buildMaterializations = false;
  return config;
}

//===----------------------------------------------------------------------===//
// Functions converted on the context's threads
//===----------------------------------------------------------------------===//

// Each function converts on its own: no pattern reads another function's
// body, and nothing a function's conversion makes is seen by another. What
// they share is the module: the function conversion replaces a zado.func by
// an llvm.func in the module's block and its symbol table, constants of
// strings and interpreter memory make globals there, and calls ask whether
// their callee takes the C calling convention. So the functions that only
// convert their own body are taken out of the module into modules of their
// own, groups of them converted on the workers, each worker with its own
// converter and patterns, and calls answered from the set of the module's
// C-convention functions, made before anything converts. The functions that
// make globals, or hold debug information (whose types resolve through the
// symbol table), convert in the module, in module order, one after the
// other, so the globals come out as they always did. Each function's
// conversion is the one it gets in the conversion of the whole module, so
// the result, and what is said where a conversion fails, is the same.

/// Finds the constants whose value may lower into a global of the module:
/// a string, or interpreter memory.
class GlobalMakerFinder {
public:
  GlobalMakerFinder() {
    walker.addWalk([](Type) { return WalkResult::skip(); });
    walker.addWalk([](Attribute attr) {
      return isa<StringAttr, MemoryBlobAttr, MemRefAttr, StoreToMemAttr>(attr)
                 ? WalkResult::interrupt()
                 : WalkResult::advance();
    });
  }

  bool mayMakeGlobal(Attribute value) {
    // Most constants are numbers.
    if (isa<IntegerAttr, FloatAttr>(value))
      return false;
    return walker.walk<WalkOrder::PreOrder>(value).wasInterrupted();
  }

private:
  AttrTypeWalker walker;
};

/// The names of the module's functions of the C calling convention, zado
/// or lowered already, taken before anything converts: what a call asks of
/// its callee, whether it is converted in the module or apart from it.
DenseSet<StringAttr> collectCABICallees(ModuleOp module) {
  DenseSet<StringAttr> callees;
  for (Operation &op : *module.getBody()) {
    if (auto function = dyn_cast<FuncOp>(op)) {
      if (function.getFuncTypeGenerator().getFuncType().hasFlag(
              FuncTypeFlags::CABI))
        callees.insert(function.getSymNameAttr());
    } else if (auto function = dyn_cast<LLVM::LLVMFuncOp>(op)) {
      if (function->hasAttr("zado.c_abi"))
        callees.insert(function.getSymNameAttr());
    }
  }
  return callees;
}

enum class FunctionPlace { OnWorker, InModule, NotSplittable };

/// Where \p function converts; \p size counts its operations, itself
/// included, unless it is not splittable.
FunctionPlace placeFunction(FuncOp function, GlobalMakerFinder &globalMakers,
                            size_t &size) {
  Dialect *debugInfo = function->getContext()
                           ->getLoadedDialect<DebugInfo::DebugInfoDialect>();
  FunctionPlace place = FunctionPlace::OnWorker;
  size = 1;
  function.getBodyRegion().walk([&](Operation *op) {
    ++size;
    if (op->hasTrait<OpTrait::SymbolTable>()) {
      place = FunctionPlace::NotSplittable;
      return WalkResult::interrupt();
    }
    if (debugInfo && op->getDialect() == debugInfo)
      place = FunctionPlace::InModule;
    else if (auto constant = dyn_cast<ParamConstantOp>(op)) {
      if (globalMakers.mayMakeGlobal(constant.getValue()))
        place = FunctionPlace::InModule;
    } else if (auto constant = dyn_cast<ParamMaterializeOp>(op)) {
      if (globalMakers.mayMakeGlobal(constant.getValue()))
        place = FunctionPlace::InModule;
    }
    return WalkResult::advance();
  });
  // A global named like it would take its name in the module's table.
  StringRef name = function.getSymName();
  if (place == FunctionPlace::OnWorker &&
      MemoryGlobalTable::mayNameGlobal(name))
    place = FunctionPlace::InModule;
  return place;
}

/// Whether \p op, outside the module's zado functions, and all it holds are
/// left as they are by the conversion.
bool leftAlone(Operation *op, const ConversionTarget &conversionTarget) {
  return !op->walk<WalkOrder::PreOrder>([&](Operation *nested) {
              std::optional<ConversionTarget::LegalOpDetails> legal =
                  conversionTarget.isLegal(nested);
              if (!legal)
                return WalkResult::interrupt();
              return legal->isRecursivelyLegal ? WalkResult::skip()
                                               : WalkResult::advance();
            })
              .wasInterrupted();
}

/// A run of functions converted by one conversion: consecutive functions
/// of the module converted on a worker, or one function converted in it.
struct ConversionUnit {
  SmallVector<Operation *> functions;
  bool onWorker = false;
  /// The module the functions are moved to, for a unit on a worker.
  OwningOpRef<ModuleOp> holder;
  /// Where each function goes back: before this marker, left in the module
  /// where the run of functions it belongs to stood.
  SmallVector<Operation *> markers;
  size_t size = 0;
  bool failed = false;
  bool constantFailed = false;
};

/// What converting functions on a worker takes, built once per worker.
struct WorkerLowering {
  WorkerLowering(TargetInfoAttr target, bool lifetimeMarkers, bool lowerIndex,
                 const DenseSet<Operation *> &foldingIndexOps,
                 const DenseSet<Operation *> *slotOps,
                 const DenseMap<Operation *, Location> &constantLocs,
                 const DenseSet<StringAttr> &cabiCallees,
                 const ArgAttrNames *argAttrNames)
      : converter(target, lifetimeMarkers),
        conversionTarget(*target.getContext()),
        unusedGlobals(ModuleOp::create(UnknownLoc::get(target.getContext()))),
        unusedGlobalsTable(*unusedGlobals), globals(unusedGlobalsTable) {
    MLIRContext *context = target.getContext();
    configureConversionTarget(conversionTarget, context, converter, lowerIndex,
                              /*oneShot=*/true, currentModule,
                              foldingIndexOps, slotOps);
    RewritePatternSet set(context);
    populatePatterns(set, converter, {nullptr, &cabiCallees}, argAttrNames,
                     globals, constantFailed, &constantLocs,
                     /*debugTypes=*/nullptr, lowerIndex, conversionTarget,
                     slotOps != nullptr);
    patterns = FrozenRewritePatternSet(std::move(set));
  }

  ZADOToLLVMTypeConverter converter;
  ConversionTarget conversionTarget;
  /// No constant of a function on a worker makes a global (placeFunction);
  /// a global made all the same lands here, and fails the pass.
  OwningOpRef<ModuleOp> unusedGlobals;
  SymbolTable unusedGlobalsTable;
  MemoryGlobalTable globals;
  bool constantFailed = false;
  /// The module of the unit being converted, for the index rule.
  Operation *currentModule = nullptr;
  FrozenRewritePatternSet patterns;
};

//===----------------------------------------------------------------------===//
// The pass
//===----------------------------------------------------------------------===//

struct LowerZADOToLLVM
    : public V::ZADO::impl::LowerZADOToLLVMBase<LowerZADOToLLVM> {
  explicit LowerZADOToLLVM(PluginManager *manager) : plugins(manager) {}
  LowerZADOToLLVM(const LowerZADOToLLVMOptions &options, PluginManager *manager)
      : LowerZADOToLLVMBase(options), plugins(manager) {}

  LogicalResult initialize(MLIRContext *context) override {
    argAttrNames.noAlias = StringAttr::get(context, "llvm.noalias");
    argAttrNames.noUndef = StringAttr::get(context, "llvm.noundef");
    argAttrNames.nonNull = StringAttr::get(context, "llvm.nonnull");
    return success();
  }

  void runOnOperation() override {
    ModuleOp module = getOperation();
    MLIRContext *context = &getContext();

    TargetInfoAttr target = findLoweringTarget(module);
    if (!target)
      return signalPassFailure();
    ZADOToLLVMTypeConverter converter(target, lifetimeMarkers);

    bool lowerIndex = lowersIndexArithmetic(target);
    bool plainPositions = true;
    // Stack slots are lowered here only by a conversion without rollback,
    // and only where lower-pop-to-llvm takes no patterns of a plug-in,
    // which might match their operations.
    ModuleScan scan;
    bool oneShot = scanBeforeConversion(module, lowerIndex,
                                        /*gatherSlots=*/lowerIndex,
                                        plainPositions, scan);
    const DenseSet<Operation *> &foldingIndexOps = scan.foldingIndexOps;
    const AheadCandidatesByFunction &aheadCandidates = scan.aheadCandidates;
    DenseMap<Operation *, Location> constantLocs;
    bool lowerSlots = oneShot && lowerIndex;
    DenseSet<Operation *> slotOps;
    const DenseSet<Operation *> *slots = lowerSlots ? &slotOps : nullptr;
    if (oneShot)
      foldBeforeConversion(module, scan, constantLocs,
                           lowerSlots ? &converter : nullptr, slotOps);
    Operation *moduleOp = module.getOperation();
    ConversionTarget conversionTarget(*context);
    configureConversionTarget(conversionTarget, context, converter, lowerIndex,
                              oneShot, moduleOp, foldingIndexOps, slots);

    NamedAttrList attrs(module->getAttrDictionary());
    attrs.set(LLVM::LLVMDialect::getTargetTripleAttrName(),
              StringAttr::get(context,
                              llvm::Triple::normalize(target.getTriple().str())));
    attrs.set(LLVM::LLVMDialect::getDataLayoutAttrName(),
              StringAttr::get(context, target.getDataLayout().layoutString));
    attrs.erase("zado.env");
    module->setAttrs(attrs.getDictionary(context));

    SymbolTable &symbols =
        getAnalysis<SymbolTableAnalysis>().getTopLevelSymbolTable();
    MemoryGlobalTable globals(symbols);
    bool constantFailed = false;
    ZADODebugInfoTypeConverter debugTypes(converter, symbols, target);

    std::optional<LogicalResult> converted;
    DenseSet<StringAttr> cabiCallees;
    if (oneShot) {
      cabiCallees = collectCABICallees(module);
      converted = convertOnWorkers(module, conversionTarget, converter,
                                   symbols, globals, constantFailed,
                                   constantLocs, debugTypes, target,
                                   lowerIndex, foldingIndexOps, slots,
                                   aheadCandidates, cabiCallees, scan);
    }
    if (!converted) {
      RewritePatternSet patterns(context);
      populatePatterns(patterns, converter, {&symbols, nullptr},
                       &argAttrNames, globals, constantFailed,
                       oneShot ? &constantLocs : nullptr, &debugTypes,
                       lowerIndex, conversionTarget, lowerSlots);
      ConversionConfig config = oneShot ? oneShotConfig() : ConversionConfig();
      for (Operation &op : llvm::make_early_inc_range(*module.getBody()))
        if (auto it = aheadCandidates.find(&op); it != aheadCandidates.end())
          lowerAhead(&op, it->second, converter, conversionTarget,
                     cabiCallees, slots);
      V::ConversionErrorFilter ownErrorsOnly(context);
      converted = applyPartialConversion(module, conversionTarget,
                                         std::move(patterns), config);
    }
    if (failed(*converted))
      return signalPassFailure();

    if (target.getTriple().isAMDGPU())
      adjustAMDGPUKernels(module);

    std::unique_ptr<CABIInfo> info =
        createCABIInfo(target.getTriple(), context, target);
    for (auto function : module.getOps<LLVM::LLVMFuncOp>())
      if (function->hasAttr("zado.c_abi"))
        lowerCABIFunctionSignature(function, *info);
    info.reset();

    // Debug-info types are converted where the positions of operations and
    // block arguments and the debuginfo operations hold them. Only the
    // patterns of debuginfo operations make such types, and the lowering
    // gives what it makes the positions it found: with no debuginfo
    // operation and only plain positions before, there is nothing to
    // convert, and the walk over every operation is left out.
    if (!oneShot || !plainPositions)
      DebugInfo::convertDebugInfoTypesInOps<CyclicAttrTypeReplacer>(debugTypes,
                                                                    module);
    if (const std::optional<std::string> &error = debugTypes.getFirstError()) {
      module.emitError("debug info type conversion failed: ") << *error;
      return signalPassFailure();
    }

    for (auto instance :
         llvm::make_early_inc_range(module.getOps<StructInstanceOp>()))
      instance.erase();

    if (constantFailed)
      signalPassFailure();
  }

  /// Converts the module's functions, spread over the context's threads,
  /// with the result and diagnostics of the conversion of the whole module
  /// without rollback; nothing, giving nullopt, where the module does not
  /// split so or is too small to gain from it.
  std::optional<LogicalResult>
  convertOnWorkers(ModuleOp module, const ConversionTarget &conversionTarget,
                   const ZADOToLLVMTypeConverter &converter,
                   SymbolTable &symbols, MemoryGlobalTable &globals,
                   bool &constantFailed,
                   const DenseMap<Operation *, Location> &constantLocs,
                   ZADODebugInfoTypeConverter &debugTypes,
                   TargetInfoAttr target, bool lowerIndex,
                   const DenseSet<Operation *> &foldingIndexOps,
                   const DenseSet<Operation *> *slotOps,
                   const AheadCandidatesByFunction &aheadCandidates,
                   const DenseSet<StringAttr> &cabiCallees,
                   const ModuleScan &scan) {
    MLIRContext *context = &getContext();
    // Fewer functions than this are not worth a worker's converter and
    // patterns.
    constexpr size_t kMinGroupSize = 16;
    constexpr size_t kGroupsPerWorker = 4;

    // A module of few functions is left to the one conversion before its
    // bodies are looked at.
    size_t functionCount = llvm::range_size(module.getOps<FuncOp>());
    if (functionCount < 2 * kMinGroupSize ||
        getWorkerCount(context, functionCount) <= 1)
      return std::nullopt;

    // Each function is walked once, for its place and its size, on the
    // context's threads; what follows takes them in module order.
    SmallVector<Operation *> topLevel;
    for (Operation &op : *module.getBody())
      topLevel.push_back(&op);
    std::vector<std::pair<FunctionPlace, size_t>> found(topLevel.size());
    forEachWithWorkerState<GlobalMakerFinder>(
        context, topLevel.size(), [] { return GlobalMakerFinder(); },
        [&](size_t index, GlobalMakerFinder &globalMakers) {
          if (auto function = dyn_cast<FuncOp>(topLevel[index]))
            found[index].first =
                placeFunction(function, globalMakers, found[index].second);
        },
        /*held=*/nullptr,
        [&](size_t workers) {
          // The order only spreads the work over the workers, not what an
          // item gives: the scan's, taken before folding and the ahead
          // lowering shrank the functions a little, serves while the module
          // holds the same operations.
          if (workers == scan.largeFirstWorkers &&
              llvm::equal(topLevel, scan.largeFirstOps))
            return scan.largeFirstOrder;
          return orderLargeOperationsFirst(workers, topLevel);
        });
    SmallVector<std::tuple<Operation *, FunctionPlace, size_t>> places;
    size_t onWorkers = 0;
    for (auto [index, opPointer] : llvm::enumerate(topLevel)) {
      Operation &op = *opPointer;
      if (auto function = dyn_cast<FuncOp>(op)) {
        auto [place, size] = found[index];
        if (place == FunctionPlace::NotSplittable)
          return std::nullopt;
        onWorkers += place == FunctionPlace::OnWorker;
        places.emplace_back(&op, place, size);
        continue;
      }
      if (!leftAlone(&op, conversionTarget))
        return std::nullopt;
    }
    size_t workers = getWorkerCount(context, onWorkers);
    if (workers <= 1 || onWorkers < 2 * kMinGroupSize)
      return std::nullopt;
    size_t groupSize = std::max(
        kMinGroupSize, llvm::divideCeil(onWorkers, workers * kGroupsPerWorker));

    // The units in module order; a marker stands where each run of
    // functions converted on workers was.
    SmallVector<ConversionUnit> units;
    OpBuilder builder(context);
    Operation *marker = nullptr;
    Operation *previous = nullptr;
    for (auto [op, place, size] : places) {
      if (place == FunctionPlace::InModule) {
        ConversionUnit &unit = units.emplace_back();
        unit.functions.push_back(op);
        unit.size = size;
        continue;
      }
      if (!marker || op->getPrevNode() != previous) {
        builder.setInsertionPoint(op);
        marker = UnrealizedConversionCastOp::create(builder, op->getLoc(),
                                                    TypeRange(), ValueRange());
      }
      previous = op;
      if (units.empty() || !units.back().onWorker ||
          units.back().functions.size() == groupSize) {
        ConversionUnit &unit = units.emplace_back();
        unit.onWorker = true;
        unit.holder = ModuleOp::create(module.getLoc());
        (*unit.holder)->setAttrs(module->getAttrDictionary());
      }
      ConversionUnit &unit = units.back();
      unit.functions.push_back(op);
      unit.markers.push_back(marker);
      unit.size += size;
    }
    for (ConversionUnit &unit : units) {
      if (!unit.onWorker)
        continue;
      for (Operation *function : unit.functions) {
        symbols.remove(function);
        function->moveBefore(unit.holder->getBody(),
                             unit.holder->getBody()->end());
      }
    }

    // The functions that convert in the module go one after the other, as
    // one task among the workers' groups; the largest tasks start first.
    SmallVector<size_t> inModule;
    SmallVector<size_t> tasks;
    size_t inModuleSize = 0;
    for (auto [index, unit] : llvm::enumerate(units)) {
      if (unit.onWorker) {
        tasks.push_back(index);
      } else {
        inModule.push_back(index);
        inModuleSize += unit.size;
      }
    }
    constexpr size_t kInModuleTask = ~size_t(0);
    if (!inModule.empty())
      tasks.push_back(kInModuleTask);
    auto taskSize = [&](size_t task) {
      return task == kInModuleTask ? inModuleSize : units[task].size;
    };
    llvm::stable_sort(tasks, [&](size_t a, size_t b) {
      return taskSize(a) > taskSize(b);
    });

    RewritePatternSet inModuleSet(context);
    populatePatterns(inModuleSet, converter, {&symbols, &cabiCallees},
                     &argAttrNames, globals, constantFailed, &constantLocs,
                     &debugTypes, lowerIndex, conversionTarget,
                     slotOps != nullptr);
    FrozenRewritePatternSet inModulePatterns(std::move(inModuleSet));

    HeldItemDiagnostics held(context, units.size());
    std::atomic<bool> madeGlobal{false};
    size_t taskWorkers = getWorkerCount(context, tasks.size());
    SmallVector<std::unique_ptr<WorkerLowering>> lowerings(taskWorkers);
    // What may be lowered ahead of each function's conversion is, by the
    // converter and target of that conversion, on its thread.
    auto lowerFunctionsAhead = [&](ArrayRef<Operation *> functions,
                                   const ZADOToLLVMTypeConverter &unitConverter,
                                   const ConversionTarget &unitTarget) {
      for (Operation *function : functions)
        if (auto it = aheadCandidates.find(function);
            it != aheadCandidates.end())
          lowerAhead(function, it->second, unitConverter, unitTarget,
                     cabiCallees, slotOps);
    };
    runWorkers(context, tasks.size(), taskWorkers,
               [&](size_t worker, size_t position) {
      size_t task = tasks[position];
      if (task == kInModuleTask) {
        V::ConversionErrorFilter ownErrorsOnly(context);
        for (size_t index : inModule) {
          ConversionUnit &unit = units[index];
          held.runHolding(index, [&] {
            lowerFunctionsAhead(unit.functions, converter, conversionTarget);
            unit.failed = failed(applyPartialConversion(
                unit.functions, conversionTarget, inModulePatterns,
                oneShotConfig()));
          });
        }
        return;
      }
      std::unique_ptr<WorkerLowering> &lowering = lowerings[worker];
      if (!lowering)
        lowering = std::make_unique<WorkerLowering>(
            target, lifetimeMarkers, lowerIndex, foldingIndexOps, slotOps, constantLocs,
            cabiCallees, &argAttrNames);
      ConversionUnit &unit = units[task];
      lowering->currentModule = unit.holder->getOperation();
      lowering->constantFailed = false;
      held.runHolding(task, [&] {
        lowerFunctionsAhead(unit.functions, lowering->converter,
                            lowering->conversionTarget);
        V::ConversionErrorFilter ownErrorsOnly(context);
        unit.failed = failed(applyPartialConversion(
            unit.functions, lowering->conversionTarget, lowering->patterns,
            oneShotConfig()));
      });
      unit.constantFailed = lowering->constantFailed;
      if (!lowering->unusedGlobals->getBody()->empty())
        madeGlobal = true;
    });

    // What the conversion of the whole module would have said: everything
    // up to the first function whose conversion failed.
    bool anyFailed = false;
    for (auto [index, unit] : llvm::enumerate(units)) {
      held.emit(index);
      if (unit.failed) {
        anyFailed = true;
        break;
      }
      constantFailed |= unit.constantFailed;
    }

    // Each converted function takes its zado function's place; without a
    // failure every zado function became exactly one llvm.func.
    llvm::SmallSetVector<Operation *, 8> markers;
    for (ConversionUnit &unit : units) {
      if (!unit.onWorker)
        continue;
      markers.insert(unit.markers.begin(), unit.markers.end());
      Block *body = unit.holder->getBody();
      SmallVector<Operation *> results;
      for (Operation &op : *body)
        results.push_back(&op);
      bool oneEach = results.size() == unit.functions.size() &&
                     llvm::all_of(results, llvm::IsaPred<LLVM::LLVMFuncOp>);
      for (auto [position, result] : llvm::enumerate(results)) {
        Operation *before =
            unit.markers[std::min(position, unit.markers.size() - 1)];
        result->moveBefore(before);
        if (oneEach && !anyFailed)
          symbols.insert(result);
      }
      if (!oneEach)
        anyFailed = true;
    }
    for (Operation *marker : markers)
      marker->erase();
    if (madeGlobal) {
      module.emitError("INTERNAL ERROR: a function converted apart from its "
                       "module made a global (compiler bug, please report!)");
      anyFailed = true;
    }
    return failure(anyFailed);
  }

  /// Whether the index arithmetic of the module's functions is converted
  /// here, in the same conversion as the zado operations around it, with
  /// the patterns lower-pop-to-llvm would use and the same converter. Left
  /// to that pass, every index value crossing between a zado and an index
  /// operation took a cast here and another there, which
  /// reconcile-unrealized-casts then folded away. It stays with that pass
  /// when a plug-in adds patterns of its own to it, which may match index
  /// operations.
  bool lowersIndexArithmetic(TargetInfoAttr target) const {
    return !plugins.findEntryPoint(target.getTriple().str(),
                                   populateLowerPOPToLLVMPatternsHook);
  }

  /// Made once by initialize; the generated clonePass copies them.
  ArgAttrNames argAttrNames;
  /// Copied by clones, which share the manager.
  PluginManagerHandle plugins;
};

} // namespace

std::unique_ptr<Pass> V::ZADO::createLowerZADOToLLVMPass() {
  return std::make_unique<LowerZADOToLLVM>(nullptr);
}

std::unique_ptr<Pass>
V::ZADO::createLowerZADOToLLVMPass(StringRef globalCtorFnName,
                                   StringRef globalDtorFnName,
                                   PluginManager *manager,
                                   bool lifetimeMarkers) {
  LowerZADOToLLVMOptions options;
  options.globalCtorFnName = globalCtorFnName.str();
  options.globalDtorFnName = globalDtorFnName.str();
  options.lifetimeMarkers = lifetimeMarkers;
  return std::make_unique<LowerZADOToLLVM>(options, manager);
}
