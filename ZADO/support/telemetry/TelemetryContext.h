//===- TelemetryContext.h - The telemetry object of a process context -----===//
//
// Every command reports usage and timing through one telemetry context,
// created with the process context and destroyed with it. It describes the
// machine, the product and the user as resource attributes, sets the
// telemetry level from the configuration, builds the export pipelines, and
// hands out meters (chosen by level) and event loggers. This header stays
// light: the SDK and the exporters are only forward-declared here.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_TELEMETRY_TELEMETRYCONTEXT_H
#define ZADO_SUPPORT_TELEMETRY_TELEMETRYCONTEXT_H

#include "ZADO/support/telemetry/TelemetryAttributes.h"

#include <cstdint>
#include <memory>

namespace V {
class Context;

namespace Telemetry {

class EventLogger;
class EventLoggerProvider;
class LoggerProvider;
class Meter;
class MeterProvider;
class NoopMeterProvider;

/// Emits named events of one domain; each emit operation names the
/// telemetry level the event needs.
class TelemetryEventLogger
    : public std::enable_shared_from_this<TelemetryEventLogger> {
public:
  TelemetryEventLogger(std::shared_ptr<EventLogger> eventLogger, uint8_t level);
  virtual ~TelemetryEventLogger();

  virtual void emitLevel0Event(llvm::StringRef name, const AttributeMap &attributes);
  virtual void emitLevel1Event(llvm::StringRef name, const AttributeMap &attributes);
  virtual void emitLevel2Event(llvm::StringRef name, const AttributeMap &attributes);

  uint8_t getLevel() const { return level; }

private:
  void emitTelemetryEvent(uint8_t requiredLevel, llvm::StringRef name,
                          const AttributeMap &attributes);

  std::shared_ptr<EventLogger> eventLogger;
  uint8_t level;
};

class TelemetryContext {
public:
  /// Never fails: a source that cannot be read leaves its attribute out.
  TelemetryContext(const ConfigMap &config, llvm::StringRef programName,
                   llvm::StringRef commandName);
  /// Flushes the pipelines (half a second each) and shuts them down.
  virtual ~TelemetryContext();

  /// A new event logger over the logger "vantrel_logger" for \p domain.
  virtual std::shared_ptr<TelemetryEventLogger> createEventLogger(llvm::StringRef domain);

  /// 0, 1 or 2. Measurements go to `getMeter()` at level 2 and to
  /// `getNoopMeter()` below it.
  uint8_t getLevel() const { return level; }
  llvm::StringRef getMachineId() const;
  const std::shared_ptr<Meter> &getMeter() const { return meter; }
  const std::shared_ptr<Meter> &getNoopMeter() const { return noopMeter; }
  MeterProvider &getMeterProvider() const { return *meterProvider; }
  LoggerProvider &getLoggerProvider() const { return *loggerProvider; }

private:
  uint8_t level = 1;
  llvm::StringRef machineId;
  std::unique_ptr<MeterProvider> meterProvider;
  std::shared_ptr<Meter> meter;
  std::unique_ptr<NoopMeterProvider> noopMeterProvider;
  std::shared_ptr<Meter> noopMeter;
  std::shared_ptr<LoggerProvider> loggerProvider;
  std::shared_ptr<EventLoggerProvider> eventLoggerProvider;
};

/// The level a `telemetry.level` text selects: absent or empty gives 1; a
/// whole signed decimal number gives 0 for 0, 1 for 1 and 2 for any other
/// number; anything else (or a number beyond 32 bits) gives 0.
uint8_t parseTelemetryLevel(llvm::StringRef text);

/// Applies a `telemetry.internal_log` text to the SDK's own diagnostics:
/// "error", "warn…", "info" and "debug" (exact case) set the level and keep
/// the printing handler; anything else discards the diagnostics. Contexts
/// apply it once per process.
void applyInternalLogSetting(llvm::StringRef text);

/// The type-info id under which a process context keeps its telemetry
/// context.
uint16_t getTelemetryContextTypeId();
/// The telemetry context held by \p context, or null.
TelemetryContext *lookupTelemetryContext(Context &context);

} // namespace Telemetry
} // namespace V

#endif // ZADO_SUPPORT_TELEMETRY_TELEMETRYCONTEXT_H
