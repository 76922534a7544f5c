//===- SplitLongBlocksTest.cpp - Long blocks cut for -O0 allocation -------===//

#include "ZADO/codegen/pipeline/CodeGenPasses.h"
#include "ZADO/codegen/pipeline/SplitLongBlocks.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/AsmParser/Parser.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/LegacyPassManager.h"
#include "llvm/IR/Module.h"
#include "llvm/IR/ValueSymbolTable.h"
#include "llvm/IR/Verifier.h"
#include "llvm/MC/TargetRegistry.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/TargetSelect.h"
#include "llvm/Support/raw_ostream.h"
#include "llvm/Target/TargetMachine.h"
#include "llvm/Target/TargetOptions.h"

#include "gtest/gtest.h"

#include <functional>

using namespace llvm;

namespace {

constexpr unsigned kStatements = 600;

struct LongBlockCase {
  const char *name;
  /// Inserted after statement `at` of the straight-line body of @f, which
  /// stores the result of `call @g(K)` for each K; %n is @f's argument and
  /// %early the result of a call before the first statement.
  unsigned at;
  const char *insertion;
  /// What follows the body, ending @f.
  const char *tail;
  /// Whether any cut is possible.
  bool cuts;
};

const LongBlockCase kCases[] = {
    {"nothing_crosses", 0, "", "  ret void\n", true},
    // An argument read at the end keeps its register from the entry on.
    {"argument_read_last", kStatements - 1, "  store i64 %n, ptr %slot\n",
     "  ret void\n", false},
    // A value from another block read below calls: no cut at all.
    {"outside_value_read_below", 400, "  store i64 %early, ptr %slot\n",
     "  ret void\n", false},
    // A value held across calls is spilled; the allocator's spill slots keep
    // their order only when every spill falls in the last piece.
    {"value_held_across_calls", 500, "  %held = add i64 %v500, 1\n",
     "  store i64 %held, ptr %slot\n  ret void\n", true},
    // A value another block reads is live to the end of this one.
    {"value_read_elsewhere", 300, "  %late = call i64 @g(i64 -2)\n",
     "  br label %next\nnext:\n  store i64 %late, ptr %slot\n  ret void\n",
     true},
    // A slot's address passed on is held in a register for the rest of the
    // block; the loads and stores of every statement only address it.
    {"slot_address_read_last", 0, "  call void @h(ptr %slot)\n",
     "  call void @h(ptr %slot)\n  ret void\n", false},
    // An instruction that the fast selector leaves to SelectionDAG takes
    // everything above it in its block along: a cut would change how much.
    {"frem", 300,
     "  %double = sitofp i64 %v300 to double\n"
     "  %rem = frem double %double, 3.0\n",
     "  ret void\n", false},
    {"wide_integer", 300,
     "  %wide = sext i64 %v300 to i128\n  %square = mul i128 %wide, %wide\n",
     "  ret void\n", false},
    {"half", 300,
     "  %half = sitofp i64 %v300 to half\n  %twice = fadd half %half, %half\n",
     "  ret void\n", false},
    {"unsigned_to_double", 300, "  %unsigned = uitofp i64 %v300 to double\n",
     "  ret void\n", false},
    {"double_to_byte", 300,
     "  %double = sitofp i64 %v300 to double\n"
     "  %byte = fptosi double %double to i8\n",
     "  ret void\n", false},
    {"fence", 300, "  fence seq_cst\n", "  ret void\n", false},
    {"switch", 0, "",
     "  %key = call i64 @g(i64 -4)\n"
     "  switch i64 %key, label %done [ i64 1, label %other ]\n"
     "other:\n  ret void\ndone:\n  ret void\n",
     false},
    // A value that the block's own phi takes round the loop is live to the
    // block's end.
    {"value_round_the_loop", 300, "  %round = call i64 @g(i64 -3)\n",
     "  %again = icmp eq i64 %round, 0\n"
     "  br i1 %again, label %body, label %done\n"
     "done:\n  ret void\n",
     true},
};

std::string moduleText(const LongBlockCase &test) {
  std::string text = "target triple = \"x86_64-unknown-linux-gnu\"\n"
                     "declare i64 @g(i64)\n"
                     "declare void @h(ptr)\n"
                     "declare void @llvm.lifetime.start.p0(ptr)\n"
                     "define void @f(i64 %n) {\n"
                     "entry:\n"
                     "  %slot = alloca i64\n"
                     "  %early = call i64 @g(i64 -1)\n"
                     "  br label %body\n"
                     "body:\n";
  if (llvm::StringRef(test.name) == "value_round_the_loop")
    text += "  %phi = phi i64 [ 0, %entry ], [ %round, %body ]\n";
  for (unsigned statement = 0; statement < kStatements; ++statement) {
    std::string value = "%v" + std::to_string(statement);
    text += "  call void @llvm.lifetime.start.p0(ptr %slot)\n";
    text += "  " + value + " = call i64 @g(i64 " + std::to_string(statement) +
            ")\n";
    text += "  store i64 " + value + ", ptr %slot\n";
    if (statement == test.at)
      text += test.insertion;
  }
  return text + test.tail + "}\n";
}

std::unique_ptr<Module> parse(const std::string &text, LLVMContext &context) {
  SMDiagnostic diagnostic;
  std::unique_ptr<Module> module = parseAssemblyString(text, diagnostic, context);
  EXPECT_TRUE(module) << diagnostic.getMessage().str();
  return module;
}

std::unique_ptr<TargetMachine> createTargetMachineAtO0() {
  LLVMInitializeX86TargetInfo();
  LLVMInitializeX86Target();
  LLVMInitializeX86TargetMC();
  LLVMInitializeX86AsmPrinter();
  Triple triple("x86_64-unknown-linux-gnu");
  std::string error;
  const Target *target = TargetRegistry::lookupTarget(triple, error);
  EXPECT_NE(target, nullptr) << error;
  return std::unique_ptr<TargetMachine>(target->createTargetMachine(
      triple, "x86-64", "", TargetOptions(), std::nullopt, std::nullopt,
      CodeGenOptLevel::None));
}

/// The object code of \p text, through the compiler's emission set-up or
/// through LLVM's own.
std::string objectOf(const std::string &text, bool compilerSetUp) {
  LLVMContext context;
  std::unique_ptr<Module> module = parse(text, context);
  std::unique_ptr<TargetMachine> machine = createTargetMachineAtO0();
  if (!module || !machine)
    return "";
  module->setDataLayout(machine->createDataLayout());
  SmallString<0> object;
  raw_svector_ostream stream(object);
  legacy::PassManager passes;
  bool failed =
      compilerSetUp
          ? V::ZADO::addEmitPasses(*machine, passes, stream, nullptr,
                                   CodeGenFileType::ObjectFile, true)
          : machine->addPassesToEmitFile(passes, stream, nullptr,
                                         CodeGenFileType::ObjectFile, true);
  EXPECT_FALSE(failed);
  passes.run(*module);
  return std::string(object.str());
}

class SplitLongBlocksTest : public ::testing::TestWithParam<LongBlockCase> {};

TEST_P(SplitLongBlocksTest, CutsOnlyWhereNothingIsLive) {
  const LongBlockCase &test = GetParam();
  LLVMContext context;
  std::unique_ptr<Module> module = parse(moduleText(test), context);
  ASSERT_TRUE(module);
  Function &function = *module->getFunction("f");
  unsigned blocksBefore = function.size();

  EXPECT_EQ(V::ZADO::splitLongBlocks(function), test.cuts);
  std::string errors;
  raw_string_ostream errorStream(errors);
  EXPECT_FALSE(verifyFunction(function, &errorStream)) << errors;
  if (!test.cuts) {
    EXPECT_EQ(function.size(), blocksBefore);
    return;
  }
  EXPECT_GT(function.size(), blocksBefore);

  // Every piece is long, starts with a plain call and is entered only from
  // the piece before it; every value but a static alloca stays in its piece.
  for (BasicBlock &block : function) {
    if (!block.hasName()) {
      EXPECT_GE(block.size(), V::ZADO::kLongBlockPieceLength);
      auto *call = dyn_cast<CallInst>(&block.front());
      ASSERT_NE(call, nullptr) << block.getName().str();
      EXPECT_EQ(call->getCalledFunction()->getName(), "g");
      EXPECT_EQ(block.getSinglePredecessor(), block.getPrevNode());
      EXPECT_NE(block.getPrevNode()->getSingleSuccessor(), nullptr);
    }
    for (Instruction &instruction : block) {
      if (isa<AllocaInst>(instruction))
        continue;
      for (User *user : instruction.users()) {
        auto *reader = cast<Instruction>(user);
        if (reader->getParent() == &block || isa<PHINode>(reader) ||
            llvm::StringRef(test.name) == "value_read_elsewhere")
          continue;
        // Reads from other pieces are reads the original block made of
        // values from the entry block.
        EXPECT_EQ(instruction.getParent()->getName(), "entry")
            << instruction.getName().str() << " read in "
            << reader->getParent()->getName().str();
      }
    }
  }
  if (llvm::StringRef(test.name) == "value_held_across_calls") {
    auto *held = cast<Instruction>(function.getValueSymbolTable()->lookup("held"));
    EXPECT_TRUE(isa<ReturnInst>(held->getParent()->getTerminator()));
  }
  if (llvm::StringRef(test.name) == "value_read_elsewhere") {
    auto *late = cast<Instruction>(function.getValueSymbolTable()->lookup("late"));
    EXPECT_EQ(late->getParent()->getSingleSuccessor()->getName(), "next");
  }
  if (llvm::StringRef(test.name) == "value_round_the_loop") {
    auto *round = cast<Instruction>(function.getValueSymbolTable()->lookup("round"));
    EXPECT_TRUE(isa<BranchInst>(round->getParent()->getTerminator()) &&
                cast<BranchInst>(round->getParent()->getTerminator())
                    ->isConditional());
  }
}

// The pieces select and allocate as the whole block did: the same object
// bytes, whether or not anything was cut.
TEST_P(SplitLongBlocksTest, ObjectIsUnchanged) {
  std::string text = moduleText(GetParam());
  std::string plain = objectOf(text, /*compilerSetUp=*/false);
  ASSERT_FALSE(plain.empty());
  EXPECT_TRUE(plain == objectOf(text, /*compilerSetUp=*/true));
}

// Only x86 objects are cut: the fast selector and allocator that the cuts
// are made for are x86's, and assembly text would show the new blocks.
TEST(SplitLongBlocksTest, OnlyX86ObjectsAreCut) {
  InitializeAllTargetInfos();
  InitializeAllTargets();
  InitializeAllTargetMCs();
  InitializeAllAsmPrinters();
  struct {
    const char *triple;
    CodeGenFileType fileType;
    bool cut;
  } cases[] = {{"x86_64-unknown-linux-gnu", CodeGenFileType::ObjectFile, true},
               {"x86_64-unknown-linux-gnu", CodeGenFileType::AssemblyFile, false},
               {"aarch64-unknown-linux-gnu", CodeGenFileType::ObjectFile, false}};
  for (const auto &test : cases) {
    LLVMContext context;
    std::string text = moduleText(kCases[0]);
    text.replace(text.find("x86_64-unknown-linux-gnu"),
                 strlen("x86_64-unknown-linux-gnu"), test.triple);
    std::unique_ptr<Module> module = parse(text, context);
    ASSERT_TRUE(module);
    Triple triple(test.triple);
    std::string error;
    const Target *target = TargetRegistry::lookupTarget(triple, error);
    ASSERT_NE(target, nullptr) << error;
    std::unique_ptr<TargetMachine> machine(target->createTargetMachine(
        triple, "", "", TargetOptions(), std::nullopt, std::nullopt,
        CodeGenOptLevel::None));
    module->setDataLayout(machine->createDataLayout());
    unsigned blocks = module->getFunction("f")->size();
    SmallString<0> output;
    raw_svector_ostream stream(output);
    legacy::PassManager passes;
    ASSERT_FALSE(V::ZADO::addEmitPasses(*machine, passes, stream, nullptr,
                                        test.fileType, true));
    passes.run(*module);
    EXPECT_EQ(module->getFunction("f")->size() > blocks, test.cut) << test.triple;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitLongBlocksTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return info.param.name; });

// A short block, and a long one in a function with debug information, are
// left whole.
TEST(SplitLongBlocksTest, LeavesShortBlocksAndDebugInformation) {
  LLVMContext context;
  std::unique_ptr<Module> module = parse(
      "declare i64 @g(i64)\n"
      "define void @f() {\n"
      "  %a = call i64 @g(i64 1)\n"
      "  %b = call i64 @g(i64 2)\n"
      "  ret void\n"
      "}\n",
      context);
  ASSERT_TRUE(module);
  EXPECT_FALSE(V::ZADO::splitLongBlocks(*module->getFunction("f")));

  std::string text = moduleText(kCases[0]);
  text.replace(text.find("define void @f(i64 %n) {"),
               strlen("define void @f(i64 %n) {"),
               "define void @f(i64 %n) !dbg !3 {");
  text += "!llvm.dbg.cu = !{!0}\n!llvm.module.flags = !{!5}\n"
          "!0 = distinct !DICompileUnit(language: DW_LANG_C, file: !1, "
          "emissionKind: FullDebug)\n"
          "!1 = !DIFile(filename: \"f.c\", directory: \"/\")\n"
          "!2 = !DISubroutineType(types: !{})\n"
          "!3 = distinct !DISubprogram(name: \"f\", scope: !1, file: !1, "
          "type: !2, unit: !0, spFlags: DISPFlagDefinition)\n"
          "!5 = !{i32 2, !\"Debug Info Version\", i32 3}\n";
  LLVMContext debugContext;
  std::unique_ptr<Module> withDebug = parse(text, debugContext);
  ASSERT_TRUE(withDebug);
  EXPECT_FALSE(V::ZADO::splitLongBlocks(*withDebug->getFunction("f")));
}

// Where the fast selector leaves an instruction to SelectionDAG, the calls
// above it in its block go along and are selected otherwise (a constant
// passed twice is one value, kept across the calls between): cut off from
// it, they would not be, and the object would change.
TEST(SplitLongBlocksTest, KeepsWhatSelectionDAGTakes) {
  const char *instructions[] = {
      "  %d = sitofp i64 %x to double\n  %e = frem double %d, 3.0\n"
      "  %y = fptosi double %e to i64\n",
      "  %w = sext i64 %x to i128\n  %m = mul i128 %w, %w\n"
      "  %y = trunc i128 %m to i64\n",
      "  %d = sitofp i64 %x to double\n  %y = fptoui double %d to i64\n",
      "  %t = trunc i64 %x to i8\n  %d = sitofp i8 %t to double\n"
      "  %y = fptosi double %d to i64\n",
      "  fence seq_cst\n  %y = add i64 %x, 1\n",
      "  %y = load atomic i64, ptr @cell monotonic, align 8\n",
      "  store atomic i64 %x, ptr @cell release, align 8\n  %y = add i64 %x, 1\n",
      "  %y = load i64, ptr @local\n",
      "  %a = alloca i64, i64 %x\n  store i64 %x, ptr %a\n  %y = load i64, ptr %a\n",
      // A negated condition, an arithmetic and a comparison of single bits.
      "  %b = icmp eq i64 %x, 0\n  %n = select i1 %b, i1 false, i1 true\n"
      "  %y = zext i1 %n to i64\n",
      "  %b = trunc i64 %x to i1\n  %s = add i1 %b, true\n  %y = zext i1 %s to i64\n",
      "  %b = trunc i64 %x to i1\n  %c = icmp eq i1 %b, true\n  %y = zext i1 %c to i64\n",
      "  %t = trunc i64 %x to i24\n  %s = add i24 %t, 1\n  %y = zext i24 %s to i64\n"};
  for (const char *instruction : instructions) {
    std::string text = "target triple = \"x86_64-unknown-linux-gnu\"\n"
                       "declare i64 @g(i64)\n"
                       "@cell = global i64 0\n"
                       "@local = thread_local global i64 0\n"
                       "define i64 @f() {\n"
                       "entry:\n";
    for (unsigned statement = 0; statement < kStatements; ++statement)
      text += "  call i64 @g(i64 " + std::to_string(statement) + ")\n";
    // SelectionDAG makes one node of the constant 7 for the whole block,
    // held in a register from the first call that passes it on.
    text += "  %x = call i64 @g(i64 7)\n";
    text += instruction;
    text += "  %z = call i64 @g(i64 %y)\n  ret i64 %z\n}\n";
    std::string plain = objectOf(text, /*compilerSetUp=*/false);
    ASSERT_FALSE(plain.empty());
    EXPECT_TRUE(plain == objectOf(text, /*compilerSetUp=*/true)) << instruction;
  }
}

// A return that the fast selector cannot make (a raising function's flag,
// returned as a bare bit) takes the whole block to SelectionDAG, and an
// alloca below a cut would leave the entry block: neither block changes its
// object, and the alloca stays static.
TEST(SplitLongBlocksTest, KeepsBareBitReturnsAndEntryAllocas) {
  auto body = [](unsigned from) {
    std::string text;
    for (unsigned statement = from; statement < from + kStatements; ++statement)
      text += "  call i64 @g(i64 " + std::to_string(statement) + ")\n";
    return text;
  };
  std::string header = "target triple = \"x86_64-unknown-linux-gnu\"\n"
                       "declare i64 @g(i64)\n";
  std::string bareBit = header + "define i1 @f() {\nentry:\n" + body(0) +
                        "  ret i1 false\n}\n";
  std::string lateAlloca = header + "define i64 @f() {\nentry:\n" + body(0) +
                           "  %a = alloca i64\n  %x = call i64 @g(i64 7)\n"
                           "  store i64 %x, ptr %a\n  %y = load i64, ptr %a\n" +
                           body(kStatements) +
                           "  %z = call i64 @g(i64 %y)\n  ret i64 %z\n}\n";
  for (const std::string &text : {bareBit, lateAlloca}) {
    std::string plain = objectOf(text, /*compilerSetUp=*/false);
    ASSERT_FALSE(plain.empty());
    EXPECT_TRUE(plain == objectOf(text, /*compilerSetUp=*/true)) << text.substr(0, 80);
  }
  LLVMContext context;
  std::unique_ptr<Module> module = parse(lateAlloca, context);
  ASSERT_TRUE(module);
  Function &function = *module->getFunction("f");
  EXPECT_TRUE(V::ZADO::splitLongBlocks(function));
  for (BasicBlock &block : function)
    for (Instruction &instruction : block)
      if (auto *alloca = dyn_cast<AllocaInst>(&instruction))
        EXPECT_TRUE(alloca->isStaticAlloca());
}

// Values held across a division or a variable shift, whose operands take
// fixed registers, and more values held at once than there are registers,
// are spilled without any call between: the frame's slots are numbered
// from the block's end up, so no cut may stand above them.
TEST(SplitLongBlocksTest, KeepsFramesOfValuesSpilledWithoutCalls) {
  auto calls = [](unsigned from) {
    std::string text;
    for (unsigned statement = from; statement < from + 300; ++statement)
      text += "  call i64 @g(i64 " + std::to_string(statement) + ")\n";
    return text;
  };
  auto element = [](const std::string &name, unsigned index) {
    return "  %" + name + " = load volatile i64, ptr getelementptr (i64, ptr "
           "@cells, i64 " + std::to_string(index) + ")\n";
  };
  // Three loads, the first held across a division and a shift by it.
  auto displacing = [&](const std::string &tag) {
    return element(tag + "a", 0) + element(tag + "b", 1) +
           element(tag + "c", 2) + "  %" + tag + "q = sdiv i64 %" + tag +
           "b, %" + tag + "c\n  %" + tag + "r = shl i64 %" + tag + "a, %" +
           tag + "q\n  %" + tag + "u = add i64 %" + tag + "r, %" + tag +
           "a\n  store volatile i64 %" + tag + "u, ptr @cells\n";
  };
  // Twenty loads, all held until a chain of additions takes them in turn.
  auto crowded = [&](const std::string &tag) {
    std::string text;
    for (unsigned index = 0; index < 20; ++index)
      text += element(tag + std::to_string(index), index);
    std::string sum = "%" + tag + "0";
    for (unsigned index = 1; index < 20; ++index) {
      std::string next = "%" + tag + "s" + std::to_string(index);
      text += "  " + next + " = add i64 " + sum + ", %" + tag +
              std::to_string(index) + "\n";
      sum = next;
    }
    return text + "  store volatile i64 " + sum + ", ptr @cells\n";
  };
  std::string header = "target triple = \"x86_64-unknown-linux-gnu\"\n"
                       "declare i64 @g(i64)\n"
                       "@cells = global [32 x i64] zeroinitializer\n"
                       "define void @f() {\nentry:\n";
  for (auto section : {std::function<std::string(const std::string &)>(displacing),
                       std::function<std::string(const std::string &)>(crowded)}) {
    std::string text = header + calls(0) + section("x") + calls(300) +
                       section("y") + calls(600) + "  ret void\n}\n";
    std::string plain = objectOf(text, /*compilerSetUp=*/false);
    ASSERT_FALSE(plain.empty());
    EXPECT_TRUE(plain == objectOf(text, /*compilerSetUp=*/true))
        << text.substr(header.size() + 300 * 24, 200);
  }
}

} // namespace
