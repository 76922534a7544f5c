//===- ZADOSymbolQueries.cpp - Parameter texts and decorator lookup -------===//
//
// Parameter values are shown as users wrote them where that is short (strings
// bare, numbers in decimal, SIMD lanes in their DType's form); anything else
// is elided unless every value was asked for.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOSymbolQueries.h"

#include "ZADO/dialects/zado/ZADOSignature.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringExtras.h"

using namespace mlir;

namespace V::ZADO {

/// One SIMD lane as its DType reads: bool as true/false, floats in their
/// format, integers and indices in decimal with their signedness.
static void printLane(raw_ostream &os, const SIMDElementValue &lane) {
  DType dtype(lane.kind);
  if (dtype.code == DTypeCodes::Bool) {
    os << (lane.payload.isZero() ? "false" : "true");
    return;
  }
  if (const llvm::fltSemantics *semantics =
          dtypes::getDTypeFloatSemantics(dtype)) {
    if (lane.payload.getBitWidth() == llvm::APFloat::getSizeInBits(*semantics)) {
      SmallString<32> text;
      llvm::APFloat(*semantics, lane.payload).toString(text);
      os << '"' << text << '"';
      return;
    }
  }
  bool isSigned = isSignedIntegerDType(dtype) || dtype.code == DTypeCodes::Index;
  lane.payload.print(os, isSigned);
}

/// The item of one parameter, or nothing when it is elided.
static bool printItem(raw_ostream &os, ParamDeclAttr decl, TypedAttr value,
                      unsigned verbosity) {
  // The name as the source wrote it, without the mark of its nesting depth.
  auto name = [&] {
    StringAttr::get(decl.getContext(),
                    getDisplayName(decl.getName().getValue(),
                                   /*lastComponent=*/false))
        .print(os);
    os << ": ";
  };
  if (auto string = dyn_cast<StringAttr>(value)) {
    name();
    os << string.getValue();
  } else if (auto integer = dyn_cast<IntegerAttr>(value);
             integer && integer.getType().isSignlessInteger(1)) {
    name();
    integer.print(os, /*elideType=*/true);
  } else if (integer) {
    name();
    integer.getValue().print(os, /*isSigned=*/true);
  } else if (auto floating = dyn_cast<FloatAttr>(value)) {
    name();
    SmallString<32> text;
    floating.getValue().toString(text);
    os << text;
  } else if (auto simd = dyn_cast<SIMDAttr>(value)) {
    name();
    ArrayRef<SIMDElementValue> lanes = simd.getElements();
    if (lanes.size() == 1) {
      printLane(os, lanes.front());
    } else {
      os << '[';
      llvm::interleaveComma(lanes, os, [&](const SIMDElementValue &lane) {
        printLane(os, lane);
      });
      os << ']';
    }
  } else if (verbosity >= 2) {
    name();
    value.print(os);
  } else {
    os << "...";
  }
  return true;
}

std::string formatParameterValues(ArrayRef<ParamDeclAttr> decls,
                                  ArrayRef<TypedAttr> values,
                                  unsigned verbosity) {
  size_t count = std::min(decls.size(), values.size());
  if (verbosity == 0 || count == 0)
    return "";
  std::string text;
  llvm::raw_string_ostream os(text);
  os << '(';
  for (size_t i = 0; i != count; ++i) {
    if (i)
      os << ", ";
    printItem(os, decls[i], values[i], verbosity);
  }
  os << ')';
  return text;
}

ExportedSymbols collectExportedSymbols(Operation *module) {
  ExportedSymbols symbols;
  if (!module || module->getNumRegions() == 0)
    return symbols;
  for (Block &block : module->getRegion(0))
    for (Operation &op : block) {
      auto exported = dyn_cast<ExportInterface>(&op);
      if (!exported)
        continue;
      ExportKind kind = exported.getExportKind();
      StringAttr name = exported.getSymNameAttr();
      if (kind == ExportKind::not_exported || !name)
        continue;
      symbols.insert({name, kind});
    }
  return symbols;
}

bool decoratorMatchesQualifiedName(ArrayRef<StringRef> components,
                                   TypedAttr decorator) {
  if (auto application = dyn_cast_or_null<ParamOperatorAttr>(decorator))
    decorator = application.getOperands().empty()
                    ? TypedAttr()
                    : application.getOperands().front();
  auto constant = dyn_cast_or_null<SymbolConstantAttr>(decorator);
  // A single component has no nested reference to compare the last one with.
  if (!constant || components.size() < 2)
    return false;
  SymbolRefAttr symbol = constant.getSymbol();
  ArrayRef<FlatSymbolRefAttr> nested = symbol.getNestedReferences();
  if (symbol.getRootReference().getValue() != components.front() ||
      nested.size() != components.size() - 1)
    return false;
  for (size_t i = 1; i + 1 < components.size(); ++i)
    if (nested[i - 1].getValue() != components[i])
      return false;
  return nested.back().getValue().starts_with(components.back());
}

bool hasDecoratorNamed(ArrayRef<TypedAttr> decorators, StringRef name) {
  SmallVector<StringRef> components;
  // Split at every "::", keeping empty components.
  while (true) {
    size_t separator = name.find("::");
    components.push_back(name.substr(0, separator));
    if (separator == StringRef::npos)
      break;
    name = name.substr(separator + 2);
  }
  return llvm::any_of(decorators, [&](TypedAttr decorator) {
    return decoratorMatchesQualifiedName(components, decorator);
  });
}

} // namespace V::ZADO
