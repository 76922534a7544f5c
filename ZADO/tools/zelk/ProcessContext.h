//===- ProcessContext.h - Creating the process context of a command -------===//
//
// Every command body creates the process context before it does any work:
// the loaded configuration, the telemetry context, the options it was made
// with and, for the compiling commands, the CPU device whose workers run the
// compilation. At most one context exists in a process at a time.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TOOLS_ZELK_PROCESSCONTEXT_H
#define ZADO_TOOLS_ZELK_PROCESSCONTEXT_H

#include "ZADO/support/async/CPUDevice.h"
#include "ZADO/support/config/Config.h"
#include "ZADO/support/config/Context.h"
#include "ZADO/support/async/ErrorOr.h"

#include <optional>

namespace V {
namespace Telemetry {
class TelemetryContext;
} // namespace Telemetry

/// One reference to a process context; dropping the last one tears it down.
class ContextRef {
public:
  ContextRef() = default;
  /// Takes over the caller's reference.
  static ContextRef adopt(Context *context) {
    ContextRef ref;
    ref.context = context;
    return ref;
  }
  ContextRef(const ContextRef &other) : context(other.context) {
    if (context)
      context->retain();
  }
  ContextRef(ContextRef &&other) : context(std::exchange(other.context, nullptr)) {}
  ContextRef &operator=(ContextRef other) {
    std::swap(context, other.context);
    return *this;
  }
  ~ContextRef() {
    if (context)
      context->release();
  }
  Context *get() const { return context; }
  Context *operator->() const { return context; }
  Context &operator*() const { return *context; }
  explicit operator bool() const { return context; }

private:
  Context *context = nullptr;
};

namespace Init {
struct Options {
  /// Every command passes false.
  bool suppressCrashReporting = false;
  /// Present for build, run and precompile: a CPU device is then created.
  std::optional<VLRT::CPUDeviceOptions> runtimeOptions;
};

/// The new process context, registered as the current one; the
/// configuration's load error, unchanged, when it cannot be read.
ErrorOr<ContextRef> createContext(llvm::StringRef programName,
                                  const Options &options,
                                  llvm::StringRef commandName);
} // namespace Init

/// createContext without the process-wide registration.
ErrorOr<ContextRef> createContextImpl(llvm::StringRef programName,
                                      const Init::Options &options,
                                      llvm::StringRef commandName);

Telemetry::TelemetryContext *attachTelemetryContext(Context &context,
                                                    const Config &config,
                                                    llvm::StringRef programName,
                                                    llvm::StringRef commandName);
Config *attachConfig(Context &context, Config config);
Init::Options *attachInitOptions(Context &context, const Init::Options &options);

/// The type-info ids under which the context keeps its services.
uint16_t getConfigTypeId();
uint16_t getInitOptionsTypeId();

} // namespace V

#endif // ZADO_TOOLS_ZELK_PROCESSCONTEXT_H
