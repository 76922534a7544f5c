//===- OffloadCompilation.cpp - Kernels of offload modules per kind -------===//
//
// An offload module is lowered once, split so that every kernel stands in a
// module of its own, and each kernel is compiled once per requested kind by
// a task on the CPU device. Each compilation goes through the transform
// cache under a key made of a text header and the kernel's bitcode; the key
// doubles as the input of a compilation that needs a private module.
//
// As for archives, the cache only ever saves work: a lookup that fails is a
// miss and a result that cannot be stored is a warning.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/object/Offload.h"
#include "ZADO/codegen/object/ModuleSplitting.h"
#include "ZADO/codegen/object/TempOutputs.h"

#include "ZADO/support/async/AcceleratorDriver.h"
#include "ZADO/support/async/CPUDevice.h"
#include "ZADO/support/cache/CacheLog.h"
#include "ZADO/support/cache/CachedTransform.h"
#include "ZADO/support/config/CompilerPlugins.h"

#include "mlir/IR/BuiltinOps.h"
#include "llvm/Bitcode/BitcodeReader.h"
#include "llvm/Bitcode/BitcodeWriter.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/Path.h"
#include "llvm/Target/TargetMachine.h"
#include "llvm/TargetParser/Triple.h"

#include <dlfcn.h>

using namespace V;
using namespace V::ZADO;

//===----------------------------------------------------------------------===//
// Keys
//===----------------------------------------------------------------------===//

void V::ZADO::printObjectKeyHeader(llvm::raw_ostream &os,
                                   const CompilationOptions &options, EmitAs emitAs,
                                   bool isJIT) {
  os << "compileLLVMModuleToObject(";
  options.print(os);
  os << ") emitAs = " << emitAs << " isJIT = " << (isJIT ? 1 : 0);
  if (!options.emissionOptions.empty())
    os << " emissionOptions = " << options.emissionOptions;
  if (!options.emissionLinkOptions.empty())
    os << " emissionLinkOptions = " << options.emissionLinkOptions;
  // The printed options leave the target and the code model out.
  os << ' ';
  printTargetKeyFields(os, options);
}

//===----------------------------------------------------------------------===//
// The per-kind compile step
//===----------------------------------------------------------------------===//

std::string V::ZADO::getCubinArchitecture(llvm::StringRef accelerator) {
  size_t colon = accelerator.find(':');
  if (colon != llvm::StringRef::npos) {
    llvm::StringRef arch = accelerator.drop_front(colon + 1);
    if (arch.size() >= 3 && arch.starts_with("sm_"))
      return arch.str();
  }
  return "sm_60";
}

std::string V::ZADO::getKernelObjectBaseName(mlir::LocationAttr location,
                                             uint64_t kernelId) {
  std::string name = "zelk-object";
  if (location)
    location.walk([&](mlir::Location loc) {
      if (auto file = llvm::dyn_cast<mlir::FileLineColRange>(loc)) {
        name = llvm::sys::path::filename(file.getFilename().getValue()).str();
        return mlir::WalkResult::interrupt();
      }
      return mlir::WalkResult::advance();
    });
  return name + std::to_string(kernelId);
}

/// The shared object that the target's plug-in makes of \p object.
static ErrorOr<RCRef<Buffer>>
createSharedObjectWithPlugin(const CompilerPlugin &plugin, RCRef<Buffer> object,
                             const CompilationOptions &options,
                             llvm::StringRef baseName, const std::string &linkerPath) {
  ErrorOr<void *> entry =
      resolvePluginSymbol(plugin.getHandle(), "V_ZADO_createSharedObject");
  if (entry.isError())
    return entry.takeError();
  using Entry = void (*)(ErrorOr<RCRef<Buffer>> *, RCRef<Buffer> *,
                         const CompilationOptions *, const char *, size_t,
                         const std::string *);
  ErrorOr<RCRef<Buffer>> result =
      ErrorOrSuccess::staticError("the compiler plug-in made no shared object");
  CompilationOptions copy = options;
  reinterpret_cast<Entry>(*entry)(&result, &object, &copy, baseName.data(),
                                  baseName.size(), &linkerPath);
  return result;
}

/// The loadable binary of \p module for the request's target: a cubin on
/// NVPTX, a metallib on Apple GPUs, a shared object elsewhere.
static ErrorOrSuccess emitAcceleratorBinary(llvm::Module &module,
                                            llvm::TargetMachine &machine,
                                            const KindCompileRequest &request,
                                            llvm::raw_ostream &output) {
  const CompilationOptions &options = request.options;
  RCRef<BufferOutputStream> code = BufferOutputStream::create();
  if (options.isNVPTX()) {
    if (generateMachineCode(module, machine, *code, /*emitAssembly=*/true).isError())
      return ErrorOrSuccess::staticError("llc failed to codegen LLVM IR to object code");
    ErrorOr<std::unique_ptr<Driver::CompilationDevice>> device =
        Driver::CompilationDevice::create(
            "cuda", getCubinArchitecture(options.targetAccelerator));
    if (device.isError())
      return ErrorOrSuccess::staticError(
          "failed to create cuda compilation device to compile to cubin");
    ErrorOr<RCRef<Buffer>> cubin = (*device)->compile(
        code->getBytes(), options.getDebugLevelName(), options.optimizationLevel, "");
    if (cubin.isError())
      return cubin.takeError();
    output << (*cubin)->getBytes();
    return ErrorOrSuccess::success();
  }
  if (options.isAppleGPU()) {
    ErrorOr<RCRef<Buffer>> metallib = compileMetallib(module, options);
    if (metallib.isError())
      return metallib.takeError();
    output << (*metallib)->getBytes();
    return ErrorOrSuccess::success();
  }
  if (generateMachineCode(module, machine, *code, /*emitAssembly=*/false).isError())
    return ErrorOrSuccess::staticError("llc failed to codegen LLVM IR to object code");
  std::string baseName = getKernelObjectBaseName(request.location, request.kernelId);
  RCRef<Buffer> object = Buffer::createCopy(code->getBytes());
  ErrorOr<RCRef<Buffer>> shared = ErrorOrSuccess::staticError("");
  PluginManager *plugins = request.plugins;
  if (plugins && plugins->hasPluginForTarget(options.targetTriple)) {
    if (!plugins->getSelected())
      return ErrorOrSuccess::staticError("PluginManager is not set for the target yet");
    shared = createSharedObjectWithPlugin(*plugins->getSelected(), std::move(object),
                                          options, baseName, request.linkerPath);
  } else {
    shared = linkSharedObjectWithLLD(object, options, baseName, request.linkerPath);
  }
  if (shared.isError())
    return shared.takeError();
  output << (*shared)->getBytes();
  return ErrorOrSuccess::success();
}

ErrorOr<RCRef<Buffer>>
V::ZADO::compileForAcceleratorTarget(llvm::Module &module,
                                     const KindCompileRequest &request) {
  const CompilationOptions &options = request.options;
  RCRef<BufferOutputStream> output = BufferOutputStream::create();
  auto done = [&]() -> ErrorOr<RCRef<Buffer>> { return RCRef<Buffer>(output); };
  auto writeBitcode = [&] { (void)writeModuleBitcode(module, *output); };
  auto writeText = [&] { module.print(*output, nullptr); };

  switch (request.emitAs) {
  case EmitAs::LLVMBitcode:
    writeBitcode();
    return done();
  case EmitAs::LLVM:
    writeText();
    return done();
  default:
    break;
  }

  ErrorOr<std::unique_ptr<llvm::TargetMachine>> machine =
      createTargetMachine(options, request.isJIT);
  if (machine.isError())
    return machine.takeError();
  if (!optimizeLLVMModule(module, **machine, options, unsigned(request.kernelId),
                          /*isPartition=*/true))
    return ErrorOrSuccess::staticError("failed to optimize LLVM IR.");

  switch (request.emitAs) {
  case EmitAs::LLVMOptBitcode:
    writeBitcode();
    return done();
  case EmitAs::LLVMOpt:
    writeText();
    return done();
  case EmitAs::Asm:
    if (options.isAppleGPU()) {
      writeText();
      return done();
    }
    if (generateMachineCode(module, **machine, *output, /*emitAssembly=*/true).isError())
      return ErrorOrSuccess::staticError("llc failed to codegen LLVM IR to object code");
    if (!saveTempFile(options.intermediateOutputPrefix,
                      assemblyExtension(llvm::Triple(options.targetTriple)),
                      output->getBytes()))
      return ErrorOrSuccess::staticError("failed to save asm to saveTempsPrefix");
    return done();
  default: {
    ErrorOrSuccess binary = emitAcceleratorBinary(module, **machine, request, *output);
    if (binary.isError())
      return binary;
    return done();
  }
  }
}

//===----------------------------------------------------------------------===//
// Cached compilation
//===----------------------------------------------------------------------===//

AsyncValueRef V::ZADO::compileLLVMModuleToObject(ObjectCompiler &compiler,
                                                 llvm::Module &module,
                                                 KindCompileRequest request,
                                                 bool severalKinds) {
  RCRef<BufferOutputStream> keyStream = BufferOutputStream::create();
  printObjectKeyHeader(*keyStream, request.options, request.emitAs, request.isJIT);
  size_t headerLength = keyStream->getBytes().size();
  llvm::WriteBitcodeToFile(module, *keyStream);
  RCRef<Buffer> key(std::move(keyStream));

  VLRT::CPUDevice *device = compiler.getCPUDevice();
  RCRef<CacheChainHolder> holder = RCRef<CacheChainHolder>::adopt(
      new CacheChainHolder(RCRef<CacheBackend>::share(compiler.getTransformCache())));
  std::string moduleName = module.getModuleIdentifier();
  llvm::Module *callerModule = severalKinds ? nullptr : &module;

  return VLRT::runProducing<
      RCRef<Buffer>>(device, [device, holder, key, headerLength, callerModule,
                              moduleName, request = std::move(request)](
                                 AsyncValue &producer) mutable {
    std::string digest;
    std::optional<CacheErrorContext> where;
    if (request.location)
      where = makeErrorContext(mlir::Location(request.location));
    AsyncValueRef found = cacheFind(*holder, device, key, where, &digest);
    awaitAsyncValues({found.get()});
    if (AsyncErrorRecord *error = found->getErrorIfAny()) {
      llvm::errs() << "warning: the compilation cache could not be read: "
                   << error->getMessage() << "\n";
    } else if (OptionalBuffer &hit = found->get<OptionalBuffer>()) {
      cacheLog("zelk") << "compileLLVMModuleToObject: cache hit " << digest << "\n";
      return producer.emplace<RCRef<Buffer>>(std::move(*hit));
    }
    cacheLog("zelk") << "compileLLVMModuleToObject: cache miss " << digest << "\n";

    // A private module in a context of its own, read back from the key.
    LLVMModuleAndContext privateUnit;
    llvm::Module *module = callerModule;
    if (!module) {
      llvm::StringRef bytes = key->getBytes();
      llvm::Expected<std::unique_ptr<llvm::Module>> parsed = llvm::parseBitcodeFile(
          llvm::MemoryBufferRef(bytes.drop_front(std::min(headerLength, bytes.size())),
                                moduleName),
          *privateUnit.context);
      if (!parsed) {
        llvm::consumeError(parsed.takeError());
        return producer.setError(
            ErrorOrSuccess::staticError("failed to load LLVM IR bitcode"));
      }
      privateUnit.module = std::move(*parsed);
      module = privateUnit.module.get();
    }
    ErrorOr<RCRef<Buffer>> compiled = compileForAcceleratorTarget(*module, request);
    if (compiled.isError())
      return producer.setError(compiled.takeError());

    AsyncValueRef inserted = cacheInsert(*holder, device, key, *compiled, where);
    awaitAsyncValues({inserted.get()});
    if (AsyncErrorRecord *error = inserted->getErrorIfAny())
      llvm::errs() << "warning: the compilation result could not be stored in the "
                      "compilation cache: "
                   << error->getMessage() << "\n";
    producer.emplace<RCRef<Buffer>>(std::move(*compiled));
  });
}

//===----------------------------------------------------------------------===//
// Merging results
//===----------------------------------------------------------------------===//

/// An owned copy of \p result's error.
template <typename T> static ErrorOrSuccess copyError(const ErrorOr<T> &result) {
  return ErrorOrSuccess(llvm::Twine(result.getMessage()));
}

ErrorOr<KindResultMap>
V::ZADO::mergeKindResults(llvm::ArrayRef<EmitAs> kinds, bool extraAsm,
                          llvm::MutableArrayRef<ErrorOr<RCRef<Buffer>>> results) {
  KindResultMap merged;
  size_t examined = results.size() - (extraAsm && !results.empty() ? 1 : 0);
  for (size_t i = 0; i < examined && i < kinds.size(); ++i) {
    if (results[i].isError())
      return copyError(results[i]);
    merged.try_emplace(kinds[i], *results[i]);
  }
  return merged;
}

ErrorOr<KernelResultMap>
V::ZADO::mergeKernelResults(llvm::MutableArrayRef<KernelOutcome> kernels,
                            const CompilationOptions &options) {
  KernelResultMap merged;
  for (KernelOutcome &kernel : kernels) {
    if (kernel.kernelId.isError()) {
      if (isGPUTriple(options.targetTriple))
        return copyError(kernel.kernelId);
      continue;
    }
    if (kernel.artefacts.isError())
      return copyError(kernel.artefacts);
    merged.try_emplace(*kernel.kernelId, std::move(*kernel.artefacts));
  }
  return merged;
}

//===----------------------------------------------------------------------===//
// Offload modules
//===----------------------------------------------------------------------===//

/// The kernel of a split and its id: the first defined function whose
/// "zado.offload.kernelid" attribute reads as a number.
static std::optional<std::pair<llvm::Function *, uint64_t>>
findKernel(llvm::Module &module) {
  for (llvm::Function &function : module) {
    if (function.isDeclaration())
      continue;
    for (const llvm::Attribute &attribute : function.getAttributes().getFnAttrs()) {
      if (!attribute.isStringAttribute() ||
          attribute.getKindAsString() != kOffloadKernelIdAttrName)
        continue;
      uint64_t id;
      if (!attribute.getValueAsString().getAsInteger(0, id))
        return std::make_pair(&function, id);
    }
  }
  return std::nullopt;
}

namespace {
/// What the kernel tasks of one offload module share.
struct OffloadCompilation {
  ObjectCompiler &compiler;
  mlir::LocationAttr location;
  const RequestedKinds &requested;
  /// The bitcode libraries are linked (and their use marked) one kernel at
  /// a time.
  std::mutex librariesLock;
};
} // namespace

/// Compiles one split into its requested kinds.
static KernelOutcome compileKernel(OffloadCompilation &offload,
                                   ModuleProducer &producer) {
  KernelOutcome outcome;
  ErrorOr<LLVMModuleAndContext> part = producer();
  if (part.isError()) {
    outcome.kernelId = copyError(part);
    outcome.artefacts = part.takeError();
    return outcome;
  }
  llvm::Module &module = *part->module;
  std::optional<std::pair<llvm::Function *, uint64_t>> kernel = findKernel(module);
  if (!kernel) {
    outcome.artefacts = ErrorOrSuccess::staticError("Can't find kernelId");
    outcome.kernelId = ErrorOrSuccess::staticError(
        "Can't find zado.offload.kernelid from the llvm split.");
    return outcome;
  }
  auto [function, kernelId] = *kernel;
  function->removeFnAttr(kOffloadKernelIdAttrName);

  ObjectCompiler &compiler = offload.compiler;
  const CompilationOptions &options = compiler.getOptions();
  {
    std::lock_guard<std::mutex> lock(offload.librariesLock);
    if (loadBitcodeLibraries(mlir::Location(offload.location), module, options,
                             compiler.bitcodeLibraries)
            .isError()) {
      outcome.artefacts = ErrorOrSuccess::staticError("failed to link bitcode libraries");
      outcome.kernelId = ErrorOrSuccess::staticError("failed to link bitcode libraries");
      return outcome;
    }
  }
  function->addFnAttr(llvm::Attribute::NoRecurse);

  llvm::SmallVector<EmitAs, 12> kinds;
  auto requested = offload.requested.find(kernelId);
  if (requested != offload.requested.end())
    kinds.append(requested->second.begin(), requested->second.end());
  bool extraAsm = !options.intermediateOutputPrefix.empty() &&
                  llvm::is_contained(kinds, EmitAs::Object) &&
                  !llvm::is_contained(kinds, EmitAs::Asm);
  bool severalKinds = kinds.size() > 1 || extraAsm;

  std::vector<AsyncValueRef> compilations;
  auto compile = [&](EmitAs kind) {
    KindCompileRequest request{kind,           options,
                               compiler.getIsJIT(), kernelId,
                               offload.location, compiler.getLinkerPath(),
                               compiler.getPlugins()};
    compilations.push_back(
        compileLLVMModuleToObject(compiler, module, std::move(request), severalKinds));
  };
  for (EmitAs kind : kinds)
    compile(kind);
  // The assembly of an object kernel is kept with the temporary outputs.
  if (extraAsm)
    compile(EmitAs::Asm);

  awaitAsyncValues(compilations);
  llvm::SmallVector<ErrorOr<RCRef<Buffer>>, 6> results;
  for (AsyncValueRef &compilation : compilations) {
    if (AsyncErrorRecord *error = compilation->getErrorIfAny())
      results.push_back(ErrorOrSuccess(llvm::Twine(error->getMessage())));
    else
      results.push_back(compilation->get<RCRef<Buffer>>());
  }
  outcome.artefacts = mergeKindResults(kinds, extraAsm, results);
  outcome.kernelId = kernelId;
  return outcome;
}

ErrorOr<KernelResultMap>
V::ZADO::compileOffloadModule(ObjectCompiler &compiler,
                              mlir::OwningOpRef<mlir::ModuleOp> module,
                              const RequestedKinds &requested) {
  const CompilationOptions &options = compiler.getOptions();
  const std::string &prefix = options.intermediateOutputPrefix;
  if (!prefix.empty()) {
    std::string text;
    llvm::raw_string_ostream os(text);
    module->print(os);
    if (!saveTempFile(prefix, ".mlir", text))
      return ErrorOrSuccess::staticError("failed to save mlir to saveTempPrefix");
  }
  LLVMModuleAndContext unit;
  ErrorOrSuccess lowered = unit.produceModule([&](llvm::LLVMContext &context) {
    return runLowerToLLVMPipeline(compiler, context, *module);
  });
  if (lowered.isError())
    return ErrorOrSuccess(
        "failed to lower module to LLVM IR for archive compilation, " +
        lowered.getMessage());
  (void)writeLLVMTemp(prefix, ".pre-split", *unit.module, ".ll");

  OffloadCompilation offload{compiler, module->getLoc(), requested, {}};
  std::vector<ModuleProducer> producers;
  // Kernels are never merged: each is compiled and looked up on its own.
  splitModuleByRoots(std::move(unit), [&](ModuleProducer &producer, uint64_t, bool,
                                          unsigned) {
    producers.push_back(std::move(producer));
  });

  VLRT::CPUDevice *device = compiler.getCPUDevice();
  std::vector<KernelOutcome> outcomes(producers.size());
  std::vector<AsyncValueRef> finished;
  for (auto [index, producer] : llvm::enumerate(producers)) {
    finished.push_back(VLRT::runProducing<VLRT::Chain>(
        device, [&offload, &outcome = outcomes[index],
                 &producer = producer](AsyncValue &done) {
          outcome = compileKernel(offload, producer);
          done.emplace<VLRT::Chain>();
        }));
  }
  awaitAsyncValues(finished);
  return mergeKernelResults(outcomes, options);
}
