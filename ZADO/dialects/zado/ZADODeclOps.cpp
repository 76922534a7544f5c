//===- ZADODeclOps.cpp - Struct declarations and conformances -------------===//
//
// zado.struct.generator, zado.struct.instance, zado.conformance and
// zado.witness: builders, custom forms and the field queries a struct
// generator answers as a struct declaration.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADODeclOps.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOOpSupport.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"
#include "ZADO/dialects/zado/ZADOValueBuilders.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"

using namespace mlir;
using namespace V::ZADO;

#define GET_OP_CLASSES
#include "ZADO/dialects/zado/ZADODeclOps.cpp.inc"

// The generated file is included a second time, now with GET_OP_LIST, to supply the operation
// classes as template arguments; the first inclusion above defines their members.
void V::ZADO::registerDeclOps(ZADODialect *dialect) {
  dialect->addOperationFamily<
#define GET_OP_LIST
#include "ZADO/dialects/zado/ZADODeclOps.cpp.inc"
      >();
}

//===----------------------------------------------------------------------===//
// Struct declarations
//===----------------------------------------------------------------------===//

void StructGeneratorOp::build(OpBuilder &builder, OperationState &state,
                              StringRef symName,
                              ArrayRef<ParamDeclAttr> inputParams,
                              Type valueDomainType, Type metaType) {
  Properties &props = state.getOrAddProperties<Properties>();
  props.sym_name = builder.getStringAttr(symName);
  props.inputParams = ParamDeclArrayAttr::get(builder.getContext(), inputParams);
  props.valueDomainType = TypeAttr::get(valueDomainType);
  props.metaType = TypeAttr::get(metaType);
  // The region is added without a block. The parser, in contrast, gives an omitted body an empty
  // block, so code that fills a built declaration has to create the block first.
  state.addRegion();
}

void StructGeneratorOp::setInputParams(ArrayRef<ParamDeclAttr> decls) {
  setInputParamsAttr(ParamDeclArrayAttr::get(getContext(), decls));
}

/// The fields of the value type; none when it is no struct instance type.
static ArrayRef<StructDefFieldAttr> getFields(StructGeneratorOp op) {
  // The value type may be something other than a struct instance type. The queries below then see
  // an empty list and answer as for a struct without fields, with no need for a check of their
  // own.
  auto instance = dyn_cast<StructInstanceType>(op.getValueDomainType());
  return instance ? instance.getFields() : ArrayRef<StructDefFieldAttr>();
}

// Searches in declaration order and returns the first match: with fields x and y, "y" gives 1 and
// "z" gives nothing. Test the optional itself, since 0 is a valid index.
std::optional<unsigned> StructGeneratorOp::getFieldIndex(StringRef name) {
  for (auto [index, field] : llvm::enumerate(getFields(*this)))
    if (field.getName().getValue() == name)
      return index;
  return std::nullopt;
}

// Returns a null attribute for an unknown name, so callers must test the result before using it.
TypedAttr StructGeneratorOp::getFieldTypeValue(StringRef name) {
  for (StructDefFieldAttr field : getFields(*this))
    if (field.getName().getValue() == name)
      return field.getTypeValue();
  return {};
}

// Appends without clearing, in the same order as getFieldTypeValues, so entry i of both lists
// describes field i when the two start out empty.
void StructGeneratorOp::getFieldNames(SmallVectorImpl<StringAttr> &names) {
  for (StructDefFieldAttr field : getFields(*this))
    names.push_back(field.getName());
}

void StructGeneratorOp::getFieldTypeValues(SmallVectorImpl<TypedAttr> &values,
                                           Type type) {
  // Each field's type value is passed through rebindToType with the requested type, unlike
  // getFieldTypeValue, which hands it out as stored.
  for (StructDefFieldAttr field : getFields(*this))
    values.push_back(rebindToType(field.getTypeValue(), type));
}

// The same as the generator's builder but without input parameters, which an instance does not
// have; the parser rejects them as well.
void StructInstanceOp::build(OpBuilder &builder, OperationState &state,
                             StringRef symName, Type valueDomainType,
                             Type metaType) {
  Properties &props = state.getOrAddProperties<Properties>();
  props.sym_name = builder.getStringAttr(symName);
  props.valueDomainType = TypeAttr::get(valueDomainType);
  props.metaType = TypeAttr::get(metaType);
  state.addRegion();
}

/// "@" name, an optional "<" declarations ">", an optional ":" meta type,
/// "=" and the value type, an optional body and the attribute dictionary.
/// A missing body is the empty block.
static ParseResult parseStructDecl(OpAsmParser &parser, OperationState &result,
                                   StringAttr &name,
                                   SmallVectorImpl<ParamDeclAttr> &decls,
                                   SMLoc &afterName, Type &valueType,
                                   Type &metaType) {
  if (parser.parseSymbolName(name))
    return failure();
  // Remembered for the caller: the instance parser reports an unwanted parameter list here, right
  // where the "<" stands.
  afterName = parser.getCurrentLocation();
  if (succeeded(parser.parseOptionalLess()) &&
      (parseParamDecls(parser, decls) || parser.parseGreater()))
    return failure();
  // The meta type used when none is written. printStructDecl omits the meta type under the same
  // condition, so the two must change together.
  metaType = TypeType::get(parser.getContext());
  if (succeeded(parser.parseOptionalColon()) &&
      parseRequiredZADOType(parser, metaType))
    return failure();
  if (parser.parseEqual() || parseRequiredZADOType(parser, valueType))
    return failure();
  Region *body = result.addRegion();
  // There are three outcomes: no region in the text, a region that failed to parse, and a parsed
  // one. Only the second is an error; an absent region has no value and must not be dereferenced.
  OptionalParseResult parsedBody = parser.parseOptionalRegion(*body);
  if (parsedBody.has_value() && failed(*parsedBody))
    return failure();
  // Covers both a missing body and one written as empty braces, so a parsed declaration has at
  // least one block for later code to insert into.
  if (body->empty())
    body->emplaceBlock();
  return parser.parseOptionalAttrDictWithKeyword(result.attributes);
}

static void printStructDecl(OpAsmPrinter &printer, Operation *op,
                            StringRef name, ArrayRef<ParamDeclAttr> decls,
                            Type valueType, Type metaType, Region &body) {
  printer << ' ';
  printer.printSymbolName(name);
  // An empty list prints no angle brackets. Instances pass an empty list and share this printer
  // for that reason.
  if (!decls.empty()) {
    printer << '<';
    printParamDecls(printer, decls);
    printer << '>';
  }
  // Only a meta type that differs from the parser's default is written.
  if (!isa<TypeType>(metaType)) {
    printer << " : ";
    printZADOType(printer, metaType);
  }
  printer << " = ";
  printZADOType(printer, valueType);
  // A region without blocks and one whose first block is empty print alike, as nothing, and both
  // are read back as a single empty block. The first test also guards front(), which needs a
  // block.
  if (!body.empty() && !body.front().empty()) {
    printer << ' ';
    printer.printRegion(body, /*printEntryBlockArgs=*/false,
                        /*printBlockTerminators=*/true);
  }
  // These four are already part of the custom form, so they are kept out of the dictionary, where
  // they would appear twice. An attribute added to either operation shows up in the dictionary
  // unless it is listed here.
  printer.printOptionalAttrDictWithKeyword(
      op->getAttrs(), {"sym_name", "inputParams", "valueDomainType", "metaType"});
}

ParseResult StructGeneratorOp::parse(OpAsmParser &parser,
                                     OperationState &result) {
  StringAttr name;
  SmallVector<ParamDeclAttr> decls;
  SMLoc afterName;
  Type valueType, metaType;
  SMLoc start = parser.getCurrentLocation();
  if (parseStructDecl(parser, result, name, decls, afterName, valueType,
                      metaType) ||
      verifyParsedInherentAttrs<StructGeneratorOp>(parser, start, result))
    return failure();
  // The parts from the custom syntax are stored after the dictionary has been parsed and checked,
  // so what was written in the declaration itself is what ends up in the properties.
  Properties &props = result.getOrAddProperties<Properties>();
  props.sym_name = name;
  props.inputParams = ParamDeclArrayAttr::get(parser.getContext(), decls);
  props.valueDomainType = TypeAttr::get(valueType);
  props.metaType = TypeAttr::get(metaType);
  return success();
}

void StructGeneratorOp::print(OpAsmPrinter &printer) {
  printStructDecl(printer, *this, getSymName(), getParamDecls(),
                  getValueDomainType(), getMetaType(), getBody());
}

ParseResult StructInstanceOp::parse(OpAsmParser &parser,
                                    OperationState &result) {
  StringAttr name;
  SmallVector<ParamDeclAttr> decls;
  SMLoc afterName;
  Type valueType, metaType;
  SMLoc start = parser.getCurrentLocation();
  if (parseStructDecl(parser, result, name, decls, afterName, valueType,
                      metaType))
    return failure();
  // The shared grammar accepts parameters, so an instance has to refuse them itself. An empty "<>"
  // leaves no declarations behind and is not caught by this test.
  if (!decls.empty())
    return parser.emitError(afterName, "struct.instance cannot be parameterized");
  if (verifyParsedInherentAttrs<StructInstanceOp>(parser, start, result))
    return failure();
  Properties &props = result.getOrAddProperties<Properties>();
  props.sym_name = name;
  props.valueDomainType = TypeAttr::get(valueType);
  props.metaType = TypeAttr::get(metaType);
  return success();
}

void StructInstanceOp::print(OpAsmPrinter &printer) {
  printStructDecl(printer, *this, getSymName(), {}, getValueDomainType(),
                  getMetaType(), getBody());
}

//===----------------------------------------------------------------------===//
// Conformances and witnesses
//===----------------------------------------------------------------------===//

void ConformanceOp::build(OpBuilder &builder, OperationState &state,
                          StringAttr symName, SymbolRefAttr traitRef,
                          ::V::SymbolRefArrayAttr immediateParents,
                          ConstraintAttr constraint) {
  Properties &props = state.getOrAddProperties<Properties>();
  props.sym_name = symName;
  props.traitRef = traitRef;
  // The parents and the constraint may be passed as null and are replaced by an empty list and the
  // true constraint. The name and the trait reference have no such default and are stored as
  // given.
  props.immediateParents =
      immediateParents ? immediateParents
                       : ::V::SymbolRefArrayAttr::get(builder.getContext(), {});
  props.constraint =
      constraint ? constraint : getTrueConstraint(builder.getContext());
  state.addRegion();
}

ParseResult ConformanceOp::parse(OpAsmParser &parser, OperationState &result) {
  StringAttr name;
  Region *body = result.addRegion();
  SMLoc start = parser.getCurrentLocation();
  // The body is required here, unlike in a struct declaration. Empty braces yield a region without
  // blocks, which is then given one.
  if (parser.parseSymbolName(name) || parser.parseRegion(*body))
    return failure();
  if (body->empty())
    body->emplaceBlock();
  // The default stands when "where" is absent, matching the printer, which leaves out a condition
  // that is true.
  ConstraintAttr constraint = getTrueConstraint(parser.getContext());
  if (succeeded(parser.parseOptionalKeyword("where")) &&
      parser.parseAttribute<ConstraintAttr>(constraint))
    return failure();
  if (parser.parseOptionalAttrDictWithKeyword(result.attributes) ||
      verifyParsedInherentAttrs<ConformanceOp>(parser, start, result))
    return failure();
  // Only the name and the constraint come from the custom syntax. The trait reference and the
  // parents are printed in the attribute dictionary, so that is where they are read from.
  Properties &props = result.getOrAddProperties<Properties>();
  props.sym_name = name;
  props.constraint = constraint;
  return success();
}

// The body is printed even when it has nothing in it, because the parser insists on a region; an
// empty block then shows as bare braces.
void ConformanceOp::print(OpAsmPrinter &printer) {
  printer << ' ';
  printer.printSymbolName(getSymName());
  printer << ' ';
  printer.printRegion(getBody(), /*printEntryBlockArgs=*/false,
                      /*printBlockTerminators=*/true,
                      /*printEmptyBlock=*/false);
  // An unconditional conformance writes no constraint, whatever location it
  // was built with.
  if (!isTrueCondition(getConstraint().getProposition())) {
    printer << " where ";
    printer.printAttribute(getConstraint());
  }
  // The parents are always shown, the empty list too: a conformance lists
  // them as its trait had them when it was made.
  printer.printOptionalAttrDictWithKeyword((*this)->getAttrs(),
                                           {"sym_name", "constraint"});
}
