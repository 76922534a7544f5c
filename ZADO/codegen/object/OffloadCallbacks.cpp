//===- OffloadCallbacks.cpp - Offload compilation during elaboration ------===//
//
// Both services own, per request (or per target and options group), one
// device module, one object compiler and one target machine, released on
// every exit. The host module's attributes change only when a whole bundle
// succeeded. Emission options are process-wide LLVM options: they are held
// for exactly one device compilation, under the lock that keeps concurrent
// compilations from seeing each other's options, and reset on every exit.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/object/OffloadCallbacks.h"
#include "ZADO/support/ir/IRUtils.h"
#include "ZADO/codegen/object/TempOutputs.h"

#include "ZADO/dialects/target/TargetInfo.h"
#include "ZADO/dialects/zado/ZADOCallOps.h"
#include "ZADO/dialects/zado/ZADOCompileRequests.h"
#include "ZADO/dialects/zado/ZADOFuncOps.h"
#include "ZADO/dialects/zado/ZADOSymbolGraph.h"
#include "ZADO/support/async/AcceleratorDriver.h"
#include "ZADO/transforms/PostElaborationUtils.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Pass/PassManager.h"

#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/raw_ostream.h"
#include "llvm/Support/xxhash.h"
#include "llvm/Target/TargetMachine.h"
#include "llvm/TargetParser/Triple.h"

using namespace V;
using namespace V::ZADO;

//===----------------------------------------------------------------------===//
// Shared pieces
//===----------------------------------------------------------------------===//

std::string V::ZADO::getArtefactDigest(llvm::StringRef bytes) {
  // Hashes the raw bytes, embedded zeros included, and an empty input still has a digest. The
  // result is always 32 lowercase hexadecimal characters.
  llvm::XXH128_hash_t digest = llvm::xxh3_128bits(llvm::ArrayRef<uint8_t>(
      reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()));
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  // The low half comes first, and each half is written from its least significant byte up, so the
  // text does not depend on the byte order of the host. A low half of 0x12ab starts the text with
  // "ab12000000000000".
  for (uint64_t half : {digest.low64, digest.high64})
    for (unsigned byte = 0; byte < 8; ++byte) {
      uint8_t value = uint8_t(half >> (8 * byte));
      text.push_back(digits[value >> 4]);
      text.push_back(digits[value & 15]);
    }
  return text;
}

// Overwrites the target fields of the options in place, so whatever reads them afterwards (device
// compiler, device passes, kernel compilation) sees the same target. It has to run before any of
// these is created.
void V::ZADO::applyTargetSettings(CompilationOptions &options,
                                  TargetInfoAttr target) {
  options.targetTriple = llvm::Triple::normalize(target.getTriple().str());
  options.targetCPU = target.getArch().str();
  options.targetFeatures = target.getFeatures().str();
  // An accelerator already present in the options wins; the detected one, which may be empty, only
  // fills a gap.
  if (options.targetAccelerator.empty())
    options.targetAccelerator = Driver::Device::getAcceleratorArchOrEmpty();
  options.relocModel = int32_t(target.getRelocationModel());
  // A target without a layout string leaves the layout in the options as it was, rather than
  // clearing it.
  std::string layout = target.getDataLayout().getLayoutString().str();
  if (!layout.empty())
    options.dataLayout = std::move(layout);
}

/// A `!zado.string` attribute holding \p bytes unchanged.
static mlir::StringAttr makeArtefact(mlir::MLIRContext *context,
                                     llvm::StringRef bytes) {
  // The attribute keeps its own copy of the bytes in the context, with their length, so binary
  // artefacts survive unchanged and the caller may free its buffer afterwards.
  return mlir::StringAttr::get(bytes, StringType::get(context));
}

/// Every switch off except MLIR's command-line options.
static PassManagerConfig getDevicePassManagerConfig() {
  PassManagerConfig config;
  config.applyCommandLineOptions = true;
  return config;
}

/// The device module of \p roots: copies of the root symbols (exported when
/// their flag is set or they are exported in the host) and of everything
/// they reference, every other symbol made internal, with the host module's
/// attributes. \p clones maps each host operation to its copy. With \p gpu,
/// the module is adjusted for a GPU target.
static mlir::OwningOpRef<mlir::ModuleOp>
buildDeviceModule(mlir::SymbolTable &hostSymbols,
                  llvm::ArrayRef<std::pair<mlir::SymbolRefAttr, unsigned>> roots,
                  mlir::IRMapping &clones, bool gpu) {
  // The two collections answer different questions: the list gives each symbol once, in root
  // order, with the export kind of its first entry, while the set remembers each name that has the
  // flag in some entry. Roots (f, 1), (g, 0), (f, 0) give the list f exported, g not exported, and
  // the set {f}.
  llvm::SmallVector<std::pair<mlir::StringAttr, ExportKind>> names;
  llvm::DenseSet<mlir::StringAttr> compiledThemselves;
  llvm::SmallPtrSet<mlir::Attribute, 8> seen;
  for (auto [symbol, compiledItself] : roots) {
    // A nested reference is reduced to its outermost symbol, because extraction works on the
    // top-level symbols of the host module.
    mlir::StringAttr name = symbol.getRootReference();
    if (compiledItself)
      compiledThemselves.insert(name);
    if (seen.insert(name).second)
      names.push_back(
          {name, compiledItself ? ExportKind::exported : ExportKind::not_exported});
  }
  auto host = llvm::cast<mlir::ModuleOp>(hostSymbols.getOp());
  mlir::OwningOpRef<mlir::ModuleOp> device =
      extractSymbolsToModule(host, names, clones, /*internalise=*/true);
  if (!gpu)
    return device;

  // On a GPU target every exported function becomes a kernel entry point.
  // Only the functions compiled themselves are kernels: a function that
  // the kernels reach through their compile-time values is device code of
  // theirs, even when the host exports it.
  for (mlir::Operation &op : device->getBody()->getOperations()) {
    // Extraction can leave a function exported because the host exports it, so the flag of the
    // roots is checked again here by name. An exported operation without a symbol name is demoted
    // too, as it cannot be one of the roots.
    auto exported = llvm::dyn_cast<ExportInterface>(op);
    if (!exported || exported.getExportKind() != ExportKind::exported)
      continue;
    auto symbol = op.getAttrOfType<mlir::StringAttr>(
        mlir::SymbolTable::getSymbolAttrName());
    if (!symbol || !compiledThemselves.contains(symbol))
      exported.setExportKind(ExportKind::not_exported);
  }
  return device;
}

/// \p device made a module for \p target.
static void setDeviceTarget(mlir::ModuleOp device, TargetInfoAttr target) {
  // The device module starts with the host's attributes, so target information inherited from the
  // host has to go before that of the device is set.
  removeModuleTargetInfo(device);
  setModuleTargetInfo(device, target);
}

/// Elaborates the device module with the same services and the settings of
/// the elaboration that asked, then lowers its concrete functions.
static bool runDevicePipeline(mlir::ModuleOp device, TargetInfoAttr target,
                              const CompilationOptions &options,
                              const ElaborateGeneratorsOptions &settings) {
  // The "any" anchor lets the manager run on the module without naming its operation type. With
  // explicit nesting, a pass meant for another operation type must be nested by hand instead of
  // being nested silently.
  mlir::PassManager pm(device.getContext(), "any",
                       mlir::OpPassManager::Nesting::Explicit);
  // A configuration that cannot take the command-line options still runs.
  (void)configurePassManager(getDevicePassManagerConfig(), pm);
  // Elaboration comes first because the later passes expect concrete functions. It receives the
  // offload callbacks again, so device code that itself asks for offload compilation re-enters the
  // functions below; no caller may therefore hold the emission option lock while this pipeline
  // runs.
  pm.addPass(createElaborateGeneratorsPass(settings, target, options,
                                           getOffloadCallbacks()));
  addPostElaborationPasses(pm, options);
  return mlir::succeeded(pm.run(device));
}

/// Appends ("zado.offload.kernelid", \p kernelId as i32) to the LLVM
/// metadata of \p generator.
static void recordKernelId(GeneratorOp generator, uint64_t kernelId) {
  // The metadata is a flat list of alternating names and values, so the two entries must be
  // appended together and in this order. Kernel id 7 on an empty list gives
  // ["zado.offload.kernelid", 7 : i32]. This mark is how a kernel is found again after the
  // pipeline, when its symbol name may differ.
  mlir::Builder builder(generator.getContext());
  llvm::SmallVector<mlir::Attribute> metadata(
      generator.getLLVMMetadataArray().getValue());
  metadata.push_back(builder.getStringAttr(kOffloadKernelIdAttrName));
  // Ids have to fit in 32 bits. The lookup zero-extends the stored value, so 0x80000000, stored as
  // a negative i32, still matches the 64-bit id 0x80000000.
  metadata.push_back(builder.getI32IntegerAttr(int32_t(kernelId)));
  generator.setLLVMMetadataArrayAttr(builder.getArrayAttr(metadata));
}

/// The first function of \p device whose LLVM metadata names \p kernelId.
static FuncOp findKernel(mlir::ModuleOp device, uint64_t kernelId) {
  // Functions without the metadata entry are passed over. When no function matches, a null FuncOp
  // is returned, which callers must test before use.
  for (FuncOp function : device.getBody()->getOps<FuncOp>())
    if (auto id = function.getLLVMMetadata().getAs<mlir::IntegerAttr>(
            kOffloadKernelIdAttrName))
      if (id.getValue().getZExtValue() == kernelId)
        return function;
  return {};
}

/// The device compiler of one request, after checking that the target has
/// a machine.
static ErrorOr<std::unique_ptr<ObjectCompiler>>
createDeviceCompiler(const CompilationOptions &options, mlir::MLIRContext *context) {
  ErrorOr<std::unique_ptr<ObjectCompiler>> compiler = ObjectCompiler::create(
      ".zelk_cache", options, /*isJIT=*/false, context, getDevicePassManagerConfig());
  if (compiler.isError())
    return compiler;
  // This machine is created only to see whether it can be, and is dropped at once. An unsupported
  // target is thus reported before the costly device pipeline starts; later steps create machines
  // of their own.
  ErrorOr<std::unique_ptr<llvm::TargetMachine>> machine =
      createTargetMachine(options, /*isJIT=*/false);
  if (machine.isError())
    return machine.takeError();
  return compiler;
}

//===----------------------------------------------------------------------===//
// compile_assembly
//===----------------------------------------------------------------------===//

/// The root symbols of one function: itself, then every symbol its
/// compile-time values name, in walk order.
static llvm::SmallVector<std::pair<mlir::SymbolRefAttr, unsigned>>
getFunctionRoots(GeneratorOp generator, SymbolConstantAttr symbol) {
  // The set drops repeated pairs but keeps insertion order, so the same request always lists its
  // roots in the same order. The function itself goes in first with flag 1, which makes it the
  // exported one even if its own values name it again with flag 0.
  llvm::SetVector<std::pair<mlir::SymbolRefAttr, unsigned>> roots;
  roots.insert({mlir::FlatSymbolRefAttr::get(generator.getSymNameAttr()), 1});
  for (mlir::TypedAttr value : symbol.getParamValues())
    value.walk([&](mlir::Attribute attr) {
      // The walk also visits attributes nested inside a value, so a function passed within a
      // larger compile-time value is still copied into the device module.
      if (auto constant = llvm::dyn_cast<SymbolConstantAttr>(attr))
        roots.insert({constant.getSymbol(), 0});
      else if (auto function = llvm::dyn_cast<FuncSymbolAttr>(attr))
        roots.insert({function.getSymbol(), 0});
    });
  return roots.takeVector();
}

/// The device module lowered, with its bitcode libraries linked and
/// optimised.
static ErrorOrSuccess optimizeAndLinkOffloadModule(LLVMModuleAndContext &unit,
                                                   ObjectCompiler &compiler,
                                                   mlir::ModuleOp device) {
  // The steps depend on their order: lowering creates the LLVM module, the libraries are linked
  // into it, and only then does the optimiser run, so that it can work across kernel and library
  // code.
  ErrorOrSuccess lowered = unit.produceModule(
      [&](llvm::LLVMContext &context) {
        return runLowerToLLVMPipeline(compiler, context, device);
      });
  if (lowered.isError())
    return lowered;
  // What the library step said is not passed on.
  if (loadBitcodeLibraries(device.getLoc(), *unit.module, compiler.getOptions(),
                           compiler.bitcodeLibraries)
          .isError())
    return ErrorOrSuccess::staticError("failed to link bitcode libraries");
  ErrorOr<std::unique_ptr<llvm::TargetMachine>> machine =
      createTargetMachine(compiler.getOptions(), /*isJIT=*/false);
  if (machine.isError())
    return machine.takeError();
  if (!optimizeLLVMModule(*unit.module, **machine, compiler.getOptions(), 0, false))
    return ErrorOrSuccess::staticError("failed to run LLVM opt passes");
  return ErrorOrSuccess::success();
}

/// Writes the artefact of \p kind for \p device into \p output.
static ErrorOrSuccess emitFunctionArtefact(ObjectCompiler &compiler,
                                           mlir::OwningOpRef<mlir::ModuleOp> device,
                                           EmitAs kind, llvm::raw_ostream &output) {
  // The assembly and object cases hand the device module over to the emitter, whereas the LLVM
  // cases only borrow it and lower it into a local unit. That unit must stay alive until its
  // module has been written to the output.
  switch (kind) {
  case EmitAs::Asm:
    return emitModuleAssembly(compiler, std::move(device), output);
  case EmitAs::Object:
    return emitSharedObject(compiler, std::move(device), output);
  case EmitAs::LLVM:
  case EmitAs::LLVMBitcode:
  case EmitAs::LLVMOpt:
  case EmitAs::LLVMOptBitcode: {
    LLVMModuleAndContext unit;
    // Two independent choices are made from the kind: whether libraries are linked and the
    // optimiser runs, and whether text or bitcode is written. LLVMOptBitcode takes the optimising
    // path here, fails the text test below and ends in the bitcode writer; plain LLVM is lowered
    // only and printed.
    bool optimised = kind == EmitAs::LLVMOpt || kind == EmitAs::LLVMOptBitcode;
    ErrorOrSuccess produced =
        optimised ? optimizeAndLinkOffloadModule(unit, compiler, *device)
                  : unit.produceModule([&](llvm::LLVMContext &context) {
                      return runLowerToLLVMPipeline(compiler, context, *device);
                    });
    if (produced.isError())
      return produced;
    if (kind == EmitAs::LLVM || kind == EmitAs::LLVMOpt) {
      unit.module->print(output, nullptr);
      return ErrorOrSuccess::success();
    }
    return writeModuleBitcode(*unit.module, output);
  }
  }
  // An unknown kind emits nothing.
  return ErrorOrSuccess::success();
}

// Compiles one function for one target: copy it into a device module, mark it as kernel 0,
// elaborate and lower, create the function that fills its captures, then emit the artefact. The
// result fields of the request are written only at the very end, so a failure leaves them as they
// were, although the options already hold the target settings by then.
ErrorOrSuccess V::ZADO::compileOffloadFunctionsCallback(OffloadFunctionsRequest &request) {
  auto generator = llvm::cast<GeneratorOp>(request.generator);
  mlir::MLIRContext *context = request.target.getContext();
  applyTargetSettings(request.options, request.target);
  ErrorOr<std::unique_ptr<ObjectCompiler>> compiler =
      createDeviceCompiler(request.options, context);
  if (compiler.isError())
    return compiler.takeError();

  mlir::IRMapping clones;
  mlir::OwningOpRef<mlir::ModuleOp> device = buildDeviceModule(
      *request.hostSymbols, getFunctionRoots(generator, request.symbol), clones,
      isGPUTriple(request.options.targetTriple));
  setDeviceTarget(*device, request.target);
  mlir::StringAttr symbolName = request.symbolName;
  // A function with compile-time values needs an entry generator that binds them, and this stub
  // gets kernel id 0. Without values the copy can serve as the kernel itself, so it is marked
  // directly and its own name is used from here on.
  if (!request.symbol.getParamValues().empty()) {
    createAsmStub(generator, request.symbol, symbolName, clones,
                  /*deviceSymbols=*/nullptr, /*kernelId=*/0, true);
  } else {
    // The lookup requires the generator to have been copied, which holds because it is the first
    // root of the device module.
    auto clone = llvm::cast<GeneratorOp>(clones.lookup(generator.getOperation()));
    recordKernelId(clone, 0);
    symbolName = clone.getSymNameAttr();
  }

  if (!runDevicePipeline(*device, request.target, request.options,
                         request.settings))
    return ErrorOrSuccess::staticError("failed to run the pass manager");
  // Id 0 is enough because this request has a single kernel. The search has to follow the
  // pipeline, which turns generators into functions.
  FuncOp kernel = findKernel(*device, 0);
  if (!kernel)
    return ErrorOrSuccess::staticError("internal error: cannot find kernel by its ID");
  // The captures are read from the kernel function, so this must happen while the device module
  // still exists; emission below takes the module away.
  CaptureInfo captures;
  createPopulateCapturesFunction(captures, *device, kernel, symbolName.getValue());

  // The guard is created only after the device pipeline, because that pipeline may re-enter these
  // callbacks, which take the same non-recursive lock. It lives to the end of the function, so the
  // options cover the whole emission and are reset on the error returns as well.
  ScopedEmissionOptions emissionOptions;
  for (const std::string &option : request.emissionOptions) {
    ErrorOrSuccess applied = emissionOptions.apply(option);
    if (applied.isError())
      return applied;
  }
  std::string bytes;
  bytes.reserve(32768);
  llvm::raw_string_ostream output(bytes);
  // Without buffering, every write lands in the string at once, so the string can be read below
  // without a flush.
  output.SetUnbuffered();
  // The device module is moved away here, so the kernel handle found above must not be used after
  // this call.
  ErrorOrSuccess emitted =
      emitFunctionArtefact(**compiler, std::move(device), request.emitAs, output);
  if (emitted.isError())
    return emitted;

  request.artefact = makeArtefact(context, bytes);
  request.captureCount = captures.count;
  request.populateFunction = std::move(captures.function);
  return ErrorOrSuccess::success();
}

//===----------------------------------------------------------------------===//
// The offload bundle
//===----------------------------------------------------------------------===//

namespace {
/// What a kernel id keeps between elaboration and the compiled result.
struct CaptureEntry {
  // Holds the populate function itself until it is moved into the kernel's result.
  CaptureInfo captures;
  // The symbol name of the lowered function, from which debug file names are made. It is kept as
  // an attribute because the function is gone once its module has been compiled.
  mlir::StringAttr functionName;
};

/// The state of one bundle call, across its groups.
struct BundleCompilation {
  // Held by reference: each group writes its own target and emission settings into the options of
  // this request.
  OffloadBundleRequest &request;
  // Each library with its flag. The list is handed to the compiler of each group and taken back
  // afterwards, so a change made by one group is seen by the next and finally by the host module.
  llvm::SmallVector<std::pair<bool, mlir::Attribute>, 3> libraries;
  /// Debug files to record on the host module, in order.
  llvm::SmallVector<std::pair<std::string, std::string>> debugFiles;
  // Shared by all groups, so that kernels of the same name compiled for different targets or
  // options still get distinct debug files.
  llvm::StringMap<uint32_t> debugNameCounters;

  ErrorOrSuccess compileGroup(TargetInfoAttr target, mlir::StringAttr optionsText,
                              const OffloadRequestGroup &group,
                              OffloadKernelResults &results);
};
} // namespace

/// Replaces, throughout \p device, the symbols of constants and function
/// symbols named in \p renames.
static void renameSymbolReferences(mlir::ModuleOp device,
                                   const llvm::DenseMap<mlir::StringAttr,
                                                        mlir::StringAttr> &renames) {
  // Only the symbol is exchanged; compile-time values and type are carried over unchanged.
  // Returning nullopt means that this function leaves the attribute alone, which happens for every
  // symbol without an entry in the map.
  mlir::AttrTypeReplacer replacer;
  replacer.addReplacement([&](SymbolConstantAttr attr) -> std::optional<mlir::Attribute> {
    auto found = renames.find(attr.getSymbol().getRootReference());
    if (found == renames.end())
      return std::nullopt;
    return SymbolConstantAttr::get(attr.getContext(),
                                   mlir::FlatSymbolRefAttr::get(found->second),
                                   attr.getParamValues(), attr.getType());
  });
  replacer.addReplacement([&](FuncSymbolAttr attr) -> std::optional<mlir::Attribute> {
    auto found = renames.find(attr.getSymbol().getRootReference());
    if (found == renames.end())
      return std::nullopt;
    return FuncSymbolAttr::get(attr.getContext(),
                               mlir::FlatSymbolRefAttr::get(found->second),
                               attr.getParamValues(), attr.getType());
  });
  // Types and locations are covered as well as attributes, since a symbol constant can also be
  // nested inside a type's parameters.
  V::recursivelyReplaceElementsIn(replacer, device, /*replaceAttrs=*/true,
                                        /*replaceLocs=*/true, /*replaceTypes=*/true);
}

// Takes one group from host symbols to finished kernel results. Kernel ids tie the phases
// together: they are recorded on generators, found again on lowered functions, used as keys for
// the requested kinds and matched against the compiled buffers. Entries reach the results only
// after the whole group has compiled.
ErrorOrSuccess BundleCompilation::compileGroup(TargetInfoAttr target,
                                               mlir::StringAttr optionsText,
                                               const OffloadRequestGroup &group,
                                               OffloadKernelResults &results) {
  mlir::MLIRContext *context = target.getContext();
  CompilationOptions &options = request.options;
  applyTargetSettings(options, target);
  // Set before the device compiler is created, because the compiler is built from these options.
  options.emissionOptions = group.emissionOptions;
  options.emissionLinkOptions = group.emissionLinkOptions;

  mlir::IRMapping clones;
  mlir::OwningOpRef<mlir::ModuleOp> device =
      buildDeviceModule(*request.hostSymbols, group.rootSymbols.getArrayRef(),
                        clones, isGPUTriple(target.getTriple().str()));
  setDeviceTarget(*device, target);
  // Built once the extracted symbols are in place, so that the stubs added below are entered
  // against the names already taken.
  mlir::SymbolTable deviceSymbols(*device);

  // Entry generators for instances with values; kernel ids on the rest.
  llvm::DenseMap<uint64_t, mlir::StringAttr> kernelNames;
  // Renames are collected while the kernels are visited and applied in one pass afterwards, so a
  // single traversal of the module serves all kernels.
  llvm::DenseMap<mlir::StringAttr, mlir::StringAttr> renames;
  for (auto &[hostKernel, kernelRequest] : group.kernels) {
    auto kernel = llvm::cast<GeneratorOp>(hostKernel);
    // Every kernel of the group must have been reached from the root symbols; otherwise it has no
    // copy to look up.
    auto clone = llvm::cast<GeneratorOp>(clones.lookup(hostKernel));
    mlir::StringAttr kernelName = kernel.getSymNameAttr();
    mlir::StringAttr calleeName =
        mlir::StringAttr::get(context, kernelName.getValue() + "_callee");
    bool calledInside = false;
    for (const OffloadKernelInstance &instance : kernelRequest.instances) {
      // An instance without compile-time values needs no stub: the copy of the generator is itself
      // the kernel and carries the id. If an id occurs again, the name recorded first stays.
      if (instance.symbol.getParamValues().empty()) {
        recordKernelId(clone, instance.kernelId);
        kernelNames.try_emplace(instance.kernelId, clone.getSymNameAttr());
        continue;
      }
      // Looks for device code that calls the kernel as an ordinary function. For a kernel "blur"
      // with such a call, the copy becomes "blur_callee", and "blur" is mapped to that name for
      // the reference update below.
      device->walk([&](CallOp call) {
        if (call.getCallee().getSymbol().getRootReference() == kernelName) {
          calledInside = true;
          renames[kernelName] = calleeName;
        }
      });
      createAsmStub(kernel, instance.symbol, instance.name, clones, &deviceSymbols,
                    instance.kernelId, true);
      kernelNames.try_emplace(instance.kernelId, instance.name);
    }
    if (calledInside)
      clone.setSymNameAttr(calleeName);
  }
  if (!renames.empty())
    renameSymbolReferences(*device, renames);

  // A compiler per group is needed because target and emission options differ between groups.
  ErrorOr<std::unique_ptr<ObjectCompiler>> compiler =
      createDeviceCompiler(options, context);
  if (compiler.isError())
    return compiler.takeError();
  (*compiler)->bitcodeLibraries = libraries;

  // Runs before the emission options are taken, since elaborating the device code can start
  // further offload compilations that need the same lock.
  if (!runDevicePipeline(*device, target, options, request.settings))
    return ErrorOrSuccess::staticError(
        "failed to run the pass manager for offload functions");

  // The populate function of every kernel id; the first instance of an id
  // decides.
  llvm::DenseMap<uint64_t, CaptureEntry> entries;
  RequestedKinds requested;
  for (auto &[hostKernel, kernelRequest] : group.kernels)
    for (const OffloadKernelInstance &instance : kernelRequest.instances) {
      // Each id recorded above must have survived the pipeline on some function; a lost one is an
      // internal error, not a kernel to skip.
      FuncOp function = findKernel(*device, instance.kernelId);
      if (!function)
        return ErrorOrSuccess::staticError(
            "internal error: cannot find kernel by its ID");
      auto named = kernelNames.find(instance.kernelId);
      mlir::StringAttr name =
          named != kernelNames.end() ? named->second : function.getSymNameAttr();
      CaptureEntry entry;
      // Done for all kernels before compilation, which consumes the device module and with it the
      // functions found here.
      createPopulateCapturesFunction(entry.captures, *device, function,
                                     name.getValue());
      entry.functionName = function.getSymNameAttr();
      // The kinds are recorded only when the id is new. If id 3 occurs first with {Asm} and later
      // with {Object}, only Asm is requested for it, and the second entry is discarded along with
      // its populate function.
      if (entries.try_emplace(instance.kernelId, std::move(entry)).second)
        requested[instance.kernelId] = instance.emitKinds;
    }

  bool saveTemps = !options.intermediateOutputPrefix.empty();
  auto debugKind = EmitAs(options.offloadDebugEmitAs);
  bool appleGPU = llvm::StringRef(options.targetTriple).starts_with("air64-");
  // Saving intermediates adds the debug kind to each kernel, and it then also appears among the
  // returned artefacts. On Apple GPUs the object kind is dropped in exchange: a request for
  // {Object} with LLVM as debug kind becomes {LLVM}, and the object entry is filled from it
  // further down.
  if (saveTemps)
    for (auto &kinds : requested) {
      kinds.second.insert(debugKind);
      if (appleGPU)
        kinds.second.erase(EmitAs::Object);
    }

  // Held until this function returns, which covers the compilation of every kernel in the group;
  // the next group starts again from the default options.
  ScopedEmissionOptions emissionOptions;
  ErrorOrSuccess applied = emissionOptions.apply(group.emissionOptions);
  if (applied.isError())
    return applied;
  // The device module is given up here. From now on only the attributes and capture data saved in
  // the entries describe the kernels.
  ErrorOr<KernelResultMap> compiled =
      compileOffloadModule(**compiler, std::move(device), requested);
  if (compiled.isError())
    return compiled.takeError();
  // Taken back only after a successful compilation, so that the flags as the compiler left them
  // are passed on.
  libraries = (*compiler)->bitcodeLibraries;

  llvm::Triple triple(options.targetTriple);
  for (auto &[kernelId, buffers] : *compiled) {
    // Results arrive by kernel id in no particular order, so each one is matched to its captures
    // by id rather than by position.
    auto found = entries.find(kernelId);
    if (found == entries.end())
      return ErrorOrSuccess::staticError("Can't find offload capture.");
    CaptureEntry &entry = found->second;
    OffloadKernelResult result;
    for (auto &[kind, buffer] : buffers) {
      llvm::StringRef bytes = buffer->getBytes();
      if (saveTemps && kind == debugKind) {
        // Only textual LLVM IR gets the IR extension; any other debug kind is filed under the
        // assembly extension.
        llvm::StringRef extension = kind == EmitAs::LLVM
                                        ? llvmIRExtension(triple)
                                        : assemblyExtension(triple);
        std::string name = uniqueDebugFileName(entry.functionName.getValue(),
                                               extension, debugNameCounters);
        // The bytes are copied because the buffers die with this function, while the debug files
        // are recorded on the host only after the last group.
        debugFiles.push_back(
            {debugFilePath(options.intermediateOutputPrefix, name, extension),
             bytes.str()});
      }
      result.artefacts.try_emplace(kind, makeArtefact(context, bytes));
      // Artefact and digest are stored under the same kind and computed from the same bytes, so
      // the digest identifies exactly what is returned.
      result.digests.try_emplace(kind,
                                 makeArtefact(context, getArtefactDigest(bytes)));
    }
    // Fills the object kind that was withheld above, so that a caller asking for an object still
    // finds an entry; its content is that of the debug kind.
    if (appleGPU && saveTemps && !result.artefacts.count(EmitAs::Object) &&
        result.artefacts.count(debugKind)) {
      result.artefacts[EmitAs::Object] = result.artefacts[debugKind];
      result.digests[EmitAs::Object] = result.digests[debugKind];
    }
    // The symbol is taken while the entry still owns the populate function; the move below leaves
    // the entry empty.
    auto populate = llvm::cast<FuncOp>(*entry.captures.function);
    result.populateSymbol = getSymbolConstantOf(populate);
    result.captureCount =
        mlir::IntegerAttr::get(mlir::IndexType::get(context), entry.captures.count);
    result.captureSizes = entry.captures.sizes;
    result.populateFunction = std::move(entry.captures.function);
    results.try_emplace(kernelId, std::move(result));
  }
  return ErrorOrSuccess::success();
}

// Compiles the groups one after another into a local result map and touches the request's results
// and the host's attributes only when all have succeeded. The first failing group ends the call,
// and the results of earlier groups are discarded.
ErrorOrSuccess V::ZADO::compileOffloadBundleCallback(OffloadBundleRequest &request) {
  BundleCompilation bundle{request, {}, {}, {}};
  mlir::ModuleOp host = request.hostModule;
  // The attribute may be absent, in which case the bundle starts with an empty library list.
  if (auto libraries = llvm::dyn_cast_if_present<LLVMBitcodeLibArrayAttr>(
          host->getAttr("zado.llvm.bitcode.libs")))
    LLVMBitcodeLibArrayAttr::getLibraries(libraries, bundle.libraries);

  OffloadBundleResults results;
  for (auto &[target, groups] : *request.requests)
    for (auto &[optionsText, group] : groups) {
      // Creates the slot for this target and options text before the group runs; the group fills
      // it by kernel id.
      OffloadKernelResults &kernels = results[target][optionsText];
      ErrorOrSuccess compiled = bundle.compileGroup(target, optionsText, group, kernels);
      if (compiled.isError())
        return compiled;
    }

  mlir::Builder builder(host.getContext());
  if (!bundle.debugFiles.empty()) {
    // The files become a dictionary keyed by path, which requires distinct paths; the name
    // counters shared across the groups provide for that.
    llvm::SmallVector<mlir::NamedAttribute> files;
    for (auto &[path, bytes] : bundle.debugFiles)
      files.push_back(builder.getNamedAttr(path, builder.getStringAttr(bytes)));
    host->setAttr("zado.offload_debug_files", builder.getDictionaryAttr(files));
  }
  // With no libraries the host attribute is left alone; otherwise it is replaced by the list with
  // the flags as they stand after the last group.
  if (!bundle.libraries.empty()) {
    llvm::SmallVector<LLVMBitcodeLibAttr> libraries;
    for (auto &[used, library] : bundle.libraries)
      libraries.push_back(LLVMBitcodeLibAttr::get(host.getContext(),
                                                  builder.getBoolAttr(used), library));
    host->setAttr("zado.llvm.bitcode.libs",
                  LLVMBitcodeLibArrayAttr::get(host.getContext(), libraries));
  }
  request.results = std::move(results);
  return ErrorOrSuccess::success();
}
