//===- ExprContext.h - Why an expression is evaluated -----------*- C++ -*-===//
//
// Every expression is emitted for a reason (a call argument, a type, a
// condition...). Messages about a value that does not fit name that reason
// with a fixed suffix: "cannot use a dynamic value in assignment".
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_EXPRCONTEXT_H
#define ZADO_FRONTEND_EXPRCONTEXT_H

#include "llvm/ADT/StringRef.h"

#include <cstdint>

namespace V::ZADO {

enum class ExprContextKind : uint32_t {
  NoContext,
  InVarInitializer,
  InAssignment,
  InTypeSpecification,
  InAttributeBaseValue,
  InComptimeInitializer,
  InCallArgument,
  InDefaultCallArgument,
  InRefArgument,
  InCallee,
  InTypeParameter,
  InCallParameter,
  InOperatorArgument,
  ForInPlaceOperatorDestination,
  InTypePattern,
  InFieldInitializer,
  InDefaultArgument,
  InVarargArgument,
  InVariadicPackArgument,
  InKeywordArgumentsDict,
  InDefaultParameter,
  InBooleanCondition,
  InIfExpressionValue,
  InComptimeIfCondition,
  InComptimeForSequence,
  InForIterator,
  InWithContextManager,
  InWithExitCall,
  InComptimeAssert,
  InRaisedValue,
  InReturnValue,
  InRequiresClause,
  InMLIRMagic,
  InExpressionStatement,
  InCollectionLiteral,
  InComprehension,
  InTupleElement,
  InSubscriptBase,
  InSubscript,
  InSliceIndex,
  InParameterList,
  InDelResolution,
  InCapture,
  InDecorator,
  InTraitConformanceChecking,
  InInternalClosureFormation,
  InOriginSpecifier,
  InTypeOf,
  InConformsTo,
  InFunctionsInModule,
  InPythonBindingGeneration,
  InImplicitMergeWith,
  InRefBinding,
  InSynthesizedMethod,
  InSynthesizedConversionThunkCall,
  InOverloadResolution,
};

/// The text messages about a value carry for \p kind; empty for
/// `NoContext`.
llvm::StringRef getExprContextSuffix(ExprContextKind kind);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_EXPRCONTEXT_H
