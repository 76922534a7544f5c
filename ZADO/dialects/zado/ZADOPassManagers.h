//===- ZADOPassManagers.h - One pass manager per worker thread -*- C++ -*-===//
//
// A pass that runs a nested pipeline on functions it processes on the
// context's worker threads cannot share one pass manager between them: a
// manager is not run by two threads at once. It keeps one per thread
// instead, built on the thread's first request and reused after.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOPASSMANAGERS_H
#define ZADO_DIALECTS_ZADO_ZADOPASSMANAGERS_H

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/STLFunctionalExtras.h"

#include <cstdint>
#include <memory>
#include <shared_mutex>

namespace mlir {
class MLIRContext;
class OpPassManager;
class PassManager;
} // namespace mlir

namespace V::ZADO {

class PerThreadPassManagers {
public:
  /// `populate` fills each new manager with the pipeline; it runs once per
  /// thread, outside the lock, and once here to load every dialect the
  /// pipeline needs. It must stay valid while this object lives.
  PerThreadPassManagers(::mlir::MLIRContext &context,
                        ::llvm::function_ref<void(::mlir::OpPassManager &)> populate);
  ~PerThreadPassManagers();

  /// The calling thread's manager, anchored on zado.func and run without
  /// verification between passes; valid until this object is destroyed.
  ::mlir::PassManager &getForCurrentThread();

  /// Whether the pipeline holds any pass. A manager without one changes
  /// nothing and succeeds on every zado.func, so its users need not run it.
  bool hasPasses() const { return nonEmpty; }

private:
  ::mlir::MLIRContext &context;
  bool nonEmpty = false;
  ::llvm::function_ref<void(::mlir::OpPassManager &)> populate;
  ::llvm::DenseMap<uint64_t, std::unique_ptr<::mlir::PassManager>> managers;
  std::shared_mutex lock;
};

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOPASSMANAGERS_H
