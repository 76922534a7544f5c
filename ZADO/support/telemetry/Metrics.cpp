//===- Metrics.cpp - Meters, histogram aggregation and periodic readers ---===//
//
// Measurements aggregate into cumulative explicit-bucket histograms held by
// the meter provider; periodic readers collect them on a worker thread of
// their own and push them to their exporter. Every wait is bounded, so that
// flushing and shutting down never hold up a command for long.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/telemetry/TelemetrySDK.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/StringExtras.h"

#include <algorithm>
#include <condition_variable>
#include <regex>
#include <thread>

using namespace V::Telemetry;

// Aggregates integer measurements into histograms and pushes them to exporters on a timer or on
// demand. A meter settles name, unit and buckets from the views when a histogram is created;
// recording then touches only that histogram's storage. Readers call collect on the shared
// provider state, which copies the points without resetting them, and export the copy. Locks nest
// in one order: a reader's export mutex, the state's mutex, a storage's mutex. The state owns the
// meters, which point back weakly, while a started reader holds the state until its shutdown.
PushMetricExporter::~PushMetricExporter() = default;
Meter::~Meter() = default;

/// The boundaries of a histogram that no view configures (the OpenTelemetry
/// default).
static const double kDefaultBoundaries[] = {0,   5,   10,   25,   50,   75,   100,  250,
                                            500, 750, 1000, 2500, 5000, 7500, 10000};

namespace V {
namespace Telemetry {

/// The aggregated points of one instrument.
struct HistogramStorage {
  std::string name;
  std::string description;
  std::string unit;
  // Upper bounds in ascending order, as the binary search in record needs; n bounds make n + 1
  // buckets. Like the fields around it, this is fixed once the storage is in a meter's list and is
  // read without the mutex, which guards the points.
  std::vector<double> boundaries;
  bool recordMinMax = true;

  std::mutex mutex;
  std::map<OwnedAttributeMap, HistogramPointData> points;

  void record(double value, const AttributeMap &attributes) {
    // Converted before locking, to keep this work out of the critical section.
    OwnedAttributeMap key = toOwnedAttributeMap(attributes);
    std::lock_guard<std::mutex> lock(mutex);
    auto [it, inserted] = points.try_emplace(std::move(key));
    HistogramPointData &point = it->second;
    // Each distinct attribute set has its own point. Min and max start from the first value,
    // because a starting 0 would remain the minimum of purely positive values.
    if (inserted) {
      point.boundaries = boundaries;
      point.counts.assign(boundaries.size() + 1, 0);
      point.recordMinMax = recordMinMax;
      point.min = point.max = value;
    }
    // The first bound not below the value picks the bucket, so a bound belongs to the bucket it
    // closes. With the default bounds 0, 5, 10 up to 10000, the value 5 lands in bucket 1, 7 in
    // bucket 2, and 10001 in bucket 15, the last of 16.
    size_t bucket = std::lower_bound(boundaries.begin(), boundaries.end(), value) -
                    boundaries.begin();
    ++point.counts[bucket];
    point.sum += value;
    point.min = std::min(point.min, value);
    point.max = std::max(point.max, value);
    ++point.count;
  }
};

struct RegisteredView {
  InstrumentSelector instrument;
  // Compiled once in addView, so that matching an instrument does not parse the pattern again.
  std::regex namePattern;
  MeterSelector meter;
  MetricView view;
};

class SdkMeter;

class MeterProviderState {
public:
  std::shared_ptr<const Resource> resource;
  // The start time reported with every metric; it stays fixed because the points accumulate from
  // here on and are not reset by collect.
  uint64_t startTimeUnixNanos = nowUnixNanos();
  std::mutex mutex;
  std::vector<RegisteredView> views;
  std::vector<std::shared_ptr<SdkMeter>> meters;

  ResourceMetrics collect();
};

class SdkMeter : public Meter {
public:
  SdkMeter(std::weak_ptr<MeterProviderState> provider,
           std::shared_ptr<const InstrumentationScope> scope)
      : provider(std::move(provider)), scope(std::move(scope)) {}

  std::unique_ptr<Histogram<uint64_t>>
  createUInt64Histogram(llvm::StringRef name, llvm::StringRef description,
                        llvm::StringRef unit) override;

  // Weak because the state owns its meters: a shared pointer here would form a cycle and neither
  // would be freed. A meter that outlives the state hands out no-op histograms.
  std::weak_ptr<MeterProviderState> provider;
  std::shared_ptr<const InstrumentationScope> scope;
  /// Guarded by the provider state's mutex.
  std::vector<std::shared_ptr<HistogramStorage>> instruments;
};

} // namespace Telemetry
} // namespace V

namespace {
// Shares ownership of the storage, so recording stays valid after the meter and its provider are
// gone.
class SdkUInt64Histogram : public Histogram<uint64_t> {
public:
  explicit SdkUInt64Histogram(std::shared_ptr<HistogramStorage> storage)
      : storage(std::move(storage)) {}
  using Histogram<uint64_t>::record;
  void record(uint64_t value, const AttributeMap &attributes) override {
    // A double holds integers exactly up to 2^53; larger values may be rounded.
    storage->record(static_cast<double>(value), attributes);
  }

private:
  std::shared_ptr<HistogramStorage> storage;
};

class NoopUInt64Histogram : public Histogram<uint64_t> {
public:
  using Histogram<uint64_t>::record;
  void record(uint64_t, const AttributeMap &) override {}
};

class NoopMeter : public Meter {
public:
  std::unique_ptr<Histogram<uint64_t>>
  createUInt64Histogram(llvm::StringRef, llvm::StringRef, llvm::StringRef) override {
    return std::make_unique<NoopUInt64Histogram>();
  }
};

bool selectorMatches(const RegisteredView &view, InstrumentType type,
                     llvm::StringRef name, llvm::StringRef unit,
                     const InstrumentationScope &scope) {
  // The unit must be equal even when empty: a view without a unit matches only instruments without
  // one. In the meter selector below, an empty field matches anything.
  if (view.instrument.type != type || view.instrument.unit != unit)
    return false;
  // The pattern has to cover the whole name: "task" does not match "task.time", but "task.*" does.
  if (!std::regex_match(name.begin(), name.end(), view.namePattern))
    return false;
  const MeterSelector &meter = view.meter;
  return (meter.name.empty() || meter.name == scope.name) &&
         (meter.version.empty() || meter.version == scope.version) &&
         (meter.schemaUrl.empty() || meter.schemaUrl == scope.schemaUrl);
}
} // namespace

std::unique_ptr<Histogram<uint64_t>>
SdkMeter::createUInt64Histogram(llvm::StringRef name, llvm::StringRef description,
                                llvm::StringRef unit) {
  std::shared_ptr<MeterProviderState> state = provider.lock();
  if (!state)
    return std::make_unique<NoopUInt64Histogram>();

  // Held to the end, so that the search for an existing instrument and the insertion are one step
  // and two threads asking for the same one share its storage.
  std::lock_guard<std::mutex> lock(state->mutex);
  auto storage = std::make_shared<HistogramStorage>();
  storage->name = name.str();
  storage->description = description.str();
  storage->unit = unit.str();
  storage->boundaries.assign(std::begin(kDefaultBoundaries), std::end(kDefaultBoundaries));
  // The first matching view wins, in the order of addView. An empty name, description or unit in
  // it keeps the instrument's own, but its boundaries always replace the defaults; an empty list
  // leaves a single bucket for all values.
  for (const RegisteredView &view : state->views) {
    if (!selectorMatches(view, InstrumentType::Histogram, name, unit, *scope))
      continue;
    if (!view.view.name.empty())
      storage->name = view.view.name;
    if (!view.view.description.empty())
      storage->description = view.view.description;
    if (!view.view.unit.empty())
      storage->unit = view.view.unit;
    storage->boundaries = view.view.boundaries;
    storage->recordMinMax = view.view.recordMinMax;
    break;
  }

  // Asking twice for the same instrument (a step that runs once per file
  // does) gives the same aggregation, not a second metric of that name.
  for (const std::shared_ptr<HistogramStorage> &existing : instruments)
    if (llvm::StringRef(existing->name).equals_insensitive(storage->name) &&
        existing->unit == storage->unit &&
        existing->description == storage->description &&
        existing->boundaries == storage->boundaries)
      return std::make_unique<SdkUInt64Histogram>(existing);
  instruments.push_back(storage);
  return std::make_unique<SdkUInt64Histogram>(std::move(storage));
}

ResourceMetrics MeterProviderState::collect() {
  ResourceMetrics result;
  result.resource = resource;
  uint64_t endTime = nowUnixNanos();
  std::lock_guard<std::mutex> lock(mutex);
  for (const std::shared_ptr<SdkMeter> &meter : meters) {
    ScopeMetrics scopeMetrics;
    scopeMetrics.scope = meter->scope;
    for (const std::shared_ptr<HistogramStorage> &storage : meter->instruments) {
      MetricData data;
      data.name = storage->name;
      data.description = storage->description;
      data.unit = storage->unit;
      data.type = InstrumentType::Histogram;
      data.temporality = AggregationTemporality::Cumulative;
      data.startTimeUnixNanos = startTimeUnixNanos;
      data.endTimeUnixNanos = endTime;
      {
        // Locked only while this storage's points are copied, so recording into other histograms
        // goes on.
        std::lock_guard<std::mutex> pointLock(storage->mutex);
        for (const auto &[attributes, point] : storage->points)
          data.points.push_back(MetricPoint{attributes, point});
      }
      // Instruments and scopes without points are left out, so an empty scopeMetrics tells
      // exportOnce that there is nothing to send.
      if (!data.points.empty())
        scopeMetrics.metrics.push_back(std::move(data));
    }
    if (!scopeMetrics.metrics.empty())
      result.scopeMetrics.push_back(std::move(scopeMetrics));
  }
  return result;
}

//===----------------------------------------------------------------------===//
// Periodic reader
//===----------------------------------------------------------------------===//

struct PeriodicMetricReader::Worker {
  std::unique_ptr<PushMetricExporter> exporter;
  std::chrono::milliseconds interval;
  std::chrono::milliseconds timeout;
  std::shared_ptr<MeterProviderState> state;

  std::mutex mutex;
  std::condition_variable wakeUp;
  // A flush raises this number, takes it as its ticket and waits until flushDone reaches it. If
  // tickets 1 and 2 arrive before the worker wakes, one export serves both.
  uint64_t flushRequested = 0;
  uint64_t flushDone = 0;
  bool stopping = false;
  bool exportOk = true;
  std::thread thread;
  /// Serialises exports between the worker and flushes run without one.
  std::mutex exportMutex;

  /// Collects and exports once; true when the export succeeded or there was
  /// nothing to export.
  bool exportOnce() {
    std::lock_guard<std::mutex> lock(exportMutex);
    // The state is null before start and after Shutdown.
    if (!state)
      return true;
    ResourceMetrics metrics = state->collect();
    if (metrics.scopeMetrics.empty())
      return true;
    auto start = std::chrono::steady_clock::now();
    bool ok = exporter->Export(metrics) == ExportResult::Success;
    // Checked after the fact: a slow export is reported, not interrupted.
    if (std::chrono::steady_clock::now() - start > timeout)
      logInternal(InternalLogLevel::Warning,
                  "metric export took longer than the reader's export timeout");
    return ok;
  }

  void run() {
    std::unique_lock<std::mutex> lock(mutex);
    auto nextExport = std::chrono::steady_clock::now() + interval;
    while (!stopping) {
      wakeUp.wait_until(lock, nextExport, [&] {
        return stopping || flushRequested != flushDone;
      });
      if (stopping)
        break;
      // Read before the export, since a flush requested during it may follow measurements that
      // collect has missed. If this is 1 and ticket 2 comes in meanwhile, flushDone becomes 1 and
      // the loop exports again at once.
      uint64_t serving = flushRequested;
      bool timerDue = std::chrono::steady_clock::now() >= nextExport;
      if (serving == flushDone && !timerDue)
        continue;
      // Released so that ForceFlush can queue a ticket and Shutdown can set its flag during a slow
      // export.
      lock.unlock();
      bool ok = exportOnce();
      lock.lock();
      exportOk = ok;
      flushDone = serving;
      // A flush restarts the interval too: with 60 s, a flush export ending at second 20 moves the
      // next timed one to second 80.
      nextExport = std::chrono::steady_clock::now() + interval;
      // The worker and the flushes wait on the same condition variable, and one export may serve
      // several flushes, so all are woken.
      wakeUp.notify_all();
    }
  }
};

PeriodicMetricReader::PeriodicMetricReader(std::unique_ptr<PushMetricExporter> exporter,
                                           std::chrono::milliseconds interval,
                                           std::chrono::milliseconds timeout)
    : worker(std::make_shared<Worker>()) {
  worker->exporter = std::move(exporter);
  worker->interval = interval;
  worker->timeout = timeout;
}

PeriodicMetricReader::~PeriodicMetricReader() {
  Shutdown(std::chrono::microseconds::max());
}

void PeriodicMetricReader::start(std::shared_ptr<MeterProviderState> state) {
  // Set before the thread starts, because exportOnce reads it without the worker's mutex.
  worker->state = std::move(state);
  try {
    // The thread gets a bare pointer, so the Worker must live until the join in Shutdown, which
    // the destructor also runs.
    worker->thread = std::thread([w = worker.get()] { w->run(); });
  } catch (const std::system_error &) {
    // Without a thread the reader still exports when flushed.
    logInternal(InternalLogLevel::Error, "cannot start the metric reader thread");
  }
}

bool PeriodicMetricReader::ForceFlush(std::chrono::microseconds timeout) {
  // There is no thread before start, after a failed start or once Shutdown has joined it. The
  // export then runs on the caller, and the exporter is flushed only if that succeeds.
  if (!worker->thread.joinable())
    return worker->exportOnce() && worker->exporter->ForceFlush(timeout);
  auto deadline = deadlineAfter(timeout);
  std::unique_lock<std::mutex> lock(worker->mutex);
  if (worker->stopping)
    return false;
  uint64_t ticket = ++worker->flushRequested;
  worker->wakeUp.notify_all();
  bool done = worker->wakeUp.wait_until(lock, deadline, [&] {
    return worker->flushDone >= ticket || worker->stopping;
  });
  // Shutdown ends the wait as well; a ticket not served by then counts as a failed flush.
  if (!done || worker->flushDone < ticket)
    return false;
  bool ok = worker->exportOk;
  lock.unlock();
  auto remaining = std::chrono::duration_cast<std::chrono::microseconds>(
      deadline - std::chrono::steady_clock::now());
  // The exporter's flush stands before ok, so it runs even when the export failed.
  return worker->exporter->ForceFlush(std::max(remaining, std::chrono::microseconds(0))) && ok;
}

bool PeriodicMetricReader::Shutdown(std::chrono::microseconds timeout) {
  {
    std::lock_guard<std::mutex> lock(worker->mutex);
    if (worker->stopping)
      return true;
    // The worker leaves its loop without a final export, so measurements newer than the last one
    // go out only if ForceFlush runs first.
    worker->stopping = true;
    worker->wakeUp.notify_all();
  }
  // Shutting the exporter down first cuts short an export in flight, so that
  // joining the worker is quick.
  bool ok = worker->exporter->Shutdown(timeout);
  if (worker->thread.joinable())
    worker->thread.join();
  // Reset only after the join, since the worker uses the state while exporting. From here on
  // exportOnce has nothing to do and returns true.
  worker->state.reset();
  return ok;
}

//===----------------------------------------------------------------------===//
// Meter providers
//===----------------------------------------------------------------------===//

MeterProvider::MeterProvider(Resource resource)
    : state(std::make_shared<MeterProviderState>()) {
  state->resource = std::make_shared<const Resource>(std::move(resource));
}

MeterProvider::~MeterProvider() { Shutdown(std::chrono::microseconds::max()); }

void MeterProvider::addView(InstrumentSelector instrument, MeterSelector meter,
                            MetricView view) {
  std::lock_guard<std::mutex> lock(state->mutex);
  // Compiled before the selector is moved from below. An invalid pattern throws std::regex_error
  // here, while the view list is still unchanged. Histograms created earlier keep their settings.
  std::regex pattern(instrument.namePattern, std::regex::ECMAScript);
  state->views.push_back(RegisteredView{std::move(instrument), std::move(pattern),
                                        std::move(meter), std::move(view)});
}

void MeterProvider::addMetricReader(std::unique_ptr<PeriodicMetricReader> reader) {
  reader->start(state);
  readers.push_back(std::move(reader));
}

std::shared_ptr<Meter> MeterProvider::getMeter(llvm::StringRef name,
                                               llvm::StringRef version,
                                               llvm::StringRef schemaUrl) {
  // One lock spans search and insertion, so equal name, version and schema URL give the same meter
  // and its instruments stay in one list.
  std::lock_guard<std::mutex> lock(state->mutex);
  for (const std::shared_ptr<SdkMeter> &meter : state->meters)
    if (meter->scope->name == name && meter->scope->version == version &&
        meter->scope->schemaUrl == schemaUrl)
      return meter;
  auto scope = std::make_shared<InstrumentationScope>();
  scope->name = name.str();
  scope->version = version.str();
  scope->schemaUrl = schemaUrl.str();
  auto meter = std::make_shared<SdkMeter>(state, std::move(scope));
  state->meters.push_back(meter);
  return meter;
}

ResourceMetrics MeterProvider::collect() { return state->collect(); }

bool MeterProvider::ForceFlush(std::chrono::microseconds timeout) {
  // One budget for all readers together.
  auto deadline = deadlineAfter(timeout);
  bool ok = true;
  for (const std::unique_ptr<PeriodicMetricReader> &reader : readers) {
    auto remaining = std::chrono::duration_cast<std::chrono::microseconds>(
        deadline - std::chrono::steady_clock::now());
    // A reader reached after the deadline gets a zero timeout, not a negative one, and is still
    // asked to flush when an earlier reader failed.
    ok &= reader->ForceFlush(std::max(remaining, std::chrono::microseconds(0)));
  }
  return ok;
}

bool MeterProvider::Shutdown(std::chrono::microseconds timeout) {
  // The destructor calls this again after an explicit shutdown; a repeated call returns true
  // whatever the first one reported.
  if (isShutdown)
    return true;
  isShutdown = true;
  bool ok = true;
  for (const std::unique_ptr<PeriodicMetricReader> &reader : readers)
    ok &= reader->Shutdown(timeout);
  return ok;
}

// One meter serves every request, since it keeps no state and ignores names.
NoopMeterProvider::NoopMeterProvider() : meter(std::make_shared<NoopMeter>()) {}
NoopMeterProvider::~NoopMeterProvider() = default;
std::shared_ptr<Meter> NoopMeterProvider::getMeter(llvm::StringRef, llvm::StringRef,
                                                   llvm::StringRef) {
  return meter;
}
