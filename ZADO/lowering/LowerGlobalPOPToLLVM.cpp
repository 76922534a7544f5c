//===- LowerGlobalPOPToLLVM.cpp - The module-level pop lowering -----------===//
//
// The pop operations whose lowering makes or reuses a module symbol: module
// globals and GPU shared memory, external symbols, constant globals, the
// run-time library's aligned allocator, the no-alias cast, external C calls
// and, on Apple GPUs, the operations that become AIR calls. All symbols go
// through the module's one symbol table, so a later pattern finds what an
// earlier one declared and the module is never rescanned per operation.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/diagnostics/ConversionErrors.h"
#include "ZADO/support/ir/SelectiveConversion.h"
#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/lowering/Constants.h"
#include "ZADO/lowering/GlobalPOPPatterns.h"
#include "ZADO/lowering/LLVMLayout.h"
#include "ZADO/lowering/Passes.h"
#include "ZADO/lowering/PluginHooks.h"
#include "ZADO/lowering/POPLoweringSupport.h"
#include "ZADO/lowering/TypeConverter.h"
#include "ZADO/support/cli/CompilationOptions.h"
#include "ZADO/support/config/CompilerPlugins.h"

#include "mlir/Analysis/SymbolTableAnalysis.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Transforms/DialectConversion.h"

namespace V::ZADO {
#define GEN_PASS_DEF_LOWERGLOBALPOPTOLLVM
#include "ZADO/lowering/LoweringPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V;
using namespace V::ZADO;

/// `V_ZADO_populateLowerGlobalPOPToLLVMPatterns`: lets the plug-in that
/// serves the target add module-level conversion patterns.
using PopulateLowerGlobalPOPToLLVMPatternsFn =
    ErrorOrSuccess (*)(RewritePatternSet &, ZADOToLLVMTypeConverter &,
                       SymbolTable &, TargetInfoAttr);

namespace {

/// Every pattern of the pass holds the run's symbol table.
template <typename SourceOp>
struct GlobalPattern : OpConversionPattern<SourceOp> {
  // The converter parameter has the derived type, though the base class keeps it as a plain
  // TypeConverter; getConverter depends on this when it casts back.
  GlobalPattern(ZADOToLLVMTypeConverter &converter, SymbolTable &symbols)
      : OpConversionPattern<SourceOp>(converter, &converter.getContext()),
        symbols(symbols) {}

  const ZADOToLLVMTypeConverter &getConverter() const {
    // This downcast is valid because the constructor accepts nothing but a
    // ZADOToLLVMTypeConverter. A pattern built with another converter would break getTarget and
    // the index type lookups that go through here.
    return *static_cast<const ZADOToLLVMTypeConverter *>(
        this->getTypeConverter());
  }
  TargetInfoAttr getTarget() const { return getConverter().getTargetInfo(); }

  /// The converted pointee of the result pointer and the address space.
  std::pair<Type, unsigned> getPointee(Operation *op) const {
    // The cast asserts that result 0 is a pointer, so a pattern may call this only for operations
    // that produce one. The type half of the pair is null when the pointee does not convert, which
    // callers must check; an address space that is not a constant counts as 0.
    auto pointer = llvm::cast<PointerType>(op->getResult(0).getType());
    return {getConverter().convertType(pointer.getElementType()),
            pointer.getConstantAddressSpace().value_or(0)};
  }

  /// The explicit alignment, else the ABI alignment of \p type.
  std::optional<uint64_t> getAlignment(Operation *op, Attribute explicitAlignment,
                                       Type type) const {
    // An explicit alignment that checkAlignment refuses ends in nullopt and does not fall back to
    // the ABI value. Callers turn nullopt into a failed match.
    if (std::optional<int64_t> bytes = getIntegerValue(explicitAlignment)) {
      if (failed(checkAlignment(op, *bytes)))
        return std::nullopt;
      return static_cast<uint64_t>(*bytes);
    }
    // The ABI alignment comes from the target's layout for the converted type, so the caller must
    // pass the LLVM type and not the source one.
    if (std::optional<ABIAlignment> abi = getTypeABIAlignment(getTarget(), type))
      return abi->bytes;
    return std::nullopt;
  }

  /// Globals with an initializer are made where the symbol table puts them,
  /// the module's end, through the rewriter: if the initializer fails, the
  /// conversion takes the global back with everything the initializer
  /// created. (Erasing a detached global here would free operations the
  /// conversion still tracks.) The symbol table takes the global afterwards.
  void setInsertionPointToModuleEnd(ConversionPatternRewriter &rewriter) const {
    // Appending at the very end of the block is valid because a module body has no terminator. The
    // caller must hold an InsertionGuard, or the rest of its rewrite would be built at module
    // level.
    rewriter.setInsertionPointToEnd(&symbols.getOp()->getRegion(0).front());
  }

  /// A new global's initializer, filled with \p value; fails with the
  /// lowering's message at \p op. Stack and heap memory cannot outlive the
  /// initializer, so a value that needs them is refused.
  LogicalResult fillInitializer(ConversionPatternRewriter &rewriter,
                                LLVM::GlobalOp global, Operation *op,
                                Attribute value, MemoryGlobalTable *table,
                                std::optional<int64_t> arrayCount) const {
    // createBlock also moves the rewriter into the new block. Nothing here moves it back: the
    // guard that the caller opened around the global's creation does that.
    Block *block = rewriter.createBlock(&global.getInitializerRegion());
    rewriter.setInsertionPointToEnd(block);
    // The memory state exists only when a table is given: constant globals pass the table of the
    // run, global allocations pass null. It is declared outside the if so that it is still alive
    // when lowerConstantAttr uses it.
    std::optional<MemoryState> state;
    if (table)
      state.emplace(*table);
    ErrorOr<Value> lowered =
        lowerConstantAttr(rewriter, getConverter(), table,
                          state ? &*state : nullptr, value, op->getLoc());
    if (lowered.isError()) {
      op->emitError(lowered.getMessage());
      return failure();
    }
    // Whether the value needs local memory shows only in the operations its lowering built, so the
    // block is searched after the lowering and before the return is added.
    bool usesLocalMemory = false;
    block->walk([&](Operation *inner) {
      if (llvm::isa<POP::StackAllocationOp, POP::AlignedAllocOp>(inner))
        usesLocalMemory = true;
    });
    if (usesLocalMemory) {
      op->emitError("a global cannot be initialized with stack or heap memory");
      return failure();
    }
    Value result = *lowered;
    // With a count the global is an array, while the lowered value is one element. For a count of
    // 4 the initializer starts from an undefined array of 4 and puts the value at index 0;
    // elements 1 to 3 stay undefined. Without a count the value already has the global's type and
    // is returned directly.
    if (arrayCount) {
      Value array = LLVM::UndefOp::create(rewriter, op->getLoc(),
                                          global.getGlobalType());
      result = LLVM::InsertValueOp::create(rewriter, op->getLoc(), array, result,
                                           ArrayRef<int64_t>{0});
    }
    LLVM::ReturnOp::create(rewriter, op->getLoc(), result);
    return success();
  }

  // Held by reference: the table belongs to the pass's symbol table analysis. A symbol that one
  // pattern inserts is found by the lookups of the others during the same conversion.
  SymbolTable &symbols;
};

// Turns the allocation into an internal, writable global array of count elements and replaces the
// operation with the address of that array. The address space of the result pointer is used for
// both the global and its address.
struct ConvertPOPGlobalAlloc : GlobalPattern<POP::GlobalAllocOp> {
  using GlobalPattern::GlobalPattern;

  LogicalResult
  matchAndRewrite(POP::GlobalAllocOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    auto [element, addressSpace] = getPointee(op);
    auto name = llvm::dyn_cast<StringAttr>(op.getName());
    // The name and count must be constants by now; one that is still symbolic fails the match. The
    // sign is checked here because the count is cast to unsigned for the array type below, where
    // -1 would become a huge length. A count of 0 passes.
    std::optional<int64_t> count = getIntegerValue(op.getCountAttr());
    if (!element || !name || !count || *count < 0)
      return failure();
    std::optional<uint64_t> alignment =
        getAlignment(op, op.getAlignmentAttr(), element);
    if (!alignment)
      return failure();
    // Shared GPU memory is marked in the symbol name: an allocation called buf becomes
    // buf._gpu_shared_mem. The suffix goes on before the symbol table sees the name.
    std::string symbol = name.getValue().str();
    if (op.getMemoryType() == POP::GlobalAllocAddressSpace::gpu_shared)
      symbol += "._gpu_shared_mem";
    auto type = LLVM::LLVMArrayType::get(element, static_cast<uint64_t>(*count));
    LLVM::GlobalOp global;
    {
      OpBuilder::InsertionGuard guard(rewriter);
      setInsertionPointToModuleEnd(rewriter);
      global = LLVM::GlobalOp::create(
          rewriter, op.getLoc(), type, /*isConstant=*/false,
          LLVM::Linkage::Internal, symbol, Attribute(), *alignment,
          addressSpace);
      if (Attribute initializer = op.getInitializerAttr())
        if (failed(fillInitializer(rewriter, global, op, initializer,
                                   /*table=*/nullptr, *count)))
          return failure();
    }
    // Inserting after the initializer has succeeded keeps a global that the conversion takes back
    // out of the table. The insertion may also rename the global if its name is taken, so the
    // address below reads getSymName from the global and does not reuse the local string.
    symbols.insert(global);
    auto pointer = LLVM::LLVMPointerType::get(getContext(), addressSpace);
    Value address = LLVM::AddressOfOp::create(rewriter, op.getLoc(), pointer,
                                              global.getSymName());
    rewriter.replaceOpWithNewOp<LLVM::BitcastOp>(op, pointer, address);
    return success();
  }
};

// Declares an external global of the pointee type, without an initializer, and replaces the
// operation with its address. The definition has to come from elsewhere at link time.
struct ConvertExternPointerSymbol : GlobalPattern<POP::ExternPointerSymbolOp> {
  using GlobalPattern::GlobalPattern;

  LogicalResult
  matchAndRewrite(POP::ExternPointerSymbolOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    auto [type, addressSpace] = getPointee(op);
    auto name = llvm::dyn_cast<StringAttr>(op.getName());
    // There is no ABI fallback here as there is for global allocations: a missing alignment fails
    // the match, as does one that checkAlignment refuses.
    std::optional<int64_t> alignment = getIntegerValue(op.getAlignmentAttr());
    if (!type || !name || !alignment || failed(checkAlignment(op, *alignment)))
      return failure();
    LLVM::GlobalOp global;
    {
      OpBuilder::InsertionGuard guard(rewriter);
      // With no insertion point the global is created detached, and the symbol table then places
      // it in the module. This works without the module-end detour because no initializer has to
      // be built that could fail.
      rewriter.clearInsertionPoint();
      global = LLVM::GlobalOp::create(
          rewriter, op.getLoc(), type, /*isConstant=*/false,
          LLVM::Linkage::External, name.getValue(), Attribute(),
          static_cast<uint64_t>(*alignment), addressSpace, /*dsoLocal=*/true);
    }
    symbols.insert(global);
    rewriter.replaceOpWithNewOp<LLVM::AddressOfOp>(
        op, LLVM::LLVMPointerType::get(getContext(), addressSpace),
        global.getSymName());
    return success();
  }
};

/// The named `llvm.func`, declared by \p declare when the module has none.
template <typename Declare>
LLVM::LLVMFuncOp getOrDeclareFunction(ConversionPatternRewriter &rewriter,
                                      SymbolTable &symbols, StringRef name,
                                      Declare declare) {
  // The first call site to need a function declares it and later ones get the same one back, so
  // the attributes set by declare apply to all calls in the module.
  if (auto existing = symbols.lookup<LLVM::LLVMFuncOp>(name))
    return existing;
  // The guard also covers declare, which may move the insertion point into a body it builds. The
  // callers go on to create their call right after this returns and need the point back at their
  // operation.
  OpBuilder::InsertionGuard guard(rewriter);
  rewriter.clearInsertionPoint();
  LLVM::LLVMFuncOp function = declare();
  symbols.insert(function);
  return function;
}

// Builds the two-string form of LLVM passthrough attributes, for those that carry a value. Flags
// without a value are plain strings instead, as in the no-alias cast below.
ArrayAttr makePassthrough(MLIRContext *context,
                          ArrayRef<std::pair<StringRef, StringRef>> pairs) {
  SmallVector<Attribute> entries;
  for (auto [key, value] : pairs)
    entries.push_back(ArrayAttr::get(
        context, {StringAttr::get(context, key), StringAttr::get(context, value)}));
  return ArrayAttr::get(context, entries);
}

// The allocator and the free function must carry the same family string, since LLVM pairs an
// allocation with its release only when their families match.
constexpr StringLiteral kAllocatorFamily = "zado_aligned_allocator";

struct ConvertPOPAlignedAlloc : GlobalPattern<POP::AlignedAllocOp> {
  using GlobalPattern::GlobalPattern;

  LogicalResult
  matchAndRewrite(POP::AlignedAllocOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    Type result = getConverter().convertType(op.getType());
    if (!result)
      return failure();
    MLIRContext *context = getContext();
    auto pointer = LLVM::LLVMPointerType::get(context);
    Type index = getConverter().getIndexType();
    auto function = getOrDeclareFunction(
        rewriter, symbols, "ZADO_CompilerRT_AlignedAlloc", [&] {
          // The declaration serves all call sites, so it takes an unknown location instead of that
          // of the operation that happened to come first.
          auto declaration = LLVM::LLVMFuncOp::create(
              rewriter, UnknownLoc::get(context), "ZADO_CompilerRT_AlignedAlloc",
              LLVM::LLVMFunctionType::get(pointer, {index, index}));
          declaration.setResultAttr(0, LLVM::LLVMDialect::getNoAliasAttrName(),
                                 UnitAttr::get(context));
          // Parameter 0 is the alignment and parameter 1 the size. This attribute and the
          // allocsize index below rely on that order, so reordering the parameters means changing
          // both, along with the operands of the call.
          declaration.setArgAttr(0, LLVM::LLVMDialect::getAllocAlignAttrName(),
                                 UnitAttr::get(context));
          // allockind(alloc uninitialized aligned), allocsize(1).
          declaration.setPassthroughAttr(addTargetPassthrough(
              context, getTarget(),
              makePassthrough(context, {{"allockind", "41"},
                                        {"allocsize", "8589934591"},
                                        {"alloc-family", kAllocatorFamily}})));
          return declaration;
        });
    auto call = LLVM::CallOp::create(rewriter, op.getLoc(), function,
                                     ValueRange{adaptor.getAlignment(),
                                                adaptor.getSize()});
    rewriter.replaceOpWithNewOp<LLVM::BitcastOp>(op, result, call.getResult());
    return success();
  }
};

struct ConvertPOPAlignedFree : GlobalPattern<POP::AlignedFreeOp> {
  using GlobalPattern::GlobalPattern;

  LogicalResult
  matchAndRewrite(POP::AlignedFreeOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    MLIRContext *context = getContext();
    auto pointer = LLVM::LLVMPointerType::get(context);
    auto function = getOrDeclareFunction(
        rewriter, symbols, "ZADO_CompilerRT_AlignedFree", [&] {
          auto declaration = LLVM::LLVMFuncOp::create(
              rewriter, UnknownLoc::get(context), "ZADO_CompilerRT_AlignedFree",
              LLVM::LLVMFunctionType::get(LLVM::LLVMVoidType::get(context),
                                          {pointer}));
          // Marks the parameter as the pointer being released, which together with the free kind
          // and the family lets LLVM recognise an allocation and its release as a pair.
          declaration.setArgAttr(0, LLVM::LLVMDialect::getAllocatedPointerAttrName(),
                                 UnitAttr::get(context));
          // allockind(free).
          declaration.setPassthroughAttr(addTargetPassthrough(
              context, getTarget(),
              makePassthrough(context, {{"allockind", "4"},
                                        {"alloc-family", kAllocatorFamily}})));
          return declaration;
        });
    Value address = LLVM::BitcastOp::create(rewriter, op.getLoc(), pointer,
                                            adaptor.getPtr());
    rewriter.replaceOpWithNewOp<LLVM::CallOp>(op, function, ValueRange{address});
    return success();
  }
};

/// A call of an internal, always-inlined identity whose argument and result
/// are both `noalias`: the result aliases no other pointer.
struct ConvertPOPNoAliasPointerCast
    : GlobalPattern<POP::NoAliasPointerCastOp> {
  using GlobalPattern::GlobalPattern;

  LogicalResult
  matchAndRewrite(POP::NoAliasPointerCastOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    MLIRContext *context = getContext();
    auto pointer = LLVM::LLVMPointerType::get(context);
    auto function = getOrDeclareFunction(
        rewriter, symbols, "__zado_noalias_cast", [&] {
          Location loc = UnknownLoc::get(context);
          auto definition = LLVM::LLVMFuncOp::create(
              rewriter, loc, "__zado_noalias_cast",
              LLVM::LLVMFunctionType::get(pointer, {pointer}),
              LLVM::Linkage::Internal);
          auto noalias = UnitAttr::get(context);
          definition.setArgAttr(0, LLVM::LLVMDialect::getNoAliasAttrName(),
                                noalias);
          definition.setResultAttr(0, LLVM::LLVMDialect::getNoAliasAttrName(),
                                noalias);
          SmallVector<Attribute> passthrough;
          // The promises hold because the body does nothing but return its argument. Adding any
          // other work to the body means checking this list and the memory attribute again.
          for (StringRef flag : {"alwaysinline", "mustprogress", "nofree",
                                 "norecurse", "nosync", "nounwind", "willreturn"})
            passthrough.push_back(StringAttr::get(context, flag));
          passthrough.push_back(ArrayAttr::get(
              context, {StringAttr::get(context, "memory"),
                        StringAttr::get(context, "0")}));
          definition.setPassthroughAttr(ArrayAttr::get(context, passthrough));
          // This moves the insertion point into the new body; the guard in getOrDeclareFunction
          // restores it before the call is built.
          Block *body = rewriter.createBlock(&definition.getBody(), {},
                                             {pointer}, {loc});
          rewriter.setInsertionPointToEnd(body);
          LLVM::ReturnOp::create(rewriter, loc, body->getArgument(0));
          return definition;
        });
    rewriter.replaceOpWithNewOp<LLVM::CallOp>(op, function,
                                              ValueRange{adaptor.getIn()});
    return success();
  }
};

/// Equal constants share one global. An entry is cached only once its
/// global is complete, so a failed lowering is never reused.
struct ConvertPOPGlobalConstant : GlobalPattern<POP::GlobalConstantOp> {
  ConvertPOPGlobalConstant(ZADOToLLVMTypeConverter &converter,
                           SymbolTable &symbols, MemoryGlobalTable &memory)
      : GlobalPattern(converter, symbols), memory(memory) {}

  LogicalResult
  matchAndRewrite(POP::GlobalConstantOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    Type type = getPointee(op).first;
    if (!type)
      return rewriter.notifyMatchFailure(op,
                                         "failed to convert constant result type");
    // The key holds the alignment attribute as written, not the resolved number. The same value
    // once without an alignment and once with an explicit 8 gives two globals, even where the ABI
    // alignment is 8 too. Attributes are uniqued in their context, so equal ones compare by
    // pointer.
    std::pair<Attribute, Attribute> key{op.getValue(), op.getAlignmentAttr()};
    auto cached = cache.find(key);
    LLVM::GlobalOp global;
    if (cached != cache.end()) {
      global = cached->second;
    } else {
      std::optional<uint64_t> alignment =
          getAlignment(op, op.getAlignmentAttr(), type);
      if (!alignment)
        return failure();
      {
        OpBuilder::InsertionGuard guard(rewriter);
        setInsertionPointToModuleEnd(rewriter);
        // New constants all ask for the same name, and the symbol table makes it unique on
        // insertion. That is why the cache stores the operation and the final name is read from it
        // at the end.
        global = LLVM::GlobalOp::create(
            rewriter, op.getLoc(), type, /*isConstant=*/true,
            LLVM::Linkage::Internal, "global_constant", Attribute(),
            *alignment, /*addrSpace=*/0);
        if (failed(fillInitializer(rewriter, global, op, op.getValue(),
                                   &memory, std::nullopt)))
          return failure();
      }
      symbols.insert(global);
      cache.try_emplace(key, global);
    }
    rewriter.replaceOpWithNewOp<LLVM::AddressOfOp>(
        op, LLVM::LLVMPointerType::get(getContext()), global.getSymName());
    return success();
  }

  MemoryGlobalTable &memory;
  // Mutable because matchAndRewrite is const. The patterns are rebuilt in each run of the pass, so
  // entries never refer to globals of another module.
  mutable llvm::DenseMap<std::pair<Attribute, Attribute>, LLVM::GlobalOp> cache;
};

struct LowerGlobalPOPToLLVM
    : public V::ZADO::impl::LowerGlobalPOPToLLVMBase<LowerGlobalPOPToLLVM> {
  explicit LowerGlobalPOPToLLVM(PluginManager *manager) : plugins(manager) {}

  void runOnOperation() override;

private:
  PluginManagerHandle plugins;
};

} // namespace

// Sets up which operations must go, collects the patterns of this file, the shared populate
// functions and the plug-in, then runs one conversion over the module. The converter and tables
// are locals that the patterns refer to, so they must be declared before the pattern set and live
// until the conversion ends.
void LowerGlobalPOPToLLVM::runOnOperation() {
  ModuleOp module = getOperation();
  SymbolTable &symbols =
      getAnalysis<SymbolTableAnalysis>().getTopLevelSymbolTable();
  MLIRContext *context = &getContext();
  ConversionTarget conversionTarget(*context);
  conversionTarget.addLegalDialect("debuginfo");
  conversionTarget.addLegalDialect<LLVM::LLVMDialect>();
  declareDialectOperations(conversionTarget, context, "debuginfo", true);
  declareDialectOperations(conversionTarget, context,
                           LLVM::LLVMDialect::getDialectNamespace(), true);

  TargetInfoAttr target = findLoweringTarget(module);
  if (!target)
    return signalPassFailure();
  std::string triple = target.getTriple().str();
  ZADOToLLVMTypeConverter converter(target);

  // Only intrinsics of the AIR family are converted here: a call of llvm.air.x is illegal, while
  // llvm.sqrt stays for another lowering. A name that is not yet a constant string counts as legal
  // and is left alone.
  conversionTarget.addDynamicallyLegalOp<POP::CallLLVMIntrinsicOp>(
      [](POP::CallLLVMIntrinsicOp op) {
        auto name = llvm::dyn_cast_if_present<StringAttr>(op.getIntrin());
        return !name || !name.getValue().starts_with("llvm.air.");
      });
  bool onAppleGPU = isAppleGPUTriple(triple);
  // These become AIR calls on Apple GPUs and must then be converted. On other targets they are
  // legal, so this pass leaves them in place.
  conversionTarget.addDynamicallyLegalOp<POP::RazOp, POP::MinOp, POP::AtomicRMWOp>(
      [onAppleGPU](Operation *) { return !onAppleGPU; });
  // Mind the direction: a cast for which isAIRLegalCast answers true is illegal here and has to be
  // converted. Casts for which it answers false, and all casts on other targets, stay.
  conversionTarget.addDynamicallyLegalOp<POP::CastOp>([onAppleGPU](POP::CastOp op) {
    return !onAppleGPU || !isAIRLegalCast(op.getInput().getType(), op.getType());
  });
  // If one of these survives, the pass fails. Aligned allocation, aligned free and the no-alias
  // cast have patterns but no entry here, so the target does not demand that they disappear.
  conversionTarget.addIllegalOp<POP::GlobalAllocOp, POP::ExternalCallOp,
                                POP::ExternPointerSymbolOp,
                                POP::GlobalConstantOp,
                                POP::CompilerGlobalLoadOp,
                                POP::CompilerGlobalStoreOp>();

  // One table serves the whole run, so memory globals made for one constant are known while the
  // next is lowered. The constant pattern keeps a reference to it.
  MemoryGlobalTable memory(symbols);
  RewritePatternSet patterns(context);
  patterns.add<ConvertPOPGlobalAlloc, ConvertExternPointerSymbol,
               ConvertPOPAlignedAlloc, ConvertPOPAlignedFree,
               ConvertPOPNoAliasPointerCast>(converter, symbols);
  populatePOPAIRLoweringPatterns(patterns, converter, symbols);
  populatePOPExternalCallLoweringPatterns(patterns, converter, symbols);
  patterns.add<ConvertPOPGlobalConstant>(converter, symbols, memory);
  // The plug-in is looked up by triple and skipped if it lacks the entry point. It must run before
  // the set is frozen below, and its function must have exactly the signature of the alias above,
  // since the cast checks nothing.
  if (void *entry = plugins.findEntryPoint(
          triple, "V_ZADO_populateLowerGlobalPOPToLLVMPatterns"))
    // The plug-in's answer does not matter: only the patterns it added do.
    (void)reinterpret_cast<PopulateLowerGlobalPOPToLLVMPatternsFn>(entry)(
        patterns, converter, symbols, target);

  V::ConversionErrorFilter ownErrorsOnly(module.getContext());
  if (failed(applyPartialConversionWhereNeeded(
          module, conversionTarget, FrozenRewritePatternSet(std::move(patterns)))))
    signalPassFailure();
}

std::unique_ptr<Pass>
V::ZADO::createLowerGlobalPOPToLLVMPass(PluginManager *manager) {
  return std::make_unique<LowerGlobalPOPToLLVM>(manager);
}
