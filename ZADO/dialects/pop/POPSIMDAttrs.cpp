//===- POPSIMDAttrs.cpp - SIMD expression attributes -----------------------===//
//
// Compile-time SIMD values computed from other values. Each builder folds
// constant operands with the lane rules of the matching operation (without a
// target: index-like lanes only fold when the answer holds for 32- and
// 64-bit indices), or hands the expression to the zado operator
// simplifier, which owns the algebra of the operators it knows. What
// remains is an instance, evaluated once an evaluator with a target meets
// it or its operands are substituted.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPAttrSupport.h"
#include "ZADO/dialects/zado/ZADOAttrFamily.h"
#include "ZADO/dialects/pop/POPFolds.h"

#include "ZADO/dialects/zado/ZADOEvalContext.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"

#include "llvm/ADT/TypeSwitch.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::POP;

#define GET_ATTRDEF_CLASSES
#include "ZADO/dialects/pop/POPSIMDAttrs.cpp.inc"

using SIMDAttrFamily = ::V::ZADO::AttrFamily<
#define GET_ATTRDEF_LIST
#include "ZADO/dialects/pop/POPSIMDAttrs.cpp.inc"
    >;

// Builds, parses, prints and evaluates attributes that stand for SIMD computations, plus one that
// turns a parameter list into an array. Control meets in each class's get: it tries a fold or the
// operator expression first and calls Base::get only when neither applies, so its result may be of
// another class than the one asked for and must not be cast blindly. The parsers read the
// operands, run verify and then call get, so parsing folds as well. The evaluate methods that fold
// repeat the work with the target that get does not have. Registration and parsing draw on one
// generated class list.
void V::ZADO::POP::registerSIMDAttrs(POPDialect *dialect) {
  SIMDAttrFamily::addTo(dialect);
}

/// A folded value, when the folder gave a typed one.
static TypedAttr asTyped(Attribute folded) {
  // Null stays null and an attribute without a type counts as no fold; in both cases the caller
  // goes on to build an instance.
  return dyn_cast_or_null<TypedAttr>(folded);
}

// The null test must come first, since the type is read from the value. It lets the verifiers
// answer a missing operand with a diagnostic.
static bool isSIMDTyped(TypedAttr value) {
  return value && isa<SIMDType>(value.getType());
}

//===----------------------------------------------------------------------===//
// One operand
//===----------------------------------------------------------------------===//

/// The shared parts of the six one-operand classes.
template <typename AttrT>
static LogicalResult verifyUnary(function_ref<InFlightDiagnostic()> emitError,
                                 TypedAttr operand) {
  if (!isSIMDTyped(operand))
    return emitError() << "requires a SIMD-typed operand";
  return success();
}

// Shared by the one-operand classes. The returned attribute is whatever AttrT::get gives, which
// for a constant operand can be the folded value instead of an AttrT.
template <typename AttrT>
static Attribute parseUnary(AsmParser &parser, StringRef attrName) {
  SMLoc loc = parser.getCurrentLocation();
  TypedAttr operand;
  // The chain stops at the first failure, so verify sees the operand only after the whole text was
  // read. Its errors point to the location taken before the opening bracket.
  if (parser.parseLess() ||
      parseTypedAttrParam(parser, operand, attrName, "operand") ||
      parser.parseGreater() ||
      failed(AttrT::verify(errorAt(parser, loc), operand)))
    return {};
  return AttrT::get(parser.getContext(), operand);
}

// Writes the form that parseUnary and parseBinary read back, such as <a> or <a, b>. A change to
// the brackets or the separator has to be made in those parsers too.
static void printAngled(AsmPrinter &printer, ArrayRef<TypedAttr> values) {
  printer << '<';
  llvm::interleaveComma(values, printer,
                        [&](TypedAttr value) { printer.printAttribute(value); });
  printer << '>';
}

// Fold is an expression pasted into get, so it can use the parameter name operand and runs anew on
// each call. Renaming that parameter breaks the uses below. The class name is also turned into
// text, giving names such as POP_SIMDNegAttr for the parser's messages.
#define POP_DEFINE_UNARY(Class, Fold)                                          \
  POP_DEFINE_REBUILD(Class)                                                    \
  LogicalResult Class::verify(function_ref<InFlightDiagnostic()> emitError,    \
                              TypedAttr operand) {                             \
    return verifyUnary<Class>(emitError, operand);                             \
  }                                                                            \
  TypedAttr Class::get(MLIRContext *context, TypedAttr operand) {              \
    if (TypedAttr folded = asTyped(Fold))                                      \
      return folded;                                                           \
    return Base::get(context, operand);                                        \
  }                                                                            \
  Attribute Class::parse(AsmParser &parser, Type) {                            \
    return parseUnary<Class>(parser, "POP_" #Class);                           \
  }                                                                            \
  void Class::print(AsmPrinter &printer) const {                               \
    printAngled(printer, {getOperand()});                                      \
  }

// The three foldToIntegral uses differ only in direction: -2.5 becomes -3 toward negative, -2
// toward positive and -2 toward zero, while 2.5 becomes 2, 3 and 2. SIMDAbsAttr passes a null
// target because get has none to offer; its evaluate folds again with one.
POP_DEFINE_UNARY(SIMDNegAttr, foldNeg(operand))
POP_DEFINE_UNARY(SIMDFloorAttr,
                 foldToIntegral(operand, llvm::RoundingMode::TowardNegative))
POP_DEFINE_UNARY(SIMDCeilAttr,
                 foldToIntegral(operand, llvm::RoundingMode::TowardPositive))
POP_DEFINE_UNARY(SIMDTruncAttr,
                 foldToIntegral(operand, llvm::RoundingMode::TowardZero))
POP_DEFINE_UNARY(SIMDAbsAttr, foldAbs(operand, ::V::TargetInfoAttr()))
POP_DEFINE_UNARY(SIMDRoundAttr, foldRound(operand))

std::optional<TypedAttr> SIMDAbsAttr::evaluate(ParamEvalContext &context) const {
  // The width of an index lane decides the answer: the bits 0xFFFFFFFF are -1 at 32 bits, with
  // absolute value 1, but 4294967295 at 64 bits. So an instance that get could not fold may fold
  // here.
  return interpretOpByFolding(context, [&](::V::TargetInfoAttr target) {
    return foldAbs(getOperand(), target);
  });
}

//===----------------------------------------------------------------------===//
// Two operands
//===----------------------------------------------------------------------===//

static LogicalResult verifyBinary(function_ref<InFlightDiagnostic()> emitError,
                                  TypedAttr lhs, TypedAttr rhs) {
  // Comparing whole types covers lane count and DType at once, and makes a separate SIMD test of
  // rhs needless. The test of lhs comes first because it also catches a null lhs before its type
  // is read.
  if (!isSIMDTyped(lhs) || lhs.getType() != rhs.getType())
    return emitError() << "requires two equally-typed SIMD operands";
  return success();
}

// Looks at the first operand only. The shifts rely on this, since their amount may have another
// type than the value, and the reductions use it for their single vector.
static LogicalResult verifyShift(function_ref<InFlightDiagnostic()> emitError,
                                 TypedAttr val) {
  if (!isSIMDTyped(val))
    return emitError() << "requires a SIMD-type operand";
  return success();
}

// The two names, lhs and rhs or val and shft, only tell parseTypedAttrParam which operand it is
// reading; printAngled writes no such labels.
template <typename AttrT>
static Attribute parseBinary(AsmParser &parser, StringRef attrName,
                             StringRef first, StringRef second) {
  SMLoc loc = parser.getCurrentLocation();
  TypedAttr lhs, rhs;
  // Both operands must be parsed before verify runs, because the binary verifier compares their
  // types.
  if (parser.parseLess() || parseTypedAttrParam(parser, lhs, attrName, first) ||
      parser.parseComma() || parseTypedAttrParam(parser, rhs, attrName, second) ||
      parser.parseGreater() ||
      failed(AttrT::verify(errorAt(parser, loc), lhs, rhs)))
    return {};
  // For the operator classes this gives a ParamOperatorAttr, so the parsed text does not come back
  // as an AttrT.
  return AttrT::get(parser.getContext(), lhs, rhs);
}

/// The classes whose builder always gives the zado operator expression.
#define POP_DEFINE_OPERATOR(Class, Opcode)                                     \
  POP_DEFINE_REBUILD(Class)                                                    \
  LogicalResult Class::verify(function_ref<InFlightDiagnostic()> emitError,    \
                              TypedAttr lhs, TypedAttr rhs) {                  \
    return verifyBinary(emitError, lhs, rhs);                                  \
  }                                                                            \
  TypedAttr Class::get(MLIRContext *, TypedAttr lhs, TypedAttr rhs) {          \
    return ParamOperatorAttr::get(Opcode, {lhs, rhs});                         \
  }                                                                            \
  Attribute Class::parse(AsmParser &parser, Type) {                            \
    return parseBinary<Class>(parser, "POP_" #Class, "lhs", "rhs");            \
  }                                                                            \
  void Class::print(AsmPrinter &printer) const {                               \
    printAngled(printer, {getLhs(), getRhs()});                                \
  }

// Each get here leaves out Base::get and does not run verify; only the parser does. Code that
// calls get directly has to pass two operands of one SIMD type itself.
POP_DEFINE_OPERATOR(SIMDAndAttr, POC::and_)
POP_DEFINE_OPERATOR(SIMDXorAttr, POC::xor_)
POP_DEFINE_OPERATOR(SIMDOrAttr, POC::or_)
POP_DEFINE_OPERATOR(SIMDAddAttr, POC::add)
POP_DEFINE_OPERATOR(SIMDMulAttr, POC::mul)
POP_DEFINE_OPERATOR(SIMDDivAttr, POC::div)
POP_DEFINE_OPERATOR(SIMDFloorDivAttr, POC::floor_div_s)

std::optional<TypedAttr> SIMDDivAttr::evaluate(ParamEvalContext &context) const {
  // foldDivision serves both divisions and both shifts, and the DivisionLaneOp picks the lane
  // rule. The target goes along because it fixes the width of index lanes.
  return interpretOpByFolding(context, [&](::V::TargetInfoAttr target) {
    return foldDivision(DivisionLaneOp::Div, getLhs(), getRhs(), target);
  });
}

std::optional<TypedAttr>
SIMDFloorDivAttr::evaluate(ParamEvalContext &context) const {
  return interpretOpByFolding(context, [&](::V::TargetInfoAttr target) {
    return foldDivision(DivisionLaneOp::FloorDiv, getLhs(), getRhs(), target);
  });
}

POP_DEFINE_REBUILD(SIMDSubAttr)

LogicalResult SIMDSubAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                                  TypedAttr lhs, TypedAttr rhs) {
  return verifyBinary(emitError, lhs, rhs);
}

// Tries three forms in order: a sum, a folded constant, an instance. For si32 operands a and b the
// sum is a + b * -1, which equals a - b in wrapping arithmetic even for the smallest b: b * -1
// wraps back to b, and adding or subtracting 2^31 is the same modulo 2^32.
TypedAttr SIMDSubAttr::get(MLIRContext *context, TypedAttr lhs, TypedAttr rhs) {
  // Signed differences belong to the operator algebra, as a sum with the
  // negated operand; unsigned, float and bool lanes fold here.
  auto type = dyn_cast<SIMDType>(lhs.getType());
  // An unbound DType leaves this empty, and the signed path is skipped, since signedness cannot be
  // known yet.
  std::optional<uint8_t> dtype = type ? type.getConstantDType() : std::nullopt;
  if (dtype && (*dtype == DTypeCodes::Index || isSignedIntegerDType(DType(*dtype)))) {
    // When no minus one can be made for the type, control falls through to the lane fold, so no
    // product with a null operand is built.
    if (TypedAttr minusOne = getMinusOne(rhs.getType()))
      return ParamOperatorAttr::get(
          POC::add, {lhs, ParamOperatorAttr::get(POC::mul, {rhs, minusOne})});
  }
  // Modulo 2 a difference is an exclusive or, which is what boolAsXor asks for on bool lanes: 0 -
  // 1 gives 1 and 1 - 1 gives 0.
  if (SIMDAttr folded = foldBinary(BinaryLaneOp::Sub, lhs, rhs, /*boolAsXor=*/true))
    return folded;
  // Reached when the operands gave no constant, for example while one of them is still a
  // parameter.
  return Base::get(context, lhs, rhs);
}

Attribute SIMDSubAttr::parse(AsmParser &parser, Type) {
  return parseBinary<SIMDSubAttr>(parser, "POP_SIMDSubAttr", "lhs", "rhs");
}

void SIMDSubAttr::print(AsmPrinter &printer) const {
  printAngled(printer, {getLhs(), getRhs()});
}

/// The two shifts: operands of one type are the operator algebra's; a
/// shift amount of another type folds here.
#define POP_DEFINE_SHIFT(Class, Opcode, LaneOp)                                \
  POP_DEFINE_REBUILD(Class)                                                    \
  LogicalResult Class::verify(function_ref<InFlightDiagnostic()> emitError,    \
                              TypedAttr val, TypedAttr) {                      \
    return verifyShift(emitError, val);                                        \
  }                                                                            \
  TypedAttr Class::get(MLIRContext *context, TypedAttr val, TypedAttr shft) {  \
    if (val.getType() == shft.getType())                                       \
      return ParamOperatorAttr::get(Opcode, {val, shft});                      \
    if (SIMDAttr folded =                                                      \
            foldDivision(LaneOp, val, shft, ::V::TargetInfoAttr()))            \
      return folded;                                                           \
    return Base::get(context, val, shft);                                      \
  }                                                                            \
  Attribute Class::parse(AsmParser &parser, Type) {                            \
    return parseBinary<Class>(parser, "POP_" #Class, "val", "shft");           \
  }                                                                            \
  void Class::print(AsmPrinter &printer) const {                               \
    printAngled(printer, {getVal(), getShft()});                               \
  }                                                                            \
  std::optional<TypedAttr> Class::evaluate(ParamEvalContext &context) const {  \
    return interpretOpByFolding(context, [&](::V::TargetInfoAttr target) {       \
      return foldDivision(LaneOp, getVal(), getShft(), target);                \
    });                                                                        \
  }

// The type test comes before the fold, so even two constants go to the operator when their types
// are equal: si32 by si32 takes that path, si32 by ui32 goes to foldDivision. The fold in get has
// no target, while evaluate supplies one. This matters for index lanes: 1 shifted left by 40 fits
// into 64 bits but not into 32.
POP_DEFINE_SHIFT(SIMDShlAttr, POC::shl, DivisionLaneOp::Shl)
POP_DEFINE_SHIFT(SIMDShrAttr, POC::shr, DivisionLaneOp::Shr)

//===----------------------------------------------------------------------===//
// Comparison
//===----------------------------------------------------------------------===//

POP_DEFINE_REBUILD(SIMDCmpAttr)

LogicalResult SIMDCmpAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                                  NormalizedCmpPredicate, TypedAttr lhs,
                                  TypedAttr rhs, Type type) {
  auto resultType = dyn_cast_or_null<SIMDType>(type);
  // A missing result type is reported with this same message. Past this point lhs is known to be
  // SIMD-typed, which the cast below needs.
  if (!isSIMDTyped(lhs) || lhs.getType() != rhs.getType() || !type)
    return emitError() << "requires two equally-typed SIMD operands";
  // Sizes are compared as attributes, so parametric sizes match only when they are the same
  // expression.
  if (!resultType ||
      cast<SIMDType>(lhs.getType()).getSize() != resultType.getSize())
    return emitError() << "mismatched size between operands and result";
  return success();
}

// The addition relies on the enum layouts: NormalizedCmpPredicate has to count from zero in the
// same order as the opcodes that start at POC::eq. A predicate of value 2 picks the second opcode
// after POC::eq, so inserting or reordering entries in one enum alone would silently select
// another comparison.
TypedAttr SIMDCmpAttr::get(MLIRContext *, NormalizedCmpPredicate cc,
                           TypedAttr lhs, TypedAttr rhs, Type) {
  // The result type takes no part: the operator gives its own.
  return ParamOperatorAttr::get(POC(uint32_t(POC::eq) + uint32_t(cc)), {lhs, rhs});
}

std::optional<TypedAttr> SIMDCmpAttr::evaluate(ParamEvalContext &) const {
  // No instance exists: the builder always gives the operator expression.
  return std::nullopt;
}

Attribute SIMDCmpAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  // The type is checked before the body is read. The condition is false for a missing type as well
  // as for one that is not SIMD.
  if (failed(checkTrailingType(parser, loc, type, isa_and_nonnull<SIMDType>(type))))
    return {};
  constexpr StringLiteral name = "POP_SIMDCmpAttr";
  if (parser.parseLess())
    return {};
  // Kept so that an error about the predicate points at the word itself and not behind it.
  SMLoc keywordLoc = parser.getCurrentLocation();
  std::string word;
  // Accepts a bare word or a quoted string, eq as well as "eq". The optional form reports nothing
  // on its own, so the messages have to be emitted here.
  if (failed(parser.parseOptionalKeywordOrString(&word))) {
    parser.emitError(keywordLoc,
                     "expected keyword for pop.simd_cmp comparison predicate");
    (void)emitParamFailure(parser, name, "cc", "NormalizedCmpPredicate");
    return {};
  }
  // Other words, such as gt, end in the error below. A test a > b is written as lt with the
  // operands swapped, b before a.
  std::optional<NormalizedCmpPredicate> cc = symbolizeNormalizedCmpPredicate(word);
  if (!cc) {
    // Two diagnostics are emitted, this one for the word and a second for the parameter cc. The
    // second call's result can be dropped because the empty return already signals failure.
    parser.emitError(keywordLoc, "expected one of [eq, lt, le] for pop.simd_cmp "
                                 "comparison predicate, got: ")
        << word;
    (void)emitParamFailure(parser, name, "cc", "NormalizedCmpPredicate");
    return {};
  }
  TypedAttr lhs, rhs;
  // verify comes last because it needs the predicate, both operands and the type. This is the one
  // place where the result type counts, since get ignores it.
  if (parser.parseComma() || parseTypedAttrParam(parser, lhs, name, "lhs") ||
      parser.parseComma() || parseTypedAttrParam(parser, rhs, name, "rhs") ||
      parser.parseGreater() ||
      failed(verify(errorAt(parser, loc), *cc, lhs, rhs, type)))
    return {};
  return get(parser.getContext(), *cc, lhs, rhs, type);
}

// Written out by hand because printAngled takes attributes only and the predicate is a plain
// keyword. It is printed unquoted, a form that parse accepts.
void SIMDCmpAttr::print(AsmPrinter &printer) const {
  printer << '<' << stringifyNormalizedCmpPredicate(getCc()) << ", ";
  printer.printAttribute(getLhs());
  printer << ", ";
  printer.printAttribute(getRhs());
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Reductions
//===----------------------------------------------------------------------===//

#define POP_DEFINE_REDUCE(Class, IsOr)                                         \
  POP_DEFINE_REBUILD(Class)                                                    \
  LogicalResult Class::verify(function_ref<InFlightDiagnostic()> emitError,    \
                              TypedAttr vector, Type) {                        \
    return verifyShift(emitError, vector);                                     \
  }                                                                            \
  TypedAttr Class::get(MLIRContext *context, TypedAttr vector, Type type) {    \
    if (TypedAttr folded = asTyped(foldReduce(IsOr, vector, vector.getType())))\
      return folded;                                                           \
    return Base::get(context, vector, type);                                   \
  }                                                                            \
  Attribute Class::parse(AsmParser &parser, Type type) {                       \
    SMLoc loc = parser.getCurrentLocation();                                   \
    if (failed(checkTrailingType(parser, loc, type,                            \
                                 isa_and_nonnull<SIMDType>(type))))            \
      return {};                                                               \
    TypedAttr vector;                                                          \
    if (parser.parseLess() ||                                                  \
        parseTypedAttrParam(parser, vector, "POP_" #Class, "vector") ||        \
        parser.parseGreater() ||                                               \
        failed(verify(errorAt(parser, loc), vector, type)))                    \
      return {};                                                               \
    return get(parser.getContext(), vector, type);                             \
  }                                                                            \
  void Class::print(AsmPrinter &printer) const {                               \
    printAngled(printer, {getVector()});                                       \
  }

// The flag tells foldReduce which operator joins the lanes: for bool lanes true, false, true the
// or gives true and the and gives false. The given result type is used only when an instance is
// built; a folded value brings its own. The parser demands a SIMD result type, while verify checks
// the vector alone.
POP_DEFINE_REDUCE(SIMDReduceOrAttr, true)
POP_DEFINE_REDUCE(SIMDReduceAndAttr, false)

//===----------------------------------------------------------------------===//
// Variadic lists as arrays
//===----------------------------------------------------------------------===//

POP_DEFINE_REBUILD(VariadicToArrayAttr)

LogicalResult
VariadicToArrayAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                            TypedAttr variadic) {
  // The operand must not be null here, as its type is read at once.
  if (!isa<ParamListType>(variadic.getType()))
    return emitError() << "expected a 'variadic' type for the input, got: "
                       << variadic.getType();
  return success();
}

// Folds only a list whose elements are known. A list of three elements with element type T becomes
// an array of size 3 over T. The element type comes from the list's type and not from a first
// element, so an empty list needs no special case.
TypedAttr VariadicToArrayAttr::get(MLIRContext *context, TypedAttr variadic) {
  // Sugar is stripped for this test only, so that a sugared constant list is still recognized. If
  // getIfValid gives null, the instance below is built instead.
  if (auto list = dyn_cast<ParamListAttr>(stripSugarAttr(variadic, false)))
    if (auto array = POP::ArrayAttr::getIfValid(
            context, list.getElements(),
            ArrayType::get(int64_t(list.getElements().size()),
                           cast<ParamListType>(list.getType()).getElementType())))
      return array;
  // Keeps the operand as it was passed, with its sugar.
  return Base::get(context, variadic);
}

TypedAttr
VariadicToArrayAttr::getChecked(function_ref<InFlightDiagnostic()> emitError,
                                MLIRContext *context, TypedAttr variadic) {
  // Checks before building, so a value that is no list yields a diagnostic and a null attribute
  // instead of an instance.
  if (failed(verify(emitError, variadic)))
    return {};
  return get(context, variadic);
}

Type VariadicToArrayAttr::getType() const {
  auto listType = dyn_cast<ParamListType>(getVariadic().getType());
  Type elementType = listType ? listType.getElementType() : Type();
  // The size is derived from the list operand by ParamListSizeAttr, so it need not be an integer
  // constant while the list is unresolved. Such a type fails isKnownSizeArray.
  return ArrayType::get(ParamListSizeAttr::getFolded(getVariadic()), elementType);
}

Attribute VariadicToArrayAttr::parse(AsmParser &parser, Type) {
  TypedAttr variadic;
  llvm::SMLoc loc = parser.getCurrentLocation();
  if (parser.parseLess() || parseParamExprWithOptionalType(parser, variadic) ||
      parser.parseGreater())
    return {};
  // getChecked joins the verify and get steps that the SIMD parsers call one after the other. The
  // location was taken before the opening bracket.
  return getChecked([&] { return parser.emitError(loc); }, parser.getContext(),
                    variadic);
}

void VariadicToArrayAttr::print(AsmPrinter &printer) const {
  printer << '<';
  // Counterpart of parseParamExprWithOptionalType in parse; the two have to be changed together
  // for the text to read back.
  printParamExprWithOptionalType(printer, getVariadic());
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Syntax entries
//===----------------------------------------------------------------------===//

OptionalParseResult V::ZADO::POP::parseSIMDAttr(AsmParser &parser,
                                                StringRef mnemonic, Type type,
                                                Attribute &result) {
  (void)&generatedAttributeParser;
  // The result has three states: no value when the mnemonic belongs to none of these classes, so
  // that a caller can try elsewhere, otherwise success or failure of the parse. The generated
  // parser is not called; taking its address above merely counts as a use of that static function.
  return SIMDAttrFamily::parse(parser, mnemonic, type, result);
}

LogicalResult V::ZADO::POP::printSIMDAttr(Attribute attr, AsmPrinter &printer) {
  // Fails without printing when the attribute is of none of the classes generated for this list,
  // which lets a caller try another printer.
  return generatedAttributePrinter(attr, printer);
}
