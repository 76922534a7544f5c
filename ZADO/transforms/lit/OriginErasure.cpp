//===- OriginErasure.cpp - Origin-only types and their stand-in values ---===//
//
// Origins (lifetimes) only matter to the lifetime checker. When lower-lit
// drops them, a parameter whose type carries nothing but origins disappears
// and every value of such a type becomes one canonical constant. A struct
// qualifies when all its fields do; the answer per struct is remembered, so
// the questions asked for the parameters of many generators stay cheap.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/lit/LITLowering.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/support/ir/IRUtils.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

SymbolRefAttr V::ZADO::LIT::flattenSymbolRef(SymbolRefAttr ref) {
  if (!ref || ref.getNestedReferences().empty())
    return ref;
  // Joined in place: each reference to a nested symbol, as a program's
  // calls of its own functions are, is flattened once per run.
  llvm::SmallString<128> joined(ref.getRootReference().getValue());
  for (FlatSymbolRefAttr nested : ref.getNestedReferences()) {
    joined += "::";
    joined += nested.getValue();
  }
  return FlatSymbolRefAttr::get(ref.getContext(), joined.str());
}

bool V::ZADO::LIT::isKeptByLITRewrites(Attribute attr) {
  if (V::isPlainBuiltinElement(attr))
    return true;
  auto ref = dyn_cast<FlatSymbolRefAttr>(attr);
  return ref && isa<mlir::NoneType>(ref.getAttr().getType());
}

const SmallVector<std::pair<TypedAttr, StringAttr>> *
OriginErasureInfo::getQualifyingFields(Type type) {
  auto structType = dyn_cast<StructType>(type);
  if (!structType)
    return nullptr;
  SymbolRefAttr symbol = structType.getSymbol();
  // A copy: the fields examined below may add to the map.
  SymbolRefAttr key = flatSymbols.lookup(symbol);
  if (!key)
    key = flatSymbols[symbol] = flattenSymbolRef(symbol);
  if (auto it = qualifying.find(key); it != qualifying.end())
    return &it->second;
  // A struct met again while its own fields are examined contains itself:
  // it cannot be made of origins only.
  if (notQualifying.contains(key) || underExamination.contains(key))
    return nullptr;
  underExamination.insert(key);

  SmallVector<std::pair<StringAttr, Type>> fields;
  if (const StructLoweringInfo *info = table.lookup(key.getRootReference())) {
    fields.assign(info->fields.begin(), info->fields.end());
  } else {
    Operation *decl = SymbolTable::lookupSymbolIn(module, symbol);
    if (!decl)
      decl = SymbolTable::lookupSymbolIn(module, key);
    if (decl && decl->getNumRegions() == 1 && !decl->getRegion(0).empty())
      for (auto field : decl->getRegion(0).front().getOps<StructFieldOp>())
        fields.emplace_back(field.getNameAttr(), field.getType());
  }

  SmallVector<std::pair<TypedAttr, StringAttr>> values;
  bool qualifies = true;
  for (auto [name, fieldType] : fields) {
    TypedAttr value = getReplacementValue(fieldType);
    if (!value) {
      qualifies = false;
      break;
    }
    values.emplace_back(value, name);
  }
  underExamination.erase(key);
  if (!qualifies) {
    notQualifying.insert(key);
    return nullptr;
  }
  return &(qualifying[key] = std::move(values));
}

bool OriginErasureInfo::isErasedType(Type type) {
  Type stripped = stripSugarFromParamType(type, /*aliasesOnly=*/false);
  if (isa<OriginType, OriginSetType>(stripped))
    return true;
  return getQualifyingFields(type) != nullptr;
}

TypedAttr OriginErasureInfo::getReplacementValue(Type type) {
  Type stripped = stripSugarFromParamType(type, /*aliasesOnly=*/false);
  TypedAttr value;
  if (auto origin = dyn_cast<OriginType>(stripped)) {
    value = AnyOriginAttr::get(origin);
  } else if (auto set = dyn_cast<OriginSetType>(stripped)) {
    value = OriginSetAttr::getNormalized({}, set);
  } else if (auto *fields = getQualifyingFields(type)) {
    SmallVector<StructFieldEntry> entries;
    for (auto [fieldValue, name] : *fields)
      entries.push_back({fieldValue, name});
    value = LITStructAttr::get(type.getContext(), entries,
                               cast<StructType>(type));
  }
  if (value && value.getType() != type)
    value = ParamOperatorAttr::getWithType(POC::rebind, {value}, type);
  return value;
}

BitVector V::ZADO::LIT::eraseOriginParams(SmallVectorImpl<ParamDeclAttr> &decls,
                                          OriginErasureInfo &info) {
  BitVector removed(decls.size());
  unsigned kept = 0;
  for (unsigned i = 0, e = decls.size(); i < e; ++i) {
    if (info.isErasedType(decls[i].getType())) {
      removed.set(i);
      continue;
    }
    decls[kept++] = decls[i];
  }
  decls.truncate(kept);
  return removed;
}
