//===- ZADODataFolds.cpp - Folding of struct, variant and location ops ----===//
//
// What the struct, variant, rebind and source-location operations compute
// from constant operands, and the folds that cancel a creation against a
// read of the same element. The bytecode interpreter evaluates several of
// these operations through these folders.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADODataOps.h"
#include "ZADO/dialects/zado/ZADOValueBuilders.h"

#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"

#include "mlir/IR/Builders.h"

using namespace mlir;
using namespace V::ZADO;

//===----------------------------------------------------------------------===//
// zado.rebind
//===----------------------------------------------------------------------===//

Value V::ZADO::stripRebindOps(Value value) {
  // The types of the rebinds in between are ignored, so the returned value may have another type
  // than the one passed in. A block argument has no defining op and ends the loop.
  while (auto rebind = value.getDefiningOp<RebindOp>())
    value = rebind.getInput();
  return value;
}

OpFoldResult RebindOp::fold(FoldAdaptor adaptor) {
  if (getResult().getType() == getInput().getType()) {
    // The constant is preferred to the operand, so that users of the result can go on folding with
    // it.
    if (Attribute constant = adaptor.getInput())
      return constant;
    return getInput();
  }
  // A rebind of a rebind rebinds the first value directly.
  if (getInput().getDefiningOp<RebindOp>()) {
    // This changes the op in place, and returning its own result is how an MLIR folder reports
    // that. With rebinds A to B to A, this step connects the outer one to the first value; a later
    // fold then finds equal types and removes it. Since the new input is not a rebind, the step
    // cannot repeat forever.
    getInputMutable().assign(stripRebindOps(getInput()));
    return getResult();
  }
  return {};
}

//===----------------------------------------------------------------------===//
// Variants
//===----------------------------------------------------------------------===//

OpFoldResult VariantCreateOp::fold(FoldAdaptor adaptor) {
  // If getVariantValue rejects the payload, the null result does not end the fold: the pattern
  // that re-wraps a read value is still tried.
  auto payload = dyn_cast_or_null<TypedAttr>(adaptor.getInput());
  if (payload && payload.getType() == getInput().getType())
    if (VariantAttr value = getVariantValue(payload, getIndexValue(),
                                            getResult().getType()))
      return value;
  // Re-wrapping what was just read from the same alternative gives back the
  // variant it was read from.
  if (auto get = getInput().getDefiningOp<VariantGetOp>())
    if (get.getIndexAttr() == getIndexAttr() &&
        get.getInput().getType() == getResult().getType())
      return get.getInput();
  return {};
}

OpFoldResult VariantGetOp::fold(FoldAdaptor adaptor) {
  if (auto variant = dyn_cast_or_null<VariantAttr>(adaptor.getInput())) {
    TypedAttr payload = variant.getValue();
    if (payload && payload.getType() == getResult().getType())
      return payload;
    return {};
  }
  // The payload itself need not be constant here. The type test keeps the replacement legal, since
  // a folded value must have the type of the result it replaces.
  if (auto create = getInput().getDefiningOp<VariantCreateOp>())
    if (create.getInput().getType() == getResult().getType() &&
        create.getIndexAttr() == getIndexAttr())
      return create.getInput();
  return {};
}

OpFoldResult VariantIsOp::fold(FoldAdaptor adaptor) {
  int64_t index = getIndexAttr().getValue().getSExtValue();
  // Left unset, this means the active alternative is unknown, which is different from a known
  // false.
  std::optional<bool> holds;
  if (auto variant = dyn_cast_or_null<VariantAttr>(adaptor.getInput()))
    holds = int64_t(variant.getIndex()) == index;
  else if (auto create = getInput().getDefiningOp<VariantCreateOp>())
    holds = create.getIndexAttr().getValue().getSExtValue() == index;
  if (!holds)
    return {};
  return SIMDAttr::getScalar(getContext(), *holds);
}

//===----------------------------------------------------------------------===//
// Struct values
//===----------------------------------------------------------------------===//

// The checks of the attributes' verifiers, without diagnostics: a value
// that does not fit is no error here, only no constant.

StructAttr V::ZADO::getStructValue(ArrayRef<TypedAttr> elements, Type type) {
  auto structType = dyn_cast_or_null<StructType>(type);
  if (!structType)
    return {};
  std::optional<SmallVector<Type>> fieldTypes = structType.getElementTypes();
  // The field types may be unavailable, in which case no constant is built. The sizes must be
  // compared before the loop because zip stops at the shorter range and would accept a missing or
  // extra element.
  if (!fieldTypes || fieldTypes->size() != elements.size())
    return {};
  for (auto [element, fieldType] : llvm::zip(elements, *fieldTypes))
    if (element.getType() != fieldType)
      return {};
  return StructAttr::get(type.getContext(), elements, structType);
}

VariantAttr V::ZADO::getVariantValue(TypedAttr payload, uint64_t index, Type type) {
  auto variantType = dyn_cast_or_null<VariantType>(type);
  if (!variantType)
    return {};
  // When the alternatives are a concrete list, both the index and the payload type can be checked
  // against it. Otherwise only the index range is checked, because the cast to unsigned below
  // would turn 2^32 into 0.
  if (auto list = dyn_cast<ParamListAttr>(variantType.getVariadic())) {
    ArrayRef<TypedAttr> alternatives = list.getElements();
    if (index >= alternatives.size() ||
        payload.getType() != ParamType::getFromParam(alternatives[index]))
      return {};
  } else if (index > std::numeric_limits<unsigned>::max()) {
    return {};
  }
  return VariantAttr::get(type.getContext(), payload, unsigned(index), variantType);
}

OpFoldResult StructCreateOp::fold(FoldAdaptor adaptor) {
  ArrayRef<Attribute> elements = adaptor.getElements();
  // all_of also holds for an empty list, so a struct without fields becomes a constant here and
  // the loop below has at least one element to look at.
  if (llvm::all_of(elements, [](Attribute a) { return isa_and_nonnull<TypedAttr>(a); })) {
    SmallVector<TypedAttr> values;
    for (Attribute element : elements)
      values.push_back(cast<TypedAttr>(element));
    if (StructAttr value = getStructValue(values, getResult().getType()))
      return value;
    return {};
  }
  // Taking a struct apart and building it again in order gives it back.
  Value source;
  for (auto [i, element] : llvm::enumerate(getElements())) {
    auto extract = element.getDefiningOp<StructExtractOp>();
    auto index = extract ? dyn_cast<IntegerAttr>(extract.getIndex())
                         : IntegerAttr();
    // Element i must be field i of the same container as the elements before it. An index that is
    // still a parameter expression is no IntegerAttr and stops the fold.
    if (!index || index.getValue() != i ||
        (source && extract.getContainer() != source))
      return {};
    source = extract.getContainer();
  }
  // The loop does not notice fields left out at the end: fields 0 and 1 of a three-field struct
  // pass it when they build a two-field struct. Comparing the types rejects that case.
  if (source && source.getType() == getResult().getType())
    return source;
  return {};
}

OpFoldResult StructExtractOp::fold(FoldAdaptor adaptor) {
  auto index = dyn_cast<IntegerAttr>(getIndex());
  if (!index)
    return {};
  // Read as unsigned, a 64-bit index of -1 becomes 2^64-1, which fails the bound test against the
  // created elements below.
  uint64_t position = index.getValue().getZExtValue();
  if (auto constant = dyn_cast_or_null<TypedAttr>(adaptor.getContainer()))
    return getStructFieldValue(constant, position);
  if (auto create = getContainer().getDefiningOp<StructCreateOp>())
    if (position < create.getElements().size())
      return create.getElements()[position];
  return {};
}

OpFoldResult StructReplaceOp::fold(FoldAdaptor adaptor) {
  auto value = dyn_cast_or_null<TypedAttr>(adaptor.getValue());
  auto container = dyn_cast_or_null<StructAttr>(adaptor.getContainer());
  if (!value || !container)
    return {};
  uint64_t position = getIndexAttr().getValue().getZExtValue();
  // Attributes are immutable, so the elements are copied and a new constant is built: replacing
  // position 1 of {1, 2, 3} by 9 gives {1, 9, 3}.
  SmallVector<TypedAttr> elements(container.getElements());
  if (position >= elements.size())
    return {};
  elements[position] = value;
  // getStructValue checks every element type again, so a replacement of the wrong type yields
  // null, which means no fold.
  return getStructValue(elements, getResult().getType());
}

OpFoldResult StructGEPOp::fold(FoldAdaptor) {
  if (getResult().getType() == getPointer().getType())
    return getPointer();
  return {};
}

//===----------------------------------------------------------------------===//
// zado.source_loc
//===----------------------------------------------------------------------===//

SmallVector<Attribute, 3> V::ZADO::getSourceLocValues(MLIRContext *context,
                                                      std::optional<Location> loc,
                                                      StringRef fallbackName) {
  // These defaults remain when there is no location or when no file position is found in it; the
  // caller then gets 0, 0 and the fallback name.
  int64_t line = 0, col = 0;
  StringRef fileName = fallbackName;
  if (loc)
    if (FileLineColRange file = V::DebugInfo::findFileLineColLoc(*loc)) {
      line = file.getStartLine();
      col = file.getStartColumn();
      fileName = file.getFilename().getValue();
    }
  Builder builder(context);
  // SourceLocOp::fold hands these on as its results in this same order: line, column, file name.
  return {builder.getIndexAttr(line), builder.getIndexAttr(col),
          makeStringValue(context, fileName)};
}

std::optional<Location> V::ZADO::getInlinedSourceLoc(Location loc,
                                                     uint64_t level) {
  // Call sites are looked through, callers first; the level-th other
  // location met is chosen, and nothing inside it is counted.
  std::optional<Location> chosen;
  // The count is raised before it is compared, so levels start at 1 and level 0 finds nothing.
  uint64_t seen = 0;
  // For A called from B, itself called from C, the outermost caller C is level 1, B is level 2 and
  // A is level 3.
  V::DebugInfo::walkLocationTree(
      loc, V::DebugInfo::LocationWalkOrder::CallerFirst, [&](Location inner) {
        if (isa<CallSiteLoc>(inner))
          return WalkResult::advance();
        if (++seen == level) {
          chosen = inner;
          return WalkResult::interrupt();
        }
        return WalkResult::skip();
      });
  // Still empty when the location holds fewer than level countable entries.
  return chosen;
}

LogicalResult SourceLocOp::fold(FoldAdaptor,
                                SmallVectorImpl<OpFoldResult> &results) {
  auto count = dyn_cast<IntegerAttr>(getInlineCount());
  // Only a known negative count is folded: -1 asks for level 1, -2 for level 2. For zero, a
  // positive count or an unresolved parameter, failure leaves the op in place.
  if (!count || !count.getValue().isNegative())
    return failure();
  uint64_t level = count.getValue().abs().getZExtValue();
  // A level beyond the recorded call sites does not fail the fold; the results become 0, 0 and the
  // placeholder name.
  std::optional<Location> chosen = getInlinedSourceLoc(getLoc(), level);
  for (Attribute value :
       getSourceLocValues(getContext(), chosen, "<unknown inlined location>"))
    results.push_back(value);
  return success();
}
