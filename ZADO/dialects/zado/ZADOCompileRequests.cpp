//===- ZADOCompileRequests.cpp - Values of compile-time compile requests --===//

#include "ZADO/dialects/zado/ZADOCompileRequests.h"

#include "mlir/IR/BuiltinAttributes.h"

using namespace mlir;

namespace V::ZADO {

LinkageNameAttr LinkageNameAttr::getFromString(MLIRContext *context,
                                               StringRef text, bool mangle) {
  // The attribute is given the `!zado.string` type explicitly; a StringAttr built without a type
  // would have the none type.
  auto name = StringAttr::get(text, StringType::get(context));
  return getFromValue(name, mangle);
}

// Takes the name as a typed value, so it need not be a literal string; getFromString forwards
// here.
LinkageNameAttr LinkageNameAttr::getFromValue(TypedAttr name, bool mangle) {
  MLIRContext *context = name.getContext();
  return LinkageNameAttr::get(context, name, BoolAttr::get(context, mangle));
}

StringType getStringType(Attribute attr) {
  return StringType::get(attr.getContext());
}

bool isTargetTyped(Type type) { return isa_and_nonnull<TargetType>(type); }

// A null value gives false, so callers may pass an optional operand directly.
bool isStringTyped(TypedAttr value) {
  return value && isa<StringType>(value.getType());
}

} // namespace V::ZADO
