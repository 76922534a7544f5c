//===- ZADOSugar.cpp - Looking through the written form of values ---------===//

#include "ZADO/dialects/zado/ZADOSugar.h"

#include "ZADO/dialects/zado/ZADOWalks.h"

#include "llvm/Support/raw_ostream.h"

using namespace mlir;

namespace V::ZADO {

TypedAttr stripSugarAttr(TypedAttr value, bool aliasesOnly) {
  while (auto sugar = dyn_cast_or_null<SugarAttr>(value)) {
    if (aliasesOnly && (sugar.getKind() == SugarKind::aibuiltin ||
                        sugar.getKind() == SugarKind::preserved))
      break;
    value = sugar.getExpanded();
  }
  return value;
}

Attribute stripSugarIfParameterAttr(Attribute attr, bool aliasesOnly) {
  if (auto typed = dyn_cast_or_null<TypedAttr>(attr))
    return stripSugarAttr(typed, aliasesOnly);
  return attr;
}

bool isSugaredParamType(Type type) {
  auto param = dyn_cast_or_null<ParamType>(type);
  return param && isa<SugarAttr>(param.getParam());
}

Type stripSugarFromParamTypeOf(ParamType param, bool aliasesOnly) {
  Type type = param;
  bool first = true;
  while (isSugaredParamType(type)) {
    TypedAttr inner =
        stripSugarAttr(cast<ParamType>(type).getParam(), first && aliasesOnly);
    first = false;
    Type next = inner ? ParamType::getFromParam(inner) : Type();
    if (!next || next == type)
      break;
    type = next;
  }
  return type;
}

Attribute getDesugaredAttr(Attribute attr) {
  if (auto sugar = dyn_cast_or_null<SugarAttr>(attr))
    if (TypedAttr desugared = sugar.getDesugared())
      return desugarAttrWalk(desugared);
  return desugarAttrWalk(attr);
}

Type getDesugaredType(Type type) {
  // The walk itself steps from a sugared type to its desugared one, and
  // after the first walk the context's record answers without asking the
  // type for its sugar interface.
  return desugarTypeWalk(type);
}

bool isSameAttrIgnoringSugar(Attribute lhs, Attribute rhs) {
  if (lhs == rhs)
    return true;
  if (!lhs || !rhs)
    return false;
  Attribute a = getDesugaredAttr(lhs), b = getDesugaredAttr(rhs);
  return a && a == b;
}

bool getSugarAliasName(SugarAttr sugar, raw_ostream &os) {
  // One rule for callers and for the printer's alias.
  return sugar && sugar.getAlias(os) != OpAsmAliasResult::NoAlias;
}

void LLVMBitcodeLibArrayAttr::getLibraries(
    LLVMBitcodeLibArrayAttr attr,
    SmallVectorImpl<std::pair<bool, Attribute>> &out) {
  out.clear();
  if (!attr)
    return;
  for (LLVMBitcodeLibAttr library : attr.getValue())
    out.emplace_back(library.getUsed() && library.getUsed().getValue(),
                     library.getLibrary());
}

} // namespace V::ZADO
