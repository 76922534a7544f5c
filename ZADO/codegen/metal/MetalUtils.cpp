//===- MetalUtils.cpp - Small facts shared by the Metal passes -----------===//

#include "ZADO/codegen/metal/MetalUtils.h"

#include "llvm/IR/DerivedTypes.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/ErrorHandling.h"

using namespace llvm;

namespace V::ZADO {

bool isAIR64Module(const Module &M) {
  // The comparison ends within this expression, so the StringRef stays valid even over a temporary
  // string. "air64-apple-macosx" passes, "air64_v26-apple-macosx" does not.
  return StringRef(M.getTargetTriple().str()).split('-').first == "air64";
}

bool isMetalKernel(const Function &F) {
  return !F.isDeclaration() && F.hasFnAttribute(kMetalKernelAttr);
}

std::array<ThreadArgument, 5> getThreadArgumentTable(LLVMContext &Ctx) {
  Type *UInt3 = FixedVectorType::get(Type::getInt32Ty(Ctx), 3);
  Type *UInt = Type::getInt32Ty(Ctx);
  // Names and types pair by position, so a reordering of kThreadArgumentNames must be matched
  // here.
  return {{{kThreadArgumentNames[0], UInt3},
           {kThreadArgumentNames[1], UInt3},
           {kThreadArgumentNames[2], UInt3},
           {kThreadArgumentNames[3], UInt3},
           {kThreadArgumentNames[4], UInt}}};
}

std::optional<unsigned> getDecimalFnAttr(const Function &F, StringRef Name) {
  Attribute A = F.getFnAttribute(Name);
  if (!A.isStringAttribute())
    return std::nullopt;
  unsigned Value;
  // getAsInteger returns true on failure and fails on an empty, signed or overflowing text too:
  // "16" gives 16, while "0x10", "-1" and "4294967296" end the compilation. Value is read only
  // after success.
  if (A.getValueAsString().getAsInteger(10, Value))
    reportFatalUsageError(Twine("function '") + F.getName() +
                          "' has attribute \"" + Name +
                          "\" whose value '" + A.getValueAsString() +
                          "' is not a decimal number");
  return Value;
}

} // namespace V::ZADO
