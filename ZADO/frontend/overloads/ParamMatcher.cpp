//===- ParamMatcher.cpp - Inferring parameters by structural matching -----===//
//
// Bindings made by a nested match stay even when an enclosing rule fails;
// only the speculative steps (a value's type match, a function result) undo
// theirs through a snapshot. Expressions are never solved for an unknown: a
// pattern such as `N + 1` matches only an expression of the same shape.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/overloads/ParamMatcher.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/pop/POPDialect.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOEnums.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/frontend/overloads/ArgConventions.h"
#include "ZADO/frontend/overloads/ArgumentBinding.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/conformance/Conformance.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/types/ImplicitConversion.h"
#include "ZADO/frontend/overloads/OverloadResolution.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/overloads/TraitBinding.h"
#include "ZADO/frontend/types/TypeClassification.h"
#include "ZADO/frontend/emit/UValue.h"
#include "ZADO/interpreter/InterpDialect.h"

#include "llvm/ADT/ScopeExit.h"

using namespace V;
using namespace V::ZADO;

// Removes every kind of sugar, not just aliases, so that a later cast sees the underlying type.
// Null passes through, so callers can strip the result of a lookup that may have found nothing.
static mlir::Type strip(mlir::Type type) {
  return type ? stripSugarFromParamType(type, /*aliasesOnly=*/false) : type;
}

// The location node may be null: locations are then empty, and the steps that need a node (the
// constructor probe, binding a pack element to a trait) fail as mismatches. Turning conversions
// off also makes function types agree exactly in input count, conventions and flags.
ParamMatcher::ParamMatcher(const ASTNode *locationNode,
                           ParamInferenceState &state, bool allowConversions)
    : locationNode(locationNode), state(state),
      allowConversions(allowConversions) {}

// Records the reason and returns false, so that a rule can end with `return fail(...)`. A later
// failure replaces the status of an earlier one, so what gets reported is the last reason
// recorded.
bool ParamMatcher::fail(ParamMatchFailure kind) {
  status = kind;
  failed = true;
  return false;
}

// Chooses between the two reasons for a pattern no rule could match: if it still mentions an open
// parameter of this inference, that parameter is blamed, otherwise it is a plain mismatch.
template <typename ElementT> bool ParamMatcher::failUnresolved(ElementT pattern) {
  // Inside nested generators the pattern's references are `depth` levels too deep. They are
  // shifted back out first, because the state looks for its parameters at depth 0.
  if (depth != 0) {
    ParamDepthShifter shifter(-int64_t(depth));
    if constexpr (std::is_same_v<ElementT, mlir::Type>)
      pattern = shifter.shiftType(pattern, 0);
    else
      pattern = shifter.shiftTypedAttr(pattern, 0);
  }
  if (std::optional<unsigned> open = state.findOpenParam(pattern)) {
    paramIndex = *open;
    return fail(ParamMatchFailure::UnresolvedParam);
  }
  return fail(ParamMatchFailure::Mismatch);
}

// The initializer follows the member order of Record, so a field added there has to be added here
// and in setRecord as well.
ParamMatcher::Record ParamMatcher::getRecord() const {
  return {paramIndex, firstValue, secondValue, expectedType, actualType,
          status, failed};
}

// Restores the failure description alone. Bindings and conversion cost belong to the state and are
// undone through ParamBindingSnapshot instead.
void ParamMatcher::setRecord(const Record &record) {
  paramIndex = record.paramIndex;
  firstValue = record.firstValue;
  secondValue = record.secondValue;
  expectedType = record.expectedType;
  actualType = record.actualType;
  status = record.status;
  failed = record.failed;
}

// Returns the value in the requested type, or null when it cannot be converted. The cheapest test
// comes first: same type, then a conversion decided by the two types, then a probe by the emitter.
mlir::TypedAttr ParamMatcher::convertValue(mlir::TypedAttr value,
                                           mlir::Type type) {
  // A difference in sugar alone leaves the value untouched, so no conversion is wrapped around it.
  if (isSameTypeIgnoringSugar(value.getType(), type))
    return value;
  if (canImplicitlyConvertParam(value.getType(), type, state.getSession()))
    return convertParamValue(value, type);
  // What the two types alone cannot decide (a type value bounded by a
  // composition passed to one of its traits, an implicit constructor) the
  // emitter converts, without emitting anything, once the argument binder
  // accepts the value for the type.
  if (!bindCompileTimeArgument(value, locationNode, type,
                               state.getContextDecl(), state.getSession()))
    return {};
  // An emitter without a builder can work out the converted value but has nowhere to put
  // operations, which is what a compile-time match needs.
  ExprEmitter checking = ExprEmitter::withoutBuilder(
      state.getContextDecl(), ExprContextKind::InTypeParameter);
  UValue probed = UValue::param(value);
  return checking.probeConversion(probed, locationNode,
                                  ExprContextKind::InTypeParameter, type);
}

//===----------------------------------------------------------------------===//
// Snapshots
//===----------------------------------------------------------------------===//

ParamBindingSnapshot ParamBindingSnapshot::capture(ParamMatcher &matcher) {
  // Remembers which parameters are bound, not their values. That is enough because bindReference
  // compares against an existing binding rather than overwriting it, so matching can add bindings
  // but not change them.
  ParamBindingSnapshot snapshot(matcher);
  ParamInferenceState &state = matcher.state;
  snapshot.bound.resize(state.getNumParams());
  for (unsigned i = 0, e = state.getNumParams(); i != e; ++i)
    if (state.getBinding(i))
      snapshot.bound.set(i);
  snapshot.conversionCost = state.conversionCost;
  return snapshot;
}

// Clears the bindings added since the capture. If parameter 0 was bound at the capture and 0 and 2
// are bound now, 2 is cleared and 0 keeps its value.
void ParamBindingSnapshot::rollback() {
  ParamInferenceState &state = matcher->state;
  for (unsigned i = 0, e = state.getNumParams(); i != e; ++i)
    if (!bound.test(i) && state.getBinding(i))
      state.setBinding(i, {});
  // The cost ranks candidates, so conversions made by an abandoned attempt must not count against
  // this one.
  state.conversionCost = conversionCost;
  // The failure flag is lowered because the caller goes on to another way of matching. The status
  // and the recorded values stay as the failed attempt left them.
  matcher->failed = false;
}

void V::ZADO::pushMatcherPlaceholder(mlir::Type type, ParamBinder &binder) {
  mlir::MLIRContext *context = type.getContext();
  std::string name =
      "#.ParamMatcher.#" + std::to_string(binder.getPositional().size());
  binder.appendPositional(ParamDeclRefAttr::get(
      context, mlir::StringAttr::get(context, name), type));
}

//===----------------------------------------------------------------------===//
// Types
//===----------------------------------------------------------------------===//

bool ParamMatcher::matchType(mlir::Type actual, mlir::Type pattern) {
  // Known bindings go in first, so that a parameter bound by an earlier argument is compared as
  // its value and not solved a second time.
  pattern = state.substitute(pattern);
  if (!actual || !pattern)
    return fail(ParamMatchFailure::Mismatch);
  // Equal types succeed without binding anything. The rules below are tried in order, and most of
  // them return as soon as both sides have their kind, so moving a rule can change which one
  // decides.
  if (isSameTypeIgnoringSugar(actual, pattern))
    return true;
  // Stripped copies serve the parameter type rules. The originals are kept because the conversion
  // and bound checks take the types as written.
  mlir::Type strippedActual = strip(actual), strippedPattern = strip(pattern);
  ParserSession &session = state.getSession();

  // 1, 2: parameter types.
  if (llvm::isa<ParamType>(strippedActual) &&
      llvm::isa<ParamType>(strippedPattern) &&
      canImplicitlyConvertParam(actual, pattern, session))
    return true;
  // A pattern that is itself a parameter, such as `T`, is solved as a value: the actual type
  // becomes a type value and is matched against the reference to `T`.
  if (auto param = llvm::dyn_cast<ParamType>(pattern))
    return matchAttr(getTypeValueAttr(actual), param.getParam());

  // 3: struct meta types compare their structs' parameters.
  if (isStructMetaType(actual) && isStructMetaType(pattern)) {
    auto a = llvm::cast<LIT::MetaType>(actual), p = llvm::cast<LIT::MetaType>(pattern);
    // Different structs cannot be reconciled by solving parameters, so this fails at once. For
    // plain struct types a different symbol falls through instead, since the bound check at the
    // end may still accept the pair.
    if (a.getStructSymbol() != p.getStructSymbol())
      return fail(ParamMatchFailure::Mismatch);
    return matchAttrLists(a.getStructParams(), p.getStructParams());
  }
  // 4: struct types of one declaration; others fall through to the bound.
  if (auto a = llvm::dyn_cast<LIT::StructType>(actual))
    if (auto p = llvm::dyn_cast<LIT::StructType>(pattern);
        p && a.getSymbol() == p.getSymbol())
      return matchAttrLists(a.getParams(), p.getParams());
  // 5-11: the structural type kinds.
  if (auto a = llvm::dyn_cast<SIMDType>(actual))
    if (auto p = llvm::dyn_cast<SIMDType>(pattern))
      return matchAttr(a.getSize(), p.getSize()) &&
             matchAttr(a.getDType(), p.getDType());
  if (auto a = llvm::dyn_cast<POP::ArrayType>(actual))
    if (auto p = llvm::dyn_cast<POP::ArrayType>(pattern))
      return matchAttr(a.getSize(), p.getSize()) &&
             matchType(a.getElementType(), p.getElementType());
  if (auto a = llvm::dyn_cast<LIT::RefType>(actual))
    if (auto p = llvm::dyn_cast<LIT::RefType>(pattern))
      return matchType(a.getElementType(), p.getElementType()) &&
             matchFieldValue(a.getOrigin(), p.getOrigin()) &&
             matchFieldValue(a.getAddressSpace(), p.getAddressSpace());
  if (auto a = llvm::dyn_cast<LIT::OriginType>(actual))
    if (auto p = llvm::dyn_cast<LIT::OriginType>(pattern)) {
      // While the pattern's origin type is open, matching its mutability is what can bind the
      // parameter. Once it is closed nothing is left to solve, and an implicit conversion decides.
      if (state.findOpenParam(mlir::Type(p)))
        return matchFieldValue(a.getIsMutable(), p.getIsMutable());
      if (canImplicitlyConvertParam(actual, pattern, session))
        return true;
      return fail(ParamMatchFailure::Mismatch);
    }
  if (auto a = llvm::dyn_cast<PointerType>(actual))
    if (auto p = llvm::dyn_cast<PointerType>(pattern))
      return matchType(a.getElementType(), p.getElementType()) &&
             matchFieldValue(a.getAddressSpace(), p.getAddressSpace());
  if (auto a = llvm::dyn_cast<ParamListType>(actual))
    if (auto p = llvm::dyn_cast<ParamListType>(pattern))
      return matchType(a.getElementType(), p.getElementType());
  if (auto a = llvm::dyn_cast<LIT::RefPackType>(actual))
    if (auto p = llvm::dyn_cast<LIT::RefPackType>(pattern))
      return matchAttr(a.getVariadic(), p.getVariadic()) &&
             matchFieldValue(a.getOrigin(), p.getOrigin()) &&
             matchAttr(a.getAddressSpace(), p.getAddressSpace());
  // 12: parametric function types.
  if (FuncTypeGeneratorType::classof(actual) &&
      FuncTypeGeneratorType::classof(pattern))
    return matchFuncTypeGenerators(llvm::cast<GeneratorType>(actual),
                                   llvm::cast<GeneratorType>(pattern));
  // 14: generators compare under common placeholders.
  if (auto a = llvm::dyn_cast<GeneratorType>(actual))
    if (auto p = llvm::dyn_cast<GeneratorType>(pattern)) {
      // A generator yielding a function type is accepted only when both sides are parametric
      // function types, which the rule above has already handled. Reaching this point means that
      // just one side is, or that neither qualifies.
      if (llvm::isa<FuncType>(a.getResultType()) ||
          llvm::isa<FuncType>(p.getResultType()))
        return fail(ParamMatchFailure::Mismatch);
      // Generators with different parameter counts are not rejected here. They fall through to the
      // parameter type and bound rules.
      if (a.getInputParams().size() == p.getInputParams().size()) {
        // Within a generator body, a reference to a parameter of this inference is one level
        // deeper. The scope exit restores the depth on each return below, including the early one
        // in the loop.
        ++depth;
        llvm::scope_exit restore([&] { --depth; });
        ParamBinder common = state.getSession().makeParamBinder();
        for (auto [actualParam, patternParam] :
             llvm::zip_equal(a.getInputParams(), p.getInputParams())) {
          if (!matchType(actualParam, patternParam))
            return false;
          pushMatcherPlaceholder(common.substituteType(actualParam, 0), common);
        }
        return matchType(common.substituteType(a.getResultType(), 0),
                         common.substituteType(p.getResultType(), 0));
      }
    }
  // 15: a parameter type stands for the type its value denotes.
  if (auto param = llvm::dyn_cast<ParamType>(strippedActual)) {
    // The actual type is a parameter, so what is known about it is the type of its value: a
    // struct's meta type gives the struct, and an `AnyTrait` type gives the trait. The match
    // starts over with that type.
    mlir::Type meta = param.getParam().getType();
    if (isStructMetaType(meta))
      return matchType(llvm::cast<LIT::MetaType>(meta).getType(), pattern);
    if (auto trait = llvm::dyn_cast<LIT::AnyTraitType>(strip(meta)))
      return matchType(trait.getTraitType(), pattern);
  }
  // 16: an implicit trait bound.
  if (typeSatisfiesBound(session, locationNode ? locationNode->getLoc()
                                               : llvm::SMLoc(),
                         actual, pattern, state.getContextDecl()) ==
      BoundDecision::True)
    return true;
  // No rule applied and the bound does not hold, so the pattern is searched for an open parameter
  // to name in the message.
  return failUnresolved(pattern);
}

//===----------------------------------------------------------------------===//
// Function types
//===----------------------------------------------------------------------===//

bool ParamMatcher::matchFuncTypeGenerators(GeneratorType actual,
                                           GeneratorType pattern) {
  // The function signatures sit one generator deeper than the pattern, and matchPackSurplus relies
  // on this level when it moves the pack's values back out by one.
  ++depth;
  llvm::scope_exit restore([&] { --depth; });
  llvm::ArrayRef<mlir::Type> actualParams = actual.getInputParams();
  llvm::ArrayRef<mlir::Type> patternParams = pattern.getInputParams();
  // An actual parameter without a counterpart would have no value when called through the
  // pattern's type, so the actual side may have fewer parameters but not more.
  if (patternParams.size() < actualParams.size())
    return fail(ParamMatchFailure::Mismatch);

  // Both sides' own parameters become the same placeholders; a pattern
  // parameter the actual type lacks may only be inferred or implicit.
  ParserSession &session = state.getSession();
  // Two binders are needed because the parameter lists may differ in length, so that the same
  // parameter can have a different index on each side.
  ParamBinder actualBinder = session.makeParamBinder();
  ParamBinder patternBinder = session.makeParamBinder();
  PogListAttr patternPogs = pattern.getPogList();
  // Walks the actual parameters while the loop walks the pattern's, so the actual list must appear
  // in order within the pattern list. Actual `[A]` against `[X, A]` skips X, which must be
  // inferred or implicit, and then pairs A with A.
  size_t j = 0;
  for (auto [i, patternParam] : llvm::enumerate(patternParams)) {
    pushMatcherPlaceholder(patternBinder.substituteType(patternParam, 0),
                           patternBinder);
    if (j < actualParams.size() && actualParams[j] == patternParam) {
      actualBinder.appendPositional(patternBinder.getPositional().back());
      ++j;
      continue;
    }
    // Without a parameter list the kind is unknown and counts as positional, so an extra pattern
    // parameter is then rejected.
    PassingKind kind = patternPogs ? patternPogs.getPassingKindAt(i)
                                   : PassingKind::pos;
    if (kind != PassingKind::inferred && kind != PassingKind::implicit)
      return fail(ParamMatchFailure::Mismatch);
  }
  // An actual parameter that found no equal partner in order is left over, for instance when the
  // same types come in a different order.
  if (j != actualParams.size())
    return fail(ParamMatchFailure::Mismatch);

  auto actualType = llvm::dyn_cast_or_null<FuncType>(
      actualBinder.substituteType(actual.getResultType(), 0));
  auto patternType = llvm::dyn_cast_or_null<FuncType>(
      patternBinder.substituteType(pattern.getResultType(), 0));
  if (!actualType || !patternType)
    return fail(ParamMatchFailure::Mismatch);
  // Without conversions a function value must be passable as it is.
  if (!allowConversions &&
      (actualType.getInputs().size() != patternType.getInputs().size() ||
       actualType.getArgConventions() != patternType.getArgConventions() ||
       actualType.getFlags() != patternType.getFlags()))
    return fail(ParamMatchFailure::Mismatch);

  FuncTypeFlags actualFlags = actualType.getFlags();
  FuncTypeFlags patternFlags = patternType.getFlags();
  // Counts the inputs the actual function must supply. A raising pattern with 3 inputs and a
  // by-reference result counts 2, and then 1 when the actual function cannot raise, since the
  // error slot has no counterpart either.
  size_t patternInputs = patternType.getInputs().size();
  if (patternType.hasByRefResult())
    --patternInputs;
  // A function that cannot raise may stand for one that may: the error
  // type it never produces is whatever the pattern leaves open.
  if (bitEnumContainsAll(patternFlags, FuncTypeFlags::Throws) &&
      !bitEnumContainsAll(actualFlags, FuncTypeFlags::Throws)) {
    // An open error type is bound to the never type. Failure to match is acceptable here, because
    // no error is produced, so a failed attempt is rolled back and the match goes on.
    if (mlir::Type errorType = LIT::getFnErrorType(patternType)) {
      ParamBindingSnapshot snapshot = ParamBindingSnapshot::capture(*this);
      if (!matchType(NeverType::get(errorType.getContext()), errorType))
        snapshot.rollback();
    }
    // The flag is set on the local copy so that the flag comparison further down does not reject
    // the difference just allowed.
    actualFlags |= FuncTypeFlags::Throws;
    --patternInputs;
  }
  mlir::Type actualResult = LIT::getFnResultType(actualType);
  mlir::Type patternResult = LIT::getFnResultType(patternType);
  bool actualRefResult =
      bitEnumContainsAll(actualFlags, FuncTypeFlags::RefResult);
  if (actualRefResult !=
      bitEnumContainsAll(patternFlags, FuncTypeFlags::RefResult)) {
    // The adaptation runs one way: a value cannot stand for a returned reference, because the
    // caller expects storage that it can refer to.
    if (!actualRefResult)
      return fail(ParamMatchFailure::Mismatch);
    // A returned reference is copied into the value the pattern returns.
    if (auto ref = llvm::dyn_cast_or_null<LIT::RefType>(strip(actualResult)))
      actualResult = ref.getElementType();
    // Once the result is treated as a copied value, the flag is cleared so that the later
    // comparison sees two functions that return by value.
    actualFlags &= ~FuncTypeFlags::RefResult;
    if (actualResult && actualResult == patternResult &&
        !conformsToCopyable(actualResult,
                            locationNode ? locationNode->getLoc()
                                         : llvm::SMLoc(),
                            session))
      return fail(ParamMatchFailure::Mismatch);
  }

  if (actualResult && patternResult) {
    // Matching the result is speculative: a failed structural match may have bound some parameters
    // before it stopped, and these must not survive if the result is accepted through a conversion
    // instead.
    ParamBindingSnapshot snapshot = ParamBindingSnapshot::capture(*this);
    if (!matchType(actualResult, patternResult)) {
      // An unknown constant of the actual result type stands in for whatever the function returns.
      // It asks whether any value of that type could be passed where the pattern's result type is
      // expected.
      bool binds = allowConversions &&
                   bindCompileTimeArgument(
                       UnknownAttr::get(actualResult.getContext(), actualResult),
                       locationNode, patternResult, state.getContextDecl(),
                       session);
      // The failed matchType has already recorded its reason, so that reason is returned rather
      // than replaced by a general mismatch.
      if (!binds)
        return false;
      snapshot.rollback();
    }
  } else if (actualResult != patternResult) {
    // Just one side has a result type. When both are null there is nothing to compare and matching
    // continues.
    return fail(ParamMatchFailure::Mismatch);
  }
  // Raising and reference results are the two differences adapted above. Any flag that still
  // differs means the functions cannot stand for each other.
  if (actualFlags != patternFlags)
    return fail(ParamMatchFailure::Mismatch);
  auto captures = [](FuncType type) -> mlir::TypedAttr {
    auto metadata =
        llvm::dyn_cast_or_null<LIT::FnMetadataAttr>(type.getMetadata());
    return metadata ? metadata.getCaptureOrigins() : mlir::TypedAttr();
  };
  mlir::TypedAttr actualCaptures = captures(actualType);
  mlir::TypedAttr patternCaptures = captures(patternType);
  // Capture origins are compared when both sides carry them. A function type without that metadata
  // places no demand on the other side.
  if (actualCaptures && patternCaptures &&
      !matchAttr(actualCaptures, patternCaptures))
    return false;

  return matchFuncTypeInputs(actualType, patternType, patternInputs);
}

// Matches the inputs pairwise and leaves what the pattern's trailing pack absorbs to
// matchPackSurplus. The caller passes patternInputs already reduced by the slots that have no
// counterpart.
bool ParamMatcher::matchFuncTypeInputs(FuncType actualType,
                                       FuncType patternType,
                                       size_t patternInputs) {
  // The slot for a by-reference result is not an argument, so it is left out here just as the
  // caller left it out of patternInputs.
  size_t actualInputs = actualType.getInputs().size();
  if (actualType.hasByRefResult())
    --actualInputs;
  auto [patternLast, patternEndsInPack] = patternType.getLastValueArg();
  auto [actualLast, actualEndsInPack] = actualType.getLastValueArg();
  size_t compared = actualInputs;
  // With two fixed arguments before the pack, patternLast is 2. Five actual inputs compare 2 in
  // pairs and leave 3 for the pack, two inputs leave an empty pack, and one input fails.
  if (patternEndsInPack) {
    if (actualInputs < patternLast)
      return fail(ParamMatchFailure::Mismatch);
    if (!actualEndsInPack) {
      // When both sides end in a pack, compared keeps its full length and the packs are matched
      // with each other as ordinary inputs.
      compared = patternLast;
    } else if (actualInputs != patternInputs) {
      return fail(ParamMatchFailure::Mismatch);
    }
  } else if (actualInputs != patternInputs) {
    return fail(ParamMatchFailure::Mismatch);
  }
  llvm::ArrayRef<uint32_t> actualConventions = actualType.getArgConventions();
  llvm::ArrayRef<uint32_t> patternConventions =
      patternType.getArgConventions();
  // The convention array may be shorter than the inputs; a missing entry reads as 0.
  auto conventionAt = [](llvm::ArrayRef<uint32_t> conventions, size_t k) {
    return k < conventions.size() ? conventions[k] : 0u;
  };
  for (size_t k = 0; k < compared; ++k) {
    uint32_t actualConvention = conventionAt(actualConventions, k);
    uint32_t patternConvention = conventionAt(patternConventions, k);
    if (!isArgConventionAdaptable(patternConvention, actualConvention))
      return fail(ParamMatchFailure::Mismatch);
    // The types compared are those of the values passed, not the raw inputs, since an input's type
    // depends on its convention and two adaptable conventions can represent the same value
    // differently.
    if (!matchType(LIT::getValueTypeForConvention(actualType.getInputs()[k],
                                                  actualConvention),
                   LIT::getValueTypeForConvention(patternType.getInputs()[k],
                                                  patternConvention)))
      return false;
    // Argument names matter when either side takes the argument by keyword alone, because a caller
    // then has to use the name. Positional arguments may be named differently.
    if (actualType.getArgName(k) != patternType.getArgName(k) &&
        (actualType.getPogList().getPassingKindAt(k) == PassingKind::kw ||
         patternType.getPogList().getPassingKindAt(k) == PassingKind::kw))
      return fail(ParamMatchFailure::Mismatch);
  }
  if (patternEndsInPack && !actualEndsInPack)
    return matchPackSurplus(actualType, patternType, patternLast,
                            actualInputs);
  return true;
}

// Solves the pattern's pack from the actual inputs at packIndex and beyond: it builds a list of
// their types, matches that against the pack's type list, and then matches the pack value itself
// if there is one.
bool ParamMatcher::matchPackSurplus(FuncType actual, FuncType pattern,
                                    unsigned packIndex, size_t actualInputs) {
  ParserSession &session = state.getSession();
  mlir::MLIRContext *context = session.getContext();
  // The convention of the pack's elements is separate from that of the pack argument, which is
  // used below just to find the pack's type.
  uint32_t packConvention = pattern.getVariadicConvention(packIndex);
  llvm::ArrayRef<uint32_t> patternConventions = pattern.getArgConventions();
  mlir::Type packType = strip(LIT::getValueTypeForConvention(
      pattern.getInputs()[packIndex],
      packIndex < patternConventions.size() ? patternConventions[packIndex]
                                            : 0u));
  auto pack =
      llvm::dyn_cast_or_null<LIT::RefPackType>(getVariadicPackRefType(packType));
  auto listType = pack ? llvm::dyn_cast<ParamListType>(
                             strip(pack.getVariadic().getType()))
                       : ParamListType();
  // Without a reference pack whose types form a parameter list there is no element bound to test
  // the surplus arguments against.
  if (!listType)
    return fail(ParamMatchFailure::Mismatch);
  mlir::Type bound = listType.getElementType();

  // Each surplus argument becomes one element of the pack: the type value of
  // the type it passes, seen as a value of the pack's element bound.
  llvm::SmallVector<mlir::TypedAttr> elements;
  llvm::ArrayRef<uint32_t> actualConventions = actual.getArgConventions();
  for (size_t k = packIndex; k < actualInputs; ++k) {
    uint32_t convention =
        k < actualConventions.size() ? actualConventions[k] : 0u;
    if (!isArgConventionCompatible(packConvention, convention))
      return fail(ParamMatchFailure::Mismatch);
    mlir::Type valueType =
        LIT::getValueTypeForConvention(actual.getInputs()[k], convention);
    mlir::TypedAttr typeValue = getTypeValueAttr(valueType);
    // The snapshot is taken anew for each element, so a rollback drops what this element bound and
    // keeps what earlier elements contributed.
    ParamBindingSnapshot snapshot = ParamBindingSnapshot::capture(*this);
    // The bound is substituted after the match, because the match may have bound parameters that
    // occur in it and the element must have the resulting type.
    if (matchType(valueType, bound)) {
      // Matched as it is, the element still stands in the pack.
      mlir::TypedAttr element = convertValue(typeValue, state.substitute(bound));
      if (!element)
        return fail(ParamMatchFailure::Mismatch);
      elements.push_back(element);
      continue;
    }
    // The direct match failed. Its bindings are dropped before the second way is tried, in which
    // the type is bound to the trait that the pack requires of its elements.
    snapshot.rollback();
    // Binding to a trait reports when it fails: ask the binder first.
    auto traits = llvm::dyn_cast<LIT::TraitType>(strip(bound));
    if (!traits || !locationNode ||
        !bindCompileTimeArgument(typeValue, locationNode, bound,
                                 state.getContextDecl(), session))
      return fail(ParamMatchFailure::Mismatch);
    ExprEmitter checking = ExprEmitter::withoutBuilder(
        state.getContextDecl(), ExprContextKind::InTypeParameter);
    // Yields the type as a value of the trait, so that every element of the list has the declared
    // bound as its type.
    mlir::TypedAttr element = bindTypeToTrait(
        checking, UValue::param(typeValue), locationNode, traits);
    if (!element)
      return fail(ParamMatchFailure::Mismatch);
    elements.push_back(element);
  }
  // The pack's parameters belong to the scope around the function type;
  // they are bound there, where their types substitute.
  ParamDepthShifter shifter(-1);
  mlir::TypedAttr list = shifter.shiftTypedAttr(
      ParamListAttr::get(context, elements, ParamListType::get(context, bound)),
      0);
  mlir::TypedAttr variadic = shifter.shiftTypedAttr(pack.getVariadic(), 0);
  mlir::TypedAttr packValue = getVariadicPackParams(packType).matched;
  mlir::TypedAttr matched =
      packValue ? shifter.shiftTypedAttr(packValue, 0) : mlir::TypedAttr();
  // Shifting can give null for a value that cannot move out of the function type's scope. A pack
  // value that existed before and is null now is a failure, unlike a pack that had none.
  if (!list || !variadic || (packValue && !matched))
    return fail(ParamMatchFailure::Mismatch);
  // The values were shifted out by one level, so the depth has to follow, or bindReference would
  // take their references for those of another scope and skip them. The scope exit puts the level
  // back for the caller.
  --depth;
  llvm::scope_exit restore([&] { ++depth; });
  if (!matchAttr(list, variadic))
    return false;
  // The pack's own value is known once its element types are.
  if (!matched)
    return true;
  // The pack's contents are not known at compile time, so an unknown constant stands for them. Its
  // type is substituted now, after the list match has bound the element types.
  return matchAttr(
      UnknownAttr::get(context, state.substitute(matched.getType())), matched);
}

//===----------------------------------------------------------------------===//
// Values
//===----------------------------------------------------------------------===//

bool ParamMatcher::matchAttrLists(llvm::ArrayRef<mlir::TypedAttr> actual,
                                  llvm::ArrayRef<mlir::TypedAttr> pattern) {
  // The walk stops at the end of the shorter list, so three values against two compare two pairs
  // and succeed. Callers for which the length matters, such as those for list and array constants,
  // compare sizes first.
  for (auto [a, p] : llvm::zip(actual, pattern))
    if (!matchAttr(a, p))
      return false;
  return true;
}

// The one place where matching gives a parameter its value. The value is brought to the
// parameter's type, compared with an earlier binding if there is one, and otherwise handed to the
// state to bind.
bool ParamMatcher::bindReference(mlir::TypedAttr actual, ParamIndexRefAttr ref) {
  // References to parameters of other scopes are left alone.
  if (ref.getDepth() != depth)
    return true;
  mlir::Type expected = ref.getType();
  // The reference's type is written relative to the nested scope. It is moved out to depth 0
  // before substitution because the state's bindings are expressed there.
  if (depth != 0) {
    ParamDepthShifter shifter(-int64_t(depth));
    expected = shifter.shiftType(expected, 0);
  }
  expected = state.substitute(expected);
  // Converting before the comparison with an earlier binding lets two arguments agree when they
  // denote the same value but arrive in different types.
  if (!isSameTypeIgnoringSugar(actual.getType(), expected)) {
    actual = convertValue(actual, expected);
    if (!actual) {
      return fail(ParamMatchFailure::Mismatch);
    }
  }
  unsigned index = ref.getIndex();
  if (index >= state.getNumParams())
    return fail(ParamMatchFailure::Mismatch);
  // A second value for the same parameter must equal the first. Rebinds are stripped for a further
  // comparison, since they change a value's type and not the value.
  if (mlir::TypedAttr bound = state.getBinding(index)) {
    if (isSameAttrIgnoringSugar(bound, actual) ||
        isSameAttrIgnoringSugar(stripRebindOperator(bound),
                                stripRebindOperator(actual)))
      return true;
    // Both values are kept for the message: inferring 4 from one argument and 8 from another
    // reports the first binding, 4, and then 8.
    paramIndex = index;
    firstValue = bound;
    secondValue = actual;
    return fail(ParamMatchFailure::TwoValues);
  }
  // Set before both checks below, because the failure message for an explicitly unbound parameter
  // prints this index.
  paramIndex = index;
  if (state.isExplicitlyUnbound(index))
    return fail(ParamMatchFailure::OverwritesUnbound);
  if (!state.bindParam(index, actual, /*noConversion=*/!allowConversions)) {
    return fail(ParamMatchFailure::BindRejected);
  }
  return true;
}

/// The bound a trait-typed pattern imposes: the trait of an `AnyTrait`
/// parameter type, or the type a meta type denotes.
static mlir::Type getPatternBound(mlir::Type patternType) {
  mlir::Type bound = patternType;
  // For a list the bound applies to each element, so the element type is looked at instead of the
  // list type.
  if (auto list = llvm::dyn_cast<ParamListType>(strip(bound)))
    bound = list.getElementType();
  if (auto param = llvm::dyn_cast<ParamType>(strip(bound))) {
    mlir::Type kind = strip(param.getParam().getType());
    if (auto trait = llvm::dyn_cast<LIT::AnyTraitType>(kind))
      return trait.getTraitType();
    // A parameter type that is not of an `AnyTrait` kind is turned into the type its value
    // denotes, which may be null; the caller treats null as having no bound.
    return attrToType(param.getParam());
  }
  return bound;
}

bool ParamMatcher::factsSatisfyBound(mlir::TypedAttr element,
                                     mlir::Type bound) {
  // A type parameter's own traits are its bound; the `where` clauses in
  // scope may say it has more.
  return factsGiveTraits(element, bound, state.getContextDecl(),
                         state.getSession());
}

// Second chance after the value types failed to match: if each type value satisfies the pattern's
// bound, `wrapped` receives the values upcast to it. When it returns false, `handled` is false too
// and `wrapped` is untouched.
bool ParamMatcher::retryWithTraitBound(mlir::TypedAttr actual,
                                       mlir::TypedAttr pattern, bool &handled,
                                       mlir::TypedAttr &wrapped) {
  handled = false;
  mlir::MLIRContext *context = actual.getContext();
  mlir::TypedAttr stripped = stripAllSugar(actual);
  auto list = llvm::dyn_cast<ParamListAttr>(stripped);
  // Bounds apply to types, so an ordinary value such as an integer has nothing to test here. A
  // list is let through whatever its type, and its elements are judged one at a time.
  if (!isTypeDenotingType(actual.getType()) && !list)
    return false;
  mlir::Type bound = getPatternBound(pattern.getType());
  if (!bound)
    return false;
  // A single value is treated as a list of one, so both cases share the loops. An empty list
  // passes the check without any test and is wrapped as an empty list of the new element type.
  llvm::SmallVector<mlir::TypedAttr, 4> elements;
  if (list)
    elements.append(list.getElements().begin(), list.getElements().end());
  else
    elements.push_back(actual);
  llvm::SMLoc loc = locationNode ? locationNode->getLoc() : llvm::SMLoc();
  for (mlir::TypedAttr element : elements) {
    // An element already widened to a looser trait is judged by what it
    // was before.
    if (auto existing = llvm::dyn_cast<UpcastAttr>(element))
      element = existing.getInputTypeValue();
    // An element that denotes a type is judged by that type's meta type. When it denotes none, the
    // type of the element itself is used.
    mlir::Type denoted = attrToType(element);
    mlir::Type source =
        denoted ? getMetaTypeOfType(denoted) : element.getType();
    mlir::Type target = getMetaTypeOfType(bound);
    // A type parameter (whose kind is the traits it is bounded by) is
    // judged by those traits.
    if (denoted && llvm::isa<LIT::TraitType>(strip(source)))
      target = bound;
    // Either proof is enough: the declared conformance, or the facts in the scope of the context
    // declaration. An undecided answer counts as a no unless the facts settle it.
    if (typeSatisfiesBound(state.getSession(), loc, source, target,
                           state.getContextDecl()) != BoundDecision::True &&
        !factsSatisfyBound(element, bound))
      return false;
  }
  handled = true;
  // The existing upcast is peeled off again in this loop, as the first loop changed just its own
  // copy of each element. Without that, upcasts would be stacked and would not compare equal to a
  // direct one.
  llvm::SmallVector<mlir::TypedAttr, 4> upcast;
  // Values bounded by a trait have the trait itself as their type.
  mlir::Type upcastType = llvm::isa<LIT::TraitType>(strip(bound))
                              ? bound
                              : getMetaTypeOfType(bound);
  for (mlir::TypedAttr element : elements) {
    if (auto existing = llvm::dyn_cast<UpcastAttr>(element))
      element = existing.getInputTypeValue();
    upcast.push_back(UpcastAttr::getFolded(upcastType, element));
  }
  // The result keeps the shape of the input, a list for a list and a single value otherwise.
  // Matching its type against the pattern's is done for the bindings it can make, so the outcome
  // is ignored.
  wrapped = list ? mlir::TypedAttr(ParamListAttr::get(
                       context, upcast, ParamListType::get(context, upcastType)))
                 : upcast.front();
  (void)matchType(wrapped.getType(), pattern.getType());
  return true;
}

// Matches two values in three steps: return on equality, reconcile their types, then compare their
// structure. The types go first because they can bind parameters that the values depend on.
bool ParamMatcher::matchAttr(mlir::TypedAttr actual, mlir::TypedAttr pattern) {
  pattern = state.substitute(pattern);

  if (!actual || !pattern)
    return fail(ParamMatchFailure::Mismatch);
  // Also covers a parameter already bound to this very value, since the substitution above has
  // replaced it.
  if (isSameAttrIgnoringSugar(actual, pattern))
    return true;
  // Upcasts change the trait through which a type is seen, not the type, so both sides are
  // compared by what lies beneath.
  if (auto upcast = llvm::dyn_cast<UpcastAttr>(actual))
    actual = upcast.getInputTypeValue();
  if (auto upcast = llvm::dyn_cast<UpcastAttr>(pattern))
    pattern = upcast.getInputTypeValue();

  if (!isSameTypeIgnoringSugar(actual.getType(), pattern.getType())) {
    // Matching the types is speculative: if it fails, its partial bindings must go before the
    // looser test against the trait bound is tried.
    ParamBindingSnapshot snapshot = ParamBindingSnapshot::capture(*this);
    if (matchType(actual.getType(), pattern.getType())) {
      // The type match may have bound parameters that occur in the pattern, so it is substituted
      // again before its type is used as the conversion target.
      pattern = state.substitute(pattern);
      mlir::Type target = strip(pattern.getType());
      // Types can match and still differ, for instance when one was accepted through an implicit
      // conversion or a bound. The value is then converted, so that what gets bound has the
      // pattern's type.
      if (!isSameTypeIgnoringSugar(actual.getType(), target)) {
        if (!bindCompileTimeArgument(actual, locationNode, target,
                                     state.getContextDecl(),
                                     state.getSession()))
          return fail(ParamMatchFailure::Mismatch);
        actual = convertValue(actual, target);
        if (!actual)
          return fail(ParamMatchFailure::Mismatch);
      }
      if (isSameAttrIgnoringSugar(actual, pattern))
        return true;
    } else {
      snapshot.rollback();
      bool handled = false;
      mlir::TypedAttr wrapped;
      if (retryWithTraitBound(actual, pattern, handled, wrapped) && handled) {
        // The retry matches the wrapped value's type against the pattern's and may have bound
        // parameters, so the earlier copy of the pattern is out of date.
        pattern = state.substitute(pattern);
        if (isSameAttrIgnoringSugar(wrapped, pattern))
          return true;
        actual = wrapped;
      } else {
        // For a direct reference the failure can be explained in terms of types, so both are
        // recorded for appendFailureReason. Other patterns give a plain mismatch.
        if (auto ref = llvm::dyn_cast<ParamIndexRefAttr>(pattern)) {
          paramIndex = ref.getIndex();
          expectedType = pattern.getType();
          actualType = actual.getType();
          return fail(ParamMatchFailure::ParamTypeMismatch);
        }
        return fail(ParamMatchFailure::Mismatch);
      }
    }
  }
  return matchStructural(actual, pattern);
}

// Compares two values form by form once their types agree. A rule that applies returns its result
// without trying the rest. When no rule fits, failUnresolved decides the reason.
bool ParamMatcher::matchStructural(mlir::TypedAttr actual,
                                   mlir::TypedAttr pattern) {
  // An unbound actual value carries no information, so it fits any pattern and leaves the
  // pattern's parameters open for another argument to solve.
  if (llvm::isa<UnboundAttr>(actual))
    return true;
  if (auto a = llvm::dyn_cast<CastFromBuiltinAttr>(actual))
    if (auto p = llvm::dyn_cast<CastFromBuiltinAttr>(pattern);
        p && a.getType() == p.getType())
      return matchAttr(a.getArg(), p.getArg());
  if (auto a = llvm::dyn_cast<TypeParamAttr>(actual))
    if (auto p = llvm::dyn_cast<TypeParamAttr>(pattern))
      return matchType(a.getValue(), p.getValue());
  auto actualOp = llvm::dyn_cast<ParamOperatorAttr>(actual);
  auto patternOp = llvm::dyn_cast<ParamOperatorAttr>(pattern);
  // Operators with the same opcode and operand count are matched operand by operand. `K + 1`
  // against `N + 1` therefore binds N to K.
  if (actualOp && patternOp && actualOp.getOpcode() == patternOp.getOpcode() &&
      actualOp.getOperands().size() == patternOp.getOperands().size())
    return matchAttrLists(actualOp.getOperands(), patternOp.getOperands());
  // A rebind qualifies when its type and its operand's type are equivalent, so that removing it
  // changes nothing. Other rebinds are left in place.
  auto isPlainRebind = [](ParamOperatorAttr op) {
    return op && op.getOpcode() == POC::rebind && op.getOperands().size() == 1 &&
           typesAreEquivalent(op.getType(), op.getOperands()[0].getType());
  };
  // Rebinds are removed before the reference rule below, so a parameter is bound to the value
  // itself and not to the rebind around it.
  if (isPlainRebind(actualOp))
    return matchAttr(actualOp.getOperands()[0], pattern);
  if (isPlainRebind(patternOp))
    return matchAttr(actual, patternOp.getOperands()[0]);
  if (auto a = llvm::dyn_cast<GetWitnessAttr>(actual))
    if (auto p = llvm::dyn_cast<GetWitnessAttr>(pattern);
        p && a.getWitnessName() == p.getWitnessName() &&
        a.getTraitName() == p.getTraitName())
      return matchAttr(a.getTypeValue(), p.getTypeValue());
  // This comes before the list and sugar rules: a reference takes the whole actual value, with its
  // sugar, so that messages can show it as written.
  if (auto ref = llvm::dyn_cast<ParamIndexRefAttr>(pattern))
    return bindReference(actual, ref);
  if (auto a = llvm::dyn_cast<ParamListAttr>(actual))
    if (auto p = llvm::dyn_cast<ParamListAttr>(pattern)) {
      if (a.getElements().size() != p.getElements().size())
        return fail(ParamMatchFailure::Mismatch);
      return matchAttrLists(a.getElements(), p.getElements());
    }
  if (auto a = llvm::dyn_cast<POP::ArrayAttr>(actual))
    if (auto p = llvm::dyn_cast<POP::ArrayAttr>(pattern)) {
      if (a.getValue().size() != p.getValue().size())
        return fail(ParamMatchFailure::Mismatch);
      return matchAttrLists(a.getValue(), p.getValue());
    }
  if (auto a = llvm::dyn_cast<SymbolConstantAttr>(actual))
    if (auto p = llvm::dyn_cast<SymbolConstantAttr>(pattern)) {
      // The same symbol with the same number of parameter values is required, since the values are
      // then solved in pairs.
      if (a.getSymbol() != p.getSymbol() ||
          a.getParamValues().size() != p.getParamValues().size())
        return fail(ParamMatchFailure::Mismatch);
      return matchAttrLists(a.getParamValues(), p.getParamValues());
    }
  if (auto a = llvm::dyn_cast<StoreToMemAttr>(actual))
    if (auto p = llvm::dyn_cast<StoreToMemAttr>(pattern))
      return matchAttr(a.getValue(), p.getValue());
  if (auto a = llvm::dyn_cast<LIT::StructExtractAttr>(actual))
    if (auto p = llvm::dyn_cast<LIT::StructExtractAttr>(pattern);
        p && a.getField() == p.getField())
      return matchAttr(a.getStructValue(), p.getStructValue());
  if (auto a = llvm::dyn_cast<LIT::OriginSetAttr>(actual))
    if (auto p = llvm::dyn_cast<LIT::OriginSetAttr>(pattern)) {
      // An empty origin set in the pattern makes no demand and accepts any actual set. The reverse
      // does not hold: an empty actual set fails against a pattern that names origins.
      if (p.getOperands().empty())
        return true;
      if (a.getOperands().size() != p.getOperands().size())
        return fail(ParamMatchFailure::Mismatch);
      return matchAttrLists(a.getOperands(), p.getOperands());
    }
  if (auto a = llvm::dyn_cast<LIT::LITStructAttr>(actual))
    if (auto p = llvm::dyn_cast<LIT::LITStructAttr>(pattern);
        p && a.getType() == p.getType()) {
      // The struct types are identical, so the fields correspond by position and their names need
      // no check.
      for (auto [af, pf] : llvm::zip(a.getValues(), p.getValues()))
        if (!matchAttr(af.value, pf.value))
          return false;
      return true;
    }
  if (auto a = llvm::dyn_cast<ParamListTabulateAttr>(actual))
    if (auto p = llvm::dyn_cast<ParamListTabulateAttr>(pattern))
      return matchAttr(a.getGenerator(), p.getGenerator()) &&
             matchAttr(a.getCount(), p.getCount());
  auto actualSugar = llvm::dyn_cast<SugarAttr>(actual);
  auto patternSugar = llvm::dyn_cast<SugarAttr>(pattern);
  // For the `aibuiltin` kind the sugared forms are compared. For other kinds the actual side is
  // expanded first, and the recursion then reaches the rule that expands the pattern.
  if (actualSugar && patternSugar) {
    if (patternSugar.getKind() == SugarKind::aibuiltin)
      return actualSugar.getSugared() == patternSugar.getSugared() ||
             matchAttr(actualSugar.getSugared(), patternSugar.getSugared());
    return matchAttr(actualSugar.getExpanded(), pattern);
  }
  if (actualSugar)
    return matchAttr(actualSugar.getExpanded(), pattern);
  if (patternSugar)
    return matchAttr(actual, patternSugar.getExpanded());
  // The actual value already has the type that the downcast produces, so the value beneath the
  // downcast is what remains to be solved.
  if (auto down = llvm::dyn_cast<DowncastAttr>(pattern);
      down && isSameTypeIgnoringSugar(down.getType(), actual.getType()))
    return matchAttr(actual, down.getInputTypeValue());
  // A constant 4 against `N + 1` arrives here: no rule solves the sum, so with N open the failure
  // names N as unresolved.
  return failUnresolved(pattern);
}

//===----------------------------------------------------------------------===//
// Field values
//===----------------------------------------------------------------------===//

bool ParamMatcher::matchFieldValue(mlir::TypedAttr actual,
                                   mlir::TypedAttr pattern) {
  pattern = state.substitute(pattern);
  if (!actual || !pattern)
    return fail(ParamMatchFailure::Mismatch);
  mlir::TypedAttr strippedActual = stripRebindOperator(actual);
  mlir::TypedAttr strippedPattern = stripRebindOperator(pattern);
  if (strippedActual == strippedPattern)
    return true;
  auto extract =
      llvm::dyn_cast<LIT::StructExtractAttr>(stripAllSugar(strippedPattern));
  // Nothing to unwrap, so the original values go on to the general rules rather than the copies
  // without rebinds.
  if (!extract)
    return matchAttr(actual, pattern);
  // Both sides read the same field, so it is enough that the structs match. This also peels chains
  // of field reads one level at a time.
  if (auto actualExtract =
          llvm::dyn_cast<LIT::StructExtractAttr>(stripAllSugar(strippedActual));
      actualExtract && actualExtract.getField() == extract.getField())
    return matchFieldValue(actualExtract.getStructValue(),
                           extract.getStructValue());
  // The pattern reads a field of a struct value the actual side does not
  // mirror: solve it by building that struct around the actual value.
  if (!matchType(strippedActual.getType(), strippedPattern.getType()))
    return false;
  // The type match may have bound parameters inside the struct value, so the extract is
  // substituted again. If it folds into something other than a field read, there is no struct left
  // to solve for.
  extract = llvm::dyn_cast_or_null<LIT::StructExtractAttr>(
      stripAllSugar(state.substitute(mlir::TypedAttr(extract))));
  if (!extract)
    return fail(ParamMatchFailure::Mismatch);
  mlir::TypedAttr structValue = extract.getStructValue();
  auto structType =
      llvm::dyn_cast<LIT::StructType>(strip(structValue.getType()));
  if (!structType)
    return fail(ParamMatchFailure::Mismatch);
  llvm::StringRef name = structType.getName().getValue();
  LIT::StructType builtType = structType;
  mlir::TypedAttr fieldValue = strippedActual;
  // The four wrappers hold a single value; any other struct must have a
  // constructor from it, which decides the struct built.
  if (name != "AddressSpace" && name != "SIMDSize" && name != "Bool" &&
      name != "Int") {
    if (!locationNode)
      return fail(ParamMatchFailure::Mismatch);
    // Builds an implicit conversion call with the actual value as its one operand, which asks
    // whether the struct can be made from it.
    CallOperands conversion(CallKind::ImplicitConvert, locationNode, LValue(),
                            {{UValue::param(strippedActual), locationNode}});
    // Open struct parameters are passed as unbound so that the constructor determines them. Left
    // as references, they would mean nothing to the probe.
    ConstructorProbe probe =
        canConstructFrom(state.replaceOpenParamsWithUnbound(structType),
                         conversion, state.getContextDecl());
    auto result = llvm::dyn_cast_or_null<LIT::StructType>(
        probe.callee ? strip(getCalleeResultType(probe.callee)) : mlir::Type());
    if (!result)
      return fail(ParamMatchFailure::Mismatch);
    // The constructor's result type replaces the pattern's struct type, because it holds the
    // parameter values that the probe worked out.
    builtType = result;
    // The field should hold what the constructor takes, so the value is converted to its first
    // argument's type when an implicit conversion exists. Otherwise the value is used unchanged.
    if (mlir::Type argType = getFirstArgValueType(probe.callee))
      if (!isSameTypeIgnoringSugar(argType, strippedActual.getType()) &&
          canImplicitlyConvertParam(strippedActual.getType(), argType,
                                    state.getSession()))
        if (mlir::TypedAttr converted =
                convertParamValue(strippedActual, argType))
          fieldValue = converted;
  }
  mlir::MLIRContext *context = actual.getContext();
  // With the pattern reading a field of an `Int` parameter N and the actual value 8, this makes an
  // `Int` whose field is 8. Matching it against N binds N to that struct.
  LIT::StructFieldEntry field{fieldValue, extract.getField()};
  auto wrapped = LIT::LITStructAttr::get(context, {field}, builtType);
  // The struct value has one field read fewer than the pattern, so a nested read is wrapped again
  // on the next call until the innermost value is reached.
  return matchFieldValue(wrapped, structValue);
}

//===----------------------------------------------------------------------===//
// Failure reasons
//===----------------------------------------------------------------------===//

void ParamMatcher::appendFailureReason(ParserDiagnostic &diagnostic) const {
  // An inactive diagnostic is not shown, so the work of printing types and looking up names is
  // skipped.
  if (!diagnostic.isActive())
    return;
  switch (status) {
  case ParamMatchFailure::ParamTypeMismatch: {
    mlir::Type expected = strip(expectedType);
    if (!expected || !actualType)
      return;
    // An actual type value has a meta type as its type. The struct it describes is what the user
    // wrote, so that is the type to print.
    auto actualStruct = isStructMetaType(actualType)
                            ? llvm::cast<LIT::MetaType>(actualType).getType()
                            : mlir::Type();
    // Each message requires the particular pairing it describes. Pairings outside these add
    // nothing, and the caller's text stands by itself.
    if (llvm::isa<NonStructTypeType>(expected) && actualStruct) {
      diagnostic << ", argument type ";
      diagnostic.appendType(actualStruct);
      diagnostic << " is a user-defined struct type, so it is not a "
                    "'non_struct_type'";
    } else if (llvm::isa<LIT::TraitType>(expected)) {
      if (actualStruct) {
        diagnostic << ", argument type ";
        diagnostic.appendType(actualStruct);
        diagnostic << " does not conform to trait ";
        diagnostic.appendType(expected);
        noteUndeclaredTraitsWithMethods(diagnostic, actualStruct,
                                        llvm::cast<LIT::TraitType>(expected),
                                        state.getSession());
      } else if (llvm::isa<LIT::TraitType>(strip(actualType))) {
        diagnostic << ", argument type ";
        diagnostic.appendType(actualType);
        diagnostic << " is not a child trait of ";
        diagnostic.appendType(expected);
      }
    }
    return;
  }
  case ParamMatchFailure::TwoValues:
    diagnostic << ", it inferred to two different values: ";
    diagnostic.appendTypeValue(firstValue);
    diagnostic << " and ";
    diagnostic.appendTypeValue(secondValue);
    diagnostic.attachNote(diagnostic.getSourceDiagnostic().getLocation())
        << "try `rebind` them to one type if they will be concretized to the "
           "same type";
    return;
  case ParamMatchFailure::UnresolvedParam: {
    mlir::MLIRContext *context = state.getSession().getContext();
    diagnostic << ", it depends on an unresolved parameter ";
    // The index is the candidate's, not that of the declaration the call is
    // written in: printed as an index it would take the caller's parameter
    // of that position for its name. The candidate's own name is quoted.
    PogListAttr params = state.getParamList();
    // The name is missing when there is no parameter list or when the index lies beyond it; the
    // index form below then takes over.
    mlir::StringAttr name =
        params && paramIndex < params.getPogs().size()
            ? params.getNameAt(paramIndex)
            : mlir::StringAttr();
    if (name && !name.getValue().empty() &&
        paramIndex < state.getNumParams()) {
      diagnostic.appendTypeValue(ParamDeclRefAttr::get(
          context, name, state.getParamType(paramIndex)));
      return;
    }
    // With no name to quote, the parameter is printed by position. The unresolved type is there
    // because the reference needs some type.
    diagnostic.appendTypeValue(ParamIndexRefAttr::get(
        context, 0, paramIndex, LIT::UnresolvedType::get(context)));
    return;
  }
  case ParamMatchFailure::OverwritesUnbound:
    // The number is the zero-based index, so the third parameter is shown as #2.
    diagnostic << ", it overwrites an explicitly unbound parameter '_' at #"
               << paramIndex;
    return;
  // These two carry no detail recorded by the matcher, so the message is left as the caller began
  // it.
  case ParamMatchFailure::Mismatch:
  case ParamMatchFailure::BindRejected:
    return;
  }
}
