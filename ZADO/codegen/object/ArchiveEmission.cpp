//===- ArchiveEmission.cpp - Object code of whole modules through the cache -===//
//
// emitArchive turns a post-elaboration module into one object file (or its
// assembly) and memoises it in the transform cache. The key is a text header
// describing everything the machine code depends on besides the module,
// followed by the module's bytecode; only its digest reaches the cache.
//
// The cache speeds builds up and never fails one: a lookup that fails is
// compiled as a miss and a result that cannot be stored is a warning.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/object/ObjectCompiler.h"
#include "ZADO/codegen/object/ModuleSplitting.h"
#include "ZADO/codegen/object/TempOutputs.h"

#include "ZADO/support/async/CPUDevice.h"
#include "ZADO/support/cache/CacheKey.h"
#include "ZADO/support/cache/CacheLog.h"
#include "ZADO/support/cache/CachedTransform.h"
#include "ZADO/support/cache/CompilationCache.h"
#include "ZADO/support/host/Process.h"
#include "ZADO/support/profiling/Profiler.h"

#include "mlir/IR/AsmState.h"
#include "mlir/IR/BuiltinOps.h"
#include "llvm/ADT/ScopeExit.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/xxhash.h"
#include "llvm/Target/TargetMachine.h"
#include "llvm/TargetParser/Triple.h"

#include <memory>
#include <optional>
#include <utility>

using namespace V;
using namespace V::ZADO;

void V::ZADO::printTargetKeyFields(llvm::raw_ostream &os,
                                   const CompilationOptions &options) {
  // Without these an object compiled for another CPU or code model would be
  // reused.
  os << "triple=" << options.targetTriple << ", cpu=" << options.targetCPU
     << ", features=" << options.targetFeatures << ", codeModel=";
  if (options.codeModel)
    os << *options.codeModel;
  os << ", largeDataThreshold=";
  if (options.largeDataThreshold)
    os << *options.largeDataThreshold;
}

void ObjectCompiler::printArchiveKeyHeader(llvm::raw_ostream &os,
                                           bool emitAssembly) const {
  os << "emitArchive(";
  options.print(os);
  os << ", isJIT=" << isJIT
     << ", enableLLVMPerFunctionSplitting=" << options.enableLLVMPerFunctionSplitting
     << ", emitAssembly=" << emitAssembly << ", relocModel=" << options.relocModel
     << ", verboseOutput=" << options.verboseOutput;
  // The module names library files only by path: without their digests an
  // object compiled against another library version would be reused.
  os << ", ";
  printTargetKeyFields(os, options);
  os << ", bitcodeLibs=[";
  for (const auto &[used, library] : bitcodeLibraries) {
    auto path = llvm::dyn_cast<mlir::StringAttr>(library);
    if (!path)
      continue;
    os << path.getValue() << ':';
    llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> file =
        llvm::MemoryBuffer::getFile(path.getValue(), /*IsText=*/false,
                                    /*RequiresNullTerminator=*/false);
    if (!file) {
      os << "missing;";
      continue;
    }
    llvm::StringRef bytes = (*file)->getBuffer();
    llvm::XXH128_hash_t digest = llvm::xxh3_128bits(llvm::ArrayRef<uint8_t>(
        reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()));
    os << formatCacheKeyDigest(digest.low64, digest.high64) << ';';
  }
  os << "])";
}

//===----------------------------------------------------------------------===//
// Waiting for asynchronous values
//===----------------------------------------------------------------------===//

/// Blocks until \p value is available and returns its error text, if any.
static std::optional<std::string> awaitError(const AsyncValueRef &value) {
  awaitAsyncValues({value.get()});
  if (AsyncErrorRecord *error = value->getErrorIfAny())
    return error->getMessage().str();
  return std::nullopt;
}

//===----------------------------------------------------------------------===//
// The archive compilation
//===----------------------------------------------------------------------===//

/// Regenerates the assembly of an archive's module (already in the `llvm`
/// dialect) and saves it with the extension ".s".
static ErrorOrSuccess compileModuleForArchive(ObjectCompiler &compiler,
                                              mlir::ModuleOp module) {
  LLVMModuleAndContext unit;
  ErrorOrSuccess translated = unit.produceModule(
      [&](llvm::LLVMContext &context) -> ErrorOr<std::unique_ptr<llvm::Module>> {
        std::unique_ptr<llvm::Module> llvmModule =
            translateToLLVMIR(module, context, compiler.getOptions());
        if (!llvmModule)
          return ErrorOrSuccess::staticError("translate module to LLVMIR failed");
        return llvmModule;
      });
  if (translated.isError())
    return ErrorOrSuccess(
        "failed to lower module to LLVM IR for archive compilation, " +
        translated.getMessage());
  ErrorOr<std::unique_ptr<llvm::TargetMachine>> machine =
      createTargetMachine(compiler.getOptions(), compiler.getIsJIT());
  if (machine.isError())
    return machine.takeError();
  // The regenerated functions are the archive's own, not duplicates.
  {
    std::lock_guard<std::mutex> lock(compiler.definedSymbolsLock);
    compiler.definedSymbols.clear();
  }
  ErrorOr<RCRef<Buffer>> assembly =
      compileModuleToBuffer(compiler, std::move(unit), **machine, true);
  if (assembly.isError())
    return assembly.takeError();
  if (!saveTempFile(compiler.getOptions().intermediateOutputPrefix, ".s",
                    (*assembly)->getBytes()))
    return ErrorOrSuccess::staticError("failed to save asm to saveTempsPrefix");
  return ErrorOrSuccess::success();
}

/// Lowers, links and code-generates \p module, by the machine of \p ahead
/// (not asked for before) when the module is generated whole; erases the
/// module when it is no longer needed.
static ErrorOr<RCRef<Buffer>> compileArchive(ObjectCompiler &compiler,
                                             mlir::OwningOpRef<mlir::ModuleOp> module,
                                             bool emitAssembly,
                                             FirstComerMachine &ahead) {
  const CompilationOptions &options = compiler.getOptions();
  LLVMModuleAndContext unit;
  ErrorOrSuccess lowered = runLowerToLLVMDialect(compiler, *module);
  // Waited for before any piece's machine is made: what LLVM prints while
  // making a machine (features it does not know) comes in the same order.
  FirstComerMachine::Machine &made = ahead.get();
  if (made.isError())
    return made.takeError();
  llvm::TargetMachine &machine = **made;
  if (lowered.isSuccess() && canCompileDialectModuleInPieces(compiler, emitAssembly)) {
    // A large module is translated piece by piece on the workers that
    // generate the pieces' code; a small one, or one the cut leaves whole,
    // goes on below.
    std::optional<ErrorOr<RCRef<Buffer>>> pieces =
        compileDialectModuleInPieces(compiler, *module);
    if (pieces)
      return std::move(*pieces);
  }
  // The module is generated whole by \p machine: a worker builds its
  // subtarget meanwhile, which the first function would build on this
  // thread after the translation. The machine is left to the worker until
  // then, and never destroyed under it. The value belongs to no device, so
  // the worker wakes this thread itself: a waiter of a device's value is a
  // task of its own, queued behind the lowered module's erasure that this
  // thread hands to the workers after the translation.
  std::optional<AsyncValueRef> subtargetBuilt;
  if (lowered.isSuccess() && compiler.getCPUDevice())
    subtargetBuilt = VLRT::runProducing<bool>(
        compiler.getCPUDevice(),
        [&machine, target = getFunctionTarget(*module)](AsyncValue &built) {
          buildDefaultSubtarget(machine, target);
          built.emplace<bool>(true);
        },
        VLRT::Waiters::ByProducer);
  auto awaitSubtarget = [&] {
    if (subtargetBuilt)
      awaitAsyncValues({*std::exchange(subtargetBuilt, std::nullopt)});
  };
  llvm::scope_exit awaitOnReturn(awaitSubtarget);
  if (lowered.isSuccess())
    lowered = unit.produceModule([&](llvm::LLVMContext &context) {
      return translateLoweredModule(compiler, context, *module);
    });
  if (lowered.isError())
    return ErrorOrSuccess(
        "failed to lower module to LLVM IR for archive compilation, " +
        lowered.getMessage());
  if (loadBitcodeLibraries(module->getLoc(), *unit.module, options,
                           compiler.bitcodeLibraries)
          .isError())
    return ErrorOrSuccess::staticError("failed to link bitcode libraries");
  bool regenerateAssembly =
      !options.intermediateOutputPrefix.empty() && !emitAssembly;
  // Nothing reads the lowered module once it is translated: it is erased
  // while its code is generated.
  if (!regenerateAssembly)
    compiler.destroyOnWorker([module = std::move(module)]() mutable {
      module = nullptr;
      releaseFreeHeapPages();
    });
  // The lowering's garbage, much of it in the heaps of the workers that ran
  // its function passes, is not kept beside the machine code.
  releaseFreeHeapPages();

  awaitSubtarget();
  ErrorOr<RCRef<Buffer>> code =
      compileModuleParts(compiler, std::move(unit), emitAssembly, &machine);
  if (code.isError())
    return code;

  if (emitAssembly &&
      !saveTempFile(options.intermediateOutputPrefix,
                    assemblyExtension(llvm::Triple(options.targetTriple)),
                    (*code)->getBytes()))
    return ErrorOrSuccess::staticError("failed to save asm to saveTempsPrefix");
  if (regenerateAssembly) {
    ErrorOrSuccess saved = compileModuleForArchive(compiler, *module);
    if (saved.isError())
      return saved;
  }
  return code;
}

//===----------------------------------------------------------------------===//
// emitArchive
//===----------------------------------------------------------------------===//

/// Waits for \p inserted and reports its failure; true when it failed. The
/// archive exists; a cache that cannot keep it costs the next build a
/// recompilation, never this one.
static bool reportArchiveStore(const AsyncValueRef &inserted) {
  std::optional<std::string> error = awaitError(inserted);
  if (!error)
    return false;
  llvm::errs() << "warning: the compilation result could not be stored in "
                  "the compilation cache: "
               << *error << "\n";
  cacheLog("zelk") << "emitArchive: insertion failed: " << *error << "\n";
  return true;
}

/// Whether \p bytecode is what writing \p module gives now, or what writing
/// the module \p bytecode holds gives (writing a module read from bytecode
/// need not give its bytes again): a module changed after its bytecode was
/// taken would be keyed as it was.
[[maybe_unused]] static bool isModuleBytecode(mlir::ModuleOp module,
                                              llvm::StringRef bytecode) {
  std::string fresh;
  llvm::raw_string_ostream os(fresh);
  if (mlir::failed(writeModuleBytecode(module, os)))
    return false;
  if (fresh == bytecode)
    return true;
  mlir::ParserConfig config(module->getContext());
  mlir::OwningOpRef<mlir::Operation *> read(parseSingleTopLevelOp(
      llvm::MemoryBufferRef(bytecode, "module bytecode"), config));
  std::string again;
  llvm::raw_string_ostream againStream(again);
  return read && mlir::succeeded(writeModuleBytecode(read.get(), againStream)) &&
         fresh == again;
}

/// The digest of the archive key of \p module, whose bytecode is \p bytecode
/// when given.
static ErrorOr<std::string> computeArchiveDigest(ObjectCompiler &compiler,
                                                 mlir::ModuleOp module,
                                                 bool emitAssembly,
                                                 const Buffer *bytecode) {
  ProfileRegion keyRegion("Cache key");
  XXH3HashingOStream key;
  compiler.printArchiveKeyHeader(key, emitAssembly);
  if (bytecode)
    key << bytecode->getBytes();
  else if (mlir::failed(writeModuleBytecode(module, key)))
    return ErrorOrSuccess::staticError("failed to write bytecode file");
  return formatCacheKeyDigest(key);
}

/// The archive stored under \p digest, if any. The build waits for the
/// answer: the lookup (a memory layer, then a file) runs here rather than as
/// a task of the device, which would only add a hand-over to a worker and
/// back.
static OptionalBuffer findArchive(CacheChainHolder &holder, llvm::StringRef digest,
                                  std::string *cacheKey) {
  ErrorOrValue<OptionalBuffer> found = holder.chain->findThroughChain(digest);
  if (found.isError()) {
    std::string error = found.getMessage().str();
    llvm::errs() << "warning: the compilation cache could not be read: " << error
                 << "\n";
    cacheLog("zelk") << "emitArchive: lookup failed: " << error << "\n";
  } else if (OptionalBuffer &hit = *found) {
    cacheLog("zelk") << "emitArchive: cache hit " << digest << "\n";
    if (cacheKey)
      *cacheKey = digest.str();
    return std::move(hit);
  }
  cacheLog("zelk") << "emitArchive: cache miss " << digest << "\n";
  if (cacheKey)
    cacheKey->clear();
  return {};
}

ErrorOr<RCRef<Buffer>>
V::ZADO::emitArchive(ObjectCompiler &compiler,
                     mlir::OwningOpRef<mlir::ModuleOp> &moduleRef,
                     bool emitAssembly, std::string *cacheKey,
                     StoredModuleBytecode moduleBytecode,
                     AsyncValueRef *pendingStore) {
  assert(!(cacheKey && pendingStore) &&
         "the key of a stored result is known once the insertion is done");
  ProfileRegion region("Object code");
  // A triple of no target fails here, before anything is lowered; the
  // machine itself is made beside the lowering.
  if (ErrorOrSuccess found = checkTargetMachineTarget(compiler.getOptions());
      found.isError())
    return found;
  // The machine is made on a worker while the module is lowered, which does
  // not need it: made first here, it held back the lowering and with it
  // every object (and a module cut into pieces never uses it). When the
  // worker has not begun by the time the machine is wanted (queued behind
  // the cache's store, say), this thread makes it rather than wait.
  auto machine = std::make_shared<FirstComerMachine>(
      [&options = compiler.getOptions(), isJIT = compiler.getIsJIT()] {
        return createTargetMachine(options, isJIT);
      });
  FirstComerMachine::makeAhead(machine, compiler.getCPUDevice());
  // The worker reads the compiler's options: whichever way this returns (a
  // cache hit among them), a making it has not begun is called off and one
  // it has begun is waited for.
  llvm::scope_exit cancelOnReturn([&] { machine->cancel(); });

  mlir::OwningOpRef<mlir::ModuleOp> module = std::move(moduleRef);
  RCRef<CacheChainHolder> holder = RCRef<CacheChainHolder>::adopt(
      new CacheChainHolder(RCRef<CacheBackend>::share(compiler.getTransformCache())));

  // While the module's bytes are still being written, the compilation
  // consumes the module first: the same key means the same module, so a
  // hit's archive is the one this compilation gives. Otherwise the key
  // material is hashed as it is written: only its digest is looked up and
  // stored, and the module's bytes need not be held.
  const Buffer *bytecode = moduleBytecode.bytes;
  std::optional<ErrorOr<RCRef<Buffer>>> compiled;
  if (AsyncValue *pending = moduleBytecode.pending) {
    assert([&] {
      awaitAsyncValues({pending});
      std::string fresh;
      llvm::raw_string_ostream os(fresh);
      return pending->isError() ||
             (mlir::succeeded(writeModuleBytecode(*module, os)) &&
              fresh == pending->get<RCRef<Buffer>>()->getBytes());
    }() && "the module's copy does not write as the module");
    compiled = compileArchive(compiler, std::move(module), emitAssembly, *machine);
    awaitAsyncValues({pending});
    if (pending->isError())
      return std::move(*compiled);
    bytecode = pending->get<RCRef<Buffer>>().get();
  } else {
    assert((!bytecode || isModuleBytecode(*module, bytecode->getBytes())) &&
           "the module changed after its bytecode was taken");
  }
  // Without bytes the module, which is then still here, is written.
  ErrorOr<std::string> key =
      computeArchiveDigest(compiler, module.get(), emitAssembly, bytecode);
  if (key.isError())
    return key.takeError();
  std::string digest = std::move(*key);
  if (OptionalBuffer hit = findArchive(*holder, digest, cacheKey))
    return RCRef<Buffer>(std::move(*hit));
  if (!compiled)
    compiled = compileArchive(compiler, std::move(module), emitAssembly, *machine);
  ErrorOr<RCRef<Buffer>> &archive = *compiled;
  if (archive.isError())
    return ErrorOrSuccess(llvm::Twine(archive.getMessage()));

  VLRT::CPUDevice *device = compiler.getCPUDevice();
  AsyncValueRef inserted =
      cacheInsertWithKey(*holder, device, digest, *archive, std::nullopt);
  if (pendingStore) {
    *pendingStore = std::move(inserted);
    return std::move(archive);
  }
  if (!reportArchiveStore(inserted) && cacheKey)
    *cacheKey = digest;
  return std::move(archive);
}

void V::ZADO::finishArchiveStore(AsyncValueRef &pending) {
  if (!pending)
    return;
  reportArchiveStore(pending);
  pending.reset();
}
