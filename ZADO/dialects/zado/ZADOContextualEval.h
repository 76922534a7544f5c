//===- ZADOContextualEval.h - Answers that depend on where they are asked -===//
//
// The evaluations of the reflection and list attributes that an evaluation
// context answers. Each gives nothing while the question cannot be answered
// yet, a null attribute when the answer is known to be missing, or the
// answer; failures are reported to the context.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOCONTEXTUALEVAL_H
#define ZADO_DIALECTS_ZADO_ZADOCONTEXTUALEVAL_H

#include "ZADO/dialects/zado/ZADODialect.h"

#include <optional>

namespace V::ZADO {

/// The types the fields of an instantiated struct denote, in order.
::llvm::SmallVector<Type> getStructInstanceFieldTypes(StructInstanceType type);


std::optional<TypedAttr> evaluateParamListReduce(ParamListReduceAttr attr,
                                                 ParamEvalContext &context);
std::optional<TypedAttr> evaluateParamListTabulate(ParamListTabulateAttr attr,
                                                   ParamEvalContext &context);
std::optional<TypedAttr> evaluateGetWitnessInContext(GetWitnessAttr attr,
                                                     ParamEvalContext &context);
std::optional<TypedAttr>
evaluateTypeConformsToTraitInContext(TypeConformsToTraitAttr attr,
                                     ParamEvalContext &context);
std::optional<TypedAttr> evaluateStructFieldTypes(StructFieldTypesAttr attr,
                                                  ParamEvalContext &context);
std::optional<TypedAttr> evaluateStructFieldNames(StructFieldNamesAttr attr,
                                                  ParamEvalContext &context);
std::optional<TypedAttr>
evaluateStructFieldIndexByName(StructFieldIndexByNameAttr attr,
                               ParamEvalContext &context);
std::optional<TypedAttr>
evaluateStructFieldTypeByName(StructFieldTypeByNameAttr attr,
                              ParamEvalContext &context);
std::optional<TypedAttr>
evaluateStructFieldOffsetByIndex(StructFieldOffsetByIndexAttr attr,
                                 ParamEvalContext &context);
std::optional<TypedAttr>
evaluateStructFieldOffsetByName(StructFieldOffsetByNameAttr attr,
                                ParamEvalContext &context);
std::optional<TypedAttr>
evaluateGetFunctionParameterCount(GetFunctionParameterCountAttr attr,
                                  ParamEvalContext &context);
std::optional<TypedAttr>
evaluateGetFunctionParameterNames(GetFunctionParameterNamesAttr attr,
                                  ParamEvalContext &context);
std::optional<TypedAttr>
evaluateGetFunctionIsRaising(GetFunctionIsRaisingAttr attr,
                             ParamEvalContext &context);

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOCONTEXTUALEVAL_H
