//===- LowerToLLVM.cpp - From a post-elaboration module to LLVM IR --------===//
//
// The LowerToLLVM pipeline brings every operation of an elaborated module
// into MLIR's `llvm` dialect, in a fixed order of passes and anchors, and
// the translation turns the result into an LLVM module named after the
// program's source file. Sanitizer attributes go on every defined function
// here, so that the LLVM sanitizer passes instrument the program's code and
// nothing else.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/object/ObjectCompiler.h"
#include "ZADO/codegen/object/ModuleSplitting.h"
#include "ZADO/codegen/object/TempOutputs.h"

#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h"
#include "ZADO/dialects/debuginfo/Passes.h"
#include "ZADO/lowering/Passes.h"
#include "ZADO/support/profiling/Profiler.h"
#include "ZADO/transforms/Passes.h"

#include "mlir/Conversion/ReconcileUnrealizedCasts/ReconcileUnrealizedCasts.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Pass/PassManager.h"
#include "mlir/Target/LLVMIR/Dialect/Builtin/BuiltinToLLVMIRTranslation.h"
#include "mlir/Target/LLVMIR/Dialect/LLVMIR/LLVMToLLVMIRTranslation.h"
#include "mlir/Target/LLVMIR/Dialect/NVVM/NVVMToLLVMIRTranslation.h"
#include "mlir/Target/LLVMIR/Dialect/ROCDL/ROCDLToLLVMIRTranslation.h"
#include "mlir/Target/LLVMIR/Export.h"
#include "mlir/Transforms/GreedyPatternRewriteDriver.h"
#include "mlir/Transforms/Passes.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Intrinsics.h"
#include "llvm/IR/Module.h"
#include "llvm/IR/Verifier.h"
#include "llvm/Support/Path.h"
#include "llvm/TargetParser/Triple.h"

#include <optional>

using namespace V;
using namespace V::ZADO;

namespace {
unsigned getLoweringDebugLevel(DebugLevel level) {
  switch (level) {
  case DebugLevel::None:
    return 0;
  case DebugLevel::Full:
    return 1;
  case DebugLevel::LineTables:
  case DebugLevel::Synthetic:
    return 2;
  }
  return 0;
}
} // namespace

void V::ZADO::buildLowerToLLVMPipeline(mlir::OpPassManager &pm,
                                       const LowerToLLVMPipelineOptions &options,
                                       PluginManager *plugins) {
  // Each function-level step nests anew: MLIR merges adjacent nestings on
  // llvm.func, so the steps between two module passes run per function.
  auto perFunction = [&]() -> mlir::OpPassManager & {
    return pm.nest<mlir::LLVM::LLVMFuncOp>();
  };
  // Code generation at level 0 drops lifetime markers unread (no stack
  // colouring runs), as clang makes none there; the address sanitizer's
  // use-after-scope checks are placed by them.
  bool lifetimeMarkers =
      options.optimizationLevel != 0 || options.sanitizers != 0;
  pm.addPass(createLowerZADOToLLVMPass(options.globalCtorFnName,
                                       options.globalDtorFnName, plugins,
                                       lifetimeMarkers));
  perFunction().addPass(createZADOVerifierPass());
  pm.addPass(createLowerRuntimeClosuresPass(lifetimeMarkers));
  perFunction().addPass(createLegalizePOPOperationsPass());
  pm.addPass(createLowerGlobalPOPToLLVMPass(plugins));
  // On the module, the pass lowers groups of functions by one conversion.
  pm.addPass(createLowerPOPToLLVMPass(plugins, lifetimeMarkers));
  perFunction().addPass(createLowerControlFlowPass());
  perFunction().addPass(mlir::createReconcileUnrealizedCastsPass());
  perFunction().addPass(createLowerSuspensionPointsPass());
  mlir::GreedyRewriteConfig config;
  config.setUseTopDownTraversal(false)
      .setRegionSimplificationLevel(mlir::GreedySimplifyRegionLevel::Disabled)
      .setMaxIterations(10)
      .setMaxNumRewrites(mlir::GreedyRewriteConfig::kNoLimit)
      .enableFolding(true)
      .enableConstantCSE(true);
  perFunction().addPass(createCanonicalizeLoweredFunctionsPass(config));
  perFunction().addPass(createCSELoweredFunctionsPass());
  pm.addPass(createPluginSpecificLLVMLoweringPass(plugins));
  pm.addPass(
      DebugInfo::createDebugInfoToLLVMPass(/*tradeoffPerf=*/options.optimizationLevel == 0));
}

/// NVPTX emits line tables as debug directives: compile units that ask for
/// line tables only are rewritten in every location of the module.
static void useDebugDirectivesForLineTables(mlir::ModuleOp module) {
  mlir::AttrTypeReplacer replacer;
  replacer.addReplacement([](DebugInfo::DICompileUnitAttr unit)
                              -> std::optional<mlir::Attribute> {
    if (unit.getEmissionKind() != DebugInfo::EmissionKind::LineTablesOnly)
      return std::nullopt;
    return DebugInfo::DICompileUnitAttr::get(
        unit.getContext(), unit.getSourceLanguage(), unit.getFile(),
        unit.getProducer(), unit.getIsOptimized(),
        DebugInfo::EmissionKind::DebugDirectivesOnly, unit.getNameTableKind());
  });
  auto replace = [&](mlir::Location loc) {
    return llvm::cast<mlir::LocationAttr>(replacer.replace(loc));
  };
  module->walk([&](mlir::Operation *op) {
    op->setLoc(replace(op->getLoc()));
    for (mlir::Region &region : op->getRegions())
      for (mlir::Block &block : region)
        for (mlir::BlockArgument argument : block.getArguments())
          argument.setLoc(replace(argument.getLoc()));
  });
}

ErrorOrSuccess V::ZADO::runLowerToLLVMDialect(ObjectCompiler &compiler,
                                              mlir::ModuleOp module) {
  ProfileRegion region("Lower to LLVM dialect");
  const PassManagerConfig &config = compiler.getPassManagerConfig();
  const CompilationOptions &options = compiler.getOptions();
  mlir::PassManager pm(compiler.getMLIRContext(),
                       config.anchorOpName ? *config.anchorOpName : "any",
                       mlir::OpPassManager::Nesting::Explicit);
  // A configuration that cannot be applied fully still lowers the module.
  (void)configurePassManager(config, pm);

  if (llvm::Triple(options.targetTriple).isNVPTX() &&
      getLoweringDebugLevel(options.debugLevel) == 2)
    useDebugDirectivesForLineTables(module);

  LowerToLLVMPipelineOptions pipelineOptions;
  pipelineOptions.optimizationLevel = options.optimizationLevel;
  pipelineOptions.sanitizers = options.sanitizers;
  pipelineOptions.debugLevel = getLoweringDebugLevel(options.debugLevel);
  if (options.debugAtLevel)
    pipelineOptions.debugAt = static_cast<unsigned>(*options.debugAtLevel);
  pipelineOptions.debugInfoLanguage = options.debugInfoLang;
  // Every program gets the JIT's names, so that a built object and a JIT
  // session agree on them.
  pipelineOptions.globalCtorFnName = kJITGlobalCtorName;
  pipelineOptions.globalDtorFnName = kJITGlobalDtorName;
  buildLowerToLLVMPipeline(pm, pipelineOptions, compiler.getPlugins());

  const std::string &prefix = options.intermediateOutputPrefix;
  if (!writeMLIRTemp(prefix, ".pre-llvm-dialect", module, ".mlir"))
    return ErrorOrSuccess::staticError(
        "writing module to file before converting to LLVM Dialect failed");
  if (mlir::failed(pm.run(module)))
    return ErrorOrSuccess::staticError("run LowerToLLVMPipeline failed");
  if (!writeMLIRTemp(prefix, ".pre-llvm-ir", module, ".mlir"))
    return ErrorOrSuccess::staticError(
        "writing module to file before converting to LLVM IR failed");
  return ErrorOrSuccess::success();
}

ErrorOr<std::unique_ptr<llvm::Module>>
V::ZADO::translateLoweredModule(ObjectCompiler &compiler,
                                llvm::LLVMContext &llvmContext,
                                mlir::ModuleOp module) {
  const CompilationOptions &options = compiler.getOptions();
  ProfileRegion translation("Translate to LLVM IR");
  std::unique_ptr<llvm::Module> llvmModule =
      translateToLLVMIR(module, llvmContext, options);
  if (!llvmModule)
    return ErrorOrSuccess::staticError("translate module to LLVMIR failed");
  return llvmModule;
}

ErrorOr<std::unique_ptr<llvm::Module>>
V::ZADO::runLowerToLLVMPipeline(ObjectCompiler &compiler,
                                llvm::LLVMContext &llvmContext,
                                mlir::ModuleOp module) {
  ErrorOrSuccess lowered = runLowerToLLVMDialect(compiler, module);
  if (lowered.isError())
    return lowered;
  return translateLoweredModule(compiler, llvmContext, module);
}

/// Reports every call or address of a symbol that the module does not
/// define. The translation would turn such a reference into a null operand
/// and fail without saying what is missing. Gathers the musttail calls on
/// the way, so that the module is walked once.
static mlir::LogicalResult
checkSymbolReferences(mlir::ModuleOp module,
                      llvm::SmallVectorImpl<mlir::LLVM::CallOp> &mustTailCalls) {
  mlir::SymbolTableCollection symbols;
  bool failed = false;
  // The references of a function are looked up in the same table: the
  // search for it goes up from their parent, which is mostly the one the
  // reference before had. Neither a call nor an address is a table itself.
  mlir::Operation *lastParent = nullptr;
  mlir::SymbolTable *lastTable = nullptr;
  auto check = [&](mlir::Operation *op, mlir::FlatSymbolRefAttr ref) {
    if (!ref)
      return;
    mlir::Operation *parent = op->getParentOp();
    if (parent != lastParent) {
      lastParent = parent;
      mlir::Operation *tableOp =
          parent ? mlir::SymbolTable::getNearestSymbolTable(parent) : nullptr;
      lastTable = tableOp ? &symbols.getSymbolTable(tableOp) : nullptr;
    }
    if (lastTable && lastTable->lookup(ref.getAttr()))
      return;
    mlir::emitError(op->getLoc())
        << "reference to undefined symbol '" << ref.getValue() << "'";
    failed = true;
  };
  module->walk([&](mlir::Operation *op) {
    if (auto call = llvm::dyn_cast<mlir::LLVM::CallOp>(op)) {
      check(op, call.getCalleeAttr());
      if (call.getTailCallKind() == mlir::LLVM::tailcallkind::TailCallKind::MustTail)
        mustTailCalls.push_back(call);
    } else if (auto address = llvm::dyn_cast<mlir::LLVM::AddressOfOp>(op)) {
      check(op, address.getGlobalNameAttr());
    }
  });
  return mlir::failure(failed);
}

/// Reports every musttail call that LLVM would refuse: one whose prototype
/// is not its caller's, or that does not return what it returns at once.
/// LLVM's verifier names neither the call nor where it came from.
static mlir::LogicalResult
checkMustTailCalls(llvm::ArrayRef<mlir::LLVM::CallOp> mustTailCalls) {
  bool failed = false;
  for (mlir::LLVM::CallOp call : mustTailCalls) {
    auto caller = call->getParentOfType<mlir::LLVM::LLVMFuncOp>();
    if (!caller)
      continue;
    mlir::LLVM::LLVMFunctionType callerType = caller.getFunctionType();
    mlir::LLVM::LLVMFunctionType calleeType = call.getCalleeFunctionType();
    if (callerType.getReturnType() != calleeType.getReturnType() ||
        callerType.getParams() != calleeType.getParams() ||
        callerType.isVarArg() != calleeType.isVarArg()) {
      mlir::emitError(call.getLoc())
          << "a musttail call must have its caller's prototype: the caller "
             "is "
          << callerType << " and the callee " << calleeType;
      failed = true;
      continue;
    }
    auto ret = llvm::dyn_cast_or_null<mlir::LLVM::ReturnOp>(call->getNextNode());
    if (!ret || ret->getOperands() != call->getResults()) {
      mlir::emitError(call.getLoc())
          << "a musttail call must be followed by a return of its result";
      failed = true;
    }
  }
  return mlir::failure(failed);
}

/// Gives every branch on an expected condition its own `llvm.expect` call.
/// Repeated tests of one condition, each marked likely (the bounds tests of
/// a list read at one index twice), come out of our pipeline sharing one
/// call; LLVM's lower-expect weights the branches it meets before it drops
/// that call, which leaves the later ones without weights and their failure
/// paths in line.
static void giveBranchesTheirOwnExpect(llvm::Module &module) {
  llvm::Function *expect = llvm::Intrinsic::getDeclarationIfExists(
      &module, llvm::Intrinsic::expect,
      {llvm::Type::getInt1Ty(module.getContext())});
  if (!expect)
    return;
  for (llvm::User *user : llvm::make_early_inc_range(expect->users())) {
    auto *call = llvm::dyn_cast<llvm::CallInst>(user);
    if (!call || call->getCalledFunction() != expect || call->hasOneUse())
      continue;
    for (llvm::Use &use : llvm::make_early_inc_range(call->uses())) {
      auto *branch = llvm::dyn_cast<llvm::BranchInst>(use.getUser());
      if (!branch || branch->getParent() == call->getParent())
        continue;
      llvm::Instruction *copy = call->clone();
      copy->insertBefore(branch->getIterator());
      use.set(copy);
    }
    if (call->use_empty())
      call->eraseFromParent();
  }
}

std::unique_ptr<llvm::Module> V::ZADO::translateToLLVMIR(
    mlir::ModuleOp module, llvm::LLVMContext &llvmContext,
    const CompilationOptions &options,
    std::optional<llvm::ArrayRef<mlir::LLVM::CallOp>> mustTailCalls) {
  llvm::SmallVector<mlir::LLVM::CallOp> foundMustTailCalls;
  if (!mustTailCalls) {
    if (mlir::failed(checkSymbolReferences(module, foundMustTailCalls)))
      return nullptr;
    mustTailCalls = foundMustTailCalls;
  }
  if (mlir::failed(checkMustTailCalls(*mustTailCalls)))
    return nullptr;
  std::string name = "LLVMDialectModule";
  module->getLoc()->walk([&](mlir::Location loc) {
    if (auto file = llvm::dyn_cast<mlir::FileLineColRange>(loc)) {
      name = llvm::sys::path::filename(file.getFilename().getValue()).str();
      return mlir::WalkResult::interrupt();
    }
    return mlir::WalkResult::advance();
  });
  std::unique_ptr<llvm::Module> llvmModule = mlir::translateModuleToLLVMIR(
      module, llvmContext, name, /*disableVerification=*/true);
  if (!llvmModule)
    return nullptr;
  // Invalid LLVM IR is a fault of the lowering: the dialect's own verifier
  // says where it is (the lowering pipeline does not verify), and LLVM's
  // message is given with the module's location only when that finds
  // nothing.
  std::string problems;
  llvm::raw_string_ostream problemStream(problems);
  if (llvm::verifyModule(*llvmModule, &problemStream)) {
    if (mlir::succeeded(mlir::verify(module)))
      mlir::emitError(module.getLoc())
          << "INTERNAL ERROR: the LLVM IR made from this module is invalid: "
          << llvm::StringRef(problems).split('\n').first
          << " (compiler bug, please report!)";
    return nullptr;
  }
  // Weights only steer the optimising pipelines.
  if (options.optimizationLevel > 0)
    giveBranchesTheirOwnExpect(*llvmModule);
  if (options.sanitizers)
    for (llvm::Function &function : *llvmModule) {
      if (function.isDeclaration())
        continue;
      if (options.sanitizers & SanitizeAddress)
        function.addFnAttr(llvm::Attribute::SanitizeAddress);
      if (options.sanitizers & SanitizeThread)
        function.addFnAttr(llvm::Attribute::SanitizeThread);
    }
  return llvmModule;
}

void V::ZADO::registerLLVMIRTranslations(mlir::DialectRegistry &registry) {
  mlir::registerBuiltinDialectTranslation(registry);
  mlir::registerLLVMDialectTranslation(registry);
  mlir::registerNVVMDialectTranslation(registry);
  mlir::registerROCDLDialectTranslation(registry);
  registerPieceDeclarationTranslation(registry);
}
