//===- ClosureMatching.cpp - Closures against required function types ----===//
//
// A closure used where a function type with compile-time parameters of its
// own is required has those parameters inferred from its arguments and
// result. A closure may take by value what the required type passes by
// immutable reference (the reference is then to any immutable origin), and
// may return by value what the required type returns through a result
// slot; everything else must line up convention by convention.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/closures/ClosureSignatures.h"

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/frontend/overloads/ArgConventions.h"
#include "ZADO/frontend/overloads/ParamInference.h"
#include "ZADO/frontend/overloads/ParamMatcher.h"
#include "ZADO/frontend/types/ImplicitConversion.h"
#include "ZADO/frontend/types/TypeClassification.h"

using namespace V;
using namespace V::ZADO;

using namespace V::ZADO::argconv;

bool V::ZADO::isStdLibPackageName(llvm::StringRef name) {
  return name == "std" || name == "test_std_mock";
}

bool UnboundParamInf::matchValue(mlir::Type valueType, mlir::Type expected) {
  expected = substitute(expected);
  if (!valueType || !expected)
    return false;
  if (typesAreEquivalent(valueType, expected))
    return true;
  ParamMatcher matcher(node, *this, /*allowConversions=*/false);
  ParamBindingSnapshot snapshot = ParamBindingSnapshot::capture(matcher);
  if (matcher.matchType(valueType, expected))
    return true;
  snapshot.rollback();
  return false;
}

bool UnboundParamInf::matchArgument(mlir::Type closureType,
                                    uint32_t closureConvention,
                                    mlir::Type requiredType,
                                    uint32_t requiredConvention) {
  uint32_t a = closureConvention, b = requiredConvention;
  mlir::Type target = substitute(requiredType);
  if (!closureType || !target)
    return false;
  auto takesValue = [](uint32_t code) {
    return code == Read || code == Owned || code == ByRefResult ||
           code == ByRefError;
  };
  switch (b) {
  case ReadMem:
  case OwnedInMem:
  case DeinitMem:
    target = getDesugaredFirstParam(target);
    break;
  case Mut:
  case ByRefResult:
  case ByRefError:
    if (a != Mut && a != MutRef && a != ByRefResult && a != ByRefError)
      return false;
    return matchValue(LIT::getValueTypeForConvention(closureType, a),
                      getDesugaredFirstParam(target));
  case Ref:
  case MutRef: {
    auto ref = llvm::dyn_cast<LIT::RefType>(target);
    if (!ref)
      return false;
    if (!takesValue(a)) {
      auto own = llvm::dyn_cast<LIT::RefType>(closureType);
      if (!own)
        return false;
      if (a != Mut && a != Ref && a != MutRef && own.getMutabilityKind() != 1)
        own = own.withMutability(false);
      if (!matchValue(own.getElementType(), ref.getElementType()))
        return false;
      target = substitute(target);
      ParamMatcher matcher(node, *this, /*allowConversions=*/false);
      ParamBindingSnapshot snapshot = ParamBindingSnapshot::capture(matcher);
      if (matcher.matchType(own, target))
        return true;
      snapshot.rollback();
      return canImplicitlyConvertParam(own, target, getSession());
    }
    // The closure takes the value itself: only an immutable reference can
    // be read that way, from whatever immutable origin.
    if (ref.getMutabilityKind() == 0)
      return false;
    mlir::MLIRContext *context = ref.getContext();
    ParamMatcher matcher(node, *this, /*allowConversions=*/false);
    auto bindOrUndo = [&](mlir::TypedAttr actual, mlir::TypedAttr pattern) {
      ParamBindingSnapshot snapshot = ParamBindingSnapshot::capture(matcher);
      if (!matcher.matchAttr(actual, pattern))
        snapshot.rollback();
    };
    bindOrUndo(LIT::AnyOriginAttr::getWithMutability(context, false),
               ref.getOrigin());
    bindOrUndo(mlir::IntegerAttr::get(mlir::IndexType::get(context), 0),
               ref.getAddressSpace());
    target = ref.getElementType();
    break;
  }
  default:
    break;
  }
  mlir::Type valueType = a == Read || a == Owned
                             ? closureType
                             : LIT::getValueTypeForConvention(closureType, a);
  return matchValue(valueType, target);
}

void V::ZADO::matchClosureSignature(ClosureSignatureMatch &result,
                                    UnboundParamInf &inference,
                                    GeneratorType required, LIT::FnOp closure,
                                    unsigned inferredCount) {
  result = ClosureSignatureMatch();
  auto wanted = required ? llvm::dyn_cast<FuncType>(required.getResultType())
                         : FuncType();
  FuncTypeGeneratorType own = closure ? closure.getFuncTypeGenerator()
                                      : FuncTypeGeneratorType();
  auto given = own ? llvm::dyn_cast<FuncType>(own.getResultType()) : FuncType();
  if (!wanted || !given)
    return;
  llvm::ArrayRef<uint32_t> wantedConventions = wanted.getArgConventions();
  llvm::ArrayRef<uint32_t> givenConventions = given.getArgConventions();
  // A closure that returns its value may serve where the value is written
  // to a result slot.
  bool slotOnlyRequired = wanted.hasByRefResult() && !given.hasByRefResult();
  if (wantedConventions.size() != givenConventions.size() &&
      !(slotOnlyRequired &&
        wantedConventions.size() == givenConventions.size() + 1))
    return;
  size_t shared = std::min(wantedConventions.size(), givenConventions.size());
  for (size_t i = 0; i < shared; ++i) {
    uint32_t w = wantedConventions[i], g = givenConventions[i];
    bool slot = w == ByRefResult || w == ByRefError || g == ByRefResult ||
                g == ByRefError;
    if (slot ? w != g : !isArgConventionCompatible(w, g))
      return;
  }
  if (!given.hasByRefResult()) {
    ParamMatcher matcher(inference.getNode(), inference,
                         /*allowConversions=*/false);
    if (!matcher.matchType(LIT::getFnResultType(given),
                           inference.substitute(LIT::getFnResultType(wanted))))
      return;
  }
  // The arguments as the body sees them; a function read from a package
  // file has no body, and its type's inputs are those arguments.
  llvm::SmallVector<mlir::Type> givenInputs;
  mlir::Region &body = closure.getBodyRegion();
  if (!body.empty())
    llvm::append_range(givenInputs, body.front().getArgumentTypes());
  else
    llvm::append_range(givenInputs, given.getInputs());
  llvm::ArrayRef<mlir::Type> wantedInputs = wanted.getInputs();
  for (size_t i = 0; i < wantedInputs.size(); ++i) {
    uint32_t w = i < wantedConventions.size() ? wantedConventions[i] : Read;
    if (slotOnlyRequired && (w == ByRefResult || w == ByRefError))
      continue;
    if (i >= givenInputs.size() || i >= givenConventions.size())
      return;
    if (!inference.matchArgument(givenInputs[i], givenConventions[i],
                                 wantedInputs[i], w))
      return;
  }
  for (unsigned i = 0,
                e = std::min(inference.getNumParams(), inferredCount);
       i < e; ++i) {
    mlir::TypedAttr value = inference.getBinding(i);
    if (!value)
      return;
    result.values.push_back(value);
  }
  result.matched = true;
}
