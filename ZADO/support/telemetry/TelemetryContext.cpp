//===- TelemetryContext.cpp - Resource, level, pipelines and events -------===//

#include "ZADO/support/telemetry/TelemetryContext.h"
#include "ZADO/support/config/Context.h"
#include "ZADO/support/ir/TypeInfo.h"
#include "ZADO/support/config/Version.h"
#include "ZADO/support/host/HostCPU.h"
#include "ZADO/support/telemetry/TelemetryExporters.h"
#include "ZADO/support/telemetry/TelemetryIds.h"
#include "ZADO/support/telemetry/TelemetrySDK.h"
#include "ZADO/support/telemetry/TelemetrySources.h"

#include <mutex>

using namespace V;
using namespace V::Telemetry;

/// Budget of each flush at tear-down.
static constexpr std::chrono::microseconds kTearDownFlushBudget{500000};

uint8_t V::Telemetry::parseTelemetryLevel(llvm::StringRef text) {
  if (text.empty())
    return 1;
  // The digit test allows one leading minus and nothing else, so "+1", " 1" and a lone "-" give 0.
  // After it, getAsInteger can fail only on range: "2147483648" gives 0.
  llvm::StringRef digits = text;
  digits.consume_front("-");
  if (digits.empty() || !llvm::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  int32_t value;
  if (text.getAsInteger(10, value))
    return 0; // beyond 32 bits
  if (value == 0)
    return 0;
  // Negative numbers count as any other number, so "-1" gives 2, while "01" still gives 1.
  return value == 1 ? 1 : 2;
}

// Text that matches no branch, empty text included, turns the diagnostics off. No branch clears
// the discard flag, so once it is set, a later "debug" changes the level but prints nothing until
// setInternalLogDiscarded(false) is called.
void V::Telemetry::applyInternalLogSetting(llvm::StringRef text) {
  if (text == "error")
    setInternalLogLevel(InternalLogLevel::Error);
  else if (text.starts_with("warn"))
    setInternalLogLevel(InternalLogLevel::Warning);
  else if (text == "info")
    setInternalLogLevel(InternalLogLevel::Info);
  else if (text == "debug")
    setInternalLogLevel(InternalLogLevel::Debug);
  else
    setInternalLogDiscarded(true);
}

/// The SDK's own diagnostics are configured by the first context of the
/// process.
static void configureInternalLog(const ConfigMap &config) {
  static std::once_flag once;
  // Later contexts skip the lambda, so their setting has no effect. Capturing by reference is fine
  // because call_once runs the lambda before it returns.
  std::call_once(once, [&] {
    applyInternalLogSetting(sources::getConfigString(config, "telemetry.internal_log"));
  });
}

/// The facts about the machine, the product and the user.
static OwnedAttributeMap collectResourceAttributes(const ConfigMap &config,
                                                   llvm::StringRef programName,
                                                   const TelemetryIds &ids) {
  OwnedAttributeMap attributes;
  // Without host facts only cpu.arch is recorded, from the CPU name alone; the other cpu and os
  // keys are then absent rather than empty.
  if (std::optional<sources::HostFacts> host = sources::getHostFacts()) {
    attributes["cpu.description"] = host->cpuModel;
    attributes["cpu.arch"] = host->cpuName;
    attributes["cpu.features"] = host->cpuFeatures;
    attributes["cpu.cores"] = host->cores;
    std::optional<uint64_t> milliCPUs = sources::getCgroupMilliCPULimit();
    // The limit is in thousandths of a CPU and the division drops the fraction, so 2500 becomes 2
    // and 500 becomes 0. Without a limit the host's core count is used.
    attributes["cpu.raz_cores"] = milliCPUs ? *milliCPUs / 1000 : host->cores;
    attributes["cpu.model_name"] = host->cpuModel;
    attributes["os.type"] = host->osType;
    attributes["os.version"] = host->osVersion;
  } else {
    attributes["cpu.arch"] = V::getHostCPUName().str();
  }
  if (std::optional<std::string> memory = sources::readMemTotal())
    attributes["memory"] = *memory;
  if (std::optional<bool> inContainer = sources::isRunningInContainer())
    attributes["system.in.container"] = *inContainer;

  VersionInfo version = getReleaseVersion();
  // The casts pick the int32_t alternative of the variant exactly. The texts below may be null
  // pointers and are then recorded as empty text, so these keys are present in every resource.
  attributes["vantrel.version.major"] = static_cast<int32_t>(version.major);
  attributes["vantrel.version.minor"] = static_cast<int32_t>(version.minor);
  attributes["vantrel.version.patch"] = static_cast<int32_t>(version.patch);
  attributes["vantrel.version.label"] = std::string(version.label ? version.label : "");
  attributes["vantrel.version.revision"] =
      std::string(version.revision ? version.revision : "");
  attributes["vantrel.version.buildtype"] =
      std::string(version.buildType ? version.buildType : "");

  attributes["machineid"] = ids.machineId;
  attributes["sessionid"] = ids.sessionId;
  // Left out when no id can be read, whereas enduser.id below is set whatever the configuration
  // holds.
  if (std::optional<std::string> webUserId = readWebUserId(config))
    attributes["web.user.id"] = *webUserId;
  attributes["vantrel.employee"] = isStaffMachine();

  attributes["enduser.id"] = sources::getConfigString(config, "user.id");
  if (!programName.empty())
    attributes["program.name"] = programName.str();
  return attributes;
}

/// The resource of every record: the attributes over the SDK's own.
static Resource makeResource(const ConfigMap &config, llvm::StringRef programName) {
  OwnedAttributeMap attributes =
      collectResourceAttributes(config, programName, getTelemetryIds());
  // Resource::create already puts the SDK defaults lowest; merging them again on top gives the
  // telemetry.sdk.* keys the last word, so OTEL_RESOURCE_ATTRIBUTES cannot replace them.
  return Resource::create(attributes).merge(Resource::getDefault());
}

// The order of steps matters: the level and the resource must exist before the pipelines are
// assembled and the first event is sent, and the event logger provider must be in place before
// createEventLogger runs. The level is parsed whether or not telemetry is enabled.
TelemetryContext::TelemetryContext(const ConfigMap &config, llvm::StringRef programName,
                                   llvm::StringRef commandName) {
  bool enabled = sources::getConfigBool(config, "telemetry.enabled", true);
  bool crashReporting = sources::getConfigBool(config, "crash_reporting.enabled", false);
  level = parseTelemetryLevel(sources::getConfigString(config, "telemetry.level"));
  configureInternalLog(config);

  // Pipelines without readers or processors never show the resource. Its
  // facts (the processor, the memory, the network interfaces that the
  // machine id is made of, the user's files) take a good share of every
  // command's start, so without telemetry they are gathered when the
  // resource is first read, from a copy of the settings, and not before.
  Resource resource;
  if (enabled) {
    // Keeps a view, not a copy, so the identifiers behind getTelemetryIds must outlive this
    // context.
    machineId = getTelemetryIds().machineId;
    resource = makeResource(config, programName);
  } else {
    // The lambda may run after the constructor has returned, when the caller's map and the
    // characters behind programName may be gone; hence it owns copies of both.
    resource = Resource::createDeferred(
        [config = ConfigMap(config), programName = programName.str()] {
          return makeResource(config, programName);
        });
  }
  TelemetryPipelines pipelines = assembleTelemetryPipelines(config, enabled, resource);
  meterProvider = std::move(pipelines.meterProvider);
  loggerProvider = std::move(pipelines.loggerProvider);
  eventLoggerProvider = std::move(pipelines.eventLoggerProvider);

  meter = meterProvider->getMeter("vantrel", "", "");
  // The no-op meter comes from a provider of its own, so callers below level 2 get a meter that is
  // independent of how the pipelines were built.
  noopMeterProvider = std::make_unique<NoopMeterProvider>();
  noopMeter = noopMeterProvider->getMeter("vantrel");

  if (!programName.empty() && crashReporting) {
    AttributeMap eventAttributes;
    if (!commandName.empty())
      eventAttributes["program.sub_command"] = commandName;
    // A virtual call inside a constructor reaches this class's own version, not an override in a
    // derived class. Level 0 passes the level check at every setting. The attribute only views
    // commandName, which suffices because the values are copied before the emit call returns.
    createEventLogger("program")->emitLevel0Event(
        "program.crash_reporting_enabled_invocation", eventAttributes);
  }
}

llvm::StringRef TelemetryContext::getMachineId() const {
  // Without telemetry the identifiers are made when first asked for.
  return machineId.empty() ? llvm::StringRef(getTelemetryIds().machineId)
                           : machineId;
}

TelemetryContext::~TelemetryContext() {
  // Both flushes come before any shutdown because an exporter may refuse work afterwards: the
  // OTLP/HTTP client fails every send once it is shut down. The two budgets of 500000 microseconds
  // allow one second of flushing in total. The destructor is defined here because the header only
  // forward-declares the providers, and unique_ptr needs the complete types to delete them.
  meterProvider->ForceFlush(kTearDownFlushBudget);
  loggerProvider->ForceFlush(kTearDownFlushBudget);
  meterProvider->Shutdown(std::chrono::microseconds::max());
  loggerProvider->Shutdown(std::chrono::microseconds::max());
  // Members go in reverse order of declaration.
}

std::shared_ptr<TelemetryEventLogger>
TelemetryContext::createEventLogger(llvm::StringRef domain) {
  // Each call wraps a new event logger, and the wrapper takes its own copy of the level.
  std::shared_ptr<Logger> logger = loggerProvider->GetLogger("vantrel_logger", "", "", "");
  return std::make_shared<TelemetryEventLogger>(
      eventLoggerProvider->CreateEventLogger(std::move(logger), domain), level);
}

//===----------------------------------------------------------------------===//
// Event loggers
//===----------------------------------------------------------------------===//

TelemetryEventLogger::TelemetryEventLogger(std::shared_ptr<EventLogger> eventLogger,
                                           uint8_t level)
    : eventLogger(std::move(eventLogger)), level(level) {}

TelemetryEventLogger::~TelemetryEventLogger() = default;

void TelemetryEventLogger::emitTelemetryEvent(uint8_t requiredLevel, llvm::StringRef name,
                                              const AttributeMap &attributes) {
  // At level 1, events of levels 0 and 1 pass and those of level 2 are dropped. The check precedes
  // the conversion, so a dropped event costs no copying.
  if (requiredLevel > level || !eventLogger)
    return;
  OwnedAttributeMap owned = toOwnedAttributeMap(attributes);
  // The delegate logger makes the record, while the event logger emits it under the event's name;
  // without a delegate the event is dropped silently.
  std::shared_ptr<Logger> delegate = eventLogger->GetDelegateLogger();
  if (!delegate)
    return;
  std::unique_ptr<LogRecord> record = delegate->CreateLogRecord();
  record->severity = Severity::Info;
  record->body.clear();
  // The values are moved out of the local map, which is not read again. EmitEvent then takes
  // ownership of the record, so it must not be touched after that call.
  for (auto &[key, value] : owned)
    record->attributes[key] = std::move(value);
  eventLogger->EmitEvent(name, std::move(record));
}

void TelemetryEventLogger::emitLevel0Event(llvm::StringRef name,
                                           const AttributeMap &attributes) {
  // Zero never exceeds the unsigned level, so these events are emitted even when the configured
  // level is 0.
  emitTelemetryEvent(0, name, attributes);
}
void TelemetryEventLogger::emitLevel1Event(llvm::StringRef name,
                                           const AttributeMap &attributes) {
  emitTelemetryEvent(1, name, attributes);
}
void TelemetryEventLogger::emitLevel2Event(llvm::StringRef name,
                                           const AttributeMap &attributes) {
  // Passes only at level 2, the highest that parseTelemetryLevel returns.
  emitTelemetryEvent(2, name, attributes);
}

uint16_t V::Telemetry::getTelemetryContextTypeId() {
  // Looked up on the first call and kept; C++ makes the initialisation of a local static happen
  // once even when threads race. The destroy function is instantiated here, where the class is
  // complete.
  static const uint16_t id = lookupTypeInfoId(
      "V::Telemetry::TelemetryContext", &destroyInPlace<TelemetryContext>);
  return id;
}

TelemetryContext *V::Telemetry::lookupTelemetryContext(Context &context) {
  // The cast is unchecked: whatever is stored under this id must be a TelemetryContext, and an
  // object of a derived class must be stored through its TelemetryContext pointer.
  return static_cast<TelemetryContext *>(
      context.lookup(getTelemetryContextTypeId()));
}
