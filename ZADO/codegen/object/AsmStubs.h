//===- AsmStubs.h - Kernel entry generators and capture population -*- C++ -*-===//
//
// A device module holds clones of the host's generators. Before it is
// elaborated, every requested kernel instance gets an exported entry
// generator that binds the instance's compile-time values and carries the
// kernel id under which the compiled kernel is found again. After it is
// elaborated, every kernel gets a host-side function that hands the kernel
// the compiler globals it captures across the device boundary.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_CODEGEN_OBJECT_ASMSTUBS_H
#define ZADO_CODEGEN_OBJECT_ASMSTUBS_H

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/IRMapping.h"
#include "mlir/IR/OwningOpRef.h"

#include <optional>

namespace mlir {
class ModuleOp;
class SymbolTable;
} // namespace mlir

namespace V::ZADO {
class FuncOp;
class GeneratorOp;
class SymbolConstantAttr;

/// What the host needs to hand a kernel its captured compiler globals.
struct CaptureInfo {
  /// The byte size of each captured value, in capture order.
  mlir::DenseI64ArrayAttr sizes;
  uint32_t count = 0;
  /// The `<name>_populate_captures` function, detached: it is destroyed with
  /// the record unless its owner moves it into a module.
  mlir::OwningOpRef<mlir::Operation *> function;
};

/// Turns the device clone of \p kernel (found in \p clones) into a private,
/// always-inlined implementation named "<instanceName>_asm_stub" — a second
/// copy inserted through \p deviceSymbols when given — and adds before it
/// the exported entry generator \p instanceName, which declares no
/// parameters and calls the implementation with the values of \p instance.
/// With \p recordKernelId the entry generator's LLVM metadata names
/// \p kernelId.
void createAsmStub(GeneratorOp kernel, SymbolConstantAttr instance,
                   mlir::StringAttr instanceName, const mlir::IRMapping &clones,
                   mlir::SymbolTable *deviceSymbols, uint64_t kernelId,
                   bool recordKernelId);

/// Builds the populate-captures function of \p kernel, named after \p name
/// or the kernel's own name: it stores, at index i of the buffer it is
/// given, a pointer to a stack copy of capture i. \p deviceModule gives the
/// target that sizes the captures.
void createPopulateCapturesFunction(CaptureInfo &info, mlir::ModuleOp deviceModule,
                                    FuncOp kernel,
                                    std::optional<mlir::StringRef> name);

} // namespace V::ZADO

#endif // ZADO_CODEGEN_OBJECT_ASMSTUBS_H
