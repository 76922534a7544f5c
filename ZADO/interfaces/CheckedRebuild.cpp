//===- CheckedRebuild.cpp - Rebuilding values only when they stay valid ---===//

#include "ZADO/interfaces/CheckedRebuild.h"

#include "mlir/IR/Dialect.h"

using namespace mlir;

// Looks up the check registered for a value's concrete class, runs it on the proposed
// sub-elements, and lets MLIR replace them only if it passes; a refusal comes back as a null
// value, so callers must test the result.
MLIR_DEFINE_EXPLICIT_TYPE_ID(V::CheckedRebuildInterface)

bool V::CheckedRebuildInterface::accepts(Attribute element,
                                         ArrayRef<Attribute> attrs,
                                         ArrayRef<Type> types) const {
  auto it = attrChecks.find(element.getTypeID());
  // A class that was never listed with `addClasses` has no entry and is accepted, so it is rebuilt
  // unchecked.
  return it == attrChecks.end() || it->second(element, attrs, types);
}

bool V::CheckedRebuildInterface::accepts(Type element,
                                         ArrayRef<Attribute> attrs,
                                         ArrayRef<Type> types) const {
  auto it = typeChecks.find(element.getTypeID());
  return it == typeChecks.end() || it->second(element, attrs, types);
}

V::CheckedRebuildInterface &
V::getCheckedRebuildInterface(Dialect *dialect) {
  // Returning the existing instance keeps the checks that earlier `addClasses` calls stored in it.
  if (auto *existing = dialect->getRegisteredInterface<CheckedRebuildInterface>())
    return *existing;
  return dialect->addInterface<CheckedRebuildInterface>();
}

// `T` is the base `Attribute` or `Type`, which selects the `accepts` overload and its table.
template <typename T>
static T rebuildCheckedImpl(T element, ArrayRef<Attribute> attrs,
                            ArrayRef<Type> types) {
  // Null when the dialect has not opted in; this lookup never adds the interface.
  const auto *checks =
      element.getDialect().template getRegisteredInterface<
          V::CheckedRebuildInterface>();
  if (checks && !checks->accepts(element, attrs, types))
    return {};
  return element.replaceImmediateSubElements(attrs, types);
}

Attribute V::rebuildChecked(Attribute element, ArrayRef<Attribute> attrs,
                            ArrayRef<Type> types) {
  return rebuildCheckedImpl(element, attrs, types);
}

Type V::rebuildChecked(Type element, ArrayRef<Attribute> attrs,
                       ArrayRef<Type> types) {
  return rebuildCheckedImpl(element, attrs, types);
}
