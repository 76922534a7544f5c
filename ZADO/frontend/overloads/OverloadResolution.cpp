//===- OverloadResolution.cpp - Choosing among the candidates of a call ----===//
//
// Ranking compares each candidate only with the one kept last, so the order
// of the overloads can decide between candidates that are not comparable;
// the failures of candidates that lose are dropped, never reported on their
// own.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/overloads/OverloadResolution.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/pop/POPDialect.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/conformance/Conformance.h"
#include "ZADO/frontend/decls/ApiStability.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/overloads/TraitBinding.h"
#include "ZADO/frontend/printing/SourcePrinter.h"
#include "ZADO/frontend/session/ParserListener.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/types/ImplicitConversion.h"
#include "ZADO/frontend/types/TypeClassification.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/Operation.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/Support/raw_ostream.h"

using namespace V;
using namespace V::ZADO;

llvm::StringRef V::ZADO::getCallSyntaxNoun(CallSyntaxKind kind) {
  switch (kind) {
  case CallKind::ParamBindings:
  case CallKind::IndirectCall:
    return "value";
  case CallKind::DirectCall:
  case CallKind::TypeCall:
  case CallKind::ImplicitConvert:
  case CallKind::ImplicitCopy:
  case CallKind::ImplicitMove:
    return "function";
  default:
    return "method";
  }
}

std::string V::ZADO::getCallContextText(CallSyntaxKind kind,
                                        llvm::StringRef baseName) {
  switch (kind) {
  case CallKind::TypeCall:
    return "initialization";
  case CallKind::ImplicitConvert:
    return "implicit conversion";
  case CallKind::ImplicitCopy:
    return "implicit copy";
  case CallKind::ImplicitMove:
    return "implicit move";
  default:
    return ("call to '" + baseName + "'").str();
  }
}

size_t CandidateBinding::getNumParamValues() const {
  if (auto values =
          llvm::dyn_cast_or_null<ParameterExprArrayAttr>(paramValues))
    return values.getValue().size();
  return 0;
}

CandidateBinding::~CandidateBinding() {
  // A candidate's reason is part of the call's error or of nothing.
  if (failure)
    failure->deactivate();
}

CandidateStatus V::ZADO::getCandidateStatus(const CandidateBinding &binding) {
  if (!binding.unprovenConstraints.empty())
    return binding.paramValues ? CandidateStatus::Deferrable
                               : CandidateStatus::Inconclusive;
  return binding.failure ? CandidateStatus::NotViable
                         : CandidateStatus::Viable;
}

bool V::ZADO::isBetterCandidate(const CandidateBinding &a,
                                const CandidateBinding &b) {
  if (a.conversionCost != b.conversionCost)
    return a.conversionCost < b.conversionCost;
  if (a.usesVariadic != b.usesVariadic)
    return a.usesVariadic < b.usesVariadic;
  if (a.referenceCost != b.referenceCost)
    return a.referenceCost < b.referenceCost;
  if (!b.paramValues)
    return false;
  return a.getNumParamValues() < b.getNumParamValues();
}

static LIT::FnOp getFnOp(DeclNode *decl) {
  return decl ? llvm::dyn_cast_or_null<LIT::FnOp>(decl->getOp())
              : LIT::FnOp();
}

static bool holdsDeclaration(DeclNode *decl) {
  return decl && (decl->getOp() || decl->getValue());
}

bool V::ZADO::selectBestCandidates(
    llvm::SmallVectorImpl<CandidateEntry> &candidates) {
  auto isUsable = [](const CandidateEntry &entry) {
    CandidateStatus status = getCandidateStatus(entry.binding);
    return status == CandidateStatus::Viable ||
           status == CandidateStatus::Deferrable;
  };
  auto first = llvm::find_if(candidates, isUsable);
  if (first == candidates.end()) {
    candidates.clear();
    return false;
  }
  llvm::SmallVector<CandidateEntry, 4> kept;
  bool anyDeferrable = false, staticOnly = true, conversionOnly = true;
  // The binding new candidates are compared with: the first usable one,
  // then the last one kept.
  const CandidateBinding *best = &first->binding;
  auto clearKept = [&] {
    kept.clear();
    anyDeferrable = false;
  };
  for (auto it = first; it != candidates.end(); ++it) {
    if (!isUsable(*it))
      continue;
    if (isBetterCandidate(*best, it->binding) || !holdsDeclaration(it->decl))
      continue;
    if (isBetterCandidate(it->binding, *best)) {
      clearKept();
      staticOnly = conversionOnly = true;
    }
    LIT::FnOp fn = getFnOp(it->decl);
    bool isStatic = fn && fn.getIsStatic();
    bool isConversion =
        fn && fn.getImplicitConversion() != LIT::ImplicitConversionKind::none;
    if ((isStatic && !staticOnly) || (isConversion && !conversionOnly))
      continue;
    if (!isStatic && staticOnly) {
      clearKept();
      staticOnly = false;
    }
    if (!isConversion && conversionOnly) {
      clearKept();
      conversionOnly = false;
    }
    anyDeferrable |=
        getCandidateStatus(it->binding) == CandidateStatus::Deferrable;
    kept.push_back(std::move(*it));
    best = &kept.back().binding;
  }
  candidates.clear();
  for (CandidateEntry &entry : kept)
    candidates.push_back(std::move(entry));
  return anyDeferrable;
}

//===----------------------------------------------------------------------===//
// Errors
//===----------------------------------------------------------------------===//

void V::ZADO::reportNoCandidates(ParserSession &session, llvm::SMLoc loc,
                                 LocRange range, llvm::StringRef baseName) {
  session.emitError(loc, "invalid call to '" + baseName +
                             "': no candidates found")
      << range;
}

void V::ZADO::reportAmbiguousCall(ParserSession &session, llvm::SMLoc loc,
                                  LocRange range, llvm::StringRef baseName,
                                  llvm::ArrayRef<CandidateEntry> candidates) {
  ParserDiagnostic diagnostic =
      session.emitError(loc, "ambiguous call to '" + baseName + "'");
  diagnostic << range;
  uint64_t conversions =
      candidates.empty() ? 0 : candidates.front().binding.conversionCost / 2;
  if (conversions != 0)
    diagnostic << ", each candidate requires " << conversions
               << " implicit conversion" << (conversions == 1 ? "" : "s")
               << ", disambiguate with an explicit cast";
  for (const CandidateEntry &candidate : candidates)
    diagnostic.attachDeclNote(candidate.decl) << "candidate declared here";
}

void V::ZADO::reportNoMatch(ParserSession &session, llvm::SMLoc loc,
                            LocRange range, llvm::StringRef baseName,
                            CallSyntaxKind kind,
                            llvm::MutableArrayRef<CandidateEntry> candidates) {
  if (candidates.empty())
    return reportNoCandidates(session, loc, range, baseName);
  // When every candidate fails at one place (an argument), the error goes
  // there.
  mlir::LocationAttr at;
  bool sameLocation = true;
  for (CandidateEntry &candidate : candidates) {
    mlir::LocationAttr failureLoc;
    if (candidate.binding.failure)
      failureLoc =
          candidate.binding.failure->getSourceDiagnostic().getLocation();
    if (!at)
      at = failureLoc;
    sameLocation &= failureLoc && failureLoc == at;
  }
  std::string context = getCallContextText(kind, baseName);
  auto emitAt = [&](const llvm::Twine &text) {
    return sameLocation && at ? session.emitError(mlir::Location(at), text)
                              : session.emitError(loc, text);
  };
  if (candidates.size() == 1) {
    CandidateEntry &candidate = candidates.front();
    ParserDiagnostic diagnostic = emitAt("invalid " + context + ": ");
    diagnostic << range;
    if (candidate.binding.failure) {
      candidate.binding.failure->mergeInto(diagnostic);
      candidate.binding.failure.reset();
    }
    diagnostic.attachDeclNote(candidate.decl) << "function declared here";
    return;
  }
  ParserDiagnostic diagnostic = emitAt("no matching " +
                                       getCallSyntaxNoun(kind) + " in " +
                                       context);
  diagnostic << range;
  attachNotViableNotes(diagnostic, candidates);
}

void V::ZADO::attachNotViableNotes(
    ParserDiagnostic &diagnostic,
    llvm::MutableArrayRef<CandidateEntry> candidates) {
  for (CandidateEntry &candidate : candidates) {
    diagnostic.attachDeclNote(candidate.decl) << "candidate not viable: ";
    if (candidate.binding.failure) {
      candidate.binding.failure->mergeInto(diagnostic);
      candidate.binding.failure.reset();
    }
  }
}

//===----------------------------------------------------------------------===//
// Overload sets
//===----------------------------------------------------------------------===//

CallSiteInfo::CallSiteInfo(DeclNode *contextDecl, const ASTNode *node)
    : contextDecl(contextDecl),
      parser(contextDecl ? &contextDecl->getSession() : nullptr),
      operands(CallKind::ParamBindings, node, LValue()) {}

OverloadSet::OverloadSet(llvm::StringRef baseName,
                         llvm::ArrayRef<DeclNode *> functions,
                         CallSiteInfo site, CallSyntaxKind syntax,
                         bool erroneous)
    : baseName(baseName.str()), functions(functions), site(std::move(site)),
      syntax(syntax), erroneous(erroneous) {}

/// The candidate's `lit.fn`, when it is a static method.
static bool isStaticFn(DeclNode *decl) {
  LIT::FnOp fn = getFnOp(decl);
  return fn && fn.getIsStatic();
}

/// Whether \p element names only types because each of its parts does,
/// where a struct's own symbol and a trait type's traits are named by the
/// types themselves: the symbols an element names are then among the types
/// it holds, as its whole walk would find. Each part (and the element) so
/// found is remembered in \p known. False when some part names another
/// symbol, which a type elsewhere in the element may still be: only the
/// whole walk can tell.
template <typename ElementT>
static bool partsNameOnlyTypes(ElementT element,
                               llvm::DenseMap<const void *, bool> &known) {
  if constexpr (std::is_same_v<ElementT, mlir::Attribute>)
    if (llvm::isa<mlir::SymbolRefAttr>(element))
      return false;
  const void *ownSymbol = nullptr;
  llvm::ArrayRef<mlir::SymbolRefAttr> traits;
  if constexpr (std::is_same_v<ElementT, mlir::Type>) {
    if (auto structType = llvm::dyn_cast<LIT::StructType>(element))
      ownSymbol = structType.getSymbolAttr().getAsOpaquePointer();
    else if (auto trait = llvm::dyn_cast<LIT::TraitType>(element))
      traits = trait.getTraits();
  }
  bool proven = true;
  auto visit = [&](auto part) {
    if (!proven || !part || part.getAsOpaquePointer() == ownSymbol)
      return;
    if constexpr (std::is_same_v<decltype(part), mlir::Attribute>)
      if (auto symbol = llvm::dyn_cast<mlir::SymbolRefAttr>(part);
          symbol && llvm::is_contained(traits, symbol))
        return;
    auto it = known.find(part.getAsOpaquePointer());
    proven = it != known.end() ? it->second : partsNameOnlyTypes(part, known);
  };
  element.walkImmediateSubElements([&](mlir::Attribute part) { visit(part); },
                                   [&](mlir::Type part) { visit(part); });
  if (proven)
    known[element.getAsOpaquePointer()] = true;
  return proven;
}

/// Whether \p root names no declaration but structs and traits: a function
/// it names (a parameter's value) could be one whose body is being
/// resolved, which a compile-time evaluation during binding finds only in
/// that function. Remembered per attribute or type in \p known (a type's
/// storage is never an attribute's).
template <typename ElementT>
static bool namesOnlyTypes(ElementT root,
                           llvm::DenseMap<const void *, bool> &known) {
  if (auto it = known.find(root.getAsOpaquePointer()); it != known.end())
    return it->second;
  bool proven;
  if constexpr (std::is_base_of_v<mlir::Attribute, ElementT>)
    proven = partsNameOnlyTypes(mlir::Attribute(root), known);
  else
    proven = partsNameOnlyTypes(mlir::Type(root), known);
  if (proven)
    return true;
  // A part names some other symbol: the element names only types if it
  // holds that type elsewhere, which only the whole walk finds.
  llvm::SmallPtrSet<const void *, 4> types;
  llvm::SmallVector<mlir::SymbolRefAttr, 4> named;
  mlir::AttrTypeWalker walker;
  walker.addWalk([&](LIT::StructType type) {
    types.insert(type.getSymbol().getAsOpaquePointer());
  });
  walker.addWalk([&](LIT::TraitType type) {
    for (mlir::SymbolRefAttr trait : type.getTraits())
      types.insert(trait.getAsOpaquePointer());
  });
  walker.addWalk([&](mlir::SymbolRefAttr symbol) {
    named.push_back(symbol);
    return mlir::WalkResult::skip();
  });
  walker.walk<mlir::WalkOrder::PreOrder>(root);
  bool result = llvm::all_of(named, [&](mlir::SymbolRefAttr symbol) {
    return types.contains(symbol.getAsOpaquePointer());
  });
  known[root.getAsOpaquePointer()] = result;
  return result;
}

/// Whether \p element (a type or an attribute) depends on compile-time
/// parameters, remembered per element in \p known: the answer is a
/// function of the uniqued element alone, and a type's storage is never an
/// attribute's, so one table holds both.
template <typename ElementT>
static bool dependsOnParametersKnown(ElementT element,
                                     llvm::DenseMap<const void *, bool> &known) {
  // An integer literal holds its value and nothing else (its type is fixed,
  // no parameter of it): each new value would be walked once only to find
  // that.
  if constexpr (std::is_base_of_v<mlir::Attribute, ElementT>)
    if (llvm::isa<POP::IntLiteralAttr>(element))
      return false;
  auto [it, inserted] =
      known.try_emplace(element.getAsOpaquePointer(), false);
  if (inserted)
    it->second = dependsOnParameters(element);
  return it->second;
}

/// What stands for \p decl in a resolution's key. Binding reads of the
/// scope of the call's declaration (and of the resolver's current one) the
/// facts of the declarations around it, the compile-time parameters they
/// declare and, through its printer, the names of failures, which a
/// remembered resolution has none of; the names it looks up are those of
/// the prelude and of the candidates' own modules, and the extensions it
/// finds are those beside the structs and traits it probes. A function
/// directly in a file module that declares no compile-time parameter (an
/// origin among them) and assumes no fact holds nothing of that beyond its
/// module's; being resolved, it differs from its siblings only for a
/// binding that evaluates it, which must reach it through what the key
/// names. With \p shareable (the key names no function), such functions
/// share one key per module, so that a call written the same way in many
/// functions is resolved once. A function whose body imports extensions,
/// or has a wildcard import still to perform, sees more than its siblings,
/// and the count of extension changes does not tell it from a sibling
/// resolved after the import: it is its own key. Any other declaration is
/// its own key.
static const void *getResolutionScopeKey(DeclNode *decl, bool shareable) {
  if (!decl || !shareable)
    return decl;
  DeclNode *parent = decl->getParent();
  LIT::FnOp fn = getFnOp(decl);
  if (!fn || !parent || decl->isSignatureScope() ||
      !llvm::isa_and_nonnull<LIT::FileModuleOp>(parent->getOp()) ||
      !fn.getParamDecls().empty() || !decl->getScopeConstraints().empty() ||
      !parent->getScopeConstraints().empty() ||
      !decl->getExtensionMemberNames().empty() ||
      !decl->getWildcardImports().empty())
    return decl;
  // One past the module's node: no declaration's address, and the same for
  // every such function of the module.
  return reinterpret_cast<const char *>(parent) + 1;
}

/// The function type \p generator makes, or null.
static FuncType getGeneratedFuncType(FuncTypeGeneratorType generator) {
  return generator ? llvm::dyn_cast<FuncType>(generator.getResultType())
                   : FuncType();
}

/// Whether \p list (a generator's parameters or a function's arguments)
/// holds no constraint; with \p positionalOnly, no variadic entry and none
/// taken by keyword only either.
static bool isUnconstrained(PogListAttr list, bool positionalOnly = false) {
  return !list || (list.getBodyConstraints().empty() &&
                   llvm::all_of(list.getPogs(), [&](PogMetadataAttr pog) {
                     return pog.getConstraints().empty() &&
                            (!positionalOnly ||
                             (pog.getVariadic() == VariadicKind::not_vararg &&
                              pog.getPassingKind() != PassingKind::kw));
                   }));
}

/// An exact integer, floating-point or string literal: a leaf value that
/// names nothing.
static bool isLiteralValue(mlir::TypedAttr value) {
  return llvm::isa<POP::IntLiteralAttr, POP::FloatLiteralAttr,
                   mlir::StringAttr>(value);
}

/// Whether \p decl is a function with a keyword-only argument that has no
/// default: called without operands, its binding fails on its argument
/// list alone, before it reads any parameter value.
static bool computeRequiresKeywordArgument(DeclNode *decl) {
  LIT::FnOp fn = getFnOp(decl);
  FuncType funcType = getGeneratedFuncType(
      fn ? fn.getFullFuncTypeGenerator() : FuncTypeGeneratorType());
  PogListAttr arguments = funcType ? funcType.getPogList() : PogListAttr();
  return arguments &&
         llvm::any_of(arguments.getPogs(), [](PogMetadataAttr pog) {
           return pog.getName() && !pog.getName().getValue().empty() &&
                  pog.getPassingKind() == PassingKind::kw &&
                  pog.getVariadic() == VariadicKind::not_vararg &&
                  !pog.getDefaultValue();
         });
}

/// \p compute's answer for \p decl's function, kept in \p kept by the
/// declaration and its own generator; false for a declaration that is not a
/// function. Such an answer reads the function's own generator and its
/// enclosing declarations' parameter lists (its full generator), which are
/// settled before any of its members is a candidate.
static bool keptBySignature(
    DeclNode *decl,
    llvm::DenseMap<std::pair<DeclNode *, const void *>, bool> &kept,
    llvm::function_ref<bool(LIT::FnOp)> compute) {
  LIT::FnOp fn = getFnOp(decl);
  if (!fn)
    return false;
  auto [entry, inserted] = kept.try_emplace(
      {decl, fn.getFuncTypeGenerator().getAsOpaquePointer()}, false);
  if (inserted)
    entry->second = compute(fn);
  return entry->second;
}

/// The session's kept answer of computeRequiresKeywordArgument.
static bool requiresKeywordArgument(DeclNode *decl) {
  return keptBySignature(decl, decl->getSession().keywordOnlyCandidates,
                         [&](LIT::FnOp) {
                           return computeRequiresKeywordArgument(decl);
                         });
}

/// The session's kept answer of failsImplicitConversionOfPlainStructs for
/// \p decl's full generator.
static bool failsConversionOfPlainStructs(DeclNode *decl) {
  return keptBySignature(
      decl, decl->getSession().unreadConversionFailures, [&](LIT::FnOp fn) {
        return failsImplicitConversionOfPlainStructs(
            fn.getFullFuncTypeGenerator(), decl);
      });
}

/// Whether binding the construction of \p set cannot tell one set of
/// literal values of its site from another of the same types, which are
/// then the parameter values it infers; \p values receives them, and the
/// constructor that can be chosen is returned. So it is
/// for a literal struct's construction (`IntLiteral[v]()`): a type call
/// without operands, of one constructor that takes no argument and whose
/// parameters, the struct's, are exactly the site's values, each a literal
/// of the parameter's own type, under no constraint; any other candidate
/// requires a keyword argument (the copy and move constructors) and fails
/// on that alone. Binding then checks each value's type against its
/// parameter's, binds it, and substitutes it into a result whose struct
/// parameters are those values, whose one question about the struct (is
/// it passed in registers, when the constructor gives it as its result)
/// is asked again of each: nothing else reads which literal it is.
static DeclNode *
bindsLiteralValuesOnly(const OverloadSet &set, const CallOperands &operands,
                       llvm::SmallVectorImpl<mlir::TypedAttr> &values) {
  if (set.syntax != CallKind::TypeCall || !operands.operands.empty() ||
      operands.hasSelfOperand)
    return nullptr;
  DeclNode *constructor = nullptr;
  for (DeclNode *decl : set.functions) {
    if (isTraitMethodDecl(decl))
      return nullptr;
    if (requiresKeywordArgument(decl))
      continue;
    if (constructor)
      return nullptr;
    constructor = decl;
  }
  LIT::FnOp fn = constructor ? getFnOp(constructor) : LIT::FnOp();
  if (!fn)
    return nullptr;
  FuncTypeGeneratorType generator = fn.getFullFuncTypeGenerator();
  FuncType funcType = getGeneratedFuncType(generator);
  if (!funcType || !funcType.getInputs().empty() ||
      funcType.getResults().size() > 1)
    return nullptr;
  PogListAttr params = generator.getPogList();
  llvm::ArrayRef<mlir::Type> types = generator.getInputParams();
  llvm::ArrayRef<CallOperand> site = set.site.operands.operands;
  if (!params || !isUnconstrained(params) ||
      !isUnconstrained(funcType.getPogList()) || site.empty() ||
      site.size() != types.size() || params.getPogs().size() != types.size())
    return nullptr;
  values.clear();
  for (auto [operand, type, pog] : llvm::zip(site, types, params.getPogs())) {
    mlir::TypedAttr value = operand.value.getAttr();
    if (!operand.value.is(UValue::Param) || !value || !isLiteralValue(value) ||
        value.getType() != type || operand.keyword != pog.getName())
      return nullptr;
    values.push_back(value);
  }
  return constructor;
}

/// Whether \p decl, whose function is \p fn, is a method of no compile-time
/// parameter and no constraint, not static and not declared in a trait,
/// taking \p count operands by position, none variadic nor a result or error
/// slot, whose input \p index is exactly \p target (see
/// bindsLiteralOperandByStruct).
static bool computeTakesLiteralTargetAt(DeclNode *decl, LIT::FnOp fn,
                                        size_t index, size_t count,
                                        LIT::StructType target) {
  if (fn.getIsStatic() || isTraitMethodDecl(decl))
    return false;
  FuncTypeGeneratorType generator = fn.getFullFuncTypeGenerator();
  FuncType funcType = getGeneratedFuncType(generator);
  if (!funcType || !generator.getInputParams().empty() ||
      !isUnconstrained(generator.getPogList(), /*positionalOnly=*/true) ||
      !isUnconstrained(funcType.getPogList(), /*positionalOnly=*/true) ||
      funcType.getInputs().size() != count)
    return false;
  llvm::ArrayRef<uint32_t> conventions = funcType.getArgConventions();
  if (llvm::any_of(conventions, [](uint32_t convention) {
        return convention == uint32_t(ArgConvention::byref_result) ||
               convention == uint32_t(ArgConvention::byref_error);
      }))
    return false;
  return LIT::getValueTypeForConvention(funcType.getInputs()[index],
                                        conventions[index]) ==
         mlir::Type(target);
}

/// The session's kept answer of computeTakesLiteralTargetAt, asked at every
/// operator with a literal operand. It reads the function's operation, its
/// full generator (its own generator and the enclosing declarations'
/// parameter lists, settled before any of its members is a candidate, as
/// keptBySignature says) and the question's position, count and target:
/// the key holds the declaration, its operation, its own generator and
/// those three.
static bool takesLiteralTargetAt(DeclNode *decl, size_t index, size_t count,
                                 LIT::StructType target) {
  LIT::FnOp fn = getFnOp(decl);
  if (!fn)
    return false;
  auto [entry, inserted] = decl->getSession().literalTargetCandidates.try_emplace(
      {decl, fn.getOperation(), fn.getFuncTypeGenerator().getAsOpaquePointer(),
       target.getAsOpaquePointer(), (uint64_t(index) << 32) | count},
      false);
  if (inserted)
    entry->second =
        computeTakesLiteralTargetAt(decl, fn, index, count, target);
  return entry->second;
}

/// Whether binding the operator \p set resolves reads of its operand
/// \p index, a compile-time value of a literal struct (`IntLiteral[v]`, whose
/// parameters are literals), nothing but that struct: so it is when every
/// candidate is a method of no compile-time parameter and no constraint,
/// taking its operands by position, none variadic, and declaring at that
/// position exactly the type the literal becomes where a value is needed (a
/// struct of no parameters, another than the literal's). Binding then finds
/// the operand's type unequal to the input's for any value, matches the
/// literal's target instead, whichever value it is, and costs it alike; its
/// kind, its convention's checks and the register question about the input
/// read nothing of the value. The receiver is never such an operand.
static bool bindsLiteralOperandByStruct(const OverloadSet &set,
                                        const CallOperands &operands,
                                        size_t index, ParserSession &session) {
  const CallOperand &operand = operands.operands[index];
  mlir::TypedAttr value = operand.value.getAttr();
  auto literal = value ? llvm::dyn_cast<LIT::StructType>(value.getType())
                       : LIT::StructType();
  if (index == 0 || operand.keyword ||
      operand.passKind != PassKind::Positional || !literal ||
      operand.value.getTypeInfo() != mlir::Type(literal) ||
      literal.getParams().empty() ||
      !llvm::all_of(literal.getParams(), isLiteralValue))
    return false;
  auto target = llvm::dyn_cast_or_null<LIT::StructType>(
      getNonMaterializableTarget(literal, session));
  if (!target || !target.getParams().empty() ||
      target.getSymbol() == literal.getSymbol())
    return false;
  for (DeclNode *decl : set.functions) {
    if (!holdsDeclaration(decl))
      continue;
    if (!takesLiteralTargetAt(decl, index, operands.operands.size(), target))
      return false;
  }
  return true;
}

/// The literal struct (`IntLiteral[v]`, whose parameters are literals)
/// that \p set implicitly converts, the one operand of \p operands, taken
/// by position as a compile-time value of exactly that type; null
/// otherwise.
static LIT::StructType getConvertedLiteral(const OverloadSet &set,
                                           const CallOperands &operands) {
  if (set.syntax != CallKind::ImplicitConvert || operands.hasSelfOperand ||
      operands.operands.size() != 1 || !set.site.operands.operands.empty())
    return {};
  const CallOperand &operand = operands.operands.front();
  mlir::TypedAttr value = operand.value.getAttr();
  auto literal = value ? llvm::dyn_cast<LIT::StructType>(value.getType())
                       : LIT::StructType();
  if (operand.keyword || operand.passKind != PassKind::Positional ||
      !operand.value.is(UValue::Param) || !literal ||
      operand.value.getTypeInfo() != mlir::Type(literal) ||
      literal.getParams().empty() ||
      !llvm::all_of(literal.getParams(), isLiteralValue))
    return {};
  return literal;
}

/// Whether \p decl, bound as the implicit conversion of a value of
/// \p literal, takes the literal's values as its parameters whichever they
/// are: an implicit (not deprecated) constructor, not declared in a trait,
/// whose compile-time parameters, under no constraint, have the literal's
/// parameters' types, whose one input, taken by position, is the literal's
/// struct with exactly those parameters, in order, and whose results are
/// of no parameter (no result slot, no error). Binding then matches each
/// of the literal's values against its own parameter, whose type it has,
/// binds it as it is with nothing to prove, and checks results that no
/// value changes: it succeeds alike for every value, with those values,
/// and reads nothing else of them.
static bool computePassesLiteralValues(DeclNode *decl,
                                       LIT::StructType literal) {
  LIT::FnOp fn = getFnOp(decl);
  if (!fn || isTraitMethodDecl(decl) ||
      fn.getImplicitConversion() != LIT::ImplicitConversionKind::implicit)
    return false;
  FuncTypeGeneratorType generator = fn.getFullFuncTypeGenerator();
  FuncType funcType = getGeneratedFuncType(generator);
  llvm::ArrayRef<mlir::Type> params =
      funcType ? generator.getInputParams() : llvm::ArrayRef<mlir::Type>();
  llvm::ArrayRef<mlir::TypedAttr> values = literal.getParams();
  if (!funcType || params.size() != values.size() ||
      !isUnconstrained(generator.getPogList()) ||
      !isUnconstrained(funcType.getPogList(), /*positionalOnly=*/true))
    return false;
  for (auto [type, value] : llvm::zip(params, values))
    if (type != value.getType())
      return false;
  llvm::ArrayRef<uint32_t> conventions = funcType.getArgConventions();
  llvm::ArrayRef<mlir::Type> inputs = funcType.getInputs();
  if (inputs.size() != 1 || conventions.size() != 1 ||
      conventions.front() == uint32_t(ArgConvention::byref_result) ||
      conventions.front() == uint32_t(ArgConvention::byref_error))
    return false;
  auto argument = llvm::dyn_cast_or_null<LIT::StructType>(
      LIT::getValueTypeForConvention(inputs.front(), conventions.front()));
  if (!argument || argument.getSymbol() != literal.getSymbol() ||
      argument.getParams().size() != params.size())
    return false;
  for (auto [index, param] : llvm::enumerate(argument.getParams())) {
    auto ref = llvm::dyn_cast<ParamIndexRefAttr>(param);
    if (!ref || ref.getDepth() != 0 || ref.getIndex() != index ||
        ref.getType() != params[index])
      return false;
  }
  // A constructed result's own parameters are matched against the values
  // bound: a result of none has nothing to match.
  return llvm::all_of(funcType.getResults(), [](mlir::Type result) {
    return !dependsOnParameters(result) &&
           getGeneratorOrStructInfo(result).empty();
  });
}

/// The session's kept answer of computePassesLiteralValues, which reads the
/// declaration's signature (as requiresKeywordArgument does), the literal's
/// struct and the types of its values, not the values: another value of the
/// literal asks the same question.
static bool passesLiteralValues(DeclNode *decl, LIT::StructType literal) {
  LIT::FnOp fn = getFnOp(decl);
  if (!fn)
    return false;
  llvm::SmallString<64> key;
  appendKeyPointer(key, decl);
  appendKeyPointer(key, fn.getFuncTypeGenerator().getAsOpaquePointer());
  appendKeyPointer(key, literal.getSymbol().getAsOpaquePointer());
  for (mlir::TypedAttr value : literal.getParams())
    appendKeyPointer(key, value.getType().getAsOpaquePointer());
  auto [entry, inserted] =
      decl->getSession().literalPassingCandidates.try_emplace(key, false);
  if (inserted)
    entry->second = computePassesLiteralValues(decl, literal);
  return entry->second;
}

/// Whether \p decl, bound as the implicit conversion of a value of
/// \p literal (see getConvertedLiteral), fails for every value of the
/// literal, known without binding it. So it is for a function, not declared
/// in a trait, of one compile-time parameter `T` bounded by traits `B` that
/// name no parameter and no closure trait, whose first input takes `T` by
/// value, not variadic, when neither the literal's struct nor the struct it
/// becomes where a value is needed (its target) conforms to `B`, by an
/// answer no condition decided (see isKnownNotToConform).
///
/// Binding then checks the operand's keyword and position against the
/// inputs and binds the site's compile-time values (there are none): all
/// alike for every value, and `T` is left unbound. The operand meets the
/// first input first: matching the literal's type against `T` asks whether
/// its type value, of the literal's meta type, satisfies `B`, then whether
/// the type it denotes does through `B`'s meta type; both are the literal's
/// struct's conformance to `B`, whose remembered answer reads neither the
/// parameter values nor the facts in scope, and no fact gives a struct's
/// type value a trait (only a type parameter's). The target is then matched
/// alike, and without conversions, which an implicit conversion does not
/// allow, the binding fails there, with a failure whose text is never
/// built and nothing left to prove. The bound's closure-trait branch, which
/// makes a conformance for each type it is asked about, is never taken.
static bool failsBoundForEveryValue(DeclNode *decl, LIT::StructType literal,
                                    ParserSession &session) {
  LIT::FnOp fn = getFnOp(decl);
  if (!fn || isTraitMethodDecl(decl))
    return false;
  FuncTypeGeneratorType generator = fn.getFullFuncTypeGenerator();
  auto funcType = generator ? llvm::dyn_cast<FuncType>(generator.getResultType())
                            : FuncType();
  if (!funcType || generator.getInputParams().size() != 1 ||
      funcType.getInputs().empty() || funcType.getArgConventions().empty())
    return false;
  auto bound = llvm::dyn_cast<LIT::TraitType>(generator.getInputParams().front());
  if (!bound || dependsOnParameters(mlir::Type(bound)) ||
      findClosureTraitDecl(session, bound))
    return false;
  // Passed by value, in a register or in memory, it is matched as the
  // value it passes: the conventions after these (`mut` and references)
  // look at the operand's place or mutability first.
  uint32_t convention = funcType.getArgConventions().front();
  PogListAttr inputs = funcType.getPogList();
  if (convention > uint32_t(ArgConvention::deinit_mem) ||
      (inputs && !inputs.getPogs().empty() &&
       inputs.getVariadicKindAt(0) != VariadicKind::not_vararg))
    return false;
  auto param = llvm::dyn_cast<ParamType>(LIT::getValueTypeForConvention(
      funcType.getInputs().front(), convention));
  auto ref = param ? llvm::dyn_cast<ParamIndexRefAttr>(param.getParam())
                   : ParamIndexRefAttr();
  if (!ref || ref.getDepth() != 0 || ref.getIndex() != 0 ||
      ref.getType() != mlir::Type(bound))
    return false;
  if (!isKnownNotToConform(lookupDeclOfType(literal, session), bound))
    return false;
  mlir::Type target = getNonMaterializableTarget(literal, session);
  if (!target)
    return true;
  return llvm::isa<LIT::StructType>(target) &&
         isKnownNotToConform(lookupDeclOfType(target, session), bound);
}

/// The key under which a constructor, implicit conversion or operator
/// resolution is remembered, or false when it is not.
///
/// Binding reads, beside the candidates and the operands: the site's
/// explicit parameter bindings, defaults and binding mode; the scope of the
/// site's declaration and of the resolver's current one (see
/// getResolutionScopeKey); the extensions visible to the conversions and
/// conformances it probes, which an import performed in the middle of a
/// function's body adds to; and the declarations being resolved, whose
/// cycles make a binding fail. The key holds each of them, the extensions
/// by the resolver's count of their changes. The candidates are the set's
/// functions, which its lookup found with the extensions visible at the
/// site (an operator's candidates are the receiver's methods of that name,
/// so the forward and the reflected method, or another receiver type, are
/// other candidates). The syntax and the operands' call kind, and whether
/// the first operand is a receiver, are in the key. Each operand, with its
/// keyword and pass kind, is a compile-time value of a struct type whose
/// attribute is its whole content, or a register value of a struct type,
/// owned (a literal once materialised, a call's result) or borrowed (an
/// argument read in place): binding reads its kind and type only, a
/// register has no origin, and a copy it would ask for leaves the choice
/// unremembered. Either names no parameter, so no evaluation context gives
/// it another meaning. An operand in memory has an origin and a mutability
/// that decide copies, reference costs and what the callee may write: a
/// local variable of a struct type, passed as its own reference, is keyed by
/// its kind and that reference's type, which hold both, and the key is then
/// the function's own; other memory is not remembered. Nor are resolutions
/// inside a constructor probe or a builtin's evaluation, whose recursion
/// guards a binding sees, nor method calls by name, whose observers learn
/// their candidates.
///
/// With \p literalsAsTypes, a literal value among the site's parameter
/// bindings is in the key by its type (see bindsLiteralValuesOnly). An
/// operator's literal operand that its binding reads only the struct of
/// (see bindsLiteralOperandByStruct) is in the key by that struct, so that
/// `x * 2` and `x * 3` are one choice. With \p literalOperandsAsStructs,
/// the operand of an implicit conversion of a literal (see
/// getConvertedLiteral) is in the key by its struct.
static bool makeConstructionKey(const OverloadSet &set,
                                const CallOperands &operands,
                                ParserSession &session,
                                llvm::SmallVectorImpl<char> &key,
                                bool literalsAsTypes = false,
                                bool literalOperandsAsStructs = false) {
  bool isOperator = set.syntax == CallKind::Operator ||
                    set.syntax == CallKind::ReversedOperator;
  if (set.erroneous || (operands.hasSelfOperand && !isOperator) ||
      (set.syntax != CallKind::TypeCall &&
       set.syntax != CallKind::ImplicitConvert && !isOperator) ||
      !session.constructorProbes.empty() ||
      !session.builtinEvaluations.empty())
    return false;
  auto add = [&](const void *pointer) { appendKeyPointer(key, pointer); };
  auto addCount = [&](size_t count) {
    add(reinterpret_cast<const void *>(static_cast<uintptr_t>(count)));
  };
  bool shareable = true;
  auto addOperands = [&](llvm::ArrayRef<CallOperand> list,
                         bool structsOnly) {
    addCount(list.size());
    for (auto [index, operand] : llvm::enumerate(list)) {
      UValue::Kind kind = operand.value.getKind();
      if (kind == UValue::MutableMemory && structsOnly) {
        // A local variable read in place: its own reference type holds what
        // binding reads of it beside the kind (the struct it holds, its
        // mutability, its address space and its origin, the one parameter
        // the type names, which the variable itself declares and no
        // evaluation binds). The origin is the function's own, so the key
        // is never shared with its siblings.
        mlir::Type type = operand.value.getType();
        mlir::Type element = operand.value.getTypeInfo();
        mlir::Value storage = operand.value.getMemoryValueOrNull();
        auto decl = storage ? storage.getDefiningOp<LIT::VarDeclOp>()
                            : LIT::VarDeclOp();
        auto ref = llvm::dyn_cast_or_null<LIT::RefType>(type);
        auto origin = ref ? llvm::dyn_cast<ParamDeclRefAttr>(ref.getOrigin())
                          : ParamDeclRefAttr();
        if (!decl || decl.getResult().getType() != type || !origin ||
            !decl.getParamDecl() ||
            origin.getName() != decl.getParamDecl().getName() ||
            dependsOnParametersKnown(ref.getAddressSpace(),
                                     session.resolutionKeyParamDependent) ||
            !llvm::isa_and_nonnull<LIT::StructType>(element) ||
            stripSugarFromParamType(element, /*aliasesOnly=*/false) !=
                element ||
            dependsOnParametersKnown(element,
                                     session.resolutionKeyParamDependent))
          return false;
        addCount(kind);
        add(type.getAsOpaquePointer());
        shareable = false;
      } else if ((kind == UValue::OwnedRegister ||
                  kind == UValue::BorrowedRegister) &&
                 structsOnly) {
        // A register's own type, taken only when no sugar (an alias) hides
        // the struct: a sugared spelling is another key for the same choice.
        mlir::Type type = operand.value.getType();
        if (!llvm::isa_and_nonnull<LIT::StructType>(type) ||
            stripSugarFromParamType(type, /*aliasesOnly=*/false) != type ||
            dependsOnParametersKnown(type,
                                     session.resolutionKeyParamDependent))
          return false;
        addCount(kind);
        add(type.getAsOpaquePointer());
        shareable =
            shareable && namesOnlyTypes(type, session.resolutionKeyTypesOnly);
      } else {
        mlir::TypedAttr value = operand.value.getAttr();
        if (kind != UValue::Param || !value ||
            (structsOnly && !llvm::isa<LIT::StructType>(value.getType())) ||
            dependsOnParametersKnown(value,
                                     session.resolutionKeyParamDependent))
          return false;
        if (isOperator && structsOnly &&
            bindsLiteralOperandByStruct(set, operands, index, session)) {
          // No attribute's storage is a count: the struct's symbol after
          // this one stands for every value of the struct.
          addCount(UValue::Param + 1);
          auto literal = llvm::cast<LIT::StructType>(value.getType());
          add(literal.getSymbol().getAsOpaquePointer());
          shareable = shareable && namesOnlyTypes(mlir::Type(literal),
                                                  session.resolutionKeyTypesOnly);
        } else if (literalOperandsAsStructs && structsOnly) {
          // The converted literal (see getConvertedLiteral) by its struct,
          // shared with its siblings as its exact key would be.
          addCount(UValue::Param + 1);
          auto literal = llvm::cast<LIT::StructType>(value.getType());
          add(literal.getSymbol().getAsOpaquePointer());
          shareable = shareable &&
                      namesOnlyTypes(value, session.resolutionKeyTypesOnly);
        } else {
          addCount(UValue::Param);
          if (literalsAsTypes && !structsOnly && isLiteralValue(value))
            add(value.getType().getAsOpaquePointer());
          else
            add(value.getAsOpaquePointer());
          shareable = shareable &&
                      namesOnlyTypes(value, session.resolutionKeyTypesOnly);
        }
      }
      add(operand.keyword.getAsOpaquePointer());
      addCount(static_cast<size_t>(operand.passKind));
    }
    return true;
  };
  key.clear();
  addCount(static_cast<size_t>(set.syntax));
  addCount(static_cast<size_t>(operands.kind));
  addCount(operands.hasSelfOperand);
  addCount(set.site.bindMode);
  DeclResolver &resolver = session.getDeclResolver();
  addCount(resolver.getExtensionGeneration());
  addCount(set.functions.size());
  for (DeclNode *decl : set.functions)
    add(decl);
  if (!addOperands(operands.operands, /*structsOnly=*/true) ||
      !addOperands(set.site.operands.operands, /*structsOnly=*/false))
    return false;
  addCount(set.site.fallbackParams.size());
  for (PogMetadataAttr defaults : set.site.fallbackParams) {
    add(defaults.getAsOpaquePointer());
    shareable = shareable &&
                (!defaults ||
                 namesOnlyTypes(defaults, session.resolutionKeyTypesOnly));
  }
  // The site's declaration, the resolver's current one and the innermost
  // of those being resolved are mostly one declaration, whose scope key
  // nothing changes while the key is built: it is found once for a run.
  DeclNode *lastScope = nullptr;
  const void *lastScopeKey = nullptr;
  auto addScope = [&](DeclNode *decl) {
    if (!lastScopeKey || decl != lastScope) {
      lastScope = decl;
      lastScopeKey = getResolutionScopeKey(decl, shareable);
    }
    add(lastScopeKey);
  };
  addScope(set.site.contextDecl);
  addScope(resolver.getCurrentDecl());
  llvm::ArrayRef<std::pair<DeclNode *, llvm::SMLoc>> resolving =
      resolver.getResolutionStack();
  addCount(resolving.size());
  for (const auto &entry : resolving)
    addScope(entry.first);
  return true;
}

bool OverloadSet::makeResolutionKey(const CallOperands &operands,
                                    ParserSession &session,
                                    llvm::SmallVectorImpl<char> &key) const {
  return makeConstructionKey(*this, operands, session, key);
}

mlir::Attribute OverloadSet::resolveCallImpl(CallOperands &operands,
                                             bool emitDiagnostics,
                                             ExprEmitter &emitter,
                                             bool probeOnly, bool copiesMade) {
  ParserSession &session = emitter.getSession();
  bool report = emitDiagnostics && !erroneous;
  const ASTNode *node = site.operands.node ? site.operands.node : operands.node;
  llvm::SMLoc loc = node ? node->getLoc() : operands.getLoc();
  LocRange range = node ? node->getSourceRange() : LocRange{loc, loc};

  // What the candidates' bindings choose depends only on what the key
  // holds; a choice whose bindings reported nothing (through the source
  // manager or through MLIR) is made again from the memo. What follows the
  // choice (the use check of the callee, the deprecated-conversion
  // warning) runs on every call.
  // A key is a few dozen words: it is built where no allocation is needed.
  // Each key is hashed once for every look at its table.
  llvm::SmallString<256> memoKey;
  bool memoised = false;
  uint32_t memoHash = 0;
  if (!copiesMade && !knownResolutionKey.empty()) {
    memoKey = knownResolutionKey;
    memoHash = knownResolutionHash;
    memoised = true;
  } else if (!copiesMade) {
    memoised = makeConstructionKey(*this, operands, session, memoKey);
    if (memoised)
      memoHash = llvm::StringMapImpl::hash(memoKey);
  }
  auto remember = [&]() -> ParserSession::ResolvedConstruction & {
    return session.resolvedConstructions
        .try_emplace_with_hash(memoKey, memoHash)
        .first->second;
  };
  // Another thread's diagnostics also leave this choice unremembered.
  std::optional<ReportWatch> watch;
  if (memoised) {
    auto found = session.resolvedConstructions.find(memoKey, memoHash);
    if (found != session.resolvedConstructions.end()) {
      CandidateEntry winner;
      winner.decl = found->second.decl;
      winner.binding.paramValues = found->second.paramValues;
      return finishResolution(winner, operands, emitDiagnostics, emitter,
                              probeOnly, copiesMade, loc, range,
                              &found->second.callee);
    }
    watch.emplace(session.getContext());
  }
  // Another value of a literal struct takes the constructor its first
  // value's binding chose, with its own values.
  llvm::SmallVector<mlir::TypedAttr, 2> literalValues;
  llvm::SmallString<256> literalKey;
  DeclNode *literalConstructor =
      memoised ? bindsLiteralValuesOnly(*this, operands, literalValues)
               : nullptr;
  bool literalShaped =
      literalConstructor &&
      makeConstructionKey(*this, operands, session, literalKey,
                          /*literalsAsTypes=*/true);
  uint32_t literalHash =
      literalShaped ? llvm::StringMapImpl::hash(literalKey) : 0;
  auto found = literalShaped
                   ? session.literalConstructions.find(literalKey, literalHash)
                   : session.literalConstructions.end();
  if (found != session.literalConstructions.end()) {
    LIT::FnOp fn = getFnOp(literalConstructor);
    bool resultPasses =
        getGeneratedFuncType(fn.getFullFuncTypeGenerator())
            .getResults()
            .empty() ||
        (constructedType && isRegisterPassable(constructedType, loc, session));
    if (resultPasses) {
      CandidateEntry winner;
      winner.decl = found->second;
      winner.binding.paramValues =
          ParameterExprArrayAttr::get(session.getContext(), literalValues);
      ParserSession::ResolvedConstruction *remembered = &remember();
      *remembered = {winner.decl, winner.binding.paramValues, {}};
      return finishResolution(winner, operands, emitDiagnostics, emitter,
                              probeOnly, copiesMade, loc, range,
                              &remembered->callee);
    }
  }

  auto bind = [&](DeclNode *decl, bool failureTextWanted,
                  bool conversionsCannotWin = false) {
    // A static method called through an instance is bound without it.
    std::optional<CallOperand> self;
    if (operands.hasSelfOperand && isStaticFn(decl)) {
      self = operands.operands.front();
      operands.operands.erase(operands.operands.begin());
      operands.hasSelfOperand = false;
    }
    LIT::FnOp fn = getFnOp(decl);
    mlir::Type generator = fn ? mlir::Type(fn.getFullFuncTypeGenerator())
                              : mlir::Type();
    CandidateBinding binding = bindCandidate(
        generator, decl, *this, operands, syntax != CallKind::ImplicitConvert,
        failureTextWanted, conversionsCannotWin);
    if (self) {
      operands.operands.insert(operands.operands.begin(), *self);
      operands.hasSelfOperand = true;
    }
    return binding;
  };
  // Another value of a literal struct converted implicitly takes the
  // constructor its first value's resolution chose, which passes the values
  // through (see passesLiteralValues), when every other candidate fails for
  // this value too. One that fails for every value, on its argument list or
  // without reading anything (failsImplicitConversionUnread), is not bound;
  // any other is bound as resolution binds it. Those bindings are kept for
  // the whole resolution when one does not fail.
  llvm::SmallVector<CandidateEntry, 2> boundAhead;
  LIT::StructType convertedLiteral =
      memoised ? getConvertedLiteral(*this, operands) : LIT::StructType();
  llvm::SmallString<256> conversionKey;
  bool conversionShaped =
      convertedLiteral &&
      makeConstructionKey(*this, operands, session, conversionKey,
                          /*literalsAsTypes=*/false,
                          /*literalOperandsAsStructs=*/true);
  uint32_t conversionHash =
      conversionShaped ? llvm::StringMapImpl::hash(conversionKey) : 0;
  auto conversion =
      conversionShaped
          ? session.literalConstructions.find(conversionKey, conversionHash)
          : session.literalConstructions.end();
  if (conversion != session.literalConstructions.end() &&
      passesLiteralValues(conversion->second, convertedLiteral)) {
    bool othersFail = true;
    bool plainOperands = holdsOnlyPlainStructs(operands);
    for (DeclNode *decl : functions) {
      if (decl == conversion->second || !holdsDeclaration(decl))
        continue;
      // A method declared in a trait is first read with the operand as
      // `Self`, whatever its arguments.
      LIT::FnOp fn = getFnOp(decl);
      if (fn && !isTraitMethodDecl(decl) &&
          (requiresKeywordArgument(decl) ||
           (plainOperands && failsConversionOfPlainStructs(decl)) ||
           failsBoundForEveryValue(decl, convertedLiteral, session)))
        continue;
      CandidateEntry entry;
      entry.decl = decl;
      uint64_t reportsBefore = session.getReportCount();
      entry.binding = bind(decl, /*failureTextWanted=*/false);
      entry.reportedWhileBound = session.getReportCount() != reportsBefore;
      othersFail &=
          getCandidateStatus(entry.binding) == CandidateStatus::NotViable;
      boundAhead.push_back(std::move(entry));
      if (!othersFail)
        break;
    }
    if (othersFail) {
      watch->stop();
      CandidateEntry winner;
      winner.decl = conversion->second;
      winner.binding.paramValues = ParameterExprArrayAttr::get(
          session.getContext(), convertedLiteral.getParams());
      ParserSession::ResolvedConstruction *remembered = nullptr;
      if (watch->quiet()) {
        remembered = &remember();
        *remembered = {winner.decl, winner.binding.paramValues, {}};
      }
      return finishResolution(winner, operands, emitDiagnostics, emitter,
                              probeOnly, copiesMade, loc, range,
                              remembered ? &remembered->callee : nullptr);
    }
  }

  // Failures are read only by the error of a reporting resolution, and most
  // resolutions find their callee: the candidates are bound without the
  // text of their failures (which prints their types). Only the error that
  // quotes the failures binds them again with it; the text changes nothing
  // that selection reads.
  //
  // Ranking puts a candidate that binds every operand without a conversion
  // before any that needs one, whatever else they are: once one is bound,
  // a later candidate that needs a conversion can only lose, and its
  // conversion is not probed (see bindCandidate).
  llvm::SmallVector<CandidateEntry, 4> candidates;
  bool unconvertedViable = false;
  for (DeclNode *decl : functions) {
    if (!holdsDeclaration(decl))
      continue;
    auto ahead = llvm::find_if(boundAhead, [&](const CandidateEntry &entry) {
      return entry.decl == decl;
    });
    if (ahead != boundAhead.end()) {
      candidates.push_back(std::move(*ahead));
    } else {
      CandidateEntry entry;
      entry.decl = decl;
      uint64_t reportsBefore = session.getReportCount();
      entry.binding =
          bind(decl, /*failureTextWanted=*/false, unconvertedViable);
      entry.reportedWhileBound = session.getReportCount() != reportsBefore;
      candidates.push_back(std::move(entry));
    }
    const CandidateBinding &bound = candidates.back().binding;
    unconvertedViable |=
        bound.conversionCost == 0 &&
        getCandidateStatus(bound) == CandidateStatus::Viable;
  }
  bool allNotViable = true, anyInconclusive = false;
  for (const CandidateEntry &entry : candidates) {
    CandidateStatus status = getCandidateStatus(entry.binding);
    allNotViable &= status == CandidateStatus::NotViable;
    anyInconclusive |= status == CandidateStatus::Inconclusive;
  }

  if (anyInconclusive) {
    if (report)
      reportLackingEvidence(session, loc, range, baseName, /*isCall=*/true,
                            /*onlyInconclusive=*/true, candidates,
                            /*allowBodyNote=*/false);
    return {};
  }
  if (allNotViable) {
    if (report) {
      for (CandidateEntry &entry : candidates)
        if (!entry.binding.boundWithText) {
          // The first binding reported what it found on its own; this one
          // is only for the failure's text, which is reported later.
          std::optional<SourceLocTranslator::DroppedReports> repeated;
          if (entry.reportedWhileBound)
            repeated.emplace(session);
          entry.binding = bind(entry.decl, /*failureTextWanted=*/true);
        }
      reportNoMatchingCandidate(operands, candidates, loc, range);
    }
    return {};
  }
  if (selectBestCandidates(candidates)) {
    // No evidence sink reaches resolution: a deferrable winner cannot
    // hand its constraints on.
    if (report)
      reportLackingEvidence(session, loc, range, baseName, /*isCall=*/true,
                            /*onlyInconclusive=*/false, candidates,
                            /*allowBodyNote=*/false);
    return {};
  }
  // An observer learns which of the overloads a name written as the callee
  // may stand for, once per call.
  if (report && !probeOnly && !copiesMade && node &&
      (syntax == CallKind::DirectCall || syntax == CallKind::MethodCall ||
       syntax == CallKind::Attribute) &&
      session.getListener()) {
    llvm::SmallVector<DeclNode *, 4> remaining;
    for (const CandidateEntry &candidate : candidates)
      remaining.push_back(candidate.decl);
    notifyNamedReference(session, baseName, remaining, node, loc);
  }
  if (candidates.size() != 1) {
    if (report)
      reportAmbiguousCall(session, loc, range, baseName, candidates);
    return {};
  }

  CandidateEntry &winner = candidates.front();
  if (watch)
    watch->stop();
  // The entry's address stays while others are added (a StringMap entry is
  // never moved), so the callee can be put there once it is built.
  ParserSession::ResolvedConstruction *remembered = nullptr;
  if (memoised && watch->quiet() &&
      winner.binding.implicitCopies.empty() &&
      getCandidateStatus(winner.binding) == CandidateStatus::Viable) {
    remembered = &remember();
    *remembered = {winner.decl, winner.binding.paramValues, {}};
    if (literalShaped && winner.decl == literalConstructor &&
        winner.binding.unprovenConstraints.empty() &&
        winner.binding.paramValues ==
            ParameterExprArrayAttr::get(session.getContext(), literalValues))
      session.literalConstructions
          .try_emplace_with_hash(literalKey, literalHash)
          .first->second = winner.decl;
    if (conversionShaped &&
        passesLiteralValues(winner.decl, convertedLiteral) &&
        winner.binding.paramValues ==
            ParameterExprArrayAttr::get(session.getContext(),
                                        convertedLiteral.getParams()))
      session.literalConstructions
          .try_emplace_with_hash(conversionKey, conversionHash)
          .first->second = winner.decl;
  }
  return finishResolution(winner, operands, emitDiagnostics, emitter,
                          probeOnly, copiesMade, loc, range,
                          remembered ? &remembered->callee : nullptr);
}

mlir::Attribute OverloadSet::finishResolution(
    CandidateEntry &winner, CallOperands &operands, bool emitDiagnostics,
    ExprEmitter &emitter, bool probeOnly, bool copiesMade, llvm::SMLoc loc,
    LocRange range, mlir::Attribute *knownCallee) {
  ParserSession &session = emitter.getSession();
  if (operands.hasSelfOperand && isStaticFn(winner.decl)) {
    operands.operands.erase(operands.operands.begin());
    operands.hasSelfOperand = false;
  }
  // The callee value is built from the declaration, the parameter values
  // and the site's explicit parameter bindings, evaluating in the scope and
  // with the extensions the binding saw: all of it is what the remembered
  // choice's key holds, so a callee built without a word is the one every
  // call of that key builds. The use check runs once at every call: the
  // pass that follows the implicit copies chooses the callee the first pass
  // checked, and a probe's callee is never called.
  bool checkUse = !probeOnly && !copiesMade;
  mlir::Attribute callee;
  if (knownCallee && *knownCallee) {
    if (checkUse)
      checkCalleeUse(winner.decl, site.contextDecl, *site.parser,
                     unsigned(syntax), site.operands.node);
    callee = *knownCallee;
  } else {
    std::optional<ReportWatch> watch;
    if (knownCallee)
      watch.emplace(session.getContext());
    callee = makeCalleeValue(winner.decl, site, syntax, winner.binding,
                             checkUse);
    if (watch) {
      watch->stop();
      if (callee && watch->quiet())
        *knownCallee = callee;
    }
  }
  LIT::FnOp fn = getFnOp(winner.decl);
  if (emitDiagnostics && callee && syntax == CallKind::ImplicitConvert && fn &&
      fn.getImplicitConversion() == LIT::ImplicitConversionKind::deprecated)
    reportDeprecatedConversion(session, operands, loc, range, winner.decl);
  // The second pass binds the copies, which are owned: should it still ask
  // for copies, the callee is taken as it stands rather than copying again.
  if (!callee || probeOnly || copiesMade ||
      winner.binding.implicitCopies.empty())
    return callee;
  auto typed = llvm::dyn_cast<mlir::TypedAttr>(callee);
  auto generator = typed ? llvm::dyn_cast<GeneratorType>(stripSugarFromParamType(
                               typed.getType(), /*aliasesOnly=*/false))
                         : GeneratorType();
  if (generator && generator.isFuncLiteralGenerator())
    generator = llvm::dyn_cast<GeneratorType>(
        generator.getFuncLiteralSymbolConstant().getType());
  auto funcType = generator ? llvm::dyn_cast<FuncType>(generator.getResultType())
                            : FuncType();
  if (!funcType ||
      !emitImplicitCopies(winner.binding.implicitCopies, funcType, operands,
                          emitter))
    return {};
  return resolveCallImpl(operands, emitDiagnostics, emitter,
                         /*probeOnly=*/false, /*copiesMade=*/true);
}

void OverloadSet::reportNoMatchingCandidate(
    CallOperands &operands, llvm::MutableArrayRef<CandidateEntry> candidates,
    llvm::SMLoc loc, LocRange range) {
  ParserSession &session = *site.parser;
  const CallOperand *only =
      operands.operands.size() == 1 && !operands.operands.front().keyword
          ? &operands.operands.front()
          : nullptr;
  mlir::Type operandType = only ? only->value.getTypeInfo() : mlir::Type();
  if (!candidates.empty() && baseName == "__init__" && constructedType &&
      operandType) {
    if (syntax == CallKind::TypeCall &&
        typesAreEquivalent(operandType, constructedType) &&
        llvm::isa_and_nonnull<CallExpr>(site.operands.node)) {
      ParserDiagnostic diagnostic = session.emitError(loc, "cannot construct ");
      diagnostic.appendType(constructedType);
      diagnostic << " with itself, you can remove the constructor call"
                 << range;
      if (only->node)
        diagnostic << only->node->getSourceRange();
      auto *call = llvm::cast<CallExpr>(site.operands.node);
      if (const ASTNode *calleeNode = call->callee)
        diagnostic.addFixIt(
            FixIt::createRemoval(calleeNode->getSourceRange()));
      return;
    }
    if (syntax == CallKind::ImplicitConvert) {
      ParserDiagnostic diagnostic =
          session.emitError(loc, "cannot implicitly convert ");
      if (operandType == getMetaTypeOfType(constructedType)) {
        diagnostic.appendType(constructedType);
        diagnostic << " type as a value to an instance of ";
        diagnostic.appendType(constructedType);
        diagnostic << "; did you mean to instantiate ";
        diagnostic.appendType(constructedType);
        diagnostic << "?";
      } else {
        bool closure = isClosureMeetingFunctionType(operandType,
                                                    constructedType, session);
        appendClosureOrType(diagnostic, operandType, closure);
        diagnostic << " value to ";
        appendFunctionOrType(diagnostic, constructedType, closure);
      }
      diagnostic << range << range;
      noteRuntimeTraitValue(diagnostic, operandType, constructedType, loc,
                            /*argument=*/false, session);
      return;
    }
  }
  reportNoMatch(session, loc, range, baseName, syntax, candidates);
}

void OverloadSet::reportDeprecatedConversion(ParserSession &session,
                                             CallOperands &operands,
                                             llvm::SMLoc loc, LocRange range,
                                             DeclNode *constructor) {
  ParserDiagnostic diagnostic =
      session.emitWarning(loc, "deprecated implicit conversion from ");
  if (!operands.operands.empty())
    diagnostic.appendType(operands.operands.front().value.getTypeInfo());
  diagnostic << " to ";
  diagnostic.appendType(constructedType);
  diagnostic << range;
  std::string identifier = printTypeAsIdentifier(constructedType, &session);
  diagnostic.attachNote(loc) << "call '" << identifier << "(...)' explicitly";
  diagnostic.addFixIt(
      FixIt::createTextInsertion(range.getBegin(), identifier + "("));
  diagnostic.addFixIt(
      FixIt::createPostTokenInsertion(range.getEnd(), ")", session));
  diagnostic.attachNote(constructor->getLoc()) << "implicit constructor for ";
  diagnostic.appendType(constructedType);
  diagnostic << " declared here";
}

void OverloadSet::dump() const {
  llvm::raw_ostream &os = llvm::errs();
  os << "OverloadSet{ " << baseName << " base name, " << " functions:\n";
  for (DeclNode *decl : functions) {
    os << '\t';
    if (mlir::Operation *op = decl ? decl->getOp() : nullptr)
      op->print(os, mlir::OpPrintingFlags().skipRegions());
    else if (mlir::Attribute value = decl ? decl->getValue() : nullptr)
      os << value;
    else
      os << "<no declaration>";
    os << '\n';
  }
  if (!site.operands.operands.empty()) {
    os << "param bindings: ";
    site.operands.print(os);
    os << '\n';
  } else {
    os << "no bound params, ";
  }
  os << getCallKindName(syntax) << " call syntax";
  if (erroneous)
    os << ", <ERRONEOUS>";
  os << "\n}\n";
}
