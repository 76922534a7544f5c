//===- ZADOOpInterfaces.cpp - Interfaces of zado operations ---------------===//
//
// The generated interface methods and the checks and defaults that several
// implementations share.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOOpInterfaces.h"
#include "ZADO/dialects/zado/ZADOFuncOps.h"
#include "ZADO/dialects/zado/ZADOOpSupport.h"
#include "ZADO/support/ir/IRUtils.h"

#include "mlir/IR/BuiltinOps.h"
#include "llvm/ADT/StringExtras.h"

using namespace mlir;
using namespace V::ZADO;

#include "ZADO/dialects/zado/ZADOOpInterfaces.cpp.inc"

WalkResult V::ZADO::defaultWalkParamUses(Operation *op, ParamAttrUseFn attrFn,
                                         ParamTypeUseFn typeFn) {
  for (Type type : op->getResultTypes())
    if (typeFn(type).wasInterrupted())
      return WalkResult::interrupt();
  for (Region &region : op->getRegions()) {
    if (region.empty())
      continue;
    for (BlockArgument arg : region.front().getArguments())
      if (typeFn(arg.getType()).wasInterrupted())
        return WalkResult::interrupt();
  }
  // One attribute at a time, as the walk of a dictionary would visit them:
  // for an operation with properties the dictionary is made anew each time.
  SmallVector<NamedAttribute, 8> attrs;
  V::getOrderedAttributes(op, attrs);
  for (NamedAttribute attr : attrs)
    if (attrFn(attr.getValue()).wasInterrupted())
      return WalkResult::interrupt();
  return WalkResult::advance();
}

LogicalResult V::ZADO::verifyGeneratorUse(Operation *op) {
  auto user = cast<GeneratorUserOpInterface>(op);
  TypedAttr generator = user.getGenerator();
  if (!generator)
    return success();
  // Only a concrete function restricts what may be referenced; the nearest
  // one decides, whatever lies between. A use it would allow needs no
  // search for it: the way up is as long as the nesting, and a deeply
  // nested body has many uses.
  auto constant = dyn_cast<SymbolConstantAttr>(generator);
  bool parametric = !constant || !constant.getParamValues().empty();
  if (!parametric && user.isAllowedPostElaboration())
    return success();
  Operation *func = op->getParentOp();
  while (func && !isa<FuncOp>(func))
    func = func->getParentOp();
  if (!func)
    return success();
  if (parametric) {
    InFlightDiagnostic diag =
        op->emitOpError("cannot reference generator with input parameters "
                        "from within a concrete 'zado.func'");
    diag.attachNote(func->getLoc())
        << "within 'zado.func' @" << cast<FuncOp>(func).getSymName();
    return diag;
  }
  if (!user.isAllowedPostElaboration())
    return op->emitOpError("is only allowed in generators pre-elaboration");
  return success();
}

StringAttr V::ZADO::getEffectiveLinkageName(TypedAttr linkageName,
                                            StringAttr symName) {
  if (!linkageName)
    return symName;
  if (auto name = dyn_cast<StringAttr>(linkageName))
    return name;
  if (auto linkage = dyn_cast<LinkageNameAttr>(linkageName))
    return dyn_cast_or_null<StringAttr>(linkage.getName());
  return {};
}

bool V::ZADO::isTokenType(Type type) {
  StringRef name = type.getAbstractType().getName();
  return name == "token" || name.ends_with(".token");
}

//===----------------------------------------------------------------------===//
// Support of the custom forms
//===----------------------------------------------------------------------===//

/// Whether `attr` is the empty value a defaulted property starts with.
static bool isEmptyDefault(Attribute attr) {
  if (auto array = dyn_cast_or_null<ArrayAttr>(attr))
    return array.empty();
  if (auto dict = dyn_cast_or_null<DictionaryAttr>(attr))
    return dict.empty();
  if (auto strings = dyn_cast_or_null<::V::StringArrayAttr>(attr))
    return strings.getValue().empty();
  if (auto symbols = dyn_cast_or_null<::V::SymbolRefArrayAttr>(attr))
    return symbols.getValue().empty();
  return false;
}

SmallVector<StringRef, 12>
V::ZADO::getElidedNames(Operation *op, ArrayRef<StringRef> written,
                        ArrayRef<StringRef> defaulted) {
  SmallVector<StringRef, 12> elided(written);
  for (StringRef name : defaulted)
    if (isEmptyDefault(op->getAttr(name)))
      elided.push_back(name);
  return elided;
}

ParseResult V::ZADO::parseParamName(OpAsmParser &parser, StringAttr &name) {
  std::string quoted;
  if (succeeded(parser.parseOptionalString(&quoted))) {
    name = StringAttr::get(parser.getContext(), quoted);
    return success();
  }
  StringRef keyword;
  if (parser.parseKeyword(&keyword))
    return failure();
  name = StringAttr::get(parser.getContext(), keyword);
  return success();
}

void V::ZADO::printParamName(OpAsmPrinter &printer, StringRef name) {
  bool bare = !name.empty() && (llvm::isAlpha(name[0]) || name[0] == '_') &&
              llvm::all_of(name, [](char c) {
                return llvm::isAlnum(c) || c == '_' || c == '$' || c == '.';
              });
  if (bare)
    printer << name;
  else
    printer.printString(name);
}
