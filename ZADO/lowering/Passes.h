//===- Passes.h - Passes that lower to the LLVM dialect ---------*- C++ -*-===//
//
// The passes of the pipeline that lowers an elaborated module to MLIR's
// `llvm` dialect, and the pattern population they share.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_LOWERING_PASSES_H
#define ZADO_LOWERING_PASSES_H

#include "mlir/Pass/Pass.h"

#include <memory>

namespace mlir {
class ConversionTarget;
class GreedyRewriteConfig;
class OpBuilder;
class PassManager;
class RewritePatternSet;
namespace LLVM {
class LLVMDialect;
class LLVMFuncOp;
class LoadOp;
class StoreOp;
} // namespace LLVM
} // namespace mlir

namespace V {
class PluginManager;
} // namespace V

namespace V::ZADO {

class ZADOToLLVMTypeConverter;
namespace POP {
class LoadOp;
class StackAllocationOp;
class StoreOp;
} // namespace POP

/// With a manager the pass uses it, which must outlive the pass and its
/// clones; with null the pass opens the configured plug-ins itself. Without
/// \p lifetimeMarkers no stack slot gets llvm lifetime markers.
std::unique_ptr<mlir::Pass>
createLowerPOPToLLVMPass(PluginManager *manager = nullptr,
                         bool lifetimeMarkers = true);

std::unique_ptr<mlir::Pass> createLowerControlFlowPass();

/// MLIR's `canonicalize` with \p config, for functions lowered to the LLVM
/// dialect: those that hold only LLVM and debuginfo operations are
/// rewritten with the patterns that can match them.
std::unique_ptr<mlir::Pass>
createCanonicalizeLoweredFunctionsPass(const mlir::GreedyRewriteConfig &config);

/// MLIR's `cse`, with its name and textual form, for the functions of a
/// lowered module: a function in which it would find nothing to merge or
/// erase is left without its pass.
std::unique_ptr<mlir::Pass> createCSELoweredFunctionsPass();

/// Without \p lifetimeMarkers the capture slots get no llvm lifetime
/// markers.
std::unique_ptr<mlir::Pass>
createLowerRuntimeClosuresPass(bool lifetimeMarkers = true);

std::unique_ptr<mlir::Pass> createLegalizePOPOperationsPass();

/// With a manager the pass uses it, which must outlive the pass and its
/// clones; with null the pass opens the configured plug-ins itself.
std::unique_ptr<mlir::Pass>
createLowerGlobalPOPToLLVMPass(PluginManager *manager = nullptr);
std::unique_ptr<mlir::Pass> createLowerSuspensionPointsPass();
/// The manager as for createLowerPOPToLLVMPass.
std::unique_ptr<mlir::Pass>
createPluginSpecificLLVMLoweringPass(PluginManager *manager = nullptr);
/// Asks every loaded plug-in, serving the target or not, for late passes.
void addPluginPostLowerToLLVMPasses(const PluginManager &manager,
                                    mlir::PassManager &passes);

std::unique_ptr<mlir::Pass> createLowerZADOToLLVMPass();
/// The manager as for createLowerPOPToLLVMPass.
/// Without \p lifetimeMarkers the stack slots it lowers get no llvm
/// lifetime markers.
std::unique_ptr<mlir::Pass>
createLowerZADOToLLVMPass(llvm::StringRef globalCtorFnName,
                          llvm::StringRef globalDtorFnName,
                          PluginManager *manager = nullptr,
                          bool lifetimeMarkers = true);

/// The function-level pop patterns, one per operation, each with benefit 1.
void populateLowerPOPToLLVMPatterns(mlir::RewritePatternSet &patterns,
                                    ZADOToLLVMTypeConverter &converter);

/// The element-wise families of the function-level pop patterns, one file
/// each; populateLowerPOPToLLVMPatterns adds them all.
void populatePOPArithLoweringPatterns(mlir::RewritePatternSet &patterns,
                                      ZADOToLLVMTypeConverter &converter);
/// Takes the `tail` marker off every call of \p function (an `llvm.func`)
/// when an address of its frame may escape, since a marked callee may then
/// reach that frame after all.
void dropTailMarkersOverEscapingFrame(mlir::Operation *function);
void populatePOPStackLoweringPatterns(mlir::RewritePatternSet &patterns,
                                      const ZADOToLLVMTypeConverter &converter);
/// Only the loads, stores and copies of the memory family; with
/// \p forwardTarget, loads hand their index results on as
/// forwardLoweredIndexResults does.
void populatePOPAccessLoweringPatterns(
    mlir::RewritePatternSet &patterns, const ZADOToLLVMTypeConverter &converter,
    const mlir::ConversionTarget *forwardTarget = nullptr);
/// The stack-slot, lifetime-marker, load, store and copy patterns, with
/// which lower-zado-to-llvm lowers the slots isSelfContainedStackSlot picks,
/// and the accesses it picks besides, in its conversion to
/// \p conversionTarget.
void populatePOPStackSlotLoweringPatterns(
    mlir::RewritePatternSet &patterns, const ZADOToLLVMTypeConverter &converter,
    const mlir::ConversionTarget &conversionTarget);
/// Whether \p op, a slot with explicit lifetimes, is used only by zado
/// calls, addresses of its fields, structs holding its address, copies,
/// loads, stores to it and lifetime markers of it alone, which its patterns
/// lower without a failure and without forwarding a store; if so, appends
/// the loads, stores and markers to \p accesses. Such a slot lowers the
/// same in the conversion of the zado operations around it as in
/// lower-pop-to-llvm: nothing in between reads or changes it or its users.
/// It is picked only where that saves casts: where every operation making
/// a value stored and every user of a value loaded
/// \p takesLoweredValues, i.e. is lowered there too or does not care.
bool isSelfContainedStackSlot(
    POP::StackAllocationOp op, const ZADOToLLVMTypeConverter &converter,
    llvm::function_ref<bool(mlir::Operation *)> takesLoweredValues,
    llvm::SmallVectorImpl<mlir::Operation *> &accesses);
/// Whether \p access, a plain pop load or store of a scalar (an integer, a
/// 32- or 64-bit float or a pointer) through the address of a
/// zado.struct.gep, lowers the same in lower-zado-to-llvm's conversion,
/// which lowers that address, as in lower-pop-to-llvm: its pattern does not
/// fail, and nothing in between reads or changes it. It is picked, as stack
/// slots are, only where that saves casts: where every user of a value
/// loaded, or the operation making a value stored, \p takesLoweredValues.
bool isAccessThroughLoweredGEP(
    mlir::Operation *access, const ZADOToLLVMTypeConverter &converter,
    llvm::function_ref<bool(mlir::Operation *)> takesLoweredValues);
/// The lowered type and alignment in bytes of a load or store of a value
/// of \p pointee with the explicit \p alignment (none where null), as the
/// access patterns take them; nothing where a pattern would fail or not
/// access memory (a value of no bytes).
std::optional<std::pair<mlir::Type, unsigned>>
getLoweredAccess(const ZADOToLLVMTypeConverter &converter, mlir::Type pointee,
                 mlir::Attribute alignment);
/// The llvm load and store the access patterns make of \p op, of a value
/// of the lowered \p type, through the lowered \p address.
mlir::LLVM::LoadOp createLoweredLoad(mlir::OpBuilder &builder,
                                     const ZADOToLLVMTypeConverter &converter,
                                     POP::LoadOp op, mlir::Type type,
                                     unsigned alignment, mlir::Value address);
mlir::LLVM::StoreOp createLoweredStore(mlir::OpBuilder &builder,
                                       const ZADOToLLVMTypeConverter &converter,
                                       POP::StoreOp op, unsigned alignment,
                                       mlir::Value value, mlir::Value address);
/// The alloca, with its lifetime markers, that the stack-slot pattern
/// makes of \p op where it stands, for a slot isSelfContainedStackSlot
/// picked (whose checks the pattern would pass).
mlir::Value createSelfContainedStackSlot(
    mlir::OpBuilder &builder, const ZADOToLLVMTypeConverter &converter,
    POP::StackAllocationOp op);
/// The llvm lifetime marker the marker patterns make of \p op, a pop
/// lifetime start or end, of the lowered \p slot of its one pointer.
void createLoweredLifetimeMarker(mlir::OpBuilder &builder,
                                 const ZADOToLLVMTypeConverter &converter,
                                 mlir::Operation *op, mlir::Value slot);
void populatePOPMemoryLoweringPatterns(mlir::RewritePatternSet &patterns,
                                       ZADOToLLVMTypeConverter &converter);
void populatePOPAggregateLoweringPatterns(mlir::RewritePatternSet &patterns,
                                          ZADOToLLVMTypeConverter &converter);
void populatePOPCastLoweringPatterns(mlir::RewritePatternSet &patterns,
                                     ZADOToLLVMTypeConverter &converter);
void populatePOPRoundingLoweringPatterns(mlir::RewritePatternSet &patterns,
                                         ZADOToLLVMTypeConverter &converter);
void populatePOPIntrinsicLoweringPatterns(mlir::RewritePatternSet &patterns,
                                          ZADOToLLVMTypeConverter &converter);

#define GEN_PASS_DECL
#define GEN_PASS_REGISTRATION
#include "ZADO/lowering/LoweringPasses.h.inc"

} // namespace V::ZADO

#endif // ZADO_LOWERING_PASSES_H
