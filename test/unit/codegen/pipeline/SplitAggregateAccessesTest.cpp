//===- SplitAggregateAccessesTest.cpp - Aggregate accesses split for -O0 --===//

#include "ZADO/codegen/pipeline/SplitAggregateAccesses.h"

#include "llvm/AsmParser/Parser.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/IR/Verifier.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

using namespace llvm;

namespace {

// Feeds small IR function bodies to splitAggregateAccesses and compares the printed function with
// the expected text. Each row of the table becomes one test, which wraps the body in a function,
// parses it, runs the rewrite, verifies the IR and prints it. The rows cover stores and loads of
// whole structs and arrays that become one access per member, and those that must stay whole.
// Since the comparison is textual, bodies have to be written just as LLVM prints them, with
// explicit alignments and its numbering of unnamed values.
struct SplitCase {
  const char *name;
  /// The body of `define void @f(ptr %p, ptr %q, i64 %n)`.
  const char *body;
  /// The body after the rewrite; null when nothing may change.
  const char *rewritten;
};

// Expected alignments follow from the store's alignment and the member's offset. In
// overridden_nested_members the inner struct starts at offset 8 and its i64 at 16, so a store
// aligned to 16 gives 16, 8 and 16 for the three members. In constant_array_store the second i16
// lies at offset 2, which lowers the alignment from 4 to 2. New values count from %1 because the
// unnamed entry block takes number 0.
const SplitCase kCases[] = {
    {"built_struct_store",
     "  %a = insertvalue { ptr, i64, i64 } undef, ptr %q, 0\n"
     "  %b = insertvalue { ptr, i64, i64 } %a, i64 %n, 1\n"
     "  %c = insertvalue { ptr, i64, i64 } %b, i64 1, 2\n"
     "  store { ptr, i64, i64 } %c, ptr %p, align 8\n",
     "  %1 = getelementptr inbounds { ptr, i64, i64 }, ptr %p, i32 0, i32 0\n"
     "  store ptr %q, ptr %1, align 8\n"
     "  %2 = getelementptr inbounds { ptr, i64, i64 }, ptr %p, i32 0, i32 1\n"
     "  store i64 %n, ptr %2, align 8\n"
     "  %3 = getelementptr inbounds { ptr, i64, i64 }, ptr %p, i32 0, i32 2\n"
     "  store i64 1, ptr %3, align 8\n"},
    // A later insertion overrides an earlier one, members nest, and each
    // store keeps the alignment that its offset allows.
    {"overridden_nested_members",
     "  %a = insertvalue { i32, { i8, i64 } } zeroinitializer, i32 7, 0\n"
     "  %b = insertvalue { i32, { i8, i64 } } %a, i64 %n, 1, 1\n"
     "  %c = insertvalue { i32, { i8, i64 } } %b, i32 9, 0\n"
     "  store { i32, { i8, i64 } } %c, ptr %p, align 16\n",
     "  %1 = getelementptr inbounds { i32, { i8, i64 } }, ptr %p, i32 0, i32 0\n"
     "  store i32 9, ptr %1, align 16\n"
     "  %2 = getelementptr inbounds { i32, { i8, i64 } }, ptr %p, i32 0, i32 1, i32 0\n"
     "  store i8 0, ptr %2, align 8\n"
     "  %3 = getelementptr inbounds { i32, { i8, i64 } }, ptr %p, i32 0, i32 1, i32 1\n"
     "  store i64 %n, ptr %3, align 16\n"},
    {"constant_array_store",
     "  store [2 x i16] [i16 1, i16 2], ptr %p, align 4\n",
     "  %1 = getelementptr inbounds [2 x i16], ptr %p, i32 0, i32 0\n"
     "  store i16 1, ptr %1, align 4\n"
     "  %2 = getelementptr inbounds [2 x i16], ptr %p, i32 0, i32 1\n"
     "  store i16 2, ptr %2, align 2\n"},
    // A member that only memory holds cannot be stored by itself.
    {"loaded_member_stays",
     "  %a = load { ptr, i64 }, ptr %q, align 8\n"
     "  %b = insertvalue { ptr, i64 } %a, i64 %n, 1\n"
     "  store { ptr, i64 } %b, ptr %p, align 8\n",
     nullptr},
    {"volatile_store_stays",
     "  store volatile { i64, i64 } zeroinitializer, ptr %p, align 8\n", nullptr},
    // The member loads stand where the aggregate load stood, before the
    // store that changes the memory.
    {"extracted_load",
     "  %a = load { i64, i64 }, ptr %q, align 8\n"
     "  store i64 5, ptr %q, align 8\n"
     "  %x = extractvalue { i64, i64 } %a, 1\n"
     "  store i64 %x, ptr %p, align 8\n",
     "  %1 = getelementptr inbounds { i64, i64 }, ptr %q, i32 0, i32 1\n"
     "  %x = load i64, ptr %1, align 8\n"
     "  store i64 5, ptr %q, align 8\n"
     "  store i64 %x, ptr %p, align 8\n"},
    {"load_read_whole_stays",
     "  %a = load { ptr, i64 }, ptr %q, align 8\n"
     "  %x = extractvalue { ptr, i64 } %a, 1\n"
     "  store i64 %x, ptr %p, align 8\n"
     "  call void @g({ ptr, i64 } %a)\n",
     nullptr},
    {"volatile_load_stays",
     "  %a = load volatile { i64, i64 }, ptr %q, align 8\n"
     "  %x = extractvalue { i64, i64 } %a, 0\n"
     "  store i64 %x, ptr %p, align 8\n",
     nullptr},
};

class SplitAggregateAccessesTest : public ::testing::TestWithParam<SplitCase> {};

// Adds the return that the bodies leave out. Input and expected output both pass through here, so
// the signature and the closing lines cannot differ between them.
std::string functionText(const char *body) {
  return "define void @f(ptr %p, ptr %q, i64 %n) {\n" + std::string(body) +
         "  ret void\n}\n";
}

// The data layout string decides the member offsets: LLVM's default aligns i64 to 4 bytes only,
// which would move the nested members and change the expected alignments. The declaration of @g is
// there for the row that passes a whole aggregate to a call; only @f is rewritten and printed.
TEST_P(SplitAggregateAccessesTest, RewritesOnlyWhatItCan) {
  const SplitCase &test = GetParam();
  // x86-64's layout: i64 aligned to 8.
  std::string text = "target datalayout = \"e-m:e-i64:64-n8:16:32:64-S128\"\n"
                     "declare void @g({ ptr, i64 })\n" +
                     functionText(test.body);
  // Declared before the module, so that it is destroyed after it; a module must not outlive its
  // context.
  LLVMContext context;
  SMDiagnostic diagnostic;
  std::unique_ptr<Module> module = parseAssemblyString(text, diagnostic, context);
  ASSERT_TRUE(module) << diagnostic.getMessage().str();
  Function &function = *module->getFunction("f");

  // The return value has to report whether anything changed, so a row with a null rewrite expects
  // false here and its original text below.
  EXPECT_EQ(V::ZADO::splitAggregateAccesses(function), test.rewritten != nullptr);
  std::string errors;
  raw_string_ostream errorStream(errors);
  // verifyFunction returns true for broken IR and writes the reasons to the stream.
  EXPECT_FALSE(verifyFunction(function, &errorStream)) << errors;
  std::string printed;
  raw_string_ostream stream(printed);
  function.print(stream);
  // An unchanged row is compared with its own body, which also catches a rewrite that altered
  // something but reported no change.
  EXPECT_EQ(printed, functionText(test.rewritten ? test.rewritten : test.body));
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SplitAggregateAccessesTest,
                         ::testing::ValuesIn(kCases),
                         [](const auto &info) { return info.param.name; });

} // namespace
