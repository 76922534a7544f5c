//===- LITVarOps.cpp - Local variables ------------------------------------===//
//
// The textual form of a variable carries its origin parameter only in the
// result type: the declaration is rebuilt from the reference's named origin.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/lit/LITOps.h"

#include "ZADO/dialects/zado/ZADOOpSupport.h"

#include "mlir/IR/Builders.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

#define GET_OP_CLASSES
#include "ZADO/dialects/lit/LITVarOps.cpp.inc"

void V::ZADO::LIT::registerVarOps(LITDialect *dialect) {
  dialect->addOperationFamily<
#define GET_OP_LIST
#include "ZADO/dialects/lit/LITVarOps.cpp.inc"
      >();
}

void VarDeclOp::build(OpBuilder &builder, OperationState &state,
                      Type elementType, StringRef name, VarDeclKind kind,
                      StringRef originName) {
  MLIRContext *context = builder.getContext();
  StringAttr origin = builder.getStringAttr(originName);
  auto originType = OriginType::get(context, /*isMutable=*/true);
  auto decl = ParamDeclAttr::get(context, origin, originType);
  auto ref = RefType::getWithAddressSpace(
      elementType, ParamDeclRefAttr::get(context, origin, originType), 0);
  build(builder, state, ref, name, kind, decl);
}

bool VarDeclOp::shouldWarnIfUnused() {
  switch (getKind()) {
  case VarDeclKind::synth:
  case VarDeclKind::arg:
  case VarDeclKind::initoutarg:
    return false;
  default:
    return !getName().starts_with("_");
  }
}

void VarDeclOp::setElementType(Type elementType) {
  getResult().setType(
      cast<RefType>(getResult().getType()).withElementType(elementType));
}

void VarDeclOp::getAsmResultNames(OpAsmSetValueNameFn setNameFn) {
  setNameFn(getResult(), getName());
}

void VarDeclOp::walkParamDecls(function_ref<void(ParamDeclAttr)> callback) {
  callback(getParamDecl());
}

void VarDeclOp::walkParamDefinitions(
    function_ref<void(ParamDeclAttr, const ParamDefinition &)> callback) {
  callback(getParamDecl(), ParamDefinition{{}, {}});
}

void VarDeclOp::setParamDecls(ArrayRef<ParamDeclAttr> decls) {
  if (!decls.empty())
    setParamDeclAttr(decls.front());
}

ParseResult VarDeclOp::parse(OpAsmParser &parser, OperationState &result) {
  Properties &props = result.getOrAddProperties<Properties>();
  SMLoc opLoc = parser.getNameLoc();
  StringAttr name;
  VarDeclKindAttr kind;
  Type type;
  if (parser.parseAttribute(name) ||
      parser.parseCustomAttributeWithFallback(kind) || parser.parseColon() ||
      parser.parseType(type))
    return failure();
  auto ref = dyn_cast<RefType>(type);
  if (!ref || !ref.hasMutability(true))
    return parser.emitError(opLoc, "expected a mutable !lit.ref<> result type");
  auto origin = dyn_cast<ParamDeclRefAttr>(ref.getOrigin());
  if (!origin)
    return parser.emitError(opLoc, "expected a !lit.ref<> with named origin");
  props.name = name;
  props.kind = kind;
  props.paramDecl =
      ParamDeclAttr::get(parser.getContext(), origin.getName(), origin.getType());
  if (parseAttrDictWithInherentAttrs<VarDeclOp>(parser, result))
    return failure();
  result.addTypes(type);
  return success();
}

void VarDeclOp::print(OpAsmPrinter &printer) {
  printer << ' ';
  printer.printAttributeWithoutType(getNameAttr());
  // The short form of the kind begins with its own blank.
  printer.printStrippedAttrOrType(getKindAttr());
  printer << " : " << getType();
  printer.printOptionalAttrDict((*this)->getAttrs(),
                                {"name", "kind", "paramDecl"});
}
