//===- LLVMOptionLock.h - The lock over LLVM's process-wide options -------===//
//
// LLVM keeps its command-line options in one registry per process, while the
// compiler runs several compilations at once on its worker pool. An offload
// compilation may change an option for its own duration (its emission
// options) while another compilation's pass reads the same option. Every
// such write holds this lock exclusively and every such read holds it shared,
// so a reader never sees an option half written.
//
// Hold it only around the read or the write itself: a pass that reads an
// option runs inside the compilation that set it, so holding the lock across
// a whole compilation would deadlock that pass.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_CODEGEN_PIPELINE_LLVMOPTIONLOCK_H
#define ZADO_CODEGEN_PIPELINE_LLVMOPTIONLOCK_H

#include <shared_mutex>

namespace V::ZADO {

std::shared_mutex &getLLVMOptionMutex();

} // namespace V::ZADO

#endif // ZADO_CODEGEN_PIPELINE_LLVMOPTIONLOCK_H
