//===- ConformanceCheck.cpp - Structs against the traits they name --------===//
//
// A struct's conformance to a trait holds when every requirement of the
// trait has an implementation: a method of the struct (or of an extension
// of it that names the trait) whose type is the requirement's with `Self`
// bound to the struct, or an alias of the struct whose value has the
// required type. The proof is kept in the conformance op as one witness per
// requirement, which witness lookups read later. A failed check explains
// every unmet requirement in one error with one note each, and leaves the
// conformance empty.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/conformance/ConformanceCheck.h"

#include "ZADO/dialects/zado/ZADOWalks.h"

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITTraitFacts.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/frontend/decls/ApiStability.h"
#include "ZADO/frontend/overloads/ArgumentBinding.h"
#include "ZADO/frontend/closures/ClosureSignatures.h"
#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/closures/ClosureSynthesis.h"
#include "ZADO/frontend/calls/CheckedCalls.h"
#include "ZADO/frontend/conformance/Conformance.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/closures/FunctionThunks.h"
#include "ZADO/frontend/emit/LValue.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/session/SharedParseState.h"
#include "ZADO/frontend/members/SynthesizedFunctions.h"
#include "ZADO/frontend/conformance/TraitDefaults.h"
#include "ZADO/frontend/types/TypeClassification.h"

#include "mlir/IR/Builders.h"

using namespace V;
using namespace V::ZADO;

CandidateVerdict V::ZADO::classifyCandidateConstraints(
    LIT::FnOp candidate, ConstraintAttr conformanceConstraint) {
  PogListAttr pogs = candidate.getFuncTypeGenerator().getPogList();
  if (!pogs || pogs.getBodyConstraints().empty())
    return CandidateVerdict::Provable;
  mlir::TypedAttr premise =
      conformanceConstraint ? conformanceConstraint.getProposition()
                            : mlir::TypedAttr();
  std::optional<bool> premiseTruth =
      premise ? LIT::getConstantTruth(premise) : std::optional<bool>(true);
  bool undecidable = false;
  for (ConstraintAttr constraint : pogs.getBodyConstraints()) {
    mlir::TypedAttr conclusion = constraint.getProposition();
    if (std::optional<bool> truth = LIT::getConstantTruth(conclusion)) {
      if (!*truth)
        return CandidateVerdict::Contradicted;
      continue;
    }
    if (premiseTruth == true) {
      undecidable = true;
      continue;
    }
    switch (LIT::paramConstraintImplies(premise, conclusion)) {
    case LIT::PropositionAnswer::Refuted:
      return CandidateVerdict::Contradicted;
    case LIT::PropositionAnswer::Unknown:
      undecidable = true;
      break;
    case LIT::PropositionAnswer::Implied:
      break;
    }
  }
  return undecidable ? CandidateVerdict::Undecidable
                     : CandidateVerdict::Provable;
}

/// \p generator with a leading positional-only `self` made positional or
/// keyword; anything else unchanged.
static GeneratorType withReceiverEitherWay(GeneratorType generator) {
  auto fn = llvm::dyn_cast<FuncType>(generator.getGeneratedType());
  PogListAttr args = fn ? fn.getPogList() : PogListAttr();
  if (!args || args.getPogs().empty())
    return generator;
  PogMetadataAttr receiver = args.getPogs().front();
  if (receiver.getName().getValue() != "self" ||
      receiver.getPassingKind() != PassingKind::pos)
    return generator;
  mlir::MLIRContext *context = generator.getContext();
  llvm::SmallVector<PogMetadataAttr> pogs(args.getPogs());
  pogs.front() = PogMetadataAttr::get(
      context, receiver.getName(), PassingKind::pos_or_kw,
      receiver.getVariadic(), receiver.getDefaultValue(),
      receiver.getConstraints());
  FuncType receiverEitherWay = fn.withMetadata(
      fn.getMetadata(), PogListAttr::get(context, pogs, args.getBodyConstraints(),
                                         args.getConvention()));
  return GeneratorType::get(context, generator.getInputParams(),
                            receiverEitherWay, generator.getPogList());
}

/// Whether \p fn implements a requirement of type \p required. Through a
/// trait the receiver is always passed by position, so whether the struct's
/// `self` could also be named does not matter (the implicit destructor's
/// is positional-only, a written requirement's is not).
static bool implementsRequiredType(LIT::FnOp fn, GeneratorType required) {
  GeneratorType own = fn.getFuncTypeGenerator();
  if (isSameGeneratorSignature(own, required) ||
      isSameGeneratorSignature(withReceiverEitherWay(own),
                               withReceiverEitherWay(required)))
    return true;
  // A requirement written with the trait's associated types keeps them as
  // sugar over the struct's witnesses; the struct's own method names the
  // types themselves.
  auto plainOwn = llvm::dyn_cast_or_null<GeneratorType>(desugarTypeWalk(own));
  auto plainRequired =
      llvm::dyn_cast_or_null<GeneratorType>(desugarTypeWalk(required));
  return plainOwn && plainRequired &&
         isSameGeneratorSignature(plainOwn, plainRequired);
}

/// The passing class of an argument convention as a caller sees it: a
/// read in memory or in a register is one read, an owned one in memory or
/// in a register one owned value, `ref` one reference.
static unsigned getPassingClass(uint32_t convention) {
  switch (convention) {
  case 0: case 1: return 0;
  case 2: case 3: return 2;
  case 6: case 7: return 6;
  default: return convention;
  }
}

/// Whether \p own implements \p required once passing is adapted: the same
/// explicit parameters, effects, error and result, and per value argument
/// the same passing class, value type and (after the receiver) name; a
/// register value may stand for one in memory and a result returned
/// directly for one written to a slot. Sugar is ignored.
static bool isSameSignatureUpToPassing(GeneratorType own,
                                       GeneratorType required) {
  auto a = llvm::dyn_cast_or_null<FuncTypeGeneratorType>(desugarTypeWalk(own));
  auto b = llvm::dyn_cast_or_null<FuncTypeGeneratorType>(
      desugarTypeWalk(required));
  if (!a || !b)
    return false;
  FuncType fa = a.getFuncType(), fb = b.getFuncType();
  // The implicit origins are the function type's own, not the
  // generator's: its parameters are the declared ones.
  constexpr FuncTypeFlags kCallFlags =
      FuncTypeFlags::Throws | FuncTypeFlags::Async | FuncTypeFlags::CABI;
  if (a.getInputParams() != b.getInputParams() ||
      (fa.getFlags() & kCallFlags) != (fb.getFlags() & kCallFlags) ||
      LIT::getFnErrorType(fa) != LIT::getFnErrorType(fb) ||
      LIT::getFnResultType(fa) != LIT::getFnResultType(fb))
    return false;
  struct Arg {
    unsigned passing;
    mlir::Type type;
    mlir::StringAttr name;
  };
  auto valueArgs = [](FuncType type) {
    llvm::SmallVector<Arg> args;
    for (auto [index, input] : llvm::enumerate(type.getInputs())) {
      uint32_t convention = index < type.getArgConventions().size()
                                ? type.getArgConventions()[index]
                                : 0;
      if (convention == 8 || convention == 9)
        continue;
      args.push_back({getPassingClass(convention),
                      LIT::getValueTypeForConvention(input, convention),
                      type.getArgName(index)});
    }
    return args;
  };
  llvm::SmallVector<Arg> argsA = valueArgs(fa), argsB = valueArgs(fb);
  if (argsA.size() != argsB.size())
    return false;
  for (auto [index, pair] : llvm::enumerate(llvm::zip(argsA, argsB))) {
    auto &[x, y] = pair;
    // References differ in their origins, which name the function's own
    // implicit origin parameters.
    auto strip = [](mlir::Type type) -> mlir::Type {
      if (auto ref = llvm::dyn_cast<LIT::RefType>(type))
        return ref.getElementType();
      return type;
    };
    // An argument the requirement leaves unnamed (a closure trait's, from a
    // function type that names none) may have any name.
    bool named = y.name && !y.name.getValue().empty();
    if (x.passing != y.passing || strip(x.type) != strip(y.type) ||
        (index > 0 && named && x.name != y.name))
      return false;
  }
  return true;
}

namespace {

/// The state of one conformance check.
class ConformanceChecker {
public:
  ConformanceChecker(DeclNode *structDecl, DeclNode *traitDecl,
                     mlir::SymbolRefAttr traitRef, ConformanceOp conformance,
                     std::optional<ParserDiagnostic> &pending, bool checkOnly)
      : session(structDecl->getSession()), structDecl(structDecl),
        traitDecl(traitDecl), traitRef(traitRef), conformance(conformance),
        pending(pending), checkOnly(checkOnly),
        builder(mlir::OpBuilder::atBlockEnd(&conformance.getBody().front())) {
    binder.setEvaluator(session.getParamEvaluator());
  }

  bool run();

private:
  void collectExtensions();
  bool checkRegisterPassable();
  /// False when the requirement failed with a note or an error.
  bool checkMethod(DeclNode *requirement, mlir::StringAttr name);
  FuncTypeGeneratorType getRequiredType(LIT::FnOp method);
  bool isTraitDefaultCandidate(DeclNode *candidate);
  /// Drops or copies one trait default listed in the struct; false after
  /// an error of its own.
  bool settleTraitDefault(DeclNode *placeholder, mlir::StringAttr name);
  bool checkAlias(DeclNode *requirement, mlir::StringAttr name);
  static bool hasOwnParams(LIT::FnOp fn) {
    return fn.getParamDecls().size() >
           LIT::getFuncTypeNumImplicitOriginDecls(
               fn.getFuncTypeGenerator().getFuncType());
  }
  bool structHasParams() {
    auto structOp = llvm::dyn_cast<LIT::StructDeclOp>(structDecl->getOp());
    return structOp && structOp.getParamsAttr() &&
           !structOp.getParamsAttr().getValue().empty();
  }
  LIT::FnOp emitAdaptingMember(LIT::FnOp required, LIT::FnOp method,
                               DeclNode *methodDecl, mlir::StringAttr name);
  ParserDiagnostic &noteAt(llvm::SMLoc loc) {
    return pending->attachNote(loc);
  }
  /// Drops the pending diagnostic unreported.
  void discardPending() {
    if (pending)
      pending->deactivate();
    pending.reset();
  }

  ParserSession &session;
  DeclNode *structDecl;
  DeclNode *traitDecl;
  mlir::SymbolRefAttr traitRef;
  ConformanceOp conformance;
  std::optional<ParserDiagnostic> &pending;
  /// Decides without writing: no witness, thunk or copied default.
  bool checkOnly;
  mlir::OpBuilder builder;
  ParamBinder binder;
  llvm::SmallVector<DeclNode *, 2> extensions;
  bool resolutionFailed = false;
  /// A requirement failed with an error of its own: the pending error is
  /// not reported.
  bool ownErrorReported = false;
};

} // namespace

void ConformanceChecker::collectExtensions() {
  llvm::SmallPtrSet<DeclNode *, 4> found;
  auto fileModuleOf = [](DeclNode *node) {
    while (node && !isOpNamed(node->getOp(), "lit.file_module"))
      node = node->getParent();
    return node;
  };
  for (DeclNode *start : {structDecl, traitDecl}) {
    llvm::SmallPtrSet<DeclNode *, 4> here;
    collectStructExtensions(fileModuleOf(start), structDecl->getOp(), here,
                            traitRef);
    // Visit in declaration order, each extension once. Most structs have
    // no extension: the walk over every declaration of the session is made
    // only when there is one to place, or checking each struct of a file
    // would cost as much as all the file's declarations.
    if (llvm::all_of(here,
                     [&](DeclNode *node) { return found.contains(node); }))
      continue;
    for (DeclNode *node : session.getDeclResolver().getAllDecls())
      if (here.contains(node) && found.insert(node).second)
        extensions.push_back(node);
  }
}

bool ConformanceChecker::checkRegisterPassable() {
  auto traitOp = llvm::cast<LIT::TraitDeclOp>(traitDecl->getOp());
  auto structOp = llvm::cast<LIT::StructDeclOp>(structDecl->getOp());
  unsigned traitConvention = unsigned(traitOp.getConvention());
  if ((traitConvention != 1 && traitConvention != 2) ||
      structOp.getConvention() != LIT::TypeConvention::memory_only)
    return true;
  ConstraintAttr required = structOp.getRegisterPassableConstraintAttr();
  ConstraintAttr given = conformance.getConstraint();
  if (required && given &&
      LIT::paramConstraintImplies(given.getProposition(),
                                  required.getProposition()) ==
          LIT::PropositionAnswer::Implied)
    return true;
  discardPending();
  pending.emplace(session.emitError(
      structDecl->getLoc(), "a struct must be register passable in order to "
                            "inherit from a register passable trait"));
  return false;
}

/// The type \p method must have in the struct: its own generator with the
/// trait's `Self` and the aliases matched so far bound.
FuncTypeGeneratorType ConformanceChecker::getRequiredType(LIT::FnOp method) {
  return llvm::dyn_cast_or_null<FuncTypeGeneratorType>(
      binder.substituteType(method.getFuncTypeGenerator(), /*depth=*/0));
}

bool ConformanceChecker::isTraitDefaultCandidate(DeclNode *candidate) {
  auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(candidate->getOp());
  if (!fn || !fn.getDefaultedTraitFn() || fn->hasAttr("sym_namex"))
    return false;
  DeclNode *declared = session.getDeclResolver().lookupDeclForOp(fn);
  return declared && declared->getParent() &&
         declared->getParent()->getOp() == traitDecl->getOp();
}

bool ConformanceChecker::settleTraitDefault(DeclNode *placeholder,
                                            mlir::StringAttr name) {
  auto defaultFn = llvm::cast<LIT::FnOp>(placeholder->getOp());
  DeclResolver &resolver = session.getDeclResolver();
  DeclNode *defaultDecl = resolver.lookupDeclForOp(defaultFn);
  FuncTypeGeneratorType required = getRequiredType(defaultFn);
  if (!required) {
    resolutionFailed = true;
    return true;
  }
  auto structOp = llvm::cast<LIT::StructDeclOp>(structDecl->getOp());
  // The default's copy goes where its stand-in is: the struct, or the
  // extension that adds the conformance.
  DeclNode *owner = placeholder->getParent() ? placeholder->getParent()
                                             : structDecl;
  llvm::SmallVector<DeclNode *, 4> written(structDecl->lookupMember(name));
  for (DeclNode *extension : extensions)
    llvm::append_range(written, extension->lookupMember(name));

  // A method the struct writes itself replaces the default, unless its
  // `where` clause rules it out under this conformance. One that passes its
  // receiver or result differently (a register struct's `self`) replaces it
  // too: the requirement's check adapts it through a thunk.
  for (DeclNode *member : written) {
    auto own = llvm::dyn_cast_or_null<LIT::FnOp>(member->getOp());
    if (!own || own.getInheritedFrom() || own.getDefaultedTraitFn() ||
        !(implementsRequiredType(own, required) ||
          isSameSignatureUpToPassing(own.getFuncTypeGenerator(), required)))
      continue;
    switch (classifyCandidateConstraints(own, conformance.getConstraint())) {
    case CandidateVerdict::Undecidable:
      session.emitError(member->getLoc(),
                        "method '" + name.getValue() +
                            "' has constraints that cannot be proven or "
                            "disproven from conformance constraint; all "
                            "candidates must have provable or contradicted "
                            "constraints");
      return false;
    case CandidateVerdict::Provable:
      placeholder->setOp(nullptr);
      placeholder->setLevel(DeclNode::Complete);
      return true;
    case CandidateVerdict::Contradicted:
      break;
    }
    break;
  }

  // Another trait's default of the same signature is already in the struct.
  llvm::StringRef thisTrait = traitRef.getLeafReference().getValue();
  for (DeclNode *member : written) {
    auto copy = llvm::dyn_cast_or_null<LIT::FnOp>(member->getOp());
    if (!copy || !copy.getInheritedFrom() ||
        !implementsRequiredType(copy, required))
      continue;
    DeclNode *original = findFunctionDecl(resolver, copy.getInheritedFromAttr());
    llvm::StringRef otherTrait = "";
    if (original && original->getParent())
      otherTrait = getDeclName(original->getParent()->getOp());
    ParserDiagnostic diagnostic = session.emitError(
        structDecl->getLoc(),
        "trait method requirement '" + defaultFn.getSourceName().value_or("") +
            "' has conflicting default implementations in '" + otherTrait +
            "' and '" + thisTrait + "'; you must implement it manually");
    if (original)
      diagnostic.attachNote(original->getLoc())
          << "original default implementation from trait '" << otherTrait
          << "' here";
    diagnostic.attachNote(defaultDecl ? defaultDecl->getLoc()
                                      : placeholder->getLoc())
        << "conflicting implementation from trait '" << thisTrait << "' here";
    member->markInvalid();
    return false;
  }

  // The copy declares the default's parameters in the struct's scope.
  if (PogListAttr pogs = defaultFn.getFuncTypeGenerator().getPogListAttr()) {
    for (PogMetadataAttr pog : pogs.getPogs()) {
      llvm::ArrayRef<DeclNode *> found = structDecl->lookupMember(pog.getName());
      if (found.size() != 1 || found.front()->getOp() ||
          !llvm::isa_and_nonnull<ParamDeclRefAttr>(found.front()->getValue()))
        continue;
      session
          .emitError(structDecl->getLoc(),
                     "name conflict between parameter '" +
                         pog.getName().getValue() +
                         "' in the default trait method and a parameter in "
                         "the struct")
          .attachNote(defaultDecl ? defaultDecl->getLoc()
                                  : placeholder->getLoc())
          << "trait method declared here";
      return false;
    }
  }

  mlir::OpBuilder builder(session.getContext());
  mlir::Block &body = owner->getOp() == structOp.getOperation()
                          ? structOp.getFields().front()
                          : owner->getOp()->getRegion(0).front();
  builder.setInsertionPointToEnd(&body);
  for (mlir::Operation &op : body)
    if (llvm::isa<ConformanceOp>(op)) {
      builder.setInsertionPoint(&op);
      break;
    }
  StructMemberSynthesizer synthesizer(owner);
  (void)declareInheritedTraitMethod(synthesizer, placeholder, name, required,
                                    defaultFn, defaultDecl, builder, traitRef,
                                    conformance.getConstraint());
  return true;
}

bool ConformanceChecker::checkMethod(DeclNode *requirement,
                                     mlir::StringAttr name) {
  auto required = llvm::cast<LIT::FnOp>(requirement->getOp());
  DeclResolver &resolver = session.getDeclResolver();
  llvm::SmallVector<DeclNode *, 4> candidates(structDecl->lookupMember(name));
  for (DeclNode *extension : extensions)
    llvm::append_range(candidates, extension->lookupMember(name));
  if (candidates.empty()) {
    noteAt(requirement->getLoc())
        << "required function '" << name.getValue() << "' is not implemented";
    return false;
  }
  for (DeclNode *candidate : candidates) {
    auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(candidate->getOp());
    if (!candidate->getOp() ||
        (fn && (fn.getInheritedFrom() || fn.getDefaultedTraitFn())))
      continue;
    if (!resolver.resolveDecl(candidate, DeclNode::SignatureResolved,
                              structDecl->getLoc())) {
      resolutionFailed = true;
      return true;
    }
  }

  // The trait's defaults first: dropped for the struct's own method, or
  // copied into the struct.
  bool settled = true;
  for (DeclNode *candidate : candidates)
    if (!checkOnly && isTraitDefaultCandidate(candidate))
      settled &= settleTraitDefault(candidate, name);
  if (resolutionFailed)
    return true;
  if (!settled) {
    ownErrorReported = true;
    return false;
  }

  // Stand-ins still holding the trait's op are not implementations.
  llvm::erase_if(candidates, [](DeclNode *candidate) {
    return !candidate->getOp() || isTraitDefaultStandIn(candidate);
  });
  for (DeclNode *candidate : candidates)
    if (!resolver.resolveDecl(candidate, DeclNode::SignatureResolved,
                              structDecl->getLoc())) {
      resolutionFailed = true;
      return true;
    }

  FuncTypeGeneratorType expected = getRequiredType(required);
  llvm::SmallVector<std::pair<DeclNode *, LIT::FnOp>, 2> viable, undecidable;
  for (DeclNode *candidate : candidates) {
    auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(candidate->getOp());
    if (!fn)
      continue;
    switch (classifyCandidateConstraints(fn, conformance.getConstraint())) {
    case CandidateVerdict::Provable:
      viable.push_back({candidate, fn});
      break;
    case CandidateVerdict::Undecidable:
      undecidable.push_back({candidate, fn});
      break;
    case CandidateVerdict::Contradicted:
      break;
    }
  }
  auto matches = [&](LIT::FnOp fn) {
    return expected && implementsRequiredType(fn, expected);
  };
  if (llvm::any_of(undecidable, [&](auto &entry) {
        return matches(entry.second);
      })) {
    for (auto &[candidate, fn] : undecidable)
      noteAt(candidate->getLoc())
          << "method '" << name.getValue()
          << "' has constraints that cannot be proven or disproven from "
             "conformance constraint";
    noteAt(requirement->getLoc()) << "required by trait method here";
    return false;
  }

  llvm::SmallVector<std::pair<DeclNode *, LIT::FnOp>, 1> chosen;
  for (auto &entry : viable)
    if (matches(entry.second))
      chosen.push_back(entry);
  // A method passing its receiver or result differently (a register
  // struct's `self`, a result returned directly where the trait writes a
  // slot) implements the requirement through a thunk of the required type.
  bool adapted = false;
  if (chosen.empty() && expected) {
    for (auto &entry : viable)
      if (isSameSignatureUpToPassing(entry.second.getFuncTypeGenerator(),
                                     expected))
        chosen.push_back(entry);
    adapted = chosen.size() == 1;
  }
  if (chosen.size() != 1) {
    ParserDiagnostic &note = noteAt(requirement->getLoc());
    note << (chosen.empty() ? "no '" : "ambiguous use of '")
         << name.getValue()
         << (chosen.empty() ? "' candidates have type " : "' as type ");
    note.appendType(expected);
    llvm::ArrayRef<std::pair<DeclNode *, LIT::FnOp>> listed = viable;
    if (!chosen.empty())
      listed = chosen;
    for (auto [candidate, fn] : listed) {
      noteAt(candidate->getLoc()) << "candidate declared here with type ";
      pending->appendType(fn.getFuncTypeGenerator());
    }
    return false;
  }
  if (checkOnly)
    return true;
  auto [decl, fn] = chosen.front();
  checkStableImplementation(structDecl, traitDecl, decl, requirement, session);
  mlir::TypedAttr witness = SymbolConstantAttr::get(
      fn.getContext(), LIT::getQualifiedSymbolRef(fn), {},
      fn.getFullFuncTypeGenerator());
  if (adapted && (structHasParams() || hasOwnParams(fn))) {
    // A thunk outside the struct could not name the struct's parameters
    // that the method is bound to, nor pass on its own: the struct gets a
    // member of the required type instead, which calls the method.
    LIT::FnOp thunk = emitAdaptingMember(required, fn, decl, name);
    if (!thunk) {
      ownErrorReported = true;
      return false;
    }
    witness = SymbolConstantAttr::get(fn.getContext(),
                                      LIT::getQualifiedSymbolRef(thunk), {},
                                      thunk.getFullFuncTypeGenerator());
  } else if (adapted) {
    ExprEmitter emitter = ExprEmitter::withoutBuilder(
        structDecl, ExprContextKind::InCallArgument);
    const ASTNode *site = session.create<SyntheticExpr>(
        UValue(), LocRange(decl->getLoc(), decl->getLoc()));
    LValue dest(ExprContextKind::InCallArgument);
    UValue converted = emitGeneratorConversion(UValue::param(witness), site,
                                               expected, emitter, dest);
    if (!converted.is(UValue::Param) || !converted.getAttr()) {
      ownErrorReported = true;
      return false;
    }
    witness = converted.getAttr();
  }
  WitnessOp::create(builder, conformance.getLoc(), required.getSymNameAttr(),
                    witness);
  return true;
}

/// Declares in the struct a member of the type \p required asks for, named
/// after the requirement and the trait, whose body calls \p method (bound
/// to the struct's parameters) with its arguments, passed as \p method
/// takes them; null after a report.
LIT::FnOp ConformanceChecker::emitAdaptingMember(LIT::FnOp required,
                                                 LIT::FnOp method,
                                                 DeclNode *methodDecl,
                                                 mlir::StringAttr name) {
  mlir::MLIRContext *context = session.getContext();
  llvm::SMLoc at = methodDecl->getLoc();
  auto explicitParams = [](LIT::FnOp fn) {
    llvm::ArrayRef<ParamDeclAttr> decls = fn.getParamDecls();
    return decls.drop_back(std::min<size_t>(
        decls.size(), LIT::getFuncTypeNumImplicitOriginDecls(
                          fn.getFuncTypeGenerator().getFuncType())));
  };
  std::string memberName =
      (name.getValue() + "$" + getDeclName(traitDecl->getOp())).str();
  LIT::FnOp member = createConformingMethod(
      session, required, structDecl, mlir::StringAttr::get(context, memberName),
      InlineLevel::always_inline_no_debug);
  DeclNode *memberDecl =
      member ? session.getDeclResolver().lookupDeclForOp(member) : nullptr;
  if (!memberDecl)
    return {};

  // The method is bound to the struct's parameters, then its own ones to
  // the member's, which the requirement declares alike and in order.
  auto structOp = llvm::cast<LIT::StructDeclOp>(structDecl->getOp());
  llvm::SmallVector<mlir::TypedAttr> structValues;
  for (ParamDeclAttr param : structOp.getParamsAttr().getValue())
    structValues.push_back(
        ParamDeclRefAttr::get(context, param.getName(), param.getType()));
  llvm::ArrayRef<ParamDeclAttr> own = explicitParams(method);
  llvm::ArrayRef<ParamDeclAttr> given = explicitParams(member);
  if (own.size() != given.size()) {
    session.emitError(at, "internal error: a method adapted to a trait "
                          "requirement has another number of compile-time "
                          "parameters than the requirement");
    return {};
  }
  for (ParamDeclAttr param : given)
    structValues.push_back(
        ParamDeclRefAttr::get(context, param.getName(), param.getType()));
  mlir::TypedAttr callee = BindParamsAttr::getDefault(
      SymbolConstantAttr::get(context, LIT::getQualifiedSymbolRef(method), {},
                              method.getFullFuncTypeGenerator()),
      structValues, static_cast<ParamEvalContext *>(session.getParamEvaluator()));
  if (!callee)
    return {};

  return emitCallingMemberBody(session, member, memberDecl, callee, at)
             ? member
             : LIT::FnOp();
}

bool V::ZADO::emitCallingMemberBody(
    ParserSession &session, LIT::FnOp member, DeclNode *memberDecl,
    mlir::TypedAttr callee, llvm::SMLoc at,
    llvm::function_ref<mlir::Type(mlir::Type)> retype) {
  mlir::Block &entry = member.getBodyRegion().front();
  ExprEmitter emitter(memberDecl, mlir::OpBuilder::atBlockEnd(&entry));
  mlir::OpBuilder &builder = emitter.getBuilder();
  mlir::Location loc = member.getLoc();
  auto seen = [&](mlir::Type type) { return retype ? retype(type) : type; };
  auto retyped = [&](mlir::Value value) -> mlir::Value {
    mlir::Type type = seen(value.getType());
    return type == value.getType()
               ? value
               : RebindOp::create(builder, loc, type, value).getResult();
  };
  const ASTNode *site =
      session.create<SyntheticExpr>(UValue(), LocRange(at, at));
  constexpr ExprContextKind contextKind = ExprContextKind::InSynthesizedMethod;
  FuncType memberType = member.getFuncTypeGenerator().getFuncType();
  bool byRefResult = memberType.hasByRefResult();
  CallOperands operands(
      CallKind::MethodCallSynthetic, site,
      byRefResult
          ? LValue::place(UValue::ssa(UValue::MutableMemory,
                                      retyped(entry.getArguments().back())),
                          contextKind)
          : LValue(contextKind));
  llvm::ArrayRef<uint32_t> conventions = memberType.getArgConventions();
  PogListAttr pogs = memberType.getPogList();
  for (auto [index, argument] : llvm::enumerate(entry.getArguments())) {
    uint32_t convention = index < conventions.size() ? conventions[index] : 0;
    // The result and error slots are not passed on as arguments.
    if (!wrapPassedArgument(argument, convention))
      continue;
    UValue value = wrapPassedArgument(retyped(argument), convention);
    mlir::StringAttr keyword;
    if (pogs && pogs.getPassingKindAt(index) == PassingKind::kw)
      keyword = memberType.getArgName(index);
    operands.addOperand(keyword, value, site,
                        keyword ? PassKind::Keyword : PassKind::Positional);
  }
  UValue result = emitCheckedCall(emitter, UValue::param(callee), operands);
  if (!result)
    return false;
  if (byRefResult || memberType.getResults().empty() ||
      memberType.getResults().front() == session.getNoneType()) {
    emitter.emitReturnFromFn(loc, {}, /*endFn=*/true);
    return true;
  }
  mlir::Type resultType = memberType.getResults().front();
  mlir::Value value =
      emitter.loadIntoRegister(result, site, contextKind, seen(resultType));
  if (!value)
    return false;
  if (value.getType() != resultType)
    value = RebindOp::create(builder, loc, resultType, value);
  emitter.emitReturnFromFn(loc, value, /*endFn=*/true);
  return true;
}

bool ConformanceChecker::checkAlias(DeclNode *requirement,
                                    mlir::StringAttr name) {
  auto required = llvm::cast<LIT::AliasDeclOp>(requirement->getOp());
  if (required.getInheritedFrom())
    return true;
  DeclResolver &resolver = session.getDeclResolver();
  if (!resolver.resolveDecl(requirement, DeclNode::SignatureResolved,
                            structDecl->getLoc())) {
    resolutionFailed = true;
    return true;
  }
  mlir::Type requiredType =
      binder.substituteType(required.getParamDecl().getType(), /*depth=*/0);
  llvm::ArrayRef<DeclNode *> found = structDecl->lookupMember(name);
  DeclNode *member = found.empty() ? nullptr : found.front();
  auto alias = member ? llvm::dyn_cast_or_null<LIT::AliasDeclOp>(member->getOp())
                      : LIT::AliasDeclOp();
  if (!alias) {
    noteAt(requirement->getLoc())
        << "required member '" << name.getValue() << "' is not specified";
    return false;
  }
  mlir::TypedAttr value;
  if (alias.getDefaultedAssociatedAlias() && checkOnly &&
      member->getLevel() != DeclNode::Complete) {
    // The trait's default as the struct would make it its own.
    value = llvm::dyn_cast_or_null<mlir::TypedAttr>(
        binder.substituteAttr(alias.getValueAttr(), /*depth=*/0));
  } else if (alias.getDefaultedAssociatedAlias()) {
    // The trait's default, made the struct's own with `Self` and the
    // aliases matched so far bound; once per struct.
    if (member->getLevel() != DeclNode::Complete) {
      auto structOp = llvm::cast<LIT::StructDeclOp>(structDecl->getOp());
      mlir::OpBuilder cloner(session.getContext());
      cloner.setInsertionPointToEnd(&structOp.getFields().front());
      for (mlir::Operation &op : structOp.getFields().front())
        if (llvm::isa<ConformanceOp>(op)) {
          cloner.setInsertionPoint(&op);
          break;
        }
      mlir::Operation *clone = cloner.clone(*alias);
      auto attributes = llvm::dyn_cast_or_null<mlir::DictionaryAttr>(
          binder.substituteAttr(clone->getAttrDictionary(), /*depth=*/0));
      if (!attributes) {
        clone->erase();
        resolutionFailed = true;
        return true;
      }
      clone->setAttrs(attributes);
      member->setOp(clone);
      member->setLevel(DeclNode::Complete);
      alias = llvm::cast<LIT::AliasDeclOp>(clone);
    }
    value = alias.getValueAttr();
  } else {
    if (!resolver.resolveDecl(member, DeclNode::SignatureResolved,
                              member->getLoc())) {
      resolutionFailed = true;
      return true;
    }
    value = alias.getValueAttr();
    mlir::Type declared = alias.getParamDecl().getType();
    // The member's value stands for the requirement as an argument would
    // for a parameter of the required type: an 'IntLiteral' for an 'Int'
    // is converted, not refused.
    const ASTNode *site = session.create<SyntheticExpr>(
        UValue(), LocRange(member->getLoc(), member->getLoc()));
    if (!value || !requiredType ||
        !bindCompileTimeArgument(value, site, requiredType, structDecl,
                                 session)) {
      ParserDiagnostic &note = noteAt(requirement->getLoc());
      note << "comptime member '" << name.getValue() << "' type ";
      note.appendType(declared);
      note << " does not conform to trait's required type ";
      note.appendType(requiredType);
      return false;
    }
    if (!checkOnly && !typesAreEquivalent(value.getType(), requiredType)) {
      ExprEmitter emitter = ExprEmitter::withoutBuilder(
          structDecl, ExprContextKind::InCallArgument);
      LValue dest(ExprContextKind::InCallArgument);
      UValue converted = emitValueConversion(emitter, UValue::param(value),
                                             site, requiredType, dest);
      if (!converted.is(UValue::Param) || !converted.getAttr()) {
        ownErrorReported = true;
        return false;
      }
      value = converted.getAttr();
    }
  }
  if (!value) {
    resolutionFailed = true;
    return true;
  }
  if (!checkOnly) {
    checkStableImplementation(structDecl, traitDecl, member, requirement,
                              session);
    WitnessOp::create(builder, conformance.getLoc(), name.getValue(), value);
  }
  binder.bindName(required.getParamDecl().getName(), value);
  return true;
}

bool ConformanceChecker::run() {
  DeclResolver &resolver = session.getDeclResolver();
  if (!resolver.resolveDecl(traitDecl, DeclNode::Complete, traitDecl->getLoc()))
    return false;
  for (auto &[name, members] : traitDecl->getMembers())
    for (DeclNode *member : members)
      if (!resolver.resolveDecl(member, DeclNode::SignatureResolved,
                                member->getLoc()))
        return false;
  collectExtensions();
  if (!checkRegisterPassable())
    return false;

  // `Self` of the trait's requirements stands for the struct.
  auto self = llvm::dyn_cast_or_null<ParamType>(traitDecl->getSelfType());
  auto selfRef = self ? llvm::dyn_cast<ParamDeclRefAttr>(self.getParam())
                      : ParamDeclRefAttr();
  if (selfRef)
    binder.bindName(selfRef.getName(),
                    TypeParamAttr::get(structDecl->getSelfType(),
                                       LIT::TraitType::getSingle(traitRef)));

  discardPending();
  pending.emplace(session.emitError(structDecl->getLoc(), ""));
  pending->appendType(structDecl->getSelfType());
  *pending << " does not implement all requirements for ";
  pending->appendType(LIT::TraitType::getSingle(traitRef));

  bool failed = false;
  for (auto &[name, members] : traitDecl->getMembers()) {
    for (DeclNode *member : members) {
      mlir::Operation *op = member->getOp();
      bool met = true;
      if (auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(op)) {
        if (fn.getInheritedFrom())
          continue;
        met = checkMethod(member, name);
      } else if (llvm::isa_and_nonnull<LIT::AliasDeclOp>(op)) {
        met = checkAlias(member, name);
      }
      if (!met) {
        failed = true;
        break;
      }
    }
    if (resolutionFailed) {
      discardPending();
      return false;
    }
  }
  if (!failed || ownErrorReported) {
    discardPending();
    return !failed;
  }
  pending->attachNote(traitDecl->getLoc()) << "trait ";
  pending->appendType(LIT::TraitType::getSingle(traitRef));
  *pending << " declared here";
  // A trait the struct reached through one it named: say which.
  if (ConformanceOriginMap *origins =
          structDecl->getConformanceOriginMap(/*create=*/false))
    if (mlir::SymbolRefAttr through = origins->lookup(traitRef);
        through && through != traitRef)
      if (DeclNode *named =
              structDecl->getSession().getDeclResolver().findDeclBySymbol(
                  through))
        pending->attachNote(named->getLoc())
            << "inherited through '"
            << named->getDeclNodeName().value_or(
                   through.getLeafReference().getValue())
            << "' here";
  return false;
}

bool V::ZADO::checkStructConformance(DeclNode *structDecl,
                                     mlir::SymbolRefAttr traitRef,
                                     std::optional<ParserDiagnostic> &pending,
                                     ConformanceOp conformance,
                                     bool checkOnly) {
  mlir::Block &block = conformance.getBody().front();
  if (!block.empty())
    return true;
  DeclNode *traitDecl =
      structDecl->getSession().getDeclResolver().findDeclBySymbol(traitRef);
  if (!traitDecl ||
      !llvm::isa_and_nonnull<LIT::TraitDeclOp>(traitDecl->getOp()) ||
      !llvm::isa_and_nonnull<LIT::StructDeclOp>(structDecl->getOp()))
    return false;
  ConformanceChecker checker(structDecl, traitDecl, traitRef, conformance,
                             pending, checkOnly);
  if (checker.run())
    return true;
  // Witnesses of the requirements met before the failure would make a
  // later look at this conformance take it as checked.
  while (!block.empty())
    block.back().erase();
  return false;
}

bool V::ZADO::resolveConformanceDecl(DeclNode *conformanceDecl) {
  auto conformance =
      llvm::dyn_cast_or_null<ConformanceOp>(conformanceDecl->getOp());
  DeclNode *owner = conformanceDecl->getParent();
  if (!conformance || !owner)
    return false;
  DeclNode *structDecl = owner;
  if (auto extension =
          llvm::dyn_cast_or_null<LIT::ExtensionDeclOp>(owner->getOp())) {
    mlir::SymbolRefAttr target = extension.getTargetStructAttr();
    structDecl = target ? owner->getSession().getDeclResolver().findDeclBySymbol(
                              target)
                        : nullptr;
  }
  if (!structDecl)
    return false;
  // An extension's conformance is met by the struct's members as well as
  // its own: the struct's body must be there to look at (an extension
  // resolved before the struct, through imports that go round, saw none).
  DeclResolver &resolver = owner->getSession().getDeclResolver();
  if (structDecl != owner && !resolver.isResolving(structDecl) &&
      !resolver.resolveDecl(structDecl, DeclNode::Complete,
                            conformanceDecl->getLoc()))
    return false;
  conformanceDecl->setLevel(DeclNode::Complete);
  std::optional<ParserDiagnostic> pending;
  if (!checkStructConformance(structDecl, conformance.getTraitRefAttr(), pending,
                              conformance))
    conformanceDecl->markInvalid();
  return true;
}
