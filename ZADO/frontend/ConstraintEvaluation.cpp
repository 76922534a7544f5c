//===- ConstraintEvaluation.cpp - Propositions of constraints -------------===//
//
// `a and b` and `a or b` over compile-time values are emitted as conditional
// selections, whose operands repeat the condition. The implication check
// reasons about conjunctions and disjunctions, so the selections are turned
// back into them, keeping the written form for messages.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/ConstraintEvaluation.h"

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"

using namespace V;
using namespace V::ZADO;

mlir::TypedAttr
V::ZADO::normalizeConstraintProposition(mlir::TypedAttr proposition) {
  mlir::TypedAttr value = proposition;
  auto extract = llvm::dyn_cast_or_null<LIT::StructExtractAttr>(value);
  if (extract)
    value = extract.getStructValue();
  auto select = llvm::dyn_cast_or_null<ParamOperatorAttr>(value);
  if (!select || select.getOpcode() != POC::cond ||
      select.getOperands().size() != 3)
    return proposition;
  mlir::TypedAttr condition = select.getOperands()[0];
  mlir::TypedAttr ifTrue = select.getOperands()[1];
  mlir::TypedAttr ifFalse = select.getOperands()[2];
  if (extract) {
    ifTrue = LIT::getStructExtract(ifTrue, extract.getField(),
                                   extract.getType());
    ifFalse = LIT::getStructExtract(ifFalse, extract.getField(),
                                    extract.getType());
  }
  POC opcode;
  if (condition == ifFalse)
    opcode = POC::and_;
  else if (condition == ifTrue)
    opcode = POC::or_;
  else
    return proposition;
  mlir::TypedAttr normalized = ParamOperatorAttr::get(
      opcode, {normalizeConstraintProposition(ifTrue),
               normalizeConstraintProposition(ifFalse)});
  return SugarAttr::get(SugarKind::preserved, {}, proposition, normalized);
}
