//===- ZADOBuiltinParamModels.cpp - Builtin and interpreter parameter values -===//
//
// Constants are concrete and ordered by value, so that sorted operand lists
// put equal constants together; values that carry a type are concrete once
// the type no longer refers to parameters.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOBuiltinParamModels.h"
#include "ZADO/dialects/zado/ZADOAttrModels.h"
#include "ZADO/interpreter/InterpDialect.h"

#include "mlir/IR/BuiltinAttributes.h"

using namespace mlir;
using namespace V::ZADO;

namespace {

/// What every model shares: nothing to report once built.
template <typename Model, typename AttrT>
struct ParameterModel : ParameterAttr::ExternalModel<Model, AttrT> {
  ::V::ErrorOrSuccess diagnoseNonConcrete(Attribute) const {
    return ::V::ErrorOrSuccess::success();
  }
};

struct IntegerModel : ParameterModel<IntegerModel, IntegerAttr> {
  bool isConcrete(Attribute) const { return true; }
  bool isLessThan(Attribute attr, Attribute other) const {
    auto rhs = dyn_cast<IntegerAttr>(other);
    if (!rhs)
      return false;
    // Values of different widths compare at a common width, signed.
    llvm::APInt a = cast<IntegerAttr>(attr).getValue(), b = rhs.getValue();
    unsigned width = std::max(a.getBitWidth(), b.getBitWidth());
    return a.sext(width).slt(b.sext(width));
  }
};

struct FloatModel : ParameterModel<FloatModel, FloatAttr> {
  bool isConcrete(Attribute) const { return true; }
  bool isLessThan(Attribute attr, Attribute other) const {
    auto rhs = dyn_cast<FloatAttr>(other);
    if (!rhs)
      return false;
    llvm::APFloat a = cast<FloatAttr>(attr).getValue(), b = rhs.getValue();
    if (&a.getSemantics() != &b.getSemantics()) {
      bool lostInfo;
      a.convert(llvm::APFloat::IEEEdouble(), llvm::APFloat::rmNearestTiesToEven,
                &lostInfo);
      b.convert(llvm::APFloat::IEEEdouble(), llvm::APFloat::rmNearestTiesToEven,
                &lostInfo);
    }
    return a.compare(b) == llvm::APFloat::cmpLessThan;
  }
};

struct StringModel : ParameterModel<StringModel, StringAttr> {
  bool isConcrete(Attribute) const { return true; }
  bool isLessThan(Attribute attr, Attribute other) const {
    auto rhs = dyn_cast<StringAttr>(other);
    // Byte-wise, unsigned; a proper prefix comes first.
    return rhs && cast<StringAttr>(attr).getValue() < rhs.getValue();
  }
};

/// Kinds whose value is fixed once their type is.
template <typename AttrT>
struct TypedValueModel : ParameterModel<TypedValueModel<AttrT>, AttrT> {
  static Type typeOf(AttrT attr) {
    if constexpr (std::is_same_v<AttrT, TypeAttr>)
      return attr.getValue();
    else
      return attr.getType();
  }
  bool isConcrete(Attribute attr) const {
    return !typeDependsOnParams(typeOf(cast<AttrT>(attr)));
  }
  bool isLessThan(Attribute attr, Attribute other) const {
    return compareAttrsStructurally(attr, other);
  }
};

struct StoreModel : ParameterModel<StoreModel, ::V::StoreToMemAttr> {
  bool isConcrete(Attribute attr) const {
    return isConcreteParameterValue(cast<::V::StoreToMemAttr>(attr).getValue());
  }
  bool isLessThan(Attribute attr, Attribute other) const {
    auto rhs = dyn_cast<::V::StoreToMemAttr>(other);
    return rhs && paramValueLess(cast<::V::StoreToMemAttr>(attr).getValue(),
                                 rhs.getValue());
  }
};

} // namespace

void V::ZADO::registerBuiltinParameterAttrModels(MLIRContext *context) {
  IntegerAttr::attachInterface<IntegerModel>(*context);
  FloatAttr::attachInterface<FloatModel>(*context);
  StringAttr::attachInterface<StringModel>(*context);
  TypeAttr::attachInterface<TypedValueModel<TypeAttr>>(*context);
  ::V::PointerAttr::attachInterface<TypedValueModel<::V::PointerAttr>>(*context);
  ::V::MemRefAttr::attachInterface<TypedValueModel<::V::MemRefAttr>>(*context);
  ::V::StoreToMemAttr::attachInterface<StoreModel>(*context);
}
