//===- DebugInfoOps.cpp - Operations of debuginfo -------------------------===//
//
// Textual forms and verification of the three debug-info operations. A
// variable is printed as its alias; a conversion expression that is just the
// bound value is left out of the text.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/DebugInfoOps.h"
#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/OpImplementation.h"

using namespace mlir;
using namespace V::DebugInfo;

/// Prints a variable as its alias, or in full. The bare body would lose the
/// variable's type, which follows the attribute, so it is never printed.
static void printVariable(OpAsmPrinter &printer, DILocalVariableAttr variable) {
  if (failed(printer.printAlias(variable)))
    printer.printAttribute(variable);
}

/// A variable written as a full attribute, an alias, or the bare body of a
/// local variable.
static ParseResult parseVariable(OpAsmParser &parser,
                                 DILocalVariableAttr &variable) {
  return parser.parseCustomAttributeWithFallback(variable, Type());
}

/// The same, as the custom directive of the operations' formats.
static void printVariable(OpAsmPrinter &printer, Operation *,
                          DILocalVariableAttr variable) {
  printVariable(printer, variable);
}

#define GET_OP_CLASSES
#include "ZADO/dialects/debuginfo/DebugInfoOps.cpp.inc"

//===----------------------------------------------------------------------===//
// debuginfo.value
//===----------------------------------------------------------------------===//

ParseResult ValueOp::parse(OpAsmParser &parser, OperationState &result) {
  DILocalVariableAttr variable;
  if (parseVariable(parser, variable))
    return failure();
  SMLoc exprLoc = parser.getCurrentLocation();
  Attribute exprAttr;
  OptionalParseResult parsedExpr = parser.parseOptionalAttribute(exprAttr);
  if (parsedExpr.has_value() && failed(*parsedExpr))
    return failure();
  DIExprAttr expr;
  if (exprAttr) {
    expr = llvm::dyn_cast<DIExprAttr>(exprAttr);
    if (!expr)
      return parser.emitError(exprLoc,
                              "expected a DIExprAttr interface attribute");
  }
  OpAsmParser::UnresolvedOperand operand;
  Type type;
  if (parser.parseEqual() || parser.parseOperand(operand) ||
      parser.parseColon() || parser.parseType(type))
    return failure();
  if (!expr)
    expr = DIIRValueExprAttr::get(type);
  Properties &properties = result.getOrAddProperties<Properties>();
  properties.conversionExpr = expr;
  properties.valueInfo = variable;
  SMLoc loc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDict(result.attributes))
    return failure();
  if (failed(verifyInherentAttrs(result.name, result.attributes, [&]() {
        return parser.emitError(loc)
               << "'" << result.name.getStringRef() << "' op ";
      })))
    return failure();
  return parser.resolveOperand(operand, type, result.operands);
}

void ValueOp::print(OpAsmPrinter &printer) {
  printer << ' ';
  printVariable(printer, getValueInfo());
  printer << ' ';
  Type type = getValue().getType();
  DIExprAttr expr = getConversionExpr();
  auto leaf = llvm::dyn_cast_if_present<DIIRValueExprAttr>(expr);
  if (!leaf || leaf.getType() != type) {
    printer.printAttribute(expr);
    printer << ' ';
  }
  printer << "= ";
  printer.printOperand(getValue());
  printer << " : ";
  printer.printType(type);
  printer.printOptionalAttrDict((*this)->getAttrs(),
                                {"valueInfo", "conversionExpr"});
}

/// The scope that a variable's location places it in; a call site is
/// followed into its callee.
static V::ErrorOr<DIScopeAttr> getVariableLocationScope(Location loc) {
  DIScopeAttr scope;
  if (auto fused = llvm::dyn_cast<FusedLoc>(loc)) {
    if (fused.getLocations().size() != 1)
      return V::ErrorOrSuccess(
          llvm::Twine("with fused location must reference a single "
                      "location, got ") +
          llvm::Twine(fused.getLocations().size()));
    scope = llvm::dyn_cast_if_present<DIScopeAttr>(fused.getMetadata());
    loc = fused.getLocations().front();
  }
  if (auto callSite = llvm::dyn_cast<CallSiteLoc>(loc))
    return getVariableLocationScope(callSite.getCallee());
  return scope;
}

LogicalResult ValueOp::verify() {
  Type valueType = getValue().getType();
  DIIRValueExprAttr badLeaf;
  getConversionExpr().walk([&](DIIRValueExprAttr leaf) {
    Type leafType = leaf.getType();
    if (badLeaf || llvm::isa<DIType>(leafType) || leafType == valueType)
      return WalkResult::advance();
    badLeaf = leaf;
    return WalkResult::interrupt();
  });
  if (badLeaf)
    return emitOpError() << "conversion expression leaf type "
                         << badLeaf.getType()
                         << " does not match actual IR Value type "
                         << valueType;

  V::ErrorOr<DIScopeAttr> scopeOrError = getVariableLocationScope(getLoc());
  if (scopeOrError.isError())
    return emitOpError() << scopeOrError.getMessage();
  DIScopeAttr scope = *scopeOrError;
  DILocalScopeAttr variableScope = getValueInfo().getScope();
  if (!scope || scope == variableScope)
    return success();
  bool nested = false;
  scope.walk([&](DIScopeAttr inner) {
    if (inner == variableScope) {
      nested = true;
      return WalkResult::interrupt();
    }
    return WalkResult::advance();
  });
  if (nested)
    return success();
  return emitOpError() << "location scope must be a child scope of the "
                          "variable scope:\n"
                       << scope << "\n vs. \n"
                       << variableScope;
}
