//===- CommandRegistryTest.cpp - Lookups and closest-name suggestions -----===//

#include "ZADO/support/cli/CommandRegistry.h"

#include "gtest/gtest.h"

using namespace V;

namespace {
// Looks up names in a CommandRegistry and checks what comes back: a handler, a "no such command"
// message with or without a suggestion, or a deprecated alias that warns. The tests on names and
// on the alias share this set of commands, while the duplicate-name test builds its own. Handlers
// return numbers, so running one shows which registration was found.
CommandRegistry makeRegistry() {
  CommandRegistry registry;
  // Each lambda captures the value before the increment: build returns 10, precompile 14, repl 15
  // and run 17.
  int status = 10;
  for (const char *name : {"build", "demangle", "doc", "format", "precompile"})
    registry.add(name, [status = status++](CommandInvocation &) { return status; });
  // The alias has its own handler, which returns 14 just as precompile does.
  registry.add("package", [](CommandInvocation &) { return 14; }, "precompile",
               true);
  for (const char *name : {"repl", "debug", "run"})
    registry.add(name, [status = status++](CommandInvocation &) { return status; });
  return registry;
}

struct LookupCase {
  const char *name;
  const char *error; // null when the lookup succeeds
};

class RegistryLookup : public testing::TestWithParam<LookupCase> {};
} // namespace

TEST_P(RegistryLookup, FindsOrSuggests) {
  CommandRegistry registry = makeRegistry();
  LookupCase c = GetParam();
  ErrorOr<CommandHandler> result = registry.find(c.name);
  if (!c.error) {
    EXPECT_FALSE(result.isError());
    // A successful lookup carries no message to compare.
    return;
  }
  ASSERT_TRUE(result.isError());
  EXPECT_EQ(result.getMessage(), c.error);
}

// Lookup is case-sensitive, yet "Build" still gets "build" as a suggestion. A name too far from
// all commands, or an empty one, gets the plain message.
INSTANTIATE_TEST_SUITE_P(
    Names, RegistryLookup,
    testing::Values(
        LookupCase{"build", nullptr}, LookupCase{"run", nullptr},
        LookupCase{"buld", "no such command 'buld'. Did you mean 'build'?"},
        LookupCase{"formats", "no such command 'formats'. Did you mean 'format'?"},
        LookupCase{"Build", "no such command 'Build'. Did you mean 'build'?"},
        LookupCase{"xyzzy", "no such command 'xyzzy'"},
        LookupCase{"", "no such command ''"}));

TEST(CommandRegistry, DeprecatedAliasWarnsAndRuns) {
  CommandRegistry registry = makeRegistry();
  // The capture spans only find(), so the warning must come from the lookup and not from running
  // the handler.
  testing::internal::CaptureStderr();
  ErrorOr<CommandHandler> handler = registry.find("package");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "warning: 'package' is deprecated; use 'precompile' instead\n");
  ASSERT_FALSE(handler.isError());
  CommandInvocation invocation;
  EXPECT_EQ((*handler)(invocation), 14);
}

TEST(CommandRegistry, FirstRegistrationWins) {
  CommandRegistry registry;
  registry.add("build", [](CommandInvocation &) { return 1; });
  registry.add("build", [](CommandInvocation &) { return 2; });
  CommandInvocation invocation;
  // A repeated name is accepted without complaint and the later handler is ignored, hence 1 and
  // not 2.
  EXPECT_EQ((*registry.find("build"))(invocation), 1);
}
