//===- TestDialect.cpp - The test dialect ---------------------------------===//
//
// Each custom directive of the test operations hands its piece to the shared
// parser and printer of the compiler's syntax; what the piece reads is kept
// as the operation's properties, in the form the dialects keep it.
//
//===----------------------------------------------------------------------===//

#include "test/lib/Dialect/Test/TestDialect.h"

#include "ZADO/dialects/zado/ZADOSignatureElements.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/DialectImplementation.h"

using namespace mlir;
using namespace zelk::test;
namespace zado = V::ZADO;

#include "test/lib/Dialect/Test/TestDialect.cpp.inc"

// GET_OP_LIST makes the generated file expand to the comma-separated operation classes, which
// become the template arguments of addOperations. The same file is included again at the end of
// this source with GET_OP_CLASSES, for the definitions of those classes.
void TestDialect::initialize() {
  addOperations<
#define GET_OP_LIST
#include "test/lib/Dialect/Test/TestOps.cpp.inc"
      >();
  // Tests also hold values in operations of their own making ("test.hold").
  allowUnknownOperations();
}

namespace zelk::test {

//===----------------------------------------------------------------------===//
// Function and generator types
//===----------------------------------------------------------------------===//

/// Reads a type with \p parse into a type attribute.
static ParseResult parseTypeInto(AsmParser &parser, TypeAttr &result,
                                 ParseResult (*parse)(AsmParser &, Type &)) {
  Type type;
  if (parse(parser, type))
    return failure();
  // The result is written only after the parse succeeded, so a failed parse leaves the caller's
  // attribute as it was.
  result = TypeAttr::get(type);
  return success();
}

// The generated assembly code calls parseX and printX for a directive custom<X>. The two functions
// of a pair must therefore keep matching names and stay above the include of the operation
// definitions at the end of the file. The parameters after the parser are the pieces the directive
// binds, in its order.
static ParseResult parseSignatureForm(OpAsmParser &parser, TypeAttr &type) {
  return parseTypeInto(parser, type, zado::parseSignatureType);
}
// Generated code passes the operation to each directive's printer; it stays unnamed wherever the
// bound pieces are enough to print from.
static void printSignatureForm(OpAsmPrinter &printer, Operation *,
                               TypeAttr type) {
  zado::printZADOType(printer, type.getValue());
}

// Differs from the signature form only in the shared parser it passes on; both print through
// printZADOType, since the stored type itself tells the printer what to write.
static ParseResult parseGeneratorForm(OpAsmParser &parser, TypeAttr &type) {
  return parseTypeInto(parser, type, zado::parseGeneratorType);
}
static void printGeneratorForm(OpAsmPrinter &printer, Operation *,
                               TypeAttr type) {
  zado::printZADOType(printer, type.getValue());
}

// The shared parser yields the function type and the generator separately, but only the generator
// is kept: the printer gets the function type back as the generator's result type.
static ParseResult parseCalleeForm(OpAsmParser &parser, TypeAttr &type) {
  zado::FuncType funcType;
  zado::GeneratorType generator;
  if (zado::parseCalleeGeneratorType(parser, funcType, generator))
    return failure();
  type = TypeAttr::get(generator);
  return success();
}
static void printCalleeForm(OpAsmPrinter &printer, Operation *, TypeAttr type) {
  // Both casts assert. The stored type must be a generator whose result type is a function type,
  // so an operation built in C++ with another type stops here when printed.
  auto generator = cast<zado::GeneratorType>(type.getValue());
  zado::printCalleeGeneratorType(
      printer, cast<zado::FuncType>(generator.getResultType()), generator);
}

static ParseResult parseBracketsForm(OpAsmParser &parser, TypeAttr &type) {
  // This parser returns the type itself instead of a ParseResult, so a null generator is its sign
  // of failure and has to be turned into one.
  zado::GeneratorType generator = zado::parseGeneratorTypeInBrackets(parser);
  if (!generator)
    return failure();
  type = TypeAttr::get(generator);
  return success();
}
static void printBracketsForm(OpAsmPrinter &printer, Operation *,
                              TypeAttr type) {
  zado::printGeneratorTypeInBrackets(printer,
                                     cast<zado::GeneratorType>(type.getValue()));
}

/// The types of a list of type attributes.
static SmallVector<Type> typesOf(ArrayAttr list) {
  // The cast asserts on an element that is not a TypeAttr; an empty list gives an empty vector.
  return llvm::to_vector(llvm::map_range(
      list, [](Attribute attr) { return cast<TypeAttr>(attr).getValue(); }));
}
static ArrayAttr typeListAttr(MLIRContext *context, ArrayRef<Type> types) {
  // ArrayAttr::get wants Attribute elements. The lambda's explicit return type makes to_vector
  // build a vector of Attribute; with TypeAttr elements the vector would not convert to the
  // ArrayRef that is expected.
  return ArrayAttr::get(
      context, llvm::to_vector(llvm::map_range(types, [](Type type) -> Attribute {
        return TypeAttr::get(type);
      })));
}

// The types are collected in a local list first, because an ArrayAttr is immutable and can only be
// made once all its elements are known.
static ParseResult parseTypesForm(OpAsmParser &parser, ArrayAttr &types) {
  SmallVector<Type> list;
  if (zado::parseZADOTypeList(parser, list))
    return failure();
  types = typeListAttr(parser.getContext(), list);
  return success();
}
static void printTypesForm(OpAsmPrinter &printer, Operation *, ArrayAttr types) {
  zado::printZADOTypeList(printer, typesOf(types));
}

//===----------------------------------------------------------------------===//
// Declarations and regions
//===----------------------------------------------------------------------===//

static ParseResult parseDeclsForm(OpAsmParser &parser,
                                  zado::ParamDeclArrayAttr &inputs,
                                  zado::ParamDeclArrayAttr &results) {
  // One directive fills two properties: input and result declarations share a single piece of
  // syntax, so neither can be parsed or printed without the other.
  return zado::parseGeneratorParamDecls(parser, inputs, results);
}
static void printDeclsForm(OpAsmPrinter &printer, Operation *,
                           zado::ParamDeclArrayAttr inputs,
                           zado::ParamDeclArrayAttr results) {
  zado::printGeneratorParamDecls(printer, inputs, results);
}

static ParseResult parseRegionForm(OpAsmParser &parser, Region &body) {
  // The region belongs to the operation being parsed and is filled in place, so there is no
  // attribute to build afterwards.
  return zado::parseRegionWithEntryArgs(parser, body);
}
static void printRegionForm(OpAsmPrinter &printer, Operation *op,
                            Region &body) {
  // The operation is passed on here, unlike in most of the printers above, because the shared
  // region printer takes it along with the region.
  zado::printRegionWithEntryArgs(printer, op, body);
}

//===----------------------------------------------------------------------===//
// Operation directives
//===----------------------------------------------------------------------===//

static ParseResult parseDecoratorsForm(OpAsmParser &parser,
                                       zado::DecoratorsAttr &value) {
  // The attribute goes to the shared parser by reference and is not looked at afterwards: whatever
  // a successful parse leaves in it becomes the property.
  return zado::parseDecorators(parser, value);
}
static void printDecoratorsForm(OpAsmPrinter &printer, Operation *,
                                zado::DecoratorsAttr value) {
  zado::printDecorators(printer, value);
}

static ParseResult parseInlineForm(OpAsmParser &parser,
                                   zado::InlineLevelAttr &value) {
  return zado::parseInlineLevel(parser, value);
}
static void printInlineForm(OpAsmPrinter &printer, Operation *,
                            zado::InlineLevelAttr value) {
  zado::printInlineLevel(printer, value);
}

static ParseResult parseExportForm(OpAsmParser &parser,
                                   zado::ExportKindAttr &value) {
  return zado::parseExportKind(parser, value);
}
static void printExportForm(OpAsmPrinter &printer, Operation *,
                            zado::ExportKindAttr value) {
  zado::printExportKind(printer, value);
}

// The callee is held as a TypedAttr, so its type travels with the value and needs no property of
// its own.
static ParseResult parseCallForm(OpAsmParser &parser, TypedAttr &callee) {
  return zado::parseCallee(parser, callee);
}
static void printCallForm(OpAsmPrinter &printer, Operation *, TypedAttr callee) {
  zado::printCallee(printer, callee);
}

static ParseResult parseMemoryForm(OpAsmParser &parser, TypedAttr &value) {
  return zado::parseMemoryOnly(parser, value);
}
static void printMemoryForm(OpAsmPrinter &printer, Operation *,
                            TypedAttr value) {
  zado::printMemoryOnly(printer, value);
}

static ParseResult parseValuesForm(OpAsmParser &parser,
                                   zado::ParameterExprArrayAttr &values) {
  return zado::parseParamValueList(parser, values);
}
static void printValuesForm(OpAsmPrinter &printer, Operation *,
                            zado::ParameterExprArrayAttr values) {
  // The property may be null, and getValue on a null attribute would crash. A null list therefore
  // prints in the same way as an empty one.
  zado::printParamValueList(printer, values ? values.getValue()
                                            : ArrayRef<TypedAttr>());
}

// Name and entry are read by one call and end up in two properties; the printer has to hand both
// back in the same order.
static ParseResult parseWitnessForm(OpAsmParser &parser, StringAttr &name,
                                    TypedAttr &entry) {
  return zado::parseWitnessEntry(parser, name, entry);
}
static void printWitnessForm(OpAsmPrinter &printer, Operation *,
                             StringAttr name, TypedAttr entry) {
  zado::printWitnessEntry(printer, name, entry);
}

static ParseResult parseNamesForm(OpAsmParser &parser, ArrayAttr &names) {
  SmallVector<StringAttr> list;
  if (zado::parseNameList(parser, list))
    return failure();
  // An array of StringAttr does not convert to an array of Attribute, although each element does,
  // hence the copy into a second vector.
  names = ArrayAttr::get(parser.getContext(),
                         SmallVector<Attribute>(list.begin(), list.end()));
  return success();
}
static void printNamesForm(OpAsmPrinter &printer, Operation *,
                           ArrayAttr names) {
  // getAsRange casts each element to StringAttr, so the array must hold nothing else.
  zado::printNameList(printer,
                      llvm::to_vector(names.getAsRange<StringAttr>()),
                      /*typeLike=*/false);
}

static ParseResult parseFieldsForm(OpAsmParser &parser, ArrayAttr &fields) {
  SmallVector<zado::StructDefFieldAttr> list;
  if (zado::parseStructFields(parser, list))
    return failure();
  // Copied element by element for the same reason as the names: ArrayAttr::get accepts only a list
  // of plain Attribute.
  fields = ArrayAttr::get(parser.getContext(),
                          SmallVector<Attribute>(list.begin(), list.end()));
  return success();
}
static void printFieldsForm(OpAsmPrinter &printer, Operation *,
                            ArrayAttr fields) {
  zado::printStructFields(
      printer, llvm::to_vector(fields.getAsRange<zado::StructDefFieldAttr>()));
}

//===----------------------------------------------------------------------===//
// Signatures with argument metadata
//===----------------------------------------------------------------------===//

static ParseResult parseDeclSignatureForm(OpAsmParser &parser,
                                          zado::ParamDeclArrayAttr &decls,
                                          zado::PogListAttr &pogs) {
  // Only the declarations need a local list; the metadata in pogs is already an attribute and is
  // written straight into the property.
  SmallVector<zado::ParamDeclAttr> list;
  if (zado::parseParamDeclSignature(parser, list, pogs))
    return failure();
  decls = zado::ParamDeclArrayAttr::get(parser.getContext(), list);
  return success();
}
static void printDeclSignatureForm(OpAsmPrinter &printer, Operation *,
                                   zado::ParamDeclArrayAttr decls,
                                   zado::PogListAttr pogs) {
  zado::printParamDeclSignature(printer, decls.getValue(), pogs);
}

static ParseResult parseFuncSignatureForm(OpAsmParser &parser, ArrayAttr &types,
                                          zado::PogListAttr &pogs,
                                          UnitAttr &done) {
  SmallVector<Type> list;
  // Passed to the shared parser as a hook for syntax of the operation's own. It accepts `done`,
  // which sets the unit attribute, and `fail`, which makes the hook fail without emitting a
  // message here. With neither keyword it succeeds, consumes nothing and leaves done null.
  auto extra = [&]() -> ParseResult {
    if (succeeded(parser.parseOptionalKeyword("done")))
      done = UnitAttr::get(parser.getContext());
    else if (succeeded(parser.parseOptionalKeyword("fail")))
      return failure();
    return success();
  };
  if (zado::parseFuncSignature(parser, list, pogs, extra))
    return failure();
  // Reached only when the signature and the hook both succeeded, so the types are not set after a
  // failure; pogs and done are written directly during the parse.
  types = typeListAttr(parser.getContext(), list);
  return success();
}
static void printFuncSignatureForm(OpAsmPrinter &printer, Operation *op,
                                   ArrayAttr types, zado::PogListAttr pogs,
                                   UnitAttr done) {
  // The directive does not bind the omit-empty flag, so it is read from the operation. The cast
  // ties this printer to FuncSignatureOp: using the directive on another operation would assert.
  zado::printFuncSignature(printer, typesOf(types), pogs,
                           cast<FuncSignatureOp>(op).getOmitEmpty());
  // Mirrors the hook of the parser: a null unit attribute means the keyword was absent, and
  // nothing is printed for it.
  if (done)
    printer << " done";
}

static ParseResult parseConventionForm(OpAsmParser &parser,
                                       DenseI32ArrayAttr &parts) {
  // These starting values show in the result when the shared parser succeeds without assigning
  // them. If it sets only the convention, to 2, the stored array is 2, the number of not_vararg,
  // and 9.
  uint32_t convention = 0, pack = 9;
  zado::VariadicKind variadic = zado::VariadicKind::not_vararg;
  if (zado::parseConventionAndVariadic(parser, convention, variadic, pack))
    return failure();
  // The order convention, variadic kind, pack is fixed by the printer, which reads the first two
  // by index. The third is kept in the attribute but not printed.
  parts = DenseI32ArrayAttr::get(
      parser.getContext(),
      {int32_t(convention), int32_t(variadic), int32_t(pack)});
  return success();
}
static void printConventionForm(OpAsmPrinter &printer, Operation *,
                                DenseI32ArrayAttr parts) {
  zado::printConventionAndVariadic(printer, parts[0],
                                   zado::VariadicKind(parts[1]));
}

/// The printer writes the kind after a `|`, as after a convention; the
/// parser takes it back.
static ParseResult parseVariadicForm(OpAsmParser &parser, IntegerAttr &value) {
  // The kind starts as kw_vararg, so a parse that succeeds without assigning it is recorded as
  // kw_vararg.
  zado::VariadicKind variadic = zado::VariadicKind::kw_vararg;
  (void)parser.parseOptionalVerticalBar();
  if (zado::parseVariadicKind(parser, variadic))
    return failure();
  // IntegerType::get without a signedness makes a signless i32, which the printer's getInt
  // requires.
  value = IntegerAttr::get(IntegerType::get(parser.getContext(), 32),
                           int64_t(variadic));
  return success();
}
static void printVariadicForm(OpAsmPrinter &printer, Operation *,
                              IntegerAttr value) {
  zado::printVariadicKind(printer, zado::VariadicKind(value.getInt()), '|');
}

} // namespace zelk::test

//===----------------------------------------------------------------------===//
// test.generator_op
//===----------------------------------------------------------------------===//

ParseResult GeneratorOp::parse(OpAsmParser &parser, OperationState &result) {
  zado::ParamDeclArrayAttr decls, resultDecls;
  SmallVector<OpAsmParser::Argument> arguments;
  FunctionType functionType;
  zado::GeneratorType generator;
  // The signature parser also returns the named arguments, which are needed below as the entry
  // block's arguments.
  if (zado::parseGeneratorOpSignature(parser, decls, resultDecls, arguments,
                                      functionType, generator))
    return failure();
  Properties &properties = result.getOrAddProperties<Properties>();
  properties.decls = decls;
  properties.type = TypeAttr::get(generator);
  // The region is added whether or not a body follows, so the operation has its region in both
  // cases; without `body` it stays empty.
  Region *body = result.addRegion();
  if (succeeded(parser.parseOptionalKeyword("body")))
    return parser.parseRegion(*body, arguments);
  return success();
}

// The operation's name has already been written without a trailing space, so a custom printer
// starts with its own.
void GeneratorOp::print(OpAsmPrinter &printer) {
  printer << ' ';
  zado::printGeneratorOpSignature(printer, *this, getDecls(),
                                  cast<zado::GeneratorType>(getType()));
  // An empty region stands for a missing body and is left out, matching the optional keyword in
  // parse.
  if (!getBody().empty()) {
    printer << " body ";
    // Entry block arguments are suppressed because the signature printed them; writing them twice
    // would not parse back.
    printer.printRegion(getBody(), /*printEntryBlockArgs=*/false);
  }
}

#define GET_OP_CLASSES
#include "test/lib/Dialect/Test/TestOps.cpp.inc"
