//===- SplitLongBlocks.h - Shorter blocks for -O0 allocation ----*- C++ -*-===//
//
// LLVM's fast register allocator, which code generation at -O0 uses, spends
// time quadratic in the length of a basic block: a straight-line `main` of a
// few thousand statements took most of its code generation there, growing
// fourfold with each doubling. This pass cuts such a block into pieces where
// nothing that the fast selector keeps in a virtual register is live: each
// piece ends in an unconditional branch to the next, laid out right after it,
// which selects to nothing, and the allocator spills nothing at a piece's end
// since no value crosses it. The machine code is the same, in less time.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_CODEGEN_PIPELINE_SPLITLONGBLOCKS_H
#define ZADO_CODEGEN_PIPELINE_SPLITLONGBLOCKS_H

namespace llvm {
class Function;
class FunctionPass;
} // namespace llvm

namespace V::ZADO {

/// Blocks of at least this many instructions are cut, into pieces of at
/// least this many.
constexpr unsigned kLongBlockPieceLength = 256;
/// The most values held at once in a block that is still cut above them:
/// fewer than the general registers the fast allocator can hand out, so that
/// none of them is spilled for want of one.
constexpr unsigned kLongBlockHeldValues = 8;

/// Cuts every block of \p function of at least 2 * kLongBlockPieceLength
/// instructions in front of calls at which no register value is live, so that
/// each piece holds at least kLongBlockPieceLength instructions. A cut is made
/// in front of a call to a function that is neither an intrinsic nor inline
/// assembly and not a musttail call, when no value read in a register above
/// it (an argument, an instruction of this or another block, the address of a
/// static alloca) is read at or below it, and none defined above it is read
/// by a phi or in another block. Constants, and static allocas that loads,
/// stores and lifetime markers address, do not count; no cut stands above an
/// alloca, which would then leave the entry block. Functions with debug
/// information or a personality are left alone, and so are blocks holding
/// an instruction that x86's fast selector may leave to SelectionDAG.
/// Returns whether anything changed.
bool splitLongBlocks(llvm::Function &function);

/// The legacy pass that code generation of x86 objects at -O0 runs before
/// instruction selection.
llvm::FunctionPass *createSplitLongBlocksPass();

} // namespace V::ZADO

#endif // ZADO_CODEGEN_PIPELINE_SPLITLONGBLOCKS_H
