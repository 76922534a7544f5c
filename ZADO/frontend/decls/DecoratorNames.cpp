//===- DecoratorNames.cpp - The function a decorator names ----------------===//

#include "ZADO/frontend/decls/DecoratorNames.h"

#include "ZADO/dialects/zado/ZADODialect.h"

using namespace V;
using namespace V::ZADO;

// Reduces a decorator's value to the bare name of the function behind it. `getCalleeBaseName`
// tries a direct symbol, then a function literal, then an `apply` call, and passes the symbol it
// finds to `getSymbolBaseName`, which cuts the name.
llvm::StringRef V::ZADO::getSymbolBaseName(mlir::SymbolRefAttr symbol) {
  llvm::StringRef leaf = symbol.getLeafReference().getValue();
  // For a leaf `f[x](y)` the search stops at index 1 and yields `f`. With neither bracket it
  // returns npos, which `take_front` clamps, so the whole leaf comes back.
  return leaf.take_front(leaf.find_first_of("(["));
}

std::optional<llvm::StringRef>
V::ZADO::getCalleeBaseName(mlir::TypedAttr value) {
  if (!value)
    return std::nullopt;
  if (auto symbol = llvm::dyn_cast<SymbolConstantAttr>(value))
    return getSymbolBaseName(symbol.getSymbol());
  // A function literal names its function through its generator's result.
  if (auto generator = llvm::dyn_cast<GeneratorType>(value.getType()))
    if (generator.isFuncLiteralGenerator())
      if (auto literal =
              llvm::dyn_cast<FuncLiteralType>(generator.getResultType()))
        if (auto symbol =
                llvm::dyn_cast_or_null<SymbolConstantAttr>(
                    literal.getFuncLiteral()))
          return getSymbolBaseName(symbol.getSymbol());
  auto call = llvm::dyn_cast<ParamOperatorAttr>(value);
  // Operand 0 is the callee.
  if (!call || call.getOpcode() != POC::apply || call.getOperands().empty())
    return std::nullopt;
  if (auto callee =
          llvm::dyn_cast<SymbolConstantAttr>(call.getOperands().front()))
    return getSymbolBaseName(callee.getSymbol());
  return std::nullopt;
}
