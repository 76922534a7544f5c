//===- SplitCodeGenerationTest.cpp - Machine code generated in pieces -----===//

#include "ObjectCompilerTestSupport.h"

#include "ZADO/codegen/object/ObjectCompiler.h"
#include "ZADO/codegen/object/ModuleSplitting.h"
#include "ZADO/support/runtime/WorkQueue.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/Target/LLVMIR/Dialect/Builtin/BuiltinToLLVMIRTranslation.h"
#include "mlir/Target/LLVMIR/Dialect/LLVMIR/LLVMToLLVMIRTranslation.h"
#include "llvm/AsmParser/Parser.h"
#include "llvm/BinaryFormat/ELF.h"
#include "llvm/IR/Module.h"
#include "llvm/Object/ELFObjectFile.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Target/TargetMachine.h"

#include <map>
#include <optional>
#include <tuple>
#include <utility>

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
using Key = std::tuple<std::string, unsigned, unsigned, bool>;
using SymbolTable = std::map<Key, unsigned>;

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

/// The symbols of \p split, an object made in pieces, checked against those
/// of \p whole, the same module's object made whole: the same symbols, and
/// more relocations, for the calls between pieces that show it was split.
SymbolTable readSymbolsOfSplit(const Buffer &whole, const Buffer &split) {
  size_t wholeRelocations = 0, splitRelocations = 0;
  SymbolTable wholeSymbols = readSymbols(whole, &wholeRelocations);
  SymbolTable splitSymbols = readSymbols(split, &splitRelocations);
  EXPECT_GT(splitRelocations, wholeRelocations);
  EXPECT_EQ(splitSymbols, wholeSymbols);
  return splitSymbols;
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

  /// The objects of the `llvm`-dialect module \p module generated whole and
  /// joined from the pieces its cut makes; none, the failure reported, when
  /// either cannot be made.
  std::optional<std::pair<RCRef<Buffer>, RCRef<Buffer>>>
  compileWholeAndCut(ObjectCompiler &compiler, mlir::ModuleOp module) {
    LLVMModuleAndContext unit;
    unit.module = translateToLLVMIR(module, *unit.context, compiler.getOptions());
    EXPECT_TRUE(unit.module);
    ErrorOr<std::unique_ptr<llvm::TargetMachine>> machine =
        createTargetMachine(compiler.getOptions(), false);
    EXPECT_TRUE(machine.hasValue());
    if (!unit.module || !machine.hasValue())
      return std::nullopt;
    ErrorOr<RCRef<Buffer>> whole =
        compileModuleToBuffer(compiler, std::move(unit), **machine, false);
    EXPECT_TRUE(whole.hasValue()) << whole.getMessage().str();
    {
      std::lock_guard<std::mutex> lock(compiler.definedSymbolsLock);
      compiler.definedSymbols.clear();
    }
    std::optional<ErrorOr<RCRef<Buffer>>> pieces =
        compileDialectModuleInPieces(compiler, module);
    EXPECT_TRUE(pieces);
    if (!whole.hasValue() || !pieces)
      return std::nullopt;
    EXPECT_TRUE(pieces->hasValue()) << pieces->getMessage().str();
    if (!pieces->hasValue())
      return std::nullopt;
    return std::make_pair(*whole, **pieces);
  }

  /// An unoptimised compiler for the host whose device runs two workers, so
  /// that a large module is generated in pieces and every function stays to
  /// be generated.
  std::unique_ptr<ObjectCompiler> createLevel0CompilerOnTwoWorkers() {
    CompilationOptions options = hostOptions();
    options.optimizationLevel = 0;
    std::unique_ptr<ObjectCompiler> compiler = createCompiler(options);
    if (compiler)
      compiler->getCPUDevice()->getWorkQueue().setConcurrency(2);
    return compiler;
  }

  /// The object of the `llvm`-dialect module \p text joined from the pieces
  /// an unoptimised compiler on two workers makes of it in \p in; none, the
  /// failure reported, when it cannot be made.
  std::optional<std::string> compileInPiecesIn(mlir::MLIRContext &in,
                                               const std::string &text) {
    CompilationOptions options = hostOptions();
    options.optimizationLevel = 0;
    ErrorOr<std::unique_ptr<ObjectCompiler>> compiler = ObjectCompiler::create(
        ".zelk_cache", options, false, &in, PassManagerConfig());
    EXPECT_TRUE(compiler.hasValue()) << compiler.getMessage().str();
    mlir::OwningOpRef<mlir::ModuleOp> module =
        mlir::parseSourceString<mlir::ModuleOp>(text, &in, "prog.zelk");
    EXPECT_TRUE(module);
    if (!compiler.hasValue() || !module)
      return std::nullopt;
    (*compiler)->getCPUDevice()->getWorkQueue().setConcurrency(2);
    std::optional<ErrorOr<RCRef<Buffer>>> pieces =
        compileDialectModuleInPieces(**compiler, *module);
    EXPECT_TRUE(pieces);
    if (!pieces)
      return std::nullopt;
    EXPECT_TRUE(pieces->hasValue()) << pieces->getMessage().str();
    if (!pieces->hasValue())
      return std::nullopt;
    return (**pieces)->getBytes().str();
  }

  /// Whether the object compileInPiecesIn makes of \p text in the fixture's
  /// context is the one it makes in a context whose zado dialect has no
  /// LLVM translation: there a piece declares each of its callees by an
  /// operation, and each function lent to it is in its module before the
  /// translation starts.
  void expectTheObjectOfPiecesTranslatedPlainly(const std::string &text) {
    mlir::DialectRegistry registry;
    registerCompilerDialects(registry);
    mlir::registerBuiltinDialectTranslation(registry);
    mlir::registerLLVMDialectTranslation(registry);
    mlir::MLIRContext plainly(registry);
    loadCompilerDialects(plainly);
    attachRuntimeContext(&plainly, processContext, false);

    std::optional<std::string> ours = compileInPiecesIn(context, text);
    std::optional<std::string> plain = compileInPiecesIn(plainly, text);
    ASSERT_TRUE(ours && plain);
    EXPECT_TRUE(*ours == *plain);
  }

  /// compileWholeAndCut of the `llvm`-dialect module \p text, by such a
  /// compiler.
  std::optional<std::pair<RCRef<Buffer>, RCRef<Buffer>>>
  compileLevel0WholeAndCut(const std::string &text) {
    std::unique_ptr<ObjectCompiler> compiler = createLevel0CompilerOnTwoWorkers();
    EXPECT_TRUE(compiler);
    mlir::OwningOpRef<mlir::ModuleOp> module = parse(text);
    EXPECT_TRUE(module);
    if (!compiler || !module)
      return std::nullopt;
    return compileWholeAndCut(*compiler, *module);
  }
};

TEST_F(SplitCodeGenerationTest, PiecesOnTwoWorkersJoinToTheSymbolsOfTheWholeObject) {
  std::unique_ptr<ObjectCompiler> compiler = createLevel0CompilerOnTwoWorkers();
  ASSERT_TRUE(compiler);
  RCRef<Buffer> whole = compile(*compiler, false);
  RCRef<Buffer> pieces = compile(*compiler, true);
  SymbolTable split = readSymbolsOfSplit(*whole, *pieces);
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

/// The `llvm`-dialect twin of makeModule, with a private string that a
/// constructor and the last function share, and \p extra at the end of main.
std::string makeDialectModule(llvm::StringRef extra = "") {
  constexpr unsigned kFunctions = 600;
  std::string text =
      "module attributes {llvm.target_triple = \"x86_64-unknown-linux-gnu\"} {\n"
      "llvm.mlir.global internal constant @message(\"hello\\00\") : !llvm.array<6 x i8>\n"
      "llvm.mlir.global private constant @shared(\"shared\\00\") : !llvm.array<7 x i8>\n"
      "llvm.mlir.global internal @counter(0 : i64) : i64\n"
      "llvm.mlir.global external @limit(7 : i64) : i64\n"
      "llvm.mlir.global external @table() : !llvm.array<2 x ptr> {\n"
      "  %0 = llvm.mlir.undef : !llvm.array<2 x ptr>\n"
      "  %1 = llvm.mlir.addressof @f1 : !llvm.ptr\n"
      "  %2 = llvm.insertvalue %1, %0[0] : !llvm.array<2 x ptr>\n"
      "  %3 = llvm.mlir.addressof @f2 : !llvm.ptr\n"
      "  %4 = llvm.insertvalue %3, %2[1] : !llvm.array<2 x ptr>\n"
      "  llvm.return %4 : !llvm.array<2 x ptr>\n}\n"
      "llvm.func @puts(!llvm.ptr) -> i32\n"
      "llvm.func internal @helper(%x: i64) -> i64 {\n"
      "  %p = llvm.mlir.addressof @counter : !llvm.ptr\n"
      "  %c = llvm.load %p : !llvm.ptr -> i64\n  %n = llvm.add %c, %x : i64\n"
      "  llvm.store %n, %p : i64, !llvm.ptr\n  llvm.return %n : i64\n}\n"
      "llvm.func weak @weak_fn(%x: i64) -> i64 { llvm.return %x : i64 }\n"
      "llvm.func linkonce_odr @odr_fn(%x: i64) -> i64 {\n"
      "  %k = llvm.mlir.constant(3 : i64) : i64\n  %y = llvm.mul %x, %k : i64\n"
      "  llvm.return %y : i64\n}\n"
      "llvm.func internal @setup() {\n"
      "  %s = llvm.mlir.addressof @shared : !llvm.ptr\n"
      "  %r = llvm.call @puts(%s) : (!llvm.ptr) -> i32\n  llvm.return\n}\n"
      "llvm.mlir.global_ctors ctors = [@setup], priorities = [65535 : i32], "
      "data = [#llvm.zero]\n";
  for (unsigned i = 0; i < kFunctions; ++i) {
    std::string n = std::to_string(i);
    text += "llvm.func internal @f" + n + "(%x: i64) -> i64 {\n"
            "  %k = llvm.mlir.constant(" + std::to_string(i % 7 + 2) + " : i64) : i64\n"
            "  %a = llvm.mul %x, %k : i64\n"
            "  %b = llvm.call @helper(%a) : (i64) -> i64\n";
    if (i % 50 == 0)
      text += "  %m = llvm.mlir.addressof @message : !llvm.ptr\n"
              "  %p = llvm.call @puts(%m) : (!llvm.ptr) -> i32\n";
    if (i == kFunctions - 1)
      text += "  %s = llvm.mlir.addressof @shared : !llvm.ptr\n"
              "  %q = llvm.call @puts(%s) : (!llvm.ptr) -> i32\n";
    text += "  llvm.return %b : i64\n}\n";
  }
  text += "llvm.func @main() -> i32 {\n  %one = llvm.mlir.constant(1 : i64) : i64\n"
          "  %s0 = llvm.call @weak_fn(%one) : (i64) -> i64\n"
          "  %s1 = llvm.call @odr_fn(%s0) : (i64) -> i64\n";
  for (unsigned i = 0; i < kFunctions; ++i)
    text += "  %r" + std::to_string(i) + " = llvm.call @f" + std::to_string(i) +
            "(%one) : (i64) -> i64\n";
  text += extra.str();
  text += "  %z = llvm.mlir.constant(0 : i32) : i32\n  llvm.return %z : i32\n}\n}\n";
  return text;
}

TEST_F(SplitCodeGenerationTest, PiecesCutBeforeTranslationJoinToTheSymbolsOfTheWholeObject) {
  std::unique_ptr<ObjectCompiler> compiler = createLevel0CompilerOnTwoWorkers();
  ASSERT_TRUE(compiler);
  ASSERT_TRUE(canCompileDialectModuleInPieces(*compiler, false));
  mlir::OwningOpRef<mlir::ModuleOp> module = parse(makeDialectModule());
  ASSERT_TRUE(module);
  auto objects = compileWholeAndCut(*compiler, *module);
  ASSERT_TRUE(objects);

  SymbolTable split = readSymbolsOfSplit(*objects->first, *objects->second);
  EXPECT_EQ(split.count(Key{"f599", llvm::ELF::STB_LOCAL, llvm::ELF::STT_FUNC, true}), 1u);
  EXPECT_EQ(split.count(Key{"counter", llvm::ELF::STB_LOCAL, llvm::ELF::STT_OBJECT, true}), 1u);
  EXPECT_EQ(split.count(Key{"message", llvm::ELF::STB_LOCAL, llvm::ELF::STT_OBJECT, true}), 1u);
  EXPECT_EQ(split.count(Key{"weak_fn", llvm::ELF::STB_WEAK, llvm::ELF::STT_FUNC, true}), 1u);
  EXPECT_EQ(split.count(Key{"odr_fn", llvm::ELF::STB_WEAK, llvm::ELF::STT_FUNC, true}), 1u);
  EXPECT_EQ(split.count(Key{"limit", llvm::ELF::STB_GLOBAL, llvm::ELF::STT_OBJECT, true}), 1u);
  EXPECT_EQ(split.count(Key{"table", llvm::ELF::STB_GLOBAL, llvm::ELF::STT_OBJECT, true}), 1u);
  EXPECT_EQ(split.count(Key{"puts", llvm::ELF::STB_GLOBAL, llvm::ELF::STT_NOTYPE, false}), 1u);
  for (const auto &[symbol, count] : split)
    EXPECT_EQ(count, 1u) << std::get<0>(symbol);
  // The module is left as it was: it translates whole again.
  llvm::LLVMContext again;
  EXPECT_TRUE(translateToLLVMIR(*module, again, compiler->getOptions()));
}

TEST_F(SplitCodeGenerationTest, APieceThatFailsToTranslateLeavesTheModuleWhole) {
  std::unique_ptr<ObjectCompiler> compiler = createLevel0CompilerOnTwoWorkers();
  ASSERT_TRUE(compiler);
  // A call of a function the module does not have fails the translation's
  // own check, in whichever piece holds main. The lowering does not verify
  // its result; neither does the parse here.
  mlir::OwningOpRef<mlir::ModuleOp> module = mlir::parseSourceString<mlir::ModuleOp>(
      makeDialectModule("  %t = llvm.call @missing(%one) : (i64) -> i64\n"),
      mlir::ParserConfig(&context, /*verifyAfterParse=*/false), "prog.zelk");
  ASSERT_TRUE(module);
  unsigned diagnostics = 0;
  mlir::ScopedDiagnosticHandler count(&context, [&](mlir::Diagnostic &) {
    ++diagnostics;
    return mlir::success();
  });
  std::optional<ErrorOr<RCRef<Buffer>>> pieces =
      compileDialectModuleInPieces(*compiler, *module);
  EXPECT_FALSE(pieces);
  // The piece's diagnostics are not shown: the whole module's translation,
  // which the caller runs next, gives them.
  EXPECT_EQ(diagnostics, 0u);
  {
    std::lock_guard<std::mutex> lock(compiler->definedSymbolsLock);
    EXPECT_TRUE(compiler->definedSymbols.empty());
  }
  llvm::LLVMContext whole;
  EXPECT_FALSE(translateToLLVMIR(*module, whole, compiler->getOptions()));
  EXPECT_EQ(diagnostics, 1u);
}

} // namespace

namespace {
/// Enough calls of the helper on `%x`, an i64, for the function that holds
/// them to take a piece of its own.
std::string makeHeavyBody() {
  std::string text;
  for (unsigned i = 0; i < 700; ++i)
    text += "  %c" + std::to_string(i) + " = llvm.call @helper(%x) : (i64) -> i64\n";
  return text;
}

/// A linkonce_odr function of \p attributes that calls the helper often
/// enough to take a piece of its own.
std::string makeHeavyFunction(llvm::StringRef name, llvm::StringRef attributes) {
  return "llvm.func linkonce_odr @" + name.str() + "(%x: i64) -> i64 " +
         attributes.str() + " {\n" + makeHeavyBody() + "  llvm.return %x : i64\n}\n";
}

TEST_F(SplitCodeGenerationTest, MembersOfAComdatStayInOnePiece) {
  // Two functions of one comdat, each as heavy as main: balanced alone,
  // they would go to different pieces, whose objects would each have a
  // section group of the comdat's name; the join keeps only one of them.
  std::string text = makeDialectModule("  %ca = llvm.call @ca(%one) : (i64) -> i64\n"
                                       "  %cb = llvm.call @cb(%one) : (i64) -> i64\n");
  text.insert(text.find("llvm.func @puts"),
              "llvm.comdat @__llvm_global_comdat {\n"
              "  llvm.comdat_selector @group any\n}\n" +
                  makeHeavyFunction("ca", "comdat(@__llvm_global_comdat::@group)") +
                  makeHeavyFunction("cb", "comdat(@__llvm_global_comdat::@group)"));
  auto objects = compileLevel0WholeAndCut(text);
  ASSERT_TRUE(objects);

  SymbolTable split = readSymbolsOfSplit(*objects->first, *objects->second);
  for (const char *name : {"ca", "cb"})
    EXPECT_EQ(split.count(Key{name, llvm::ELF::STB_WEAK, llvm::ELF::STT_FUNC, true}), 1u)
        << name;
}

/// The size of the function \p name in the ELF object \p object; none when
/// the object does not define it.
std::optional<uint64_t> functionSize(const Buffer &object, llvm::StringRef name) {
  auto file = llvm::object::ELF64LEObjectFile::create(
      llvm::MemoryBufferRef(object.getBytes(), "object"));
  if (!file) {
    llvm::consumeError(file.takeError());
    return std::nullopt;
  }
  for (const llvm::object::ELFSymbolRef &symbol : file->symbols()) {
    llvm::Expected<llvm::StringRef> symbolName = symbol.getName();
    if (!symbolName) {
      llvm::consumeError(symbolName.takeError());
      continue;
    }
    if (*symbolName == name && symbol.getELFType() == llvm::ELF::STT_FUNC)
      return symbol.getSize();
  }
  return std::nullopt;
}

TEST_F(SplitCodeGenerationTest, CallsIntoAnotherPieceArePassedAsWhole) {
  // A callee heavier than main, so that the two go to different pieces and
  // main's piece only declares it. Its parameters say how they are passed
  // (an aggregate copied onto the stack, the result's slot, a byte widened
  // by the caller) besides what they are: main's code is the same cut and
  // whole.
  std::string callee =
      "llvm.func internal @fill(%out: !llvm.ptr {llvm.sret = !llvm.array<8 x i64>, "
      "llvm.noalias, llvm.nonnull}, %in: !llvm.ptr {llvm.byval = !llvm.array<8 x i64>, "
      "llvm.noundef}, %b: i8 {llvm.zeroext, llvm.noundef}) {\n"
      "  %x = llvm.zext %b : i8 to i64\n" +
      makeHeavyBody() + "  llvm.return\n}\n";
  std::string text = makeDialectModule(
      "  %slots = llvm.mlir.constant(1 : i64) : i64\n"
      "  %out = llvm.alloca %slots x !llvm.array<8 x i64> : (i64) -> !llvm.ptr\n"
      "  %in = llvm.alloca %slots x !llvm.array<8 x i64> : (i64) -> !llvm.ptr\n"
      "  %byte = llvm.trunc %r7 : i64 to i8\n"
      "  llvm.call @fill(%out, %in, %byte) : (!llvm.ptr, !llvm.ptr, i8) -> ()\n");
  text.insert(text.find("llvm.func @puts"), callee);
  auto objects = compileLevel0WholeAndCut(text);
  ASSERT_TRUE(objects);

  readSymbolsOfSplit(*objects->first, *objects->second);
  std::optional<uint64_t> whole = functionSize(*objects->first, "main");
  ASSERT_TRUE(whole);
  EXPECT_EQ(functionSize(*objects->second, "main"), whole);
}

} // namespace

namespace {
TEST_F(SplitCodeGenerationTest, AnInternalVariableWithoutAValueIsDefinedOnce) {
  // The translation defines an internal variable without an initial value
  // (its value undefined): the counter that helper writes and main reads
  // must be one variable in the joined object, not one per piece.
  std::string text = makeDialectModule("  %cp = llvm.mlir.addressof @counter : !llvm.ptr\n"
                                       "  %cv = llvm.load %cp : !llvm.ptr -> i64\n");
  llvm::StringRef counter = "llvm.mlir.global internal @counter(0 : i64) : i64";
  text.replace(text.find(counter), counter.size(),
               "llvm.mlir.global internal @counter() {addr_space = 0 : i32} : i64");
  std::unique_ptr<ObjectCompiler> compiler = createLevel0CompilerOnTwoWorkers();
  ASSERT_TRUE(compiler);
  mlir::OwningOpRef<mlir::ModuleOp> module = parse(text);
  ASSERT_TRUE(module);
  std::optional<ErrorOr<RCRef<Buffer>>> pieces =
      compileDialectModuleInPieces(*compiler, *module);
  ASSERT_TRUE(pieces);
  ASSERT_TRUE(pieces->hasValue()) << pieces->getMessage().str();
  size_t relocations = 0;
  SymbolTable split = readSymbols(***pieces, &relocations);
  EXPECT_EQ(split.count(Key{"counter", llvm::ELF::STB_LOCAL, llvm::ELF::STT_OBJECT, true}), 1u);
  for (const auto &[symbol, count] : split)
    EXPECT_EQ(count, 1u) << std::get<0>(symbol);
}
} // namespace

namespace {
TEST_F(SplitCodeGenerationTest, DeclarationsWithoutOperationsGiveTheSameObject) {
  // main's piece declares the callees of other pieces. Those only called,
  // and of nothing but a name and a type, its translation declares itself
  // (a variadic one among them); the others keep an operation: a callee
  // whose address is also taken, and one whose parameter the caller widens
  // with its sign, which only the declaration says. The object is the one
  // a context without that translation makes, every declaration an
  // operation. Every function of this module is lent to its piece and
  // joins it during the translation.
  std::string text = makeDialectModule(
      "  %fp = llvm.mlir.addressof @f3 : !llvm.ptr\n"
      "  %m = llvm.mlir.addressof @message : !llvm.ptr\n"
      "  %v = llvm.call @printf(%m, %one) vararg(!llvm.func<i32 (ptr, ...)>) : "
      "(!llvm.ptr, i64) -> i32\n"
      "  %byte = llvm.trunc %r7 : i64 to i8\n"
      "  %w = llvm.call @widen(%byte) : (i8) -> i64\n");
  text.insert(text.find("llvm.func @puts"),
              "llvm.func @printf(!llvm.ptr, ...) -> i32\n"
              "llvm.func @widen(i8 {llvm.signext}) -> i64\n");
  expectTheObjectOfPiecesTranslatedPlainly(text);
}

TEST_F(SplitCodeGenerationTest, FunctionsJoiningLateKeepTheirPlaceAmongCopies) {
  // Every third function has a second block and is copied into its piece
  // before the translation; the others, lent, join their piece during it,
  // each after the function it follows there.
  std::string text = makeDialectModule();
  for (unsigned i = 0; i < 600; i += 3) {
    size_t function = text.find("llvm.func internal @f" + std::to_string(i) + "(");
    ASSERT_NE(function, std::string::npos);
    text.insert(text.find("  %b = ", function), "  llvm.br ^next\n^next:\n");
  }
  expectTheObjectOfPiecesTranslatedPlainly(text);
}
} // namespace
