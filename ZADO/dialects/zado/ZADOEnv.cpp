//===- ZADOEnv.cpp - Compile-time defines ---------------------------------===//
//
// The `-D` defines of a compilation, kept as a `#zado.env`, and the lookup that
// a `get_env` expression performs in them.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"

#include "mlir/IR/Builders.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/StringSet.h"

using namespace mlir;
using namespace V::ZADO;

V::ErrorOr<EnvAttr> EnvAttr::getFromDefines(MLIRContext *context,
                                            ArrayRef<std::string> defines) {
  llvm::StringSet<> seen;
  SmallVector<NamedAttribute> entries;
  for (const std::string &define : defines) {
    auto [name, valueText] = StringRef(define).split('=');
    bool hasValue = StringRef(define).contains('=');
    if (!seen.insert(name).second)
      return V::ErrorOrSuccess(llvm::Twine("'") + name +
                               "' was defined more than once");
    Attribute value;
    if (!hasValue) {
      value = UnitAttr::get(context);
    } else if (!valueText.empty() && llvm::all_of(valueText, llvm::isDigit)) {
      // A number that does not fit in 64 bits is refused rather than cut to
      // its low bits, which would silently define another value.
      llvm::APInt number;
      if (valueText.getAsInteger(10, number) || number.getActiveBits() > 64)
        return V::ErrorOrSuccess(llvm::Twine("define '") + name + "' value " +
                                 valueText +
                                 " does not fit in a 64-bit integer");
      value = IntegerAttr::get(IndexType::get(context),
                               llvm::APInt(64, number.getZExtValue()));
    } else {
      value = StringAttr::get(valueText, StringType::get(context));
    }
    entries.emplace_back(StringAttr::get(context, name), value);
  }
  return EnvAttr::get(context, DictionaryAttr::get(context, entries));
}

static std::string printValue(Attribute value) {
  if (isa<UnitAttr>(value))
    return "unit";
  std::string text;
  llvm::raw_string_ostream os(text);
  value.print(os);
  return text;
}

V::ErrorOr<TypedAttr> V::ZADO::evaluateGetEnv(EnvAttr env, StringRef name,
                                              Type requestedType) {
  MLIRContext *context = requestedType.getContext();
  Attribute value = env.getValues().get(name);
  bool wantsIndex = isa<IndexType>(requestedType);
  bool wantsString = isa<StringType>(requestedType);
  if (!wantsIndex && !wantsString)
    return TypedAttr(BoolAttr::get(context, bool(value)));
  if (!value)
    return V::ErrorOrSuccess(llvm::Twine("define '") + name +
                             "' does not exist, please provide it via -D");
  if (wantsIndex) {
    if (auto integer = dyn_cast<IntegerAttr>(value))
      return TypedAttr(integer);
    return V::ErrorOrSuccess(llvm::Twine("define '") + name +
                             "' is not an integer, got " + printValue(value));
  }
  if (auto string = dyn_cast<StringAttr>(value))
    return TypedAttr(string);
  if (auto integer = dyn_cast<IntegerAttr>(value))
    return TypedAttr(StringAttr::get(
        llvm::toString(integer.getValue(), 10, /*Signed=*/true), requestedType));
  return V::ErrorOrSuccess(llvm::Twine("define '") + name +
                           "' is not a string, got " + printValue(value));
}
