//===- POPDialect.cpp - The pop dialect object ------------------------------===//
//
// Registration of the pop attributes, types, operations and bytecode
// encoding, the attribute syntax dispatch, the handles under which
// interpreter memory keeps literals, and constant materialisation: folded
// pop operations become `zado.param.constant` operations.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPDialect.h"
#include "ZADO/dialects/pop/POPOps.h"

#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADODialectOf.h"
#include "ZADO/dialects/zado/ZADOWalks.h"

#include "mlir/IR/Builders.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::POP;

#include "ZADO/dialects/pop/POPDialect.cpp.inc"
#include "llvm/ADT/StringExtras.h"

#include "ZADO/dialects/pop/POPEnums.cpp.inc"

void POPDialect::initialize() {
  // An exact integer literal holds a number and nothing else: walks for
  // parameters take it as it is.
  registerParamFreeLeafAttrKind(TypeID::get<IntLiteralAttr>());
  // zado, which pop depends on, is loaded first: its memos are found from
  // pop's attributes and types (the literal types every substitution of a
  // literal value meets) without a lookup by name.
  addInterface<ZADOCompanionInterface>(
      getContext()->getLoadedDialect<ZADODialect>());
  registerAttributes();
  registerTypes();
  registerOperations();
  registerPOPBytecodeInterface(this);
}

void POPDialect::registerAttributes() {
  // Declaration order, which is also the order in which the parser tries the
  // mnemonics.
  registerEnumAttrs(this);
  registerLiteralAttrs(this);
  registerSIMDAttrs(this);
}

void POPDialect::registerOperations() { registerPOPOperations(this); }

Operation *POPDialect::materializeConstant(OpBuilder &builder, Attribute value,
                                           Type type, Location loc) {
  auto typed = dyn_cast<TypedAttr>(value);
  if (!typed)
    return nullptr;
  return ParamConstantOp::create(builder, loc, type, typed);
}

//===----------------------------------------------------------------------===//
// Literal handles
//===----------------------------------------------------------------------===//

uint64_t POPDialect::getLiteralHandle(TypedAttr literal) {
  return literalHandles.getHandle(literal);
}

TypedAttr POPDialect::lookupLiteralHandle(uint64_t handle) const {
  return literalHandles.lookup(handle);
}

//===----------------------------------------------------------------------===//
// Attribute syntax
//===----------------------------------------------------------------------===//

Attribute POPDialect::parseAttribute(DialectAsmParser &parser, Type type) const {
  SMLoc loc = parser.getCurrentLocation();
  StringRef mnemonic;
  if (parser.parseKeyword(&mnemonic))
    return {};
  Attribute result;
  using FamilyParser =
      OptionalParseResult (*)(AsmParser &, StringRef, Type, Attribute &);
  for (FamilyParser family : {parseEnumAttr, parseLiteralAttr, parseSIMDAttr}) {
    OptionalParseResult parsed = family(parser, mnemonic, type, result);
    if (parsed.has_value())
      return succeeded(*parsed) ? result : Attribute();
  }
  parser.emitError(loc) << "unknown attribute `" << mnemonic
                        << "` in dialect `" << getNamespace() << "`";
  return {};
}

void POPDialect::printAttribute(Attribute attr, DialectAsmPrinter &printer) const {
  if (succeeded(printEnumAttr(attr, printer)) ||
      succeeded(printLiteralAttr(attr, printer)))
    return;
  (void)printSIMDAttr(attr, printer);
}
