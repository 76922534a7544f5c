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

/// The variable's reference type, which must be mutable and name the origin
/// that the variable declares: the declaration is read from it.
static ParseResult parseVarRefType(OpAsmParser &parser, Type &type,
                                   ParamDeclAttr &paramDecl) {
  if (parser.parseType(type))
    return failure();
  auto ref = dyn_cast<RefType>(type);
  if (!ref || !ref.hasMutability(true))
    return parser.emitError(parser.getNameLoc(),
                            "expected a mutable !lit.ref<> result type");
  auto origin = dyn_cast<ParamDeclRefAttr>(ref.getOrigin());
  if (!origin)
    return parser.emitError(parser.getNameLoc(),
                            "expected a !lit.ref<> with named origin");
  paramDecl = ParamDeclAttr::get(parser.getContext(), origin.getName(),
                                 origin.getType());
  return success();
}

static void printVarRefType(OpAsmPrinter &printer, Operation *, Type type,
                            ParamDeclAttr) {
  printer << type;
}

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

