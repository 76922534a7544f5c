//===- JIT.h - The in-process JIT of `zelk run` -----------------*- C++ -*-===//
//
// `zelk run` executes the compiled program inside the compiler process. The
// JIT links the program's object with JITLink, resolving its external
// symbols through the compiler runtime and the user's shared libraries
// ("$compilerrt-lib") and the MLIR C API that the executable exports
// ("$mlirc-lib"); every symbol of the compiler's own process
// ("$platform-stdlib") takes part only in lookups made through the JIT.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_CODEGEN_OBJECT_JIT_H
#define ZADO_CODEGEN_OBJECT_JIT_H

#include "ZADO/support/async/Buffer.h"
#include "ZADO/support/cli/CompilationOptions.h"
#include "ZADO/support/async/ErrorOr.h"

#include "llvm/ADT/FunctionExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringSet.h"
#include "llvm/ExecutionEngine/Orc/Core.h"
#include "llvm/IR/DataLayout.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace llvm {
class TargetMachine;
class Triple;
namespace orc {
class ExecutorProcessControl;
class ObjectLinkingLayer;
} // namespace orc
} // namespace llvm

namespace V::ZADO {

struct JITOptions {
  bool enableDebuggerSupport = false;
  bool enablePerfSupport = false;
  /// "$platform-stdlib" resolves nothing.
  bool noProcessSymbols = false;
  std::unique_ptr<llvm::orc::ExecutorProcessControl> executor;
  /// Loaded into "$compilerrt-lib" before the compiler runtime.
  llvm::SmallVector<std::string, 3> sharedLibraries;
};

using OnNewJITDylib =
    llvm::unique_function<ErrorOrSuccess(llvm::StringRef, llvm::orc::JITDylib &)>;

/// A way code enters the JIT.
class ZADOJITLayer {
public:
  ZADOJITLayer(llvm::orc::ExecutionSession &session,
               const llvm::DataLayout &dataLayout, OnNewJITDylib onNewJITDylib,
               uint32_t kind)
      : executionSession(session), dataLayout(dataLayout),
        onNewJITDylib(std::move(onNewJITDylib)), kind(kind) {}
  virtual ~ZADOJITLayer();

  uint32_t getKind() const { return kind; }
  /// The JITDylib \p name, made and registered when it does not exist.
  ErrorOr<llvm::orc::JITDylib *> getOrCreateJITDylib(llvm::StringRef name);

  /// An error the layer recorded; a failed lookup reports it with its own.
  std::optional<std::string> lastError;

protected:
  llvm::orc::ExecutionSession &executionSession;
  const llvm::DataLayout &dataLayout;
  OnNewJITDylib onNewJITDylib;
  uint32_t kind;
};

/// Adds relocatable objects without copying them: each is linked when one
/// of its symbols is first looked up.
class StaticArchiveLayer final : public ZADOJITLayer {
public:
  static constexpr uint32_t Kind = 0;
  StaticArchiveLayer(llvm::orc::ObjectLinkingLayer &objectLayer,
                     llvm::orc::ExecutionSession &session,
                     const llvm::DataLayout &dataLayout, OnNewJITDylib onNewJITDylib)
      : ZADOJITLayer(session, dataLayout, std::move(onNewJITDylib), Kind),
        objectLayer(objectLayer) {}
  ~StaticArchiveLayer() override;

  ErrorOrSuccess addStaticArchive(llvm::StringRef name, RCRef<Buffer> object);

private:
  llvm::orc::ObjectLinkingLayer &objectLayer;
  /// The materialisation units point into these bytes.
  llvm::SmallVector<RCRef<Buffer>, 6> retainedBuffers;
};

class ZADOJIT {
public:
  static ErrorOr<std::unique_ptr<ZADOJIT>>
  create(JITOptions options, const llvm::TargetMachine &targetMachine);
  ~ZADOJIT();

  ErrorOrSuccess registerJITDylib(llvm::StringRef name, llvm::orc::JITDylib &dylib);
  /// \p name through the JIT's whole search order.
  ErrorOr<uint64_t> lookup(llvm::StringRef name);
  /// Looks \p name up in the JITDylib \p dylibName alone and calls
  /// \p callback with its address. A program's entry point is found in the
  /// program's own code, never in the compiler's process.
  ErrorOrSuccess
  lookupAndCall(llvm::StringRef dylibName, llvm::StringRef name,
                llvm::function_ref<ErrorOrSuccess(uint64_t)> callback);
  /// Ends the session; runs once, before destruction.
  void shutDownJITPlatform();

  /// The first layer of \p kind, or null.
  ZADOJITLayer *findLayer(uint32_t kind);
  llvm::orc::ExecutionSession &getExecutionSession() { return *executionSession; }
  std::mutex &getMutex() { return mutex; }

private:
  ZADOJIT(std::unique_ptr<llvm::orc::ExecutionSession> session,
          const llvm::DataLayout &dataLayout);
  ErrorOrSuccess setUp(JITOptions &options, const llvm::TargetMachine &targetMachine,
                       std::unique_ptr<llvm::jitlink::JITLinkMemoryManager> memory);
  /// Registers linked code that carries debug information with debuggers.
  ErrorOrSuccess addDebuggerSupport(llvm::orc::JITDylib &platform,
                                    const llvm::Triple &triple);
  ErrorOrSuccess loadRuntimeLibraries(JITOptions &options);
  ErrorOr<uint64_t> lookupIn(const llvm::orc::JITDylibSearchOrder &order,
                             llvm::StringRef name);

  std::unique_ptr<llvm::orc::ExecutionSession> executionSession;
  std::unique_ptr<llvm::orc::ObjectLinkingLayer> objectLayer;
  std::mutex mutex;
  llvm::SmallVector<std::unique_ptr<ZADOJITLayer>, 2> layers;
  llvm::StringSet<> dylibNames;
  llvm::orc::JITDylibSearchOrder searchOrder;
  llvm::DataLayout dataLayout;
  bool shutDown = false;
};

/// The JIT of `zelk run`, with a target machine made from \p options.
ErrorOr<std::unique_ptr<ZADOJIT>>
createJITSessionForRun(const CompilationOptions &options, JITOptions jitOptions,
                       bool isJIT);

/// Adds \p object to "exec" (unless "exec" exists), looks `main` up there
/// and calls it with \p arguments. A non-zero result or a crash is an error.
ErrorOrSuccess runMainInJIT(ZADOJIT &jit, RCRef<Buffer> object,
                            llvm::ArrayRef<std::string> arguments);

} // namespace V::ZADO

#endif // ZADO_CODEGEN_OBJECT_JIT_H
