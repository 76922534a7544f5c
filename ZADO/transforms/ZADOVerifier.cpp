//===- ZADOVerifier.cpp - Checks before lowering to LLVM ------------------===//
//
// The structural verifier, then, for GPU targets, what they cannot run:
// heap allocation and deallocation (also compile-time memory images that
// hold heap data) and, on Apple GPUs, atomic compare-and-exchange. Errors
// are capped so that a large function does not flood the output.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/target/TargetInfo.h"
#include "ZADO/interpreter/InterpDialect.h"
#include "ZADO/support/cli/CompilationOptions.h"
#include "ZADO/transforms/Passes.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Verifier.h"

namespace V::ZADO {
#define GEN_PASS_DEF_ZADOVERIFIERPASS
#include "ZADO/transforms/InterproceduralPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {
/// The most GPU errors one run reports.
constexpr unsigned kMaxGPUErrors = 10;

/// Whether a compile-time memory image in `attrs` holds heap data: a heap
/// blob, or persistent memory of the default address space.
bool holdsHeapMemory(DictionaryAttr attrs) {
  AttrTypeWalker walker;
  walker.addWalk([](MemorySpaceAttr space) {
    for (MemoryBlobAttr blob : space.getValue())
      if (blob.getKind() == MemoryKind::heap ||
          (blob.getKind() == MemoryKind::persistent && blob.getAddressSpace() == 0))
        return WalkResult::interrupt();
    return WalkResult::advance();
  });
  return walker.walk(Attribute(attrs)).wasInterrupted();
}

struct ZADOVerifierPass : V::ZADO::impl::ZADOVerifierPassBase<ZADOVerifierPass> {
  void runOnOperation() override {
    Operation *root = getOperation();
    bool failed = mlir::failed(verify(root));
    TargetInfoAttr target = getEnclosingTargetInfo(root);
    if (!target) {
      if (failed)
        signalPassFailure();
      return;
    }
    // The target keeps its triple parsed: its text is not parsed again for
    // every function.
    const llvm::Triple triple = target.getTriple();
    if (!isGPUTriple(triple)) {
      if (failed)
        signalPassFailure();
      return;
    }
    bool apple = isAppleGPUTriple(triple.str());
    unsigned errors = 0;
    root->walk([&](Operation *op) {
      if (isa<POP::AlignedAllocOp>(op)) {
        op->emitError("heap allocation is not supported on GPU");
        ++errors;
      } else if (isa<POP::AlignedFreeOp>(op)) {
        op->emitError("heap deallocation is not supported on GPU");
        ++errors;
      } else if (apple && isa<POP::AtomicCmpXchgOp>(op)) {
        op->emitError("atomic operations are not yet implemented on Apple GPU");
        ++errors;
      } else if (holdsHeapMemory(op->getAttrDictionary())) {
        op->emitError("heap allocation is not supported on GPU");
        ++errors;
      }
      return errors < kMaxGPUErrors ? WalkResult::advance()
                                    : WalkResult::interrupt();
    });
    if (failed || errors)
      signalPassFailure();
  }
};
} // namespace

std::unique_ptr<Pass> V::ZADO::createZADOVerifierPass() {
  return std::make_unique<ZADOVerifierPass>();
}
