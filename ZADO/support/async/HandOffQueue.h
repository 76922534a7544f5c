//===- HandOffQueue.h - Work handed to a device one call at a time -*- C++ -*-===//
//
// Work made of many small items, each a few thousand instructions, costs
// less to run than to hand to a sleeping worker. Such work waits in a queue
// of its own, and one call at a time sits in the device's queue to take the
// next item: the call that a worker runs queues the next call while items
// remain, so the work wakes only the workers it keeps busy, and the thread
// that waits for the work runs what no worker has taken yet.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_ASYNC_HANDOFFQUEUE_H
#define ZADO_SUPPORT_ASYNC_HANDOFFQUEUE_H

#include "ZADO/support/async/CPUDevice.h"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace V::VLRT {

/// The items not taken yet, and whether a call to take one is queued.
template <typename Item> class HandOffQueue {
public:
  /// Adds \p item; true when no call is queued, and the caller queues one.
  bool push(Item item) {
    std::lock_guard<std::mutex> lock(mutex);
    items.push_back(std::move(item));
    return !std::exchange(callQueued, true);
  }

  /// The oldest item, for the thread that waits for the work.
  std::optional<Item> take() {
    std::lock_guard<std::mutex> lock(mutex);
    return popLocked();
  }

  /// The oldest item, for the queued call; \p more tells whether items
  /// remain, the call then queueing the next call.
  std::optional<Item> takeForCall(bool &more) {
    std::lock_guard<std::mutex> lock(mutex);
    callQueued = false;
    std::optional<Item> item = popLocked();
    more = item && !items.empty();
    if (more)
      callQueued = true;
    return item;
  }

private:
  std::optional<Item> popLocked() {
    if (items.empty())
      return std::nullopt;
    std::optional<Item> item(std::move(items.front()));
    items.pop_front();
    return item;
  }

  std::mutex mutex;
  std::deque<Item> items;
  bool callQueued = false;
};

/// Queues on \p device the call that takes the next item of \p queue and
/// hands it to \p run. The call holds the queue, not its owner: when the
/// waiter took every item the owner may be gone, and a call that finds the
/// queue empty returns without running \p run.
template <typename Item, typename Run>
void queueHandOffCall(CPUDevice &device, std::shared_ptr<HandOffQueue<Item>> queue,
                      Run run) {
  device.enqueue([&device, queue = std::move(queue), run]() mutable {
    bool more = false;
    std::optional<Item> item = queue->takeForCall(more);
    if (!item)
      return;
    if (more)
      queueHandOffCall(device, queue, run);
    run(std::move(*item));
  });
}

} // namespace V::VLRT

#endif // ZADO_SUPPORT_ASYNC_HANDOFFQUEUE_H
