//===- AIRBitcodeWriter.h - Writes modules as AIR bitcode -------*- C++ -*-===//
//
// AIR, the input of Apple's metallib tool, is LLVM bitcode with typed
// pointers in the Darwin wrapper. LLVM's own writer only writes opaque
// pointers, so modules for Apple GPUs are written by this writer, which
// otherwise follows LLVM's record for record.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_CODEGEN_AIR_AIRBITCODEWRITER_H
#define ZADO_CODEGEN_AIR_AIRBITCODEWRITER_H

#include "llvm/Support/Error.h"

namespace llvm {
class Module;
class raw_ostream;
} // namespace llvm

namespace V::ZADO {

/// Writes \p M as an AIR file (wrapper header, bitcode, padding) to \p OS in
/// one write. The module is only read. A module whose triple is neither an
/// Apple one nor Mach-O, or that holds what AIR cannot express (`invoke`,
/// `fneg`, `freeze`), is an error and nothing is written; errors of the
/// stream itself are the stream's.
llvm::Error writeAIRBitcodeFile(const llvm::Module &M, llvm::raw_ostream &OS);

} // namespace V::ZADO

#endif // ZADO_CODEGEN_AIR_AIRBITCODEWRITER_H
