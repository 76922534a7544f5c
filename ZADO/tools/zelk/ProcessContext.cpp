//===- ProcessContext.cpp - Creating the process context of a command -----===//

#include "ProcessContext.h"

#include "ZADO/support/config/CrashReporting.h"
#include "ZADO/support/ir/TypeInfo.h"
#include "ZADO/support/globals/Globals.h"
#include "ZADO/support/telemetry/TelemetryContext.h"

#include "llvm/Support/ErrorHandling.h"

#include <cstdlib>
#include <mutex>

using namespace V;

uint16_t V::getConfigTypeId() {
  static const uint16_t id = lookupTypeInfoId("V::Config", &destroyInPlace<Config>);
  return id;
}

uint16_t V::getInitOptionsTypeId() {
  static const uint16_t id =
      lookupTypeInfoId("V::Init::Options", &destroyInPlace<Init::Options>);
  return id;
}

/// Stores \p object in the context's registry; when its type is already
/// there, the first object stays and this one is destroyed.
template <typename T>
static T *attach(Context &context, uint16_t typeId, T *object) {
  std::lock_guard<std::recursive_mutex> lock(context.getMutex());
  OwnedTypedPointer rejected = context.registerObject(OwnedTypedPointer(
      typeId, object, [](void *pointer) { delete static_cast<T *>(pointer); }));
  if (rejected.object)
    return static_cast<T *>(context.lookup(typeId));
  return object;
}

Telemetry::TelemetryContext *
V::attachTelemetryContext(Context &context, const Config &config,
                          llvm::StringRef programName,
                          llvm::StringRef commandName) {
  return attach(context, Telemetry::getTelemetryContextTypeId(),
                new Telemetry::TelemetryContext(config, programName, commandName));
}

Config *V::attachConfig(Context &context, Config config) {
  return attach(context, getConfigTypeId(), new Config(std::move(config)));
}

Init::Options *V::attachInitOptions(Context &context,
                                    const Init::Options &options) {
  return attach(context, getInitOptionsTypeId(), new Init::Options(options));
}

ErrorOr<ContextRef> V::createContextImpl(llvm::StringRef programName,
                                         const Init::Options &options,
                                         llvm::StringRef commandName) {
  // The configuration is read before the context exists: a context dropped
  // here would tear itself down under the process-wide context mutex, which
  // createContext holds.
  ErrorOr<Config> config = loadConfig();
  if (config.isError())
    return config.takeError();
  ContextRef context = ContextRef::adopt(new Context());

  if (getConfigBool(*config, "crash_reporting.enabled", true) &&
      !options.suppressCrashReporting)
    startCrashReporting(programName, &*config);

  attachTelemetryContext(*context, *config, programName, commandName);

  if (options.runtimeOptions) {
    VLRT::CPUDeviceOptions runtimeOptions = *options.runtimeOptions;
    if (const char *profile = std::getenv("VANTREL_PROFILE_FILENAME");
        profile && *profile)
      runtimeOptions.profileFileName = profile;
    VLRT::installCPUDevice(*context, runtimeOptions);
  }

  attachConfig(*context, std::move(*config));
  attachInitOptions(*context, options);
  return context;
}

ErrorOr<ContextRef> Init::createContext(llvm::StringRef programName,
                                        const Options &options,
                                        llvm::StringRef commandName) {
  std::lock_guard<std::mutex> lock(getGlobalContextMutex());
  if (durOrizeroZivEvozazeRidurovOdOrer())
    llvm::report_fatal_error(
        "Init::createContext() attempted to create a new V::Context when "
        "onealready exists, considering using Init::getContext() instead.");
  ErrorOr<ContextRef> context =
      createContextImpl(programName, options, commandName);
  if (context.hasValue())
    durIzereroVudEvuderiZoruvav(context->get());
  return context;
}
