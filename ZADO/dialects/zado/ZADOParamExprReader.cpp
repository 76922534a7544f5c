//===- ZADOParamExprReader.cpp - Reading parameter expressions ------------===//
//
// The reader of compile-time values: the canonical form the writer chooses
// and a few sugar forms ("neg", "sub", "not", "ne", "gt", "ge", "not_in")
// that it rewrites into canonical operators; then the syntax of bindings,
// whose writer and reader walk one sequence.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOSyntax.h"
#include "ZADO/dialects/zado/ZADOSIMDCasts.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOSignatureElements.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOWalks.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/StringSwitch.h"
#include "mlir/IR/Builders.h"

using namespace mlir;
using namespace V::ZADO;

static Type getScalarBoolType(MLIRContext *context) {
  return SIMDType::getScalarBool(context);
}

//===----------------------------------------------------------------------===//
// Reading parameter expressions
//===----------------------------------------------------------------------===//

namespace {
/// Sugar operators that the reader rewrites into canonical ones.
enum SugarCode : uint32_t {
  // The reader carries these codes in the same uint32_t as the POC opcodes, so they must not
  // overlap any POC value. Their order matters too: isComparisonCode tests Ne through NotIn as one
  // range, so a new non-comparison code must not be placed between them.
  Neg = 129,
  Sub = 130,
  Not = 131,
  Ne = 132,
  Gt = 133,
  Ge = 134,
  NotIn = 135,
  CallForm = 136,
};
} // namespace

// Canonical operator names are tried before the sugar names, so a word known to both would resolve
// to its POC opcode. An unrecognised word is not an error here: it yields CallForm, and
// parseCallForm goes on to match it against the named forms.
static uint32_t classifyKeyword(StringRef keyword) {
  if (std::optional<POC> opcode = symbolizePOC(keyword))
    return static_cast<uint32_t>(*opcode);
  return llvm::StringSwitch<uint32_t>(keyword)
      .Case("neg", Neg)
      .Case("sub", Sub)
      .Case("not", Not)
      .Case("ne", Ne)
      .Case("gt", Gt)
      .Case("ge", Ge)
      .Case("not_in", NotIn)
      .Default(CallForm);
}

// The first range compares raw POC numbers and the second relies on the enum order above, so
// renumbering either enum changes the answer. Neg, Sub and Not lie just below Ne and stay outside.
static bool isComparisonCode(uint32_t code) {
  return (code >= 12 && code <= 15) || (code >= Ne && code <= NotIn);
}

// Reads operands up to, but not including, the closing parenthesis, which the caller consumes. The
// opcode decides the type each operand is read with, because the text of an operand usually does
// not carry it. Operators with a fixed shape get their operand count enforced by the syntax here;
// those in the default branch accept any positive number, and the count is checked later.
static ParseResult parseOperands(AsmParser &parser, uint32_t code,
                                 Type operandType,
                                 SmallVectorImpl<TypedAttr> &operands) {
  MLIRContext *context = parser.getContext();
  auto parseOne = [&](Type type) -> ParseResult {
    TypedAttr value;
    if (parseParamExpr(parser, value, type))
      return failure();
    operands.push_back(value);
    return success();
  };
  auto parseList = [&](Type type) {
    return parser.parseCommaSeparatedList([&] { return parseOne(type); });
  };
  Type stringType = StringType::get(context);
  Type targetType = TargetType::get(context);
  switch (code) {
  // The candidates are flattened behind the tested value: `in(x, [a, b])` gives the operands x, a,
  // b, and `in(x, [])` gives x alone. The tested value and the candidates share one type.
  case uint32_t(POC::in):
  case NotIn:
    if (parseOne(operandType) || parser.parseComma())
      return failure();
    if (succeeded(parser.parseOptionalLSquare())) {
      if (succeeded(parser.parseOptionalRSquare()))
        return success();
      return failure(parseList(operandType) || parser.parseRSquare());
    }
    return success();
  // The condition is read as a scalar bool whatever the annotation says; the annotation, or else
  // the expected type, describes the two alternatives.
  case uint32_t(POC::cond):
    return failure(parseOne(getScalarBoolType(context)) ||
                   parser.parseComma() || parseOne(operandType) ||
                   parser.parseComma() || parseOne(operandType));
  // These operators, like the two groups below, have operand types fixed by the opcode, so an
  // annotation has no influence on how their operands are read.
  case uint32_t(POC::target_has_feature):
  case uint32_t(POC::target_get_field):
    return failure(parseOne(targetType) || parser.parseComma() ||
                   parseOne(stringType));
  case uint32_t(POC::get_env):
  case uint32_t(POC::string_address):
    return parseOne(stringType);
  case uint32_t(POC::get_sizeof):
  case uint32_t(POC::get_alignof):
    return failure(parseOne(TypeType::get(context)) || parser.parseComma() ||
                   parseOne(targetType));
  case uint32_t(POC::apply):
  case uint32_t(POC::apply_result_slot): {
    bool resultSlot = code == uint32_t(POC::apply_result_slot);
    // The operand type here is the type of the callee, not of the result. Without an annotation it
    // falls back to the expected type of the whole expression, so a callee normally needs its
    // `:type` written out.
    auto generator = dyn_cast<FuncTypeGeneratorType>(operandType);
    if (!generator)
      return parser.emitError(
          parser.getCurrentLocation(),
          resultSlot ? "expected a func type generator type for "
                       "'apply_result_slot'"
                     : "expected a func type generator type for 'apply'");
    FuncType funcType = generator.getFuncType();
    ArrayRef<Type> inputs = funcType.getInputs();
    // With three inputs in the callee's function type, `apply_result_slot` reads the callee and
    // two arguments, while `apply` reads the callee and three.
    if (resultSlot) {
      if (inputs.empty())
        return parser.emitError(
            parser.getCurrentLocation(),
            "'apply_result_slot' callee must have at least one result");
      // The last input is the result slot whatever its convention says: the
      // call passes it, so it is never written (as the operator's check
      // expects).
      inputs = inputs.drop_back();
    }
    // The callee becomes operand 0 and the arguments follow in input order. Each input demands its
    // own comma and value, so a missing argument fails in the loop and a surplus one fails at the
    // caller's closing parenthesis.
    if (parseOne(operandType))
      return failure();
    // The inputs sit inside the callee's parameter scope; the arguments are
    // written outside it.
    for (Type input : inputs)
      if (parser.parseComma() ||
          parseOne(ParamDepthShifter(-1).shiftType(input, 0)))
        return failure();
    return success();
  }
  case uint32_t(POC::variadic_ptr_map):
    return failure(parseOne(operandType) || parser.parseComma() ||
                   parseOne(IndexType::get(context)));
  // The second operand is a parameter list whose element type is the type of the first operand, so
  // one annotation is enough for both.
  case uint32_t(POC::data_to_str):
    return failure(parseOne(operandType) || parser.parseComma() ||
                   parseOne(ParamListType::get(context, operandType)));
  default:
    // A list without a delimiter needs at least one element. The empty form, such as `add()`, does
    // not reach this point because parseOperatorForm takes the closing parenthesis first.
    return parseList(operandType);
  }
}

// Starts after the keyword, the opening parenthesis and the optional annotation have been
// consumed. It reads the operands, rewrites sugar to a canonical opcode, verifies, simplifies and
// finally inverts the result where the sugar was a negated comparison.
static ParseResult parseOperatorForm(AsmParser &parser, SMLoc exprLoc,
                                     uint32_t code, Type annotation,
                                     Type expectedType, TypedAttr &result) {
  MLIRContext *context = parser.getContext();
  // A comparison yields a bool, so its expected type says nothing about its operands, and they
  // default to index. Other operators default to the result type: `add(a, b)` expected as T reads
  // a and b as T, while `lt(a, b)` reads them as index.
  Type operandType = annotation ? annotation
                     : isComparisonCode(code) ? Type(IndexType::get(context))
                                              : expectedType;
  SmallVector<TypedAttr, 3> operands;
  // An empty operand list is accepted as syntax. The sugar cases then reject it by their own
  // counts, and for canonical operators the verifier decides.
  if (failed(parser.parseOptionalRParen())) {
    if (parseOperands(parser, code, operandType, operands) ||
        parser.parseRParen())
      return failure();
  }
  bool negate = false;
  switch (code) {
  case Neg: {
    if (operands.size() != 1)
      return parser.emitError(exprLoc, "neg operator expects a single operand");
    // A null result means the operand's type has no minus one to offer. It must be caught before
    // the push, or a null attribute would become an operand of the multiplication.
    TypedAttr minusOne = getMinusOne(operands[0].getType());
    if (!minusOne)
      return parser.emitError(exprLoc, "neg operator expects a single operand");
    // The constant goes last, so `neg(x)` becomes mul(x, -1).
    operands.push_back(minusOne);
    code = uint32_t(POC::mul);
    break;
  }
  case Sub: {
    if (operands.size() != 2)
      return parser.emitError(exprLoc, "sub operator expects two operands");
    // Only the second operand is negated, so `sub(a, b)` becomes add(a, -b) with the operand order
    // kept.
    operands[1] = buildArithmeticNegation(operands[1]);
    code = uint32_t(POC::add);
    break;
  }
  case Not: {
    // Stays false for a wrong operand count as well as for a wrong type, so both mistakes share
    // the one message below.
    bool isBool = false;
    if (operands.size() == 1) {
      Type type = operands[0].getType();
      auto simd = dyn_cast<SIMDType>(type);
      // The SIMD test looks at the element dtype and not at the width.
      isBool = type.isSignlessInteger(1) ||
               (simd && simd.getConstantDType() == DTypeCodes::Bool);
    }
    if (!isBool)
      return parser.emitError(
          exprLoc,
          "not operator returns a single operand of `i1` or `simd<bool>`");
    // This case returns directly, because there is no opcode left to verify or simplify. The
    // result takes its type from the operand, and the expected type is not consulted.
    result = buildLogicalNot(operands[0]);
    return success();
  }
  // Negated comparisons keep their operands in place and invert the answer instead. For example,
  // `gt(3, 2)` evaluates le(3, 2), which is false, and inverts it to true; `ge(2, 2)` evaluates
  // lt(2, 2), also false, and again gives true.
  case Ne: code = uint32_t(POC::eq); negate = true; break;
  case Gt: code = uint32_t(POC::le); negate = true; break;
  case Ge: code = uint32_t(POC::lt); negate = true; break;
  case NotIn: code = uint32_t(POC::in); negate = true; break;
  default: break;
  }
  auto emitError = [&] { return parser.emitError(exprLoc); };
  // The casts to POC rely on each sugar code having been replaced or having returned in the
  // switch, so a new sugar code needs its own case there. Verification precedes simplification so
  // that ill-typed operands in the text become a diagnostic at the expression's start.
  if (failed(ParamOperatorAttr::verify(emitError, static_cast<POC>(code),
                                       operands, expectedType)))
    return failure();
  result = simplifyParamOperator(context, static_cast<POC>(code), operands,
                                 expectedType);
  // The inversion comes after simplification, so a comparison that folded to a constant is
  // inverted as a constant.
  if (negate)
    result = buildLogicalNot(result);
  return success();
}

// Starts just after `keyword(`, and each branch must consume the matching closing parenthesis
// itself. Operators are dispatched from here; the other branches match by name, and a name that
// fits none ends in the error at the bottom.
static ParseResult parseCallForm(AsmParser &parser, SMLoc exprLoc,
                                 StringRef keyword, Type expectedType,
                                 TypedAttr &result) {
  MLIRContext *context = parser.getContext();
  // The builtin casts are matched before the annotation is read, because a `:type` after their
  // parenthesis belongs to the argument and is consumed together with it.
  if (keyword == "from_builtin" || keyword == "to_builtin") {
    TypedAttr arg;
    if (parseParamExprWithOptionalType(parser, arg) || parser.parseRParen())
      return failure();
    bool fromBuiltin = keyword == "from_builtin";
    Type resultType;
    // The result type may follow the closing parenthesis, as in `to_builtin(x) : type`. Otherwise
    // it is derived from the argument's type. The expected type of the context plays no part in
    // this branch.
    if (succeeded(parser.parseOptionalColon())) {
      SMLoc typeLoc = parser.getCurrentLocation();
      if (parseRequiredZADOType(parser, resultType))
        return failure();
      // A written type can be anything, so it is checked here; the cast to SIMDType below would
      // otherwise assert on bad input.
      if (fromBuiltin && !isa<SIMDType>(resultType))
        return parser.emitError(
            typeLoc, "expected a SIMDType for 'from_builtin' result");
    } else {
      resultType = fromBuiltin
                       ? getSIMDEquivalentType(arg.getType())
                       : getBuiltinTypeForSIMD(arg.getType());
      // Null means that the argument's type has no counterpart on the other side.
      if (!resultType)
        return parser.emitError(exprLoc, "cannot infer the result type of '")
               << keyword << "'";
    }
    // Both casts are checked like the operations they stand for, so a bad
    // text is reported rather than built.
    auto emit = [&] { return parser.emitError(exprLoc); };
    if (fromBuiltin) {
      auto simd = cast<SIMDType>(resultType);
      if (failed(checkSIMDBuiltinCompatibility(emit, simd, arg.getType(),
                                               /*simdIsSource=*/false)))
        return failure();
      result = CastFromBuiltinAttr::get(context, arg, simd);
    } else {
      if (failed(CastToBuiltinAttr::verify(emit, arg, resultType)))
        return failure();
      result = CastToBuiltinAttr::get(context, arg, resultType);
    }
    return success();
  }

  Type annotation;
  // Without a colon the annotation stays null. The forms below that test it are then not matched,
  // so `upcast(x)` is reported as an unknown expression.
  FailureOr<bool> annotated = parseOptionalColonType(parser, annotation);
  if (failed(annotated))
    return failure();
  uint32_t code = classifyKeyword(keyword);
  if (code != CallForm)
    return parseOperatorForm(parser, exprLoc, code, annotation, expectedType,
                             result);

  // The annotation is the type of the input and the expected type is the type of the result. Both
  // directions go through the same verifier and differ only in the attribute that is folded.
  if ((keyword == "upcast" || keyword == "downcast") && annotation) {
    TypedAttr input;
    if (parseParamExpr(parser, input, annotation) || parser.parseRParen())
      return failure();
    // A list casts only to a list: checked before folding, which builds the
    // cast at the expected type.
    if (failed(UpcastAttr::verify([&] { return parser.emitError(exprLoc); },
                                  expectedType, input)))
      return failure();
    if (keyword == "upcast")
      result = UpcastAttr::getFolded(expectedType, input);
    else
      result = DowncastAttr::getFolded(expectedType, input);
    return success();
  }
  if (keyword == "bind_params" && annotation) {
    TypedAttr generator;
    SmallVector<TypedAttr> params;
    DenseBoolArrayAttr mask;
    // The annotation has already been consumed, so it is handed over as the generator's type; the
    // body then does not look for another one. The mask stays null unless the body has a `|` part.
    if (parseBindingBody(parser, annotation, generator, params, mask) ||
        parser.parseRParen())
      return failure();
    if (failed(BindParamsAttr::verify(
            [&] { return parser.emitError(exprLoc); }, generator, params,
            mask)))
      return failure();
    result = BindParamsAttr::get(generator, params, mask);
    // The type of a binding follows from the generator and the values instead of being imposed by
    // the context, so the two have to be compared. Types that differ only in sugar count as equal.
    if (!isSameTypeIgnoringSugar(result.getType(), expectedType))
      return parser.emitError(exprLoc,
                              "bind_params result type mismatch: expected ")
             << expectedType << " but inferred " << result.getType();
    return success();
  }
  if (keyword == "conforms_to" && annotation) {
    TypedAttr typeValue;
    SmallVector<SymbolRefAttr> traits;
    if (parseParamExpr(parser, typeValue, annotation) || parser.parseComma() ||
        parser.parseLSquare())
      return failure();
    // The trait list may be empty, written `[]`; the brackets themselves are required.
    if (failed(parser.parseOptionalRSquare())) {
      if (parser.parseCommaSeparatedList([&]() -> ParseResult {
            SymbolRefAttr symbol;
            if (parser.parseCustomAttributeWithFallback(symbol))
              return failure();
            traits.push_back(symbol);
            return success();
          }) ||
          parser.parseRSquare())
        return failure();
    }
    if (parser.parseRParen())
      return failure();
    result = TypeConformsToTraitAttr::get(context, typeValue, traits);
    return success();
  }
  std::optional<SugarKind> sugarKind =
      llvm::StringSwitch<std::optional<SugarKind>>(keyword)
          .Case("sugar_alias", SugarKind::alias)
          .Case("sugar_builtin", SugarKind::aibuiltin)
          .Case("sugar_preserved", SugarKind::preserved)
          .Case("sugar_member_alias", SugarKind::member_alias)
          .Default(std::nullopt);
  // This kind has its own syntax, an owner type, a member name and the expanded value, so it must
  // be handled before the general sugar form. An empty optional compares unequal to the
  // enumerator, so other keywords pass by.
  if (sugarKind == SugarKind::member_alias) {
    Type owner;
    StringAttr member;
    TypedAttr expanded;
    if (parser.parseType(owner) || parser.parseComma() ||
        parser.parseCustomAttributeWithFallback(member) ||
        parser.parseComma() ||
        parseParamExpr(parser, expanded, expectedType) || parser.parseRParen())
      return failure();
    result = SugarAttr::getMemberAlias(owner, member, expanded);
    return success();
  }
  // The sugared and the expanded value are both read with the expected type, since they are two
  // spellings of one value.
  if (sugarKind) {
    TypedAttr sugared, expanded;
    if (parseParamExpr(parser, sugared, expectedType) || parser.parseComma() ||
        parseParamExpr(parser, expanded, expectedType) || parser.parseRParen())
      return failure();
    result = SugarAttr::get(*sugarKind, {}, sugared, expanded);
    return success();
  }
  return parser.emitError(exprLoc, "unknown expression ") << keyword;
}

// Alternatives are tried from the most specific to the most general: the type's own parser, the
// `*` forms, `?`, a keyword, and last a plain attribute. The expected type supplies what the text
// leaves out. Passing skipTypeHook bypasses the type's own parser, which would otherwise re-enter
// itself if it called back with the same type.
ParseResult V::ZADO::parseParamExpr(AsmParser &parser, TypedAttr &result,
                                    Type expectedType, bool skipTypeHook) {
  SMLoc exprLoc = parser.getCurrentLocation();
  MLIRContext *context = parser.getContext();
  // A function type written as an annotation is a bare signature, which a
  // type position reads as a generator without parameters. A function
  // symbol never has a generator type, so before one the annotation is the
  // function type itself.
  if (auto generator = dyn_cast_or_null<GeneratorType>(expectedType)) {
    // The source text is inspected without consuming a token, because the type must be settled
    // before any parsing starts.
    const char *text = exprLoc.getPointer();
    if (generator.getInputParams().empty() && !generator.getPogList() &&
        isa<FuncType>(generator.getResultType()) && text &&
        StringRef(text).starts_with("#zado.func.symbol"))
      expectedType = generator.getResultType();
  }
  if (!skipTypeHook) {
    if (auto hook = dyn_cast<ParameterTypeInterface>(expectedType)) {
      // No value means the type does not claim this text and reading goes on below. A value is
      // final, whether it is success or failure.
      OptionalParseResult parsed = hook.parseParamValue(parser, result);
      if (parsed.has_value())
        return *parsed;
    }
  }
  // The star introduces three forms: `*(1, 2)` is a reference with depth 1 and index 2, `*?` is
  // the unknown value, and `*"name"` refers to a parameter by a quoted name.
  if (succeeded(parser.parseOptionalStar())) {
    if (succeeded(parser.parseOptionalLParen())) {
      uint64_t depth = 0, index = 0;
      if (parser.parseInteger(depth) || parser.parseComma() ||
          parser.parseInteger(index) || parser.parseRParen())
        return failure();
      result = ParamIndexRefAttr::get(context, depth, index, expectedType);
      return success();
    }
    if (succeeded(parser.parseOptionalQuestion())) {
      result = UnknownAttr::get(context, expectedType);
      return success();
    }
    std::string name;
    if (parser.parseString(&name))
      return failure();
    result = ParamDeclRefAttr::getFromString(name, expectedType);
    return success();
  }
  // A bare `?` is an unbound value, distinct from the unknown value `*?` above.
  if (succeeded(parser.parseOptionalQuestion())) {
    result = UnboundAttr::get(context, expectedType);
    return success();
  }
  StringRef keyword;
  if (succeeded(parser.parseOptionalKeyword(&keyword))) {
    // A dtype name is special only where a dtype is expected; elsewhere the same word is an
    // ordinary parameter name.
    if (isa<DTypeType>(expectedType)) {
      if (std::optional<DType> dtype = parseDTypeAfterKeyword(parser, keyword)) {
        result = DTypeConstantAttr::get(context, *dtype);
        return success();
      }
    }
    // The parenthesis alone separates a call form from a reference, so a parameter named `add` can
    // still be written bare as `add`.
    if (succeeded(parser.parseOptionalLParen()))
      return parseCallForm(parser, exprLoc, keyword, expectedType, result);
    result = ParamDeclRefAttr::getFromString(keyword, expectedType);
    return success();
  }
  Attribute attr;
  if (parser.parseAttribute(attr, expectedType))
    return failure();
  // Attributes that carry no type, and so cannot serve as a parameter value, are rejected here.
  result = dyn_cast<TypedAttr>(attr);
  if (!result)
    return parser.emitError(exprLoc, "invalid kind of attribute specified");
  return success();
}

static ParseResult parseWithOptionalType(AsmParser &parser, TypedAttr &result,
                                         Type defaultType) {
  Type type;
  FailureOr<bool> annotated = parseOptionalColonType(parser, type);
  if (failed(annotated))
    return failure();
  return parseParamExpr(parser, result, *annotated ? type : defaultType);
}

ParseResult V::ZADO::parseParamExprs(AsmParser &parser, Type elementType,
                                     SmallVectorImpl<TypedAttr> &elements,
                                     AsmParser::Delimiter delimiter) {
  return parser.parseCommaSeparatedList(delimiter, [&]() -> ParseResult {
    TypedAttr element;
    if (parseParamExpr(parser, element, elementType))
      return failure();
    elements.push_back(element);
    return success();
  });
}

// An expression without an annotation is read as index, so a value of any other type has to be
// written with its `:type` where this reader is used.
ParseResult V::ZADO::parseParamExprWithOptionalType(AsmParser &parser,
                                                    TypedAttr &result) {
  return parseWithOptionalType(parser, result,
                               IndexType::get(parser.getContext()));
}

ParseResult V::ZADO::parseTypeValueExpr(AsmParser &parser, TypedAttr &result) {
  return parseWithOptionalType(parser, result,
                               TypeType::get(parser.getContext()));
}

ParseResult V::ZADO::parseIndexExpr(AsmParser &parser, TypedAttr &result) {
  return parseParamExpr(parser, result, IndexType::get(parser.getContext()));
}
void V::ZADO::printIndexExpr(AsmPrinter &printer, TypedAttr value) {
  printParamExpr(printer, value);
}
ParseResult V::ZADO::parseTargetExpr(AsmParser &parser, TypedAttr &result) {
  return parseParamExpr(parser, result, TargetType::get(parser.getContext()));
}
void V::ZADO::printTargetExpr(AsmPrinter &printer, TypedAttr value) {
  printParamExpr(printer, value);
}
ParseResult V::ZADO::parseStringExpr(AsmParser &parser, TypedAttr &result) {
  return parseParamExpr(parser, result, StringType::get(parser.getContext()));
}
void V::ZADO::printStringExpr(AsmPrinter &printer, TypedAttr value) {
  printParamExpr(printer, value);
}
ParseResult V::ZADO::parseBoolParamExpr(AsmParser &parser, TypedAttr &result) {
  return parseParamExpr(parser, result, getScalarBoolType(parser.getContext()));
}
void V::ZADO::printBoolParamExpr(AsmPrinter &printer, TypedAttr value) {
  printParamExpr(printer, value);
}

// The list is optional: missing brackets and `<>` both succeed and append nothing. Each value is
// read with its own optional annotation, since there is no declaration at hand to take types from.
ParseResult
V::ZADO::parseParamValueList(AsmParser &parser,
                             SmallVectorImpl<TypedAttr> &values) {
  if (failed(parser.parseOptionalLess()))
    return success();
  if (succeeded(parser.parseOptionalGreater()))
    return success();
  if (parser.parseCommaSeparatedList([&]() -> ParseResult {
        TypedAttr value;
        if (parseParamExprWithOptionalType(parser, value))
          return failure();
        values.push_back(value);
        return success();
      }))
    return failure();
  return parser.parseGreater();
}

void V::ZADO::printParamValueList(AsmPrinter &printer,
                                  ArrayRef<TypedAttr> values) {
  // An empty list prints as nothing, which the reader accepts as an empty list.
  if (values.empty())
    return;
  printer << '<';
  llvm::interleaveComma(values, printer, [&](TypedAttr v) {
    printParamExprWithOptionalType(printer, v);
  });
  printer << '>';
}

ParseResult
V::ZADO::parseSymbolAndValues(AsmParser &parser, SymbolRefAttr &symbol,
                              SmallVectorImpl<TypedAttr> &values) {
  if (parser.parseCustomAttributeWithFallback(symbol))
    return failure();
  return parseParamValueList(parser, values);
}

void V::ZADO::printSymbolAndValues(AsmPrinter &printer, SymbolRefAttr symbol,
                                   ArrayRef<TypedAttr> values) {
  printer.printAttribute(symbol);
  printParamValueList(printer, values);
}

// Without `=` the kind is an index expression, which may be a parameter; with `=` it is one of the
// named kinds and becomes an index constant. For `=llvm-opt` the loop joins the pieces `llvm` and
// `opt` back into one name.
ParseResult V::ZADO::parseEmissionKind(AsmParser &parser, TypedAttr &result) {
  if (failed(parser.parseOptionalEqual()))
    return parseIndexExpr(parser, result);
  // The keywords contain '-', which is not part of an MLIR keyword token, so
  // they are read piece by piece.
  std::string keyword;
  StringRef piece;
  if (parser.parseKeyword(&piece))
    return failure();
  keyword = piece.str();
  // Accept the pieces joined by '-' as the lexer delivers them.
  while (true) {
    SMLoc before = parser.getCurrentLocation();
    // The raw character is examined before the token is taken, so a `-` that does not continue the
    // name remains for whoever parses next.
    const char *ptr = before.getPointer();
    if (!ptr || *ptr != '-')
      break;
    // A '-' directly followed by a letter continues the keyword.
    if (!llvm::isAlpha(ptr[1]))
      break;
    if (failed(parser.parseOptionalMinus()))
      break;
    if (parser.parseKeyword(&piece))
      return failure();
    keyword += "-" + piece.str();
  }
  std::optional<EmissionKind> kind = symbolizeEmissionKind(keyword);
  if (!kind)
    return parser.emitError(parser.getCurrentLocation(),
                            "the immediate emission kind must be either "
                            "'=llvm', '=asm', '=llvm-opt', or '=object'");
  // The index type matters: printEmissionKind recognises a named kind by an integer attribute of
  // exactly this type.
  result = IntegerAttr::get(IndexType::get(parser.getContext()),
                            static_cast<int64_t>(*kind));
  return success();
}

void V::ZADO::printEmissionKind(AsmPrinter &printer, TypedAttr value) {
  if (auto integer = dyn_cast<IntegerAttr>(value)) {
    if (isa<IndexType>(integer.getType())) {
      int64_t kind = integer.getValue().getSExtValue();
      // The range check guards the cast to the enum. A constant outside it, such as 9, falls
      // through to the plain expression, which the reader takes back through its path without `=`.
      if (kind >= 0 && kind <= 5) {
        printer << '=' << stringifyEmissionKind(static_cast<EmissionKind>(kind));
        return;
      }
    }
  }
  printParamExpr(printer, value);
}

//===----------------------------------------------------------------------===//
// Bindings
//===----------------------------------------------------------------------===//

namespace {
/// The declared type of each value of a binding body as the value sees it:
/// the generator's input type with the values before it substituted, shifted
/// out of the generator's scope. Printer and parser walk the same sequence,
/// so an annotation is written exactly where the reader needs one.
class BindingBodyTypes {
public:
  // The offset of 1 is the counterpart of the shift by -1 in `outward`: substitution happens
  // inside the generator's scope, and the result is then moved out of it as a whole.
  explicit BindingBodyTypes(MLIRContext *context) : context(context) {
    binder.setDepthOffset(1);
  }

  // Expects `bind` to have been called for every earlier input, in order, and not yet for this
  // one. If the substitution or the shift gives no type, the input type is returned as declared.
  Type declaredType(Type input) {
    Type substituted = binder.substituteType(input, 0);
    Type shifted = substituted ? outward.shiftType(substituted, 0) : Type();
    if (!shifted)
      return input;
    // A parameter type whose value became a type literal is that type.
    if (auto param = dyn_cast<ParamType>(shifted))
      return ParamType::getFromParam(param.getParam());
    return shifted;
  }

  /// Records `value` for the input whose declared type is `declared`; an
  /// open input stands for the next parameter of the residual generator.
  void bind(TypedAttr value, Type declared) {
    // Open inputs are numbered among themselves and not by position: for the values `4, ?, 7, ?`
    // the two open ones get the indices 0 and 1.
    if (isa<UnboundAttr>(value))
      binder.appendPositional(
          ParamIndexRefAttr::get(context, size_t(-1), unbound++, declared));
    else
      binder.appendPositional(value);
  }

private:
  MLIRContext *context;
  ParamBinder binder;
  ParamDepthShifter outward{-1};
  // The number of open inputs seen so far, and so the index of the next one.
  uint64_t unbound = 0;
};
} // namespace

/// The input types of a generator type, looking through parameter sugar.
static ArrayRef<Type> getGeneratorInputs(Type type) {
  // A type that is not a generator once its sugar is removed has no inputs, so the binding reader
  // then accepts no values after it.
  if (auto genType = dyn_cast_or_null<GeneratorType>(
          stripSugarFromParamType(type, /*aliasesOnly=*/false)))
    return genType.getInputParams();
  return {};
}

// Reads the generator, its values and an optional mask. A given generator type means its
// annotation is already consumed; a null one makes this function look for it, with index as the
// default.
ParseResult V::ZADO::parseBindingBody(AsmParser &parser, Type generatorType,
                                      TypedAttr &generator,
                                      SmallVectorImpl<TypedAttr> &params,
                                      DenseBoolArrayAttr &mask) {
  if (!generatorType) {
    FailureOr<bool> annotated = parseOptionalColonType(parser, generatorType);
    if (failed(annotated))
      return failure();
    if (!*annotated)
      generatorType = IndexType::get(parser.getContext());
  }
  if (parseParamExpr(parser, generator, generatorType))
    return failure();
  BindingBodyTypes declaredTypes(parser.getContext());
  // The number of inputs is the upper limit. Fewer values are allowed, as the loop stops at the
  // first missing comma; a surplus comma is left unread for the caller.
  for (Type input : getGeneratorInputs(generatorType)) {
    if (failed(parser.parseOptionalComma()))
      break;
    // Computed before the value is read, since it is the type the value is read with when no
    // annotation is given.
    Type declared = declaredTypes.declaredType(input);
    Type type;
    FailureOr<bool> annotated = parseOptionalColonType(parser, type);
    if (failed(annotated))
      return failure();
    TypedAttr value;
    if (parseParamExpr(parser, value, *annotated ? type : declared))
      return failure();
    params.push_back(value);
    // Must follow each value, because the declared types of later inputs may depend on it. The
    // declared type is recorded even where an annotation replaced it for reading.
    declaredTypes.bind(value, declared);
  }
  // `| "10"` gives the flags true, false. Without the bar the mask keeps whatever the caller
  // passed in.
  if (succeeded(parser.parseOptionalVerticalBar())) {
    std::string bits;
    if (parser.parseString(&bits))
      return failure();
    SmallVector<bool> flags;
    for (char c : bits) {
      if (c != '0' && c != '1')
        return parser.emitError(
            parser.getCurrentLocation(),
            "expected discharged mask to contain only '0' and '1'");
      flags.push_back(c == '1');
    }
    mask = DenseBoolArrayAttr::get(parser.getContext(), flags);
  }
  return success();
}

ParseResult V::ZADO::parseBindParamsBody(AsmParser &parser,
                                         TypedAttr &generator,
                                         SmallVectorImpl<TypedAttr> &params,
                                         DenseBoolArrayAttr &mask) {
  return parseBindingBody(parser, Type(), generator, params, mask);
}

// Must mirror parseBindingBody step by step: the declared types are derived by the same calls in
// the same order, so that an omitted annotation is one the reader can restore.
void V::ZADO::printBindParamsBody(AsmPrinter &printer, TypedAttr generator,
                                  ArrayRef<TypedAttr> params,
                                  DenseBoolArrayAttr mask) {
  printParamExprWithOptionalType(printer, generator);
  ArrayRef<Type> inputs = getGeneratorInputs(generator.getType());
  BindingBodyTypes declaredTypes(generator.getContext());
  for (auto [index, value] : llvm::enumerate(params)) {
    printer << ", ";
    // A value beyond the generator's inputs has no declared type; the null type differs from any
    // real one, so its type is written out.
    Type declared = index < inputs.size()
                        ? declaredTypes.declaredType(inputs[index])
                        : Type();
    Type type = value.getType();
    if (isa<UnboundAttr>(value)) {
      // An open value is written as a bare `?` when it has the declared type, because the reader
      // gives it that type again.
      if (type != declared) {
        printer << ": ";
        printZADOType(printer, type);
        printer << ' ';
      }
    } else if (!isa<IndexType>(type) || type != declared) {
      // Also where an `index` value meets another declared type: the
      // reader would otherwise take the declared type for it.
      printer << ':';
      printZADOType(printer, type);
      printer << ' ';
    }
    printParamExpr(printer, value);
    declaredTypes.bind(value, declared);
  }
  // An empty mask prints like a missing one, so the two read back alike, with no mask.
  if (mask && !mask.empty()) {
    printer << " | \"";
    for (bool bit : mask.asArrayRef())
      printer << (bit ? '1' : '0');
    printer << '"';
  }
}
