//===- ModuleSplitting.h - Cutting LLVM modules into parts ------*- C++ -*-===//
//
// Two splitters cut one LLVM module into parts that compile independently:
// by independent roots (exported definitions and what they reach), or one
// function per part with local symbols made visible. Both hand every part
// over as a producer that rebuilds the part's module, in a fresh LLVM
// context, from one bitcode image of the whole module.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_CODEGEN_OBJECT_MODULESPLITTING_H
#define ZADO_CODEGEN_OBJECT_MODULESPLITTING_H

#include "ZADO/codegen/object/ObjectCompiler.h"

#include "llvm/ADT/FunctionExtras.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringMap.h"

#include <optional>
#include <vector>

namespace mlir {
class ModuleOp;
} // namespace mlir

namespace llvm {
class Function;
class GlobalValue;
} // namespace llvm

namespace V::ZADO {

/// The global values whose definitions a part keeps, with their module
/// indices (global variables from 0 in list order, then the functions).
using PartMembers = llvm::MapVector<llvm::GlobalValue *, unsigned>;

/// Makes the module of one part; called at most once, on any thread.
using ModuleProducer = llvm::unique_function<ErrorOr<LLVMModuleAndContext>()>;

/// Receives each part: its producer (which it may move away), its index
/// when the module was split, and the first machine-function number of
/// its code generation.
using SplitPartCallback =
    llvm::function_ref<void(ModuleProducer &producer, uint64_t partIndex,
                            bool hasPartIndex, unsigned firstFunctionNumber)>;

/// The work of generating \p function's machine code, in units of one
/// plain instruction: the machine passes' set-up for each function is worth
/// a few hundred of them, and a call (its lowering, the registers saved
/// around it) some forty. Measured at -O0 on x86-64; only the pieces'
/// balance depends on it.
uint64_t weighCodeGeneration(const llvm::Function &function);

/// weighCodeGeneration's weights of a function's set-up and of a call, which
/// the cut of an `llvm`-dialect module weighs its functions by too.
inline constexpr uint64_t kFunctionCodeGenerationWeight = 400;
inline constexpr uint64_t kCallCodeGenerationWeight = 40;

/// Modules with more global values than this are never split: the
/// splitters' tables grow with the square of their number.
inline constexpr unsigned kMaxSplitGlobalValues = 16384;

/// Splits around the module's externally visible definitions; parts are
/// handed over largest first, in a deterministic order. A module with
/// aliases or ifuncs, fewer than two parts, or too many global values is
/// handed over whole. With \p maxParts of 2 or more, smaller parts are merged
/// until there are at most that many (0 keeps every part apart, as GPU
/// kernels need).
void splitModuleByRoots(LLVMModuleAndContext unit, SplitPartCallback callback,
                        unsigned maxParts = 0);

/// Splits one function per part; local symbols become weak (recorded with
/// their previous linkage code in \p symbolMap) and unnamed ones get names
/// from \p firstNumber on. A global variable with external linkage is
/// defined in the first part that needs it only. With \p maxParts of 2 or
/// more, the parts are merged into at most that many of about equal
/// code generation work, and every global variable is defined in the first
/// merged part that needs it only (the others declare it), so that joining
/// their objects defines nothing twice.
void splitModulePerFunction(LLVMModuleAndContext unit, SplitPartCallback callback,
                            llvm::StringMap<uint64_t> &symbolMap,
                            int64_t memsetPatternSuffix, unsigned firstNumber,
                            unsigned maxParts = 0);

/// The least code generation work of one piece of a module generated in
/// pieces; see countLLCSplitPieces.
inline constexpr uint64_t kMinPieceWeight = 100000;

/// The same bound for a module cut while still in the `llvm` dialect
/// (compileDialectModuleInPieces). Such a piece reads no bitcode image: it
/// pays its clone of its definitions, a target machine, the emission
/// passes' set-up and its share of the join, some 3.5 M instructions (about
/// 4,700 units of weight), so a piece a quarter of kMinPieceWeight (about 60
/// small functions) still spends more than five times that on its own code.
/// A measured choice, like kMinPieceWeight.
inline constexpr uint64_t kMinDialectPieceWeight = 25000;

/// The object of the pieces \p producers make, each made, optimised with
/// \p optimize and generated on a worker of the CPU device, their objects
/// joined and the symbols of \p symbolMap made local again. The pieces'
/// functions name \p target. Once every piece is on its way, the calling
/// thread makes the pieces' target machines, then runs \p whileGenerating
/// when given; otherwise it only waits for the pieces.
ErrorOr<RCRef<Buffer>>
generatePiecesOnWorkers(ObjectCompiler &compiler,
                        std::vector<ModuleProducer> &producers,
                        const llvm::StringMap<uint64_t> &symbolMap, bool optimize,
                        const FunctionTarget &target,
                        llvm::function_ref<void()> whileGenerating = {});

/// Whether the object of an `llvm`-dialect module may be made by
/// compileDialectModuleInPieces under the options of \p compiler: at level
/// 0 without debug information or sanitizers, for an object of an ELF CPU
/// target split per function, without intermediate files or bitcode
/// libraries, on a CPU device of several workers.
bool canCompileDialectModuleInPieces(const ObjectCompiler &compiler,
                                     bool emitAssembly);

/// The object of \p module (in the `llvm` dialect), cut into groups of
/// whole functions that are each translated to LLVM IR, optimised and
/// generated on a worker, as splitModulePerFunction's pieces are, without
/// translating the whole module first. None, the module and the compiler
/// untouched, when the module is too small to be generated in pieces, holds
/// what the cut does not handle, or a piece's translation fails (the whole
/// module's translation then reports why). Otherwise the module is left
/// empty: its operations are dropped once every piece is translated.
std::optional<ErrorOr<RCRef<Buffer>>>
compileDialectModuleInPieces(ObjectCompiler &compiler, mlir::ModuleOp module);

/// Registers the translation by which a piece of compileDialectModuleInPieces
/// declares the functions it only calls without an operation for each
/// (registerLLVMIRTranslations does).
void registerPieceDeclarationTranslation(mlir::DialectRegistry &registry);

} // namespace V::ZADO

#endif // ZADO_CODEGEN_OBJECT_MODULESPLITTING_H
