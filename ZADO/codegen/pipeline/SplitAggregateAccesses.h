//===- SplitAggregateAccesses.h - Scalar accesses for -O0 selection -*- C++ -*-===//
//
// LLVM's fast instruction selector, which code generation at -O0 uses,
// selects no load or store of a first-class aggregate. It selects a block
// from its end, and at the first instruction it cannot select it hands that
// instruction and every one before it in the block to the much slower
// SelectionDAG: one store of a string built at the end of a straight-line
// `main` sent the whole body there. This pass rewrites such accesses into
// loads and stores of their scalar members, which the fast selector takes.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_CODEGEN_PIPELINE_SPLITAGGREGATEACCESSES_H
#define ZADO_CODEGEN_PIPELINE_SPLITAGGREGATEACCESSES_H

namespace llvm {
class Function;
class FunctionPass;
} // namespace llvm

namespace V::ZADO {

/// Rewrites, in \p function, every simple store of an aggregate whose every
/// scalar member is given by insertvalue instructions or constants into one
/// store per member, and every simple load of an aggregate that only
/// extractvalue instructions of scalars read into one load per extraction.
/// Volatile, atomic and annotated accesses stay. Returns whether anything
/// changed.
bool splitAggregateAccesses(llvm::Function &function);

/// The legacy pass that code generation at -O0 runs before instruction
/// selection.
llvm::FunctionPass *createSplitAggregateAccessesPass();

} // namespace V::ZADO

#endif // ZADO_CODEGEN_PIPELINE_SPLITAGGREGATEACCESSES_H
