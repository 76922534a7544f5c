//===- LowerAsyncFunctions.cpp - Async functions as plain functions -------===//
//
// After elaboration an async function is still a zado.func in coroutine
// form: its body holds suspension points (co.suspend) and other functions
// start it with co.invoke or co.hot_invoke and handle it through
// !co.routine values. This pass splits every started async function into
// plain functions sharing one heap-allocated coroutine frame: a ramp (what
// co.invoke calls: it only makes the frame), a hot ramp (what co.hot_invoke
// calls: it makes the frame and runs the code up to the first suspension)
// and a resume function (the whole body, re-entered at the state recorded
// in the frame). Values that live across a suspension point move into frame
// slots. Handles become pointers to the frame header and the co operations
// that start coroutines or look into their frames become calls, loads and
// stores; the suspension points left in resume functions are lowered with
// the LLVM dialect. A function that is not async has no frame to suspend
// into: its suspension points (its awaits) run in place.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/Passes.h"
#include "ZADO/support/ir/AttributeVisits.h"
#include "ZADO/support/ir/IRUtils.h"
#include "ZADO/support/ir/InlineWalk.h"
#include "ZADO/transforms/PostElaborationUtils.h"

#include "ZADO/dialects/co/CODialect.h"
#include "ZADO/dialects/co/COOps.h"
#include "ZADO/dialects/hlcf/HLCFOps.h"
#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/target/TargetInfo.h"
#include "ZADO/dialects/zado/ZADOCallOps.h"
#include "ZADO/dialects/zado/ZADOClosureOps.h"
#include "ZADO/dialects/zado/ZADODataOps.h"
#include "ZADO/dialects/zado/ZADOFuncOps.h"
#include "ZADO/interfaces/ControlFlowInterfaces.h"
#include "ZADO/interfaces/DataLayoutInterface.h"
#include "ZADO/interpreter/InterpDialect.h"

#include "mlir/Dialect/Index/IR/IndexDialect.h"
#include "mlir/Dialect/Index/IR/IndexOps.h"
#include "mlir/Dialect/UB/IR/UBOps.h"
#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/Dominance.h"
#include "mlir/IR/IRMapping.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/SetVector.h"

#include <deque>

namespace V::ZADO {
#define GEN_PASS_DEF_LOWERASYNCFUNCTIONS
#include "ZADO/transforms/PostElaborationPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V::ZADO;
namespace HLCF = V::HLCF;

namespace {

//===----------------------------------------------------------------------===//
// The coroutine frame
//===----------------------------------------------------------------------===//

// Header fields, then the results struct, then one field per slot.
constexpr unsigned kStateField = 0, kResumeField = 1, kCallbackField = 2,
                   kCallbackFrameField = 3, kErrorField = 4, kResultField = 5,
                   kResultsField = 6, kFirstSlotField = 7;

/// The types every frame of the module shares.
struct FrameHeader {
  explicit FrameHeader(MLIRContext *context) {
    opaque = PointerType::get(V::ZADO::NoneType::get(context), 0, false);
    callback = GeneratorType::get(
        context, {},
        FuncType::get(FunctionType::get(context, {opaque}, {}), {},
                      FuncTypeFlags::None),
        {});
    fields = {IntegerType::get(context, 32),
              opaque,
              callback,
              opaque,
              opaque,
              opaque};
    type = StructType::get(context, fields, false, TypedAttr());
    handle = PointerType::get(type, 0, false);
  }

  /// The frame of a function with \p results and \p slots.
  StructType getFrameType(Type results, ArrayRef<Type> slots) const {
    SmallVector<Type> all(fields);
    all.push_back(results);
    llvm::append_range(all, slots);
    return StructType::get(type.getContext(), all, false, TypedAttr());
  }

  PointerType opaque;
  GeneratorType callback;
  SmallVector<Type, 6> fields;
  StructType type;
  PointerType handle;
};

/// Where each value of one async function lives relative to its suspension
/// points: the segment (code between two suspension points) of every
/// operation and the frame slot of every value used outside its segment.
struct SuspensionAnalysis {
  SmallVector<Type> slotTypes;
  DenseMap<Value, unsigned> valueSlots;
  /// Operations whose slotted results are stored right after them.
  llvm::SetVector<Operation *> spilledDefinitions;
  /// Stack allocations that live in the frame instead of the stack.
  llvm::SetVector<Operation *> frameAllocations;
  DenseMap<Operation *, int32_t> segments;
  SmallVector<std::pair<unsigned, unsigned>> argumentSpills;

  int32_t segmentOf(Operation *op) {
    return segments.try_emplace(op, 0).first->second;
  }
};

struct FrameLayout {
  SuspensionAnalysis analysis;
  StructType frameType;
  PointerType framePointer;
};

/// The by-reference error and result arguments of an async function.
std::pair<Value, Value> findByRefArguments(FuncOp func) {
  FuncType type =
      cast<FuncTypeGeneratorType>(func.getFuncTypeGenerator()).getFuncType();
  Value error, result;
  Block &entry = func.getBodyRegion().front();
  for (auto [index, convention] : llvm::enumerate(type.getArgConventions())) {
    if (index >= entry.getNumArguments())
      break;
    if (convention == uint32_t(ArgConvention::byref_result))
      result = entry.getArgument(index);
    else if (convention == uint32_t(ArgConvention::byref_error))
      error = entry.getArgument(index);
  }
  return {error, result};
}

Operation *firstOperationOf(Region &region) {
  if (region.empty() || region.front().empty())
    return nullptr;
  return &region.front().front();
}

/// Where control goes from \p op when it is a node or a terminator: the
/// first operation of an entered region, or the operation after the node
/// left. Returns false for any other operation.
bool getControlSuccessors(Operation *op,
                          SmallVectorImpl<Operation *> &successors) {
  SmallVector<Attribute> unknown(op->getNumOperands());
  SmallVector<HLCF::ControlFlowSuccessor> found;
  Operation *target;
  if (auto node = dyn_cast<HLCF::ControlFlowNode>(op)) {
    node.getEntrySuccessors(unknown, found);
    target = op;
  } else if (auto terminator = dyn_cast<HLCF::ControlFlowTerminator>(op)) {
    terminator.getSuccessors(unknown, found);
    target = HLCF::findEnclosingOp(terminator);
    if (!target || isa<FuncOp>(target))
      return true;
  } else {
    return false;
  }
  for (const HLCF::ControlFlowSuccessor &successor : found) {
    Operation *next =
        successor.region
            ? firstOperationOf(target->getRegion(*successor.region))
            : target->getNextNode();
    if (next)
      successors.push_back(next);
  }
  return true;
}

//===----------------------------------------------------------------------===//
// Suspension analysis
//===----------------------------------------------------------------------===//

class SuspensionAnalyzer {
public:
  SuspensionAnalyzer(FuncOp func, Value byrefError, Value byrefResult,
                     bool argumentsInSegmentZero)
      : func(func), dominance(func), byrefError(byrefError),
        byrefResult(byrefResult),
        argumentsInSegmentZero(argumentsInSegmentZero) {}

  SuspensionAnalysis run() {
    collectPredecessors();
    propagateSegments();
    settleJoinPoints();
    rematerializeAll();
    assignSlots();
    return std::move(result);
  }

private:
  void collectPredecessors();
  void propagateSegments();
  void settleJoinPoints();
  void renumberSegments(Operation *op, int32_t number);
  void rematerializeAll();
  void rematerializeCheapValues(Operation *user);
  void assignSlots();
  void giveAllocationSlot(POP::StackAllocationOp allocation);
  int32_t getValueSegment(Value value);
  bool properlyDominates(Operation *a, Operation *b) {
    return dominance.properlyDominates(a, b);
  }

  FuncOp func;
  DominanceInfo dominance;
  Value byrefError, byrefResult;
  bool argumentsInSegmentZero;
  SuspensionAnalysis result;
  /// Entry points (where control arrives from elsewhere) and their
  /// predecessors.
  llvm::MapVector<Operation *, SmallVector<Operation *, 2>> predecessors;
  DenseMap<std::pair<Operation *, int32_t>, Operation *> copies;
};

void SuspensionAnalyzer::collectPredecessors() {
  SmallVector<Region *> worklist{&func.getBodyRegion()};
  DenseSet<Region *> visited;
  while (!worklist.empty()) {
    Region *region = worklist.pop_back_val();
    if (region->empty() || !visited.insert(region).second)
      continue;
    for (Operation &op : region->front()) {
      if (isa<ReturnOp, UnreachableOp>(op))
        continue;
      if (auto suspend = dyn_cast<CO::SuspendOp>(op)) {
        Operation *after = op.getNextNode();
        Operation *first = firstOperationOf(suspend.getBody());
        if (!after || !first)
          continue;
        predecessors[first].push_back(&op);
        predecessors[after].push_back(&suspend.getBody().front().back());
        worklist.push_back(&suspend.getBody());
        continue;
      }
      SmallVector<Operation *> successors;
      if (!getControlSuccessors(&op, successors))
        continue;
      for (Operation *next : successors) {
        predecessors[next].push_back(&op);
        if (next->getBlock()->isEntryBlock() &&
            &next->getBlock()->front() == next)
          worklist.push_back(next->getParentRegion());
      }
    }
  }
}

void SuspensionAnalyzer::propagateSegments() {
  struct Entry {
    Operation *op;
    SmallVector<Operation *, 6> path;
    int32_t segment;
    bool afterSuspension;
  };
  SmallVector<Entry, 6> worklist;
  if (Operation *first = firstOperationOf(func.getBodyRegion()))
    worklist.push_back({first, {}, 0, false});
  DenseMap<Operation *, int32_t> &segments = result.segments;
  while (!worklist.empty()) {
    Entry entry = worklist.pop_back_val();
    Operation *op = entry.op;
    auto &incoming = predecessors[op];
    auto known = segments.find(op);
    if (known != segments.end() && known->second >= entry.segment)
      continue;
    int32_t segment = entry.segment;
    for (Operation *predecessor : incoming) {
      if (predecessor == op || properlyDominates(op, predecessor))
        continue;
      auto it = segments.find(predecessor);
      if (it != segments.end())
        segment = std::max(segment, it->second);
    }
    if (llvm::is_contained(entry.path, op))
      continue;
    entry.path.push_back(op);
    auto push = [&](Operation *next, int32_t number, bool after) {
      worklist.push_back({next, entry.path, number, after});
    };
    for (Operation *x = op; x; x = x->getNextNode()) {
      if (isa<CO::SuspendEndOp>(x)) {
        if (Operation *after = x->getParentOp()->getNextNode())
          push(after, segment + 1, entry.afterSuspension);
        segments[x] = segment + 1;
        break;
      }
      segments[x] = segment;
      if (auto suspend = dyn_cast<CO::SuspendOp>(x)) {
        if (Operation *first = firstOperationOf(suspend.getBody()))
          push(first, segment, true);
        break;
      }
      if (isa<ReturnOp, UnreachableOp>(x))
        continue;
      SmallVector<Operation *> successors;
      if (getControlSuccessors(x, successors)) {
        for (Operation *next : successors)
          push(next, segment, entry.afterSuspension);
        break;
      }
    }
  }
}

void SuspensionAnalyzer::renumberSegments(Operation *op, int32_t number) {
  for (Operation *x = op; x; x = x->getNextNode()) {
    if (isa<CO::SuspendEndOp>(x))
      ++number;
    int32_t &segment = result.segments[x];
    segment = std::max(segment, number);
    if (isa<HLCF::ControlFlowNode>(x))
      break;
  }
}

void SuspensionAnalyzer::settleJoinPoints() {
  DenseMap<Operation *, int32_t> &segments = result.segments;
  // Each round can only raise segment numbers; the bound keeps a malformed
  // body from looping.
  size_t rounds = 0, limit = 16 * (predecessors.size() + 1);
  bool changed = true;
  while (changed && rounds++ < limit) {
    changed = false;
    for (auto &[entry, incoming] : predecessors) {
      auto known = segments.find(entry);
      if (known == segments.end()) {
        segments[entry] = -1;
        continue;
      }
      if (incoming.empty())
        continue;
      int32_t s = known->second, hi = s, lo = s, back = 0;
      for (Operation *predecessor : incoming) {
        int32_t p = result.segmentOf(predecessor);
        if (predecessor == entry || properlyDominates(entry, predecessor)) {
          if (p > hi && p > back)
            back = p;
        } else {
          hi = std::max(hi, p);
          lo = std::min(lo, p);
        }
      }
      if (hi != s) {
        renumberSegments(entry, hi);
        changed = true;
      }
      if (lo == s && back > 0) {
        // A loop whose body suspends: its header starts a new segment, so
        // that nothing from before the loop is used directly on re-entry.
        for (auto &[op, number] : segments)
          if (number > s)
            ++number;
        renumberSegments(entry, s + 1);
        changed = true;
      }
    }
  }
}

/// Cheap values used in another segment than their own are recomputed
/// there instead of taking frame slots.
void SuspensionAnalyzer::rematerializeCheapValues(Operation *user) {
  int32_t segment = result.segmentOf(user);
  for (OpOperand &operand : user->getOpOperands()) {
    auto resultValue = dyn_cast<OpResult>(operand.get());
    if (!resultValue)
      continue;
    Operation *definition = resultValue.getOwner();
    if (!definition->hasTrait<OpTrait::ConstantLike>() &&
        !isa<StructGEPOp, POP::OffsetOp>(definition))
      continue;
    if (result.segmentOf(definition) == segment)
      continue;
    Operation *copy = copies.lookup({definition, segment});
    if (!copy) {
      OpBuilder builder(user);
      copy = builder.clone(*definition);
      result.segments[copy] = segment;
      copies[{definition, segment}] = copy;
      if (copy->getNumOperands())
        rematerializeCheapValues(copy);
    } else if (copy != user && !properlyDominates(copy, user)) {
      Operation *at = copy;
      while (at && at != user && !properlyDominates(at, user))
        at = at->getParentOp();
      if (at && at != copy) {
        copy->moveBefore(at);
        // Copies of its operands follow it up.
        SmallVector<Operation *> moved{copy};
        while (!moved.empty()) {
          Operation *op = moved.pop_back_val();
          for (Value value : op->getOperands())
            if (Operation *def = value.getDefiningOp())
              if (def->getBlock() != op->getBlock() ||
                  !def->isBeforeInBlock(op)) {
                if (!def->getParentRegion()->isAncestor(
                        op->getParentRegion())) {
                  def->moveBefore(op);
                  moved.push_back(def);
                }
              }
        }
      }
    }
    operand.set(copy->getResult(resultValue.getResultNumber()));
  }
}

void SuspensionAnalyzer::rematerializeAll() {
  SmallVector<Operation *> users;
  func.getBodyRegion().walk([&](Operation *op) {
    if (op->getNumOperands())
      users.push_back(op);
  });
  for (Operation *user : users)
    rematerializeCheapValues(user);
}

int32_t SuspensionAnalyzer::getValueSegment(Value value) {
  if (Operation *definition = value.getDefiningOp())
    return result.segmentOf(definition);
  auto argument = cast<BlockArgument>(value);
  Block *block = argument.getOwner();
  if (block == &func.getBodyRegion().front())
    return argumentsInSegmentZero ? 0 : -1;
  if (auto loop = dyn_cast_or_null<HLCF::LoopOp>(block->getParentOp()))
    return result.segmentOf(loop);
  return block->empty() ? 0 : result.segmentOf(&block->front());
}

Type getAllocationMemoryType(POP::StackAllocationOp allocation) {
  Type element = cast<PointerType>(allocation.getType()).getElementType();
  auto count = dyn_cast<IntegerAttr>(allocation.getCount());
  if (count && count.getValue() == 1)
    return element;
  return POP::ArrayType::get(allocation.getCount(), element);
}

void SuspensionAnalyzer::giveAllocationSlot(POP::StackAllocationOp allocation) {
  if (result.valueSlots.count(allocation.getResult()))
    return;
  result.valueSlots[allocation.getResult()] = result.slotTypes.size();
  result.slotTypes.push_back(getAllocationMemoryType(allocation));
  result.frameAllocations.insert(allocation);
}

void SuspensionAnalyzer::assignSlots() {
  SmallVector<Operation *> ops;
  func.getBodyRegion().walk([&](Operation *op) { ops.push_back(op); });
  llvm::SetVector<BlockArgument> arguments;
  Block *entryBlock = &func.getBodyRegion().front();
  for (Operation *op : ops) {
    int32_t segment = result.segmentOf(op);
    auto allocation = dyn_cast<POP::StackAllocationOp>(op);
    if (allocation && !allocation.getMarkedLifetimes()) {
      // An allocation whose region runs past a suspension point lives in
      // the frame.
      Operation *last = &op->getParentRegion()->front().back();
      int32_t end = result.segmentOf(last);
      if (isa<CO::SuspendEndOp>(last) ? segment < end - 1 : segment < end)
        giveAllocationSlot(allocation);
    }
    for (Value value : op->getOperands()) {
      if (value == byrefError || value == byrefResult ||
          result.valueSlots.count(value))
        continue;
      // On the cold path arguments reach the body only through the frame,
      // even in code the propagation never reached.
      bool coldArgument = !argumentsInSegmentZero &&
                          isa<BlockArgument>(value) &&
                          cast<BlockArgument>(value).getOwner() == entryBlock;
      if (!coldArgument && getValueSegment(value) == segment)
        continue;
      if (auto argument = dyn_cast<BlockArgument>(value)) {
        if (argument.getOwner() == entryBlock) {
          arguments.insert(argument);
        } else {
          result.valueSlots[value] = result.slotTypes.size();
          result.slotTypes.push_back(value.getType());
        }
        continue;
      }
      Operation *definition = value.getDefiningOp();
      // Used in another segment, an allocation always gets a slot of its
      // own, whether or not its lifetime is marked.
      if (auto used = dyn_cast<POP::StackAllocationOp>(definition)) {
        giveAllocationSlot(used);
        continue;
      }
      // Every result used elsewhere gets its own slot and its own store.
      result.valueSlots[value] = result.slotTypes.size();
      result.slotTypes.push_back(value.getType());
      result.spilledDefinitions.insert(definition);
    }
  }
  // Arguments take the last slots.
  for (BlockArgument argument : arguments) {
    result.valueSlots[argument] = result.slotTypes.size();
    result.slotTypes.push_back(argument.getType());
  }
  for (BlockArgument argument : entryBlock->getArguments()) {
    auto it = result.valueSlots.find(argument);
    if (it != result.valueSlots.end())
      result.argumentSpills.push_back({argument.getArgNumber(), it->second});
  }
}

FrameLayout buildFrameLayout(const FrameHeader &header, FuncOp func,
                             bool argumentsInSegmentZero) {
  auto [error, result] = findByRefArguments(func);
  FrameLayout layout;
  layout.analysis =
      SuspensionAnalyzer(func, error, result, argumentsInSegmentZero).run();
  MLIRContext *context = func.getContext();
  Type results = StructType::get(context, func.getFunctionType().getResults(),
                                 false, TypedAttr());
  layout.frameType = header.getFrameType(results, layout.analysis.slotTypes);
  layout.framePointer = PointerType::get(layout.frameType, 0, false);
  return layout;
}

//===----------------------------------------------------------------------===//
// Splitting
//===----------------------------------------------------------------------===//

/// Who starts an async function: only co.hot_invoke, only co.invoke, both.
enum class InvocationKind : uint32_t { hot = 0, cold = 1, both = 2 };

void recordInvocation(llvm::MapVector<StringAttr, InvocationKind> &kinds,
                      StringAttr callee, bool hot) {
  auto [it, inserted] = kinds.try_emplace(callee, hot ? InvocationKind::hot
                                                      : InvocationKind::cold);
  if (!inserted && it->second != InvocationKind::both &&
      it->second != (hot ? InvocationKind::hot : InvocationKind::cold))
    it->second = InvocationKind::both;
}

StringAttr getCalleeName(TypedAttr callee) {
  if (auto symbol = dyn_cast<SymbolConstantAttr>(callee))
    return symbol.getSymbol().getRootReference();
  return {};
}

struct SplitFunctions {
  FuncOp resume, hotRamp, ramp;
  StructType frameType;
};

/// Builds the functions of one async function. State numbers of the
/// suspension points are given once, on the function, so that the hot ramp
/// and the resume function store the same number at the same point.
class AsyncFunctionSplitter {
public:
  AsyncFunctionSplitter(const FrameHeader &header, SymbolTable &symbols,
                        V::TargetInfoAttr target)
      : header(header), symbols(symbols), target(target) {}

  FailureOr<SplitFunctions> split(FuncOp func, InvocationKind kind);

private:
  FuncOp createFunction(FuncOp before, StringRef name, Location loc,
                        TypeRange inputs, TypeRange results);
  FuncOp createResumeFunction(FuncOp func, FrameLayout &layout);
  FuncOp createRampFunction(FuncOp func, FrameLayout &layout, FuncOp resume);
  FuncOp createHotRampFunction(FuncOp source, FrameLayout &layout,
                               FuncOp resume);
  FailureOr<Value> allocateFrame(OpBuilder &builder, Location loc,
                                 FrameLayout &layout, FuncOp resume);
  void materializeFrameAccesses(FuncOp func, FrameLayout &layout, Value error,
                                Value result, bool eraseArguments, bool reload);
  Value fieldAddress(OpBuilder &builder, Location loc, Value frame,
                     unsigned field) {
    return StructGEPOp::create(builder, loc, frame, field);
  }
  void storeState(OpBuilder &builder, Location loc, Value frame,
                  Operation *suspend);

  const FrameHeader &header;
  SymbolTable &symbols;
  V::TargetInfoAttr target;
  /// The state number of each suspension point, kept for clones.
  DenseMap<Operation *, uint32_t> stateNumbers;
  bool failedToSize = false;
};

void AsyncFunctionSplitter::storeState(OpBuilder &builder, Location loc,
                                       Value frame, Operation *suspend) {
  uint32_t number = stateNumbers.lookup(suspend);
  Value state =
      createParamConstant(builder, loc, builder.getI32IntegerAttr(number));
  createPlainStore(builder, loc, state,
                   fieldAddress(builder, loc, frame, kStateField));
}

FuncOp AsyncFunctionSplitter::createFunction(FuncOp before, StringRef name,
                                             Location loc, TypeRange inputs,
                                             TypeRange results) {
  MLIRContext *context = before.getContext();
  OpBuilder builder(context);
  auto type = FuncType::get(FunctionType::get(context, inputs, results), {},
                            FuncTypeFlags::None);
  auto func = FuncOp::create(builder, loc, builder.getStringAttr(name), type,
                             InlineLevel::none, ExportKind::not_exported,
                             /*external=*/false, /*convergent=*/false,
                             LinkageNameAttr(), {});
  symbols.insert(func, Block::iterator(before));
  return func;
}

FailureOr<Value> AsyncFunctionSplitter::allocateFrame(OpBuilder &builder,
                                                      Location loc,
                                                      FrameLayout &layout,
                                                      FuncOp resume) {
  std::optional<uint64_t> size = V::getTypeByteSize(target, layout.frameType);
  std::optional<uint64_t> align = V::getTypeAlignment(target, layout.frameType);
  if (!size || !align) {
    failedToSize = true;
    return failure();
  }
  Value sizeValue = index::ConstantOp::create(builder, loc, int64_t(*size));
  Value alignValue = index::ConstantOp::create(builder, loc, int64_t(*align));
  Value frame = POP::AlignedAllocOp::create(builder, loc, layout.framePointer,
                                            alignValue, sizeValue);
  createPlainStore(
      builder, loc,
      createParamConstant(builder, loc, builder.getI32IntegerAttr(0)),
      fieldAddress(builder, loc, frame, kStateField));
  Value resumeField = fieldAddress(builder, loc, frame, kResumeField);
  Value resumeFn =
      CreateClosureOp::create(builder, loc, getSymbolConstantOf(resume));
  createPlainStore(
      builder, loc,
      POP::PointerBitcastOp::create(builder, loc, header.opaque, resumeFn),
      resumeField);
  return frame;
}

FuncOp AsyncFunctionSplitter::createResumeFunction(FuncOp func,
                                                   FrameLayout &layout) {
  Location moduleLoc = func->getParentOp()->getLoc();
  FuncOp resume = createFunction(func, (func.getSymName() + "_resume").str(),
                                 moduleLoc, {layout.framePointer}, {});
  resume.setCoroutineTypeAttr(TypeAttr::get(layout.frameType));
  auto [error, result] = findByRefArguments(func);
  resume.getBodyRegion().takeBody(func.getBodyRegion());
  materializeFrameAccesses(resume, layout, error, result,
                           /*eraseArguments=*/true, /*reload=*/true);
  Value frame = resume.getBodyRegion().front().getArgument(0);
  resume.walk([&](CO::SuspendOp suspend) {
    OpBuilder builder(suspend);
    storeState(builder, suspend.getLoc(), frame, suspend);
  });
  return resume;
}

FuncOp AsyncFunctionSplitter::createRampFunction(FuncOp func,
                                                 FrameLayout &layout,
                                                 FuncOp resume) {
  FuncType type =
      cast<FuncTypeGeneratorType>(func.getFuncTypeGenerator()).getFuncType();
  ArrayRef<Type> inputs = type.getInputs();
  inputs = inputs.drop_back(
      std::min<size_t>(inputs.size(), type.getNumAsyncByRefArgs()));
  Location moduleLoc = func->getParentOp()->getLoc();
  FuncOp ramp = createFunction(resume, (func.getSymName() + "_ramp").str(),
                               moduleLoc, inputs, {header.handle});
  Block &entry = ramp.getBodyRegion().emplaceBlock();
  for (Type input : inputs)
    entry.addArgument(input, ramp.getLoc());
  OpBuilder builder = OpBuilder::atBlockEnd(&entry);
  Location loc = ramp.getLoc();
  FailureOr<Value> frame = allocateFrame(builder, loc, layout, resume);
  if (failed(frame))
    return ramp;
  for (auto [index, slot] : layout.analysis.argumentSpills)
    if (index < entry.getNumArguments())
      createPlainStore(
          builder, loc, entry.getArgument(index),
          fieldAddress(builder, loc, *frame, slot + kFirstSlotField));
  Value handle =
      POP::PointerBitcastOp::create(builder, loc, header.handle, *frame);
  ReturnOp::create(builder, loc, ValueRange{handle});
  return ramp;
}

/// The hot ramp keeps what runs before the first suspension point on every
/// path: a suspension point it reaches runs its body and returns the frame;
/// a return completes the coroutine at once and calls the continuation.
FuncOp AsyncFunctionSplitter::createHotRampFunction(FuncOp source,
                                                    FrameLayout &layout,
                                                    FuncOp resume) {
  MLIRContext *context = source.getContext();
  auto [error, result] = findByRefArguments(source);
  FuncOp hot = createFunction(resume, (source.getSymName() + "_hot_ramp").str(),
                              source.getLoc(), {}, {header.handle});
  hot.getBodyRegion().takeBody(source.getBodyRegion());
  Block &entry = hot.getBodyRegion().front();
  Location loc = hot.getLoc();
  BlockArgument callback = entry.insertArgument(0u, header.callback, loc);
  BlockArgument callbackFrame = entry.insertArgument(1u, header.opaque, loc);

  // Keep what runs before a suspension point on some path.
  DenseSet<Operation *> retained;
  DenseSet<Operation *> completing;
  DenseMap<Operation *, int> visited; // 1 clear, 0 set, 2 both
  SmallVector<std::pair<Operation *, bool>> worklist;
  worklist.push_back({&entry.front(), false});
  while (!worklist.empty()) {
    auto [start, afterSuspension] = worklist.pop_back_val();
    auto [it, first] = visited.try_emplace(start, afterSuspension ? 0 : 1);
    if (!first) {
      if (it->second == 2 || it->second == (afterSuspension ? 0 : 1))
        continue;
      it->second = 2;
    }
    for (Operation *x = start; x; x = x->getNextNode()) {
      if (!afterSuspension)
        retained.insert(x);
      if (auto suspend = dyn_cast<CO::SuspendOp>(x)) {
        if (!afterSuspension && first) {
          OpBuilder builder(context);
          builder.setInsertionPointAfter(suspend);
          retained.insert(ReturnOp::create(builder, suspend.getLoc()));
          suspend.getBody().walk([&](Operation *op) { retained.insert(op); });
          if (Operation *next = x->getNextNode()->getNextNode())
            worklist.push_back({next, true});
        }
        break;
      }
      if (isa<ReturnOp>(x)) {
        if (!afterSuspension)
          completing.insert(x);
        break;
      }
      if (isa<UnreachableOp, CO::SuspendEndOp>(x))
        break;
      SmallVector<Operation *> successors;
      if (getControlSuccessors(x, successors)) {
        for (Operation *next : successors)
          worklist.push_back({next, afterSuspension});
        break;
      }
    }
  }
  SmallVector<Operation *> dropped;
  hot.getBodyRegion().walk<WalkOrder::PreOrder>([&](Operation *op) {
    if (retained.contains(op))
      return WalkResult::advance();
    dropped.push_back(op);
    return WalkResult::skip();
  });
  SmallPtrSet<Block *, 8> pruned;
  for (Operation *op : dropped) {
    op->dropAllReferences();
    pruned.insert(op->getBlock());
  }
  for (Operation *op : llvm::reverse(dropped)) {
    op->dropAllUses();
    op->erase();
  }
  // A region that the hot path never enters still needs a terminator.
  for (Block *block : pruned) {
    if (block == &entry || !block->empty())
      continue;
    OpBuilder builder = OpBuilder::atBlockEnd(block);
    UnreachableOp::create(builder, loc, /*isAfterUnreachableCall=*/false);
  }

  materializeFrameAccesses(hot, layout, error, result,
                           /*eraseArguments=*/false, /*reload=*/false);
  if (entry.empty() || !entry.back().hasTrait<OpTrait::IsTerminator>()) {
    OpBuilder builder = OpBuilder::atBlockEnd(&entry);
    UnreachableOp::create(builder, loc, /*isAfterUnreachableCall=*/false);
  }

  OpBuilder builder = OpBuilder::atBlockBegin(&entry);
  FailureOr<Value> allocated = allocateFrame(builder, loc, layout, resume);
  if (failed(allocated))
    return hot;
  Value frame = *allocated;
  entry.getArgument(0).replaceAllUsesWith(frame);
  entry.eraseArgument(0);
  auto type = FuncType::get(
      FunctionType::get(context, entry.getArgumentTypes(), {header.handle}), {},
      FuncTypeFlags::None);
  hot.setFuncTypeGeneratorAttr(
      TypeAttr::get(GeneratorType::get(context, {}, type, {})));

  createPlainStore(builder, loc, callbackFrame,
                   fieldAddress(builder, loc, frame, kCallbackFrameField));
  createPlainStore(builder, loc, callback,
                   fieldAddress(builder, loc, frame, kCallbackField));
  for (auto [index, slot] : layout.analysis.argumentSpills)
    createPlainStore(builder, loc, entry.getArgument(index + 2),
                     fieldAddress(builder, loc, frame, slot + kFirstSlotField));
  auto storePointer = [&](Value value, unsigned field) {
    if (!value)
      return;
    Value address = POP::PointerBitcastOp::create(
        builder, loc, PointerType::get(value.getType(), 0, false),
        fieldAddress(builder, loc, frame, field));
    createPlainStore(builder, loc, value, address);
  };
  storePointer(error, kErrorField);
  storePointer(result, kResultField);
  Value handle =
      POP::PointerBitcastOp::create(builder, loc, header.handle, frame);

  SmallVector<Operation *> ends;
  hot.walk([&](Operation *op) {
    if (isa<ReturnOp, CO::SuspendOp>(op))
      ends.push_back(op);
  });
  for (Operation *op : ends) {
    OpBuilder at(op);
    if (isa<ReturnOp>(op)) {
      // The results are in the frame already; the continuation, which may
      // read them, is the last call before the return. It cannot be a
      // musttail call: the hot ramp returns the frame and the continuation
      // returns nothing. It does not touch this function's stack.
      if (completing.contains(op))
        CallIndirectOp::create(at, op->getLoc(), TypeRange(), callback,
                               TailKind::tail, ValueRange{callbackFrame});
      op->insertOperands(0, handle);
      continue;
    }
    auto suspend = cast<CO::SuspendOp>(op);
    storeState(at, op->getLoc(), frame, suspend);
    Block &body = suspend.getBody().front();
    while (!isa<CO::SuspendEndOp>(body.front()))
      body.front().moveBefore(suspend);
    suspend.erase();
  }
  return hot;
}

/// Rewrites a function split out of an async function so that the values
/// living across suspension points go through its frame: a spilled
/// definition is stored to its slot, a use that may follow a suspension
/// reads the slot again (once per segment and region), and the frame's own
/// allocations become the addresses of their slots.
class FrameAccessMaterializer {
public:
  FrameAccessMaterializer(SuspensionAnalysis &analysis, Value frame,
                          Value error, Value result)
      : analysis(analysis), frame(frame), error(error), result(result),
        builder(frame.getContext()) {}

  /// Walks the regions of \p func outermost first. Uses of the frame's
  /// allocations become their slots; with \p reload, uses in another segment
  /// than their definition read the frame, and so do uses of block arguments,
  /// except those of the entry block in the first segment when
  /// \p keepEntryArguments.
  void rewriteRegions(FuncOp func, bool keepEntryArguments, bool reload);
  /// Returns leave their values in the frame's results struct; suspension
  /// points see their own coroutine as the frame.
  void rewriteReturnsAndSuspensions(FuncOp func);
  /// Erases the allocations and lifetime markers the frame replaced.
  void eraseReplaced() {
    for (Operation *op : erased)
      op->erase();
  }

private:
  Value fieldAddress(Location loc, unsigned field) {
    return StructGEPOp::create(builder, loc, frame, field);
  }
  Value slotAddress(Location loc, unsigned slot) {
    return fieldAddress(loc, slot + kFirstSlotField);
  }
  Value reloadFromFrame(Value value, Operation *user, int32_t segment);
  void spillDefinition(Operation *op);
  void spillRegionArguments(Block &block, Operation *owner);

  SuspensionAnalysis &analysis;
  Value frame, error, result;
  OpBuilder builder;
  DenseMap<Value, DenseMap<int32_t, Value>> reloads;
  SmallVector<Operation *> erased;
};

Value FrameAccessMaterializer::reloadFromFrame(Value value, Operation *user,
                                               int32_t segment) {
  DenseMap<int32_t, Value> &bySegment = reloads[value];
  auto it = bySegment.find(segment);
  if (it != bySegment.end() &&
      it->second.getParentRegion() == user->getParentRegion())
    return it->second;
  builder.setInsertionPoint(user);
  Location loc = user->getLoc();
  Value replacement;
  if (value == error || value == result) {
    Value pointer = createPlainLoad(
        builder, loc,
        fieldAddress(loc, value == error ? kErrorField : kResultField));
    replacement =
        POP::PointerBitcastOp::create(builder, loc, value.getType(), pointer);
  } else {
    Value address = slotAddress(loc, analysis.valueSlots.lookup(value));
    if (analysis.frameAllocations.contains(value.getDefiningOp())) {
      replacement = address;
      if (address.getType() != value.getType())
        replacement = POP::PointerBitcastOp::create(builder, loc,
                                                    value.getType(), address);
    } else {
      replacement = createPlainLoad(builder, loc, address);
    }
  }
  bySegment[segment] = replacement;
  return replacement;
}

void FrameAccessMaterializer::spillDefinition(Operation *op) {
  if (isa<POP::StackAllocLifetimeStartOp, POP::StackAllocLifetimeEndOp>(op)) {
    SmallVector<Value> kept;
    for (Value value : op->getOperands())
      if (!analysis.frameAllocations.contains(value.getDefiningOp()))
        kept.push_back(value);
    if (kept.empty())
      erased.push_back(op);
    else
      op->setOperands(kept);
    return;
  }
  if (analysis.frameAllocations.contains(op)) {
    erased.push_back(op);
    return;
  }
  if (!analysis.spilledDefinitions.contains(op))
    return;
  builder.setInsertionPointAfter(op);
  for (Value value : op->getResults()) {
    auto slot = analysis.valueSlots.find(value);
    if (slot != analysis.valueSlots.end())
      createPlainStore(builder, op->getLoc(), value,
                       slotAddress(op->getLoc(), slot->second));
  }
}

void FrameAccessMaterializer::spillRegionArguments(Block &block,
                                                   Operation *owner) {
  builder.setInsertionPointToStart(&block);
  for (BlockArgument argument : block.getArguments()) {
    auto slot = analysis.valueSlots.find(argument);
    if (slot == analysis.valueSlots.end())
      continue;
    createPlainStore(builder, argument.getLoc(), argument,
                     slotAddress(argument.getLoc(), slot->second));
    reloads[argument][analysis.segmentOf(owner)] = argument;
  }
}

void FrameAccessMaterializer::rewriteRegions(FuncOp func,
                                             bool keepEntryArguments,
                                             bool reload) {
  Block &entry = func.getBodyRegion().front();
  std::deque<Region *> regions{&func.getBodyRegion()};
  while (!regions.empty()) {
    Region *region = regions.front();
    regions.pop_front();
    if (region->empty())
      continue;
    SmallVector<Operation *> ops;
    for (Operation &op : region->front())
      ops.push_back(&op);
    for (Operation *op : ops) {
      auto known = analysis.segments.find(op);
      if (known == analysis.segments.end())
        continue;
      int32_t segment = known->second;
      spillDefinition(op);
      for (OpOperand &operand : op->getOpOperands()) {
        Value value = operand.get();
        if (!analysis.valueSlots.count(value) && value != error &&
            value != result)
          continue;
        if (Operation *definition = value.getDefiningOp()) {
          if (!analysis.frameAllocations.contains(definition) &&
              (!reload || analysis.segmentOf(definition) == segment))
            continue;
        } else if (!reload ||
                   (keepEntryArguments && segment == 0 &&
                    cast<BlockArgument>(value).getOwner() == &entry)) {
          continue;
        }
        operand.set(reloadFromFrame(value, op, segment));
      }
      for (Region &nested : op->getRegions()) {
        regions.push_back(&nested);
        if (!nested.empty())
          spillRegionArguments(nested.front(), op);
      }
    }
  }
}

void FrameAccessMaterializer::rewriteReturnsAndSuspensions(FuncOp func) {
  func.walk([&](Operation *op) {
    Location loc = op->getLoc();
    if (auto ret = dyn_cast<ReturnOp>(op)) {
      if (!ret->getNumOperands())
        return;
      builder.setInsertionPoint(ret);
      Value results = fieldAddress(loc, kResultsField);
      for (auto [index, value] : llvm::enumerate(ret->getOperands()))
        createPlainStore(builder, loc, value,
                         StructGEPOp::create(builder, loc, results, index));
      ret->setOperands({});
    } else if (auto suspend = dyn_cast<CO::SuspendOp>(op)) {
      Region &body = suspend.getBody();
      if (body.empty() || !body.front().getNumArguments())
        return;
      BlockArgument self = body.front().getArgument(0);
      if (!self.use_empty()) {
        builder.setInsertionPointToStart(&body.front());
        self.replaceAllUsesWith(
            POP::PointerBitcastOp::create(builder, loc, self.getType(), frame));
      }
      body.front().eraseArgument(0);
    }
  });
}

void AsyncFunctionSplitter::materializeFrameAccesses(FuncOp func,
                                                     FrameLayout &layout,
                                                     Value error, Value result,
                                                     bool eraseArguments,
                                                     bool reload) {
  Block &entry = func.getBodyRegion().front();
  Value frame = entry.insertArgument(0u, layout.framePointer, func.getLoc());
  FrameAccessMaterializer materializer(layout.analysis, frame, error, result);
  materializer.rewriteRegions(func, /*keepEntryArguments=*/!eraseArguments,
                              reload);
  if (eraseArguments)
    while (entry.getNumArguments() > 1)
      entry.eraseArgument(1);
  materializer.rewriteReturnsAndSuspensions(func);
  materializer.eraseReplaced();
}

FailureOr<SplitFunctions> AsyncFunctionSplitter::split(FuncOp func,
                                                       InvocationKind kind) {
  // State numbers in post-order, 1, 2, ...; clones keep their original's.
  uint32_t counter = 0;
  func.walk([&](CO::SuspendOp suspend) { stateNumbers[suspend] = ++counter; });

  SplitFunctions split;
  // One layout serves every function made from this one: a frame made by
  // the hot ramp is resumed by the same resume function as one made by the
  // ramp, so their slots must agree. Arguments are kept in the frame as on
  // the cold path.
  FuncOp clone;
  FrameLayout hotLayout;
  if (kind != InvocationKind::cold) {
    // The clone stays outside the module: its body moves to the hot ramp.
    IRMapping mapping;
    clone = cast<FuncOp>(func->clone(mapping));
    for (auto [op, number] : llvm::to_vector(stateNumbers))
      if (Operation *copy = mapping.lookupOrNull(op))
        stateNumbers[copy] = number;
    hotLayout =
        buildFrameLayout(header, clone, /*argumentsInSegmentZero=*/false);
  }
  FrameLayout layout =
      buildFrameLayout(header, func, /*argumentsInSegmentZero=*/false);
  split.frameType = layout.frameType;
  split.resume = createResumeFunction(func, layout);
  if (kind != InvocationKind::cold) {
    split.hotRamp = createHotRampFunction(clone, hotLayout, split.resume);
    clone->destroy();
  }
  if (kind != InvocationKind::hot)
    split.ramp = createRampFunction(func, layout, split.resume);
  symbols.erase(func);
  if (failedToSize)
    return failure();
  return split;
}

//===----------------------------------------------------------------------===//
// Whether there is anything to lower
//===----------------------------------------------------------------------===//

/// The search for a coroutine handle type among the attributes, locations
/// and types of operations, each element looked into once with all it holds.
/// It looks wherever the replacement of handle types looks: when it finds
/// none, that replacement changes nothing. Like the replacement, it passes
/// over the plain builtin attributes an operation holds directly.
class HandleTypeSearch {
public:
  bool found() const { return foundHandle; }

  /// Everything \p op carries itself: its attributes, its location, its
  /// result types and the types and locations of its blocks' arguments.
  void visitOperation(Operation *op) {
    DictionaryAttr discardable = op->getRawDictionaryAttrs();
    if (!discardable.empty() &&
        !recent.metLately(discardable.getAsOpaquePointer()))
      for (NamedAttribute attr : discardable.getValue())
        visitHeld(attr.getValue());
    if (op->getPropertiesStorageSize() != 0) {
      if (!op->getName().isRegistered()) {
        // An unregistered operation keeps its properties as one attribute.
        if (Attribute properties = op->getPropertiesAsAttribute())
          visit(properties);
      } else if (!lastLookedInto.equalsLast(op)) {
        // Equal properties hold the same inherent attributes.
        V::forEachInherentAttributeValue(
            op,
            [&](Attribute value) {
              visitHeld(value);
              return !foundHandle;
            },
            &inherentReader);
      }
    }
    visitLocation(op->getLoc());
    for (unsigned i = 0, e = op->getNumResults(); i != e; ++i)
      visit(op->getResult(i).getType());
    for (Region &region : op->getRegions())
      for (Block &block : region)
        for (BlockArgument arg : block.getArguments()) {
          visit(arg.getType());
          visitLocation(arg.getLoc());
        }
  }

private:
  /// An attribute an operation holds directly.
  void visitHeld(Attribute attr) {
    if (!foundHandle && !recent.metLately(attr.getAsOpaquePointer()) &&
        !V::isPlainBuiltinElement(attr))
      look(attr);
  }
  void visitLocation(Location loc) {
    if (!foundHandle && !recent.metLately(loc.getAsOpaquePointer()) &&
        !V::isTypeFreeLocation(loc))
      look(loc);
  }
  void visit(Attribute attr) {
    if (!foundHandle && !recent.metLately(attr.getAsOpaquePointer()))
      look(attr);
  }
  void visit(Type type) {
    if (!foundHandle && !recent.metLately(type.getAsOpaquePointer()))
      look(type);
  }

  void look(Attribute attr) {
    if (!met.insert(attr.getAsOpaquePointer()).second)
      return;
    attr.walkImmediateSubElements([this](Attribute sub) { visit(sub); },
                                  [this](Type sub) { visit(sub); });
  }
  void look(Type type) {
    if (isa<CO::CoroutineType>(type)) {
      foundHandle = true;
      return;
    }
    // Kinds that hold nothing.
    if (isa<IntegerType, IndexType, mlir::NoneType>(type))
      return;
    if (!met.insert(type.getAsOpaquePointer()).second)
      return;
    type.walkImmediateSubElements([this](Attribute sub) { visit(sub); },
                                  [this](Type sub) { visit(sub); });
  }

  bool foundHandle = false;
  DenseSet<const void *> met;
  V::RecentElements recent;
  V::LastPropertiesOfKind lastLookedInto;
  V::InherentAttributeReader inherentReader;
};

/// Whether \p module holds something the pass rewrites: an async function
/// (which is split or erased), an operation of the co dialect (which is run
/// in place or lowered), or a coroutine handle type (which becomes a frame
/// pointer). Most programs hold none of them, and a search that stops at the
/// first one costs less than the rewriting walk that would change nothing.
bool needsLowering(ModuleOp module) {
  for (FuncOp func : module.getOps<FuncOp>())
    if (cast<FuncTypeGeneratorType>(func.getFuncTypeGenerator())
            .getFuncType()
            .hasFlag(FuncTypeFlags::Async))
      return true;
  HandleTypeSearch search;
  // Every operation of a program without coroutines is visited: in line,
  // rather than through the walk's callback.
  auto visit = [&](Operation *op) {
    if (op->getDialect() && isa<CO::CODialect>(op->getDialect()))
      return WalkResult::interrupt();
    search.visitOperation(op);
    return search.found() ? WalkResult::interrupt() : WalkResult::advance();
  };
  return V::walkInLine<WalkOrder::PostOrder>(module, visit).wasInterrupted();
}

//===----------------------------------------------------------------------===//
// The pass
//===----------------------------------------------------------------------===//

struct LowerAsyncFunctions
    : V::ZADO::impl::LowerAsyncFunctionsBase<LowerAsyncFunctions> {
  void runOnOperation() override;

private:
  void noteInvocation(Operation *op);
  void recordInvocations(FuncOp func);
  void prepareAsyncFunction(FuncOp func);
  void runSuspensionsInPlace(ArrayRef<CO::SuspendOp> suspends);
  Value createNoContinuation(OpBuilder &builder, Location loc, Type type);
  LogicalResult lowerCoroutineOperation(Operation *op);

  llvm::MapVector<StringAttr, InvocationKind> kinds;
  DenseMap<StringAttr, SymbolConstantAttr> ramps, hotRamps;
  std::optional<FrameHeader> header;
  std::optional<SymbolTable> symbols;
  /// The continuation of a coroutine that nothing waits for; made once, when
  /// a first one is needed.
  FuncOp noContinuation;
};

/// Who starts which async function, by co.invoke or co.hot_invoke.
void LowerAsyncFunctions::noteInvocation(Operation *op) {
  if (auto invoke = dyn_cast<CO::InvokeOp>(op))
    recordInvocation(kinds, getCalleeName(invoke.getCalleeAttr()), false);
  else if (auto invoke = dyn_cast<CO::HotInvokeOp>(op))
    recordInvocation(kinds, getCalleeName(invoke.getCalleeAttr()), true);
}

void LowerAsyncFunctions::recordInvocations(FuncOp func) {
  func.walk([&](Operation *op) { noteInvocation(op); });
}

/// Stack allocations move to the nearest point that dominates their users,
/// so that they span a suspension point only when their users do.
///
/// A hot invoke stays a call where it is. The callee has completed when its
/// hot ramp returns: every suspension point resumes the coroutine it waits
/// for before it returns, so a coroutine once started runs to its end
/// within the call, and its results are then in its frame. Made a
/// suspension point of the caller, the callee's completion would resume
/// the caller from inside the hot ramp, before the caller holds the
/// callee's frame.
void LowerAsyncFunctions::prepareAsyncFunction(FuncOp func) {
  SmallVector<POP::StackAllocationOp> allocations;
  func.walk([&](POP::StackAllocationOp allocation) {
    allocations.push_back(allocation);
  });

  DominanceInfo dominance(func);
  for (POP::StackAllocationOp allocation : allocations) {
    Value pointer = allocation.getResult();
    if (pointer.use_empty())
      continue;
    Operation *position = pointer.use_begin()->getOwner();
    for (Operation *user : pointer.getUsers()) {
      if (user == position || dominance.properlyDominates(position, user))
        continue;
      if (dominance.properlyDominates(user, position)) {
        position = user;
        continue;
      }
      Operation *lifted = position;
      while (lifted->getParentRegion() != user->getParentRegion() &&
             !lifted->getParentRegion()->isAncestor(user->getParentRegion()))
        lifted = lifted->getParentOp();
      Operation *liftedUser = user;
      while (liftedUser->getParentRegion() != position->getParentRegion() &&
             !liftedUser->getParentRegion()->isAncestor(
                 position->getParentRegion()))
        liftedUser = liftedUser->getParentOp();
      position = lifted == liftedUser ||
                         dominance.properlyDominates(lifted, liftedUser)
                     ? lifted
                     : liftedUser;
    }
    allocation->moveBefore(position);
  }
}

/// The continuation of a coroutine that nothing waits for, as a value of
/// \p type (a callback function type): a function that does nothing.
Value LowerAsyncFunctions::createNoContinuation(OpBuilder &builder,
                                                Location loc, Type type) {
  if (!noContinuation) {
    MLIRContext *context = &getContext();
    ModuleOp module = getOperation();
    OpBuilder outer(context);
    auto funcType =
        FuncType::get(FunctionType::get(context, {header->opaque}, {}), {},
                      FuncTypeFlags::None);
    noContinuation = FuncOp::create(
        outer, module.getLoc(), outer.getStringAttr("__zelk_coroutine_done"),
        funcType, InlineLevel::none, ExportKind::not_exported,
        /*external=*/false, /*convergent=*/false, LinkageNameAttr(), {});
    symbols->insert(noContinuation);
    Block &entry = noContinuation.getBodyRegion().emplaceBlock();
    entry.addArgument(header->opaque, module.getLoc());
    OpBuilder body = OpBuilder::atBlockEnd(&entry);
    ReturnOp::create(body, module.getLoc());
  }
  Value callback = CreateClosureOp::create(builder, loc,
                                           getSymbolConstantOf(noContinuation));
  if (callback.getType() != type)
    callback = POP::PointerBitcastOp::create(builder, loc, type, callback);
  return callback;
}

/// A function that is not async has no frame to suspend into: each of its
/// suspension points runs its body in place and goes on after it. That is
/// the whole wait, since the coroutine its body resumes runs to completion
/// before the call returns. The function's own handle, which the body hands
/// to that coroutine as the continuation, stands for a coroutine that needs
/// no resumption: its resume function is one that does nothing, and the
/// frame passed to it is never read.
void LowerAsyncFunctions::runSuspensionsInPlace(
    ArrayRef<CO::SuspendOp> suspends) {
  for (CO::SuspendOp suspend : suspends) {
    Region &body = suspend.getBody();
    if (!body.empty()) {
      Block &block = body.front();
      if (block.getNumArguments()) {
        BlockArgument self = block.getArgument(0);
        for (OpOperand &use : llvm::make_early_inc_range(self.getUses())) {
          auto resume = dyn_cast<CO::ResumeOp>(use.getOwner());
          if (!resume)
            continue;
          OpBuilder builder(resume);
          resume->replaceAllUsesWith(ValueRange{createNoContinuation(
              builder, resume.getLoc(), resume.getType())});
          resume.erase();
        }
        if (!self.use_empty()) {
          OpBuilder builder = OpBuilder::atBlockBegin(&block);
          self.replaceAllUsesWith(createParamConstant(
              builder, suspend.getLoc(), V::UninitMemAttr::get(self.getType())));
        }
        block.eraseArgument(0);
      }
      while (!block.empty() && !isa<CO::SuspendEndOp>(block.front()))
        block.front().moveBefore(suspend);
    }
    suspend.erase();
  }
}

LogicalResult LowerAsyncFunctions::lowerCoroutineOperation(Operation *op) {
  Location loc = op->getLoc();
  OpBuilder builder(op);
  auto field = [&](Value handle, unsigned index) {
    return StructGEPOp::create(builder, loc, handle, index);
  };
  auto pointerTo = [](Type type) { return PointerType::get(type, 0, false); };
  if (auto invoke = dyn_cast<CO::InvokeOp>(op)) {
    StringAttr callee = getCalleeName(invoke.getCalleeAttr());
    SymbolConstantAttr ramp = callee ? ramps.lookup(callee) : nullptr;
    if (!ramp)
      return invoke.emitOpError("cannot start ")
             << (callee ? Attribute(FlatSymbolRefAttr::get(callee))
                        : Attribute(invoke.getCalleeAttr()))
             << ": it is not an async function defined in this module";
    auto call = CallOp::create(builder, loc, TypeRange{header->handle}, ramp,
                               TailKind::none, invoke->getOperands());
    invoke->replaceAllUsesWith(call);
    invoke.erase();
  } else if (auto invoke = dyn_cast<CO::HotInvokeOp>(op)) {
    StringAttr callee = getCalleeName(invoke.getCalleeAttr());
    SymbolConstantAttr hot = callee ? hotRamps.lookup(callee) : nullptr;
    if (!hot)
      return invoke.emitOpError("cannot start ")
             << (callee ? Attribute(FlatSymbolRefAttr::get(callee))
                        : Attribute(invoke.getCalleeAttr()))
             << ": it is not an async function defined in this module";
    auto calleeType =
        cast<FuncTypeGeneratorType>(invoke.getCalleeAttr().getType())
            .getFuncType();
    if (invoke->getResultTypes() != TypeRange(calleeType.getResults()))
      return invoke.emitOpError("cannot take the results of ")
             << FlatSymbolRefAttr::get(callee)
             << ": the start expects other types than the function returns";
    // The callee has completed when its hot ramp returns (see
    // prepareAsyncFunction): nothing waits for it, its results are in its
    // frame, and the frame is released here.
    SmallVector<Value> operands{
        createNoContinuation(builder, loc, header->callback),
        createParamConstant(builder, loc, V::UninitMemAttr::get(header->opaque))};
    llvm::append_range(operands, invoke->getOperands());
    Value frame = CallOp::create(builder, loc, TypeRange{header->handle}, hot,
                                 TailKind::none, operands)
                      ->getResult(0);
    SmallVector<Value> values;
    if (invoke->getNumResults()) {
      Type results = StructType::get(&getContext(),
                                     SmallVector<Type>(invoke->getResultTypes()),
                                     false, TypedAttr());
      Value typed = POP::PointerBitcastOp::create(
          builder, loc, pointerTo(header->getFrameType(results, {})), frame);
      Value resultsAddress = field(typed, kResultsField);
      for (unsigned i = 0, e = invoke->getNumResults(); i < e; ++i)
        values.push_back(
            createPlainLoad(builder, loc, field(resultsAddress, i)));
    }
    POP::AlignedFreeOp::create(builder, loc, frame);
    invoke->replaceAllUsesWith(values);
    invoke.erase();
  } else if (auto set = dyn_cast<CO::SetByRefErrorAndResultOp>(op)) {
    // Accessors typed as handles no longer apply: handles are frame
    // pointers now.
    Value handle = op->getOperand(0);
    ValueRange errorSlot = set.getODSOperands(2);
    if (Value error = errorSlot.empty() ? Value() : errorSlot.front())
      createPlainStore(builder, loc, error,
                       POP::PointerBitcastOp::create(
                           builder, loc, pointerTo(error.getType()),
                           field(handle, kErrorField)));
    // A result of no value still has its slot: the coroutine's body writes
    // its (empty) result through whatever pointer field 5 holds.
    Value slot = set.getODSOperands(1).front();
    createPlainStore(
        builder, loc, slot,
        POP::PointerBitcastOp::create(builder, loc, pointerTo(slot.getType()),
                                      field(handle, kResultField)));
    set.erase();
  } else if (auto resume = dyn_cast<CO::ResumeOp>(op)) {
    Type type = resume.getType();
    Value function = createPlainLoad(
        builder, loc,
        POP::PointerBitcastOp::create(builder, loc, pointerTo(type),
                                      field(op->getOperand(0), kResumeField)));
    resume->replaceAllUsesWith(ValueRange{function});
    resume.erase();
  } else if (auto callback = dyn_cast<CO::GetCallbackPtrOp>(op)) {
    Value address =
        POP::PointerBitcastOp::create(builder, loc, callback.getType(),
                                      field(op->getOperand(0), kCallbackField));
    callback->replaceAllUsesWith(ValueRange{address});
    callback.erase();
  } else if (auto destroy = dyn_cast<CO::DestroyOp>(op)) {
    POP::AlignedFreeOp::create(builder, loc, op->getOperand(0));
    destroy.erase();
  } else if (auto get = dyn_cast<CO::GetResultsOp>(op)) {
    MLIRContext *context = &getContext();
    Type results = StructType::get(
        context, SmallVector<Type>(get->getResultTypes()), false, TypedAttr());
    StructType frame = header->getFrameType(results, {});
    Value typed = POP::PointerBitcastOp::create(builder, loc, pointerTo(frame),
                                                op->getOperand(0));
    Value resultsAddress = field(typed, kResultsField);
    SmallVector<Value> values;
    for (unsigned i = 0, e = get->getNumResults(); i < e; ++i)
      values.push_back(createPlainLoad(builder, loc, field(resultsAddress, i)));
    get->replaceAllUsesWith(values);
    get.erase();
  }
  return success();
}

void LowerAsyncFunctions::runOnOperation() {
  ModuleOp module = getOperation();
  MLIRContext *context = &getContext();
  V::TargetInfoAttr target = V::getEnclosingTargetInfo(module);
  if (!target) {
    module.emitError("could not find an enclosing target specification");
    return signalPassFailure();
  }
  if (!needsLowering(module))
    return markAllAnalysesPreserved();
  kinds.clear();
  ramps.clear();
  hotRamps.clear();
  noContinuation = nullptr;
  header.emplace(context);
  symbols.emplace(module);

  AttrTypeReplacer handles;
  Type handleType = header->handle;
  handles.addReplacement([&](CO::CoroutineType) { return handleType; });

  SmallVector<FuncOp> asyncFunctions;
  for (FuncOp func : llvm::make_early_inc_range(module.getOps<FuncOp>())) {
    FuncType type =
        cast<FuncTypeGeneratorType>(func.getFuncTypeGenerator()).getFuncType();
    // Only coroutine types change: plain builtin elements stay as they are.
    // The one rule answers by the element alone, so the attributes are taken
    // in the order the operations hold them, and an operation whose
    // properties equal those of one the rule left alone keeps its inherent
    // attributes without asking. The memo lasts one function's walk, which
    // erases nothing; the suspensions run after it do.
    V::KeptPropertiesMemo kept;
    auto replaceHandles = [&](Operation *op) {
      V::replaceElementsIn(handles, op, /*replaceAttrs=*/true,
                           /*replaceLocs=*/true, /*replaceTypes=*/true,
                           V::isPlainBuiltinElement,
                           /*anyAttributeOrder=*/true, &kept);
    };
    if (type.hasFlag(FuncTypeFlags::Async)) {
      recordInvocations(func);
      if (!func.getBodyRegion().empty()) {
        prepareAsyncFunction(func);
        asyncFunctions.push_back(func);
      }
      func.walk(replaceHandles);
      continue;
    }
    // Any other function is walked once: an invocation is recorded from its
    // callee's name, which the handle types leave as it is, and the
    // suspension points found are run in place after the walk, in the order
    // it found them.
    SmallVector<CO::SuspendOp> suspends;
    func.walk([&](Operation *op) {
      noteInvocation(op);
      if (auto suspend = dyn_cast<CO::SuspendOp>(op))
        suspends.push_back(suspend);
      replaceHandles(op);
    });
    runSuspensionsInPlace(suspends);
  }

  AsyncFunctionSplitter splitter(*header, *symbols, target);
  for (FuncOp func : asyncFunctions) {
    StringAttr name = func.getSymNameAttr();
    auto kind = kinds.find(name);
    if (kind == kinds.end()) {
      symbols->erase(func);
      continue;
    }
    FailureOr<SplitFunctions> split = splitter.split(func, kind->second);
    if (failed(split)) {
      module.emitError("cannot size the coroutine frame of @") << name;
      return signalPassFailure();
    }
    if (split->ramp)
      ramps[name] = getSymbolConstantOf(split->ramp);
    if (split->hotRamp)
      hotRamps[name] = getSymbolConstantOf(split->hotRamp);
  }

  bool failedToLower = false;
  module.walk([&](Operation *op) {
    if (op->getDialect() && isa<CO::CODialect>(op->getDialect()) &&
        failed(lowerCoroutineOperation(op)))
      failedToLower = true;
  });
  symbols.reset();
  if (failedToLower)
    signalPassFailure();
}

} // namespace

std::unique_ptr<Pass> V::ZADO::createLowerAsyncFunctionsPass() {
  return std::make_unique<LowerAsyncFunctions>();
}
