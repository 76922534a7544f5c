//===- OverloadResolution.cpp - Choosing among the candidates of a call ----===//
//
// Ranking compares each candidate only with the one kept last, so the order
// of the overloads can decide between candidates that are not comparable;
// the failures of candidates that lose are dropped, never reported on their
// own.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/OverloadResolution.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/frontend/DeclResolver.h"
#include "ZADO/frontend/ExprEmitter.h"
#include "ZADO/frontend/ParserSession.h"

#include "mlir/IR/Operation.h"
#include "llvm/Support/raw_ostream.h"

using namespace V;
using namespace V::ZADO;

// Ranks the candidates of a call, reduces them to the best ones and words the errors for calls
// that match none or several. Each candidate carries a binding with its costs, parameter values,
// unproven constraints and possibly a failure. getCandidateStatus turns that into a status,
// isBetterCandidate orders two bindings, and selectBestCandidates uses both to shrink the list in
// place. The report functions merge the stored failures into a single diagnostic; a failure that
// is never merged is silenced when its binding is destroyed.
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

// The text completes messages such as "no matching function in initialization". The callee's name
// appears only in the default form, as in "call to 'f'".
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

// Counts as zero when there are no parameter values or when the attribute is not an array of them.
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
  // Unproven constraints are tested before the failure, so a binding that has both is not reported
  // as NotViable. With parameter values it can be deferred; without them nothing can be concluded
  // yet.
  if (!binding.unprovenConstraints.empty())
    return binding.paramValues ? CandidateStatus::Deferrable
                               : CandidateStatus::Inconclusive;
  return binding.failure ? CandidateStatus::NotViable
                         : CandidateStatus::Viable;
}

// Compares one criterion at a time, and the first difference decides. A candidate with conversion
// cost 0 that uses variadics beats one with cost 2 that doesn't, because conversions are compared
// first. If neither argument order returns true, the two candidates tie.
bool V::ZADO::isBetterCandidate(const CandidateBinding &a,
                                const CandidateBinding &b) {
  if (a.conversionCost != b.conversionCost)
    return a.conversionCost < b.conversionCost;
  // False sorts before true, so the candidate that does not use variadics wins.
  if (a.usesVariadic != b.usesVariadic)
    return a.usesVariadic < b.usesVariadic;
  if (a.referenceCost != b.referenceCost)
    return a.referenceCost < b.referenceCost;
  // Without parameter values on b, a cannot win on their number. Otherwise fewer is better: 1
  // value beats 2.
  if (!b.paramValues)
    return false;
  return a.getNumParamValues() < b.getNumParamValues();
}

static LIT::FnOp getFnOp(DeclNode *decl) {
  return decl ? llvm::dyn_cast_or_null<LIT::FnOp>(decl->getOp())
              : LIT::FnOp();
}

// A node that stands for neither an operation nor a value, such as a placeholder, is not a
// callable choice. It also rules out null, which reportAmbiguousCall relies on when it reads each
// candidate's location.
static bool holdsDeclaration(DeclNode *decl) {
  return decl && (decl->getOp() || decl->getValue());
}

// Replaces the list with the best usable candidates and returns whether one of those kept is
// Deferrable. More than one entry left means a tie, which the caller has to treat as ambiguous.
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
    // Skipped candidates leave best unchanged. If the first usable entry holds no declaration it
    // is not kept, yet its binding stays the yardstick until another entry is kept.
    if (isBetterCandidate(*best, it->binding) || !holdsDeclaration(it->decl))
      continue;
    // A strictly better candidate discards everything kept so far. The flags return to true as
    // well, because they describe only the kept entries.
    if (isBetterCandidate(it->binding, *best)) {
      clearKept();
      staticOnly = conversionOnly = true;
    }
    LIT::FnOp fn = getFnOp(it->decl);
    bool isStatic = fn && fn.getIsStatic();
    bool isConversion =
        fn && fn.getImplicitConversion() != LIT::ImplicitConversionKind::none;
    // Once a non-static function has been kept, static ones at the same rank are dropped, and
    // likewise implicit conversions once a non-conversion has been kept. After a reset both flags
    // are true, so a candidate that has just emptied the list is not skipped here.
    if ((isStatic && !staticOnly) || (isConversion && !conversionOnly))
      continue;
    // The first non-static candidate removes the static ones kept before it, so it wins whichever
    // came first. The next test does the same for functions that are not implicit conversions.
    if (!isStatic && staticOnly) {
      clearKept();
      staticOnly = false;
    }
    if (!isConversion && conversionOnly) {
      clearKept();
      conversionOnly = false;
    }
    // Read the status before the move below, which takes the binding out of the entry.
    anyDeferrable |=
        getCandidateStatus(it->binding) == CandidateStatus::Deferrable;
    kept.push_back(std::move(*it));
    // Clearing or growing kept can leave the old pointer dangling, so it is set again after each
    // insertion. Between a clear and this line, best is not read.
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
  // The cost counts two per implicit conversion, so a cost of 4 prints as 2 conversions, and a
  // cost below 2 adds no text. The first candidate can speak for all that selectBestCandidates
  // keeps, since a difference in conversion cost would have eliminated one of them.
  uint64_t conversions =
      candidates.empty() ? 0 : candidates.front().binding.conversionCost / 2;
  if (conversions != 0)
    diagnostic << ", each candidate requires " << conversions
               << " implicit conversion" << (conversions == 1 ? "" : "s")
               << ", disambiguate with an explicit cast";
  for (const CandidateEntry &candidate : candidates)
    diagnostic.attachNote(candidate.decl->getLoc())
        << "candidate declared here";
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
    // A candidate without a failure location clears the flag for good, as does one whose location
    // differs from the first found. The error then falls back to the call's own location.
    sameLocation &= failureLoc && failureLoc == at;
  }
  std::string context = getCallContextText(kind, baseName);
  auto emitAt = [&](const llvm::Twine &text) {
    return sameLocation && at ? session.emitError(mlir::Location(at), text)
                              : session.emitError(loc, text);
  };
  // With one candidate its reason goes straight into the main error, as in "invalid call to 'f': "
  // followed by the failure's text. With several, each reason goes into its own note instead.
  if (candidates.size() == 1) {
    CandidateEntry &candidate = candidates.front();
    ParserDiagnostic diagnostic = emitAt("invalid " + context + ": ");
    diagnostic << range;
    if (candidate.binding.failure) {
      candidate.binding.failure->mergeInto(diagnostic);
      // The text is now part of the diagnostic. Dropping the failure here leaves the binding's
      // destructor nothing to deactivate.
      candidate.binding.failure.reset();
    }
    diagnostic.attachNote(candidate.decl->getLoc()) << "function declared here";
    return;
  }
  ParserDiagnostic diagnostic = emitAt("no matching " +
                                       getCallSyntaxNoun(kind) + " in " +
                                       context);
  diagnostic << range;
  for (CandidateEntry &candidate : candidates) {
    diagnostic.attachNote(candidate.decl->getLoc())
        << "candidate not viable: ";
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

mlir::Attribute OverloadSet::resolveCall(CallOperands &operands,
                                         bool emitDiagnostics,
                                         ExprEmitter &emitter, bool) {
  // Candidate binding is not built yet: say so once per session.
  ParserSession &session = emitter.getSession();
  // The session's note is tested last, so a silent attempt or an erroneous set does not use up the
  // single report. The result is null whether or not an error was emitted.
  if (emitDiagnostics && !erroneous && session.noteMissingOverloadResolution())
    session.emitError(operands.getLoc(), "internal error: this build of zelk "
                                         "cannot resolve calls yet");
  return {};
}

void OverloadSet::dump() const {
  llvm::raw_ostream &os = llvm::errs();
  os << "OverloadSet{ " << baseName << " base name, " << " functions:\n";
  for (DeclNode *decl : functions) {
    os << '\t';
    // Regions are skipped so that only the operation's header is printed, not the function's body.
    // A null declaration is accepted and printed as a marker.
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
