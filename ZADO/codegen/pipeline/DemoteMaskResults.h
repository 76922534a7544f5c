//===- DemoteMaskResults.h - Mask call results kept in their block -*- C++ -*-===//
//
// With AVX-512, x86 holds a vector of i1 in a mask register. At -O0 its
// instruction selection cannot carry such a vector, returned by a call, to
// another block: the copy out of the return register fails with "Cannot emit
// physreg copy instruction" and ends the compiler. A sanitizer's checks put
// the store of a returned mask in a block of its own, so -O0 builds with
// `--sanitize=address` of code using SIMD booleans met it. This pass stores
// such a result to a stack slot in the call's own block and loads it where
// it is used, which the selector takes.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_CODEGEN_PIPELINE_DEMOTEMASKRESULTS_H
#define ZADO_CODEGEN_PIPELINE_DEMOTEMASKRESULTS_H

namespace llvm {
class Function;
class FunctionPass;
class TargetMachine;
} // namespace llvm

namespace V::ZADO {

/// Demotes to the stack, in \p function, the result of every call that holds
/// a vector of i1 (itself, or as a member of an aggregate) and is used in
/// another block or by a phi, when the function's x86 subtarget has
/// AVX-512. Returns whether anything changed.
bool demoteCrossBlockMaskResults(llvm::Function &function,
                                 const llvm::TargetMachine &targetMachine);

/// The legacy pass that code generation at -O0 runs before instruction
/// selection.
llvm::FunctionPass *
createDemoteMaskResultsPass(const llvm::TargetMachine &targetMachine);

} // namespace V::ZADO

#endif // ZADO_CODEGEN_PIPELINE_DEMOTEMASKRESULTS_H
