//===- OperationInsertion.cpp - Operations made without a state ---------===//
//
// The dictionary an operation starts with is the empty one unless its name
// populates default attributes, as Operation::create of a list makes it.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/ir/OperationInsertion.h"

#include "mlir/IR/Operation.h"

using namespace mlir;

// Creates operations directly through Operation::create and inserts them at the builder's point.
// Both entry points take an optional starting dictionary and compute it from the name's default
// attributes when it is null. The one working from an OperationState also moves the state's
// regions into the new operation, or hands the whole state to the builder when it carries
// attributes.
static DictionaryAttr getStartingAttributes(OperationName name,
                                            MLIRContext *context) {
  NamedAttrList defaults;
  name.populateDefaultAttrs(defaults);
  return defaults.empty() ? DictionaryAttr::get(context)
                          : defaults.getDictionary(context);
}

Operation *V::insertNewOperation(OpBuilder &builder, Location loc,
                                 OperationName name, TypeRange results,
                                 ValueRange operands,
                                 OpaqueProperties properties,
                                 unsigned numRegions,
                                 DictionaryAttr startingAttributes) {
  // Null means not given; an empty dictionary is not null, so passing one skips populating the
  // defaults.
  if (!startingAttributes)
    startingAttributes = getStartingAttributes(name, loc.getContext());
  return builder.insert(Operation::create(loc, name, results, operands,
                                          startingAttributes, properties,
                                          /*successors=*/{}, numRegions));
}

Operation *V::insertBuiltOperation(OpBuilder &builder, OperationState &state,
                                   DictionaryAttr startingAttributes) {
  // The direct path below reads neither of these fields, so such a state must go through the
  // builder; startingAttributes is then ignored.
  if (!state.attributes.empty() || state.propertiesAttr)
    return builder.create(state);
  if (!startingAttributes)
    startingAttributes = getStartingAttributes(state.name, state.getContext());
  Operation *op =
      Operation::create(state.location, state.name, state.types, state.operands,
                        startingAttributes, state.getRawProperties(),
                        state.successors, state.regions.size());
  // Moves the blocks out, leaving the state's regions empty; a null entry leaves the new region
  // empty. Done before the insertion, so a listener sees the bodies in place.
  for (auto [index, region] : llvm::enumerate(state.regions))
    if (region)
      op->getRegion(index).takeBody(*region);
  return builder.insert(op);
}
