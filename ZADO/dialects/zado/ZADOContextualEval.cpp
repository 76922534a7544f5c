//===- ZADOContextualEval.cpp - Answers that depend on where they are asked ===//
//
// Reflection queries and list operators stay symbolic until an evaluation
// context that knows the surrounding declarations evaluates them. Each
// evaluator here answers one attribute kind: nothing while the operands are
// not yet known (the query waits for a later evaluation), a reported failure
// when the question cannot be answered, or the answer as a uniqued attribute.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOContextualEval.h"
#include "ZADO/dialects/zado/ZADOAttrModels.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOEvalContext.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOValueBuilders.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/dialects/zado/ZADOWitness.h"

#include "ZADO/dialects/target/VDialect.h"

#include "mlir/IR/BuiltinOps.h"

using namespace mlir;

namespace V::ZADO {

using EvalResult = std::optional<TypedAttr>;

static TypedAttr indexValue(MLIRContext *context, uint64_t value) {
  return IntegerAttr::get(IndexType::get(context), value);
}

static TypedAttr stringValue(StringAttr name) {
  return makeStringValue(name.getContext(), name.getValue());
}

/// A list of `elements` of type `type`, or null when the elements do not fit
/// the list's element type (checked without reporting: a mismatch is the
/// caller's to handle, not a user error here).
static TypedAttr makeList(ArrayRef<TypedAttr> elements, Type type) {
  // A null or non-list type gives null, the same answer as elements that do not fit.
  auto listType = dyn_cast_or_null<ParamListType>(type);
  if (!listType)
    return {};
  MLIRContext *context = listType.getContext();
  {
    // The silencer must live until verify returns, because verify reports through the context's
    // diagnostic handlers. The inner scope ends the silence before the list is built.
    ThisThreadDiagnosticSilencer silencer(context);
    // Verification runs first because building an attribute with invalid parameters trips an
    // assertion in MLIR instead of returning null.
    if (failed(ParamListAttr::verify(
            [&] { return emitError(UnknownLoc::get(context)); }, elements,
            listType)))
      return {};
  }
  return ParamListAttr::get(context, elements, listType);
}

/// Binds `values` to the first parameters of `generator`; the body, brought
/// out of the generator's scope, when every parameter is bound. Null when
/// binding fails; nothing when parameters stay open.
static std::optional<TypedAttr> applyGenerator(GeneratorAttr generator,
                                               ArrayRef<TypedAttr> values,
                                               ParamEvalContext &context) {
  // The three outcomes are encoded in two layers: an empty optional means "wait", an optional
  // holding null means "failed", and anything else is the answer. The list operators hand the
  // first two on unchanged.
  std::optional<GeneratorBinding> binding = bindGeneratorParams(
      generator.getParamTypes(), values, &context, nullptr);
  if (!binding)
    return TypedAttr();
  if (!binding->unboundTypes.empty())
    return std::nullopt;
  TypedAttr body = binding->binder.substituteTypedAttr(generator.getBody());
  if (!body)
    return TypedAttr();
  // The body was written one generator level deeper than the place where the answer is used, so
  // parameter references that still point outward have to move up by one level.
  return ParamDepthShifter(-1).shiftTypedAttr(body, 0);
}

//===----------------------------------------------------------------------===//
// List operators
//===----------------------------------------------------------------------===//

EvalResult ParamListReduceAttr::evaluate(ParamEvalContext &context) const {
  ParamListReduceAttr attr = *this;
  auto list = dyn_cast_or_null<ParamListAttr>(stripSugarAttr(attr.getParamList()));
  auto generator =
      dyn_cast_or_null<GeneratorAttr>(stripSugarAttr(attr.getGenerator()));
  // A list or generator that is still symbolic leaves the operator unevaluated for a later
  // attempt.
  if (!list || !generator)
    return std::nullopt;
  TypedAttr accumulator = stripSugarAttr(attr.getBase());
  // A left fold in which the generator receives the accumulator, the whole list and the position,
  // not the element. For three elements and base b it computes r0 = g(b, list, 0), r1 = g(r0,
  // list, 1) and returns g(r1, list, 2). An empty list returns the base.
  for (size_t i = 0, e = list.getElements().size(); i != e; ++i) {
    std::optional<TypedAttr> next = applyGenerator(
        generator, {accumulator, list, indexValue(attr.getContext(), i)},
        context);
    // Either no answer or a null one ends the fold, since the next step would need this
    // accumulator.
    if (!next || !*next)
      return next;
    accumulator = *next;
  }
  return accumulator;
}

EvalResult ParamListTabulateAttr::evaluate(ParamEvalContext &context) const {
  ParamListTabulateAttr attr = *this;
  auto count = dyn_cast_or_null<IntegerAttr>(stripSugarAttr(attr.getCount()));
  auto generator =
      dyn_cast_or_null<GeneratorAttr>(stripSugarAttr(attr.getGenerator()));
  // A negative count is treated like an unknown one: the operator stays symbolic and no error is
  // reported.
  if (!count || !generator || count.getValue().isNegative())
    return std::nullopt;
  SmallVector<TypedAttr> elements;
  // A count of 3 calls the generator with 0, 1 and 2, and a count of 0 yields an empty list.
  // getLimitedValue caps a count wider than 64 bits at the largest 64-bit value.
  for (uint64_t i = 0, e = count.getValue().getLimitedValue(); i != e; ++i) {
    std::optional<TypedAttr> element =
        applyGenerator(generator, {indexValue(attr.getContext(), i)}, context);
    if (!element || !*element)
      return element;
    // Sugar is dropped so that elements which differ just in how they were written produce the
    // same uniqued list.
    elements.push_back(stripSugarAttr(*element));
  }
  // The element type comes from the operator's own result type; elements that do not match it make
  // the answer null.
  return makeList(elements, attr.getType());
}

//===----------------------------------------------------------------------===//
// Function queries
//===----------------------------------------------------------------------===//

/// The function a concrete function value names, or null.
static Operation *lookupFunction(TypedAttr func, ParamEvalContext &context) {
  // A function that is still a parameter is not a symbol constant, so it gives null, which the
  // queries below report as not concrete.
  auto symbol = dyn_cast_or_null<SymbolConstantAttr>(func);
  if (!symbol)
    return nullptr;
  return context.lookupGenerator(symbol.getSymbol());
}

/// The names of the parameters of the function `func` names: the source
/// parameter list when the generator keeps one, else its declarations.
static std::optional<SmallVector<StringAttr>>
getFunctionParameterNames(TypedAttr func, ParamEvalContext &context) {
  Operation *op = lookupFunction(func, context);
  if (!op)
    return std::nullopt;
  SmallVector<StringAttr> names;
  // The three sources are tried in order of preference and the first one present wins, even if its
  // list is empty. Names from different sources are never mixed.
  if (auto source = dyn_cast_or_null<PogListAttr>(op->getAttr("sourceParamList"))) {
    for (PogMetadataAttr pog : source.getPogs())
      names.push_back(pog.getName());
    return names;
  }
  if (auto decl = dyn_cast<DeclInterface>(op)) {
    for (ParamDeclAttr param : decl.getParamDecls())
      names.push_back(param.getName());
    return names;
  }
  // Operations without the declaration interface may hold their parameters as a typed declaration
  // array or as a plain array. Entries of a plain array that are not parameter declarations are
  // skipped.
  Attribute params = op->getAttr("inputParams");
  if (auto decls = dyn_cast_or_null<ParamDeclArrayAttr>(params)) {
    for (ParamDeclAttr decl : decls.getValue())
      names.push_back(decl.getName());
  } else if (auto array = dyn_cast_or_null<ArrayAttr>(params)) {
    for (Attribute entry : array)
      if (auto decl = dyn_cast<ParamDeclAttr>(entry))
        names.push_back(decl.getName());
  }
  // An operation with none of these sources yields an empty list, so its parameter count is 0. An
  // empty optional is reserved for a function that was not found.
  return names;
}

// Counts the same list that the names query returns, so the two answers agree on which parameters
// exist.
EvalResult
GetFunctionParameterCountAttr::evaluate(ParamEvalContext &context) const {
  GetFunctionParameterCountAttr attr = *this;
  std::optional<SmallVector<StringAttr>> names =
      getFunctionParameterNames(attr.getFunc(), context);
  if (!names) {
    context.reportError(
        "get_function_parameter_count requires a concrete function value");
    return std::nullopt;
  }
  return indexValue(attr.getContext(), names->size());
}

EvalResult
GetFunctionParameterNamesAttr::evaluate(ParamEvalContext &context) const {
  GetFunctionParameterNamesAttr attr = *this;
  std::optional<SmallVector<StringAttr>> names =
      getFunctionParameterNames(attr.getFunc(), context);
  if (!names) {
    context.reportError(
        "get_function_parameter_names requires a concrete function value");
    return std::nullopt;
  }
  SmallVector<TypedAttr> values;
  // Keeps declaration order, so position i in the list belongs to parameter i.
  for (StringAttr name : *names)
    values.push_back(stringValue(name));
  return makeList(values, attr.getType());
}

EvalResult GetFunctionIsRaisingAttr::evaluate(ParamEvalContext &context) const {
  GetFunctionIsRaisingAttr attr = *this;
  // The null-tolerant cast merges two cases into one error: no function was found, or the
  // operation found is not a function.
  auto function =
      dyn_cast_or_null<FuncInterface>(lookupFunction(attr.getFunc(), context));
  if (!function) {
    context.reportError(
        "get_function_is_raising requires a concrete function value");
    return std::nullopt;
  }
  GeneratorType generator = function.getFuncTypeGenerator();
  auto funcType =
      dyn_cast_or_null<FuncType>(generator ? generator.getGeneratedType() : Type());
  // The function exists but its type is not available as a FuncType, so the query waits without
  // reporting.
  if (!funcType)
    return std::nullopt;
  return BoolAttr::get(attr.getContext(),
                       funcType.hasFlag(FuncTypeFlags::Throws));
}

//===----------------------------------------------------------------------===//
// Struct and trait queries
//===----------------------------------------------------------------------===//

/// The symbol name of a struct's declaration, for messages.
static StringRef getDeclName(Operation *op) {
  // The empty string doubles as "name unknown"; reportNoField relies on it to fall back to the
  // instance's name.
  if (!op)
    return "";
  if (auto name = op->getAttrOfType<StringAttr>(SymbolTable::getSymbolAttrName()))
    return name.getValue();
  return "";
}

/// The instance type of a struct the context has already instantiated: the
/// `valueDomainType` of its `zado.struct.instance`.
static StructInstanceType getInstanceType(const StructGeneratorRecord &record) {
  // Null means that no instance is recorded or that it carries no usable type. Callers then turn
  // to the declaration.
  if (!record.instance)
    return {};
  auto type = record.instance->getAttrOfType<TypeAttr>("valueDomainType");
  return type ? dyn_cast<StructInstanceType>(type.getValue())
              : StructInstanceType();
}

/// The first field of an instance named `name`.
static std::optional<unsigned> getInstanceFieldIndex(StructInstanceType type,
                                                     StringRef name) {
  for (auto [index, field] : llvm::enumerate(type.getFields()))
    if (field.getName().getValue() == name)
      return index;
  return std::nullopt;
}

// The types keep the order of the fields, so an index from getInstanceFieldIndex is valid in this
// list too.
SmallVector<Type> getStructInstanceFieldTypes(StructInstanceType type) {
  SmallVector<Type> types;
  for (StructDefFieldAttr field : type.getFields())
    types.push_back(ParamType::getFromParam(field.getTypeValue()));
  return types;
}

/// The type a type value holds, with the sugar of its written form removed.
static Type getDesugaredTypeValue(TypeParamAttr typeParam) {
  Type type = typeParam.getValue();
  // Sugar can be nested, so it is peeled layer by layer. If a layer has no inner type, the loop
  // stops and keeps that layer rather than returning null.
  while (auto sugared = dyn_cast_or_null<SugaredTypeInterface>(type)) {
    Type inner = sugared.getDesugaredType();
    if (!inner)
      break;
    type = inner;
  }
  return type;
}

/// The declaration of a resolved struct, when it can describe its fields.
static StructDeclInterface getDecl(const StructGeneratorRecord &record) {
  // An explicitly recorded declaration wins over the operation; the result is null when neither
  // offers the interface.
  if (record.decl)
    return record.decl;
  return dyn_cast_or_null<StructDeclInterface>(record.op);
}

/// Runs `callback` with the struct's parameters bound to its values.
static void withStructBindings(ParamEvalContext &context,
                               const StructGeneratorRecord &record,
                               StructDeclInterface decl,
                               llvm::function_ref<void(ParamBinder &)> callback) {
  // Declared parameters and recorded values are passed side by side and must be in the same order.
  // The callback returns nothing, so callers carry results out through captured locals.
  context.withBinder(decl.getParamDecls(), record.paramValues, callback);
}

static void reportNoField(ParamEvalContext &context, Operation *decl,
                          StringRef name) {
  context.reportError("struct '" + getDeclName(decl) + "' has no field named '" +
                      name + "'");
}

/// The same for a struct that may be known only by its instance.
static void reportNoField(ParamEvalContext &context,
                          const StructGeneratorRecord &record,
                          StructInstanceType instance, StringRef name) {
  StringRef structName = getDeclName(record.op);
  if (structName.empty() && instance)
    structName = instance.getName().getValue();
  context.reportError("struct '" + structName + "' has no field named '" +
                      name + "'");
}

/// The types the fields of a declaration denote once the struct's parameters
/// are bound; nothing, after a report, when a field does not rebind.
static std::optional<SmallVector<Type>>
getReboundFieldTypes(StructDeclInterface decl, ParamBinder &binder,
                     ParamEvalContext &context) {
  // The declared types may mention the struct's parameters, so this has to run inside
  // withStructBindings with the binder it supplies.
  SmallVector<TypedAttr> values;
  decl.getFieldTypeValues(values, TypeType::get(decl->getContext()));
  SmallVector<Type> types;
  for (auto [position, value] : llvm::enumerate(values)) {
    // A missing declared type, a failed substitution and a value that denotes no type all end as a
    // null type and share the report below.
    TypedAttr rebound = value ? binder.substituteTypedAttr(value) : TypedAttr();
    Type type = rebound ? ParamType::getFromParam(rebound) : Type();
    if (!type) {
      context.reportError("failed to rebind type for field at index " +
                          Twine(position) + " during offset calculation");
      return std::nullopt;
    }
    types.push_back(type);
  }
  return types;
}

/// The byte offset of field `index` of the resolved struct for `target`;
/// null without a declaration, nothing when the layout is unknown.
static EvalResult computeOffset(ParamEvalContext &context,
                                const StructGeneratorRecord &record,
                                StructDeclInterface decl, int64_t index,
                                TypedAttr target, MLIRContext *mlirContext) {
  // The unchecked cast relies on the caller: both offset queries test isTargetValue before they
  // get here.
  auto targetInfo = dyn_cast_or_null<::V::TargetInfoAttr>(
      cast<TargetParamAttr>(stripSugarAttr(target)).getTargetInfo());
  if (!targetInfo)
    return std::nullopt;
  auto report = [&](const Twine &message) { context.reportError(message); };
  std::optional<uint64_t> offset;
  // An instance already has its parameters resolved, so its field types are used directly and no
  // binder is needed.
  if (StructInstanceType instance = getInstanceType(record)) {
    offset = computeStructFieldOffset(getStructInstanceFieldTypes(instance),
                                      index, targetInfo, report);
    if (!offset)
      return std::nullopt;
    return indexValue(mlirContext, *offset);
  }
  if (!decl)
    return TypedAttr();
  withStructBindings(context, record, decl, [&](ParamBinder &binder) {
    std::optional<SmallVector<Type>> types =
        getReboundFieldTypes(decl, binder, context);
    // When the types are missing, getReboundFieldTypes has already reported why. The offset then
    // stays empty and the result below is "nothing".
    if (types)
      offset = computeStructFieldOffset(*types, index, targetInfo, report);
  });
  if (!offset)
    return std::nullopt;
  return indexValue(mlirContext, *offset);
}

/// The struct generator `typeValue` names, for the operator `what`; reported
/// when it names none.
static std::optional<StructGeneratorRecord>
lookupStructFor(ParamEvalContext &context, TypedAttr typeValue, StringRef what) {
  // The operator name in `what` appears in the message, so the user sees which query was given
  // something other than a struct. Callers just return nothing when the record is empty.
  std::optional<StructGeneratorRecord> record =
      context.lookupStructGenerator(typeValue);
  if (!record)
    context.reportError(Twine(what) + " requires a struct type");
  return record;
}

EvalResult StructFieldTypesAttr::evaluate(ParamEvalContext &context) const {
  StructFieldTypesAttr attr = *this;
  auto listType = dyn_cast<ParamListType>(attr.getType());
  // A literal struct type answers without asking the context.
  if (auto typeParam = dyn_cast_or_null<TypeParamAttr>(attr.getTypeValue()))
    if (auto structType =
            dyn_cast_or_null<StructType>(getDesugaredTypeValue(typeParam))) {
      // The element types may be unknown for a struct type that is still open; the query then
      // waits.
      std::optional<SmallVector<Type>> fields = structType.getElementTypes();
      if (!fields || !listType)
        return std::nullopt;
      SmallVector<TypedAttr> values;
      for (Type field : *fields)
        values.push_back(TypeParamAttr::get(attr.getContext(), field, field,
                                            listType.getElementType()));
      return makeList(values, listType);
    }
  std::optional<StructGeneratorRecord> record =
      lookupStructFor(context, attr.getTypeValue(), "struct_field_types");
  if (!record)
    return std::nullopt;
  // Looks in three places, from most to least resolved: the literal struct type above, the
  // instance here, and the declaration with bound parameters below.
  if (StructInstanceType instance = getInstanceType(*record)) {
    SmallVector<TypedAttr> values;
    for (StructDefFieldAttr field : instance.getFields())
      values.push_back(field.getTypeValue());
    return makeList(values, attr.getType());
  }
  StructDeclInterface decl = getDecl(*record);
  if (!decl || !listType)
    return TypedAttr();
  SmallVector<TypedAttr> declared;
  // Declared types come back as values of the list's element type, so that the substituted results
  // can go into the list without conversion.
  decl.getFieldTypeValues(declared, listType.getElementType());
  SmallVector<TypedAttr> values;
  withStructBindings(context, *record, decl, [&](ParamBinder &binder) {
    // A null entry is kept in its position instead of being skipped, so that the check after the
    // callback can see it.
    for (TypedAttr value : declared)
      values.push_back(value ? binder.substituteTypedAttr(value) : value);
  });
  // One field that could not be resolved voids the whole answer. Leaving it out would shift the
  // indices of the fields after it.
  if (llvm::is_contained(values, TypedAttr()))
    return TypedAttr();
  return makeList(values, listType);
}

EvalResult StructFieldNamesAttr::evaluate(ParamEvalContext &context) const {
  StructFieldNamesAttr attr = *this;
  std::optional<StructGeneratorRecord> record =
      lookupStructFor(context, attr.getTypeValue(), "struct_field_names");
  if (!record)
    return std::nullopt;
  // Names do not depend on parameter values, so neither a binder nor the instance is used. Without
  // a declaration the query stays open.
  StructDeclInterface decl = getDecl(*record);
  if (!decl)
    return std::nullopt;
  SmallVector<StringAttr> names;
  decl.getFieldNames(names);
  SmallVector<TypedAttr> values;
  for (StringAttr name : names)
    values.push_back(stringValue(name));
  return makeList(values, attr.getType());
}

EvalResult
StructFieldIndexByNameAttr::evaluate(ParamEvalContext &context) const {
  StructFieldIndexByNameAttr attr = *this;
  auto name = dyn_cast_or_null<StringAttr>(attr.getFieldName());
  // A field name that is still symbolic ends the evaluation before the struct is looked up, so no
  // error about the struct is reported this early.
  if (!name)
    return std::nullopt;
  std::optional<StructGeneratorRecord> record =
      lookupStructFor(context, attr.getTypeValue(), "struct_field_index_by_name");
  if (!record)
    return std::nullopt;
  StructDeclInterface decl = getDecl(*record);
  if (!decl)
    return std::nullopt;
  // The index is the declaration's own numbering, which is also what the offset-by-name query uses
  // when there is no instance.
  std::optional<unsigned> index = decl.getFieldIndex(name.getValue());
  if (!index) {
    reportNoField(context, record->op, name.getValue());
    return std::nullopt;
  }
  return indexValue(attr.getContext(), *index);
}

EvalResult
StructFieldTypeByNameAttr::evaluate(ParamEvalContext &context) const {
  StructFieldTypeByNameAttr attr = *this;
  auto name = dyn_cast_or_null<StringAttr>(attr.getFieldName());
  if (!name)
    return std::nullopt;
  std::optional<StructGeneratorRecord> record =
      lookupStructFor(context, attr.getTypeValue(), "struct_field_type_by_name");
  if (!record)
    return std::nullopt;
  if (StructInstanceType instance = getInstanceType(*record)) {
    std::optional<unsigned> index =
        getInstanceFieldIndex(instance, name.getValue());
    if (!index) {
      reportNoField(context, *record, instance, name.getValue());
      return std::nullopt;
    }
    // The instance's field type is already concrete and is returned without substitution.
    return instance.getFields()[*index].getTypeValue();
  }
  StructDeclInterface decl = getDecl(*record);
  if (!decl)
    return TypedAttr();
  TypedAttr declared = decl.getFieldTypeValue(name.getValue());
  // The declared type is brought to the query's result type before the parameters are substituted.
  // A null from the lookup or from this step leads to the same report.
  if (declared)
    declared = rebindToType(declared, attr.getType());
  if (!declared) {
    reportNoField(context, record->op, name.getValue());
    return std::nullopt;
  }
  TypedAttr value;
  // Turns a type written in terms of the struct's parameters into the one for this use: a field
  // declared as T becomes the value bound to T.
  withStructBindings(context, *record, decl, [&](ParamBinder &binder) {
    value = binder.substituteTypedAttr(declared);
  });
  return value;
}

/// The target operand when it is a `#zado.target`, sugar removed.
static bool isTargetValue(TypedAttr target) {
  // Strips sugar the same way computeOffset does, so a target accepted here also passes the cast
  // there.
  return isa_and_nonnull<TargetParamAttr>(stripSugarAttr(target));
}

EvalResult
StructFieldOffsetByIndexAttr::evaluate(ParamEvalContext &context) const {
  StructFieldOffsetByIndexAttr attr = *this;
  auto fieldIndex = dyn_cast_or_null<IntegerAttr>(attr.getFieldIndex());
  // Both operands must be concrete before the lookup; this test also establishes what
  // computeOffset assumes about the target.
  if (!fieldIndex || !isTargetValue(attr.getTarget()))
    return std::nullopt;
  std::optional<StructGeneratorRecord> record =
      lookupStructFor(context, attr.getTypeValue(), "struct_field_offset_by_index");
  if (!record)
    return std::nullopt;
  // An index too wide for 64 bits is as far out of range as the widest one.
  int64_t index = fieldIndex.getValue().trySExtValue().value_or(
      fieldIndex.getValue().isNegative() ? INT64_MIN : INT64_MAX);
  return computeOffset(context, *record, getDecl(*record), index,
                       attr.getTarget(), attr.getContext());
}

EvalResult
StructFieldOffsetByNameAttr::evaluate(ParamEvalContext &context) const {
  StructFieldOffsetByNameAttr attr = *this;
  auto name = dyn_cast_or_null<StringAttr>(attr.getFieldName());
  if (!name || !isTargetValue(attr.getTarget()))
    return std::nullopt;
  std::optional<StructGeneratorRecord> record =
      lookupStructFor(context, attr.getTypeValue(), "struct_field_offset_by_name");
  if (!record)
    return std::nullopt;
  StructDeclInterface decl = getDecl(*record);
  StructInstanceType instance = getInstanceType(*record);
  // With neither an instance nor a declaration there is nowhere to look up the name, and the
  // answer is null rather than a report about a missing field.
  if (!instance && !decl)
    return TypedAttr();
  // The index must come from the same source that computeOffset takes its types from, and that
  // prefers the instance too. Mixing the two could pair an index with another field's layout.
  std::optional<unsigned> index =
      instance ? getInstanceFieldIndex(instance, name.getValue())
               : decl.getFieldIndex(name.getValue());
  if (!index) {
    reportNoField(context, *record, instance, name.getValue());
    return std::nullopt;
  }
  return computeOffset(context, *record, decl, *index, attr.getTarget(),
                       attr.getContext());
}

EvalResult GetWitnessAttr::evaluate(ParamEvalContext &context) const {
  GetWitnessAttr attr = *this;
  // Asks the context directly instead of through lookupStructFor, so a type value that names no
  // struct leaves the query waiting without an error.
  std::optional<StructGeneratorRecord> record =
      context.lookupStructGenerator(attr.getTypeValue());
  if (!record)
    return std::nullopt;
  // The table is found by trait and struct declaration; the struct's parameter values come into
  // play later, when the entry is evaluated.
  Operation *table = context.lookupConformance(attr.getTraitName(), record->op);
  if (!table) {
    context.reportError("struct '" + getDeclName(record->op) +
                        "' does not have witness table for trait '" +
                        attr.getTraitName().getValue() + "'");
    return std::nullopt;
  }
  EvalResult result;
  // With a declaration, the entry is evaluated under the struct's bindings. Without one, that is
  // possible just for a struct with no parameter values; otherwise the result stays empty and the
  // error below is reported.
  if (StructDeclInterface decl = getDecl(*record))
    withStructBindings(context, *record, decl, [&](ParamBinder &binder) {
      result = evaluateGetWitness(attr, table, &binder, record->paramValues,
                                  &context);
    });
  else if (record->paramValues.empty())
    result = evaluateGetWitness(attr, table, nullptr);
  // Tests whether there is an answer, not whether it is non-null, so a null answer is passed on
  // without the report below.
  if (result)
    return result;
  context.reportError("failed to locate witness entry '" +
                      attr.getWitnessName().getValue() + "' for trait '" +
                      attr.getTraitName().getValue() + "'");
  return std::nullopt;
}

/// The conformance of a list of types (a pack): the conjunction of its
/// elements' conformances, once each is decided.
static EvalResult evaluateListConformsToTrait(TypeConformsToTraitAttr attr,
                                              ParamListAttr list,
                                              ParamEvalContext &context) {
  MLIRContext *ctx = attr.getContext();
  // A three-valued "and": a list with one non-conforming element gives 0 even if others are
  // undecided, a list with undecided elements and no failure gives nothing, and an empty list
  // gives 1.
  bool decided = true;
  for (TypedAttr element : list.getElements()) {
    // Each element is asked as a query of its own against the same traits, so an element that is
    // itself a list goes through this function again.
    auto single =
        TypeConformsToTraitAttr::get(ctx, element, attr.getTraitSymbols());
    std::optional<Attribute> value = evaluateParamAttr(context, single);
    auto constant = value ? dyn_cast_or_null<SIMDAttr>(stripSugarAttr(
                                dyn_cast_or_null<TypedAttr>(*value)))
                          : SIMDAttr();
    if (!constant) {
      // The scan continues past an undecided element, because a later one that does not conform
      // can still settle the answer.
      decided = false;
      continue;
    }
    // One element that does not conform decides the whole list.
    if (!constant.isOne())
      return TypedAttr(SIMDAttr::getScalar(ctx, 0));
  }
  if (!decided)
    return std::nullopt;
  return TypedAttr(SIMDAttr::getScalar(ctx, 1));
}

EvalResult TypeConformsToTraitAttr::evaluate(ParamEvalContext &context) const {
  TypeConformsToTraitAttr attr = *this;
  // Lists are handled before the struct lookup, since a pack of types is answered through its
  // elements and not as one struct.
  if (auto list = dyn_cast<ParamListAttr>(stripSugarAttr(attr.getTypeValue())))
    return evaluateListConformsToTrait(attr, list, context);
  if (std::optional<StructGeneratorRecord> record =
          context.lookupStructGenerator(attr.getTypeValue())) {
    if (StructDeclInterface decl = getDecl(*record)) {
      TypedAttr result;
      // Conformance may depend on the struct's parameters, so the check runs while they are bound;
      // the operation and the binder are both passed along.
      withStructBindings(context, *record, decl, [&](ParamBinder &binder) {
        result = evaluateTypeConformsToTrait(attr, record->op, &binder);
      });
      return result;
    }
    // Without a declaration the parameter values cannot be matched to names, so a parameterized
    // struct stays undecided. One without parameters can be checked with no binder.
    if (!record->paramValues.empty())
      return std::nullopt;
    return evaluateTypeConformsToTrait(attr, record->op, nullptr);
  }
  // A context that evaluates for the last time knows that a value that is no
  // struct conforms to nothing.
  if (!context.shouldReportErrors())
    return std::nullopt;
  Type boolType = SIMDType::getScalarBool(attr.getContext());
  // The answer is a scalar bool holding false: a single one-bit lane with payload 0.
  return SIMDAttr::get(attr.getContext(),
                       {SIMDElementValue(llvm::APInt(1, 0), DTypeCodes::Bool)},
                       cast<SIMDType>(boolType));
}

} // namespace V::ZADO
