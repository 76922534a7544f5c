//===- LLVMThreadPool.cpp - MLIR's parallel work on the CPU device --------===//

#include "ZADO/support/async/LLVMThreadPool.h"

#include "ZADO/support/async/CPUDevice.h"
#include "ZADO/support/config/Context.h"

#include <mutex>

using namespace V;
using namespace V::VLRT;

TaskGroupRecord::TaskGroupRecord(uint8_t deviceIndex) {
  completion = makeAsyncValue<Chain>(deviceIndex).take();
  completion->retain(); // the producer's reference
}

TaskGroupRecord::~TaskGroupRecord() {
  // A record dropped before its waiter came (the pool's end) completes now:
  // its tasks have all run.
  if (!completion->isAvailable())
    completion->emplace<Chain>();
  completion->release();
}

llvm::unique_function<void()> TaskGroupRecord::take() {
  if (std::optional<llvm::unique_function<void()>> task = queued.take())
    return std::move(*task);
  return nullptr;
}

void TaskGroupRecord::arrive() {
  if (outstanding.fetch_sub(1, std::memory_order_acq_rel) == 1)
    completion->emplace<Chain>();
}

LLVMThreadPool::LLVMThreadPool(CPUDevice *device)
    : device(device),
      pool(std::make_shared<TaskGroupRecord>(device->getIndex())) {}

LLVMThreadPool::~LLVMThreadPool() {
  wait();
  std::unique_lock<std::shared_mutex> lock(mutex);
  groups.clear();
  pool.reset();
}

void LLVMThreadPool::asyncEnqueue(llvm::unique_function<void()> task,
                                  llvm::ThreadPoolTaskGroup *group) {
  std::shared_ptr<TaskGroupRecord> groupRecord, poolRecord;
  {
    std::unique_lock<std::shared_mutex> lock(mutex);
    if (group) {
      std::shared_ptr<TaskGroupRecord> &slot = groups[group];
      if (!slot)
        slot = std::make_shared<TaskGroupRecord>(device->getIndex());
      groupRecord = slot;
    }
    poolRecord = pool;
  }
  poolRecord->outstanding.fetch_add(1, std::memory_order_relaxed);
  if (!groupRecord) {
    device->enqueue([task = std::move(task),
                     poolRecord = std::move(poolRecord)]() mutable {
      task();
      poolRecord->arrive();
    });
    return;
  }
  groupRecord->outstanding.fetch_add(1, std::memory_order_relaxed);
  // One call at a time sits in the device's queue for a group, so the
  // workers a region wakes are those its tasks keep busy.
  bool callHelper = groupRecord->queued.push(
      [task = std::move(task), poolRecord = std::move(poolRecord)]() mutable {
        task();
        poolRecord->arrive();
      });
  if (callHelper) {
    std::shared_ptr<HandOffQueue<llvm::unique_function<void()>>> queue(
        groupRecord, &groupRecord->queued);
    queueHandOffCall(*device, std::move(queue),
                     [groupRecord](llvm::unique_function<void()> task) {
                       task();
                       groupRecord->arrive();
                     });
  }
}

void LLVMThreadPool::await(TaskGroupRecord &record) {
  // The waiter's share; when tasks remain, run queued work until they finish.
  record.arrive();
  if (!record.completion->isAvailable())
    awaitAsyncValues(record.completion);
}

void LLVMThreadPool::wait(llvm::ThreadPoolTaskGroup &group) {
  std::shared_ptr<TaskGroupRecord> record;
  {
    std::shared_lock<std::shared_mutex> lock(mutex);
    auto it = groups.find(&group);
    if (it == groups.end())
      return;
    record = it->second;
  }
  // The group's tasks were made for this wait: the waiter runs those that no
  // worker has taken, including tasks they add to the group, before it
  // sleeps for those still running elsewhere.
  while (llvm::unique_function<void()> task = record->take()) {
    task();
    record->arrive();
  }
  await(*record);
  std::unique_lock<std::shared_mutex> lock(mutex);
  auto it = groups.find(&group);
  if (it != groups.end() && it->second == record)
    groups.erase(it);
}

void LLVMThreadPool::wait() {
  std::shared_ptr<TaskGroupRecord> record;
  {
    std::shared_lock<std::shared_mutex> lock(mutex);
    record = pool;
  }
  if (record->outstanding.load() == 1)
    return; // nothing enqueued since the last wait: stay armed
  await(*record);
  std::unique_lock<std::shared_mutex> lock(mutex);
  if (pool == record)
    pool = std::make_shared<TaskGroupRecord>(device->getIndex());
}

unsigned LLVMThreadPool::getMaxConcurrency() const {
  return device->getWorkQueue().getConcurrency();
}

uint16_t VLRT::getLLVMThreadPoolTypeId() {
  static const uint16_t id = lookupTypeInfoId(
      "V::VLRT::LLVMThreadPool",
      [](void *pool) { delete static_cast<LLVMThreadPool *>(pool); });
  return id;
}

LLVMThreadPool *VLRT::getOrCreateLLVMThreadPool(Context &context, CPUDevice *device) {
  std::lock_guard<std::recursive_mutex> lock(context.getMutex());
  uint16_t id = getLLVMThreadPoolTypeId();
  if (void *existing = context.lookup(id))
    return static_cast<LLVMThreadPool *>(existing);
  auto *pool = new LLVMThreadPool(device);
  (void)context.registerObject(OwnedTypedPointer(
      id, pool, [](void *object) { delete static_cast<LLVMThreadPool *>(object); }));
  return pool;
}
