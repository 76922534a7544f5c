//===- LITFuncTypes.cpp - Function types of the lit dialect ---------------===//
//
// Queries of lit function types read through their argument conventions,
// the binding of a call's implicit origins, the abstraction of named origin
// parameters into implicit origin references, and the extension of a
// function-type generator by the parameters of an enclosing declaration.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITCallOps.h"

#include "ZADO/dialects/zado/ZADOOps.h"

#include "mlir/IR/Operation.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

//===----------------------------------------------------------------------===//
// Metadata and argument queries
//===----------------------------------------------------------------------===//

FnMetadataAttr V::ZADO::LIT::getFnMetadata(FuncType type) {
  // Null covers both a type without metadata and one whose metadata is of another kind, so the
  // queries below test the result before reading a field.
  return dyn_cast_or_null<FnMetadataAttr>(type.getMetadata());
}

TypedAttr V::ZADO::LIT::getFuncTypeCaptureOrigins(FuncType type) {
  FnMetadataAttr metadata = getFnMetadata(type);
  return metadata ? metadata.getCaptureOrigins() : TypedAttr();
}

uint64_t V::ZADO::LIT::getFuncTypeNumImplicitOriginDecls(FuncType type) {
  FnMetadataAttr metadata = getFnMetadata(type);
  return metadata ? metadata.getNumImplicitOriginDecls() : 0;
}

bool V::ZADO::LIT::isFuncTypeNestedOriginExclusivityCheckingDisabled(
    FuncType type) {
  FnMetadataAttr metadata = getFnMetadata(type);
  return metadata && metadata.getIsNestedOriginExclusivityCheckingDisabled();
}

FuncType V::ZADO::LIT::withFuncTypeCaptureOrigins(FuncType type,
                                                  TypedAttr captureOrigins) {
  // The attribute is rebuilt whole, with its other two fields read through the queries above. A
  // type without lit metadata therefore gains one with a count of 0 and nested exclusivity
  // checking left enabled.
  FnMetadataAttr metadata = FnMetadataAttr::get(
      type.getContext(), getFuncTypeNumImplicitOriginDecls(type),
      captureOrigins, isFuncTypeNestedOriginExclusivityCheckingDisabled(type));
  return FuncType::get(type.getFunctionType(), type.getArgConventions(),
                       type.getFlags(), metadata, type.getPogList());
}

/// The referenced type of a reference; any other type as it is.
static Type getReferencedType(Type type) {
  if (auto ref = dyn_cast_or_null<RefType>(type))
    return ref.getElementType();
  return type;
}

Type V::ZADO::LIT::getFnResultType(FuncType type) {
  // A by-reference result is the last input, so a type with that flag must have at least one
  // input.
  if (type.hasByRefResult())
    return getReferencedType(type.getInputs().back());
  ArrayRef<Type> results = type.getResults();
  return results.empty() ? Type() : results.front();
}

Type V::ZADO::LIT::getFnErrorType(FuncType type) {
  if (!type.hasFlag(FuncTypeFlags::Throws))
    return {};
  // The error slot stands right before the result slot.
  size_t count = type.getArgConventions().size();
  // The slot is found from the number of conventions: with 4 of them the error is input 2 and the
  // result input 3. Fewer than two leave no room for both slots, and more conventions than inputs
  // would index past the end.
  if (count < 2 || count > type.getInputs().size())
    return {};
  return getReferencedType(type.getInputs()[count - 2]);
}

Type V::ZADO::LIT::getFuncTypeVariadicArgType(FuncType type, unsigned index) {
  // The range test comes first, so the variadic queries and the indexing below only see an
  // existing input.
  if (index >= type.getInputs().size() ||
      !(type.isArgPackVariadic(index) || type.isArgPosVariadic(index)))
    return {};
  ArrayRef<uint32_t> conventions = type.getArgConventions();
  // An input without a recorded convention counts as 0, `read`, which passes the value itself, so
  // its type comes back unchanged.
  uint32_t convention = index < conventions.size() ? conventions[index] : 0;
  return getValueTypeForConvention(type.getInputs()[index], convention);
}

//===----------------------------------------------------------------------===//
// Implicit origins
//===----------------------------------------------------------------------===//

Attribute ImplicitOriginSubstituter::replaceParamRef(Attribute attr,
                                                         uint64_t depth) {
  auto ref = dyn_cast<ImplicitOriginRefAttr>(attr);
  // A null return means no replacement. A reference at another depth belongs to a different
  // function scope and must keep its index.
  if (!ref || ref.getDepth() != depth)
    return {};
  // Origins are positional: with two of them, index 1 picks the second and index 2 is reported
  // below.
  if (ref.getIndex() < origins.size())
    return origins[ref.getIndex()];
  emitError() << "implicit origin reference at depth " << depth
              << " has an out-of-range index: " << ref.getIndex()
              << " >= " << origins.size();
  // The failure is recorded in a flag and the reference handed back as it was, so the rewrite can
  // go on and report further bad references. The result then looks complete, and callers must ask
  // hasFailed().
  failed = true;
  return ref;
}

ImplicitOriginAbstractor::ImplicitOriginAbstractor(
    ArrayRef<ParamDeclAttr> decls, uint64_t baseDepth)
    : baseDepth(baseDepth) {
  // The position in `decls` becomes the implicit origin index. If a name occurs twice, try_emplace
  // keeps the first position.
  for (auto [index, decl] : llvm::enumerate(decls))
    indices.try_emplace(decl.getName(), index);
}

Attribute ImplicitOriginAbstractor::replaceParamRef(Attribute attr,
                                                        uint64_t depth) {
  auto ref = dyn_cast<ParamDeclRefAttr>(attr);
  // References outside the function scope stay named. The test also keeps the unsigned subtraction
  // below from wrapping: with a base of 1, depth 1 becomes 0, depth 2 becomes 1, and depth 0 is
  // left alone.
  if (!ref || depth < baseDepth)
    return {};
  auto found = indices.find(ref.getName());
  // Both the name and the type must match, so a reference that is not of origin type stays named
  // even when its declaration is listed.
  auto type = dyn_cast<OriginType>(ref.getType());
  if (found == indices.end() || !type)
    return {};
  return ImplicitOriginRefAttr::get(attr.getContext(), depth - baseDepth,
                                    found->second, type);
}

FunctionType V::ZADO::LIT::bindImplicitOrigins(
    FuncType type, ArrayRef<TypedAttr> origins,
    function_ref<InFlightDiagnostic()> emitError) {
  FunctionType functionType = type.getFunctionType();
  if (!functionType)
    return {};
  // The binding depends on the uniqued function type and origins alone, and
  // every check of a call asks for it again (the verifier of each call read
  // from a package, the front end at each call it builds): one that succeeds
  // is kept with the dialect under their addresses. One that fails is done
  // again, so that each caller gets its own report.
  SmallVector<const void *, 8> key = {functionType.getAsOpaquePointer()};
  // The key is ordered, function type first and then the origins by position, so the same origins
  // in another order form a different entry.
  for (TypedAttr origin : origins)
    key.push_back(origin.getAsOpaquePointer());
  auto *dialect = functionType.getContext()->getLoadedDialect<LITDialect>();
  // Only successful, non-null results are inserted below, which is what lets the cast go
  // unchecked. Without a loaded dialect the binding is simply computed each time.
  if (dialect)
    if (std::optional<Type> known = dialect->getBoundSignatureMemo().lookup(key))
      return cast<FunctionType>(*known);
  ImplicitOriginSubstituter substituter(origins, emitError);
  auto bound = dyn_cast_or_null<FunctionType>(
      substituter.substituteTypeByKey(functionType, 0));
  // This must come before the insertion: a failed substitution can still yield a non-null type
  // holding unbound references, and memoizing it would silence the report for the next caller.
  if (substituter.hasFailed())
    return {};
  if (dialect && bound)
    dialect->getBoundSignatureMemo().insert(key, bound);
  return bound;
}

Type V::ZADO::LIT::abstractImplicitOriginDecls(Type type,
                                               ArrayRef<ParamDeclAttr> decls) {
  if (decls.empty())
    return type;
  // The callers pass a generator, which opens the function's scope.
  ImplicitOriginAbstractor abstractor(decls, /*baseDepth=*/1);
  return abstractor.abstractType(type, 0);
}

//===----------------------------------------------------------------------===//
// Generators
//===----------------------------------------------------------------------===//

/// substituteFuncTypeParams with the substituters of `decls`: `shifted`
/// moves references one list of `decls` deeper, the one `unshiftedFn` gives
/// (asked for only by defaults and constraints) leaves them.
static FuncTypeGeneratorType substituteFuncTypeParamsWith(
    FuncTypeGeneratorType generator, ArrayRef<ParamDeclAttr> decls,
    ParamSubstituter &shifted, function_ref<ParamSubstituter &()> unshiftedFn,
    ArrayRef<StringAttr> names, ArrayRef<TypedAttr> defaults,
    ArrayRef<SmallVector<ConstraintAttr>> constraints,
    ArrayRef<ConstraintAttr> bodyConstraints) {
  MLIRContext *context = generator.getContext();
  SmallVector<Type> params;
  for (ParamDeclAttr decl : decls)
    params.push_back(shifted.substitute(decl.getType()));
  for (Type param : generator.getInputParams())
    params.push_back(shifted.substitute(param));
  // One check after both loops covers a failed substitution of any parameter type.
  if (llvm::is_contained(params, Type()))
    return {};

  FuncType funcType = generator.getFuncType();
  // Absent metadata stays null and is no error; only metadata that is present and fails to
  // substitute stops the extension.
  FnMetadataAttrInterface metadata;
  if (FnMetadataAttrInterface old = funcType.getMetadata())
    if (!(metadata = shifted.substitute(old)))
      return {};

  PogListAttr oldList = generator.getPogList();
  // An absent list is replaced by an empty one, so that a null after the substitution can only
  // mean failure.
  if (!oldList)
    oldList = PogListAttr::getEmpty(context);
  PogListAttr pogList = shifted.substitute(oldList);
  if (!pogList)
    return {};

  SmallVector<PogMetadataAttr> pogs;
  for (auto [index, decl] : llvm::enumerate(decls)) {
    // `names` is all or nothing: once non-empty it needs an entry per declaration. `defaults` and
    // `constraints` may be shorter, and a null default means none.
    StringAttr name = names.empty() ? decl.getName() : names[index];
    TypedAttr value;
    if (index < defaults.size() && defaults[index])
      if (!(value = unshiftedFn().substitute(defaults[index])))
        return {};
    SmallVector<ConstraintAttr> own;
    if (index < constraints.size())
      for (ConstraintAttr constraint : constraints[index]) {
        own.push_back(unshiftedFn().substitute(constraint));
        if (!own.back())
          return {};
      }
    pogs.push_back(PogMetadataAttr::get(context, name, PassingKind::inferred,
                                        VariadicKind::not_vararg, value, own));
  }
  // The order must match `params`, declarations first: with 2 declarations and 3 own parameters,
  // the generator's first entry lands at index 2 in both lists.
  llvm::append_range(pogs, pogList.getPogs());
  SmallVector<ConstraintAttr> body;
  for (ConstraintAttr constraint : bodyConstraints) {
    body.push_back(unshiftedFn().substitute(constraint));
    if (!body.back())
      return {};
  }
  llvm::append_range(body, pogList.getBodyConstraints());
  PogListAttr newList =
      PogListAttr::get(context, pogs, body, pogList.getConvention());

  PogListAttr funcPogList = funcType.getPogList();
  // The assignment inside the condition separates the two nulls: a list that fails to substitute
  // returns here, while one that was never there is replaced by an empty list below.
  if (funcPogList && !(funcPogList = shifted.substitute(funcPogList)))
    return {};
  if (!funcPogList)
    funcPogList = PogListAttr::getEmpty(context);
  auto functionType = dyn_cast_or_null<FunctionType>(
      shifted.substituteTypeByKey(funcType.getFunctionType(), 0));
  if (!functionType)
    return {};
  return cast<FuncTypeGeneratorType>(GeneratorType::getForFuncType(
      params, functionType, funcType.getArgConventions(), funcType.getFlags(),
      metadata, newList, funcPogList));
}

FuncTypeGeneratorType V::ZADO::LIT::substituteFuncTypeParams(
    FuncTypeGeneratorType generator, ArrayRef<ParamDeclAttr> decls,
    ArrayRef<StringAttr> names, ArrayRef<TypedAttr> defaults,
    ArrayRef<SmallVector<ConstraintAttr>> constraints,
    ArrayRef<ConstraintAttr> bodyConstraints) {
  // The parameters and the function type move one list of `decls` deeper;
  // what the caller adds is written against the new declarations alone.
  ParamSubstituter shifted(decls, decls.size());
  // Built on first use and then shared by all defaults and constraints of this call, so an
  // extension without them never constructs it.
  std::optional<ParamSubstituter> unshifted;
  auto getUnshifted = [&]() -> ParamSubstituter & {
    if (!unshifted)
      unshifted.emplace(decls);
    return *unshifted;
  };
  return substituteFuncTypeParamsWith(generator, decls, shifted, getUnshifted,
                                      names, defaults, constraints,
                                      bodyConstraints);
}

FuncTypeGeneratorType V::ZADO::LIT::substituteFuncTypeParams(
    FuncTypeGeneratorType generator, ArrayRef<ParamDeclAttr> decls,
    ParamSubstituter &shifted) {
  // The four empty lists keep every path to the callback from running, which is why it may be
  // unreachable. Passing a default or constraint here would break that.
  return substituteFuncTypeParamsWith(
      generator, decls, shifted,
      []() -> ParamSubstituter & {
        llvm_unreachable("no defaults or constraints to substitute");
      },
      {}, {}, {}, {});
}

FuncTypeGeneratorType
V::ZADO::LIT::withCaptureOrigins(FuncTypeGeneratorType generator,
                                 TypedAttr captureOrigins) {
  // Parameters and their list are carried over untouched, since only the function type's metadata
  // changes.
  return cast<FuncTypeGeneratorType>(GeneratorType::get(
      generator.getContext(), generator.getInputParams(),
      withFuncTypeCaptureOrigins(generator.getFuncType(), captureOrigins),
      generator.getPogList()));
}

bool V::ZADO::LIT::isFuncLiteralGenerator(Type type) {
  return GeneratorType::isFuncLiteralGenerator(type);
}

FuncLiteralType V::ZADO::LIT::getFuncLiteralType(GeneratorType generator) {
  return dyn_cast<FuncLiteralType>(generator.getResultType());
}

/// The function type a function literal stands for.
static FuncType getLiteralFuncType(FuncLiteralType literal) {
  // The literal's type may be the function type itself or a generator around it; one level is
  // unwrapped, and anything else gives null.
  Type type = literal.getFuncLiteral().getType();
  if (auto generator = dyn_cast<GeneratorType>(type))
    type = generator.getResultType();
  return dyn_cast<FuncType>(type);
}

Type V::ZADO::LIT::getCalleeResultType(GeneratorType callee, bool isFuncLiteral,
                                       TypeRange inputs, Type firstResult) {
  FuncType funcType;
  if (!isFuncLiteral)
    funcType = dyn_cast<FuncType>(callee.getResultType());
  else if (FuncLiteralType literal = getFuncLiteralType(callee))
    funcType = getLiteralFuncType(literal);
  // The type is read from the inputs the caller passes, not from the callee's signature. A callee
  // with no function type, or a call without inputs, falls back to `firstResult`.
  if (funcType && funcType.hasByRefResult() && !inputs.empty())
    return getReferencedType(inputs.back());
  return firstResult;
}

/// The type of an indirect call's first operand, the function value.
static Type getFunctionOperandType(Operation *call) {
  return call->getNumOperands() ? call->getOperand(0).getType() : Type();
}

Type V::ZADO::LIT::getCalleeType(Operation *op) {
  // The call interface is tried first. An indirect call has its callee as operand 0 instead and is
  // recognized by operation name; other operations give null.
  if (auto call = dyn_cast<ZADOCallOpInterface>(op))
    return getCalleeType(call);
  if (op->getName().getStringRef() == CallIndirectOp::getOperationName())
    return getFunctionOperandType(op);
  return {};
}

Type V::ZADO::LIT::getCalleeType(ZADOCallOpInterface call) {
  TypedAttr callee = call.getCallee();
  return callee ? callee.getType() : Type();
}

Type V::ZADO::LIT::getCalleeType(CallOp call) {
  TypedAttr callee = call.getCallee();
  return callee ? callee.getType() : Type();
}

Type V::ZADO::LIT::getCalleeType(CallIndirectOp call) {
  return getFunctionOperandType(call);
}
