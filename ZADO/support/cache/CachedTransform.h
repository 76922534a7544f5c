//===- CachedTransform.h - The compile step through the cache ---*- C++ -*-===//
//
// The main pipeline of a compile step runs through the compilation cache:
// when the same compiler build already transformed the same module with the
// same pipeline, the transformed module and the diagnostics of that run come
// from the cache; otherwise the pipeline runs and its result is stored. Every
// step after the key runs as continuations of asynchronous values on the CPU
// device.
//
// The cache never fails a build on its own account: a damaged entry is
// dropped and the module recompiled, and a result that cannot be stored is a
// warning.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_CACHEDTRANSFORM_H
#define ZADO_SUPPORT_CACHEDTRANSFORM_H

#include "ZADO/support/async/AsyncValue.h"
#include "ZADO/support/cache/CompilationCache.h"

#include "mlir/IR/Location.h"
#include "mlir/IR/OwningOpRef.h"

#include <functional>
#include <optional>
#include <string>

namespace llvm {
class MemoryBufferRef;
} // namespace llvm

namespace mlir {
class ModuleOp;
class Operation;
class ParserConfig;
class PassManager;
} // namespace mlir

namespace V {

template <> struct AsyncPayloadName<RCRef<Buffer>> {
  static constexpr const char *name = "V::RCRef<V::Buffer>";
};

/// The cache chain shared by the tasks of one compilation set-up.
struct CacheChainHolder : RCObject {
  explicit CacheChainHolder(RCRef<CacheBackend> chain) : chain(std::move(chain)) {}
  RCRef<CacheBackend> chain;
};

/// An error context that describes an error by the MLIR location held in the
/// record's extra word: a file, line and column when it has them.
class MLIRLocationResolver final : public AsyncErrorContext {
public:
  Description describe(const AsyncErrorRecord &record) override;
  void retain() override { count.fetch_add(1); }
  void release() override {
    if (count.fetch_sub(1) == 1)
      delete this;
  }

private:
  std::atomic<uint32_t> count{1};
};

/// An error record of a compile step: \p message at \p location.
AsyncErrorRecord makeStepError(const llvm::Twine &message, mlir::Location location);
/// The error context that cache operations of a step carry.
CacheErrorContext makeErrorContext(mlir::Location location);

//===----------------------------------------------------------------------===//
// Cache operations of the compile steps
//===----------------------------------------------------------------------===//

/// The chain of the transform cache: ".zelk_cache" [/ extra] / "transform" under
/// the cache folder, versioned by the compilation-cache version of this build.
ErrorOrValue<RCRef<CacheBackend>> createTransformCache(llvm::StringRef extraPathComponent);

/// Finds the entry of \p keyMaterial's key; stores the key text into \p keyText
/// when given. Completes with an optional buffer.
AsyncValueRef cacheFind(CacheChainHolder &holder, VLRT::CPUDevice *device,
                        const RCRef<Buffer> &keyMaterial,
                        std::optional<CacheErrorContext> where,
                        std::string *keyText = nullptr);
/// Inserts \p value under \p keyMaterial's key; completes with the key text.
AsyncValueRef cacheInsert(CacheChainHolder &holder, VLRT::CPUDevice *device,
                          const RCRef<Buffer> &keyMaterial, RCRef<Buffer> value,
                          std::optional<CacheErrorContext> where);
/// Inserts \p value under \p keyText; completes with a Chain.
AsyncValueRef cacheInsertWithKey(CacheChainHolder &holder, VLRT::CPUDevice *device,
                                 llvm::StringRef keyText, RCRef<Buffer> value,
                                 std::optional<CacheErrorContext> where);

//===----------------------------------------------------------------------===//
// The cached transform step
//===----------------------------------------------------------------------===//

using TransformHook = std::function<void(mlir::ModuleOp)>;

/// What a run of the step found, for a caller that may have to undo a hit:
/// the key, whether the result was restored, and on a hit the input module
/// the result replaced.
struct TransformStepRecord {
  /// Set by the caller: a miss writes and stores its result on a worker
  /// while the caller goes on (pendingModule, pendingStore).
  bool storeInBackground = false;
  std::string key;
  bool hit = false;
  /// An operation of the module's kind that holds the module's body and
  /// attributes from before a hit restored the result over them.
  mlir::OwningOpRef<mlir::Operation *> input;
  /// The result's bytecode as the entry holds it, until something changes
  /// the module: on a miss what writing the module gave, on a hit what the
  /// module was read from (writing a module read from bytecode need not
  /// give its bytes again: MLIR's reader does not restore every use-list
  /// order it is given).
  RCRef<Buffer> storedModule;
  /// On a miss, the result's bytecode being written on a worker while the
  /// caller goes on: completes with the bytes (an RCRef<Buffer>, what
  /// storedModule would hold), or with the writing's error.
  AsyncValueRef pendingModule;
  /// On a miss, the writing and storing of the entry: completes once the
  /// entry is stored or could not be (a warning), or with the writing's
  /// error. The holder of the record waits for it before the build ends.
  AsyncValueRef pendingStore;
};

/// The bytecode of a step's result that a later key can take instead of
/// writing the module again: the bytes as the entry holds them, or their
/// writing still under way (an RCRef<Buffer> value or the writing's error;
/// see TransformStepRecord), or neither.
struct StoredModuleBytecode {
  const Buffer *bytes = nullptr;
  AsyncValue *pending = nullptr;
};

/// Runs \p pm over \p module through the cache once \p inputChain is
/// available. The returned Chain completes when the module holds the result,
/// or carries the step's error. \p pm and \p module must outlive it; so must
/// \p record, filled when given.
AsyncValueRef runCachedTransform(mlir::ModuleOp module,
                                 RCRef<CacheChainHolder> holder,
                                 AsyncValue *inputChain, mlir::PassManager &pm,
                                 TransformHook missHook, TransformHook hitHook,
                                 TransformStepRecord *record = nullptr);

/// Restores the payload of a transform cache entry into \p module: the
/// module's IR (bytecode as written, or text), then its diagnostics, then the
/// IR's length (64-bit little-endian). The diagnostics are emitted again and
/// the module's body and attributes replaced; false, with nothing changed,
/// when the payload is damaged: also when the IR it holds does not verify.
/// \p moduleBytes, when given, receives the part of \p payload the IR was
/// read from; \p replaced, when given, what the module held before (see
/// TransformStepRecord::input), which is otherwise destroyed.
bool restoreCachedTransform(mlir::ModuleOp module, llvm::StringRef payload,
                            llvm::StringRef *moduleBytes = nullptr,
                            mlir::OwningOpRef<mlir::Operation *> *replaced = nullptr);

/// Parses MLIR text or bytecode into a temporary block; when it holds exactly
/// one operation, detaches and returns it (the caller owns it), else null.
mlir::Operation *parseSingleTopLevelOp(llvm::MemoryBufferRef buffer,
                                       const mlir::ParserConfig &config);

} // namespace V

#endif // ZADO_SUPPORT_CACHEDTRANSFORM_H
