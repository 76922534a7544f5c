//===- ModuleSplittingTest.cpp - The two module splitters over LLVM IR ----===//

#include "ZADO/codegen/object/ModuleSplitting.h"

#include "llvm/AsmParser/Parser.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/IR/Verifier.h"
#include "llvm/Support/SourceMgr.h"

#include <gtest/gtest.h>

using namespace V;
using namespace V::ZADO;

namespace {

// The module is parsed into the unit's own context, so the two can be moved together into a
// splitter. A parse error is recorded with LLVM's message, and the unit then holds a null module.
LLVMModuleAndContext parseUnit(llvm::StringRef text) {
  LLVMModuleAndContext unit;
  llvm::SMDiagnostic diagnostic;
  unit.module = llvm::parseAssemblyString(text, diagnostic, *unit.context);
  EXPECT_TRUE(unit.module) << diagnostic.getMessage().str();
  return unit;
}

/// One part as the callback saw it, materialised: its definitions as
/// "name" (functions) and "@name" (variables), sorted.
struct Part {
  uint64_t index;
  // False when the module is handed over whole instead of as one of several numbered parts.
  bool hasIndex;
  // Where this part's numbering starts, so that parts do not reuse each other's numbers. In the
  // root splitter's tests a part with the three definitions @str, big and f is followed by one
  // that starts at 3.
  unsigned firstFunctionNumber;
  std::vector<std::string> definitions;
  LLVMModuleAndContext unit;
};

// Runs the splitter and materialises each part inside the callback, in the order the parts are
// handed out. That order is kept in the result because the tests check it.
std::vector<Part> collect(llvm::function_ref<void(SplitPartCallback)> split) {
  std::vector<Part> parts;
  split([&](ModuleProducer &producer, uint64_t index, bool hasIndex,
            unsigned first) {
    ErrorOr<LLVMModuleAndContext> unit = producer();
    EXPECT_TRUE(unit.hasValue());
    Part part{index, hasIndex, first, {}, std::move(*unit)};
    // verifyModule returns true for a broken module, hence the EXPECT_FALSE.
    EXPECT_FALSE(llvm::verifyModule(*part.unit.module, &llvm::errs()));
    // Declarations are left out, since they only refer to another part. Aliases are not listed
    // either, which is why the alias case below expects a and b without c.
    for (llvm::GlobalVariable &variable : part.unit.module->globals())
      if (!variable.isDeclaration())
        part.definitions.push_back("@" + variable.getName().str());
    for (llvm::Function &function : *part.unit.module)
      if (!function.isDeclaration())
        part.definitions.push_back(function.getName().str());
    // Sorting makes the lists independent of the order within a module. The '@' sorts before
    // letters, so variables such as "@g" come ahead of functions such as "a".
    llvm::sort(part.definitions);
    parts.push_back(std::move(part));
  });
  return parts;
}

// Splits with the default bound on the number of parts and keeps just the names, for tests that
// compare nothing else.
std::vector<std::vector<std::string>> byRoots(llvm::StringRef text) {
  std::vector<Part> parts = collect([&](SplitPartCallback callback) {
    splitModuleByRoots(parseUnit(text), callback);
  });
  std::vector<std::vector<std::string>> result;
  for (Part &part : parts)
    result.push_back(part.definitions);
  return result;
}

using Parts = std::vector<std::vector<std::string>>;

// A part is grown from a function that other objects can see, together with what it reaches.
// Internal and linkonce_odr functions and constants may be duplicated. Roots must stay together
// when one refers to another or when they share writable internal state, because a copy of @g per
// object would let a and b see different values. Parts of equal size are expected in source order,
// as with w before a.
TEST(SplitByRoots, RootsAndWhatTiesThemTogether) {
  struct Case {
    const char *name;
    const char *ir;
    Parts expected;
  } cases[] = {
      {"one root stays whole",
       "define internal void @f() { ret void }\n"
       "define void @a() { call void @f() ret void }\n",
       {{"a", "f"}}},
      {"a shared internal callee is copied",
       "define internal void @f() { ret void }\n"
       "define void @a() { call void @f() ret void }\n"
       "define void @b() { call void @f() ret void }\n",
       {{"a", "f"}, {"b", "f"}}},
      {"a root that calls another shares its part",
       "define void @a() { call void @b() ret void }\n"
       "define void @b() { ret void }\n",
       {{"a", "b"}}},
      {"writable state ties its users",
       "@g = internal global i32 0\n"
       "define void @a() { store i32 1, ptr @g ret void }\n"
       "define void @b() { store i32 2, ptr @g ret void }\n",
       {{"@g", "a", "b"}}},
      {"constants are copied",
       "@g = internal constant i32 0\n"
       "define i32 @a() { %v = load i32, ptr @g ret i32 %v }\n"
       "define i32 @b() { %v = load i32, ptr @g ret i32 %v }\n",
       {{"@g", "a"}, {"@g", "b"}}},
      {"linkonce_odr is copied, weak is a root",
       "define linkonce_odr void @f() { ret void }\n"
       "define weak void @w() { call void @f() ret void }\n"
       "define void @a() { call void @f() ret void }\n",
       {{"f", "w"}, {"a", "f"}}},
      {"module-level assembly keeps the module whole",
       "define void @a() { ret void }\n"
       "define void @b() { ret void }\n"
       "module asm \"nop\"\n",
       {{"a", "b"}}},
      {"an alias keeps the module whole",
       "define void @a() { ret void }\n"
       "define void @b() { ret void }\n"
       "@c = alias void (), ptr @a\n",
       {{"a", "b"}}},
  };
  // EXPECT with the case name lets the remaining cases run after one fails.
  for (const Case &c : cases)
    EXPECT_EQ(byRoots(c.ir), c.expected) << c.name;
}

// The same body is split under two triples. For the GPU triple the shared memory variable is
// copied into both kernels' parts although it is written; for x86-64 the ordinary rule for
// writable state applies and ties k1 and k2.
TEST(SplitByRoots, GPUSharedMemoryNeverTiesKernels) {
  const char *body =
      "@s._gpu_shared_mem = internal addrspace(3) global i32 undef\n"
      "define void @k1() { store i32 1, ptr addrspace(3) @s._gpu_shared_mem ret void }\n"
      "define void @k2() { store i32 2, ptr addrspace(3) @s._gpu_shared_mem ret void }\n";
  Parts separate = {{"@s._gpu_shared_mem", "k1"}, {"@s._gpu_shared_mem", "k2"}};
  EXPECT_EQ(byRoots(std::string("target triple = \"nvptx64-nvidia-cuda\"\n") + body),
            separate);
  EXPECT_EQ(byRoots(std::string("target triple = \"x86_64-unknown-linux-gnu\"\n") + body),
            (Parts{{"@s._gpu_shared_mem", "k1", "k2"}}));
}

// Module-level assembly belongs to one object: a module that has it is
// handed over whole and keeps it, whatever the number of workers.
TEST(SplitByRoots, ModuleAssemblyStaysWithTheWholeModule) {
  // The bound of 8 would leave room for a and b to go apart, so the single part is due to the
  // assembly.
  std::vector<Part> parts = collect([](SplitPartCallback callback) {
    splitModuleByRoots(parseUnit("define void @a() { ret void }\n"
                                 "define void @b() { ret void }\n"
                                 "module asm \".globl marker\"\n"),
                       callback, 8);
  });
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_FALSE(parts[0].hasIndex);
  // LLVM ends module assembly with a newline when the source text has none.
  EXPECT_EQ(parts[0].unit.module->getModuleInlineAsm(), ".globl marker\n");
}

TEST(SplitByRoots, PartsComeLargestFirstWithFunctionNumbersAndStrings) {
  std::vector<Part> parts = collect([](SplitPartCallback callback) {
    splitModuleByRoots(
        parseUnit("@str = internal constant [4 x i8] c\"abc\\00\"\n"
                  "define void @small() { ret void }\n"
                  "define internal void @f() { ret void }\n"
                  "define ptr @big() { call void @f() ret ptr @str }\n"),
        callback);
  });
  // The function small comes first in the source, but big also brings f and @str, so its part is
  // the larger one and goes first.
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].definitions, (std::vector<std::string>{"@str", "big", "f"}));
  EXPECT_EQ(parts[1].definitions, (std::vector<std::string>{"small"}));
  EXPECT_EQ(parts[0].index, 0u);
  EXPECT_EQ(parts[1].index, 1u);
  EXPECT_TRUE(parts[1].hasIndex);
  EXPECT_EQ(parts[0].firstFunctionNumber, 0u);
  EXPECT_EQ(parts[1].firstFunctionNumber, 3u);
  // The string travels as a placeholder and comes back where it is kept.
  auto *str = llvm::cast<llvm::ConstantDataArray>(
      parts[0].unit.module->getGlobalVariable("str", true)->getInitializer());
  // The length is given because the data holds the closing zero byte; a plain C string would
  // compare three bytes instead of four.
  EXPECT_EQ(str->getRawDataValues(), llvm::StringRef("abc\0", 4));
  // The second argument also finds internal variables, so null means the string is really absent
  // from this part and not merely hidden.
  EXPECT_EQ(parts[1].unit.module->getGlobalVariable("str", true), nullptr);
}

TEST(SplitByRoots, SmallPartsMergeUpToTheBound) {
  // Five independent roots of sizes 4 (a), 2 (b, d, e) and 1 (c); d and e
  // share the internal h.
  constexpr llvm::StringLiteral ir =
      "define internal void @f1() { ret void }\n"
      "define internal void @f2() { ret void }\n"
      "define internal void @f3() { ret void }\n"
      "define internal void @g1() { ret void }\n"
      "define internal void @h() { ret void }\n"
      "define void @a() { call void @f1() call void @f2() call void @f3() ret void }\n"
      "define void @b() { call void @g1() ret void }\n"
      "define void @c() { ret void }\n"
      "define void @d() { call void @h() ret void }\n"
      "define void @e() { call void @h() ret void }\n";
  std::vector<Part> parts = collect([&](SplitPartCallback callback) {
    splitModuleByRoots(parseUnit(ir), callback, /*maxParts=*/2);
  });
  // The two largest start the parts; each smaller one joins the smallest
  // part so far (the first of equal ones), copying what it reaches.
  ASSERT_EQ(parts.size(), 2u);
  // Traced: a (4) and b (2) open the two parts. d joins b and brings h, which makes 4 and 4. On
  // that tie e joins the first part with its own copy of h, giving 6. Last, c joins the second,
  // giving 5.
  EXPECT_EQ(parts[0].definitions,
            (std::vector<std::string>{"a", "e", "f1", "f2", "f3", "h"}));
  EXPECT_EQ(parts[1].definitions,
            (std::vector<std::string>{"b", "c", "d", "g1", "h"}));
  EXPECT_EQ(parts[1].index, 1u);
  // The first part holds six definitions, so the second starts at 6.
  EXPECT_EQ(parts[1].firstFunctionNumber, 6u);
  // No bound (as for GPU kernels) and a bound above the count keep every
  // root apart.
  EXPECT_EQ(byRoots(ir).size(), 5u);
  std::vector<Part> unbounded = collect([&](SplitPartCallback callback) {
    splitModuleByRoots(parseUnit(ir), callback, /*maxParts=*/8);
  });
  EXPECT_EQ(unbounded.size(), 5u);
}

// Each function may end up in an object of its own, where a local symbol of another object cannot
// be reached. Locals therefore get a name and a linkage the linker can resolve, and the map keeps
// the linkage each one had before.
TEST(SplitPerFunction, LocalsBecomeWeakAndAreRecorded) {
  llvm::StringMap<uint64_t> symbols;
  std::vector<Part> parts = collect([&](SplitPartCallback callback) {
    // The trailing 2 ends up in the memset pattern's new name, and the 5 numbers the unnamed
    // globals: @0 becomes __zelk_unnamed5 and @1 becomes __zelk_unnamed6.
    splitModulePerFunction(
        parseUnit("@0 = internal global i32 0\n"
                  "@1 = internal global i32 0\n"
                  "@.memset_pattern = private unnamed_addr constant [4 x i8] zeroinitializer\n"
                  "define internal void @f() { ret void }\n"
                  "define void @a() { call void @f() ret void }\n"
                  "define void @b() { call void @f() ret void }\n"),
        callback, symbols, 2, 5);
  });
  Parts definitions;
  for (Part &part : parts)
    definitions.push_back(part.definitions);
  // The globals that no function reads are still defined, in the first part.
  EXPECT_EQ(definitions,
            (Parts{{"@.memset_pattern_2", "@__zelk_unnamed5", "@__zelk_unnamed6", "f"},
                   {"a"},
                   {"b"}}));
  // A name missing from the map looks up as 0, which is the value of external linkage. Internal
  // and private are not 0, so these checks fail if an entry was never recorded.
  EXPECT_EQ(symbols.lookup("f"), uint64_t(llvm::GlobalValue::InternalLinkage));
  EXPECT_EQ(symbols.lookup("__zelk_unnamed5"), uint64_t(llvm::GlobalValue::InternalLinkage));
  EXPECT_EQ(symbols.lookup("__zelk_unnamed6"), uint64_t(llvm::GlobalValue::InternalLinkage));
  EXPECT_EQ(symbols.lookup(".memset_pattern_2"), uint64_t(llvm::GlobalValue::PrivateLinkage));
  // f has two callers and is defined once, in the first part; the others reach it through a
  // declaration.
  EXPECT_TRUE(parts[1].unit.module->getFunction("f")->isDeclaration());
}

// Both functions write @G, so both parts define it. @E was visible to other objects already, so
// the first part defines it and the second refers to it.
TEST(SplitPerFunction, WritableStateIsCopiedWeakExternalStateDefinedOnce) {
  llvm::StringMap<uint64_t> symbols;
  std::vector<Part> parts = collect([&](SplitPartCallback callback) {
    splitModulePerFunction(
        parseUnit("@G = internal global i32 0\n"
                  "@E = global i32 0\n"
                  "define internal void @f() { store i32 1, ptr @G store i32 1, ptr @E ret void }\n"
                  "define void @main() { call void @f() ret void }\n"
                  "define void @g() { store i32 2, ptr @G store i32 2, ptr @E ret void }\n"),
        callback, symbols, 0, 0);
  });
  Parts definitions;
  for (Part &part : parts)
    definitions.push_back(part.definitions);
  // Here f has one caller and stays in the part of main, while the f of the test above, called
  // from two functions, has a part of its own.
  EXPECT_EQ(definitions, (Parts{{"@E", "@G", "f", "main"}, {"@G", "g"}}));
  // Weak linkage lets the linker fold the copies of @G into one variable, so f and g still write
  // the same memory.
  EXPECT_EQ(parts[0].unit.module->getGlobalVariable("G")->getLinkage(),
            llvm::GlobalValue::WeakAnyLinkage);
}

TEST(SplitPerFunction, FunctionsDefinedElsewhereAreSkipped) {
  LLVMModuleAndContext unit = parseUnit("define void @a() { ret void }\n"
                                        "define void @b() { ret void }\n"
                                        "define void @c() { ret void }\n");
  // The names in this set count as provided by another object, so no part is made for b.
  unit.definedElsewhere.insert("b");
  llvm::StringMap<uint64_t> symbols;
  std::vector<Part> parts = collect([&](SplitPartCallback callback) {
    splitModulePerFunction(std::move(unit), callback, symbols, 0, 10);
  });
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].definitions, std::vector<std::string>{"a"});
  EXPECT_EQ(parts[1].definitions, std::vector<std::string>{"c"});
  // The skipped part's index is not handed out.
  EXPECT_EQ(parts[1].index, 2u);
  // Numbering starts at the 10 passed in. The skipped b takes up an index but no function number,
  // so c has index 2 and number 11.
  EXPECT_EQ(parts[0].firstFunctionNumber, 10u);
  EXPECT_EQ(parts[1].firstFunctionNumber, 11u);
}

TEST(SplitPerFunction, PartOfMostInstructionsIsTheSourceModuleInPlace) {
  LLVMModuleAndContext unit = parseUnit(
      "@s = internal constant [6 x i8] c\"hello\\00\"\n"
      "define void @a(ptr %p) { store ptr @s, ptr %p ret void }\n"
      "define void @heavy(ptr %p) {\n"
      "  store ptr @s, ptr %p call void @a(ptr %p) call void @a(ptr %p)\n"
      "  ret void }\n"
      "define void @b(ptr %p) { store ptr @s, ptr %p ret void }\n");
  // Remembered before the unit is moved away, and used for nothing but the pointer comparison
  // below.
  llvm::Module *source = unit.module.get();
  llvm::StringMap<uint64_t> symbols;
  // The producers are kept and run after the splitter has returned, so they must own whatever they
  // still need by then.
  std::vector<ModuleProducer> producers;
  splitModulePerFunction(
      std::move(unit),
      [&](ModuleProducer &producer, uint64_t, bool, unsigned) {
        producers.push_back(std::move(producer));
      },
      symbols, 0, 0);
  ASSERT_EQ(producers.size(), 3u);
  // The part of most instructions is made, and done with, before the others
  // are read: they must not need the source module any more.
  auto makePart = [](ModuleProducer &producer) {
    ErrorOr<LLVMModuleAndContext> part = producer();
    EXPECT_TRUE(part.hasValue());
    EXPECT_FALSE(llvm::verifyModule(*part->module, &llvm::errs()));
    return std::move(*part);
  };
  {
    // heavy has four instructions, the other two functions have two each. The enclosing block ends
    // this part's life, and with it the source module, before the remaining producers run.
    LLVMModuleAndContext heavy = makePart(producers[1]);
    EXPECT_EQ(heavy.module.get(), source);
    EXPECT_FALSE(heavy.module->getFunction("heavy")->isDeclaration());
    // heavy calls a, so a declaration of it has to stay. Nothing left in the module refers to b,
    // which is removed altogether.
    EXPECT_TRUE(heavy.module->getFunction("a")->isDeclaration());
    EXPECT_EQ(heavy.module->getFunction("b"), nullptr);
  }
  for (unsigned index : {0u, 2u}) {
    LLVMModuleAndContext part = makePart(producers[index]);
    // An initializer of another kind, such as a placeholder not yet replaced, gives null here and
    // fails the assertion below.
    auto *data = llvm::dyn_cast<llvm::ConstantDataArray>(
        part.module->getGlobalVariable("s", true)->getInitializer());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->getAsCString(), "hello");
  }
}

} // namespace
