//===- EmitAs.h - What a compilation emits ----------------------*- C++ -*-===//
//
// The emission kinds of the object compiler. Compile-time code names them by
// number (`compile_assembly`, `zado.compile_offload`), so the values are
// fixed.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_EMITAS_H
#define ZADO_SUPPORT_EMITAS_H

#include <cstdint>

namespace V::ZADO {

enum class EmitAs : uint32_t {
  Asm = 0,
  LLVM = 1,
  LLVMOpt = 2,
  Object = 3,
  LLVMBitcode = 4,
  LLVMOptBitcode = 5,
};

} // namespace V::ZADO

#endif // ZADO_SUPPORT_EMITAS_H
