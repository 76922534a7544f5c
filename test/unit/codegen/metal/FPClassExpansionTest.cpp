//===- FPClassExpansionTest.cpp - Class tests expand exactly -------------===//
//
// Every mask of `llvm.is.fpclass` over values of every class, for each
// floating-point type Metal has: the expansion folded on constants must give
// what the class of the value says.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/metal/MetalPasses.h"

#include "llvm/IR/Constants.h"
#include "llvm/IR/IRBuilder.h"
#include "llvm/IR/Intrinsics.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/Passes/PassBuilder.h"
#include "llvm/Transforms/Scalar/InstSimplifyPass.h"

#include "gtest/gtest.h"

using namespace llvm;

namespace {

/// One value of each class, both signs.
SmallVector<APFloat> sampleValues(const fltSemantics &Sem) {
  SmallVector<APFloat> Values;
  for (bool Negative : {false, true}) {
    Values.push_back(APFloat::getZero(Sem, Negative));
    Values.push_back(APFloat::getSmallest(Sem, Negative));
    Values.push_back(APFloat::getSmallestNormalized(Sem, Negative));
    Values.push_back(APFloat::getLargest(Sem, Negative));
    Values.push_back(APFloat::getInf(Sem, Negative));
    Values.push_back(APFloat::getQNaN(Sem, Negative));
    Values.push_back(APFloat::getSNaN(Sem, Negative));
  }
  return Values;
}

class FPClassExpansionTest : public testing::TestWithParam<Type::TypeID> {};

TEST_P(FPClassExpansionTest, EveryMaskIsExact) {
  LLVMContext Ctx;
  Module M("fpclass", Ctx);
  M.setTargetTriple(Triple("air64-apple-macosx15.0.0"));
  Type *Ty = Type::getPrimitiveType(Ctx, GetParam());
  Type *I1 = Type::getInt1Ty(Ctx);
  SmallVector<APFloat> Values = sampleValues(Ty->getFltSemantics());
  unsigned NumMasks = fcAllFlags + 1;

  // One function that hands each test's result to a sink.
  Function *Sink = Function::Create(
      FunctionType::get(Type::getVoidTy(Ctx), {I1}, false),
      GlobalValue::ExternalLinkage, "sink", M);
  Function *F = Function::Create(FunctionType::get(Type::getVoidTy(Ctx), false),
                                 GlobalValue::ExternalLinkage, "f", M);
  IRBuilder<> B(BasicBlock::Create(Ctx, "entry", F));
  SmallVector<CallInst *> Sinks;
  for (const APFloat &V : Values)
    for (unsigned Mask = 0; Mask < NumMasks; ++Mask) {
      Value *Test = B.CreateIntrinsic(I1, Intrinsic::is_fpclass,
                                      {ConstantFP::get(Ty, V), B.getInt32(Mask)});
      Sinks.push_back(B.CreateCall(Sink, {Test}));
    }
  B.CreateRetVoid();

  FunctionAnalysisManager FAM;
  PassBuilder PB;
  PB.registerFunctionAnalyses(FAM);
  FunctionPassManager FPM;
  FPM.addPass(V::ZADO::InstructionRewritePass());
  FPM.addPass(InstSimplifyPass());
  FPM.run(*F, FAM);

  unsigned Slot = 0;
  for (const APFloat &V : Values)
    for (unsigned Mask = 0; Mask < NumMasks; ++Mask, ++Slot) {
      bool Expected = (V.classify() & FPClassTest(Mask)) != fcNone;
      auto *Got = dyn_cast<ConstantInt>(Sinks[Slot]->getArgOperand(0));
      ASSERT_TRUE(Got) << "mask " << Mask << " does not fold on constants";
      EXPECT_EQ(Got->isOne(), Expected)
          << "mask " << Mask << " value " << V.convertToDouble();
    }
}

INSTANTIATE_TEST_SUITE_P(MetalFloatTypes, FPClassExpansionTest,
                         testing::Values(Type::HalfTyID, Type::BFloatTyID,
                                         Type::FloatTyID));

} // namespace
