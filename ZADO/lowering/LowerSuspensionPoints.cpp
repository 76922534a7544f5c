//===- LowerSuspensionPoints.cpp - Resume functions to plain control flow -===//
//
// A resume function is re-entered each time its coroutine continues. Each
// suspension point's body moves in its place and returns to the caller; the
// code after it becomes a block that a new entry block reaches by switching
// on the resume index in the coroutine frame. Returns that complete the
// coroutine first tail-call the continuation stored in the frame. Every
// function, resume function or not, gets its constant-size allocas hoisted
// to the start of its entry block.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/co/COOps.h"
#include "ZADO/lowering/LLVMLayout.h"
#include "ZADO/lowering/Passes.h"
#include "ZADO/lowering/TypeConverter.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/ImplicitLocOpBuilder.h"

namespace V::ZADO {
#define GEN_PASS_DEF_LOWERSUSPENSIONPOINTS
#include "ZADO/lowering/LoweringPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {

/// Frame members the lowering relies on, by member index of the frame
/// struct: the resume index (header field 0), the continuation and its
/// argument (header fields 2 and 3).
constexpr int32_t kResumeIndexMember = 0;
constexpr int32_t kContinuationMember = 2;
constexpr int32_t kContinuationArgMember = 3;

/// Whether \p frameType has the header members the lowering reads: an i32
/// resume index and two pointers for the continuation and its argument.
bool hasCoroutineHeader(Type frameType) {
  auto frame = llvm::dyn_cast<LLVM::LLVMStructType>(frameType);
  if (!frame || frame.isOpaque() ||
      frame.getBody().size() <= size_t(kContinuationArgMember))
    return false;
  ArrayRef<Type> members = frame.getBody();
  auto index = llvm::dyn_cast<IntegerType>(members[kResumeIndexMember]);
  return index && index.getWidth() == 32 &&
         llvm::isa<LLVM::LLVMPointerType>(members[kContinuationMember]) &&
         llvm::isa<LLVM::LLVMPointerType>(members[kContinuationArgMember]);
}

struct LowerSuspensionPoints
    : public V::ZADO::impl::LowerSuspensionPointsBase<LowerSuspensionPoints> {
  void runOnOperation() override;

private:
  LogicalResult lowerResumeFunction(LLVM::LLVMFuncOp function, Type frameType);
};

/// Inlines the body of \p suspend before it, a return in place of its end;
/// returns the block split off after the body, which begins with \p suspend.
Block *inlineSuspendBody(CO::SuspendOp suspend, ImplicitLocOpBuilder &builder) {
  Region &body = suspend.getBody();
  Block *current = suspend->getBlock();
  Block *after = nullptr;
  SmallVector<Block *> regionBlocks = llvm::to_vector(
      llvm::map_range(body, [](Block &block) { return &block; }));
  for (auto [position, regionBlock] : llvm::enumerate(regionBlocks)) {
    while (!regionBlock->empty()) {
      Operation &op = regionBlock->front();
      if (llvm::isa<CO::SuspendEndOp>(op)) {
        builder.setInsertionPoint(suspend);
        LLVM::ReturnOp::create(builder, ValueRange());
        op.erase();
        break;
      }
      op.moveBefore(suspend);
    }
    regionBlock->replaceAllUsesWith(current);
    unsigned shared = std::min(regionBlock->getNumArguments(),
                               current->getNumArguments());
    for (unsigned i = 0; i < shared; ++i)
      regionBlock->getArgument(i).replaceAllUsesWith(current->getArgument(i));
    after = current->splitBlock(suspend);
    if (position + 1 == regionBlocks.size())
      break;
    for (BlockArgument argument : regionBlocks[position + 1]->getArguments())
      after->addArgument(argument.getType(), argument.getLoc());
    current = after;
  }
  return after;
}

LogicalResult
LowerSuspensionPoints::lowerResumeFunction(LLVM::LLVMFuncOp function,
                                           Type frameType) {
  if (!findLoweringTarget(function))
    return failure();
  MLIRContext *context = &getContext();
  // A musttail call needs the caller's prototype to match the callee's.
  LLVM::LLVMFunctionType type = function.getFunctionType();
  if (!llvm::isa<LLVM::LLVMVoidType>(type.getReturnType()) ||
      type.getNumParams() != 1 ||
      !llvm::isa<LLVM::LLVMPointerType>(type.getParamType(0)) ||
      type.isVarArg())
    return function.emitError(
        "a resume function must have the type void(ptr) to tail-call its "
        "continuation");
  if (!hasCoroutineHeader(frameType))
    return function.emitError("the coroutine frame type ")
           << frameType
           << " lacks the header a resume function reads: an i32 resume "
              "index, then at members 2 and 3 the continuation and its "
              "argument";
  ImplicitLocOpBuilder builder(function.getLoc(), context);
  Region &bodyRegion = function.getBody();

  SmallVector<Block *> resumeBlocks;
  SmallVector<int32_t> caseValues;
  SmallVector<Block *> returnBlocks;
  int32_t suspensions = 0;
  // Blocks split off during the scan are visited through the operation
  // chain of the block being scanned, not by the outer loop.
  SmallVector<Block *> originalBlocks = llvm::to_vector(
      llvm::map_range(bodyRegion, [](Block &block) { return &block; }));
  for (Block *block : originalBlocks) {
    Block *current = block;
    for (Operation *op = &current->front(); op;) {
      Operation *next = op->getNextNode();
      if (llvm::isa<LLVM::ReturnOp>(op)) {
        returnBlocks.push_back(current);
      } else if (auto suspend = llvm::dyn_cast<CO::SuspendOp>(op)) {
        Block *after = inlineSuspendBody(suspend, builder);
        resumeBlocks.push_back(after);
        caseValues.push_back(++suspensions);
        suspend->erase();
        current = after;
      }
      op = next;
    }
  }

  auto pointer = LLVM::LLVMPointerType::get(context);
  if (suspensions != 0) {
    Block *oldEntry = &bodyRegion.front();
    Block *entry = builder.createBlock(oldEntry);
    for (BlockArgument argument : oldEntry->getArguments())
      entry->addArgument(argument.getType(), argument.getLoc());
    oldEntry->getArgument(0).replaceAllUsesWith(entry->getArgument(0));
    oldEntry->eraseArgument(0);
    resumeBlocks.push_back(oldEntry);
    caseValues.push_back(0);
    builder.setInsertionPointToEnd(entry);
    Value resumeIndexAddress = LLVM::GEPOp::create(
        builder, pointer, frameType, entry->getArgument(0),
        ArrayRef<LLVM::GEPArg>{0, kResumeIndexMember});
    Value resumeIndex =
        LLVM::LoadOp::create(builder, builder.getI32Type(), resumeIndexAddress);
    SmallVector<ValueRange> noOperands(resumeBlocks.size(), ValueRange());
    LLVM::SwitchOp::create(builder, resumeIndex, oldEntry, ValueRange(),
                           caseValues, resumeBlocks, noOperands);
  }

  Value handle = bodyRegion.front().getArgument(0);
  auto continuationType = LLVM::LLVMFunctionType::get(
      LLVM::LLVMVoidType::get(context), {pointer});
  for (Block *block : returnBlocks) {
    builder.setInsertionPoint(block->getTerminator());
    auto member = [&](int32_t index) -> Value {
      Value address = LLVM::GEPOp::create(builder, pointer, frameType, handle,
                                          ArrayRef<LLVM::GEPArg>{0, index});
      return LLVM::LoadOp::create(builder, pointer, address);
    };
    Value continuation = member(kContinuationMember);
    Value argument = member(kContinuationArgMember);
    auto call = LLVM::CallOp::create(builder, continuationType,
                                     ValueRange{continuation, argument});
    call.setTailCallKind(LLVM::TailCallKind::MustTail);
  }
  return success();
}

void LowerSuspensionPoints::runOnOperation() {
  auto function = llvm::cast<LLVM::LLVMFuncOp>(getOperation());
  Region &body = function.getBody();
  if (body.empty())
    return;
  StringRef attrName = "coroutineType";
  Attribute coroutine = function->getInherentAttr(attrName).value_or(nullptr);
  if (!coroutine)
    coroutine = function->getDiscardableAttr(attrName);
  if (coroutine) {
    auto frame = llvm::dyn_cast<TypeAttr>(coroutine);
    if (!frame) {
      function.emitError("coroutineType must hold the coroutine frame type");
      return signalPassFailure();
    }
    if (failed(lowerResumeFunction(function, frame.getValue())))
      return signalPassFailure();
  }

  // Constant-size allocas go to the very start of the entry block; each one
  // goes first, so they end up in reverse order of the walk.
  Block &entry = body.front();
  Location functionLoc = function.getLoc();
  function.walk<WalkOrder::PreOrder>([&](Operation *op) {
    auto alloca = llvm::dyn_cast<LLVM::AllocaOp>(op);
    if (!alloca)
      return WalkResult::advance();
    if (auto size = alloca.getArraySize().getDefiningOp<LLVM::ConstantOp>()) {
      alloca->moveBefore(&entry, entry.begin());
      // A size shared with another alloca is copied: moved, it would no
      // longer come before the allocas hoisted earlier.
      if (size->hasOneUse()) {
        size->moveBefore(alloca);
      } else {
        OpBuilder builder(alloca);
        alloca.getArraySizeMutable().assign(builder.clone(*size)->getResult(0));
      }
      alloca->setLoc(FusedLoc::get(&getContext(), {alloca.getLoc(), functionLoc}));
    }
    return WalkResult::skip();
  });
}

} // namespace

std::unique_ptr<Pass> V::ZADO::createLowerSuspensionPointsPass() {
  return std::make_unique<LowerSuspensionPoints>();
}
