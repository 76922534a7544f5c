//===- MetalUtils.h - Small facts shared by the Metal passes ----*- C++ -*-===//
//
// The tests every Metal pass makes of a module or a function (is this an
// AIR module, is this a kernel) and the thread-position parameter table,
// kept in one place so that the passes agree on them.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_CODEGEN_METAL_METALUTILS_H
#define ZADO_CODEGEN_METAL_METALUTILS_H

#include "llvm/ADT/StringRef.h"

#include <array>
#include <optional>

namespace llvm {
class Function;
class LLVMContext;
class Module;
class Type;
} // namespace llvm

namespace V::ZADO {

/// The function attribute that marks GPU kernels of Apple GPU modules.
inline constexpr llvm::StringLiteral kMetalKernelAttr = "metal.kernel";

/// True when the architecture component of \p M's triple (the text before the
/// first "-") is exactly "air64".
bool isAIR64Module(const llvm::Module &M);

/// A kernel is a function definition carrying "metal.kernel".
bool isMetalKernel(const llvm::Function &F);

/// One of the five thread-position parameters appended to kernels.
struct ThreadArgument {
  llvm::StringRef name;
  llvm::Type *type;
};

/// The names of the five thread-position parameters, in parameter order.
inline constexpr std::array<llvm::StringLiteral, 5> kThreadArgumentNames = {
    "threadgroup_position_in_grid", "thread_position_in_threadgroup",
    "threads_per_threadgroup", "threads_per_grid",
    "thread_index_in_simdgroup"};

/// The five entries with their types (`<3 x i32>` four times, then `i32`).
std::array<ThreadArgument, 5> getThreadArgumentTable(llvm::LLVMContext &Ctx);

/// The value of \p F's string attribute \p Name read as an unsigned decimal
/// number; none when absent. A value that is not a decimal number ends the
/// compilation with a fatal error naming the function and the attribute.
std::optional<unsigned> getDecimalFnAttr(const llvm::Function &F,
                                         llvm::StringRef Name);

} // namespace V::ZADO

#endif // ZADO_CODEGEN_METAL_METALUTILS_H
