//===- ZADOFuncTypes.cpp - Function, generator and pog-list queries -------===//
//
// The derived queries and rebuilders of function and generator types that
// calls, the elaborator and the lowering rely on, and the binding of a
// generator's parameters, which rewrites its result type and pog list
// through one binder.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/dialects/zado/ZADOPogLists.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"
#include "ZADO/dialects/zado/ZADOWalks.h"

using namespace mlir;

namespace V::ZADO {

static constexpr uint32_t ByRefResultConvention = 8, NoConvention = 9;

//===----------------------------------------------------------------------===//
// Pog lists
//===----------------------------------------------------------------------===//

PogListAttr PogListAttr::getEmpty(MLIRContext *context) {
  static_assert(getEmptyListConvention() == NoConvention);
  return get(context, {}, {}, NoConvention);
}

StringAttr PogListAttr::getNameAt(unsigned index) const {
  if (getPogs().empty() || index >= getPogs().size())
    return StringAttr::get(getContext(), "");
  return getPogs()[index].getName();
}

PassingKind PogListAttr::getPassingKindAt(unsigned index) const {
  if (getPogs().empty() || index >= getPogs().size())
    return PassingKind::pos;
  return getPogs()[index].getPassingKind();
}

VariadicKind PogListAttr::getVariadicKindAt(unsigned index) const {
  if (getPogs().empty() || index >= getPogs().size())
    return VariadicKind::not_vararg;
  return getPogs()[index].getVariadic();
}

bool PogListAttr::isPosVariadicAt(unsigned index) const {
  return getVariadicKindAt(index) == VariadicKind::pos_vararg;
}
bool PogListAttr::isPackVariadicAt(unsigned index) const {
  return getVariadicKindAt(index) == VariadicKind::pack_vararg;
}
bool PogListAttr::isKwVariadicAt(unsigned index) const {
  return getVariadicKindAt(index) == VariadicKind::kw_vararg;
}

PogListAttr PogListAttr::substituteParams(
    PogListAttr list, ParamBinder &binder, const llvm::BitVector &boundMask,
    function_ref<InFlightDiagnostic()> emitError,
    const llvm::SmallBitVector &callerMask) {
  (void)emitError;
  SmallVector<PogMetadataAttr> pogs;
  bool keptVariadic = false;
  for (auto [i, pog] : llvm::enumerate(list.getPogs())) {
    if (i >= boundMask.size() || boundMask.test(i))
      continue;
    auto rewritten =
        dyn_cast_or_null<PogMetadataAttr>(binder.substituteAttr(pog, 0));
    if (!rewritten)
      return {};
    keptVariadic |= rewritten.getVariadic() != VariadicKind::not_vararg;
    pogs.push_back(rewritten);
  }
  SmallVector<ConstraintAttr> constraints;
  for (auto [i, constraint] : llvm::enumerate(list.getBodyConstraints())) {
    if (i < callerMask.size() && callerMask.test(i))
      continue;
    auto rewritten =
        dyn_cast_or_null<ConstraintAttr>(binder.substituteAttr(constraint, 0));
    if (!rewritten)
      return {};
    constraints.push_back(rewritten);
  }
  return get(list.getContext(), pogs, constraints,
             keptVariadic ? list.getConvention() : NoConvention);
}

/// A pog with a name and passing kind and nothing else.
static PogMetadataAttr getPlainPog(MLIRContext *context, StringAttr name,
                                   PassingKind kind) {
  return PogMetadataAttr::get(context, name, kind, VariadicKind::not_vararg,
                              TypedAttr(), {});
}

PogListAttr pog_list::getAnonymous(MLIRContext *context, size_t count) {
  return getAnonymousWithConstraints(context, count, {});
}

PogListAttr
pog_list::getAnonymousWithConstraints(MLIRContext *context, size_t count,
                                      ArrayRef<ConstraintAttr> bodyConstraints) {
  SmallVector<PogMetadataAttr> pogs(
      count, getPlainPog(context, StringAttr::get(context, ""),
                         PassingKind::pos_or_kw));
  return PogListAttr::get(context, pogs, bodyConstraints, NoConvention);
}

PogListAttr pog_list::getFromPogs(MLIRContext *context,
                                     ArrayRef<PogMetadataAttr> pogs) {
  return PogListAttr::get(context, pogs, {}, NoConvention);
}

PogListAttr pog_list::getFromNamesAndKinds(MLIRContext *context,
                                              ArrayRef<StringAttr> names,
                                              ArrayRef<PassingKind> passingKinds) {
  SmallVector<PogMetadataAttr> pogs;
  for (auto [name, kind] : llvm::zip(names, passingKinds))
    pogs.push_back(getPlainPog(context, name, kind));
  return getFromPogs(context, pogs);
}

PogListAttr pog_list::withPogs(PogListAttr list,
                                  ArrayRef<PogMetadataAttr> pogs) {
  return PogListAttr::get(list.getContext(), pogs, list.getBodyConstraints(),
             list.getConvention());
}

PogListAttr pog_list::prependInferred(
    PogListAttr list, ArrayRef<StringAttr> names, ArrayRef<TypedAttr> defaults,
    ArrayRef<SmallVector<ConstraintAttr>> constraints,
    ArrayRef<ConstraintAttr> bodyConstraints) {
  MLIRContext *context = list.getContext();
  SmallVector<PogMetadataAttr> pogs;
  for (auto [index, name] : llvm::enumerate(names)) {
    TypedAttr defaultValue = index < defaults.size() ? defaults[index] : TypedAttr();
    ArrayRef<ConstraintAttr> own;
    if (index < constraints.size())
      own = constraints[index];
    pogs.push_back(PogMetadataAttr::get(context, name, PassingKind::inferred,
                                        VariadicKind::not_vararg, defaultValue,
                                        own));
  }
  llvm::append_range(pogs, list.getPogs());
  SmallVector<ConstraintAttr> allConstraints(bodyConstraints);
  llvm::append_range(allConstraints, list.getBodyConstraints());
  return PogListAttr::get(context, pogs, allConstraints, list.getConvention());
}

PogListAttr pog_list::prependInferredNames(PogListAttr list,
                                              ArrayRef<StringAttr> names) {
  return prependInferred(list, names, {}, {}, {});
}

bool pog_list::hasVariadic(PogListAttr list) {
  return llvm::any_of(list.getPogs(), [](PogMetadataAttr pog) {
    return pog.getVariadic() != VariadicKind::not_vararg;
  });
}

bool pog_list::hasKwVariadic(PogListAttr list) {
  return llvm::any_of(list.getPogs(), [](PogMetadataAttr pog) {
    return pog.getVariadic() == VariadicKind::kw_vararg;
  });
}

//===----------------------------------------------------------------------===//
// Function types
//===----------------------------------------------------------------------===//

FuncType FuncType::getFromInputsAndResults(MLIRContext *context,
                                           TypeRange inputs, TypeRange results) {
  return FuncType::get(FunctionType::get(context, inputs, results), {},
                       FuncTypeFlags::None);
}

FuncType FuncType::getWithMetadata(FunctionType functionType,
                                   FnMetadataAttrInterface metadata,
                                   PogListAttr pogList) {
  return FuncType::get(functionType, {}, FuncTypeFlags::None, metadata,
                       pogList);
}

FuncType FuncType::withFlags(FuncTypeFlags flags) const {
  return FuncType::get(getFunctionType(), getArgConventions(), flags,
                       getMetadata(), getPogList());
}

FuncType FuncType::withMetadata(FnMetadataAttrInterface metadata,
                                PogListAttr pogList) const {
  return FuncType::get(getFunctionType(), getArgConventions(), getFlags(),
                       metadata, pogList ? pogList : getPogList());
}

bool FuncType::hasByRefResult() const {
  return !getArgConventions().empty() &&
         getArgConventions().back() == ByRefResultConvention;
}

unsigned FuncType::getNumAsyncByRefArgs() const {
  if (!hasFlag(FuncTypeFlags::Async))
    return 0;
  return (hasFlag(FuncTypeFlags::Throws) ? 1 : 0) + (hasByRefResult() ? 1 : 0);
}

static PogListAttr pogsOf(FuncType type) {
  return type.getPogList() ? type.getPogList()
                           : PogListAttr::getEmpty(type.getContext());
}

StringAttr FuncType::getArgName(unsigned index) const {
  return pogsOf(*this).getNameAt(index);
}
/// What PogListAttr::getVariadicKindAt gives for \p type's list, the empty
/// one standing in when it has none, read once: every call binding asks
/// it of each input several times.
static VariadicKind getVariadicKindOf(FuncType type, unsigned index) {
  PogListAttr pogs = type.getPogList();
  if (!pogs)
    return VariadicKind::not_vararg;
  ArrayRef<PogMetadataAttr> list = pogs.getPogs();
  return index < list.size() ? list[index].getVariadic()
                             : VariadicKind::not_vararg;
}

bool FuncType::isArgPosVariadic(unsigned index) const {
  return getVariadicKindOf(*this, index) == VariadicKind::pos_vararg;
}
bool FuncType::isArgPackVariadic(unsigned index) const {
  return getVariadicKindOf(*this, index) == VariadicKind::pack_vararg;
}
bool FuncType::isArgKwVariadic(unsigned index) const {
  return getVariadicKindOf(*this, index) == VariadicKind::kw_vararg;
}

uint32_t FuncType::getVariadicConvention(unsigned index) const {
  VariadicKind kind = getVariadicKindOf(*this, index);
  if (kind == VariadicKind::pos_vararg || kind == VariadicKind::pack_vararg)
    return getPogList().getConvention();
  return NoConvention;
}

std::pair<unsigned, bool> FuncType::getLastValueArg() const {
  unsigned count = getInputs().size();
  if (hasByRefResult())
    --count;
  if (count == 0)
    return {0, false};
  return {count - 1, isArgPackVariadic(count - 1)};
}

//===----------------------------------------------------------------------===//
// Generator types
//===----------------------------------------------------------------------===//

ArrayRef<Type> GeneratorType::getScopeParamTypes() const {
  return getInputParams();
}

PogListAttr GeneratorType::getPogListAttr() const { return getPogList(); }

bool GeneratorType::isFuncLiteralGenerator() const {
  return isa<FuncLiteralType>(getResultType());
}

bool GeneratorType::isFuncTypeGenerator(Type type) {
  auto generator = dyn_cast_or_null<GeneratorType>(type);
  return generator && generator.isFuncTypeGenerator();
}

bool GeneratorType::isFuncLiteralGenerator(Type type) {
  auto generator = dyn_cast_or_null<GeneratorType>(type);
  return generator && generator.isFuncLiteralGenerator();
}

GeneratorType GeneratorType::getForFuncType(ArrayRef<Type> inputParams,
                                            FunctionType functionType,
                                            ArrayRef<uint32_t> argConventions,
                                            FuncTypeFlags flags,
                                            FnMetadataAttrInterface metadata,
                                            PogListAttr generatorPogList,
                                            PogListAttr funcPogList) {
  return GeneratorType::get(
      functionType.getContext(), inputParams,
      FuncType::get(functionType, argConventions, flags, metadata, funcPogList),
      generatorPogList);
}

GeneratorType GeneratorType::getFuncGeneratorFromDecls(
    ArrayRef<ParamDeclAttr> decls, FunctionType functionType,
    ArrayRef<uint32_t> argConventions, FuncTypeFlags flags,
    FnMetadataAttrInterface metadata, PogListAttr generatorPogList,
    function_ref<InFlightDiagnostic()> emitError, PogListAttr funcPogList) {
  MLIRContext *context = functionType.getContext();
  // Without declarations there is no name to abstract: every reference is
  // left as it is, so the walks would give back each part unchanged (most
  // functions take no compile-time parameters).
  bool abstracts = !decls.empty();
  ParamSubstituter indexMap(decls);
  SmallVector<Type> inputParams;
  for (ParamDeclAttr decl : decls) {
    Type type = indexMap.substituteType(decl.getType(), 0);
    if (!type)
      return {};
    inputParams.push_back(type);
  }
  auto rewrittenFunction =
      abstracts ? dyn_cast_or_null<FunctionType>(
                      indexMap.substituteTypeByKey(functionType, 0))
                : functionType;
  if (!rewrittenFunction)
    return {};
  if (metadata && abstracts) {
    metadata = dyn_cast_or_null<FnMetadataAttrInterface>(
        indexMap.substituteAttr(metadata, 0));
    if (!metadata)
      return {};
  }
  if (funcPogList && abstracts) {
    funcPogList =
        dyn_cast_or_null<PogListAttr>(indexMap.substituteAttr(funcPogList, 0));
    if (!funcPogList)
      return {};
  }
  // Without a callback the callers promise parts that verify; a failure is
  // still reported rather than building an invalid type.
  auto report = [&]() -> InFlightDiagnostic {
    if (emitError)
      return emitError();
    return mlir::emitError(UnknownLoc::get(context))
           << "internal error: invalid function type of a generator: ";
  };
  FuncType funcType = FuncType::getChecked(report, rewrittenFunction,
                                           argConventions, flags, metadata,
                                           funcPogList);
  if (!funcType)
    return {};
  if (generatorPogList && abstracts) {
    generatorPogList = dyn_cast_or_null<PogListAttr>(
        indexMap.substituteAttr(generatorPogList, 0));
    if (!generatorPogList)
      return {};
  }
  return GeneratorType::get(context, inputParams, funcType, generatorPogList);
}

GeneratorType GeneratorType::withResultType(Type resultType) const {
  return GeneratorType::get(getContext(), getInputParams(), resultType,
                            getPogList());
}

GeneratorType GeneratorType::withoutBodyConstraints() const {
  PogListAttr pogs = getPogList();
  if (!pogs || pogs.getBodyConstraints().empty())
    return *this;
  return GeneratorType::get(
      getContext(), getInputParams(), getResultType(),
      PogListAttr::get(getContext(), pogs.getPogs(), {}, pogs.getConvention()));
}

GeneratorType GeneratorType::applyBinding(
    GeneratorBinding &binding,
    function_ref<InFlightDiagnostic()> emitError) const {
  PogListAttr pogs = getPogList();
  if (pogs) {
    pogs = PogListAttr::substituteParams(pogs, binding.binder,
                                         binding.boundMask, emitError,
                                         binding.callerMask);
    if (!pogs)
      return {};
  }
  Type result = binding.binder.substituteType(getResultType(), 0);
  if (!result)
    return {};
  return GeneratorType::get(getContext(), binding.unboundTypes, result, pogs);
}

GeneratorType
GeneratorType::bindParams(ArrayRef<TypedAttr> values,
                          ParamEvalContext *evaluator,
                          function_ref<InFlightDiagnostic()> emitError) const {
  if (values.empty())
    return *this;
  std::optional<GeneratorBinding> binding =
      bindGeneratorParams(getInputParams(), values, evaluator, emitError);
  if (!binding)
    return {};
  return applyBinding(*binding, emitError);
}

GeneratorType GeneratorType::bindParams(ArrayRef<TypedAttr> values,
                                        ParamEvalContext *evaluator,
                                        Location loc) const {
  return bindParams(values, evaluator, [&] { return mlir::emitError(loc); });
}

TypedAttr GeneratorType::getFuncLiteralSymbolConstant() const {
  auto literal = dyn_cast<FuncLiteralType>(getResultType());
  if (!literal)
    return {};
  auto symbol =
      dyn_cast_or_null<FuncSymbolAttr>(stripSugarAttr(literal.getFuncLiteral()));
  if (!symbol)
    return {};
  auto generator = cast<FuncTypeGeneratorType>(GeneratorType::get(
      getContext(), getInputParams(), symbol.getType(), getPogList()));
  ParamBinder binder = ParamBinder::initPositional({});
  for (Type paramType : getInputParams()) {
    Type rewritten = binder.substituteType(paramType, 0);
    if (!rewritten)
      return {};
    binder.appendPositional(UnboundAttr::get(getContext(), rewritten));
  }
  SmallVector<TypedAttr> values;
  for (TypedAttr value : symbol.getParamValues()) {
    TypedAttr rewritten = binder.substituteTypedAttr(value);
    if (!rewritten)
      return {};
    values.push_back(rewritten);
  }
  return SymbolConstantAttr::get(getContext(), symbol.getSymbol(), values,
                                 generator);
}

//===----------------------------------------------------------------------===//
// Compile-time values of function-type generators
//===----------------------------------------------------------------------===//

// A function value is written as the function's symbol and its parameter
// values ("@f<4>"), or as the quoted name of an operation with its
// attributes; the generator type it has comes from where it stands.

OptionalParseResult GeneratorType::parseParamValue(AsmParser &parser,
                                                   TypedAttr &value) const {
  auto funcGenerator = dyn_cast<FuncTypeGeneratorType>(Type(*this));
  if (!funcGenerator)
    return std::nullopt;
  MLIRContext *context = getContext();
  SMLoc loc = parser.getCurrentLocation();
  std::string opName;
  if (succeeded(parser.parseOptionalString(&opName))) {
    NamedAttrList attrs;
    if (parser.parseOptionalAttrDict(attrs))
      return failure();
    value = MLIROpAttr::getChecked([&] { return parser.emitError(loc); },
                                   context, StringAttr::get(context, opName),
                                   attrs.getDictionary(context), funcGenerator);
    return success(bool(value));
  }
  Attribute attr;
  OptionalParseResult parsed = parser.parseOptionalAttribute(attr, *this);
  if (!parsed.has_value() || failed(*parsed))
    return parsed;
  if (auto symbol = dyn_cast<SymbolRefAttr>(attr)) {
    SmallVector<TypedAttr> values;
    if (parseParamValueList(parser, values))
      return failure();
    value = SymbolConstantAttr::get(context, symbol, values, funcGenerator);
    return success();
  }
  if (auto closure = dyn_cast<ClosureSymbolAttr>(attr)) {
    value = ClosureSymbolAttr::get(context, closure.getParentSymbol(),
                                   closure.getNestedFuncName(),
                                   closure.getMethod(),
                                   closure.getParamValues(), funcGenerator);
    return success();
  }
  value = dyn_cast<TypedAttr>(attr);
  if (!value)
    return parser.emitError(loc, "invalid kind of attribute specified");
  return success();
}

bool GeneratorType::printParamValue(AsmPrinter &printer,
                                    TypedAttr value) const {
  if (!isFuncTypeGenerator())
    return false;
  if (auto op = dyn_cast<MLIROpAttr>(value)) {
    printer.printString(op.getName().getValue());
    if (!op.getAttrs().empty()) {
      printer << ' ';
      printer.printAttributeWithoutType(op.getAttrs());
    }
    return true;
  }
  if (auto symbol = dyn_cast<SymbolConstantAttr>(value)) {
    printer.printAttributeWithoutType(symbol.getSymbol());
    printParamValueList(printer, symbol.getParamValues());
    return true;
  }
  return false;
}

} // namespace V::ZADO
