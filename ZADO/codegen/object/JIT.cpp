//===- JIT.cpp - The in-process JIT of `zelk run` -------------------------===//
//
// An ORC execution session over the current process with a JITLink object
// layer, three fixed JITDylibs and the static-archive layer through which
// `run` adds its program. Tasks run in place, so linking happens on the
// thread that looks a symbol up. On request the code is registered with
// debuggers (ELF and Mach-O objects) and with perf (a jitdump file).
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/object/JIT.h"
#include "ZADO/codegen/object/ObjectCompiler.h"

#include "ZADO/codegen/pipeline/Sanitizers.h"
#include "ZADO/support/config/Config.h"
#include "ZADO/support/config/InstallConfig.h"
#include "ZADO/support/host/CrashHandler.h"

#include "llvm/ExecutionEngine/JITLink/JITLinkMemoryManager.h"
#include "llvm/ExecutionEngine/Orc/Debugging/DebugInfoSupport.h"
#include "llvm/ExecutionEngine/Orc/Debugging/DebuggerSupportPlugin.h"
#include "llvm/ExecutionEngine/Orc/Debugging/ELFDebugObjectPlugin.h"
#include "llvm/ExecutionEngine/Orc/Debugging/PerfSupportPlugin.h"
#include "llvm/ExecutionEngine/Orc/AbsoluteSymbols.h"
#include "llvm/ExecutionEngine/Orc/EPCDynamicLibrarySearchGenerator.h"
#include "llvm/ExecutionEngine/Orc/ExecutionUtils.h"
#include "llvm/ExecutionEngine/Orc/MapperJITLinkMemoryManager.h"
#include "llvm/ExecutionEngine/Orc/MemoryMapper.h"
#include "llvm/ExecutionEngine/Orc/ObjectFileInterface.h"
#include "llvm/ExecutionEngine/Orc/ObjectLinkingLayer.h"
#include "llvm/ExecutionEngine/Orc/SelfExecutorProcessControl.h"
#include "llvm/ExecutionEngine/Orc/TargetProcess/JITLoaderGDB.h"
#include "llvm/ExecutionEngine/Orc/TargetProcess/JITLoaderPerf.h"
#include "llvm/ExecutionEngine/Orc/TaskDispatch.h"
#include "llvm/IR/Mangler.h"
#include "llvm/Support/CrashRecoveryContext.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Process.h"
#include "llvm/Target/TargetMachine.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define ZELK_LEAK_SANITIZER 1
#endif
#endif

using namespace V;
using namespace V::ZADO;
namespace orc = llvm::orc;

static constexpr llvm::StringLiteral kPlatformStdlib = "$platform-stdlib";
static constexpr llvm::StringLiteral kCompilerRTLib = "$compilerrt-lib";
static constexpr llvm::StringLiteral kMLIRCLib = "$mlirc-lib";
static constexpr llvm::StringLiteral kProgramDylib = "exec";

//===----------------------------------------------------------------------===//
// Layers
//===----------------------------------------------------------------------===//

ZADOJITLayer::~ZADOJITLayer() = default;

ErrorOr<orc::JITDylib *> ZADOJITLayer::getOrCreateJITDylib(llvm::StringRef name) {
  if (orc::JITDylib *existing = executionSession.getJITDylibByName(name))
    return existing;
  llvm::Expected<orc::JITDylib &> created = executionSession.createJITDylib(name.str());
  if (!created)
    return ErrorOrSuccess::fromFailure(created.takeError());
  ErrorOrSuccess registered = onNewJITDylib(name, *created);
  if (registered.isError())
    return registered;
  return &*created;
}

namespace {
/// One object of the static-archive layer: its symbols are known up front,
/// its bytes go to JITLink when one of them is first looked up.
class StaticArchiveObjectMaterializationUnit final
    : public orc::MaterializationUnit {
public:
  StaticArchiveObjectMaterializationUnit(Interface interface,
                                         llvm::MemoryBufferRef objectBuffer,
                                         orc::ObjectLinkingLayer &objectLayer)
      : MaterializationUnit(std::move(interface)), objectBuffer(objectBuffer),
        objectLayer(objectLayer) {}

  llvm::StringRef getName() const override {
    return "ZADO::StaticArchiveObjectMaterializationUnit";
  }

  void materialize(std::unique_ptr<orc::MaterializationResponsibility> r) override {
    objectLayer.emit(std::move(r), llvm::MemoryBuffer::getMemBuffer(
                                       objectBuffer, /*RequiresNullTerminator=*/false));
  }

private:
  void discard(const orc::JITDylib &, const orc::SymbolStringPtr &) override {}

  llvm::MemoryBufferRef objectBuffer;
  orc::ObjectLinkingLayer &objectLayer;
};
} // namespace

StaticArchiveLayer::~StaticArchiveLayer() = default;

ErrorOrSuccess StaticArchiveLayer::addStaticArchive(llvm::StringRef name,
                                                    RCRef<Buffer> object) {
  ErrorOr<orc::JITDylib *> dylib = getOrCreateJITDylib(name);
  if (dylib.isError())
    return dylib.takeError();
  retainedBuffers.push_back(object);
  llvm::MemoryBufferRef bytes = object->getMemBufferRef();
  llvm::Expected<orc::MaterializationUnit::Interface> interface =
      orc::getObjectFileInterface(executionSession, bytes);
  if (!interface)
    return ErrorOrSuccess::fromFailure(interface.takeError());
  if (interface->SymbolFlags.empty())
    return ErrorOrSuccess::success();
  auto unit = std::make_unique<StaticArchiveObjectMaterializationUnit>(
      std::move(*interface), bytes, objectLayer);
  return ErrorOrSuccess::fromError((*dylib)->define(std::move(unit)));
}

//===----------------------------------------------------------------------===//
// perf records
//===----------------------------------------------------------------------===//

/// LLVM 22's perf record writer prints "Writing unwind record ..." to
/// standard error for every object whose unwind record it writes (through
/// dbgs(), which a release LLVM makes errs()), and nothing turns that off.
/// The perf plug-in hands its records to this function instead: while
/// LLVM's writer runs, standard error goes to an anonymous file, and what
/// landed there is passed on afterwards without those lines, so the jitdump
/// keeps its unwind records and nothing else written meanwhile is lost.
/// Records are written on the thread that links, under the JIT's lock.
static llvm::orc::shared::CWrapperFunctionBuffer
registerPerfRecordsQuietly(const char *data, size_t size) {
  std::fflush(stderr);
  int held = ::memfd_create("zelk-perf-records", MFD_CLOEXEC);
  int saved = held < 0 ? -1 : ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (saved < 0 || ::dup2(held, STDERR_FILENO) < 0) {
    if (saved >= 0)
      ::close(saved);
    if (held >= 0)
      ::close(held);
    return llvm_orc_registerJITLoaderPerfImpl(data, size);
  }
  llvm::orc::shared::CWrapperFunctionBuffer result =
      llvm_orc_registerJITLoaderPerfImpl(data, size);
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);

  std::string text;
  char chunk[4096];
  ::lseek(held, 0, SEEK_SET);
  for (ssize_t got; (got = ::read(held, chunk, sizeof(chunk))) != 0;) {
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      break;
    text.append(chunk, static_cast<size_t>(got));
  }
  ::close(held);
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    llvm::StringRef line(text.data() + start, end - start);
    if (!line.starts_with("Writing unwind record "))
      llvm::errs() << line;
    start = end;
  }
  return result;
}

//===----------------------------------------------------------------------===//
// Debugger registrations
//===----------------------------------------------------------------------===//

// The GDB JIT interface of this process; LLVM's debug-object plug-ins add
// entries to it and never take them out.
extern "C" jit_descriptor __jit_debug_descriptor;
extern "C" void __jit_debug_register_code();

namespace {
/// Takes the entries that linking added to the GDB JIT interface out again
/// when their code's resources are removed, at the latest when the session
/// ends: the objects they point to are freed with the code, and a debugger
/// that attaches later would read freed memory. Added to the object layer
/// before the debug-object plug-ins, it is told of a removal while the
/// objects still exist. Links and removals happen on the session's one
/// thread, so the interface is not raced.
class DebuggerRegistrationRemoval final : public orc::ObjectLinkingLayer::Plugin {
public:
  DebuggerRegistrationRemoval() { (void)takeNewEntries(); }

  llvm::Error notifyEmitted(orc::MaterializationResponsibility &responsibility) override {
    llvm::SmallVector<jit_code_entry *> added = takeNewEntries();
    if (added.empty())
      return llvm::Error::success();
    return responsibility.withResourceKeyDo([&](orc::ResourceKey key) {
      llvm::append_range(entries[key], added);
    });
  }

  llvm::Error notifyFailed(orc::MaterializationResponsibility &) override {
    return llvm::Error::success();
  }

  llvm::Error notifyRemovingResources(orc::JITDylib &, orc::ResourceKey key) override {
    auto found = entries.find(key);
    if (found == entries.end())
      return llvm::Error::success();
    for (jit_code_entry *entry : found->second)
      unregister(entry);
    entries.erase(found);
    return llvm::Error::success();
  }

  void notifyTransferringResources(orc::JITDylib &, orc::ResourceKey destination,
                                   orc::ResourceKey source) override {
    auto found = entries.find(source);
    if (found == entries.end())
      return;
    llvm::append_range(entries[destination], found->second);
    entries.erase(found);
  }

private:
  /// The entries added since the last look. LLVM's registration puts each
  /// new entry at the head of the list, so they are the ones before the head
  /// seen then; one look costs what it finds, not the whole list.
  llvm::SmallVector<jit_code_entry *> takeNewEntries() {
    llvm::SmallVector<jit_code_entry *> added;
    for (jit_code_entry *entry = __jit_debug_descriptor.first_entry;
         entry && entry != lastHead; entry = entry->next_entry)
      added.push_back(entry);
    lastHead = __jit_debug_descriptor.first_entry;
    return added;
  }

  /// The interface's own protocol: unlink the entry, name it as the one
  /// that changed and call the function debuggers stop in.
  void unregister(jit_code_entry *entry) {
    if (entry->prev_entry)
      entry->prev_entry->next_entry = entry->next_entry;
    else
      __jit_debug_descriptor.first_entry = entry->next_entry;
    if (entry->next_entry)
      entry->next_entry->prev_entry = entry->prev_entry;
    __jit_debug_descriptor.relevant_entry = entry;
    __jit_debug_descriptor.action_flag = JIT_UNREGISTER_FN;
    __jit_debug_register_code();
    __jit_debug_descriptor.relevant_entry = nullptr;
    __jit_debug_descriptor.action_flag = JIT_NOACTION;
    // The entry after a removed head was seen with it: every entry before it
    // is still one added since.
    if (entry == lastHead)
      lastHead = entry->next_entry;
    // LLVM made the entry with `new`.
    delete entry;
  }

  /// The head of the list at the last look.
  jit_code_entry *lastHead = nullptr;
  llvm::DenseMap<orc::ResourceKey, llvm::SmallVector<jit_code_entry *>> entries;
};
} // namespace

//===----------------------------------------------------------------------===//
// The JIT
//===----------------------------------------------------------------------===//

ZADOJIT::ZADOJIT(std::unique_ptr<orc::ExecutionSession> session,
                 const llvm::DataLayout &dataLayout)
    : executionSession(std::move(session)), dataLayout(dataLayout) {}

ZADOJIT::~ZADOJIT() { shutDownJITPlatform(); }

ErrorOr<std::unique_ptr<ZADOJIT>>
ZADOJIT::create(JITOptions options, const llvm::TargetMachine &targetMachine) {
  llvm::Expected<std::unique_ptr<orc::MapperJITLinkMemoryManager>> memory =
      orc::MapperJITLinkMemoryManager::CreateWithMapper<orc::InProcessMemoryMapper>(
          64 * 1024 * 1024);
  if (!memory)
    return ErrorOrSuccess::fromFailure(memory.takeError());

  std::unique_ptr<orc::ExecutorProcessControl> executor = std::move(options.executor);
  if (!executor) {
    llvm::Expected<unsigned> pageSize = llvm::sys::Process::getPageSize();
    if (!pageSize)
      return ErrorOrSuccess::fromFailure(pageSize.takeError());
    // The executor owns a second memory manager only for its own use; the
    // object layer links into the mapper-based one.
    executor = std::make_unique<orc::SelfExecutorProcessControl>(
        std::make_shared<orc::SymbolStringPool>(),
        std::make_unique<orc::InPlaceTaskDispatcher>(),
        targetMachine.getTargetTriple(), *pageSize,
        std::make_unique<llvm::jitlink::InProcessMemoryManager>(*pageSize));
  }
  auto session = std::make_unique<orc::ExecutionSession>(std::move(executor));
  std::unique_ptr<ZADOJIT> jit(
      new ZADOJIT(std::move(session), targetMachine.createDataLayout()));
  ErrorOrSuccess setUp = jit->setUp(options, targetMachine, std::move(*memory));
  if (setUp.isError())
    return setUp;

  ZADOJIT *self = jit.get();
  jit->layers.push_back(std::make_unique<StaticArchiveLayer>(
      *jit->objectLayer, *jit->executionSession, jit->dataLayout,
      [self](llvm::StringRef name, orc::JITDylib &dylib) {
        return self->registerJITDylib(name, dylib);
      }));
  return jit;
}

ErrorOrSuccess
ZADOJIT::setUp(JITOptions &options, const llvm::TargetMachine &targetMachine,
               std::unique_ptr<llvm::jitlink::JITLinkMemoryManager> memory) {
  orc::ExecutionSession &session = *executionSession;
  objectLayer = std::make_unique<orc::ObjectLinkingLayer>(session, std::move(memory));

  orc::JITDylib &platform = session.createBareJITDylib(kPlatformStdlib.str());
  if (!options.noProcessSymbols) {
    auto generator = orc::EPCDynamicLibrarySearchGenerator::GetForTargetProcess(session);
    if (!generator)
      return ErrorOrSuccess::fromFailure(generator.takeError());
    platform.addGenerator(std::move(*generator));
  }
  if (options.enableDebuggerSupport) {
    ErrorOrSuccess registered =
        addDebuggerSupport(platform, targetMachine.getTargetTriple());
    if (registered.isError())
      return registered;
  }
  if (options.enablePerfSupport) {
    // perf reads the code's symbols and line tables from the jitdump file
    // that these records go to; the DWARF sections must survive the
    // linker's dead-stripping for the line tables.
    objectLayer->addPlugin(std::make_unique<orc::DebugInfoPreservationPlugin>());
    objectLayer->addPlugin(std::make_unique<orc::PerfSupportPlugin>(
        session.getExecutorProcessControl(),
        orc::ExecutorAddr::fromPtr(&llvm_orc_registerJITLoaderPerfStart),
        orc::ExecutorAddr::fromPtr(&llvm_orc_registerJITLoaderPerfEnd),
        orc::ExecutorAddr::fromPtr(&registerPerfRecordsQuietly),
        /*EmitDebugInfo=*/true, /*EmitUnwindInfo=*/true));
  }
  (void)registerJITDylib(kPlatformStdlib, platform);
  return loadRuntimeLibraries(options);
}

ErrorOrSuccess ZADOJIT::addDebuggerSupport(orc::JITDylib &platform,
                                           const llvm::Triple &triple) {
  // Debuggers find JIT code through the GDB JIT interface of this process
  // (__jit_debug_register_code, __jit_debug_descriptor).
  orc::ExecutionSession &session = *executionSession;
  if (triple.isOSBinFormatELF() || triple.isOSBinFormatMachO())
    objectLayer->addPlugin(std::make_unique<DebuggerRegistrationRemoval>());
  if (triple.isOSBinFormatELF()) {
    llvm::Error error = llvm::Error::success();
    auto plugin = std::make_unique<orc::ELFDebugObjectPlugin>(
        session, /*RequireDebugSections=*/true, /*AutoRegisterCode=*/true, error);
    if (error)
      return ErrorOrSuccess::fromFailure(std::move(error));
    objectLayer->addPlugin(std::move(plugin));
    return ErrorOrSuccess::success();
  }
  if (triple.isOSBinFormatMachO()) {
    // The Mach-O plug-in registers the debug objects it builds through an
    // allocation action that it looks up in the platform JITDylib.
    orc::SymbolMap registration;
    registration[session.intern("_llvm_orc_registerJITLoaderGDBAllocAction")] = {
        orc::ExecutorAddr::fromPtr(&llvm_orc_registerJITLoaderGDBAllocAction),
        llvm::JITSymbolFlags::Exported};
    if (llvm::Error error = platform.define(orc::absoluteSymbols(std::move(registration))))
      return ErrorOrSuccess::fromFailure(std::move(error));
    llvm::Expected<std::unique_ptr<orc::GDBJITDebugInfoRegistrationPlugin>> plugin =
        orc::GDBJITDebugInfoRegistrationPlugin::Create(session, platform, triple);
    if (!plugin)
      return ErrorOrSuccess::fromFailure(plugin.takeError());
    objectLayer->addPlugin(std::move(*plugin));
  }
  return ErrorOrSuccess::success();
}

ErrorOrSuccess ZADOJIT::loadRuntimeLibraries(JITOptions &options) {
  orc::ExecutionSession &session = *executionSession;
  orc::JITDylib &mlirc = session.createBareJITDylib(kMLIRCLib.str());
  auto mlirGenerator = orc::EPCDynamicLibrarySearchGenerator::GetForTargetProcess(
      session, [](const orc::SymbolStringPtr &name) {
        llvm::StringRef text = *name;
        return text.starts_with("mlir") || text.starts_with("_mlir");
      });
  if (!mlirGenerator)
    return ErrorOrSuccess::fromFailure(mlirGenerator.takeError());
  mlirc.addGenerator(std::move(*mlirGenerator));

  ErrorOr<Config> config = loadConfig();
  if (config.isError())
    return config.takeError();
  std::string runtimePath = InstallConfig(*config).getCompilerRTPath();
  if (!llvm::sys::fs::exists(runtimePath))
    return ErrorOrSuccess("unable to locate compiler_rt " + runtimePath);

  orc::JITDylib &runtime = session.createBareJITDylib(kCompilerRTLib.str());
  llvm::SmallVector<std::string, 4> libraries(options.sharedLibraries.begin(),
                                              options.sharedLibraries.end());
  libraries.push_back(runtimePath);
  for (const std::string &path : libraries) {
    auto generator = orc::EPCDynamicLibrarySearchGenerator::Load(session, path.c_str());
    if (!generator)
      return ErrorOrSuccess("error '" + llvm::toString(generator.takeError()) +
                            "' while loading compiler runtime library from '" +
                            path + "'");
    runtime.addGenerator(std::move(*generator));
  }
  // Sanitized programs call the sanitizer runtime of the compiler's process.
  auto sanitizers = orc::DynamicLibrarySearchGenerator::GetForCurrentProcess(
      dataLayout.getGlobalPrefix(), [](const orc::SymbolStringPtr &name) {
        llvm::StringRef text = *name;
        return text.starts_with("__asan") || text.starts_with("__tsan");
      });
  if (!sanitizers)
    return ErrorOrSuccess::fromFailure(sanitizers.takeError());
  runtime.addGenerator(std::move(*sanitizers));
  return ErrorOrSuccess::success();
}

ErrorOrSuccess ZADOJIT::registerJITDylib(llvm::StringRef name,
                                         orc::JITDylib &dylib) {
  dylibNames.insert(name);
  if (name != kPlatformStdlib)
    for (llvm::StringRef library : {kCompilerRTLib, kMLIRCLib})
      if (orc::JITDylib *linked = executionSession->getJITDylibByName(library))
        dylib.addToLinkOrder(*linked,
                             orc::JITDylibLookupFlags::MatchExportedSymbolsOnly);
  searchOrder.insert(searchOrder.begin(),
                     {&dylib, orc::JITDylibLookupFlags::MatchAllSymbols});
  return ErrorOrSuccess::success();
}

ZADOJITLayer *ZADOJIT::findLayer(uint32_t kind) {
  for (std::unique_ptr<ZADOJITLayer> &layer : layers)
    if (layer->getKind() == kind)
      return layer.get();
  return nullptr;
}

ErrorOr<uint64_t> ZADOJIT::lookupIn(const orc::JITDylibSearchOrder &order,
                                    llvm::StringRef name) {
  std::string mangled;
  {
    llvm::raw_string_ostream os(mangled);
    llvm::Mangler::getNameWithPrefix(os, name, dataLayout);
  }
  llvm::Expected<orc::ExecutorSymbolDef> symbol =
      executionSession->lookup(order, executionSession->intern(mangled));
  if (symbol)
    return symbol->getAddress().getValue();
  std::string message = llvm::toString(symbol.takeError());
  for (std::unique_ptr<ZADOJITLayer> &layer : layers)
    if (layer->lastError) {
      message += " (from the layer: " + *layer->lastError + ")";
      layer->lastError.reset();
      break;
    }
  return ErrorOrSuccess(message);
}

ErrorOr<uint64_t> ZADOJIT::lookup(llvm::StringRef name) {
  return lookupIn(searchOrder, name);
}

ErrorOrSuccess
ZADOJIT::lookupAndCall(llvm::StringRef dylibName, llvm::StringRef name,
                       llvm::function_ref<ErrorOrSuccess(uint64_t)> callback) {
  orc::JITDylib *dylib = executionSession->getJITDylibByName(dylibName);
  if (!dylib)
    return ErrorOrSuccess("no JITDylib named '" + dylibName + "'");
  ErrorOr<uint64_t> address = lookupIn(
      {{dylib, orc::JITDylibLookupFlags::MatchExportedSymbolsOnly}}, name);
  if (address.isError())
    return address.takeError();
  return callback(*address);
}

void ZADOJIT::shutDownJITPlatform() {
  if (shutDown)
    return;
  shutDown = true;
  if (llvm::Error error = executionSession->endSession())
    executionSession->reportError(std::move(error));
  layers.clear();
}

//===----------------------------------------------------------------------===//
// `run`
//===----------------------------------------------------------------------===//

ErrorOr<std::unique_ptr<ZADOJIT>>
V::ZADO::createJITSessionForRun(const CompilationOptions &options,
                                JITOptions jitOptions, bool isJIT) {
  // Sanitized code needs its runtime in this process from the start.
  ErrorOrSuccess runtimes = checkSanitizerRuntimeInProcess(options.sanitizers);
  if (runtimes.isError())
    return runtimes;
  ErrorOr<std::unique_ptr<llvm::TargetMachine>> machine =
      createTargetMachine(options, isJIT);
  if (machine.isError())
    return machine.takeError();
  return ZADOJIT::create(std::move(jitOptions), **machine);
}

/// Calls the program's `main`. JIT-compiled code carries no function-type
/// signature for the sanitizers' indirect-call check to read before its entry
/// (reading it there can fault), so the check is left out of this one call.
__attribute__((no_sanitize("function"))) static int
callMain(uint64_t address, int argc, char **argv) {
  using MainFunction = int (*)(int, char **);
  return reinterpret_cast<MainFunction>(address)(argc, argv);
}

ErrorOrSuccess V::ZADO::runMainInJIT(ZADOJIT &jit, RCRef<Buffer> object,
                                     llvm::ArrayRef<std::string> arguments) {
  auto *layer = static_cast<StaticArchiveLayer *>(jit.findLayer(StaticArchiveLayer::Kind));
  if (!layer)
    return ErrorOrSuccess("could not find layer of type "
                          "V::ZADO::StaticArchiveLayer");
  {
    std::lock_guard<std::mutex> lock(jit.getMutex());
    if (!jit.getExecutionSession().getJITDylibByName(kProgramDylib)) {
      ErrorOrSuccess added = layer->addStaticArchive(kProgramDylib, std::move(object));
      if (added.isError())
        return added;
    }
  }

  llvm::SmallVector<char *> argv;
  for (const std::string &argument : arguments)
    argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);

  return jit.lookupAndCall(kProgramDylib, "main", [&](uint64_t address) {
    int result = 0;
    llvm::CrashRecoveryContext::Enable();
    // A program that overflows its stack faults with no stack left to
    // handle the signal on: recovery must run on the alternate stack.
    ensureAlternateSignalStack();
    runCrashHandlersOnAlternateStack();
    llvm::CrashRecoveryContext recovery;
    bool completed = recovery.RunSafely([&] {
#ifdef ZELK_LEAK_SANITIZER
      // What the program allocates is its own, also when it exits without
      // freeing it: the sanitizer build checks the compiler's leaks only.
      __lsan_disable();
#endif
      result = callMain(address, static_cast<int>(arguments.size()), argv.data());
#ifdef ZELK_LEAK_SANITIZER
      __lsan_enable();
#endif
    });
    if (!completed)
      return ErrorOrSuccess(
          "execution crashed\nTo get a symbolicated stack trace, compile your "
          "program using `zelk build` with debug info enabled (e.g., "
          "`-debug-level=line-tables`) and execute it separately.");
    if (result != 0)
      return ErrorOrSuccess("execution exited with a non-zero result: " +
                            llvm::Twine(result));
    return ErrorOrSuccess::success();
  });
}
