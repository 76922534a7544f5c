//===- SignatureSyntaxTest.cpp - Signatures, declarations, entry regions --===//
//
// The shared signature syntax is read and written by operations of other
// dialects; a small test dialect with one operation drives each form through
// MLIR's own parser and printer.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOEnumAttrs.h"
#include "ZADO/dialects/zado/ZADOSignatureElements.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/raw_ostream.h"

#include "CaseRoundTrip.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::ZADO;

namespace syntax_test {

/// `syntax.case <form> ...`: reads the form named by the keyword with the
/// function under test and prints it back the same way.
class CaseOp
    : public Op<CaseOp, OpTrait::OneRegion, OpTrait::NoTerminator,
                OpTrait::ZeroResults, OpTrait::ZeroOperands> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "syntax.case"; }
  static ArrayRef<StringRef> getAttributeNames() { return {}; }

  static ParseResult parse(OpAsmParser &parser, OperationState &state) {
    StringRef form;
    if (parser.parseKeyword(&form))
      return failure();
    Builder builder(parser.getContext());
    state.addAttribute("form", builder.getStringAttr(form));
    Region *region = state.addRegion();
    Type type;
    if (form == "signature" || form == "generator" || form == "callee" ||
        form == "brackets") {
      if (form == "signature" && parseSignatureType(parser, type))
        return failure();
      if (form == "generator" && parseGeneratorType(parser, type))
        return failure();
      if (form == "callee") {
        FuncType funcType;
        GeneratorType generator;
        if (parseCalleeGeneratorType(parser, funcType, generator))
          return failure();
        type = generator;
      }
      if (form == "brackets" && !(type = parseGeneratorTypeInBrackets(parser)))
        return failure();
      state.addAttribute("type", TypeAttr::get(type));
      return success();
    }
    if (form == "decls") {
      ParamDeclArrayAttr inputs, results;
      if (parseGeneratorParamDecls(parser, inputs, results))
        return failure();
      state.addAttribute("inputs", inputs);
      state.addAttribute("results", results);
      return success();
    }
    if (form == "types") {
      SmallVector<Type> types;
      if (parseZADOTypeList(parser, types))
        return failure();
      SmallVector<Attribute> attrs;
      for (Type t : types)
        attrs.push_back(TypeAttr::get(t));
      state.addAttribute("types", builder.getArrayAttr(attrs));
      return success();
    }
    if (form == "generator_op") {
      ParamDeclArrayAttr decls, resultDecls;
      SmallVector<OpAsmParser::Argument> arguments;
      FunctionType functionType;
      GeneratorType generator;
      if (parseGeneratorOpSignature(parser, decls, resultDecls, arguments,
                                    functionType, generator))
        return failure();
      state.addAttribute("decls", decls);
      state.addAttribute("type", TypeAttr::get(generator));
      // A body, when one follows, receives the signature's arguments.
      if (succeeded(parser.parseOptionalKeyword("body")))
        return parser.parseRegion(*region, arguments);
      return success();
    }
    if (form == "region")
      return parseRegionWithEntryArgs(parser, *region);
    return parseDirective(parser, state, form);
  }

  /// The operation directives, each stored under the form's name.
  static ParseResult parseDirective(OpAsmParser &parser, OperationState &state,
                                    StringRef form) {
    Attribute value;
    if (form == "decorators") {
      DecoratorsAttr decorators;
      if (parseDecorators(parser, decorators))
        return failure();
      value = decorators;
    } else if (form == "inline") {
      InlineLevelAttr level;
      if (parseInlineLevel(parser, level))
        return failure();
      value = level;
    } else if (form == "export") {
      ExportKindAttr kind;
      if (parseExportKind(parser, kind))
        return failure();
      value = kind;
    } else if (form == "call" || form == "memory") {
      TypedAttr typed;
      if (form == "call" ? parseCallee(parser, typed)
                           : parseMemoryOnly(parser, typed))
        return failure();
      value = typed;
    } else if (form == "declsig") {
      SmallVector<ParamDeclAttr> decls;
      PogListAttr pogs;
      if (parseParamDeclSignature(parser, decls, pogs))
        return failure();
      state.addAttribute("decls", ParamDeclArrayAttr::get(parser.getContext(), decls));
      value = pogs;
    } else if (form == "funcsig") {
      SmallVector<Type> types;
      PogListAttr pogs;
      if (parseFuncSignature(parser, types, pogs))
        return failure();
      SmallVector<Attribute> attrs;
      for (Type t : types)
        attrs.push_back(TypeAttr::get(t));
      state.addAttribute("types", ArrayAttr::get(parser.getContext(), attrs));
      value = pogs;
    } else if (form == "conv") {
      uint32_t convention = 0, pack = 9;
      VariadicKind variadic = VariadicKind::not_vararg;
      if (parseConventionAndVariadic(parser, convention, variadic, pack))
        return failure();
      Builder builder(parser.getContext());
      value = builder.getDenseI32ArrayAttr(
          {int32_t(convention), int32_t(variadic), int32_t(pack)});
    } else if (form == "values") {
      ParameterExprArrayAttr values;
      if (parseParamValueList(parser, values))
        return failure();
      value = values;
    } else if (form == "witness") {
      StringAttr name;
      TypedAttr entry;
      if (parseWitnessEntry(parser, name, entry))
        return failure();
      state.addAttribute("name", name);
      value = entry;
    } else if (form == "names") {
      SmallVector<StringAttr> names;
      if (parseNameList(parser, names))
        return failure();
      value = ArrayAttr::get(parser.getContext(),
                             SmallVector<Attribute>(names.begin(), names.end()));
    } else if (form == "fields") {
      SmallVector<StructDefFieldAttr> fields;
      if (parseStructFields(parser, fields))
        return failure();
      value = ArrayAttr::get(parser.getContext(),
                             SmallVector<Attribute>(fields.begin(), fields.end()));
    } else {
      return parser.emitError(parser.getCurrentLocation(), "unknown form");
    }
    state.addAttribute("value", value);
    return success();
  }

  void printDirective(OpAsmPrinter &printer, StringRef form) {
    Attribute value = (*this)->getAttr("value");
    if (form == "decorators")
      printDecorators(printer, cast<DecoratorsAttr>(value));
    else if (form == "inline")
      printInlineLevel(printer, cast<InlineLevelAttr>(value));
    else if (form == "export")
      printExportKind(printer, cast<ExportKindAttr>(value));
    else if (form == "call")
      printCallee(printer, cast<TypedAttr>(value));
    else if (form == "memory")
      printMemoryOnly(printer, cast<TypedAttr>(value));
    else if (form == "declsig")
      printParamDeclSignature(
          printer, (*this)->getAttrOfType<ParamDeclArrayAttr>("decls").getValue(),
          cast<PogListAttr>(value));
    else if (form == "funcsig") {
      SmallVector<Type> types;
      for (Attribute attr : (*this)->getAttrOfType<ArrayAttr>("types"))
        types.push_back(cast<TypeAttr>(attr).getValue());
      printFuncSignature(printer, types, cast<PogListAttr>(value),
                         /*omitEmpty=*/false);
    } else if (form == "conv") {
      ArrayRef<int32_t> parts = cast<DenseI32ArrayAttr>(value).asArrayRef();
      printConventionAndVariadic(printer, parts[0], VariadicKind(parts[1]));
      printer << " pack " << parts[2];
    } else if (form == "values")
      printParamValueList(printer,
                          cast<ParameterExprArrayAttr>(value).getValue());
    else if (form == "witness")
      printWitnessEntry(printer, (*this)->getAttrOfType<StringAttr>("name"),
                        cast<TypedAttr>(value));
    else if (form == "names")
      printNameList(printer,
                    llvm::to_vector(llvm::map_range(
                        cast<ArrayAttr>(value),
                        [](Attribute a) { return cast<StringAttr>(a); })),
                    /*typeLike=*/false);
    else if (form == "fields")
      printStructFields(printer,
                        llvm::to_vector(llvm::map_range(
                            cast<ArrayAttr>(value), [](Attribute a) {
                              return cast<StructDefFieldAttr>(a);
                            })));
  }

  void print(OpAsmPrinter &printer) {
    StringRef form = (*this)->getAttrOfType<StringAttr>("form").getValue();
    printer << ' ' << form << ' ';
    auto type = [&] {
      return (*this)->getAttrOfType<TypeAttr>("type").getValue();
    };
    if (form == "signature" || form == "generator") {
      printZADOType(printer, type());
    } else if (form == "callee") {
      auto generator = cast<GeneratorType>(type());
      printCalleeGeneratorType(printer, cast<FuncType>(generator.getResultType()),
                               generator);
    } else if (form == "brackets") {
      printGeneratorTypeInBrackets(printer, cast<GeneratorType>(type()));
    } else if (form == "decls") {
      printGeneratorParamDecls(
          printer, (*this)->getAttrOfType<ParamDeclArrayAttr>("inputs"),
          (*this)->getAttrOfType<ParamDeclArrayAttr>("results"));
    } else if (form == "types") {
      SmallVector<Type> types;
      for (Attribute attr : (*this)->getAttrOfType<ArrayAttr>("types"))
        types.push_back(cast<TypeAttr>(attr).getValue());
      printZADOTypeList(printer, types);
    } else if (form == "generator_op") {
      printGeneratorOpSignature(
          printer, *this, (*this)->getAttrOfType<ParamDeclArrayAttr>("decls"),
          cast<GeneratorType>(type()));
      if (!getRegion().empty()) {
        printer << " body ";
        printer.printRegion(getRegion(), /*printEntryBlockArgs=*/false);
      }
    } else if (form == "region") {
      printRegionWithEntryArgs(printer, *this, getRegion());
    } else {
      printDirective(printer, form);
    }
  }

  Region &getRegion() { return (*this)->getRegion(0); }
};

class SyntaxDialect : public Dialect {
public:
  explicit SyntaxDialect(MLIRContext *context)
      : Dialect(getDialectNamespace(), context, TypeID::get<SyntaxDialect>()) {
    addOperations<CaseOp>();
  }
  static StringRef getDialectNamespace() { return "syntax"; }
};

} // namespace syntax_test

MLIR_DECLARE_EXPLICIT_TYPE_ID(syntax_test::SyntaxDialect)
MLIR_DEFINE_EXPLICIT_TYPE_ID(syntax_test::SyntaxDialect)
MLIR_DECLARE_EXPLICIT_TYPE_ID(syntax_test::CaseOp)
MLIR_DEFINE_EXPLICIT_TYPE_ID(syntax_test::CaseOp)

namespace {

class ZADOSignatureSyntaxTest : public ::testing::Test {
protected:
  ZADOSignatureSyntaxTest() {
    context.loadDialect<ZADODialect, syntax_test::SyntaxDialect>();
    context.allowUnregisteredDialects();
  }

  /// The operation read from `text` and printed back, or "error: " and the
  /// first error (nothing when reading failed without a message).
  std::string roundTrip(StringRef text) {
    return zelk_test::roundTripCaseOp(context, "syntax.case", text);
  }

  MLIRContext context;
};

TEST_F(ZADOSignatureSyntaxTest, FormsReadBackAsPrinted) {
  struct Case {
    const char *text;
    const char *printed;
  } cases[] = {
      // Function types as signatures; the full type is accepted too.
      {"signature (!zado.pointer<i32> mut, index) throws|async -> i32",
       "signature (!zado.pointer<i32> mut, index) throws|async -> i32"},
      {"signature !zado.func<(i32) -> ()>", "signature (i32) -> ()"},
      {"signature (i32) register_passable -> (i32, i64)",
       "signature (i32) -> (i32, i64)"},
      // Generators: a bare signature is a generator without parameters.
      {"generator <index, type>i32", "generator <index, type>i32"},
      {"generator (i32) -> i32", "generator (i32) -> i32"},
      {"generator <>i32", "generator <>i32"},
      {"callee <index>(i32 owned) -> i32", "callee (i32 owned) -> i32"},
      {"brackets <<index>(i32) -> i32>", "brackets <<index>(i32) -> i32>"},
      // Declarations: `index` ones without a type, "()" before results.
      {"decls <N, T: !zado.type>", "decls <N, T: type>"},
      {"decls <() -> R: i32>", "decls <() -> R: i32>"},
      {"decls <>", "decls"},
      {"decls", "decls"},
      {"types <i32, index>", "types <i32, index>"},
      {"types <>", "types"},
      // A generator operation's signature, with and without a body.
      {"generator_op <N> (i32 owned, index)", "generator_op <N>(i32 owned, index)"},
      {"generator_op (i32) -> i32", "generator_op (i32) -> i32"},
      {"generator_op <N> (%a: i32, %b: index owned) -> i32 body {\n"
       "  \"test.use\"(%a, %b) : (i32, index) -> ()\n}",
       "generator_op <N>(%arg0: i32, %arg1: index owned) -> i32 body {\n"
       "  \"test.use\"(%arg0, %arg1) : (i32, index) -> ()\n}"},
      // Regions: entry arguments in parentheses, none without them.
      {"region (%x: i32, %y: index) {\n  \"test.use\"(%x) : (i32) -> ()\n}",
       "region (%arg0: i32, %arg1: index) {\n"
       "  \"test.use\"(%arg0) : (i32) -> ()\n}"},
      {"region {\n  \"test.use\"() : () -> ()\n}",
       "region {\n  \"test.use\"() : () -> ()\n}"},
  };
  for (const Case &c : cases) {
    std::string printed = roundTrip(c.text);
    EXPECT_EQ(printed, c.printed) << c.text;
    EXPECT_EQ(roundTrip(printed), c.printed) << "re-read: " << printed;
  }
}

// The directives write their own leading blank after the form's name.
TEST_F(ZADOSignatureSyntaxTest, DirectivesReadBackAsPrinted) {
  struct Case {
    const char *text;
    const char *printed;
  } cases[] = {
      {"decorators", "decorators"},
      {"decorators decorators <:i32 1>", "decorators \n  decorators <:i32 1>"},
      {"decorators decorators <1, 2>",
       "decorators \n  decorators <\n    1, \n    2>"},
      {"inline always_inline_no_debug", "inline  always_inline_no_debug"},
      {"inline", "inline"},
      {"export export", "export  export"},
      {"export", "export"},
      {"call [<>(i32) -> i32 : F]", "call [(i32) -> i32: F]"},
      {"values <1, :i32 2>", "values <1, :i32 2>"},
      {"values <>", "values"},
      {"witness \"get\" : i32 = 5", "witness \"get\" : i32 = 5"},
      {"names a, *\"b c\"", "names a, *\"b c\""},
      {"fields a: i32, b: :non_struct_type T", "fields a: i32, b: :non_struct_type T"},
      {"memory memoryOnly", "memory  memoryOnly"},
      {"memory", "memory"},
      {"memory memoryOnly(C)", "memory  memoryOnly(C)"},
  };
  for (const Case &c : cases) {
    std::string printed = roundTrip(c.text);
    EXPECT_EQ(printed, c.printed) << c.text;
    EXPECT_EQ(roundTrip(printed), c.printed) << "re-read: " << printed;
  }
}

TEST_F(ZADOSignatureSyntaxTest, SignatureElements) {
  struct Case {
    const char *text;
    const char *printed;
  } cases[] = {
      // Every passing kind, with the markers between them.
      {"declsig <A, B, +, C, |, D, *, E, ?, F>",
       "declsig <A, B, +, C, |, D, *, E, ?, F>"},
      {"declsig <A, |>", "declsig <A, |>"},
      {"declsig <A, +>", "declsig <A, +>"},
      // A quoted name after a star is a parameter, not the marker.
      {"declsig <*\"a b\", *, C>", "declsig <*\"a b\", *, C>"},
      // Pog names other than the declaration's name, variadics, defaults.
      {"declsig <[\"x\"] N: i32 pack_vararg = 3>",
       "declsig <[\"x\"]N: i32 pack_vararg = 3>"},
      {"declsig <N = :i32 4>", "declsig <N = :i32 4>"},
      {"declsig <>", "declsig"},
      {"funcsig <\"x\": i32, index pos_vararg, *, i1>",
       "funcsig <\"x\": i32, index pos_vararg, *, i1>"},
      {"funcsig", "funcsig <>"},
      {"conv", "conv  pack 9"},
      {"conv pack_vararg", "conv  read_mem|pack_vararg pack 0"},
      {"conv owned_in_mem|pack_vararg", "conv  owned_in_mem|pack_vararg pack 3"},
      {"conv mut", "conv  mut pack 9"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(roundTrip(c.text), c.printed) << c.text;
}

TEST_F(ZADOSignatureSyntaxTest, AGeneratorWithAPogListPrintsInTheFrontEndForm) {
  Builder builder(&context);
  auto pog = PogMetadataAttr::get(&context, builder.getStringAttr("N"),
                                  PassingKind::inferred,
                                  VariadicKind::not_vararg, {}, {});
  auto pogs = PogListAttr::get(&context, {pog}, {}, 9);
  Type generator = GeneratorType::get(&context, {builder.getIndexType()},
                                      builder.getI32Type(), pogs);
  std::string text;
  llvm::raw_string_ostream os(text);
  generator.print(os);
  EXPECT_EQ(text, "!zado.generator<!lit.generator<<\"N\": index, +>i32>>");
}

TEST_F(ZADOSignatureSyntaxTest, GeneratorsMatchOnInputsThenOnFunctions) {
  Builder builder(&context);
  auto func = [&](Type result) {
    return FuncType::get(builder.getFunctionType({builder.getI32Type()}, {result}),
                         {0}, 0);
  };
  auto generator = [&](Type input, Type result) {
    return GeneratorType::get(&context, {input}, func(result), {});
  };
  Location loc = UnknownLoc::get(&context);
  std::string message;
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diagnostic) {
    if (message.empty())
      message = diagnostic.str();
    return success();
  });
  Type index = builder.getIndexType(), i32 = builder.getI32Type();
  EXPECT_TRUE(checkGeneratorsMatch(generator(index, i32), generator(index, i32),
                                   "symbol use", loc, "f", loc));
  EXPECT_TRUE(message.empty()) << message;
  EXPECT_FALSE(checkGeneratorsMatch(generator(i32, i32), generator(index, i32),
                                    "symbol use", loc, "f", loc));
  EXPECT_NE(message.find("input parameter"), std::string::npos) << message;
  message.clear();
  EXPECT_FALSE(checkGeneratorsMatch(generator(index, i32),
                                    generator(index, builder.getI64Type()),
                                    "symbol use", loc, "f", loc));
  EXPECT_NE(message.find("result"), std::string::npos) << message;
}

TEST_F(ZADOSignatureSyntaxTest, Errors) {
  struct Case {
    const char *text;
    const char *error;
  } cases[] = {
      {"signature i32", "expected a signature type"},
      {"signature", "expected '<' or '(' to begin a signature"},
      {"generator i32", "expected a generator type"},
      {"generator", "expected '<' to begin a generator"},
      {"signature (i32 frob) -> i32", "expected a valid input convention"},
      {"generator_op <N>", "expected '(' to begin signature"},
      {"decls <\"N\">", "expected valid keyword"},
      {"call [index : N]",
       "callee parameter type must be a func type generator type. Got 'index'"},
      {"witness get : i32 = 5", "expected string"},
      {"declsig <A, *, B, |, C>", "'*' cannot precede '|' in signature"},
      {"declsig <A, +, B, +>", "only one '+' allowed in signature"},
      {"declsig <A -> B>", "expected no result parameters"},
      {"conv frob", "expected convention|variadicness, got: frob"},
      {"conv mut|frob", "expected variadic kind, got: frob"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(roundTrip(c.text),
              std::string("error: custom op 'syntax.case' ") + c.error)
        << c.text;
  // A generator of anything but a function fails the callee form without a
  // message of its own.
  EXPECT_EQ(roundTrip("callee <index>i32"), "");
}

} // namespace
