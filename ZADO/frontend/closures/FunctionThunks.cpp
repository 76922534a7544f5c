//===- FunctionThunks.cpp - Function values passed as another type --------===//
//
// A function value may stand where another function type is expected when
// the two differ in ways a call can bridge: argument conventions, a result
// returned in a slot or by reference, the effects the target allows. The
// value is then wrapped in a thunk: a synthesised function of the target
// type, taking the original as its last compile-time parameter and calling
// it. Thunks are keyed by the two types in canonical form (defaults,
// capture origins and parameter names do not matter), so every conversion
// of one pair in a session shares one function; they are always inlined
// and name their callee, so the elaborator sees through them.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/closures/FunctionThunks.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITNesting.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOEnums.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/closures/Closures.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/emit/LValue.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/members/SynthesizedFunctions.h"
#include "ZADO/frontend/overloads/ArgumentBinding.h"
#include "ZADO/frontend/parse/SignatureSyntax.h"
#include "ZADO/frontend/printing/SourcePrinter.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/session/SharedParseState.h"
#include "ZADO/frontend/types/TypeClassification.h"

#include "mlir/IR/Builders.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/Support/Format.h"
#include "llvm/Support/xxhash.h"

using namespace V;
using namespace V::ZADO;

// Removes every kind of sugar, not just aliases, so that a `dyn_cast` on the outcome sees the type
// underneath. Null passes through, which lets callers strip a type they may not have and test
// once, after the cast.
static mlir::Type strip(mlir::Type type) {
  return type ? stripSugarFromParamType(type, /*aliasesOnly=*/false) : type;
}

/// A parameter list of \p count plain entries with \p body constraints,
/// named by \p names where given.
static PogListAttr makeDefaultPogList(mlir::MLIRContext *context, size_t count,
                                      llvm::ArrayRef<ConstraintAttr> body,
                                      llvm::ArrayRef<ParamDeclAttr> names = {}) {
  // Entries past the end of `names` get an empty name: a count of 3 with two names gives those two
  // and "". With no names at all, lists of equal length and constraints come out equal, which
  // canonical types rely on.
  llvm::SmallVector<PogMetadataAttr> pogs;
  for (size_t i = 0; i < count; ++i)
    pogs.push_back(PogMetadataAttr::get(
        context,
        i < names.size() ? names[i].getName()
                         : mlir::StringAttr::get(context, ""),
        PassingKind::pos_or_kw, VariadicKind::not_vararg, {}, {}));
  return PogListAttr::get(context, pogs, body,
                          PogListAttr::getEmpty(context).getConvention());
}

// A generator without a parameter list counts as one without constraints.
static llvm::ArrayRef<ConstraintAttr> getBodyConstraints(GeneratorType type) {
  PogListAttr pogs = type.getPogList();
  return pogs ? pogs.getBodyConstraints() : llvm::ArrayRef<ConstraintAttr>();
}

// Rebuilds the type without what must not split thunk keys: parameter names, argument defaults and
// capture origins. What affects a call stays: argument names, passing kinds, conventions, flags
// and constraints. Two types that differ only in a default, say `b = 1` against `b = 2`, give the
// same type here. Null gives null, which `convertThroughThunk` uses when its source is a trait and
// not a function type.
GeneratorType V::ZADO::canonicalizeFuncTypeGenerator(GeneratorType generator) {
  if (!generator)
    return {};
  mlir::MLIRContext *context = generator.getContext();
  mlir::Type result = generator.getResultType();
  if (auto func = llvm::dyn_cast_or_null<FuncType>(strip(result))) {
    llvm::SmallVector<PogMetadataAttr> args;
    PogListAttr argPogs = func.getPogList();
    if (argPogs)
      for (PogMetadataAttr pog : argPogs.getPogs())
        args.push_back(PogMetadataAttr::get(
            context, pog.getName(), pog.getPassingKind(), pog.getVariadic(),
            /*defaultValue=*/{}, pog.getConstraints()));
    // An absent argument list stays absent and is not turned into an empty one.
    PogListAttr canonicalArgs =
        argPogs ? PogListAttr::get(context, args, argPogs.getBodyConstraints(),
                                   argPogs.getConvention())
                : PogListAttr();
    // Metadata of another kind than `LIT::FnMetadataAttr` is kept as it is; for that kind the
    // capture origins alone are cleared.
    FnMetadataAttrInterface metadata = func.getMetadata();
    if (auto fnMetadata = llvm::dyn_cast_or_null<LIT::FnMetadataAttr>(
            func.getMetadata()))
      metadata = LIT::FnMetadataAttr::get(
          context, fnMetadata.getNumImplicitOriginDecls(),
          /*captureOrigins=*/{},
          fnMetadata.getIsNestedOriginExclusivityCheckingDisabled());
    // A result that is no function type skips this block and stays in the generator unchanged,
    // sugar included.
    result = FuncType::get(func.getFunctionType(), func.getArgConventions(),
                           func.getFlags(), metadata, canonicalArgs);
  }
  // The parameters keep their types and order but lose their names, and the constraints of the
  // generator's body carry over.
  return GeneratorType::get(
      context, generator.getInputParams(), result,
      makeDefaultPogList(context, generator.getInputParams().size(),
                         getBodyConstraints(generator)));
}

/// The name of a thunk: both types in source syntax, and a hash of their
/// IR forms, which tells apart types that print alike.
static std::string getThunkName(mlir::Type thunkType, mlir::Type calleeType,
                                ParserSession &session) {
  // The form is `thunk type|callee type|hash`. The thunk type comes first, in the printed part and
  // in the hashed text, although the key holds the callee first; swapping the two would name a
  // different function.
  std::string name;
  llvm::raw_string_ostream os(name);
  printType(os, thunkType, &session);
  os << '|';
  printType(os, calleeType, &session);
  os << '|';
  std::string ir;
  llvm::raw_string_ostream irOs(ir);
  thunkType.print(irOs);
  calleeType.print(irOs);
  // Sixteen hex digits hold the full 64-bit hash, padded with zeros, so this last part has a fixed
  // width.
  os << llvm::format_hex_no_prefix(llvm::xxh3_64bits(llvm::StringRef(ir)), 16);
  return name;
}

// Tells the emitter how the thunk holds an argument that arrived with the given convention: in a
// register or in memory, owned, borrowed or mutable. The choice follows from the thunk's
// convention alone; `emitThunkBody` then adapts it where the callee wants `mut`.
UValue V::ZADO::wrapPassedArgument(mlir::Value argument, uint32_t convention) {
  switch (static_cast<ArgConvention>(convention)) {
  case ArgConvention::read:
  case ArgConvention::owned:
    // An owned register value is the body's to hand on.
    return UValue::ssa(UValue::OwnedRegister, argument);
  case ArgConvention::read_mem:
    return UValue::ssa(UValue::BorrowedMemory, argument);
  case ArgConvention::owned_in_mem:
  case ArgConvention::deinit_mem:
    return UValue::ssa(UValue::OwnedMemory, argument);
  case ArgConvention::mut:
  case ArgConvention::mutref:
    return UValue::ssa(UValue::MutableMemory, argument);
  case ArgConvention::ref:
    return UValue::ssa(UValue::ParametricBorrowedMemory, argument);
  // The empty value means that the argument is nothing to pass on: `emitThunkBody` skips it
  // without adding an operand.
  default:
    return {};
  }
}

/// Element \p index of the pack \p pack, borrowed: `pack[index]`.
static UValue readPackElement(ExprEmitter &emitter, const UValue &pack,
                              size_t index, const ASTNode *site,
                              ExprContextKind context) {
  // Goes through the ordinary subscript emission by building the syntax nodes of `pack[index]`,
  // all located at `site`. The index counts from the start of the pack, not from the function's
  // first argument.
  ParserSession &session = emitter.getSession();
  LocRange range = site->getSourceRange();
  auto *indexNode = session.create<SyntheticExpr>(
      UValue::param(mlir::IntegerAttr::get(
          mlir::IndexType::get(session.getContext()), int64_t(index))),
      range);
  // The index is a compile-time `Int`, whatever the emitter emits.
  ExprEmitter checking = ExprEmitter::withoutBuilder(
      emitter.getOwner(), ExprContextKind::InCallParameter);
  // The raw index constant has to become an `Int` first, as a subscript written in source would
  // have it.
  UValue value = wrapIndexInInt(checking, indexNode->value, indexNode,
                                ExprContextKind::InCallParameter);
  if (!value)
    return {};
  auto *valueNode = session.create<SyntheticExpr>(value, range);
  auto *base = session.create<SyntheticExpr>(pack, range);
  CallArgument argument{valueNode, range.getBegin(), PassKind::Positional, {}};
  auto *access = session.create<SubscriptExpr>(
      base, range.getBegin(), session.copyArray(llvm::ArrayRef(argument)),
      range.getEnd());
  LValue dest(context);
  return emitSubscriptAccess(access, pack, access->arguments, dest, emitter);
}

/// Emits the body of \p fn, which calls \p callee with the thunk's
/// arguments; false after a reported failure.
static bool emitThunkBody(LIT::FnOp fn, DeclNode *node, mlir::TypedAttr callee,
                          FuncType calleeFunc, FuncType thunkFunc,
                          llvm::SMLoc at) {
  // Works in four steps: turn the thunk's block arguments into operands, call the callee with
  // them, copy a returned reference when the thunk returns a value, and end the function in the
  // way its result requires. That is by awaiting, with a result slot already filled or no result,
  // or with a register value.
  ParserSession &session = node->getSession();
  mlir::MLIRContext *context = session.getContext();
  mlir::Block &entry = fn.getBodyRegion().front();
  ExprEmitter emitter(node, mlir::OpBuilder::atBlockEnd(&entry));
  mlir::Location loc = fn.getLoc();
  const ASTNode *site =
      session.create<SyntheticExpr>(UValue(), LocRange(at, at));
  constexpr ExprContextKind contextKind =
      ExprContextKind::InSynthesizedConversionThunkCall;

  CallOperands operands(CallKind::IndirectCall, site, LValue());
  // Thunk and callee are matched by position, but passing is described by two lists: the thunk's
  // conventions say how an argument arrived, the callee's what it wants.
  llvm::ArrayRef<uint32_t> thunkConventions = thunkFunc.getArgConventions();
  auto [lastArg, endsInPack] = thunkFunc.getLastValueArg();
  // A result slot is counted among the callee's inputs, as the last one, and is no operand. A
  // callee with inputs `(a, b, slot)` makes the loop run for 0 and 1; the call receives its slot
  // through `operands.dest`.
  size_t calleeInputs = calleeFunc.getInputs().size();
  if (calleeFunc.hasByRefResult())
    --calleeInputs;
  for (size_t i = 0; i < calleeInputs; ++i) {
    // The callee's arguments from the pack's position on are the pack's
    // elements, one each.
    if (endsInPack && i >= lastArg) {
      // With the pack at position 1 and four callee inputs, i = 1, 2 and 3 read `pack[0]`,
      // `pack[1]` and `pack[2]`, all from the same block argument.
      if (lastArg >= entry.getNumArguments())
        return false;
      UValue element = readPackElement(
          emitter,
          UValue::ssa(UValue::BorrowedMemory, entry.getArgument(lastArg)),
          i - lastArg, site, contextKind);
      if (!element)
        return false;
      // Pack elements have no names of their own in the thunk, so a keyword-only parameter takes
      // its name from the callee here. Ordinary arguments below take theirs from the thunk type.
      mlir::StringAttr keyword;
      if (calleeFunc.getPogList() &&
          calleeFunc.getPogList().getPassingKindAt(i) == PassingKind::kw)
        keyword = calleeFunc.getArgName(i);
      operands.addOperand(keyword, element, site,
                          keyword ? PassKind::Keyword : PassKind::Positional);
      continue;
    }
    // Must come before `getArgument(i)`, which needs an index within the block's arguments.
    if (i >= entry.getNumArguments()) {
      session.emitError(at, "internal error: the conversion thunk has fewer "
                            "arguments than the function it calls");
      return false;
    }
    uint32_t convention =
        i < thunkConventions.size() ? thunkConventions[i] : 0;
    UValue value = wrapPassedArgument(entry.getArgument(i), convention);
    // A value the thunk owns is lent, in place, to a callee that takes it
    // `mut`; the thunk destroys it afterwards.
    if (value.is(UValue::OwnedMemory) &&
        calleeFunc.getArgConventions()[i] == uint32_t(ArgConvention::mut))
      value = UValue::ssa(UValue::MutableMemory, entry.getArgument(i));
    if (!value)
      continue;
    // A keyword-only argument has to be passed by name, or the binding of the call would take it
    // as positional.
    mlir::StringAttr keyword;
    if (thunkFunc.getPogList() &&
        thunkFunc.getPogList().getPassingKindAt(i) == PassingKind::kw)
      keyword = thunkFunc.getArgName(i);
    operands.addOperand(keyword, value, site,
                        keyword ? PassKind::Keyword : PassKind::Positional);
  }
  bool isAsync = thunkFunc.hasFlag(FuncTypeFlags::Async);
  bool byRefResult = thunkFunc.hasByRefResult();
  // The callee can write its result straight into the thunk's own slot, the last block argument,
  // without a temporary. An async call is left out: it yields something to await, and the slot
  // goes to the `__await__` call below instead.
  if (!isAsync && byRefResult)
    operands.dest = LValue::place(
        UValue::ssa(UValue::MutableMemory, entry.getArguments().back()),
        contextKind);

  UValue result = emitIndirectCall(emitter, UValue::param(callee), operands);
  if (!result)
    return false;

  bool calleeRefResult = calleeFunc.hasFlag(FuncTypeFlags::RefResult);
  bool thunkRefResult = thunkFunc.hasFlag(FuncTypeFlags::RefResult);
  // The callee returns a reference where the thunk promises a value, so the referenced value is
  // copied through a constructor of the thunk's result type. The `copy` keyword makes the call
  // select the copying constructor.
  if (calleeRefResult && !thunkRefResult) {
    mlir::Type valueType = LIT::getFnResultType(thunkFunc);
    CallOperands copy(CallKind::ImplicitCopy, site, LValue(),
                      {{result, site}});
    copy.operands.front().keyword = mlir::StringAttr::get(context, "copy");
    copy.operands.front().passKind = PassKind::Keyword;
    result = emitConstructorCall(emitter, valueType, copy);
    if (!result)
      return false;
  }

  mlir::OpBuilder &builder = emitter.getBuilder();
  // The call has only produced an awaitable so far. Awaiting it delivers the result, into the slot
  // when there is one, and the function then ends without a return operand.
  if (isAsync) {
    CallOperands await(CallKind::MethodCall, site,
                       byRefResult
                           ? LValue::place(UValue::ssa(UValue::MutableMemory,
                                                       entry.getArguments()
                                                           .back()),
                                           contextKind)
                           : LValue(),
                       {{result, site}});
    if (!emitCallToNamedMember(emitter, "__await__", await))
      return false;
    return emitter.emitReturnFromFn(loc, {}, /*endFn=*/true) != nullptr;
  }
  // Nothing has to be loaded: the result is in the slot already, or there is none to return. Both
  // end with the plain return sequence.
  if (byRefResult || thunkFunc.getResults().empty() ||
      thunkFunc.getResults().front() == session.getNoneType()) {
    emitFnReturnSequence(fn, builder, session);
    LIT::EndFnOp::create(builder, loc, /*unresolved=*/false);
    return true;
  }
  // The value is loaded as the type the thunk declares, not the callee's, since the thunk's
  // signature is what its callers see.
  mlir::Value value = emitter.loadIntoRegister(result, site, contextKind,
                                               thunkFunc.getResults().front());
  if (!value)
    return false;
  return emitter.emitReturnFromFn(loc, value, /*endFn=*/true) != nullptr;
}

/// The callee type of a thunk key: a generator type, or a closure trait
/// bounding the callee; null for anything else.
static mlir::Type getKeyCalleeType(mlir::ArrayAttr key) {
  // A key is the pair [callee type, thunk type]. Element 0 is read without a size check, so
  // callers must have checked the key's length.
  auto typeAttr = llvm::dyn_cast<mlir::TypeAttr>(key[0]);
  if (!typeAttr)
    return {};
  mlir::Type type = typeAttr.getValue();
  return llvm::isa<GeneratorType, LIT::TraitType>(type) ? type : mlir::Type();
}

// Computes from a key the same name that `buildConversionThunk` gives the function, without
// building anything. A key of another shape yields an empty string, so this also tells whether a
// key describes a conversion thunk.
std::string V::ZADO::getConversionThunkName(mlir::ArrayAttr key,
                                            ParserSession &session) {
  if (!key || key.size() != 2)
    return {};
  auto thunkType = llvm::dyn_cast<mlir::TypeAttr>(key[1]);
  mlir::Type calleeType = getKeyCalleeType(key);
  if (!thunkType || !llvm::isa<GeneratorType>(thunkType.getValue()) ||
      !calleeType)
    return {};
  return getThunkName(thunkType.getValue(), calleeType, session);
}

// Declares the thunk at the end of the root module's body and fills it. Its parameters are those
// of the thunk type, named from `_0` on, followed by `callee`. For a thunk type with two
// parameters the list is `_0, _1, callee`, adjusted where the root already uses a name. A failure
// after the declaration erases the function again, so no half-built thunk stays in the module.
mlir::Operation *V::ZADO::buildConversionThunk(mlir::ArrayAttr key,
                                               DeclNode *root,
                                               llvm::SMLoc at) {
  ParserSession &session = root->getSession();
  mlir::MLIRContext *context = session.getContext();
  if (key.size() != 2) {
    session.emitError(at, "internal error: cannot build the conversion thunk "
                          "of this function value");
    return nullptr;
  }
  // Null for an element that is no generator type. For element 0 this is also the regular outcome
  // with a closure trait, which is picked up separately below.
  auto keyType = [&](unsigned index) -> GeneratorType {
    auto typeAttr = llvm::dyn_cast<mlir::TypeAttr>(key[index]);
    return typeAttr ? llvm::dyn_cast<GeneratorType>(typeAttr.getValue())
                    : GeneratorType();
  };
  GeneratorType calleeType = keyType(0);
  GeneratorType thunkType = keyType(1);
  // A callee of a closure trait (a type bound by it) is called through the
  // trait's `__call__`, with the thunk's own arguments.
  auto calleeTraits =
      llvm::isa<mlir::TypeAttr>(key[0])
          ? llvm::dyn_cast<LIT::TraitType>(
                llvm::cast<mlir::TypeAttr>(key[0]).getValue())
          : LIT::TraitType();
  // Failures before the body is emitted are the thunk's own; the body's
  // are reported by what emits it.
  auto cannotBuild = [&]() -> mlir::Operation * {
    session.emitError(at, "internal error: cannot build the conversion thunk "
                          "of this function value");
    return nullptr;
  };
  // Exactly one form of callee is needed, next to the thunk type; the root's op is needed for the
  // insertion point.
  if ((!calleeType && !calleeTraits) || !thunkType || !root->getOp())
    return cannotBuild();
  // Over the caller's parameters, the callee type generates the callee's
  // function type.
  bool calleeOverParams = calleeType && !calleeType.isFuncTypeGenerator();

  // Parameter types refer to earlier parameters by index. Each type is therefore substituted first
  // and its own reference appended afterwards, in order, so that a type mentioning parameter 0
  // ends up naming `_0`.
  ParamBinder binder = session.makeParamBinder();
  llvm::SmallVector<ParamDeclAttr> params;
  llvm::SmallVector<mlir::TypedAttr> paramRefs;
  for (auto [index, type] : llvm::enumerate(thunkType.getInputParams())) {
    mlir::StringAttr name = root->makeUniqueName(
        mlir::StringAttr::get(context, "_" + llvm::Twine(index)));
    mlir::Type declared = binder.substituteType(type, 0);
    params.push_back(ParamDeclAttr::get(context, name, declared));
    auto ref = ParamDeclRefAttr::get(context, name, declared);
    paramRefs.push_back(ref);
    binder.appendPositional(ref);
  }
  mlir::Location loc = session.getLoc(at);
  // Binding the thunk type to the thunk's own parameters turns it into the function type as seen
  // from inside the body, written with names in place of indices.
  GeneratorType instance =
      paramRefs.empty()
          ? thunkType
          : thunkType.bindParams(paramRefs, session.getParamEvaluator(), loc);
  auto thunkFunc = instance ? llvm::dyn_cast<FuncType>(
                                  strip(instance.getResultType()))
                            : FuncType();
  if (!thunkFunc)
    return cannotBuild();
  // The callee is declared after the thunk type's parameters, since its type may mention them.
  // `convertThroughThunk` passes its arguments in this same order.
  mlir::StringAttr calleeName =
      root->makeUniqueName(mlir::StringAttr::get(context, "callee"));
  mlir::Type calleeDeclared =
      calleeTraits ? mlir::Type(calleeTraits)
                   : binder.substituteType(calleeType, 0);
  params.push_back(ParamDeclAttr::get(context, calleeName, calleeDeclared));

  auto calleeFnType =
      calleeTraits ? thunkType
                   : llvm::dyn_cast<GeneratorType>(
                         calleeOverParams ? strip(calleeType.getResultType())
                                          : calleeType);
  // For a trait callee the thunk's own function type stands for the callee's, so `emitThunkBody`
  // sees equal inputs and conventions on both sides.
  auto calleeFunc =
      calleeTraits ? thunkFunc
      : calleeFnType
          ? llvm::dyn_cast<FuncType>(strip(calleeFnType.getResultType()))
          : FuncType();
  if (!calleeFunc)
    return cannotBuild();

  mlir::OpBuilder builder(context);
  mlir::Region &rootBody = root->getOp()->getRegion(0);
  if (rootBody.empty())
    return cannotBuild();
  builder.setInsertionPointToEnd(&rootBody.front());

  // Uses the types as they stand in the key, before names were substituted; otherwise the result
  // would differ from `getConversionThunkName`.
  std::string name = getThunkName(
      thunkType, calleeTraits ? mlir::Type(calleeTraits) : calleeType,
      session);
  SynthesizedFnShape shape;
  shape.name = mlir::StringAttr::get(context, name);
  shape.explicitParams = params;
  // The constraints come from the callee's function type. For a trait callee that type is the
  // thunk type itself.
  shape.paramPogList = makeDefaultPogList(
      context, params.size(), getBodyConstraints(calleeFnType), params);
  shape.argTypes = thunkFunc.getInputs();
  shape.argConventions = thunkFunc.getArgConventions();
  // Each argument keeps the name and passing kind the thunk type gives it.
  PogListAttr argPogs = thunkFunc.getPogList();
  // The thunk type's argument list is usable only with one entry per input; otherwise plain
  // unnamed entries take its place.
  shape.argPogList =
      argPogs && argPogs.getPogs().size() == thunkFunc.getInputs().size()
          ? argPogs
          : makeDefaultPogList(context, thunkFunc.getInputs().size(), {});
  shape.funcTypeFlags = thunkFunc.getFlags();
  shape.resultType = thunkFunc.getResults().empty()
                         ? mlir::Type()
                         : thunkFunc.getResults().front();
  shape.loc = at;
  shape.inlineLevel = InlineLevel::always_inline_no_debug;
  auto [fn, node] = declareSynthesizedFunction(session, root, shape, builder);
  if (!fn)
    return cannotBuild();
  // The key stays on the op, and the thunk's name can be computed from it again.
  fn->setAttr("thunkKey", key);

  // The callee is the last parameter, applied to the caller's parameters
  // its type mentions, which lead the thunk's.
  mlir::TypedAttr callee = ParamDeclRefAttr::get(context, calleeName,
                                                 calleeDeclared);
  if (calleeOverParams) {
    // A callee type over two parameters in a thunk with `_0` to `_4` is applied to `_0` and `_1`.
    // The minimum keeps `take_front` within the list.
    size_t count =
        std::min(calleeType.getInputParams().size(), paramRefs.size());
    callee = BindParamsAttr::getDefault(
        callee, llvm::ArrayRef(paramRefs).take_front(count),
        session.getParamEvaluator());
    if (!callee) {
      session.getDeclResolver().eraseOpWithDecls(fn, /*markInvalid=*/true);
      return cannotBuild();
    }
  }
  // A type is not a function the thunk could be seen through to.
  if (!calleeTraits)
    fn->setAttr("zado.transparent_thunk_callee_expr", callee);
  // The report has been made while emitting the body, so this erases the function without going
  // through `cannotBuild`.
  if (!emitThunkBody(fn, node, callee, calleeFunc, thunkFunc, at)) {
    session.getDeclResolver().eraseOpWithDecls(fn, /*markInvalid=*/true);
    return nullptr;
  }
  // Marked complete only once the body exists.
  node->setLevel(DeclNode::Complete);
  return fn;
}

/// The distinct parameter declarations \p type refers to, inner elements
/// first.
static llvm::SmallVector<ParamDeclRefAttr>
collectParamDeclRefs(mlir::Type type) {
  // The set drops repeats but keeps the order of first visit. That order numbers the thunk's
  // leading parameters and thereby enters the key, so it has to be the same on every run.
  llvm::SetVector<ParamDeclRefAttr> refs;
  type.walk([&](mlir::Attribute attr) {
    if (auto ref = llvm::dyn_cast<ParamDeclRefAttr>(attr))
      refs.insert(ref);
  });
  return refs.takeVector();
}

/// The function value \p value (of a function-type generator, or a type
/// bounded by a closure trait) as a value of \p target, through a thunk;
/// null after a reported failure.
static mlir::TypedAttr convertThroughThunk(mlir::TypedAttr value,
                                           GeneratorType target,
                                           const ASTNode *node,
                                           ExprEmitter &emitter) {
  // Closes the two types over the caller's parameters they mention, makes the key from them, gets
  // the shared thunk and refers to it with arguments bound. If the value's type mentions `T` and
  // `N` and the target has one parameter, the thunk's parameters are 0 for `T`, 1 for `N`, 2 for
  // the target's and then the callee; the arguments are `T`, `N`, unbound, `value`.
  ParserSession &session = emitter.getSession();
  mlir::MLIRContext *context = session.getContext();
  auto sourceType = llvm::dyn_cast<GeneratorType>(strip(value.getType()));
  // Only a trait that defines a closure can be called. Any other is dropped here and ends in
  // `cannotConvert` below.
  auto sourceTraits = llvm::dyn_cast<LIT::TraitType>(strip(value.getType()));
  if (sourceTraits && !traitTypeDefinesClosure(session, sourceTraits))
    sourceTraits = {};
  // Both sides are made canonical before the key is formed, so that equal conversions find the
  // same thunk.
  GeneratorType source = canonicalizeFuncTypeGenerator(sourceType);
  GeneratorType dest = canonicalizeFuncTypeGenerator(target);
  auto cannotConvert = [&]() -> mlir::TypedAttr {
    // A function that captures is a closure: a thunk would have to carry
    // its captures, which no thunk does.
    auto sourceFunc =
        sourceType ? llvm::dyn_cast<FuncType>(strip(sourceType.getResultType()))
                   : FuncType();
    if (sourceFunc && sourceFunc.hasFlag(FuncTypeFlags::Capturing)) {
      session.emitError(node->getLoc(),
                        "TODO: function type conversions between closures "
                        "not supported yet")
          << node->getSourceRange();
      return {};
    }
    session.emitError(node->getLoc(), "internal error: cannot build the "
                                      "conversion thunk of this function "
                                      "value")
        << node->getSourceRange();
    return {};
  };
  if ((!source && !sourceTraits) || !dest)
    return cannotConvert();

  // A type is passed to the thunk as its value; the parameters of the
  // caller that the thunk's type names are the thunk's own.
  llvm::SmallVector<ParamDeclRefAttr> callerParams = collectParamDeclRefs(
      sourceTraits ? mlir::Type(target) : strip(value.getType()));
  size_t k = callerParams.size();
  ParamBinder binder = session.makeParamBinder();
  llvm::SmallVector<mlir::Type> thunkParams;
  for (auto [index, ref] : llvm::enumerate(callerParams)) {
    // The type is substituted before its own name is bound. This relies on `collectParamDeclRefs`
    // listing inner references first: a parameter that occurs in another's type is bound by the
    // time that type is reached.
    mlir::Type type = binder.substituteType(ref.getType(), 0);
    thunkParams.push_back(type);
    binder.bindName(ref.getName(),
                    ParamIndexRefAttr::get(context, 0, index, type));
  }
  // Done while just the caller's names are bound. The target's parameters, which join the binder
  // in the next loop, have no part in the source type.
  auto callee = source ? llvm::dyn_cast_or_null<GeneratorType>(
                             binder.substituteType(source, 0))
                       : GeneratorType();
  // The target's parameters follow the caller's: with k = 2 the first gets index 2.
  for (auto [index, type] : llvm::enumerate(target.getInputParams())) {
    mlir::Type substituted = binder.substituteType(type, 0);
    thunkParams.push_back(substituted);
    binder.appendPositional(
        ParamIndexRefAttr::get(context, 0, k + index, substituted));
  }
  auto destFunc = llvm::dyn_cast<FuncType>(strip(dest.getResultType()));
  auto destFunction = destFunc ? llvm::dyn_cast_or_null<FuncType>(
                                     binder.substituteType(destFunc, 0))
                               : FuncType();
  if ((!callee && !sourceTraits) || !destFunction)
    return cannotConvert();
  // The target's constraints are restated over the thunk's own parameter indices.
  llvm::SmallVector<ConstraintAttr> body;
  for (ConstraintAttr constraint : getBodyConstraints(dest))
    if (auto substituted = llvm::dyn_cast_or_null<ConstraintAttr>(
            binder.substituteAttr(constraint, 0)))
      body.push_back(substituted);
  GeneratorType thunkType = GeneratorType::getForFuncType(
      thunkParams, destFunction.getFunctionType(),
      destFunction.getArgConventions(), destFunction.getFlags(),
      destFunction.getMetadata(),
      makeDefaultPogList(context, thunkParams.size(), body),
      destFunction.getPogList());
  mlir::Type calleeKey = sourceTraits ? mlir::Type(sourceTraits) : callee;
  // The callee type now names the caller's parameters by index, so it needs a generator over those
  // k around it to be complete. `buildConversionThunk` recognises this form by a generator whose
  // result is not a function type. With k = 0 the callee type is the key element itself.
  if (k > 0 && !sourceTraits)
    calleeKey = GeneratorType::get(
        context, llvm::ArrayRef(thunkParams).take_front(k), callee,
        PogListAttr());

  // Attributes are uniqued in the MLIR context, so building the pair from equal types again gives
  // the identical key.
  auto key = mlir::ArrayAttr::get(
      context, {mlir::TypeAttr::get(calleeKey), mlir::TypeAttr::get(thunkType)});
  llvm::SMLoc at = node->getLoc();
  // The callback builds the thunk from the key alone; of this conversion it uses just the location
  // and the error report. Since it reports its own failures, a null result is not reported again
  // below.
  mlir::Operation *thunk = session.getOrMaterializeThunk(
      key, [&](mlir::Attribute key, DeclNode *root) -> mlir::Operation * {
        if (!root) {
          cannotConvert();
          return nullptr;
        }
        return buildConversionThunk(llvm::cast<mlir::ArrayAttr>(key), root,
                                    at);
      });
  auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(thunk);
  if (!fn)
    return {};

  // The thunk declares its callee parameter with the canonical type, so a value whose type still
  // has defaults, names or sugar is rebound to it first.
  mlir::TypedAttr calleeArg = sourceTraits || value.getType() == source
                                 ? value
                                 : rebindToType(value, source);
  llvm::SmallVector<mlir::TypedAttr> arguments;
  for (ParamDeclRefAttr ref : callerParams)
    arguments.push_back(ref);
  // Leaving the target's parameters unbound keeps them open in the reference, which therefore
  // stays generic over them as the target type demands.
  for (mlir::Type type : target.getInputParams())
    arguments.push_back(UnboundAttr::get(context, type));
  arguments.push_back(calleeArg);
  ParamBinder evaluatorBinder = session.makeParamBinder();
  mlir::TypedAttr ref = LIT::buildFunctionRefAttr(
      fn, &evaluatorBinder, ParameterExprArrayAttr::get(context, arguments));
  if (!ref)
    return cannotConvert();
  // The thunk's type was built from canonical types. Rebinding gives the caller exactly the type
  // asked for, with the defaults and names that were dropped.
  return ref.getType() == target ? ref : rebindToType(ref, target);
}

mlir::TypedAttr V::ZADO::convertClosureValueToFunction(mlir::TypedAttr value,
                                                      GeneratorType target,
                                                      const ASTNode *node,
                                                      ExprEmitter &emitter) {
  return convertThroughThunk(value, target, node, emitter);
}

// Tries the cheaper conversions first: dropping `where` clauses that hold, converting the body of
// a generator that is no function, and replacing a function literal by its symbol. A thunk is the
// last resort. The paths that give up finalize `dest` before returning an empty value.
UValue V::ZADO::emitGeneratorConversion(const UValue &value,
                                        const ASTNode *node, mlir::Type target,
                                        ExprEmitter &emitter, LValue &dest) {
  ParserSession &session = emitter.getSession();
  auto targetType = llvm::dyn_cast_or_null<GeneratorType>(strip(target));
  // Only a compile-time value has an attribute to work with. For a run-time value this stays null,
  // and the checks below turn it away with a report.
  mlir::TypedAttr attr = value.is(UValue::Param) ? value.getAttr()
                                                  : mlir::TypedAttr();
  auto fail = [&](llvm::StringRef message) -> UValue {
    session.emitError(node->getLoc(), message) << node->getSourceRange();
    dest.finalize(emitter);
    return {};
  };
  if (!targetType) {
    dest.finalize(emitter);
    return {};
  }

  // A generator whose own `where` clauses hold here is the same generator
  // without them.
  auto sourceType = attr ? llvm::dyn_cast<GeneratorType>(strip(attr.getType()))
                         : GeneratorType();
  // A function seen without them converts on as any function does.
  if (sourceType && generatorHasBodyConstraints(sourceType) &&
      checkGeneratorConstraints(sourceType, targetType, emitter.getOwner(),
                                node->getLoc(), session)) {
    if (sourceType.isFuncTypeGenerator())
      return emitValueConversion(
          emitter,
          UValue::param(rebindToType(
              attr, dropGeneratorBodyConstraints(sourceType))),
          node, target, dest);
    // Without its clauses the instance may already have the target type and can be used directly.
    // If it does not, the general conversions below still get the original value.
    mlir::TypedAttr instance = instantiateGeneratorValue(attr, emitter);
    if (instance && typesAreEquivalent(instance.getType(), targetType))
      return emitter.materializeValueCopy(UValue::param(instance), node,
                                          dest);
  }

  if (!targetType.isFuncTypeGenerator()) {
    if (!attr)
      return fail("TODO: dynamic generator conversions not supported yet");
    auto generator = llvm::dyn_cast<GeneratorAttr>(stripAllSugar(attr));
    if (!generator) {
      dest.finalize(emitter);
      return {};
    }
    // Converts what the generator yields to what the target yields, then wraps the outcome in the
    // target's parameter list. The body gets a destination of its own, because `dest` is meant for
    // the finished generator.
    UValue body = UValue::param(generator.getBody());
    LValue request = LValue::expectedType(targetType.getResultType(),
                                          dest.getContext());
    UValue converted = emitValueConversion(emitter, body, node,
                                           targetType.getResultType(), request);
    // A body that did not convert was reported by its conversion.
    if (!converted.is(UValue::Param) || !converted.getAttr()) {
      dest.finalize(emitter);
      return {};
    }
    return emitter.materializeValueCopy(
        UValue::param(GeneratorAttr::get(session.getContext(),
                                         converted.getAttr(),
                                         targetType.getInputParams(),
                                         targetType.getPogList())),
        node, dest);
  }

  // A thunk takes its callee as a compile-time parameter, which a function value known only at run
  // time cannot be.
  if (!attr)
    return fail("TODO: function type conversions between closures not "
                "supported yet");
  // The type of a function literal names the function itself, so the conversion starts over with
  // that function's symbol constant.
  if (sourceType && sourceType.isFuncLiteralGenerator())
    return emitValueConversion(
        emitter, UValue::param(sourceType.getFuncLiteralSymbolConstant()),
        node, target, dest);

  mlir::TypedAttr converted =
      convertThroughThunk(attr, targetType, node, emitter);
  // `convertThroughThunk` has reported the failure, so `fail` would report it twice.
  if (!converted) {
    dest.finalize(emitter);
    return {};
  }
  return emitter.materializeValueCopy(UValue::param(converted), node, dest);
}
