//===- SanitizersTest.cpp - Sanitizer runtimes of in-process runs ---------===//

#include "ZADO/codegen/pipeline/Sanitizers.h"

#include "ZADO/support/cli/CompilationOptions.h"

#include "gtest/gtest.h"

#include <set>

using namespace V;
using namespace V::ZADO;

namespace {

// Checks that a set of requested sanitizers is accepted for an in-process run when the init symbol
// of each one can be found, and otherwise refused with a message. The first test passes its own
// symbol lookup, so every outcome can be reproduced whatever the binary was built with. The second
// passes no lookup, and its expectation follows the build. Both compare against the full message
// texts below.
constexpr const char *kAddressMissing =
    "cannot run a program compiled with --sanitize=address in this process: "
    "the address sanitizer runtime must be loaded when the process starts; "
    "build an executable with `zelk build --sanitize=address` and run it "
    "instead";
constexpr const char *kThreadMissing =
    "cannot run a program compiled with --sanitize=thread in this process: "
    "the thread sanitizer runtime must be loaded when the process starts; "
    "build an executable with `zelk build --sanitize=thread` and run it "
    "instead";

// With both sanitizers requested and only __asan_init defined, the thread message is expected:
// finding one runtime does not excuse the other.
TEST(SanitizerRuntimeTest, EachRequestedRuntimeMustBePresent) {
  struct {
    uint32_t sanitizers;
    std::set<std::string> defined;
    // Null means that the check must succeed.
    const char *error;
  } cases[] = {
      {0, {}, nullptr},
      {SanitizeAddress, {"__asan_init"}, nullptr},
      {SanitizeAddress, {"__tsan_init"}, kAddressMissing},
      {SanitizeThread, {"__tsan_init"}, nullptr},
      {SanitizeThread, {}, kThreadMissing},
      {SanitizeAddress | SanitizeThread, {"__asan_init"}, kThreadMissing},
      {SanitizeAddress | SanitizeThread, {"__asan_init", "__tsan_init"}, nullptr},
  };
  for (const auto &check : cases) {
    // The lookup answers from the row's own set, so the result does not depend on what is linked
    // into the test.
    ErrorOrSuccess result = checkSanitizerRuntimeInProcess(
        check.sanitizers,
        [&](llvm::StringRef name) { return check.defined.count(name.str()) != 0; });
    if (check.error)
      EXPECT_EQ(result.getMessage(), check.error) << check.sanitizers;
    else
      EXPECT_TRUE(result.isSuccess()) << check.sanitizers;
  }
}

// This test binary carries no sanitizer runtime unless it was itself built
// with one.
TEST(SanitizerRuntimeTest, LooksInThisProcess) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in its own nested condition because a preprocessor without __has_feature
// could not parse it.
#define ZELK_TEST_HAS_ASAN 1
#endif
#endif
#ifdef ZELK_TEST_HAS_ASAN
  EXPECT_TRUE(checkSanitizerRuntimeInProcess(SanitizeAddress).isSuccess());
#else
  EXPECT_EQ(checkSanitizerRuntimeInProcess(SanitizeAddress).getMessage(),
            kAddressMissing);
#endif
  // An empty mask needs no runtime, so this holds in either build.
  EXPECT_TRUE(checkSanitizerRuntimeInProcess(0).isSuccess());
}

} // namespace
