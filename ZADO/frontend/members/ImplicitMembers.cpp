//===- ImplicitMembers.cpp - Destructor, constructors, triviality ---------===//
//
// The lifecycle members of a struct that the source does not write. A
// synthesised destructor only returns: its argument is `deinit`, and the
// lifetime checker destroys what the fields still hold. A synthesised copy
// or move constructor initialises `self` field by field from the source,
// each field by its own type's copy or move; its body waits until the
// constructor is first resolved, because the fields' conformances may
// need declarations that are not resolved while the struct is.
//
// Triviality is the conjunction of the fields' own triviality, each read
// as the witness of the alias in the field type's conformance. Every
// distinct term is kept: dropping one would call a struct trivially
// destructible whose field needs its destructor.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/members/ImplicitMembers.h"

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITNesting.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITTraitFacts.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/conformance/Conformance.h"
#include "ZADO/frontend/conformance/ConformanceLists.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/EmitterOps.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/members/SynthesizedFunctions.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/session/SharedParseState.h"
#include "ZADO/frontend/signatures/Signatures.h"
#include "ZADO/support/ir/IRUtils.h"

#include "mlir/IR/Builders.h"

using namespace V;
using namespace V::ZADO;

namespace {

/// One row per lifecycle kind: the alias, the prelude trait whose
/// conformance provides it, and the member whose writing makes it false.
struct TrivialityKind {
  // Compared with a function's own special kind. The member name is not enough to pick a
  // constructor, since copy and move are both `__init__`.
  uint32_t specialFnKind;
  llvm::StringRef aliasName;
  llvm::StringRef traitName;
  llvm::StringRef memberName;
};

// The numbers must agree with those `declareCopyOrMoveInit` (3 for copy, 4 for move) and
// `synthesizeDestructor` (5) put in their shapes. If they drift apart, a written member no longer
// makes its alias false.
constexpr TrivialityKind trivialityKinds[] = {
    {3, "__copy_ctor_is_trivial", "Copyable", "__init__"},
    {4, "__move_ctor_is_trivial", "Movable", "__init__"},
    {5, "__del__is_trivial", "ImplicitlyDeletable", "__del__"},
};

// Null for a kind without a row. `synthesizeLifecycleMembers` dereferences the result for kinds 3
// and 4 unchecked, so those two rows have to stay.
const TrivialityKind *findTrivialityKind(uint32_t kind) {
  for (const TrivialityKind &row : trivialityKinds)
    if (row.specialFnKind == kind)
      return &row;
  return nullptr;
}

// Null tells `resolveTrivialityAlias` that the alias is an ordinary one and not its business.
const TrivialityKind *findTrivialityAlias(llvm::StringRef name) {
  for (const TrivialityKind &row : trivialityKinds)
    if (row.aliasName == name)
      return &row;
  return nullptr;
}

} // namespace

/// A syntax-tree node standing for compiler-written code at \p loc.
static const ASTNode *syntheticNode(ParserSession &session, llvm::SMLoc loc) {
  // The node holds an empty value and serves only to give calls and conversions a place in the
  // source to report against.
  return session.create<SyntheticExpr>(UValue(), LocRange(loc, loc));
}

/// The struct's fields in declaration order, with their nodes.
static llvm::SmallVector<std::pair<LIT::StructFieldOp, DeclNode *>>
getStructFields(StructMemberSynthesizer &synthesizer) {
  llvm::SmallVector<std::pair<LIT::StructFieldOp, DeclNode *>> fields;
  auto structOp = llvm::dyn_cast_or_null<LIT::StructDeclOp>(
      synthesizer.structOp);
  // Without a fields block the list is empty, and loops over it simply do nothing.
  if (!structOp || structOp.getFields().empty())
    return fields;
  DeclResolver &resolver = synthesizer.session.getDeclResolver();
  // The node half of a pair may be null when the resolver knows none for the op. Callers pass it
  // through `resolveField` before using it.
  for (auto field : structOp.getFields().front().getOps<LIT::StructFieldOp>())
    fields.push_back({field, resolver.lookupDeclForOp(field)});
  return fields;
}

/// Resolves a field's node to its signature level; false after a report
/// (or for a field without a node, which cannot be typed).
static bool resolveField(ParserSession &session, DeclNode *field) {
  // The null test has to come first, as the field's location is read for the call.
  return field && session.getDeclResolver().resolveDecl(
                      field, DeclNode::SignatureResolved, field->getLoc());
}

/// The qualified symbol of prelude trait \p name, or null.
static mlir::SymbolRefAttr getPreludeTraitSymbol(ParserSession &session,
                                                 llvm::StringRef name,
                                                 llvm::SMLoc loc) {
  DeclNode *trait = session.lookupPreludeTrait(name, loc);
  return trait && trait->getOp() ? LIT::getQualifiedSymbolRef(trait->getOp())
                                 : mlir::SymbolRefAttr();
}

// The answer has three forms: no value when the struct does not list the trait, a null constraint
// when it conforms without conditions, and the constraint itself when the conformance is
// conditional.
std::optional<ConstraintAttr>
V::ZADO::findConformanceCondition(LIT::StructDeclOp op, llvm::StringRef name) {
  auto traits = llvm::dyn_cast_or_null<LIT::TraitType>(op.getCanonicalTrait());
  if (!traits)
    return std::nullopt;
  llvm::ArrayRef<ConstraintAttr> constraints = traits.getConstraints();
  for (auto [index, trait] : llvm::enumerate(traits.getTraits())) {
    // Only the last part of the trait's symbol is compared, so the scope it is nested in plays no
    // part.
    if (trait.getLeafReference().getValue() != name)
      continue;
    // The constraint list may be shorter than the trait list. With three traits and one
    // constraint, the trait at index 2 has no entry and counts as unconditional.
    ConstraintAttr condition =
        index < constraints.size() ? constraints[index] : ConstraintAttr();
    // A constraint that is present but holds unconditionally is turned into null too, so callers
    // have a single form to test for.
    return condition && !isUnconditionalConstraint(condition)
               ? condition
               : ConstraintAttr();
  }
  return std::nullopt;
}

//===----------------------------------------------------------------------===//
// Triviality aliases
//===----------------------------------------------------------------------===//

mlir::TypedAttr V::ZADO::evaluateAsParamValue(llvm::SMLoc loc,
                                              ExprEmitter &emitter,
                                              mlir::TypedAttr value) {
  // Wraps the value as a `Bool` in the emitter's context. The result is usable here only if it is
  // still a parameter value; otherwise null reports the failure.
  UValue result =
      emitter.wrapInBoolNoDest(value, syntheticNode(emitter.getSession(), loc));
  return result.is(UValue::Param) ? result.getAttr() : mlir::TypedAttr();
}

mlir::TypedAttr V::ZADO::evaluateTraitWitness(ParamEvalContext *evaluator,
                                              mlir::TypedAttr typeValue,
                                              llvm::StringRef traitName,
                                              llvm::StringRef witnessName,
                                              mlir::Type resultType) {
  // The witness is first built as a symbolic attribute and then evaluated if possible. Without an
  // evaluator, or when evaluation gives no typed value, the symbolic form is returned, so a term
  // that depends on parameters is kept instead of lost.
  mlir::MLIRContext *context = typeValue.getContext();
  auto witness = GetWitnessAttr::get(
      context, typeValue, mlir::StringAttr::get(context, traitName),
      mlir::StringAttr::get(context, witnessName), resultType);
  if (evaluator)
    if (std::optional<mlir::Attribute> evaluated =
            evaluateParamAttr(*evaluator, witness))
      if (auto typed = llvm::dyn_cast_or_null<mlir::TypedAttr>(*evaluated))
        return typed;
  return witness;
}

// No value means the truth is not known yet, which is different from false. Callers must keep such
// a term in the conjunction.
std::optional<bool> TrivialityProbe::getConstant(mlir::TypedAttr value) {
  if (!value)
    return std::nullopt;
  // The direct reading is tried first; the conversion below is needed only for values that do not
  // show their truth by themselves.
  if (std::optional<bool> truth = LIT::getConstantTruth(value))
    return truth;
  // A `Bool` value answers through its conversion to a condition.
  UValue condition = emitter.convertToCondition(
      UValue::param(value), syntheticNode(emitter.getSession(), loc),
      ExprContextKind::InComptimeInitializer);
  if (!condition.is(UValue::Param))
    return std::nullopt;
  return LIT::getConstantTruth(condition.getAttr());
}

// Answers what the term adds to the conjunction: false decides it, true adds nothing, and no value
// means it must be joined.
std::optional<bool> TrivialityProbe::probe(mlir::TypedAttr value) {
  if (std::optional<bool> constant = getConstant(value))
    return constant;
  // A repeated term answers true because A and A is just A. For two fields of one type with an
  // undecided witness, the first call gives no value and the term is joined; the second gives true
  // and is skipped. Attributes are uniqued, so equal witnesses compare equal in the set.
  if (!seen.insert(value).second)
    return true;
  return std::nullopt;
}

// Declares the alias as a placeholder with an unresolved type and no value.
// `resolveTrivialityAlias` supplies both when the alias is resolved, so the fields need not be
// examined while the struct's members are being declared.
DeclNode *StructMemberSynthesizer::declareTrivialityAlias(llvm::StringRef name) {
  mlir::MLIRContext *context = session.getContext();
  auto decl = ParamDeclAttr::get(context, mlir::StringAttr::get(context, name),
                                 LIT::UnresolvedType::get(context));
  auto structDeclOp = llvm::cast<LIT::StructDeclOp>(structOp);
  mlir::OpBuilder builder =
      mlir::OpBuilder::atBlockEnd(&structDeclOp.getFields().front());
  auto alias = LIT::AliasDeclOp::create(builder, structOp->getLoc(), decl,
                                        mlir::TypedAttr());
  // The lexer states are empty because the alias has no source text to parse.
  DeclNode *node = session.getDeclResolver().createDecl(
      alias, structDecl->getLoc(), decl.getName(), structDecl,
      structDecl->getLineLimit(), LexerState(), LexerState());
  node->setLevel(DeclNode::Unresolved);
  return node;
}

/// Whether \p member is a function of special kind \p kind that the source
/// wrote: synthesised members have no text of their own.
static bool isWrittenSpecialFn(DeclNode *member, uint32_t kind) {
  auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(member->getOp());
  // The declaration must have source and must not be marked synthetic. Without this test a
  // synthesised constructor or destructor would make its own triviality alias false.
  return fn && member->hasSource() && !fn.getSynthetic() &&
         fn.getSpecialFnKindValue() == kind;
}

// Computes the alias value as a compile-time `Bool`, or null on failure. A written member of the
// kind settles it as false; otherwise the fields' witnesses are combined one after another.
mlir::TypedAttr
StructMemberSynthesizer::computeTrivialityValue(uint32_t kind) {
  const TrivialityKind *row = findTrivialityKind(kind);
  if (!row)
    return {};
  llvm::SMLoc loc = structDecl->getLoc();
  // No operations are inserted for this value, so the emitter gets no builder and has to produce
  // parameter values.
  ExprEmitter emitter = ExprEmitter::withoutBuilder(
      structDecl, ExprContextKind::InComptimeInitializer);
  mlir::MLIRContext *context = session.getContext();

  LookupResult found = session.lookupNameInScope(
      row->memberName, loc, structDecl, /*walkOuterScopes=*/false,
      /*resolveAllFound=*/true);
  // A failed lookup is not the same as finding nothing. If the struct has no such member, the
  // search goes on with an empty list and the fields decide.
  if (found.kind == LookupResult::Failed)
    return {};
  DeclResolver &resolver = session.getDeclResolver();
  for (DeclNode *member : found.decls) {
    // The signature is resolved before `isWrittenSpecialFn` reads the kind. Members that are not
    // functions or cannot be resolved are passed over.
    if (!llvm::isa_and_nonnull<LIT::FnOp>(member->getOp()) ||
        !resolver.resolveDecl(member, DeclNode::SignatureResolved, loc))
      continue;
    // One written member of this kind is enough: the value is false whatever the fields say.
    if (isWrittenSpecialFn(member, kind))
      return evaluateAsParamValue(loc, emitter, SIMDAttr::getScalar(context, 0));
  }

  mlir::SymbolRefAttr trait =
      getPreludeTraitSymbol(session, row->traitName, loc);
  if (!trait)
    return {};
  std::string traitName = stringifySymbolRef(trait);
  // This true is the result for a struct with no fields. Its type is also the one requested for
  // each witness, so both sides of the later `__and__` have the same type.
  mlir::TypedAttr result =
      evaluateAsParamValue(loc, emitter, SIMDAttr::getScalar(context, 1));
  if (!result)
    return {};

  // One probe serves the whole loop, since its set of terms already seen must last across the
  // fields.
  TrivialityProbe probe(emitter, loc);
  // The accumulator starts as the builtin true, whether or not its `Bool`
  // folds to a constant.
  std::optional<bool> resultTruth = true;
  for (auto [field, node] : getStructFields(*this)) {
    // A field that cannot be resolved has no known triviality, so the whole computation fails
    // instead of guessing.
    if (!resolveField(session, node))
      return {};
    mlir::Type fieldType = field.getType();
    // Fields of kind 2 are skipped as adding nothing to the conjunction, for all three aliases
    // alike.
    if (getRegisterPassableKind(fieldType, node->getLoc(), session) == 2)
      continue;
    mlir::TypedAttr witness = evaluateTraitWitness(
        session.getParamEvaluator(), getTypeValueAttr(fieldType), traitName,
        row->aliasName, result.getType());
    // A term already in the conjunction, or a true one, adds nothing; the
    // first term replaces the initial true; a false term decides it.
    std::optional<bool> term = probe.probe(witness);
    // Suppose the terms are true, W, W, V, with W and V undecided. The first is skipped, W
    // replaces the initial true, the second W is probed as true and skipped, and V is joined to
    // give W and V. A false term after that would replace the whole result, and later terms would
    // be ignored.
    if (resultTruth == false || term == true)
      continue;
    if (resultTruth == true || term == false) {
      result = witness;
      resultTruth = term;
      continue;
    }
    // The conjunction is built by calling the result's own `__and__` at compile time, with the
    // result as the first operand and the new witness as the second.
    CallOperands operands(CallKind::DirectCall, syntheticNode(session, loc),
                          LValue(ExprContextKind::InComptimeInitializer));
    const ASTNode *site = syntheticNode(session, loc);
    operands.addOperand({}, UValue::param(result), site,
                        PassKind::Positional);
    operands.addOperand({}, UValue::param(witness), site,
                        PassKind::Positional);
    UValue conjunction = emitCallToNamedMember(emitter, "__and__", operands);
    // A call that does not fold into a parameter value cannot be stored in an alias, so it counts
    // as failure.
    if (!conjunction.is(UValue::Param))
      return {};
    // `resultTruth` remains undecided here, so a later false term can still take over the result.
    result = conjunction.getAttr();
  }
  return result;
}

// Returns whether the declaration is one of the triviality aliases of a struct. True therefore
// also covers an alias whose value could not be computed and which is now marked invalid.
bool V::ZADO::resolveTrivialityAlias(DeclNode *aliasDecl) {
  auto alias = llvm::dyn_cast_or_null<LIT::AliasDeclOp>(aliasDecl->getOp());
  DeclNode *parent = aliasDecl->getParent();
  if (!alias || !parent ||
      !llvm::isa_and_nonnull<LIT::StructDeclOp>(parent->getOp()))
    return false;
  const TrivialityKind *row =
      findTrivialityAlias(alias.getParamDecl().getName().getValue());
  if (!row)
    return false;
  // Set first: the computation may look the struct's members up again.
  aliasDecl->setLevel(DeclNode::Complete);
  StructMemberSynthesizer synthesizer(parent);
  mlir::TypedAttr value =
      synthesizer.computeTrivialityValue(row->specialFnKind);
  if (!value) {
    aliasDecl->markInvalid();
    return true;
  }
  // Replaces the unresolved type the alias was declared with by the type of its value. The name
  // stays the same, as `findTrivialityAlias` goes by it.
  alias.setParamDeclAttr(ParamDeclAttr::get(
      alias.getContext(), alias.getParamDecl().getName(), value.getType()));
  alias.setValueAttr(value);
  return true;
}

//===----------------------------------------------------------------------===//
// Destructor and copy and move constructors
//===----------------------------------------------------------------------===//

/// A pog list of one entry per argument name with its passing kind, and
/// \p condition (when given) as the only body constraint.
static PogListAttr
makeArgPogList(mlir::MLIRContext *context,
               llvm::ArrayRef<std::pair<llvm::StringRef, PassingKind>> args) {
  llvm::SmallVector<PogMetadataAttr> pogs;
  for (auto [name, kind] : args)
    pogs.push_back(PogMetadataAttr::get(context,
                                        mlir::StringAttr::get(context, name),
                                        kind, VariadicKind::not_vararg, {}, {}));
  // No variadic pack: the convention the signatures of written functions
  // carry too, so a synthesised member matches a requirement written with
  // the same shape.
  return PogListAttr::get(context, pogs, {},
                          PogListAttr::getEmpty(context).getConvention());
}

// The condition becomes a body constraint of the function's parameter list.
// `emitCopyOrMoveInitBody` reads the body constraints back to justify fields that conform only
// under the condition.
static PogListAttr makeConditionPogList(mlir::MLIRContext *context,
                                        ConstraintAttr condition) {
  if (!condition)
    return PogListAttr::getEmpty(context);
  return PogListAttr::get(context, {}, {condition},
                          PogListAttr::getEmpty(context).getConvention());
}

/// The function value of \p fn, as `moveInit`/`copyInit` record it.
static SymbolConstantAttr getFunctionValue(LIT::FnOp fn) {
  // The reference is by qualified symbol with the full generator type, so it can be recorded
  // before the function has a body.
  return SymbolConstantAttr::get(fn.getContext(),
                                 LIT::getQualifiedSymbolRef(fn), {},
                                 fn.getFullFuncTypeGenerator());
}

// Fills in the location and inline level of `shape`, overwriting what the caller set there, and
// returns the function with its node. The function goes to the end of the block that also holds
// the fields, whose order is not affected.
std::pair<LIT::FnOp, DeclNode *>
StructMemberSynthesizer::declareInStructBody(SynthesizedFnShape &shape) {
  shape.loc = structDecl->getLoc();
  shape.inlineLevel = InlineLevel::always_inline_no_debug;
  auto structDeclOp = llvm::cast<LIT::StructDeclOp>(structOp);
  mlir::OpBuilder builder =
      mlir::OpBuilder::atBlockEnd(&structDeclOp.getFields().front());
  return declareSynthesizedFunction(session, structDecl, shape, builder);
}

// Declares `__del__` and completes its body in one go, as no field has to be examined for it. A
// null `condition` gives an unconditional member.
LIT::FnOp StructMemberSynthesizer::synthesizeDestructor(
    ConstraintAttr condition) {
  mlir::Type self = structDecl->getSelfType();
  if (!self)
    return {};
  mlir::MLIRContext *context = session.getContext();
  mlir::Type selfRef = makeRefToSyntheticOrigin(self, "self", true);
  uint32_t conventions[] = {uint32_t(ArgConvention::deinit_mem)};
  SynthesizedFnShape shape;
  shape.name = mlir::StringAttr::get(context, "__del__");
  shape.paramPogList = makeConditionPogList(context, condition);
  shape.argTypes = selfRef;
  shape.argConventions = conventions;
  shape.argPogList = makeArgPogList(context, {{"self", PassingKind::pos}});
  shape.resultType = session.getNoneType();
  // The kind must match the `__del__` row of `trivialityKinds`.
  shape.specialFnKind = 5;
  LIT::FnOp fn = declareInStructBody(shape).first;
  if (!fn)
    return {};
  // The return sequence is emitted before the end marker, which must be the last operation of the
  // block.
  mlir::OpBuilder body = mlir::OpBuilder::atBlockEnd(&fn.getBodyRegion().front());
  emitFnReturnSequence(fn, body, session);
  LIT::EndFnOp::create(body, fn.getLoc(), /*unresolved=*/false);
  return fn;
}

// Declares the signature only. The block receives nothing but an unresolved end marker, which
// `resolveSynthesizedFnBody` later takes as the sign that the body is still to be written.
LIT::FnOp StructMemberSynthesizer::declareCopyOrMoveInit(
    bool isMove, ConstraintAttr condition) {
  mlir::Type self = structDecl->getSelfType();
  if (!self)
    return {};
  mlir::MLIRContext *context = session.getContext();
  llvm::StringRef source = isMove ? "move" : "copy";
  // The order is fixed: `emitCopyOrMoveInitBody` takes argument 0 as the source and argument 1 as
  // `self`.
  mlir::Type types[] = {makeRefToSyntheticOrigin(self, source, isMove),
                        makeRefToSyntheticOrigin(self, "self", true)};
  // A move takes over its source, so the argument is `deinit_mem`; a copy only reads it.
  uint32_t conventions[] = {
      uint32_t(isMove ? ArgConvention::deinit_mem : ArgConvention::read_mem),
      uint32_t(ArgConvention::byref_result)};
  SynthesizedFnShape shape;
  shape.name = mlir::StringAttr::get(context, "__init__");
  shape.paramPogList = makeConditionPogList(context, condition);
  shape.argTypes = types;
  shape.argConventions = conventions;
  // The source is passed by keyword, `copy` or `move`, which tells the two constructors apart at a
  // call. The field-wise copy relies on this when it passes its operand under the name `copy`.
  shape.argPogList = makeArgPogList(
      context, {{source, PassingKind::kw}, {"self", PassingKind::implicit}});
  shape.resultType = session.getNoneType();
  shape.specialFnKind = isMove ? 4 : 3;
  auto [fn, node] = declareInStructBody(shape);
  if (!fn)
    return {};
  // The signature can be used from now on, while the level stays below complete because the body
  // is missing.
  node->setLevel(DeclNode::SignatureResolved);
  mlir::OpBuilder body = mlir::OpBuilder::atBlockEnd(&fn.getBodyRegion().front());
  LIT::EndFnOp::create(body, fn.getLoc(), /*unresolved=*/true);
  return fn;
}

// Handles a field whose type is a parameter and whose conformance follows only from the
// constructor's constraints. It returns the trait when one of them implies that the parameter
// conforms, and null otherwise.
LIT::TraitDeclOp V::ZADO::findConstrainedConformance(
    mlir::Type fieldType, llvm::StringRef traitName, ParserSession &session,
    DeclNode *structDecl, llvm::ArrayRef<mlir::Attribute> constraints) {
  auto param = llvm::dyn_cast_or_null<ParamType>(fieldType);
  if (!param)
    return {};
  // The prelude's trait is looked up by name, so the proposition below refers to the same symbol
  // the constraints would use for it.
  DeclNode *trait = session.lookupPreludeTrait(traitName, structDecl->getLoc());
  auto traitOp =
      trait ? llvm::dyn_cast_or_null<LIT::TraitDeclOp>(trait->getOp()) : nullptr;
  if (!traitOp)
    return {};
  mlir::TypedAttr proposition = TypeConformsToTraitAttr::get(
      session.getContext(), param.getParam(),
      llvm::ArrayRef(LIT::getQualifiedSymbolRef(traitOp)));
  for (mlir::Attribute constraint : constraints) {
    // A constraint may be a `where` clause holding a proposition or a plain typed attribute.
    // Anything else leaves the premise null and is skipped.
    mlir::TypedAttr premise;
    if (auto where = llvm::dyn_cast<ConstraintAttr>(constraint))
      premise = where.getProposition();
    else
      premise = llvm::dyn_cast<mlir::TypedAttr>(constraint);
    // Each constraint is tested by itself, and only a definite implication counts; an undecided
    // answer is treated like a refusal.
    if (premise && LIT::paramConstraintImplies(premise, proposition) ==
                       LIT::PropositionAnswer::Implied)
      return traitOp;
  }
  return {};
}

/// \p reference re-typed to refer to values of \p element.
static mlir::Value rebindElement(ExprEmitter &emitter, mlir::Value reference,
                                 mlir::Type element, llvm::SMLoc loc) {
  // Only the element type changes; the rest of the reference type is taken over from `reference`.
  auto type = llvm::cast<LIT::RefType>(reference.getType());
  return emitter.rebindValue(reference, type.withElementType(element), loc);
}

// Fills a constructor declared by `declareCopyOrMoveInit`. False means that the end marker was
// missing or that a field could not be resolved or initialised.
bool V::ZADO::emitCopyOrMoveInitBody(StructMemberSynthesizer &synthesizer,
                                     DeclNode *ctorDecl, bool isMove) {
  // Set before any field is resolved or checked, so that work coming back to this constructor in
  // the meantime finds it complete.
  ctorDecl->setLevel(DeclNode::Complete);
  ParserSession &session = synthesizer.session;
  auto fn = llvm::cast<LIT::FnOp>(ctorDecl->getOp());
  auto structOp = llvm::cast<LIT::StructDeclOp>(synthesizer.structOp);
  mlir::Block &entry = fn.getBodyRegion().front();
  auto end = llvm::dyn_cast<LIT::EndFnOp>(entry.getTerminator());
  if (!end)
    return false;
  // Clearing the mark stops `resolveSynthesizedFnBody` from filling the body a second time.
  end.setUnresolved(false);
  mlir::OpBuilder returns(end);
  emitFnReturnSequence(fn, returns, session);

  // The return sequence is already in the block, so code inserted from the beginning runs before
  // it. Successive operations keep their order because the insertion point stays in front of that
  // sequence.
  mlir::OpBuilder builder = mlir::OpBuilder::atBlockBegin(&entry);
  ExprEmitter emitter(ctorDecl, builder);
  mlir::Location loc = fn.getLoc();
  llvm::SMLoc at = ctorDecl->getLoc();
  mlir::Value source = entry.getArgument(0);
  mlir::Value self = entry.getArgument(1);
  mlir::OpBuilder &ir = emitter.getBuilder();

  auto record = [&] {
    SymbolConstantAttr value = getFunctionValue(fn);
    if (isMove)
      structOp.setMoveInitAttr(value);
    else
      structOp.setCopyInitAttr(value);
  };
  // A trivially register-passable struct is copied or moved as one value, so its fields need no
  // conformance checks.
  if (structOp.getConvention() ==
      LIT::TypeConvention::register_passable_trivial) {
    mlir::Value value = LIT::RefLoadOp::create(ir, loc, source);
    createRefStore(ir, loc, value, self);
    return true;
  }

  mlir::Type selfType = synthesizer.structDecl->getSelfType();
  // Decided once for the struct: if it is implicitly copyable itself, each field is held to the
  // same demand; otherwise a field that is merely `Copyable` will do.
  bool implicitCopy =
      !isMove && conformsToImplicitlyCopyable(selfType, at, session);
  llvm::StringRef copyTrait = implicitCopy ? "ImplicitlyCopyable" : "Copyable";
  llvm::SmallVector<mlir::Attribute> constraints;
  // These are the conditions under which the constructor exists. They are used below when a
  // field's type does not conform by itself.
  if (PogListAttr pogs = fn.getFuncTypeGenerator().getPogList())
    llvm::append_range(constraints, pogs.getBodyConstraints());

  for (auto [field, node] : getStructFields(synthesizer)) {
    if (!resolveField(session, node))
      return false;
    llvm::SMLoc fieldLoc = node->getLoc();
    const ASTNode *site = syntheticNode(session, fieldLoc);
    // Both references address the same field, one in the new value and one in the source.
    mlir::Value dest = LIT::RefStructGEROp::create(ir, loc, self, field);
    mlir::Value from = LIT::RefStructGEROp::create(ir, loc, source, field);
    mlir::Type fieldType = field.getType();

    // How the field is initialised: moved in, copied implicitly, or built
    // by its type's copy constructor.
    enum { Fail, Move, ImplicitCopy, CopyConstruct } how = Fail;
    // A field that cannot be moved but can be copied implicitly is accepted too, so a move
    // constructor does not require `Movable` of each field.
    if (isMove) {
      if (conformsToMovable(fieldType, fieldLoc, session) ||
          conformsToImplicitlyCopyable(fieldType, fieldLoc, session))
        how = Move;
    } else if (implicitCopy
                   ? conformsToImplicitlyCopyable(fieldType, fieldLoc, session)
                   : conformsToCopyable(fieldType, fieldLoc, session)) {
      // In a struct that is only `Copyable`, a field that is implicitly copyable still takes the
      // simple path, and one that is only `Copyable` goes through its constructor. In an
      // implicitly copyable struct, reaching this point already means that the field is implicitly
      // copyable.
      how = implicitCopy ||
                    conformsToImplicitlyCopyable(fieldType, fieldLoc, session)
                ? ImplicitCopy
                : CopyConstruct;
    }
    if (how == Fail) {
      // Second chance for a field typed by a parameter T: in a struct that is `Copyable` where T
      // is `Copyable`, T alone does not conform, but the constructor's constraint implies that it
      // does.
      if (LIT::TraitDeclOp trait = findConstrainedConformance(
              fieldType, isMove ? "Movable" : copyTrait, session,
              synthesizer.structDecl, constraints)) {
        // The cast holds because `findConstrainedConformance` finds a trait only for a
        // `ParamType`.
        auto param = llvm::cast<ParamType>(fieldType);
        fieldType = ParamType::getFromParam(DowncastAttr::getFolded(
            trait.getTraitType(),
            param.getParam()));
        // Both references must be given the downcast type; otherwise the store or constructor call
        // would still see the unconstrained parameter.
        dest = rebindElement(emitter, dest, fieldType, fieldLoc);
        from = rebindElement(emitter, from, fieldType, fieldLoc);
        how = isMove ? Move : CopyConstruct;
      }
    }
    if (how == Fail) {
      ParserDiagnostic diagnostic =
          isMove ? session.emitError(
                       fieldLoc, "cannot synthesize move constructor because "
                                 "field '" +
                                     field.getName() +
                                     "' has non-movable and "
                                     "non-implicitly-copyable type ")
                 : session.emitError(
                       fieldLoc,
                       llvm::Twine("cannot synthesize ") +
                           (implicitCopy ? "implicit " : "") +
                           "copy constructor because field '" +
                           field.getName() + "' has non-" +
                           (implicitCopy ? "implicitly-" : "") +
                           "copyable type ");
      diagnostic.appendType(fieldType);
      return false;
    }

    LValue place = LValue::place(UValue::ssa(UValue::MutableMemory, dest),
                                 ExprContextKind::InFieldInitializer);
    if (how == CopyConstruct) {
      // `place` is moved into the operands, so it must not be used again in this branch; the
      // `continue` below skips the other use.
      CallOperands operands(CallKind::TypeCall, site, std::move(place));
      // The keyword selects the copy constructor, whose source argument can only be passed by
      // name.
      operands.addOperand(mlir::StringAttr::get(session.getContext(), "copy"),
                          UValue::ssa(UValue::BorrowedMemory, from), site,
                          PassKind::Keyword);
      if (emitConstructorCall(emitter, fieldType, operands).isEmpty())
        return false;
      continue;
    }
    // A move offers the source field as owned memory that may be emptied. A copy offers it as
    // borrowed, so the source keeps its value.
    UValue value = UValue::ssa(
        how == Move ? UValue::OwnedMemory : UValue::BorrowedMemory, from);
    if (emitter.emitIntoDest(value, site, place).isEmpty())
      return false;
  }
  // Reached only after the last field has been initialised.
  record();
  return true;
}

//===----------------------------------------------------------------------===//
// Entries
//===----------------------------------------------------------------------===//

void V::ZADO::synthesizeLifecycleMembers(DeclNode *structDecl) {
  auto structOp =
      llvm::dyn_cast_or_null<LIT::StructDeclOp>(structDecl->getOp());
  mlir::Type self = structDecl->getSelfType();
  if (!structOp || !self)
    return;
  ParserSession &session = structDecl->getSession();
  mlir::MLIRContext *context = session.getContext();
  llvm::SMLoc loc = structDecl->getLoc();
  StructMemberSynthesizer synthesizer(structDecl);
  // Used to let members that already exist take precedence, so none is declared twice under the
  // same name.
  auto hasMember = [&](llvm::StringRef name) {
    return !structDecl->lookupMember(mlir::StringAttr::get(context, name))
                .empty();
  };
  // Not refuted: a conformance that holds only under conditions still gets
  // its members, guarded by those conditions.
  auto conforms = [&](llvm::StringRef trait) {
    // If the prelude trait cannot be found, the struct counts as not conforming and gets no
    // members for it.
    mlir::SymbolRefAttr symbol = getPreludeTraitSymbol(session, trait, loc);
    return symbol &&
           checkTypeConformsTo(self, LIT::TraitType::getSingle(symbol), session,
                               collectScopeFacts(structDecl)) !=
               ConformanceAnswer::DoesNotConform;
  };
  auto condition = [&](llvm::StringRef trait) {
    // An unlisted trait and an unconditional conformance both become null here, which
    // `makeConditionPogList` turns into an empty list.
    return findConformanceCondition(structOp, trait).value_or(ConstraintAttr());
  };
  auto declareAlias = [&](llvm::StringRef name) {
    if (!hasMember(name))
      synthesizer.declareTrivialityAlias(name);
  };

  // The destructor and its alias are handled separately: a struct with a written `__del__` still
  // gets the alias, whose value then comes out false.
  if (conforms("ImplicitlyDeletable")) {
    if (!hasMember("__del__"))
      synthesizer.synthesizeDestructor(condition("ImplicitlyDeletable"));
    declareAlias("__del__is_trivial");
  }

  DeclResolver &resolver = session.getDeclResolver();
  // Looks for an existing copy or move constructor by kind, because the name `__init__` is shared
  // by all constructors.
  auto findWrittenInit = [&](uint32_t kind) -> LIT::FnOp {
    for (DeclNode *member :
         structDecl->lookupMember(mlir::StringAttr::get(context, "__init__"))) {
      auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(member->getOp());
      // Resolving comes before the comparison because the kind is read from the resolved
      // signature.
      if (fn && resolver.resolveDecl(member, DeclNode::SignatureResolved, loc) &&
          fn.getSpecialFnKindValue() == kind)
        return fn;
    }
    return {};
  };
  for (bool isMove : {true, false}) {
    // The dereference relies on the table having rows for both 3 and 4.
    const TrivialityKind &row = *findTrivialityKind(isMove ? 4 : 3);
    if (!conforms(row.traitName))
      continue;
    LIT::FnOp ctor = findWrittenInit(row.specialFnKind);
    // A constructor is declared only if the struct has none of that kind, and it carries the
    // conformance's condition along.
    if (!ctor)
      ctor = synthesizer.declareCopyOrMoveInit(isMove,
                                               condition(row.traitName));
    // Without a constructor there is nothing to record, and no alias is declared for this kind
    // either.
    if (!ctor)
      continue;
    declareAlias(row.aliasName);
    // Recorded for written and synthesised constructors alike. The body of a synthesised one may
    // still be waiting at this point, as only its symbol and type are needed.
    if (isMove)
      structOp.setMoveInitAttr(getFunctionValue(ctor));
    else
      structOp.setCopyInitAttr(getFunctionValue(ctor));
  }
}

// Writes the body of a function that was declared with an unresolved end marker. False means that
// the function is not one of these.
bool V::ZADO::resolveSynthesizedFnBody(DeclNode *fnDecl) {
  auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(fnDecl->getOp());
  if (!fn || fn.getBodyRegion().empty())
    return false;
  // `back()` must not be called on an empty block, so that case is mapped to null and rejected
  // below.
  auto end = llvm::dyn_cast_or_null<LIT::EndFnOp>(
      fn.getBodyRegion().front().empty()
          ? nullptr
          : &fn.getBodyRegion().front().back());
  DeclNode *parent = fnDecl->getParent();
  // A cleared mark means the body is already there, so a second call changes nothing.
  if (!end || !end.getUnresolved() || !parent)
    return false;
  // A trait's default copied for a conformance an extension adds lives in
  // the extension, whose `Self` is its struct's.
  if (fn.getInheritedFrom() &&
      llvm::isa_and_nonnull<LIT::ExtensionDeclOp>(parent->getOp()))
    return StructMemberSynthesizer(parent).emitInheritedMethodBody(fnDecl);
  if (!llvm::isa_and_nonnull<LIT::StructDeclOp>(parent->getOp()))
    return false;
  StructMemberSynthesizer synthesizer(parent);
  // Tested before the kind, so that an inherited method that is itself a copy or move constructor
  // is not built field by field.
  if (fn.getInheritedFrom())
    return synthesizer.emitInheritedMethodBody(fnDecl);
  uint8_t kind = fn.getSpecialFnKindValue();
  // Only copy (4 is move, 3 is copy) and move constructors are built from the fields; other
  // functions are left to the caller.
  if (kind != 3 && kind != 4)
    return false;
  (void)emitCopyOrMoveInitBody(synthesizer, fnDecl, kind == 4);
  // The result of the emission is dropped: true says that the body was dealt with here, also when
  // a field stopped it halfway.
  return true;
}
