//===- FirstComerMachineTest.cpp - A target machine made by the first comer ===//
//
// The holder is made by whichever thread comes first. Each test fixes the
// order with a single worker and gates, so that every interleaving the
// object phase meets is driven: the worker first, the asking thread first,
// one asking while the other makes, and a cancel before and during the
// worker's making.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/object/ObjectCompiler.h"
#include "ZADO/support/async/CPUDevice.h"

#include "llvm/Target/TargetMachine.h"

#include "gtest/gtest.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

using namespace V;
using namespace V::ZADO;

namespace {

VLRT::CPUDevice *singleWorker() {
  VLRT::CPUDeviceOptions options;
  options.numThreads = 1;
  options.busyWaitMicroseconds = 0;
  return new VLRT::CPUDevice(options);
}

/// A making that records how often and where it ran. With a gate, it
/// says it has begun, then holds until the gate opens.
struct Making {
  std::atomic<int> runs{0};
  std::atomic<bool> finished{false};
  std::thread::id thread;
  std::promise<void> begun;
  std::shared_future<void> gate;

  std::shared_ptr<FirstComerMachine> holder() {
    return std::make_shared<FirstComerMachine>([this] {
      thread = std::this_thread::get_id();
      ++runs;
      if (gate.valid()) {
        begun.set_value();
        gate.wait();
      }
      finished = true;
      return FirstComerMachine::Machine(
          ErrorOrSuccess::staticError("the made machine"));
    });
  }
};

/// Occupies the only worker of \p device until the returned gate opens.
std::promise<void> occupy(VLRT::CPUDevice *device) {
  std::promise<void> release, started;
  std::future<void> running = started.get_future();
  device->enqueue([gate = release.get_future().share(),
                   started = std::move(started)]() mutable {
    started.set_value();
    gate.wait();
  });
  running.wait();
  return release;
}

void expectTheMadeMachine(FirstComerMachine::Machine &machine) {
  ASSERT_TRUE(machine.isError());
  EXPECT_EQ(machine.getMessage().str(), "the made machine");
}

TEST(FirstComerMachineTest, AskerFirstMakesItAndTheWorkerDoesNothing) {
  VLRT::CPUDevice *device = singleWorker();
  std::promise<void> busy = occupy(device);
  Making making;
  std::shared_ptr<FirstComerMachine> machine = making.holder();
  FirstComerMachine::makeAhead(machine, device);
  expectTheMadeMachine(machine->get());
  EXPECT_EQ(making.thread, std::this_thread::get_id());
  busy.set_value();
  // Shutting the device down runs the queued task, which finds it made.
  device->release();
  EXPECT_EQ(making.runs.load(), 1);
  expectTheMadeMachine(machine->get());
}

TEST(FirstComerMachineTest, WorkerFirstMakesItForTheAsker) {
  VLRT::CPUDevice *device = singleWorker();
  Making making;
  std::promise<void> open;
  making.gate = open.get_future().share();
  std::shared_ptr<FirstComerMachine> machine = making.holder();
  FirstComerMachine::makeAhead(machine, device);
  making.begun.get_future().wait();
  // Asked for while the worker makes it: the asker waits for that one.
  std::future<bool> asked = std::async(std::launch::async, [&] {
    FirstComerMachine::Machine &made = machine->get();
    return making.finished.load() && made.isError();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  open.set_value();
  EXPECT_TRUE(asked.get());
  EXPECT_NE(making.thread, std::this_thread::get_id());
  expectTheMadeMachine(machine->get());
  EXPECT_EQ(making.runs.load(), 1);
  device->release();
}

TEST(FirstComerMachineTest, WorkersAndAskersTogetherMakeItOnce) {
  VLRT::CPUDevice *device = singleWorker();
  for (int round = 0; round < 200; ++round) {
    Making making;
    std::shared_ptr<FirstComerMachine> machine = making.holder();
    FirstComerMachine::makeAhead(machine, device);
    std::future<void> other = std::async(std::launch::async, [&] {
      expectTheMadeMachine(machine->get());
    });
    expectTheMadeMachine(machine->get());
    other.get();
    EXPECT_EQ(making.runs.load(), 1);
  }
  device->release();
}

TEST(FirstComerMachineTest, CancelBeforeTheWorkerBeginsMakesNothing) {
  VLRT::CPUDevice *device = singleWorker();
  std::promise<void> busy = occupy(device);
  Making making;
  std::shared_ptr<FirstComerMachine> machine = making.holder();
  FirstComerMachine::makeAhead(machine, device);
  machine->cancel();
  busy.set_value();
  device->release();
  EXPECT_EQ(making.runs.load(), 0);
}

TEST(FirstComerMachineTest, CancelWhileTheWorkerMakesWaitsForIt) {
  VLRT::CPUDevice *device = singleWorker();
  Making making;
  std::promise<void> open;
  making.gate = open.get_future().share();
  std::shared_ptr<FirstComerMachine> machine = making.holder();
  FirstComerMachine::makeAhead(machine, device);
  making.begun.get_future().wait();
  std::future<bool> cancelled = std::async(std::launch::async, [&] {
    machine->cancel();
    return making.finished.load();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  open.set_value();
  EXPECT_TRUE(cancelled.get());
  // The worker's task may now hold the last reference.
  machine.reset();
  device->release();
  EXPECT_EQ(making.runs.load(), 1);
}

// The task holds no reference: run after every holder is gone, it touches
// nothing (the address sanitizer would see a use of the freed holder).
TEST(FirstComerMachineTest, TaskAfterTheHoldersAreGoneDoesNothing) {
  VLRT::CPUDevice *device = singleWorker();
  std::promise<void> busy = occupy(device);
  Making making;
  std::shared_ptr<FirstComerMachine> machine = making.holder();
  FirstComerMachine::makeAhead(machine, device);
  machine.reset();
  busy.set_value();
  device->release();
  EXPECT_EQ(making.runs.load(), 0);
}

TEST(FirstComerMachineTest, WithoutADeviceTheAskerMakesIt) {
  Making making;
  std::shared_ptr<FirstComerMachine> machine = making.holder();
  FirstComerMachine::makeAhead(machine, nullptr);
  EXPECT_EQ(making.runs.load(), 0);
  expectTheMadeMachine(machine->get());
  EXPECT_EQ(making.thread, std::this_thread::get_id());
}

} // namespace
