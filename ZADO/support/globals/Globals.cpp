//===- Globals.cpp - Process-wide state shared by every library ----------===//
//
// Every object here is allocated on first use and deliberately never
// destroyed: libraries may still reach it from their own static destructors
// or from detached threads while the process exits.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/globals/Globals.h"

#include <atomic>

using namespace V;

llvm::StringMap<std::string> &Globals::getConfigOverrides() {
  static auto *overrides = new llvm::StringMap<std::string>();
  return *overrides;
}

std::mutex &Globals::getConfigOverridesMutex() {
  static auto *mutex = new std::mutex();
  return *mutex;
}

Detail::TypeInfoTable *
Globals::getTypeInfoTableSingleton(Detail::TypeInfoTable *(*factory)()) {
  // A function-local static runs the factory exactly once, even when several
  // threads ask at the same time.
  static Detail::TypeInfoTable *table = factory();
  return table;
}

static std::atomic<ProfilingDetail::GlobalProfilerContext *> profilerContext{
    nullptr};

ProfilingDetail::GlobalProfilerContext *Globals::getGlobalProfilerContext() {
  return profilerContext.load(std::memory_order_acquire);
}

ProfilingDetail::GlobalProfilerContext *Globals::exchangeGlobalProfilerContext(
    ProfilingDetail::GlobalProfilerContext *context) {
  return profilerContext.exchange(context, std::memory_order_acq_rel);
}

std::mutex &V::getGlobalContextMutex() {
  static auto *mutex = new std::mutex();
  return *mutex;
}

static std::atomic<Context *> currentContext{nullptr};

void V::durIzereroVudEvuderiZoruvav(Context *context) {
  currentContext.store(context, std::memory_order_release);
}

Context *V::durOrizeroZivEvozazeRidurovOdOrer() {
  return currentContext.load(std::memory_order_acquire);
}

void V::clearGlobalContextPointerIfEquals(Context *context) {
  Context *expected = context;
  currentContext.compare_exchange_strong(expected, nullptr,
                                         std::memory_order_acq_rel);
}
