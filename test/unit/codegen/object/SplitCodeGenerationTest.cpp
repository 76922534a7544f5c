//===- SplitCodeGenerationTest.cpp - Machine code generated in pieces -----===//

#include "ObjectCompilerTestSupport.h"

#include "ZADO/codegen/object/ObjectCompiler.h"
#include "ZADO/support/runtime/WorkQueue.h"

#include "llvm/AsmParser/Parser.h"
#include "llvm/BinaryFormat/ELF.h"
#include "llvm/IR/Module.h"
#include "llvm/Object/ELFObjectFile.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Target/TargetMachine.h"

#include <map>
#include <tuple>

using namespace V;
using namespace V::ZADO;

namespace {

/// A module large enough to be generated in pieces: many internal
/// functions that call an internal helper, read an internal string and
/// write an internal counter, a table of internal functions in exported
/// data, a weak and an odr function, and an exported entry calling them all.
std::string makeModule() {
  constexpr unsigned kFunctions = 600;
  std::string text =
      "target triple = \"x86_64-unknown-linux-gnu\"\n"
      "@message = internal constant [6 x i8] c\"hello\\00\"\n"
      "@counter = internal global i64 0\n"
      "@limit = global i64 7\n"
      "@table = global [2 x ptr] [ptr @f1, ptr @f2]\n"
      "declare i32 @puts(ptr)\n"
      "define internal i64 @helper(i64 %x) {\n"
      "  %c = load i64, ptr @counter\n  %n = add i64 %c, %x\n"
      "  store i64 %n, ptr @counter\n  ret i64 %n\n}\n"
      "define weak i64 @weak_fn(i64 %x) { ret i64 %x }\n"
      "define linkonce_odr i64 @odr_fn(i64 %x) { %y = mul i64 %x, 3\n ret i64 %y }\n";
  for (unsigned i = 0; i < kFunctions; ++i) {
    std::string n = std::to_string(i);
    text += "define internal i64 @f" + n + "(i64 %x) {\n"
            "  %a = mul i64 %x, " + std::to_string(i % 7 + 2) + "\n"
            "  %b = call i64 @helper(i64 %a)\n";
    if (i % 50 == 0)
      text += "  %p = call i32 @puts(ptr @message)\n";
    text += "  ret i64 %b\n}\n";
  }
  text += "define i32 @main() {\n  %s0 = call i64 @weak_fn(i64 1)\n"
          "  %s1 = call i64 @odr_fn(i64 %s0)\n";
  for (unsigned i = 0; i < kFunctions; ++i)
    text += "  %r" + std::to_string(i) + " = call i64 @f" + std::to_string(i) +
            "(i64 " + std::to_string(i) + ")\n";
  text += "  ret i32 0\n}\n";
  return text;
}

/// Every symbol of an ELF object but sections, files and the assembler's
/// local labels, by name, binding, kind and whether it is defined, with the
/// number of times it appears.
using SymbolTable = std::map<std::tuple<std::string, unsigned, unsigned, bool>, unsigned>;

SymbolTable readSymbols(const Buffer &object, size_t *relocations) {
  SymbolTable table;
  auto file = llvm::object::ELF64LEObjectFile::create(
      llvm::MemoryBufferRef(object.getBytes(), "object"));
  EXPECT_TRUE(bool(file));
  if (!file) {
    llvm::consumeError(file.takeError());
    return table;
  }
  for (const llvm::object::ELFSymbolRef &symbol : file->symbols()) {
    llvm::Expected<llvm::StringRef> name = symbol.getName();
    EXPECT_TRUE(bool(name));
    unsigned type = symbol.getELFType();
    if (!name || type == llvm::ELF::STT_SECTION || type == llvm::ELF::STT_FILE ||
        name->starts_with(".L"))
      continue;
    llvm::Expected<llvm::object::section_iterator> section = symbol.getSection();
    EXPECT_TRUE(bool(section));
    bool defined = section && *section != file->section_end();
    ++table[{name->str(), symbol.getBinding(), type, defined}];
  }
  *relocations = 0;
  for (const llvm::object::SectionRef &section : file->sections())
    *relocations += std::distance(section.relocation_begin(), section.relocation_end());
  return table;
}

class SplitCodeGenerationTest : public CompilerTest {
protected:
  RCRef<Buffer> compile(ObjectCompiler &compiler, bool llcSplit) {
    LLVMModuleAndContext unit;
    llvm::SMDiagnostic diagnostic;
    unit.module = llvm::parseAssemblyString(makeModule(), diagnostic, *unit.context);
    EXPECT_TRUE(unit.module) << diagnostic.getMessage().str();
    ErrorOr<std::unique_ptr<llvm::TargetMachine>> machine =
        createTargetMachine(compiler.getOptions(), false);
    EXPECT_TRUE(machine.hasValue());
    ErrorOr<RCRef<Buffer>> object = compileModuleToBuffer(
        compiler, std::move(unit), **machine, false, std::nullopt, llcSplit);
    EXPECT_TRUE(object.hasValue()) << object.getMessage().str();
    // Each compilation defines the module's functions anew.
    std::lock_guard<std::mutex> lock(compiler.definedSymbolsLock);
    compiler.definedSymbols.clear();
    return *object;
  }
};

TEST_F(SplitCodeGenerationTest, PiecesOnTwoWorkersJoinToTheSymbolsOfTheWholeObject) {
  // Unoptimised, so that every function stays to be generated.
  CompilationOptions options = hostOptions();
  options.optimizationLevel = 0;
  std::unique_ptr<ObjectCompiler> compiler = createCompiler(options);
  ASSERT_TRUE(compiler);
  compiler->getCPUDevice()->getWorkQueue().setConcurrency(2);
  size_t wholeRelocations = 0, splitRelocations = 0;
  SymbolTable whole = readSymbols(*compile(*compiler, false), &wholeRelocations);
  SymbolTable split = readSymbols(*compile(*compiler, true), &splitRelocations);
  // Calls between pieces are relocated: the module was split.
  EXPECT_GT(splitRelocations, wholeRelocations);
  EXPECT_EQ(split, whole);
  using Key = std::tuple<std::string, unsigned, unsigned, bool>;
  EXPECT_EQ(split.count(Key{"f599", llvm::ELF::STB_LOCAL, llvm::ELF::STT_FUNC, true}), 1u);
  EXPECT_EQ(split.count(Key{"counter", llvm::ELF::STB_LOCAL, llvm::ELF::STT_OBJECT, true}), 1u);
  EXPECT_EQ(split.count(Key{"weak_fn", llvm::ELF::STB_WEAK, llvm::ELF::STT_FUNC, true}), 1u);
  EXPECT_EQ(split.count(Key{"main", llvm::ELF::STB_GLOBAL, llvm::ELF::STT_FUNC, true}), 1u);
  // Exported data that nothing in the module reads is defined all the same.
  EXPECT_EQ(split.count(Key{"limit", llvm::ELF::STB_GLOBAL, llvm::ELF::STT_OBJECT, true}), 1u);
  EXPECT_EQ(split.count(Key{"puts", llvm::ELF::STB_GLOBAL, llvm::ELF::STT_NOTYPE, false}), 1u);
  for (const auto &[symbol, count] : split)
    EXPECT_EQ(count, 1u) << std::get<0>(symbol);
}

} // namespace
