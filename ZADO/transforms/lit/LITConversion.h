//===- LITConversion.h - The rewriter of lit's types and operations -*- C++ -*-===//
//
// The conversion of a lit module to zado lowers the remaining lit operations
// first and converts every type and attribute afterwards, so a lowered value
// meets users that still expect its lit type. The rewriter below carries
// what both halves share: the mode-keyed converter of types and values, the
// evaluation context that substitutes struct parameters, the debug-info type
// converter and the struct table. It is private to the lit passes.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TRANSFORMS_LIT_LITCONVERSION_H
#define ZADO_TRANSFORMS_LIT_LITCONVERSION_H

#include "ZADO/transforms/lit/LITLowering.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/zado/ZADOEvalContext.h"
#include "ZADO/support/ir/ContextualAttrTypeReplacer.h"
#include "ZADO/support/ir/KindSlots.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/PatternMatch.h"

namespace V::ZADO::LIT {

/// The two ways a type is converted: as the type of a run-time value or
/// storage (a struct becomes its layout), or as a compile-time type value
/// (a struct becomes a reference to its generator's instance). Attributes
/// convert alike in both.
enum ConversionMode : uint64_t { RuntimeMode = 0, TypeValueMode = 1 };

/// Answers struct lookups and downcasts from the struct table, since the
/// structs of a module being lowered are still lit types.
class LITLoweringParamEvalContext : public ParamEvalContext {
public:
  LITLoweringParamEvalContext(::mlir::ModuleOp module,
                              ::mlir::SymbolTableCollection &symbols,
                              const StructLoweringTable &table)
      : ParamEvalContext(module, &symbols), module(module), table(table) {}

  std::optional<StructGeneratorRecord>
  lookupStructGenerator(::mlir::Attribute attr) override;
  std::optional<::mlir::Attribute> evaluate(TypedAttr value) override;

private:
  ::mlir::ModuleOp module;
  const StructLoweringTable &table;
};

class LITLoweringRewriter : public ::mlir::IRRewriter {
public:
  LITLoweringRewriter(::mlir::ModuleOp module, StructLoweringTable &table,
                      ::mlir::SymbolTableCollection &symbols);
  ~LITLoweringRewriter() override;

  /// The conversion of `type` in `mode`; null when it fails.
  ::mlir::Type convertType(::mlir::Type type, uint64_t mode = RuntimeMode) {
    return replacer.replace(type, mode);
  }
  /// The conversion of a typed attribute; null when it fails or is not
  /// typed.
  TypedAttr convertTyped(::mlir::Attribute attr, uint64_t mode = RuntimeMode);

  /// A value of `type` standing for `value`, looking through earlier casts.
  ::mlir::Value castTo(::mlir::Location loc, ::mlir::Value value,
                       ::mlir::Type type);
  /// A plain `pop.load` of `pointer` and a plain `pop.store` of `value` to
  /// it, as createPlainLoad and createPlainStore make them.
  ::mlir::Value createLoad(::mlir::Location loc, ::mlir::Value pointer);
  void createStore(::mlir::Location loc, ::mlir::Value value,
                   ::mlir::Value pointer);
  /// The start or end of the lifetime of a stack allocation.
  void createLifetimeMarker(::mlir::Location loc, ::mlir::Value allocation,
                            bool start);

  const StructLoweringInfo *lookupStruct(StructType type) const {
    return table.lookup(type.getName());
  }
  /// The position of `field` in `structType`; fails with an internal error
  /// at `loc` when the struct has no such field.
  ::mlir::FailureOr<unsigned> getFieldIndex(StructType structType,
                                            ::mlir::StringAttr field,
                                            ::mlir::Location loc) const;
  /// A binder of the struct's parameter declarations to the type's values.
  ParamBinder bindStructParams(const StructLoweringInfo &info,
                               StructType type);

  ContextualAttrTypeReplacer replacer;
  LITLoweringParamEvalContext evalContext;
  ::mlir::CyclicAttrTypeReplacer debugInfoReplacer;
  StructLoweringTable &table;
  ::V::ZADO::StructType emptyStructType;
  StructAttr emptyStructValue;
  /// What the lowering of the last lit operations knows of each kind of
  /// operation met lately (LowerLITOperations.cpp).
  ::V::KindSlots<uint8_t> operationKinds;

private:
  /// The operation at the insertion point of kind `name`, made from
  /// `properties` as OpBuilder::create makes it from an operation state
  /// that holds them and no attribute.
  ::mlir::Operation *createOp(::mlir::Location loc, ::mlir::OperationName name,
                              ::mlir::TypeRange results,
                              ::mlir::ValueRange operands,
                              ::mlir::OpaqueProperties properties);

  /// The names of the operations made for every cast, load, store and
  /// lifetime marker, and the attributes they share, looked up once rather
  /// than for each.
  ::mlir::OperationName castName, loadName, storeName, lifetimeStartName,
      lifetimeEndName;
  ::mlir::DictionaryAttr noAttributes;
  ::mlir::Attribute notAtomic;
};

/// A register-passable struct of one field without a larger alignment,
/// represented by that field alone.
bool isTransparentStruct(const StructLoweringInfo &info);

/// Lowers one remaining lit operation (and `zado.rebind`); other operations
/// are left to the conversion of types. Interrupts when a type the lowering
/// needs does not convert.
::mlir::WalkResult lowerLITOperation(LITLoweringRewriter &rewriter,
                                     ::mlir::Operation *op);

/// Once a conversion cast's own types are converted: removes it when both
/// sides agree, makes it a pointer bitcast between two pointers, else keeps
/// it and the walk goes on into it.
::mlir::WalkResult
cleanUpConversionCast(LITLoweringRewriter &rewriter,
                      ::mlir::UnrealizedConversionCastOp cast);

/// Converts every lit type, attribute and operation left in the module to
/// zado; false on failure, after the diagnostics.
bool convertLITModule(::mlir::ModuleOp module, StructLoweringTable &table,
                      ::mlir::SymbolTableCollection &symbols);

} // namespace V::ZADO::LIT

#endif // ZADO_TRANSFORMS_LIT_LITCONVERSION_H
