//===- FuzzCompilation.h - A whole compilation inside a fuzz target -*- C++ -*-===//
//
// The compilation targets run what `zelk build --emit llvm -O2` runs, in the
// fuzzing process: the front end over a Zelk source (and what it imports),
// the lit checks, elaboration, the zado passes (sccp among them), the
// lowering to the LLVM dialect and the translation to LLVM IR. Nothing is
// written: the transform cache is a layer that never holds anything, and the
// LLVM module is dropped.
//
// Every input gets a process context (configuration, CPU device) and an MLIR
// context of its own, as every command does: state that a context's worker
// threads keep (MLIR's thread-local caches) goes with them.
//
//===----------------------------------------------------------------------===//

#ifndef ZELK_TEST_FUZZ_FUZZCOMPILATION_H
#define ZELK_TEST_FUZZ_FUZZCOMPILATION_H

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/OwningOpRef.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringRef.h"

namespace llvm {
class SourceMgr;
} // namespace llvm

namespace V {
class Context;
struct CompilationOptions;
} // namespace V

namespace zelk::fuzz {

/// Sets up what every compilation of the process shares: a private home,
/// configuration and cache folder, the standard library of the build tree
/// (beside the target's folder, or ZELK_FUZZ_IMPORT_PATH), the LLVM targets
/// and the process context. Called from LLVMFuzzerInitialize.
void initializeCompilation(const char *argv0);

/// The front end of one input: parses buffer 1 of \p sourceMgr into a
/// module, null after the errors were reported (and dropped).
using FrontEnd = llvm::function_ref<mlir::OwningOpRef<mlir::ModuleOp>(
    V::Context &context, llvm::SourceMgr &sourceMgr,
    const V::CompilationOptions &options, mlir::MLIRContext &mlirContext)>;

/// Compiles the Zelk source \p text (named \p name) to LLVM IR through
/// \p frontEnd. Diagnostics are dropped unless ZELK_FUZZ_DIAGNOSTICS is set.
void compileSource(llvm::StringRef name, llvm::StringRef text,
                   FrontEnd frontEnd);

/// The front end of the compiling commands.
mlir::OwningOpRef<mlir::ModuleOp>
parseWithCommandFrontEnd(V::Context &context, llvm::SourceMgr &sourceMgr,
                         const V::CompilationOptions &options,
                         mlir::MLIRContext &mlirContext);

/// A folder of this process for files the targets write.
llvm::StringRef getScratchFolder();

} // namespace zelk::fuzz

#endif // ZELK_TEST_FUZZ_FUZZCOMPILATION_H
