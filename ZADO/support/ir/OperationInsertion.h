//===- OperationInsertion.h - Operations made without a state -*- C++ -*-===//
//
// OpBuilder::create of an OperationState copies the state's attributes into
// a list, makes their dictionary, lists it again to populate the default
// attributes and makes the dictionary a second time, and OperationState's
// constructor looks the operation's name up by its text. The operations
// built most often (calls, constants, returns, lifetime markers, loads and
// stores) carry nothing but properties: these helpers make them from the
// same fields with the default attributes populated once, and insert them
// at the builder's point, which notifies the builder's listener as create
// does.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_IR_OPERATIONINSERTION_H
#define ZADO_SUPPORT_IR_OPERATIONINSERTION_H

#include "mlir/IR/Builders.h"
#include "mlir/IR/OperationSupport.h"

#include <utility>

namespace V {

/// A new operation of \p name with \p properties (copied; null for the
/// operation's defaults) and the attributes its name populates by default
/// (none for an operation whose attributes are its properties), inserted
/// at the builder's point. A caller that knows the name populates none
/// passes the empty dictionary as \p startingAttributes.
mlir::Operation *insertNewOperation(
    mlir::OpBuilder &builder, mlir::Location loc, mlir::OperationName name,
    mlir::TypeRange results, mlir::ValueRange operands,
    mlir::OpaqueProperties properties = nullptr, unsigned numRegions = 0,
    mlir::DictionaryAttr startingAttributes = {});

/// OpBuilder::create of \p state. A state with attributes or a properties
/// attribute takes OpBuilder::create itself.
mlir::Operation *
insertBuiltOperation(mlir::OpBuilder &builder, mlir::OperationState &state,
                     mlir::DictionaryAttr startingAttributes = {});

/// Whether \p OpT keeps the hook that populates no default attributes
/// (ODS writes one only for a default-valued attribute outside the
/// properties): its operations then start with the empty dictionary.
template <typename OpT> constexpr bool populatesNoDefaultAttrs() {
  return &OpT::populateDefaultAttrs == &mlir::OpState::populateDefaultAttrs;
}

/// The registered name of \p OpT, found by its type id.
template <typename OpT>
mlir::OperationName getRegisteredName(mlir::MLIRContext *context) {
  return *mlir::RegisteredOperationName::lookup(mlir::TypeID::get<OpT>(),
                                                context);
}

/// OpT::create(builder, loc, args...): the operation's own build fills
/// the state, which insertBuiltOperation then makes.
template <typename OpT, typename... Args>
OpT createOperation(mlir::OpBuilder &builder, mlir::Location loc,
                    Args &&...args) {
  mlir::OperationState state(loc, getRegisteredName<OpT>(loc.getContext()));
  OpT::build(builder, state, std::forward<Args>(args)...);
  mlir::DictionaryAttr startingAttributes;
  if constexpr (populatesNoDefaultAttrs<OpT>())
    startingAttributes = mlir::DictionaryAttr::get(loc.getContext());
  return llvm::cast<OpT>(
      insertBuiltOperation(builder, state, startingAttributes));
}

} // namespace V

#endif // ZADO_SUPPORT_IR_OPERATIONINSERTION_H
