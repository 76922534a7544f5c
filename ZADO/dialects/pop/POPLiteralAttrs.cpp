//===- POPLiteralAttrs.cpp - Aggregates, literals and their expressions ---===//
//
// Builders, checks and syntax of the union and array constants, the exact
// literals and the expressions over literals, strings and DType codes. Every
// expression is built through its `get`, which evaluates it when its
// operands are constants of the kind it needs: the text parser, the bytecode
// reader and parameter substitution all go through it.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPAttrSupport.h"
#include "ZADO/dialects/zado/ZADOAttrFamily.h"
#include "ZADO/dialects/pop/POPFolds.h"
#include "ZADO/dialects/pop/POPLiterals.h"

#include "ZADO/dialects/zado/ZADOAttrModels.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"

#include "llvm/ADT/TypeSwitch.h"
#include "llvm/Support/ErrorHandling.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::POP;

#define GET_ATTRDEF_CLASSES
#include "ZADO/dialects/pop/POPLiteralAttrs.cpp.inc"

using LiteralAttrFamily = ::V::ZADO::AttrFamily<
#define GET_ATTRDEF_LIST
#include "ZADO/dialects/pop/POPLiteralAttrs.cpp.inc"
    >;

// The family type is expanded from the generated attribute list, and parseLiteralAttr uses the
// same family, so an attribute added to that list is both registered and parsed without a change
// here.
void V::ZADO::POP::registerLiteralAttrs(POPDialect *dialect) {
  LiteralAttrFamily::addTo(dialect);
}

/// The operand with its sugar wrappers removed.
static TypedAttr desugar(TypedAttr value) {
  // A null operand passes through as null. The callers then use dyn_cast_or_null, so a missing
  // operand counts as "not a constant" and does not crash.
  return value ? stripSugarAttr(value, /*aliasesOnly=*/false) : value;
}

// The comparison and kind-test expressions report this type, and it is also the type of the
// BoolAttr they fold to, so folding never changes the type a user of the expression sees.
static Type getI1(MLIRContext *context) { return IntegerType::get(context, 1); }
// The unsigned flag matters: MLIR treats ui8, si8 and signless i8 as three different types, and
// DTypeFromUI8Attr::verify compares against this exact one.
static Type getUI8(MLIRContext *context) {
  return IntegerType::get(context, 8, IntegerType::Unsigned);
}

/// "<" then the body, then ">".
static ParseResult parseAngled(AsmParser &parser,
                               function_ref<ParseResult()> body) {
  // A failed ParseResult converts to true, so the chain stops at the first failure: the body does
  // not run without "<", and ">" is not looked for after a failed body. The body is a
  // function_ref, which does not own the lambda; it is called before this function returns, so
  // lambdas that capture locals by reference are fine here.
  if (parser.parseLess() || body() || parser.parseGreater())
    return failure();
  return success();
}

//===----------------------------------------------------------------------===//
// Union constants
//===----------------------------------------------------------------------===//

POP_DEFINE_REBUILD(UnionAttr)

/// Whether a union of \p type can hold \p value.
static bool fitsUnion(TypedAttr value, UnionType type) {
  // The null test comes first because the type is read afterwards. A union whose elements are not
  // known yet accepts a value of any type; once they are known, the value's type must be equal to
  // one of them. With elements i32 and f32, an i32 value fits and an index value does not, since
  // nothing is converted.
  return value && (!type.hasKnownElements() ||
                   llvm::is_contained(type.getElementTypes(), value.getType()));
}

// Applies the same test as getIfValid, so the two cannot disagree about what a union may hold.
// This one reports a diagnostic, the other returns null.
LogicalResult UnionAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                                TypedAttr value, UnionType type) {
  if (fitsUnion(value, type))
    return success();
  return emitError() << "value type " << value.getType()
                     << " is not a union element type of " << type;
}

// For callers that want to try a value without raising a diagnostic: a value that does not fit, or
// a null one, gives a null attribute, so the result must be tested before use.
UnionAttr UnionAttr::getIfValid(MLIRContext *context, TypedAttr value, UnionType type) {
  return fitsUnion(value, type) ? get(context, value, type) : UnionAttr();
}

Attribute UnionAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  // The union type is not part of the angled body and arrives as `type`, which may be null, hence
  // isa_and_nonnull. The cast at the end of this function relies on this check having turned away
  // every other type.
  if (failed(checkTrailingType(parser, loc, type, isa_and_nonnull<UnionType>(type))))
    return {};
  TypedAttr value;
  // The value may carry its own type here, because a union with several elements does not tell
  // which of them the value has.
  if (parseAngled(parser, [&] { return parseParamExprWithOptionalType(parser, value); }))
    return {};
  // getChecked runs verify and reports a misfit as a parse error at the start of the attribute;
  // plain get would treat the same misfit as a broken precondition.
  return getChecked(errorAt(parser, loc), parser.getContext(), value,
                    cast<UnionType>(type));
}

// The union type is left out of the body. It has to follow the attribute in the text, since parse
// takes it from there.
void UnionAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printParamExprWithOptionalType(printer, getValue());
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Array constants
//===----------------------------------------------------------------------===//

POP_DEFINE_REBUILD(POP::ArrayAttr)

LogicalResult POP::ArrayAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                                ArrayRef<TypedAttr> value, ArrayType type) {
  // A size that is still a parameter gives no number to compare with the element count, so such an
  // array type cannot have a constant at all.
  std::optional<int64_t> size = type.getConstantSize();
  if (!size)
    return emitError() << "array attribute expected a concrete size";
  // The count must match exactly, with no padding or truncation: a type of size 3 with two values
  // fails with "requires 3 elements but value has 2". Size 0 with no values passes.
  if (*size != int64_t(value.size()))
    return emitError() << "array attribute type requires " << *size
                       << " elements but value has " << uint64_t(value.size());
  // Stops at the first element of the wrong type. The index in the message counts from zero.
  for (auto [index, element] : llvm::enumerate(value))
    if (element.getType() != type.getElementType())
      return emitError() << "array element #" << uint64_t(index) << " has type "
                         << element.getType() << " but expected "
                         << type.getElementType();
  return success();
}

// Makes the same checks as verify but answers with a null attribute and no diagnostic. Keep the
// two in step: a rule added to verify alone would let this method call get with values that verify
// rejects.
POP::ArrayAttr POP::ArrayAttr::getIfValid(MLIRContext *context,
                                          ArrayRef<TypedAttr> value, ArrayType type) {
  std::optional<int64_t> size = type.getConstantSize();
  if (!size || *size != int64_t(value.size()) ||
      llvm::any_of(value, [&](TypedAttr element) {
        // A null element also makes the array invalid; it is tested before its type is read. For
        // an empty array any_of is false, so the size check alone decides.
        return !element || element.getType() != type.getElementType();
      }))
    return {};
  return get(context, value, type);
}

// One element that still depends on a parameter makes the whole array non-concrete. An empty array
// is concrete, because all_of holds for an empty range.
bool POP::ArrayAttr::isConcrete() const {
  return llvm::all_of(getValue(), [](TypedAttr element) {
    return isConcreteParameterValue(element);
  });
}

Attribute POP::ArrayAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  if (failed(checkTrailingType(parser, loc, type, isa_and_nonnull<ArrayType>(type))))
    return {};
  auto arrayType = cast<ArrayType>(type);
  SmallVector<TypedAttr> elements;
  // The elements are parsed against the array's element type, which is why the type check and the
  // cast must come first. Their number is not checked here; a wrong count is caught by verify
  // through getChecked below.
  if (parseParamExprs(parser, arrayType.getElementType(), elements,
                      AsmParser::Delimiter::LessGreater))
    return {};
  return getChecked(errorAt(parser, loc), parser.getContext(), elements,
                    arrayType);
}

void POP::ArrayAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printParamExprs(printer, getValue());
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Integer literals
//===----------------------------------------------------------------------===//

Type IntLiteralAttr::getType() const { return IntLiteralType::get(getContext()); }

// MLIR uniques attributes by their stored contents, so one number kept at different widths could
// end up as different attributes. The parser and the folds here that yield an integer literal
// therefore build it through this method rather than through get.
IntLiteralAttr IntLiteralAttr::getMinimal(MLIRContext *context,
                                          const llvm::APInt &value) {
  return get(context, ::V::toMinimalWidth(value));
}

// The literal holds a plain number and no operand that could refer to a parameter.
bool IntLiteralAttr::isConcrete() const { return true; }

Attribute IntLiteralAttr::parse(AsmParser &parser, Type) {
  llvm::APInt value;
  // Reading into an APInt keeps as many bits as the text needs, so a literal beyond 64 bits is not
  // cut. A leading minus sign is accepted, which print relies on.
  if (parseAngled(parser, [&] { return parser.parseInteger(value); }))
    return {};
  return getMinimal(parser.getContext(), value);
}

void IntLiteralAttr::print(AsmPrinter &printer) const {
  printer << '<';
  // The stored bits are signed. Eight bits all set must print as -1, not 255, or the text would
  // read back as another number.
  getValue().print(printer.getStream(), /*isSigned=*/true);
  printer << '>';
}

/// The literal conversion's failure text, kept for the question why the
/// attribute is not concrete; it only exists when the conversion failed.
static ::V::ErrorOrSuccess conversionFailure(::V::ErrorOr<TypedAttr> result) {
  // The conversion attributes run the same converter on the same input and type in their get, and
  // an attribute is built there only if it failed. Success at this point means that rule was
  // broken, so the process stops rather than reporting a reason that does not exist.
  if (result.hasValue())
    llvm::report_fatal_error("must hold an error");
  return result.takeError();
}

POP_DEFINE_REBUILD(IntLiteralConvertAttr)

TypedAttr IntLiteralConvertAttr::get(MLIRContext *context, Type type,
                                     TypedAttr input) {
  ::V::ErrorOr<TypedAttr> converted = convertIntLiteral(input, type);
  // The result may be any typed constant, so callers must not assume they get an
  // IntLiteralConvertAttr back. When the conversion fails, its error is dropped here and the
  // expression is kept; substitution can call get again once the input is known.
  if (converted.hasValue())
    return converted.get();
  return Base::get(context, type, input);
}

::V::ErrorOrSuccess IntLiteralConvertAttr::diagnoseNonConcrete() const {
  // The failure text is not stored in the attribute. The conversion is run again to obtain it,
  // which gives the same answer because it depends on the input and type alone.
  return conversionFailure(convertIntLiteral(getInput(), getType()));
}

Attribute IntLiteralConvertAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  // The constant true means that no particular class of target type is demanded here, unlike the
  // union and array parsers, which test for their own type.
  if (failed(checkTrailingType(parser, loc, type, true)))
    return {};
  TypedAttr input;
  Type literalType = IntLiteralType::get(parser.getContext());
  // The trailing type is that of the result, so the input has to be given the integer literal type
  // explicitly.
  if (parseAngled(parser, [&] { return parseParamExpr(parser, input, literalType); }))
    return {};
  return get(parser.getContext(), type, input);
}

void IntLiteralConvertAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printParamExpr(printer, getInput());
  printer << '>';
}

POP_DEFINE_REBUILD(IntLiteralBinAttr)

Type IntLiteralBinAttr::getType() const { return IntLiteralType::get(getContext()); }

/// The operands of a literal operation when both are literals of `LiteralT`.
template <typename LiteralT>
static std::optional<std::pair<LiteralT, LiteralT>> literalOperands(TypedAttr lhs,
                                                                    TypedAttr rhs) {
  // Sugar is removed before the match, so a literal behind an alias still folds, and the pair
  // returned holds the bare literals. One operand of another kind, or a null one, gives nullopt;
  // there is no partial folding.
  auto a = dyn_cast_or_null<LiteralT>(desugar(lhs));
  auto b = dyn_cast_or_null<LiteralT>(desugar(rhs));
  if (!a || !b)
    return std::nullopt;
  return std::make_pair(a, b);
}

// The operation comes last in this parameter list, while the comparison attributes take their
// predicate first.
TypedAttr IntLiteralBinAttr::get(MLIRContext *context, TypedAttr lhs,
                                 TypedAttr rhs, IntLiteralBinKindAttr oper) {
  // Two conditions must hold to fold: both operands are literals and the evaluator returns a
  // value. An IntLiteralBinAttr can therefore exist with two literal operands, so an unevaluated
  // one does not prove that an operand is symbolic. diagnoseNonConcrete tells the two cases apart.
  if (auto operands = literalOperands<IntLiteralAttr>(lhs, rhs))
    if (std::optional<llvm::APInt> value =
            evaluateIntLiteralBin(oper.getValue(), operands->first.getValue(),
                                  operands->second.getValue()))
      return IntLiteralAttr::getMinimal(context, *value);
  return Base::get(context, lhs, rhs, oper);
}

::V::ErrorOrSuccess IntLiteralBinAttr::diagnoseNonConcrete() const {
  // Literal operands that did not fold: the result was too wide.
  if (literalOperands<IntLiteralAttr>(getLhs(), getRhs()))
    return ::V::ErrorOrSuccess(llvm::Twine("integer literal result exceeds ") +
                               llvm::Twine(kMaxIntLiteralBits) + " bits");
  // Success here does not mean that the expression is concrete. It means that this node adds no
  // reason of its own, as at least one operand is not a literal yet.
  return ::V::ErrorOrSuccess::success();
}

Attribute IntLiteralBinAttr::parse(AsmParser &parser, Type) {
  SMLoc loc = parser.getCurrentLocation();
  IntLiteralBinKindAttr oper;
  TypedAttr lhs, rhs;
  constexpr StringLiteral name = "POP_IntLiteralBinAttr";
  if (parseAngled(parser, [&]() -> ParseResult {
        // The chain of ParseResult values joined by || becomes a bool, which failure() turns back
        // into a ParseResult for parseAngled.
        return failure(
            parseEnumParam(parser, oper, name, "oper", "IntLiteralBinKindAttr") ||
            parseTypedAttrParam(parser, lhs, name, "lhs") || parser.parseComma() ||
            parseTypedAttrParam(parser, rhs, name, "rhs"));
      }))
    return {};
  // get keeps an expression whose result is too wide without any message, so the parser has to
  // look at what came back. If it is still a binary expression with two literal operands, the text
  // is rejected at its start; one with a symbolic operand gives no error and is returned as it
  // stands.
  TypedAttr result = get(parser.getContext(), lhs, rhs, oper);
  if (auto unevaluated = dyn_cast<IntLiteralBinAttr>(result)) {
    ::V::ErrorOrSuccess reason = unevaluated.diagnoseNonConcrete();
    if (reason.isError()) {
      parser.emitError(loc) << reason.getMessage();
      return {};
    }
  }
  return result;
}

void IntLiteralBinAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printEnumKeyword(printer, getOper());
  printer << ' ';
  // The operands are written as full attributes to match parseTypedAttrParam in parse. The
  // comparisons and float operations use the shorter expression syntax instead, so
  // printKeywordAndOperands is no substitute here.
  printer.printAttribute(getLhs());
  printer << ", ";
  printer.printAttribute(getRhs());
  printer << '>';
}

POP_DEFINE_REBUILD(IntLiteralCmpAttr)

Type IntLiteralCmpAttr::getType() const { return getI1(getContext()); }

TypedAttr IntLiteralCmpAttr::get(MLIRContext *context, IntLiteralCmpPredAttr pred,
                                 TypedAttr lhs, TypedAttr rhs) {
  // Unlike the arithmetic, a comparison of two literals yields a plain bool and cannot fail, so an
  // unevaluated comparison has at least one operand that is not a literal.
  if (auto operands = literalOperands<IntLiteralAttr>(lhs, rhs))
    return BoolAttr::get(context,
                         evaluateIntLiteralCmp(pred.getValue(),
                                               operands->first.getValue(),
                                               operands->second.getValue()));
  return Base::get(context, pred, lhs, rhs);
}

/// "<" keyword expression "," expression ">": the comparisons and the
/// float operations, whose operands are expressions of `operandType`.
template <typename EnumAttrT>
static ParseResult parseKeywordAndOperands(AsmParser &parser, EnumAttrT &keyword,
                                           TypedAttr &lhs, TypedAttr &rhs,
                                           Type operandType, StringRef attrName,
                                           StringRef param, StringRef kind) {
  return parseAngled(parser, [&]() -> ParseResult {
    // Both operands are parsed with the operand type given by the caller, so the text does not
    // need to spell it. It is the type of the operands, not of the result: a comparison passes the
    // literal type although it yields i1.
    return failure(parseEnumParam(parser, keyword, attrName, param, kind) ||
                   parseParamExpr(parser, lhs, operandType) ||
                   parser.parseComma() ||
                   parseParamExpr(parser, rhs, operandType));
  });
}

// Writes exactly what parseKeywordAndOperands reads: the keyword, a space, and two expressions
// with a comma between them. Change both together, for they serve the integer comparison and both
// float forms.
static void printKeywordAndOperands(AsmPrinter &printer, Attribute keyword,
                                    TypedAttr lhs, TypedAttr rhs) {
  printer << '<';
  printEnumKeyword(printer, keyword);
  printer << ' ';
  printParamExpr(printer, lhs);
  printer << ", ";
  printParamExpr(printer, rhs);
  printer << '>';
}

Attribute IntLiteralCmpAttr::parse(AsmParser &parser, Type) {
  IntLiteralCmpPredAttr pred;
  TypedAttr lhs, rhs;
  if (parseKeywordAndOperands(parser, pred, lhs, rhs,
                              IntLiteralType::get(parser.getContext()),
                              "POP_IntLiteralCmpAttr", "pred",
                              "IntLiteralCmpPredAttr"))
    return {};
  // The parsed text goes through get as well, so a comparison written with two literals comes back
  // as a bool constant and not as this attribute.
  return get(parser.getContext(), pred, lhs, rhs);
}

void IntLiteralCmpAttr::print(AsmPrinter &printer) const {
  printKeywordAndOperands(printer, getPred(), getLhs(), getRhs());
}

//===----------------------------------------------------------------------===//
// Float literals
//===----------------------------------------------------------------------===//

POP_DEFINE_REBUILD(FloatLiteralAttr)

Type FloatLiteralAttr::getType() const {
  return FloatLiteralType::get(getContext());
}

// The other two overloads end here, so this is the one place that keeps kind and value consistent.
// Since attributes are uniqued by contents, dropping the value of a special kind also makes all
// literals of that kind one attribute: a special kind passed with 1|2 equals the same kind passed
// with nothing.
FloatLiteralAttr FloatLiteralAttr::get(MLIRContext *context,
                                       FloatLiteralSpecialValuesAttr kind,
                                       std::optional<::V::Rational> value) {
  // Only a normal literal carries a value, and it always does (a normal
  // literal written without one is zero).
  if (kind.getValue() != FloatLiteralSpecialValues::normal)
    value.reset();
  else if (!value)
    value = ::V::Rational();
  return Base::get(context, kind, std::move(value));
}

// Meant for a kind without a number. Called with the normal kind it yields zero, because the
// overload above fills in the missing value.
FloatLiteralAttr FloatLiteralAttr::get(MLIRContext *context,
                                       FloatLiteralSpecialValues kind) {
  return get(context, FloatLiteralSpecialValuesAttr::get(context, kind),
             std::nullopt);
}

FloatLiteralAttr FloatLiteralAttr::get(MLIRContext *context, ::V::Rational value) {
  return get(context,
             FloatLiteralSpecialValuesAttr::get(context,
                                                FloatLiteralSpecialValues::normal),
             std::move(value));
}

FloatLiteralSpecialValues FloatLiteralAttr::getKindValue() const {
  return getKind().getValue();
}

bool FloatLiteralAttr::isConcrete() const { return true; }

Attribute FloatLiteralAttr::parse(AsmParser &parser, Type) {
  MLIRContext *context = parser.getContext();
  if (parser.parseLess()) {
    parser.emitError(parser.getCurrentLocation(), "expected '<' character");
    return {};
  }
  FloatLiteralAttr result;
  llvm::APInt numerator;
  // Tells the two spellings apart: a number starts a fraction such as 3|2, anything else is taken
  // as a kind keyword. An empty result means that no integer was found there; a result that holds
  // a failure means that one was started but could not be read.
  OptionalParseResult hasNumerator = parser.parseOptionalInteger(numerator);
  if (hasNumerator.has_value()) {
    if (failed(*hasNumerator))
      return {};
    auto noPipe = [&] {
      parser.emitError(parser.getCurrentLocation(),
                       "expected rational number with pipe in parens");
    };
    // The pipe is required even for whole numbers: <3> is an error and three is written <3|1>. The
    // same message serves a missing pipe and a missing denominator.
    if (parser.parseVerticalBar()) {
      noPipe();
      return {};
    }
    llvm::APInt denominator;
    if (parser.parseInteger(denominator)) {
      noPipe();
      return {};
    }
    // A zero denominator has to be stopped before the Rational is built, as the fraction would
    // have no value.
    if (denominator.isZero()) {
      parser.emitError(parser.getCurrentLocation(),
                       "expected rational number with non-zero denominator");
      return {};
    }
    result = get(context, ::V::Rational(numerator, denominator));
  } else {
    FloatLiteralSpecialValuesAttr kind;
    if (failed(parser.parseCustomAttributeWithFallback(kind))) {
      parser.emitError(parser.getCurrentLocation(),
                       "expected FloatLiteralSpecialValueAttr");
      return {};
    }
    // A normal kind written as a keyword comes without a number; get then turns it into zero.
    result = get(context, kind, std::nullopt);
  }
  if (parser.parseGreater()) {
    parser.emitError(parser.getCurrentLocation(), "expected '>' character");
    return {};
  }
  return result;
}

void FloatLiteralAttr::print(AsmPrinter &printer) const {
  printer << '<';
  // Since get always gives a normal literal a value, the second test mainly guards the
  // dereferences below. Zero made from the bare keyword therefore prints as a fraction, not as the
  // keyword.
  if (getKindValue() != FloatLiteralSpecialValues::normal || !getValue()) {
    printEnumKeyword(printer, getKind());
  } else {
    // Numerator and denominator are printed as signed integers around the pipe, the form that
    // parse reads back, so the value makes the round trip without decimal rounding.
    getValue()->getNumerator().print(printer.getStream(), /*isSigned=*/true);
    printer << '|';
    getValue()->getDenominator().print(printer.getStream(), /*isSigned=*/true);
  }
  printer << '>';
}

POP_DEFINE_REBUILD(FloatLiteralIsaAttr)

Type FloatLiteralIsaAttr::getType() const { return getI1(getContext()); }

TypedAttr FloatLiteralIsaAttr::get(MLIRContext *context,
                                   FloatLiteralSpecialValuesAttr kind,
                                   TypedAttr input) {
  // The kinds are uniqued attributes of one context, so comparing the handles is enough. Asking
  // for the normal kind is true for any literal that carries a number, zero included.
  if (auto literal = dyn_cast_or_null<FloatLiteralAttr>(desugar(input)))
    return BoolAttr::get(context, literal.getKind() == kind);
  return Base::get(context, kind, input);
}

Attribute FloatLiteralIsaAttr::parse(AsmParser &parser, Type) {
  FloatLiteralSpecialValuesAttr kind;
  TypedAttr input;
  if (parseAngled(parser, [&]() -> ParseResult {
        return failure(
            parseEnumParam(parser, kind, "POP_FloatLiteralIsaAttr", "kind",
                           "FloatLiteralSpecialValuesAttr") ||
            parseParamExpr(parser, input, FloatLiteralType::get(parser.getContext())));
      }))
    return {};
  return get(parser.getContext(), kind, input);
}

void FloatLiteralIsaAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printEnumKeyword(printer, getKind());
  printer << ' ';
  printParamExpr(printer, getInput());
  printer << '>';
}

POP_DEFINE_REBUILD(FloatLiteralConvertAttr)

TypedAttr FloatLiteralConvertAttr::get(MLIRContext *context, Type type,
                                       TypedAttr input) {
  ::V::ErrorOr<TypedAttr> converted = convertFloatLiteral(input, type);
  // Follows the integer conversion: a failure keeps the expression, and diagnoseNonConcrete
  // repeats the conversion to recover the text of the error.
  if (converted.hasValue())
    return converted.get();
  return Base::get(context, type, input);
}

::V::ErrorOrSuccess FloatLiteralConvertAttr::diagnoseNonConcrete() const {
  return conversionFailure(convertFloatLiteral(getInput(), getType()));
}

Attribute FloatLiteralConvertAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  if (failed(checkTrailingType(parser, loc, type, true)))
    return {};
  TypedAttr input;
  Type literalType = FloatLiteralType::get(parser.getContext());
  // The input is read as a float literal expression, whatever the trailing result type is.
  if (parseAngled(parser, [&] { return parseParamExpr(parser, input, literalType); }))
    return {};
  return get(parser.getContext(), type, input);
}

void FloatLiteralConvertAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printParamExpr(printer, getInput());
  printer << '>';
}

POP_DEFINE_REBUILD(IntToFloatLiteralAttr)

Type IntToFloatLiteralAttr::getType() const {
  return FloatLiteralType::get(getContext());
}

TypedAttr IntToFloatLiteralAttr::get(MLIRContext *context, TypedAttr input) {
  // The integer becomes a rational, not a binary floating point number, so a literal with hundreds
  // of bits is carried over without rounding.
  if (auto literal = dyn_cast_or_null<IntLiteralAttr>(desugar(input)))
    return FloatLiteralAttr::get(context, ::V::Rational(literal.getValue()));
  return Base::get(context, input);
}

/// "<" an expression of the literal type ">".
template <typename AttrT>
static Attribute parseLiteralInput(AsmParser &parser, Type literalType) {
  // Serves the one-operand expressions, whose get takes a context and an input. The return type is
  // a plain Attribute because get may fold to a constant of another class.
  TypedAttr input;
  if (parseAngled(parser, [&] { return parseParamExpr(parser, input, literalType); }))
    return {};
  return AttrT::get(parser.getContext(), input);
}

static void printAngledExpr(AsmPrinter &printer, TypedAttr value) {
  printer << '<';
  printParamExpr(printer, value);
  printer << '>';
}

Attribute IntToFloatLiteralAttr::parse(AsmParser &parser, Type) {
  return parseLiteralInput<IntToFloatLiteralAttr>(
      parser, IntLiteralType::get(parser.getContext()));
}

void IntToFloatLiteralAttr::print(AsmPrinter &printer) const {
  printAngledExpr(printer, getInput());
}

POP_DEFINE_REBUILD(FloatToIntLiteralAttr)

Type FloatToIntLiteralAttr::getType() const {
  return IntLiteralType::get(getContext());
}

TypedAttr FloatToIntLiteralAttr::get(MLIRContext *context, TypedAttr input) {
  // The literal is unwrapped once and tested in two steps, since a special kind must not reach the
  // division below: it has no numerator or denominator.
  auto literal = dyn_cast_or_null<FloatLiteralAttr>(desugar(input));
  if (!literal)
    return Base::get(context, input);
  // A literal without a number becomes integer zero instead of staying unevaluated. Every float
  // literal thus folds, and the attribute remains only for symbolic input.
  if (literal.getKindValue() != FloatLiteralSpecialValues::normal ||
      !literal.getValue())
    return IntLiteralAttr::getMinimal(context, llvm::APInt(1, 0));
  ::V::Rational value = *literal.getValue();
  // The fraction is dropped by an integer division: 7|2 gives 3. How a negative quotient rounds is
  // decided by wideIntDiv, so a change there also changes the constants made here. The quotient is
  // narrowed again by getMinimal.
  return IntLiteralAttr::getMinimal(
      context, ::V::wideIntDiv(value.getNumerator(), value.getDenominator()));
}

Attribute FloatToIntLiteralAttr::parse(AsmParser &parser, Type) {
  return parseLiteralInput<FloatToIntLiteralAttr>(
      parser, FloatLiteralType::get(parser.getContext()));
}

void FloatToIntLiteralAttr::print(AsmPrinter &printer) const {
  printAngledExpr(printer, getInput());
}

POP_DEFINE_REBUILD(FloatLiteralBinAttr)

Type FloatLiteralBinAttr::getType() const {
  return FloatLiteralType::get(getContext());
}

TypedAttr FloatLiteralBinAttr::get(MLIRContext *context, TypedAttr lhs,
                                   TypedAttr rhs, FloatLiteralBinKindAttr oper) {
  // FloatLiteralValue carries the kind along with the number, so special kinds go through the
  // evaluator too. There is no failure path as in the integer form: two literals always fold, and
  // no width check follows in parse.
  if (auto operands = literalOperands<FloatLiteralAttr>(lhs, rhs))
    return evaluateFloatLiteralBin(oper.getValue(),
                                   FloatLiteralValue::of(operands->first),
                                   FloatLiteralValue::of(operands->second))
        .toAttr(context);
  return Base::get(context, lhs, rhs, oper);
}

Attribute FloatLiteralBinAttr::parse(AsmParser &parser, Type) {
  FloatLiteralBinKindAttr oper;
  TypedAttr lhs, rhs;
  if (parseKeywordAndOperands(parser, oper, lhs, rhs,
                              FloatLiteralType::get(parser.getContext()),
                              "POP_FloatLiteralBinAttr", "oper",
                              "FloatLiteralBinKindAttr"))
    return {};
  return get(parser.getContext(), lhs, rhs, oper);
}

void FloatLiteralBinAttr::print(AsmPrinter &printer) const {
  printKeywordAndOperands(printer, getOper(), getLhs(), getRhs());
}

POP_DEFINE_REBUILD(FloatLiteralCmpAttr)

Type FloatLiteralCmpAttr::getType() const { return getI1(getContext()); }

TypedAttr FloatLiteralCmpAttr::get(MLIRContext *context,
                                   FloatLiteralCmpPredAttr pred, TypedAttr lhs,
                                   TypedAttr rhs) {
  // The literals are compared as values and not as attributes, because the evaluator has to see
  // the kind as well as the number.
  if (auto operands = literalOperands<FloatLiteralAttr>(lhs, rhs))
    return BoolAttr::get(context,
                         evaluateFloatLiteralCmp(pred.getValue(),
                                                 FloatLiteralValue::of(operands->first),
                                                 FloatLiteralValue::of(operands->second)));
  return Base::get(context, pred, lhs, rhs);
}

Attribute FloatLiteralCmpAttr::parse(AsmParser &parser, Type) {
  FloatLiteralCmpPredAttr pred;
  TypedAttr lhs, rhs;
  if (parseKeywordAndOperands(parser, pred, lhs, rhs,
                              FloatLiteralType::get(parser.getContext()),
                              "POP_FloatLiteralCmpAttr", "pred",
                              "FloatLiteralCmpPredAttr"))
    return {};
  return get(parser.getContext(), pred, lhs, rhs);
}

void FloatLiteralCmpAttr::print(AsmPrinter &printer) const {
  printKeywordAndOperands(printer, getPred(), getLhs(), getRhs());
}

//===----------------------------------------------------------------------===//
// Strings
//===----------------------------------------------------------------------===//

POP_DEFINE_REBUILD(StringSizeAttr)

Type StringSizeAttr::getType() const { return IndexType::get(getContext()); }

TypedAttr StringSizeAttr::get(MLIRContext *context, TypedAttr str) {
  // The size is counted in bytes, not characters, so a letter that takes two bytes in UTF-8 counts
  // as 2. The empty string gives 0. The constant has index type, the same as getType reports for
  // the unevaluated form.
  if (auto string = dyn_cast_or_null<StringAttr>(str))
    return IntegerAttr::get(IndexType::get(context), string.size());
  return Base::get(context, str);
}

Attribute StringSizeAttr::parse(AsmParser &parser, Type) {
  return parseLiteralInput<StringSizeAttr>(parser,
                                           StringType::get(parser.getContext()));
}

void StringSizeAttr::print(AsmPrinter &printer) const {
  printAngledExpr(printer, getStr());
}

POP_DEFINE_REBUILD(StringConcatAttr)

Type StringConcatAttr::getType() const { return StringType::get(getContext()); }

TypedAttr StringConcatAttr::get(MLIRContext *context, TypedAttr lhs,
                                TypedAttr rhs) {
  auto left = dyn_cast_or_null<StringAttr>(lhs);
  auto right = dyn_cast_or_null<StringAttr>(rhs);
  // Both sides must be constant; with one symbolic side the whole expression is kept. The sum of
  // the two values is a Twine that refers to temporaries, so it must be consumed in this same
  // statement. The type is passed explicitly because a StringAttr made from text alone would get
  // the none type.
  if (left && right)
    return StringAttr::get(left.getValue() + right.getValue(), left.getType());
  return Base::get(context, lhs, rhs);
}

Attribute StringConcatAttr::parse(AsmParser &parser, Type) {
  Type stringType = StringType::get(parser.getContext());
  TypedAttr lhs, rhs;
  if (parseAngled(parser, [&]() -> ParseResult {
        // Both operands are read as string expressions, and the comma is required because there is
        // no keyword to set the form apart.
        return failure(parseParamExpr(parser, lhs, stringType) ||
                       parser.parseComma() ||
                       parseParamExpr(parser, rhs, stringType));
      }))
    return {};
  return get(parser.getContext(), lhs, rhs);
}

void StringConcatAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printParamExpr(printer, getLhs());
  printer << ", ";
  printParamExpr(printer, getRhs());
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Casts and DType codes
//===----------------------------------------------------------------------===//

POP_DEFINE_REBUILD(CastAttr)

LogicalResult CastAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                               TypedAttr arg, Type type) {
  // Scalars are refused on either side. The check looks at the class of the two types alone and
  // does not compare their sizes or element types.
  if (!isa<SIMDType>(arg.getType()) || !isa<SIMDType>(type))
    return emitError()
           << "Invalid cast operands: input and output must be SIMD types";
  return success();
}

TypedAttr CastAttr::get(MLIRContext *context, TypedAttr arg, Type type) {
  // A null result means that the cast could not be evaluated here, and it then stays as an
  // expression. The source type is read from the operand itself.
  if (auto folded = dyn_cast_or_null<TypedAttr>(
          castSIMDConstant(arg, type, arg.getType(), std::nullopt)))
    return folded;
  return Base::get(context, arg, type);
}

std::optional<TypedAttr> CastAttr::evaluate(ParamEvalContext &) const {
  // Only the evaluator's own hook evaluates a cast, with its target.
  return std::nullopt;
}

/// "<" a full typed attribute ">", the body of the cast and of the code to
/// DType conversion.
static ParseResult parseAngledTypedAttr(AsmParser &parser, TypedAttr &result,
                                        StringRef attrName, StringRef param) {
  // The operand is written with its full type because nothing else in the text gives it: the
  // trailing type of a cast is the type of the result.
  return parseAngled(parser, [&] {
    return parseTypedAttrParam(parser, result, attrName, param);
  });
}

static void printAngledTypedAttr(AsmPrinter &printer, TypedAttr value) {
  printer << '<';
  printer.printAttribute(value);
  printer << '>';
}

Attribute CastAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  if (failed(checkTrailingType(parser, loc, type, true)))
    return {};
  TypedAttr arg;
  // get may fold straight away and return a constant without a cast ever being built, so the
  // operands are verified by hand first. The order matters: the trailing type has been checked
  // above and the operand is parsed before verify looks at either.
  if (parseAngledTypedAttr(parser, arg, "POP_CastAttr", "arg") ||
      failed(verify(errorAt(parser, loc), arg, type)))
    return {};
  return get(parser.getContext(), arg, type);
}

void CastAttr::print(AsmPrinter &printer) const {
  printAngledTypedAttr(printer, getArg());
}

POP_DEFINE_REBUILD(DTypeToUI8Attr)

Type DTypeToUI8Attr::getType() const { return getUI8(getContext()); }

LogicalResult DTypeToUI8Attr::verify(function_ref<InFlightDiagnostic()> emitError,
                                     TypedAttr value) {
  if (!isa<DTypeType>(value.getType()))
    return emitError() << "DType type " << value.getType() << " is invalid";
  return success();
}

TypedAttr DTypeToUI8Attr::get(MLIRContext *context, TypedAttr value) {
  // The constant is the code stored in the DType, taken as it is and typed ui8 like the
  // unevaluated form. Together with DTypeFromUI8Attr this lets a DType travel as a byte and back.
  if (auto dtype = dyn_cast_or_null<DTypeConstantAttr>(value))
    return IntegerAttr::get(getUI8(context), dtype.getDType().code);
  return Base::get(context, value);
}

Attribute DTypeToUI8Attr::parse(AsmParser &parser, Type) {
  SMLoc loc = parser.getCurrentLocation();
  TypedAttr value;
  // Short-circuiting keeps verify from reading the type of an operand that failed to parse.
  if (parseAngled(parser, [&] { return parseDTypeParamExpr(parser, value); }) ||
      failed(verify(errorAt(parser, loc), value)))
    return {};
  return get(parser.getContext(), value);
}

void DTypeToUI8Attr::print(AsmPrinter &printer) const {
  printAngledExpr(printer, getValue());
}

POP_DEFINE_REBUILD(DTypeFromUI8Attr)

Type DTypeFromUI8Attr::getType() const { return DTypeType::get(getContext()); }

LogicalResult DTypeFromUI8Attr::verify(function_ref<InFlightDiagnostic()> emitError,
                                       TypedAttr value) {
  // The comparison is for the exact type, so signless i8 and si8 are rejected although they have
  // the same width.
  if (value.getType() != getUI8(value.getContext()))
    return emitError() << "Input type " << value.getType()
                       << " is invalid: must be ui8";
  return success();
}

TypedAttr DTypeFromUI8Attr::get(MLIRContext *context, TypedAttr value) {
  // The byte is not checked against the DType codes: a DType value may
  // carry any code.
  std::optional<llvm::APInt> bits;
  // Two kinds of constant are recognised here, an integer literal and a typed integer. For any
  // other operand `bits` stays empty and the expression is kept.
  if (auto literal = dyn_cast_or_null<IntLiteralAttr>(value))
    bits = literal.getValue();
  else if (auto integer = dyn_cast_or_null<IntegerAttr>(value))
    bits = integer.getValue();
  if (bits)
    return DTypeConstantAttr::get(context, DType(uint8_t(bits->getLoBits(8).getZExtValue())));
  return Base::get(context, value);
}

Attribute DTypeFromUI8Attr::parse(AsmParser &parser, Type) {
  SMLoc loc = parser.getCurrentLocation();
  TypedAttr value;
  // verify has to run before get, because get accepts integer constants without looking at their
  // type. Without this step the text could fold a constant that is not ui8.
  if (parseAngledTypedAttr(parser, value, "POP_DTypeFromUI8Attr", "value") ||
      failed(verify(errorAt(parser, loc), value)))
    return {};
  return get(parser.getContext(), value);
}

void DTypeFromUI8Attr::print(AsmPrinter &printer) const {
  printAngledTypedAttr(printer, getValue());
}

//===----------------------------------------------------------------------===//
// Syntax entries
//===----------------------------------------------------------------------===//

OptionalParseResult V::ZADO::POP::parseLiteralAttr(AsmParser &parser,
                                                   StringRef mnemonic, Type type,
                                                   Attribute &result) {
  (void)&generatedAttributeParser;
  // Dispatch goes through the family rather than the generated parser. The generated function is
  // still a static one in this file, and naming it above keeps the compiler from warning that it
  // is unused.
  return LiteralAttrFamily::parse(parser, mnemonic, type, result);
}

LogicalResult V::ZADO::POP::printLiteralAttr(Attribute attr, AsmPrinter &printer) {
  // The generated printer fails for an attribute that is not one of this group, without printing
  // anything, so the result must be checked by the caller.
  return generatedAttributePrinter(attr, printer);
}
