//===- LITParamEvalContext.h - Evaluating parameters over lit IR -*- C++ -*-===//
//
// While the program is still in lit, struct type values name
// `lit.struct.decl`s and function symbols name `lit.fn`s, and type
// parameters are bounded by traits whose conformances and downcasts can be
// folded from the bound alone. This context answers those; everything else
// goes to the zado base.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_LIT_LITPARAMEVALCONTEXT_H
#define ZADO_DIALECTS_LIT_LITPARAMEVALCONTEXT_H

#include "ZADO/dialects/lit/LITTraitFacts.h"
#include "ZADO/dialects/zado/ZADOEvalContext.h"

namespace V::ZADO::LIT {

class LITParamEvalContext : public ParamEvalContext {
public:
  using ParamEvalContext::ParamEvalContext;

  /// A `lit.struct.decl` behind a struct type value first, then the base.
  std::optional<StructGeneratorRecord>
  lookupStructGenerator(::mlir::Attribute attr) override;
  /// Conformances of trait-bounded type values and downcasts folded from
  /// the traits involved first, then the base.
  std::optional<::mlir::Attribute> evaluate(TypedAttr value) override;
  /// A `lit.fn` first, then the base.
  ::mlir::Operation *lookupGenerator(SymbolRefAttr symbol) override;
};

/// True (a scalar boolean) when the traits the conformance names are all
/// among the expanded traits of its type value's bound; nothing otherwise
/// (the bound never proves a conformance false).
std::optional<TypedAttr> foldConformanceByBound(TypeConformsToTraitAttr attr,
                                                DeclOpLookup lookup);
/// The `!lit.struct` a type value holds, or null.
::V::ZADO::LIT::StructType getTypeParamStructType(TypedAttr value);
/// The downcast of a struct type value: the struct's type value as the
/// target type; null for other inputs.
TypedAttr foldDowncastOfStruct(DowncastAttr downcast);

} // namespace V::ZADO::LIT

#endif // ZADO_DIALECTS_LIT_LITPARAMEVALCONTEXT_H
