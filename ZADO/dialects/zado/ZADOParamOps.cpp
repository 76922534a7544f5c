//===- ZADOParamOps.cpp - Parameter value operations ----------------------===//
//
// zado.param.constant, zado.param.materialize and zado.param.declare: their
// checks, textual form, folding and effects.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOParamOps.h"
#include "ZADO/dialects/zado/ZADOAttrModels.h"
#include "ZADO/dialects/zado/ZADOOpSupport.h"
#include "ZADO/dialects/zado/ZADOValueBuilders.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"
#include "ZADO/interpreter/InterpDialect.h"
#include "ZADO/support/ir/IRUtils.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/PatternMatch.h"
#include "llvm/ADT/SmallString.h"

#include <type_traits>

using namespace mlir;
using namespace V::ZADO;

/// The parameter's name, then ":" and its type unless it is `index`.
static ParseResult parseDeclaredParam(OpAsmParser &parser,
                                      ParamDeclAttr &decl) {
  StringAttr name;
  // The type defaults to `index`, so a bare name declares an index parameter. printDeclaredParam
  // leaves the type out in exactly that case, which keeps the text stable when it is printed and
  // read back.
  Type type = IndexType::get(parser.getContext());
  // The `&&` makes only the colon optional: without one the default type stands, but a colon that
  // no type follows fails the parse.
  if (parseParamName(parser, name) ||
      (succeeded(parser.parseOptionalColon()) &&
       parseRequiredZADOType(parser, type)))
    return failure();
  decl = ParamDeclAttr::get(parser.getContext(), name, type);
  return success();
}

static void printDeclaredParam(OpAsmPrinter &printer, Operation *,
                               ParamDeclAttr decl) {
  printParamName(printer, decl.getName().getValue());
  if (isa<IndexType>(decl.getType()))
    return;
  printer << ": ";
  printZADOType(printer, decl.getType());
}

/// The bound expression, read with the declared type as its expected one.
static ParseResult parseDeclaredValue(OpAsmParser &parser, TypedAttr &value,
                                      ParamDeclAttr decl) {
  // The declaration has to be parsed before this runs, because its type tells the expression
  // parser what to expect.
  return parseParamExpr(parser, value, decl.getType());
}

static void printDeclaredValue(OpAsmPrinter &printer, Operation *,
                               TypedAttr value, ParamDeclAttr) {
  printParamExpr(printer, value);
}

#define GET_OP_CLASSES
#include "ZADO/dialects/zado/ZADOParamOps.cpp.inc"

void V::ZADO::registerParamOps(ZADODialect *dialect) {
  // The generated list of op classes is included a second time as the template arguments of this
  // call, so an op added to the definitions is registered without a change here.
  dialect->addOperationFamily<
#define GET_OP_LIST
#include "ZADO/dialects/zado/ZADOParamOps.cpp.inc"
      >();
}

namespace {
/// Looks for a symbol constant inside an element, types included. The answer
/// for an element depends on it alone, so what the search finds of every
/// element it finishes is kept in the dialect: the values of a scope's
/// constants share their types and most of their parts, which later
/// questions then answer without walking them again.
struct SymbolConstantSearch {
  // Owned by the dialect and shared between searches; this struct only borrows it.
  V::ElementMemo<bool> &memo;
  // Answers of the current search, which containsSymbolConstant hands to the memo in one go at the
  // end. holds() consults the memo alone, so an element met twice within one search may be walked
  // and recorded twice, with the same answer.
  SmallVector<std::pair<const void *, bool>> found;

  template <typename ElementT> bool holds(ElementT element) {
    // The test applies only when the static type is exactly Attribute; types are never symbol
    // constants themselves and go straight to the lookup. A direct hit returns before anything is
    // recorded for that element.
    if constexpr (std::is_same_v<ElementT, Attribute>)
      if (isa<SymbolConstantAttr>(element))
        return true;
    // Attributes and types are uniqued in the context, so equal elements have the same pointer and
    // the pointer can serve as the key.
    const void *key = element.getAsOpaquePointer();
    if (std::optional<bool> known = memo.lookup(key))
      return *known;
    // The walk cannot be stopped early, but once `result` is true the remaining parts are no
    // longer searched. With parts A, B and C where B holds a symbol constant, A gets an answer of
    // its own and C is skipped without one. A false is therefore recorded only after every part
    // was searched.
    bool result = false;
    element.walkImmediateSubElements(
        [&](Attribute sub) { result = result || holds(sub); },
        [&](Type sub) { result = result || holds(sub); });
    found.push_back({key, result});
    return result;
  }
};
} // namespace

/// Whether a symbol constant occurs anywhere inside `value`, types included:
/// such a value names a function the verifier must check.
static bool containsSymbolConstant(Operation *op, TypedAttr value) {
  // Most constants are a plain integer or float, which holds no attribute
  // of a dialect: no search, and no place in the shared record, for them.
  if (!value || V::isPlainBuiltinElement(value))
    return false;
  // The cast needs `op` to belong to the ZADO dialect, which holds for the two callers, the
  // constant and the materialisation.
  SymbolConstantSearch search{
      static_cast<ZADODialect *>(op->getDialect())->getSymbolConstantHolders()};
  // The conversion to Attribute matters: deduced as TypedAttr, holds() would leave out its symbol
  // constant test for the outermost value and look only at its parts.
  bool result = search.holds(Attribute(value));
  search.memo.remember(search.found);
  return result;
}

/// ": " type (left out for index) " = <" value ">".
template <typename OpTy>
static ParseResult parseValueOp(OpAsmParser &parser, OperationState &result) {
  MLIRContext *context = parser.getContext();
  Type type = IndexType::get(context);
  // The type comes before the value in the text because the value is parsed with it as its
  // expected type.
  if (succeeded(parser.parseOptionalColon()) &&
      parseRequiredZADOType(parser, type))
    return failure();
  TypedAttr value;
  if (parser.parseEqual() || parser.parseLess() ||
      parseParamExpr(parser, value, type) || parser.parseGreater())
    return failure();
  SMLoc loc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDict(result.attributes))
    return failure();
  // A `value` entry in the attribute dictionary has to be a TypedAttr and is then dropped. The
  // value between the angle brackets is the one that is kept, so `= <4> {value = 5 : index}` gives
  // 4.
  if (Attribute given = result.attributes.get("value")) {
    if (!isa<TypedAttr>(given))
      return parser.emitError(loc, "'")
             << result.name.getStringRef()
             << "' op attribute 'value' failed to satisfy constraint: "
                "TypedAttr instance";
    result.attributes.erase("value");
  }
  // The result type is the parsed type, not one read from the value; verifyValueType later
  // requires the two to be the same.
  result.getOrAddProperties<typename OpTy::Properties>().value = value;
  result.addTypes(type);
  return success();
}

static void printValueOp(OpAsmPrinter &printer, Operation *op,
                         TypedAttr value) {
  Type type = op->getResult(0).getType();
  if (!isa<IndexType>(type)) {
    printer << ": ";
    printZADOType(printer, type);
  }
  printer << " = <";
  printParamExpr(printer, value);
  printer << '>';
  // `value` is elided because it already stands between the angle brackets.
  printer.printOptionalAttrDict(op->getAttrs(), {"value"});
}

static LogicalResult verifyValueType(Operation *op, TypedAttr value) {
  Type resultType = op->getResult(0).getType();
  if (value.getType() != resultType)
    return op->emitOpError("parameter type ")
           << value.getType() << " does not match result type " << resultType;
  return success();
}

//===----------------------------------------------------------------------===//
// zado.param.constant
//===----------------------------------------------------------------------===//

ParseResult ParamConstantOp::parse(OpAsmParser &parser, OperationState &result) {
  return parseValueOp<ParamConstantOp>(parser, result);
}

void ParamConstantOp::print(OpAsmPrinter &printer) {
  printValueOp(printer, *this, getValue());
}

LogicalResult ParamConstantOp::verify() {
  return verifyValueType(*this, getValue());
}

// Folding to the held attribute is how MLIR's folders and constant matchers read the value of this
// op.
OpFoldResult ParamConstantOp::fold(FoldAdaptor) { return getValue(); }

// Suggests a readable SSA name: the keyword registered for the result's type comes first, then a
// name for index values. Constants of other types get no suggestion and keep the printer's
// numbering.
void ParamConstantOp::getAsmResultNames(OpAsmSetValueNameFn setNameFn) {
  Type type = getType();
  auto *dialect = getContext()->getLoadedDialect<ZADODialect>();
  if (std::optional<StringRef> keyword =
          dialect->lookupPrettyTypeKeyword(type.getTypeID())) {
    setNameFn(getResult(), *keyword);
    return;
  }
  if (!isa<IndexType>(type))
    return;
  if (auto integer = dyn_cast<IntegerAttr>(getValue())) {
    // toStringSigned appends to the buffer, so the prefix stays: 7 gives `index7` and -1 gives
    // `index-1`.
    SmallString<16> name("index");
    integer.getValue().toStringSigned(name);
    setNameFn(getResult(), name);
    return;
  }
  // An index value that is still an expression has no number to show.
  setNameFn(getResult(), "index");
}

bool ParamConstantOp::referencesSymbols() {
  return containsSymbolConstant(*this, getValue());
}

// Only a constant of none type nested at some depth in a `zado.param.declare.region` reports an
// effect. The allocation is not tied to a result, so MLIR's dead code check does not discard it
// and the op stays even without uses.
void ParamConstantOp::getEffects(
    SmallVectorImpl<SideEffects::EffectInstance<MemoryEffects::Effect>>
        &effects) {
  if (!isa<NoneType>(getValue().getType()))
    return;
  for (Operation *parent = (*this)->getParentOp(); parent;
       parent = parent->getParentOp()) {
    if (parent->getName().getStringRef() == "zado.param.declare.region") {
      effects.emplace_back(MemoryEffects::Allocate::get(),
                           SideEffects::DefaultResource::get());
      // One enclosing region is enough; going on would add the same effect again for each outer
      // one.
      return;
    }
  }
}

//===----------------------------------------------------------------------===//
// zado.param.materialize
//===----------------------------------------------------------------------===//

ParseResult ParamMaterializeOp::parse(OpAsmParser &parser,
                                      OperationState &result) {
  return parseValueOp<ParamMaterializeOp>(parser, result);
}

void ParamMaterializeOp::print(OpAsmPrinter &printer) {
  printValueOp(printer, *this, getValue());
}

LogicalResult ParamMaterializeOp::verify() {
  return verifyValueType(*this, getValue());
}

bool ParamMaterializeOp::referencesSymbols() {
  return containsSymbolConstant(*this, getValue());
}

/// Whether `value` refers to interpreter memory that may change: a memory
/// reference counts unless every block of its snapshot is constant global
/// data, which a constant may keep referring to.
static bool hasMemoryReferences(TypedAttr value) {
  // The walk covers nested attributes and types and stops at the first reference that counts. A
  // snapshot with one const_global block and one block of another kind counts; one with no blocks
  // does not, as all_of is true for an empty range.
  return value
      .walk([](::V::MemRefAttr ref) {
        bool constant = llvm::all_of(
            ref.getModel().getMemory().getValue(),
            [](::V::MemoryBlobAttr blob) {
              return blob.getKind() == ::V::MemoryKind::const_global;
            });
        return constant ? WalkResult::advance() : WalkResult::interrupt();
      })
      .wasInterrupted();
}

/// A materialisation of a constant that holds no changing memory is that
/// constant.
LogicalResult ParamMaterializeOp::canonicalize(ParamMaterializeOp op,
                                               PatternRewriter &rewriter) {
  TypedAttr value = op.getValue();
  // Both checks guard the loss of the allocation effect that a materialisation reports: an
  // unresolved expression or a reference to changing memory has to remain a materialisation.
  if (!isConcreteParameterValue(value))
    return rewriter.notifyMatchFailure(op, "value is not a simple constant");
  if (hasMemoryReferences(value))
    return rewriter.notifyMatchFailure(op, "value has memory references");
  // The new op is built from the value alone; the verifier keeps the value's type equal to the old
  // result type, so users see no change of type.
  rewriter.replaceOpWithNewOp<ParamConstantOp>(op, value);
  return success();
}

void ParamMaterializeOp::getEffects(
    SmallVectorImpl<SideEffects::EffectInstance<MemoryEffects::Effect>>
        &effects) {
  // The allocation is tied to the result, unlike the one a none constant reports. An unused
  // materialisation can therefore still be removed, while two equal ones are not merged into one.
  effects.emplace_back(MemoryEffects::Allocate::get(),
                       cast<OpResult>(getResult()),
                       SideEffects::DefaultResource::get());
}

//===----------------------------------------------------------------------===//
// zado.param.declare
//===----------------------------------------------------------------------===//

LogicalResult ParamDeclareOp::verify() {
  Type declared = getParamDecl().getType();
  if (declared != getValue().getType())
    return emitOpError("declares a parameter with type ")
           << declared << " but parameter expression has type "
           << getValue().getType();
  return success();
}

void ParamDeclareOp::walkParamDecls(
    llvm::function_ref<void(ParamDeclAttr)> callback) {
  callback(getParamDecl());
}

void ParamDeclareOp::walkParamDefinitions(
    llvm::function_ref<void(ParamDeclAttr, const ParamDefinition &)> callback) {
  // The ArrayRef in the definition points at this local, so that span is valid only until the
  // callback returns.
  TypedAttr value = getValue();
  callback(getParamDecl(), ParamDefinition{ArrayRef<TypedAttr>(value), {}});
}

void ParamDeclareOp::setParamDecls(ArrayRef<ParamDeclAttr> decls) {
  // The op declares a single parameter: `decls` must not be empty, and entries after the first are
  // ignored.
  setParamDeclAttr(decls.front());
}

//===----------------------------------------------------------------------===//
// zado.param.apply
//===----------------------------------------------------------------------===//

LogicalResult ParamApplyOp::verify() {
  // The generator's own parameters must all be bound before it is applied; a callee that still
  // takes one is rejected.
  if (!cast<GeneratorType>(getCallee().getType()).getInputParams().empty())
    return emitOpError("callee signature must be concrete");
  return success();
}

void ParamApplyOp::walkParamDecls(function_ref<void(ParamDeclAttr)> callback) {
  callback(getParamDecl());
}

void ParamApplyOp::walkParamDefinitions(
    function_ref<void(ParamDeclAttr, const ParamDefinition &)> callback) {
  // The callee is listed first and the operands follow in order, so `f(a, b)` yields f, a, b. The
  // declared parameter depends on the callee as much as on its arguments.
  SmallVector<TypedAttr> exprs{getCallee()};
  llvm::append_range(exprs, getOperands().getValue());
  callback(getParamDecl(), ParamDefinition{exprs, {}});
}

void ParamApplyOp::setParamDecls(ArrayRef<ParamDeclAttr> decls) {
  setParamDeclAttr(decls.front());
}

Operation *ParamApplyOp::replaceGenerator(RewriterBase &rewriter,
                                          TypedAttr generator) {
  // The change goes through the rewriter so that its listeners hear of it. The op itself is kept,
  // and the returned pointer is this op.
  rewriter.modifyOpInPlace(*this, [&] { setCalleeAttr(generator); });
  return *this;
}

ParseResult ParamApplyOp::parse(OpAsmParser &parser, OperationState &result) {
  MLIRContext *context = parser.getContext();
  StringAttr name;
  Type calleeType;
  // The form is `name = [type : callee](operands)`. The callee's type leads because it is the
  // expected type of the callee and supplies the types of the operands.
  if (parseParamName(parser, name) || parser.parseEqual() ||
      parser.parseLSquare() || parseFuncTypeGeneratorType(parser, calleeType) ||
      parser.parseColon())
    return failure();
  SMLoc calleeLoc = parser.getCurrentLocation();
  TypedAttr callee;
  SmallVector<TypedAttr> operands;
  // These casts are unchecked at run time in release builds, so they rely on
  // parseFuncTypeGeneratorType succeeding only with a generator over a function type.
  auto funcType =
      cast<FuncType>(cast<GeneratorType>(calleeType).getGeneratedType());
  if (parseParamExpr(parser, callee, calleeType) || parser.parseRSquare() ||
      parser.parseLParen() ||
      parseTypedParamExprList(parser, funcType.getInputs(), operands) ||
      parser.parseRParen())
    return failure();
  // This has to precede the use of `getResults().front()` below, which needs a result to exist.
  if (funcType.getResults().size() != 1)
    return parser.emitError(calleeLoc, "expected callee to have 1 result");
  SMLoc attrLoc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDict(result.attributes) ||
      verifyParsedInherentAttrs<ParamApplyOp>(parser, attrLoc, result))
    return failure();
  auto &props = result.getOrAddProperties<Properties>();
  // The parameter's type is not written in the text; it is the callee's single result type.
  props.paramDecl =
      ParamDeclAttr::get(context, name, funcType.getResults().front());
  props.callee = callee;
  props.operands = ParameterExprArrayAttr::get(context, operands);
  return success();
}

void ParamApplyOp::print(OpAsmPrinter &printer) {
  printer << ' ';
  printParamName(printer, getParamDecl().getName().getValue());
  printer << " = ";
  printCallee(printer, getCallee());
  printer << '(';
  printParamExprs(printer, getOperands().getValue());
  printer << ')';
  // These three are already in the printed text and would otherwise appear again in the
  // dictionary.
  printer.printOptionalAttrDict((*this)->getAttrs(),
                                {"paramDecl", "callee", "operands"});
}

//===----------------------------------------------------------------------===//
// zado.param.assert
//===----------------------------------------------------------------------===//

bool ParamAssertOp::referencesSymbols() { return true; }

/// An assertion of the constant true holds; anything else waits for
/// elaboration.
LogicalResult ParamAssertOp::canonicalize(ParamAssertOp op,
                                          PatternRewriter &rewriter) {
  // A constant false is left in place as well, so that running the assertion can report its
  // message.
  if (!isTrueCondition(op.getCond()))
    return failure();
  rewriter.eraseOp(op);
  return success();
}
