//===- SetFunctionAttributesTest.cpp - The f32 denormal mode on functions -===//

#include "ZADO/codegen/pipeline/LLVMOptionLock.h"
#include "ZADO/codegen/pipeline/SetFunctionAttributes.h"

#include "llvm/AsmParser/Parser.h"
#include "llvm/CodeGen/CommandFlags.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/SourceMgr.h"

#include "gtest/gtest.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace llvm;
using namespace V::ZADO;

namespace {

// The option lives in LLVM's code-generation flags, which the compiler
// registers at start-up.
codegen::RegisterCodeGenFlags codeGenFlags;

constexpr const char *kModule = R"(
declare float @decl(float)
define float @plain(float %x) { ret float %x }
define float @ps(float %x) #0 { ret float %x }
define float @pz(float %x) #1 { ret float %x }
define float @dyn(float %x) #2 { ret float %x }
attributes #0 = { "denormal-fp-math"="dynamic,dynamic" "denormal-fp-math-f32"="preserve-sign,preserve-sign" }
attributes #1 = { "denormal-fp-math-f32"="positive-zero,positive-zero" }
attributes #2 = { "denormal-fp-math"="dynamic,dynamic" }
)";

std::unique_ptr<Module> parse(LLVMContext &context, const char *text = kModule) {
  SMDiagnostic diagnostic;
  std::unique_ptr<Module> module = parseAssemblyString(text, diagnostic, context);
  EXPECT_TRUE(module) << diagnostic.getMessage().str();
  return module;
}

/// "default|f32" for one function, an absent attribute as "-".
std::string describe(const Module &module, StringRef name) {
  const Function *function = module.getFunction(name);
  auto value = [&](StringRef attribute) -> std::string {
    Attribute found = function->getFnAttribute(attribute);
    return found.isValid() ? found.getValueAsString().str() : "-";
  };
  return value("denormal-fp-math") + "|" + value("denormal-fp-math-f32");
}

struct DenormalCase {
  const char *name;
  DenormalMode::DenormalModeKind kind;
  // decl, plain, ps, pz, dyn
  const char *expected[5];
};

const DenormalCase kCases[] = {
    // Every function ends with f32 (preserve-sign, preserve-sign); one that
    // has it already is left alone, whatever its default mode.
    {"PreserveSign",
     DenormalMode::PreserveSign,
     {"-|preserve-sign,preserve-sign", "-|preserve-sign,preserve-sign",
      "dynamic,dynamic|preserve-sign,preserve-sign",
      "-|preserve-sign,preserve-sign",
      "dynamic,dynamic|preserve-sign,preserve-sign"}},
    // Functions without attributes are IEEE already and get nothing.
    {"IEEE",
     DenormalMode::IEEE,
     {"-|-", "-|-", "dynamic,dynamic|ieee,ieee", "-|ieee,ieee",
      "dynamic,dynamic|ieee,ieee"}},
    // No valid setting: the f32 mode becomes a copy of the default mode,
    // written out even where both were implicit.
    {"Invalid",
     DenormalMode::Invalid,
     {"-|ieee,ieee", "-|ieee,ieee", "dynamic,dynamic|dynamic,dynamic",
      "-|ieee,ieee", "dynamic,dynamic|dynamic,dynamic"}},
};

class DenormalModeTest : public testing::TestWithParam<DenormalCase> {};

TEST_P(DenormalModeTest, WritesTheF32ModeOnEveryFunction) {
  LLVMContext context;
  std::unique_ptr<Module> module = parse(context);
  EXPECT_TRUE(setDenormalFP32Mode(*module, GetParam().kind));
  const char *names[] = {"decl", "plain", "ps", "pz", "dyn"};
  for (unsigned i = 0; i < 5; ++i)
    EXPECT_EQ(describe(*module, names[i]), GetParam().expected[i]) << names[i];
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DenormalModeTest, testing::ValuesIn(kCases),
    [](const testing::TestParamInfo<DenormalCase> &info) {
      return std::string(info.param.name);
    });

TEST(DenormalModeTest, NothingToChangeIsReported) {
  LLVMContext context;
  std::unique_ptr<Module> module =
      parse(context, "define void @f() { ret void }\ndeclare void @g()");
  EXPECT_FALSE(setDenormalFP32Mode(*module, DenormalMode::IEEE));
  EXPECT_EQ(describe(*module, "f"), "-|-");
}

//===----------------------------------------------------------------------===//
// The option, as the pass reads it
//===----------------------------------------------------------------------===//

/// The registered option, put back to its initial state afterwards.
class DenormalOptionTest : public testing::Test {
protected:
  void SetUp() override {
    option = cl::getRegisteredOptions().lookup("denormal-fp-math-f32");
    ASSERT_NE(option, nullptr);
    option->reset();
  }
  void TearDown() override { option->reset(); }

  void set(StringRef value) {
    std::unique_lock<std::shared_mutex> lock(getLLVMOptionMutex());
    option->addOccurrence(0, "denormal-fp-math-f32", value);
  }

  /// Runs the pass over the test module and describes function "plain".
  std::string runPass() {
    LLVMContext context;
    std::unique_ptr<Module> module = parse(context);
    ModuleAnalysisManager analyses;
    SetFunctionAttributes().run(*module, analyses);
    return describe(*module, "plain") + " " + describe(*module, "ps");
  }

  cl::Option *option = nullptr;
};

TEST_F(DenormalOptionTest, UnsetOptionChangesNothing) {
  EXPECT_EQ(readDenormalFP32Option(), std::nullopt);
  EXPECT_EQ(runPass(), "-|- dynamic,dynamic|preserve-sign,preserve-sign");
}

TEST_F(DenormalOptionTest, SetOptionReachesEveryFunction) {
  set("positive-zero");
  EXPECT_EQ(readDenormalFP32Option(), DenormalMode::PositiveZero);
  EXPECT_EQ(runPass(), "-|positive-zero,positive-zero "
                       "dynamic,dynamic|positive-zero,positive-zero");
}

// A value LLVM's parser rejects still counts as given, and leaves no valid
// kind behind.
TEST_F(DenormalOptionTest, RejectedValueCopiesTheDefaultMode) {
  set("sometimes");
  EXPECT_EQ(readDenormalFP32Option(), DenormalMode::Invalid);
  EXPECT_EQ(runPass(), "-|ieee,ieee dynamic,dynamic|dynamic,dynamic");
}

// A writer of LLVM's options holds the lock exclusively; the pass's read
// waits for it instead of racing with it.
TEST_F(DenormalOptionTest, ReadWaitsForAWriter) {
  std::unique_lock<std::shared_mutex> writer(getLLVMOptionMutex());
  std::atomic<bool> done{false};
  std::optional<DenormalMode::DenormalModeKind> seen;
  std::thread reader([&] {
    seen = readDenormalFP32Option();
    done = true;
  });
  option->addOccurrence(0, "denormal-fp-math-f32", "preserve-sign");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done);
  writer.unlock();
  reader.join();
  EXPECT_EQ(seen, DenormalMode::PreserveSign);
}

} // namespace
