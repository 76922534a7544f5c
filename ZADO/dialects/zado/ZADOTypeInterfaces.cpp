//===- ZADOTypeInterfaces.cpp - What zado types say about their values ----===//
//
// The kind of a compile-time value that holds a type, and the alias under
// which a parameter type written through a named alias prints.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOTypeInterfaces.h"
#include "ZADO/dialects/zado/ZADOWalks.h"

using namespace mlir;

namespace V::ZADO {

Type ParamType::getTypeParamKind() const { return getParam().getType(); }

Type NonStructTypeType::getTypeParamKind() const {
  return TypeType::get(getContext());
}

OpAsmAliasResult ParamType::getAlias(raw_ostream &os) const {
  auto sugar = dyn_cast<SugarAttr>(getParam());
  if (!sugar || sugar.getKind() != SugarKind::alias)
    return OpAsmAliasResult::NoAlias;
  auto ref = dyn_cast<ParamDeclRefAttr>(sugar.getSugared());
  if (!ref)
    return OpAsmAliasResult::NoAlias;
  StringRef name = ref.getName().getValue().take_until(
      [](char c) { return c == '`'; });
  if (name.empty())
    return OpAsmAliasResult::NoAlias;
  os << "alias_" << name;
  return OpAsmAliasResult::OverridableAlias;
}

Type getTypeOfTypeValue(Type type) {
  MLIRContext *context = type.getContext();
  // Sugar wrappers around a parameter type's expression do not change the
  // kind of value it denotes.
  if (auto param = dyn_cast<ParamType>(type))
    if (TypedAttr stripped = stripSugarAttr(param.getParam());
        stripped != param.getParam())
      type = ParamType::getFromParam(stripped);
  if (auto parameter = dyn_cast<ParameterTypeInterface>(type))
    if (Type kind = parameter.getTypeParamKind())
      return kind;
  return NonStructTypeType::get(context);
}

} // namespace V::ZADO
