//===- ZADOValueBuilders.cpp - Builders of struct values and bindings -----===//

#include "ZADO/dialects/zado/ZADOValueBuilders.h"

using namespace mlir;
using namespace V::ZADO;

StructType V::ZADO::getLiteralStructType(MLIRContext *context,
                                         ArrayRef<Type> fieldTypes) {
  Type typeType = TypeType::get(context);
  SmallVector<TypedAttr> fields;
  for (Type field : fieldTypes)
    fields.push_back(TypeParamAttr::get(context, field, field, typeType));
  auto list = ParamListAttr::get(
      context, fields, cast<ParamListType>(ParamListType::get(context, typeType)));
  return StructType::getNormalised(list, {}, /*isParamPack=*/false, {});
}

StructAttr V::ZADO::getStructFromElements(MLIRContext *context,
                                          ArrayRef<TypedAttr> elements) {
  SmallVector<Type> types;
  for (TypedAttr element : elements)
    types.push_back(element.getType());
  return StructAttr::get(context, elements,
                         getLiteralStructType(context, types));
}

TypedAttr V::ZADO::getStructExtract(TypedAttr structValue, TypedAttr fieldIndex,
                                    Type fieldType) {
  if (auto literal = dyn_cast<StructAttr>(structValue))
    if (auto index = dyn_cast<IntegerAttr>(fieldIndex)) {
      // An index outside the elements is left as an expression: the
      // verifier of whatever holds it reports it, extraction does not crash.
      const APInt &value = index.getValue();
      ArrayRef<TypedAttr> elements = literal.getElements();
      if (value.getActiveBits() <= 32 && value.getZExtValue() < elements.size())
        return elements[value.getZExtValue()];
    }
  return StructExtractAttr::get(structValue.getContext(), structValue,
                                fieldIndex, fieldType);
}

TypedAttr V::ZADO::getStructFieldValue(TypedAttr structValue,
                                       unsigned position) {
  auto structType = dyn_cast<StructType>(structValue.getType());
  if (!structType)
    return {};
  std::optional<SmallVector<Type>> fieldTypes = structType.getElementTypes();
  if (!fieldTypes || position >= fieldTypes->size())
    return {};
  MLIRContext *context = structValue.getContext();
  auto index = IntegerAttr::get(IndexType::get(context), position);
  return getStructExtract(structValue, index, (*fieldTypes)[position]);
}

bool V::ZADO::isIndexOrStringType(Type type) {
  return isa_and_nonnull<IndexType, StringType>(type);
}

DenseBoolArrayAttr V::ZADO::buildDischargedMask(MLIRContext *context,
                                                const llvm::BitVector &bits) {
  if (bits.none())
    return {};
  SmallVector<bool> entries;
  for (unsigned i = 0, e = bits.size(); i != e; ++i)
    entries.push_back(bits.test(i));
  return DenseBoolArrayAttr::get(context, entries);
}

llvm::BitVector V::ZADO::getDischargedBits(DenseBoolArrayAttr mask) {
  llvm::BitVector bits;
  if (!mask)
    return bits;
  ArrayRef<bool> entries = mask.asArrayRef();
  bits.resize(entries.size());
  for (auto [i, entry] : llvm::enumerate(entries))
    if (entry)
      bits.set(i);
  return bits;
}

SmallVector<TypedAttr>
V::ZADO::alignBoundValues(ArrayRef<TypedAttr> values,
                          ArrayRef<Type> inputTypes) {
  SmallVector<TypedAttr> aligned(
      values.take_front(std::min(values.size(), inputTypes.size())));
  for (Type input : inputTypes.drop_front(aligned.size()))
    aligned.push_back(UnboundAttr::get(input.getContext(), input));
  return aligned;
}

SmallVector<TypedAttr> V::ZADO::mergeBoundValues(ArrayRef<TypedAttr> earlier,
                                                 ArrayRef<TypedAttr> later) {
  SmallVector<TypedAttr> merged;
  for (TypedAttr value : earlier) {
    if (isa<UnboundAttr>(value) && !later.empty()) {
      merged.push_back(later.front());
      later = later.drop_front();
    } else {
      merged.push_back(value);
    }
  }
  llvm::append_range(merged, later);
  return merged;
}

DenseBoolArrayAttr V::ZADO::mergeDischargedMasks(MLIRContext *context,
                                                 unsigned constraintCount,
                                                 DenseBoolArrayAttr inner,
                                                 DenseBoolArrayAttr outer) {
  SmallVector<bool> entries(constraintCount, false);
  if (inner)
    for (auto [i, entry] : llvm::enumerate(inner.asArrayRef()))
      if (i < constraintCount)
        entries[i] = entry;
  ArrayRef<bool> next = outer ? outer.asArrayRef() : ArrayRef<bool>();
  for (bool &entry : entries) {
    if (entry)
      continue;
    if (next.empty())
      break;
    entry = next.front();
    next = next.drop_front();
  }
  return DenseBoolArrayAttr::get(context, entries);
}
