//===- SplitLongBlocks.cpp - Shorter blocks for -O0 allocation ------------===//
//
// A cut is only made where the fast selector and allocator treat the two
// sides as they treat two stretches of one block: no virtual register is live
// across it. Every register value that either side reads is defined on that
// side; constants, which the selector materialises for each instruction, and
// static allocas accessed through loads and stores, which address their frame
// slot, do not count. Cuts stand in front of plain calls.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/pipeline/SplitLongBlocks.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/InlineAsm.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/IntrinsicInst.h"
#include "llvm/Pass.h"

using namespace llvm;

namespace {

bool isStaticAlloca(const Value *value) {
  auto *alloca = dyn_cast<AllocaInst>(value);
  return alloca && alloca->isStaticAlloca();
}

/// Whether \p use reads its value from a virtual register. A static
/// alloca is read as its frame slot by the load or store through it and not
/// at all by a lifetime marker; elsewhere its address is taken into a
/// register, which the selector keeps for the rest of the block. Constants
/// are materialised anew for each instruction.
bool readsRegister(const Use &use) {
  const Value *value = use.get();
  if (isStaticAlloca(value)) {
    const User *user = use.getUser();
    if (isa<LoadInst>(user) ||
        (isa<StoreInst>(user) && use.getOperandNo() == 1))
      return false;
    if (auto *intrinsic = dyn_cast<IntrinsicInst>(user))
      return !intrinsic->isLifetimeStartOrEnd();
    return true;
  }
  return isa<Instruction, Argument>(value);
}

/// Whether x86's fast selector takes values of \p type: pointers, integers
/// of 1, 8, 16, 32 or 64 bits, float and double. Vectors, aggregates, other
/// integers and other floating-point types go to SelectionDAG.
bool isFastType(Type *type) {
  if (auto *integer = dyn_cast<IntegerType>(type))
    return llvm::is_contained({1u, 8u, 16u, 32u, 64u}, integer->getBitWidth());
  return type->isVoidTy() || type->isPointerTy() || type->isFloatTy() ||
         type->isDoubleTy();
}

/// Whether the fast selector makes a single bit with \p opcode: it has no
/// arithmetic, shift, select or freeze of one.
bool makesFastBit(unsigned opcode) {
  switch (opcode) {
  case Instruction::ICmp:
  case Instruction::FCmp:
  case Instruction::Trunc:
  case Instruction::And:
  case Instruction::Or:
  case Instruction::Xor:
  case Instruction::Load:
  case Instruction::PHI:
  case Instruction::Call:
    return true;
  default:
    return false;
  }
}

/// Whether the fast selector returns from \p function: one of C's or the
/// fast calling convention, with no variable arguments, and a single bit
/// only zero-extended (a raising function's flag is not).
bool returnsFast(const Function &function) {
  CallingConv::ID convention = function.getCallingConv();
  return (convention == CallingConv::C || convention == CallingConv::Fast) &&
         !function.isVarArg() &&
         (!function.getReturnType()->isIntegerTy(1) ||
          function.hasRetAttribute(Attribute::ZExt));
}

/// Whether x86's fast selector selects \p instruction itself at -O0: an
/// instruction it leaves to SelectionDAG takes everything above it in its
/// block along, so a block holding one is not cut. The kinds listed, with
/// values of the types above, are those known to stay; others, such as
/// frem, fences, switches and conversions between unsigned integers and
/// floating point, or between floating point and integers narrower than 32
/// bits, do not, nor do atomic accesses, dynamic allocas, addresses of
/// thread-local globals, and selects, comparisons or arithmetic of single
/// bits.
bool staysInFastSelector(const Instruction &instruction) {
  if (!isFastType(instruction.getType()) ||
      (instruction.getType()->isIntegerTy(1) &&
       !makesFastBit(instruction.getOpcode())) ||
      !llvm::all_of(instruction.operands(), [](const Use &use) {
        Type *type = use->getType();
        auto *global = dyn_cast<GlobalValue>(use.get());
        return (isFastType(type) || type->isLabelTy() ||
                type->isMetadataTy()) &&
               !(global && global->isThreadLocal());
      }))
    return false;
  auto isWordInteger = [](Type *type) {
    return type->isIntegerTy(32) || type->isIntegerTy(64);
  };
  switch (instruction.getOpcode()) {
  case Instruction::SIToFP:
    return isWordInteger(instruction.getOperand(0)->getType());
  case Instruction::FPToSI:
    return isWordInteger(instruction.getType());
  case Instruction::Load:
    return !cast<LoadInst>(instruction).isAtomic();
  case Instruction::Store:
    return !cast<StoreInst>(instruction).isAtomic();
  case Instruction::Alloca:
    return cast<AllocaInst>(instruction).isStaticAlloca();
  case Instruction::Ret:
    return returnsFast(*instruction.getFunction());
  case Instruction::ICmp:
    return !instruction.getOperand(0)->getType()->isIntegerTy(1);
  case Instruction::Call:
  case Instruction::Br:
  case Instruction::Unreachable:
  case Instruction::PHI:
  case Instruction::GetElementPtr:
  case Instruction::Add:
  case Instruction::Sub:
  case Instruction::Mul:
  case Instruction::UDiv:
  case Instruction::SDiv:
  case Instruction::URem:
  case Instruction::SRem:
  case Instruction::Shl:
  case Instruction::LShr:
  case Instruction::AShr:
  case Instruction::And:
  case Instruction::Or:
  case Instruction::Xor:
  case Instruction::FAdd:
  case Instruction::FSub:
  case Instruction::FMul:
  case Instruction::FDiv:
  case Instruction::FNeg:
  case Instruction::FCmp:
  case Instruction::Select:
  case Instruction::Trunc:
  case Instruction::ZExt:
  case Instruction::SExt:
  case Instruction::FPTrunc:
  case Instruction::FPExt:
  case Instruction::PtrToInt:
  case Instruction::IntToPtr:
  case Instruction::BitCast:
  case Instruction::Freeze:
    return true;
  default:
    return false;
  }
}

/// Whether \p instruction takes registers from the values held across it:
/// a call clobbers the caller-saved ones, a division and a shift by a
/// variable amount have operands in fixed registers.
bool takesRegisters(const Instruction &instruction) {
  if (auto *call = dyn_cast<CallBase>(&instruction))
    return !call->isLifetimeStartOrEnd();
  switch (instruction.getOpcode()) {
  case Instruction::SDiv:
  case Instruction::UDiv:
  case Instruction::SRem:
  case Instruction::URem:
    return true;
  case Instruction::Shl:
  case Instruction::LShr:
  case Instruction::AShr:
    return !isa<Constant>(instruction.getOperand(1));
  default:
    return false;
  }
}

/// Whether a piece may start at \p instruction: a plain call.
bool isCutPoint(const Instruction &instruction) {
  auto *call = dyn_cast<CallInst>(&instruction);
  return call && !call->isMustTailCall() && !call->isInlineAsm() &&
         !isa<IntrinsicInst>(call);
}

/// Where a value is held in a register within the block, counted in
/// positions: from its definition, its first read (a static alloca's
/// address) or the block's start (a value from elsewhere), to its last read.
struct LiveRange {
  unsigned start;
  unsigned end;
};

/// The instructions of \p block in front of which a cut leaves no register
/// value live, chosen so that each piece holds at least
/// kLongBlockPieceLength instructions.
SmallVector<Instruction *> findCuts(BasicBlock &block) {
  constexpr unsigned kToTheEnd = ~0u;
  // About one range per instruction: growing the map step by step costs
  // more than the walk itself on a long block. Only order-free folds
  // (maxima, minima, sums) read the map, so its layout does not matter.
  DenseMap<const Value *, LiveRange> ranges;
  ranges.reserve(block.size());
  SmallVector<Instruction *> instructions;
  instructions.reserve(block.size());
  unsigned firstCut = 1;
  for (Instruction &instruction : block) {
    // The fast selector hands an instruction it cannot select, with all
    // above it in its block, to SelectionDAG, and a cut would change how
    // much goes there.
    if (!staysInFastSelector(instruction))
      return {};
    unsigned position = instructions.size();
    instructions.push_back(&instruction);
    // An alloca below a cut would leave the entry block and no longer be
    // static.
    if (isa<AllocaInst>(instruction))
      firstCut = position + 1;
    // A phi's values are read at the ends of the blocks they come from.
    if (!isa<PHINode>(instruction))
      for (const Use &use : instruction.operands()) {
        if (!readsRegister(use))
          continue;
        // A value defined above in this block has its range already.
        unsigned start = isStaticAlloca(use.get()) ? position : 0;
        LiveRange &range =
            ranges.try_emplace(use.get(), LiveRange{start, 0}).first->second;
        if (range.end != kToTheEnd)
          range.end = std::max(range.end, position);
      }
    if (isStaticAlloca(&instruction))
      continue;
    // A value defined here starts at its definition; one that a phi or
    // another block reads stays live to the block's end.
    LiveRange &range = ranges.try_emplace(&instruction, LiveRange{position, 0})
                           .first->second;
    range.start = position;
    for (const User *user : instruction.users())
      if (isa<PHINode>(user) || cast<Instruction>(user)->getParent() != &block)
        range.end = kToTheEnd;
  }

  unsigned count = instructions.size();
  // Per position, the furthest end of the ranges starting there.
  SmallVector<unsigned> furthestEnd(count, 0);
  for (const auto &[value, range] : ranges)
    furthestEnd[range.start] = std::max(furthestEnd[range.start], range.end);

  // A value the allocator spills takes a slot numbered in the order it
  // meets spills, from the end of each block up: cut into pieces, a block
  // whose spills fall in more than one piece would lay out its frame in
  // another order. A value is spilled when it is held across an instruction
  // that takes registers from it (a call; a division or a shift by a
  // variable amount, whose operands have registers of their own), or when
  // more values are held at once than registers are left for them. Cuts
  // therefore stand above the first value that may be spilled, which leaves
  // every spill in the last piece.
  SmallVector<unsigned> displacing;
  for (unsigned position = 0; position < count; ++position)
    if (takesRegisters(*instructions[position]))
      displacing.push_back(position);
  // How many values are held across each position.
  SmallVector<int> heldChange(count + 1, 0);
  unsigned lastCut = count;
  for (const auto &[value, range] : ranges) {
    if (range.end == kToTheEnd || range.end <= range.start + 1)
      continue;
    ++heldChange[range.start + 1];
    --heldChange[range.end];
    auto taking = llvm::upper_bound(displacing, range.start);
    if (taking != displacing.end() && *taking < range.end)
      lastCut = std::min(lastCut, range.start);
  }
  // The first position where too many values are held bounds the cuts by
  // the earliest of them: any one may be the one spilled, and every value
  // held at a later such position either is held here too or starts later.
  int held = 0;
  for (unsigned position = 0; position < count; ++position) {
    held += heldChange[position];
    if (held <= int(V::ZADO::kLongBlockHeldValues))
      continue;
    for (const auto &[value, range] : ranges)
      if (range.end != kToTheEnd && range.start < position &&
          position < range.end)
        lastCut = std::min(lastCut, range.start);
    break;
  }

  SmallVector<Instruction *> cuts;
  unsigned liveUntil = 0;
  unsigned pieceStart = 0;
  for (unsigned position = 0; position < count; ++position) {
    if (position > lastCut)
      break;
    if (position >= firstCut && liveUntil < position &&
        position - pieceStart >= V::ZADO::kLongBlockPieceLength &&
        count - position >= V::ZADO::kLongBlockPieceLength &&
        isCutPoint(*instructions[position])) {
      cuts.push_back(instructions[position]);
      pieceStart = position;
    }
    liveUntil = std::max(liveUntil, furthestEnd[position]);
  }
  return cuts;
}

class SplitLongBlocksPass : public FunctionPass {
public:
  static char ID;
  SplitLongBlocksPass() : FunctionPass(ID) {}

  StringRef getPassName() const override { return "Split long blocks"; }
  bool runOnFunction(Function &function) override {
    return V::ZADO::splitLongBlocks(function);
  }
};

char SplitLongBlocksPass::ID = 0;

} // namespace

bool V::ZADO::splitLongBlocks(Function &function) {
  // Debug values may refer to a value across a cut, and funclets and
  // landing pads tie blocks together.
  if (function.getSubprogram() || function.hasPersonalityFn())
    return false;
  SmallVector<BasicBlock *> longBlocks;
  for (BasicBlock &block : function)
    if (block.size() >= 2 * kLongBlockPieceLength && !block.isEHPad())
      longBlocks.push_back(&block);
  bool changed = false;
  for (BasicBlock *block : longBlocks) {
    // Each cut moves what follows it into a new block placed right after;
    // cutting from the last one keeps the earlier ones in this block.
    SmallVector<Instruction *> cuts = findCuts(*block);
    for (Instruction *cut : llvm::reverse(cuts))
      block->splitBasicBlock(cut);
    changed |= !cuts.empty();
  }
  return changed;
}

FunctionPass *V::ZADO::createSplitLongBlocksPass() {
  return new SplitLongBlocksPass();
}
