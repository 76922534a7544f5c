//===- CodeGenPassesTest.cpp - Code-generation set-up and symbol sharing --===//

#include "ZADO/codegen/pipeline/CodeGenPasses.h"
#include "ZADO/codegen/pipeline/SymbolSharing.h"

#include "ZADO/support/cli/CompilationOptions.h"

#include "llvm/BinaryFormat/ELF.h"
#include "llvm/IR/LegacyPassManager.h"
#include "llvm/MC/MCContext.h"
#include "llvm/MC/MCExpr.h"
#include "llvm/MC/MCSectionELF.h"
#include "llvm/MC/MCSymbol.h"
#include "llvm/MC/TargetRegistry.h"
#include "llvm/Support/TargetSelect.h"
#include "llvm/Target/TargetMachine.h"
#include "llvm/Target/TargetOptions.h"

#include "gtest/gtest.h"

#include <thread>

using namespace llvm;
using namespace V;
using namespace V::ZADO;

namespace {

constexpr const char *kX86_64 = "x86_64-unknown-linux-gnu";

const Target &getX86Target() {
  LLVMInitializeX86TargetInfo();
  LLVMInitializeX86Target();
  LLVMInitializeX86TargetMC();
  std::string error;
  const Target *target = TargetRegistry::lookupTarget(Triple(kX86_64), error);
  EXPECT_NE(target, nullptr) << error;
  return *target;
}

std::unique_ptr<TargetMachine> createX86TargetMachine() {
  return std::unique_ptr<TargetMachine>(getX86Target().createTargetMachine(
      Triple(kX86_64), "x86-64", "", TargetOptions(), std::nullopt));
}

CompilationOptions optionsFor(const char *triple) {
  CompilationOptions options = CompilationOptions::getHostDefaults("");
  options.targetTriple = triple;
  return options;
}

TEST(CodeGenPassesTest, SymbolsAreSharedOnX86TriplesOnly) {
  struct {
    const char *triple;
    bool shares;
  } cases[] = {{"x86_64-unknown-linux-gnu", true},
               {"x86_64-apple-macosx", true},
               {"aarch64-unknown-linux-gnu", false},
               {"i686-pc-linux-gnu", false},
               {"x8", false}};
  for (auto [triple, shares] : cases)
    EXPECT_EQ(sharesSplitUnitSymbols(triple), shares) << triple;
}

/// A target machine without code generation: it has no pass configuration.
class BareTargetMachine : public TargetMachine {
public:
  BareTargetMachine()
      : TargetMachine(getX86Target(), "e", Triple(kX86_64), "", "",
                      TargetOptions()) {}
};

TEST(CodeGenPassesTest, TargetWithoutPassConfigurationFails) {
  BareTargetMachine targetMachine;
  legacy::PassManager passManager;
  SmallString<16> text;
  raw_svector_ostream output(text);
  EXPECT_TRUE(addMachineCodePrintPasses(
      optionsFor("aarch64-unknown-linux-gnu"), targetMachine, passManager,
      output, CodeGenFileType::ObjectFile, true, nullptr, nullptr));
  EXPECT_TRUE(addMachineCodePasses(targetMachine, passManager, true, nullptr, 0));
}

// Sharing writes into the other units' contexts; a unit still generating
// code must not be written, so printing waits until every unit is in.
TEST(CodeGenPassesTest, X86PrintSetUpNeedsEveryUnitGenerated) {
  std::unique_ptr<TargetMachine> targetMachine = createX86TargetMachine();
  CompilationOptions options = optionsFor(kX86_64);
  SmallString<16> text;
  raw_svector_ostream output(text);
  auto units = std::make_shared<SplitUnitList>(2);
  units->addGeneratedUnit(nullptr);

  legacy::PassManager refused;
  EXPECT_TRUE(addMachineCodePrintPasses(options, *targetMachine, refused,
                                        output, CodeGenFileType::ObjectFile,
                                        true, nullptr, units));
  EXPECT_TRUE(addMachineCodePrintPasses(options, *targetMachine, refused,
                                        output, CodeGenFileType::ObjectFile,
                                        true, nullptr, nullptr));
}

//===----------------------------------------------------------------------===//
// Symbol sharing
//===----------------------------------------------------------------------===//

class SymbolSharingTest : public testing::Test {
protected:
  SymbolSharingTest() : targetMachine(createX86TargetMachine()) {}

  std::shared_ptr<MCContext> createContext() {
    return std::make_shared<MCContext>(
        targetMachine->getTargetTriple(), targetMachine->getMCAsmInfo(),
        targetMachine->getMCRegisterInfo(), targetMachine->getMCSubtargetInfo());
  }

  std::shared_ptr<SplitUnitList>
  listOf(std::initializer_list<std::shared_ptr<MCContext>> contexts) {
    auto units = std::make_shared<SplitUnitList>(contexts.size());
    for (const std::shared_ptr<MCContext> &context : contexts)
      units->addGeneratedUnit(context);
    return units;
  }

  /// Defines \p symbol in a section of its context.
  void define(MCContext &context, MCSymbol *symbol) {
    MCSection *text = context.getELFSection(".text", ELF::SHT_PROGBITS,
                                            ELF::SHF_ALLOC | ELF::SHF_EXECINSTR);
    symbol->setFragment(&text->getDummyFragment());
  }

  static MCSymbol *lookup(MCContext &context, StringRef name) {
    auto found = context.getSymbols().find(name);
    return found == context.getSymbols().end() ? nullptr : found->second.Symbol;
  }

  std::unique_ptr<TargetMachine> targetMachine;
};

TEST_F(SymbolSharingTest, UndefinedSymbolsReachTheOtherUnits) {
  std::shared_ptr<MCContext> own = createContext(), keeps = createContext(),
                             blank = createContext();
  MCSymbol *callee = own->getOrCreateSymbol("callee");
  getMCSymbolTableEntry("callee", *own).second.NextUniqueID = 5;
  MCSymbol *kept = keeps->getOrCreateSymbol("callee");
  define(*own, own->getOrCreateSymbol("local"));
  own->getOrCreateSymbol("constant")->setVariableValue(
      MCConstantExpr::create(7, *own));
  // An alias of an undefined name is itself undefined.
  own->getOrCreateSymbol("alias")->setVariableValue(
      MCSymbolRefExpr::create(callee, *own));

  SymbolSharingPass pass(listOf({own, keeps, blank}));
  pass.shareUndefinedSymbols(*own);

  EXPECT_EQ(lookup(*keeps, "callee"), kept);
  const MCSymbolTableEntry &shared = getMCSymbolTableEntry("callee", *blank);
  EXPECT_EQ(shared.second.Symbol, callee);
  EXPECT_EQ(shared.second.NextUniqueID, 5u);
  EXPECT_TRUE(shared.second.Used);
  EXPECT_NE(lookup(*blank, "alias"), nullptr);
  for (StringRef defined : {"local", "constant"}) {
    EXPECT_EQ(blank->getSymbols().count(defined), 0u) << defined.str();
    EXPECT_FALSE(pass.getHandledNames().contains(defined)) << defined.str();
  }
  EXPECT_TRUE(pass.getHandledNames().contains("callee"));
}

TEST_F(SymbolSharingTest, OneContextForAllUnitsChangesNoTable) {
  std::shared_ptr<MCContext> own = createContext();
  own->getOrCreateSymbol("callee");
  SymbolSharingPass pass(listOf({own, own}));
  pass.shareUndefinedSymbols(*own);
  EXPECT_EQ(own->getSymbols().size(), 1u);
  EXPECT_TRUE(pass.getHandledNames().contains("callee"));
}

// A context may hold symbols of another context, so the list keeps every
// context alive as long as the pass that shares into them.
TEST_F(SymbolSharingTest, ThePassKeepsTheContextsAlive) {
  std::weak_ptr<MCContext> watched;
  std::unique_ptr<SymbolSharingPass> pass;
  {
    std::shared_ptr<MCContext> first = createContext(), second = createContext();
    watched = first;
    pass = std::make_unique<SymbolSharingPass>(listOf({first, second}));
  }
  EXPECT_FALSE(watched.expired());
  pass.reset();
  EXPECT_TRUE(watched.expired());
}

// Two units printed at once write into each other's tables and a third
// one's; the list's lock keeps the tables whole.
TEST_F(SymbolSharingTest, ConcurrentUnitsShareUnderTheLock) {
  constexpr unsigned kNames = 2000;
  std::shared_ptr<MCContext> first = createContext(), second = createContext(),
                             third = createContext();
  for (unsigned i = 0; i < kNames; ++i) {
    first->getOrCreateSymbol("a" + Twine(i));
    second->getOrCreateSymbol("b" + Twine(i));
  }
  std::shared_ptr<SplitUnitList> units = listOf({first, second, third});
  SymbolSharingPass firstPass(units), secondPass(units);
  std::thread firstThread([&] { firstPass.shareUndefinedSymbols(*first); });
  std::thread secondThread([&] { secondPass.shareUndefinedSymbols(*second); });
  firstThread.join();
  secondThread.join();

  EXPECT_EQ(third->getSymbols().size(), 2 * kNames);
  for (unsigned i = 0; i < kNames; i += 97) {
    std::string a = "a" + std::to_string(i), b = "b" + std::to_string(i);
    EXPECT_EQ(lookup(*third, a), lookup(*first, a));
    EXPECT_EQ(lookup(*third, b), lookup(*second, b));
    EXPECT_EQ(lookup(*second, a), lookup(*first, a));
  }
}

} // namespace
