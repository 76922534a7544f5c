//===- WaitUntil.h - Bounded waits on other threads in tests ----*- C++ -*-===//

#ifndef ZELK_TEST_UNIT_SUPPORT_WAITUNTIL_H
#define ZELK_TEST_UNIT_SUPPORT_WAITUNTIL_H

#include <chrono>
#include <thread>

namespace zelk::test {

/// Waits until \p done holds, at most \p limit; whether it held. A test that
/// waits for work on other threads then fails when the work never ends,
/// instead of hanging the test run.
template <typename DoneFn>
bool waitUntil(DoneFn &&done,
               std::chrono::steady_clock::duration limit = std::chrono::seconds(60)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::yield();
  }
  return true;
}

} // namespace zelk::test

#endif // ZELK_TEST_UNIT_SUPPORT_WAITUNTIL_H
