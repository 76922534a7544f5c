//===- Captures.cpp - Values a nested function captures --------------------===//
//
// A nested function that uses a value of a function around it captures the
// value, by the convention its capture list (or the list's default) names.
// Resolving a capture computes, right before the nested function, the value
// the closure will hold, and declares the name inside the nested function
// so that its body refers to that value. A function nested two levels deep
// makes the function between capture the value first.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/closures/ClosureSynthesis.h"

#include "ZADO/dialects/debuginfo/DebugInfoBuilder.h"
#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/EmitterOps.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/emit/LValue.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/parse/SignatureSyntax.h"
#include "ZADO/frontend/session/ParserSession.h"

#include "mlir/IR/Builders.h"
#include "llvm/ADT/ScopeExit.h"

using namespace V;
using namespace V::ZADO;

//===----------------------------------------------------------------------===//
// The capture table
//===----------------------------------------------------------------------===//

bool ClosureBuilder::hasCapture(DeclNode *fn, mlir::StringAttr name) const {
  auto it = state->captures.find(fn);
  return it != state->captures.end() && it->second.count(name);
}

void ClosureBuilder::recordCapture(DeclNode *fn, DeclNode *source,
                                   const CaptureRecord &record) {
  state->captures[fn].insert({record.name, record});
}

llvm::SmallVector<CaptureRecord>
ClosureBuilder::getCaptures(DeclNode *fn) const {
  llvm::SmallVector<CaptureRecord> records;
  auto it = state->captures.find(fn);
  if (it != state->captures.end())
    for (auto &entry : it->second)
      records.push_back(entry.second);
  return records;
}

void ClosureBuilder::setDefaultCaptureConvention(DeclNode *fn,
                                                 CaptureConvention convention) {
  state->defaultConventions[fn] = convention;
}

CaptureConvention
ClosureBuilder::getDefaultCaptureConvention(DeclNode *fn) const {
  auto it = state->defaultConventions.find(fn);
  return it == state->defaultConventions.end() ? CaptureConvention::Unspecified
                                               : it->second;
}

//===----------------------------------------------------------------------===//
// Resolution
//===----------------------------------------------------------------------===//

/// The declaration of \p name in the member table of \p scope alone:
/// (null, true) when there is none, (null, false) after the ambiguity
/// error.
static std::pair<DeclNode *, bool> lookupCaptureSource(ParserSession &session,
                                                       mlir::StringAttr name,
                                                       DeclNode *scope,
                                                       llvm::SMLoc loc) {
  llvm::ArrayRef<DeclNode *> members = scope->lookupMember(name);
  if (members.empty())
    return {nullptr, true};
  if (members.size() == 1)
    return {members.front(), true};
  session.emitError(loc, "ambiguous captured value: '" + name.getValue() + "'");
  return {nullptr, false};
}

/// The nearest declaration above \p decl (excluded) that holds a function.
static DeclNode *findParentFnDecl(DeclNode *decl) {
  for (DeclNode *node = decl->getParent(); node; node = node->getParent())
    if (llvm::isa_and_nonnull<LIT::FnOp>(node->getOp()))
      return node;
  return nullptr;
}

/// A capture by `mut`, `read` or `ref` of \p value: the reference as the
/// closure holds it, or the empty value after a report.
static UValue applyReferenceCaptureConvention(ParserSession &session,
                                              llvm::SMLoc loc,
                                              mlir::StringAttr name,
                                              mlir::OpBuilder &builder,
                                              mlir::Location irLoc,
                                              const UValue &value,
                                              bool wantMutable, bool isRef) {
  mlir::Value reference = value.getMemoryValueOrNull();
  auto refType = reference ? llvm::dyn_cast<LIT::RefType>(reference.getType())
                           : LIT::RefType();
  auto registerError = [&](llvm::StringRef convention) {
    session.emitError(loc, "register passible value '" + name.getValue() +
                               "' can not be captured by " + convention +
                               ". Do you mean 'read'?");
    return UValue();
  };
  if (!refType) {
    if (isRef)
      return registerError("'ref'");
    if (wantMutable)
      return registerError("'mut'");
    mlir::Value held = value.getRegisterValueOrNull();
    return held ? UValue::ssa(UValue::BorrowedRegister, held) : UValue();
  }
  if (isRef)
    return UValue::fromSSAValue(reference);
  switch (refType.getMutabilityKind()) {
  case 0: // mutable
    if (wantMutable)
      return UValue::fromSSAValue(reference);
    return UValue::fromSSAValue(
        LIT::RefImmutOp::create(builder, irLoc, reference));
  case 1: // immutable
    if (!wantMutable)
      return UValue::fromSSAValue(reference);
    session.emitError(loc, "Cannot capture " + name.getValue() +
                               " by mut because it could be immutable");
    return {};
  default:
    if (wantMutable)
      return registerError("'mut'");
    return UValue::fromSSAValue(reference);
  }
}

/// The type a capture of \p value holds: the referent of a reference.
static mlir::Type getCapturedValueType(const UValue &value) {
  mlir::Type type = value.getTypeInfo();
  return type;
}

/// The declaration \p name denotes for a capture by the nested function
/// \p fn, whose enclosing function is \p outer. The scopes between them,
/// \p outer included, hold its values; beyond it, a nested \p outer must
/// capture the value itself first. Null after a report.
static DeclNode *findCapturedDecl(ClosureBuilder &closures, DeclNode *fn,
                                  DeclNode *outer, llvm::SMLoc loc,
                                  mlir::StringAttr name) {
  ParserSession &session = closures.getSession();
  DeclNode *source = nullptr;
  for (DeclNode *scope = fn->getParent(); scope; scope = scope->getParent()) {
    auto [found, ok] = lookupCaptureSource(session, name, scope, loc);
    if (!ok)
      return nullptr;
    if (found) {
      source = found;
      break;
    }
    if (scope == outer)
      break;
  }
  auto outerOp = llvm::cast<LIT::FnOp>(outer->getOp());
  bool outerNested = outerOp->getParentOfType<LIT::FnOp>() &&
                     !outerOp.getParamDeclAttr() &&
                     !outerOp.getFuncTypeGenerator().getFuncType().hasFlag(
                         FuncTypeFlags::Capturing);
  if (!source && outerNested) {
    CaptureConvention outerDefault =
        closures.getDefaultCaptureConvention(outer);
    if (outerDefault == CaptureConvention::Unspecified) {
      session.emitError(loc,
                        "Could not infer capture convention of the captured "
                        "value " +
                            name.getValue());
      return nullptr;
    }
    mlir::OpBuilder builder(outerOp);
    ExprEmitter outerEmitter(outer->getParent(), builder);
    source =
        closures.resolveCapture(outer, loc, name, outerDefault, outerEmitter);
    if (!source)
      return nullptr;
  }
  if (!source) {
    for (DeclNode *scope = outer->getParent(); scope && !source;
         scope = scope->getParent()) {
      auto [found, ok] = lookupCaptureSource(session, name, scope, loc);
      if (!ok)
        return nullptr;
      source = found;
    }
  }
  if (!source) {
    session.emitError(loc, "reference to an unknown value: " + name.getValue());
    return nullptr;
  }

  if (!source->getOp() && source->getValue() && !source->getSSAValue()) {
    session.emitError(loc, "value " + name.getValue() +
                               " is a parameter and does not need a capture "
                               "convention");
    return nullptr;
  }
  return source;
}

/// Where what a capture computes goes for the nested function \p fnOp: at
/// its location, scoped by \p outerScope, the subprogram of the enclosing
/// function, not by the nested function's.
static mlir::Location getCaptureLoc(LIT::FnOp fnOp,
                                    DebugInfo::DISubprogramAttr outerScope) {
  mlir::Location irLoc = fnOp.getLoc();
  mlir::FileLineColRange position = DebugInfo::findFileLineColLoc(irLoc);
  if (!position)
    return irLoc;
  return outerScope ? mlir::Location(mlir::FusedLoc::get(
                          fnOp.getContext(), {position}, outerScope))
                    : mlir::Location(position);
}

/// The value of \p source as a capture reads it; empty when \p source is
/// no run-time value.
static UValue readCaptureSource(mlir::OpBuilder &builder, mlir::Location irLoc,
                                DeclNode *source) {
  if (mlir::Value ssa = source->getSSAValue())
    return UValue::ssa(UValue::Kind(source->getSSAValueKind()), ssa);
  auto var = llvm::dyn_cast_or_null<LIT::VarDeclOp>(source->getOp());
  if (!var)
    return {};
  auto refType = llvm::cast<LIT::RefType>(var.getType());
  if (!llvm::isa<LIT::RefType>(stripSugarFromParamType(refType.getElementType(),
                                                       /*aliasesOnly=*/false)))
    return UValue::ssa(UValue::MutableMemory, var.getResult());
  mlir::Value reference = var.getResult();
  if (var.getKind() == LIT::VarDeclKind::ref)
    reference = LIT::RefLoadOp::create(builder, irLoc, reference);
  return UValue::fromSSAValue(reference);
}

/// A copy of \p value of \p type in a temporary of the enclosing function,
/// made by the type's copy, which need not be implicit; null after a
/// report.
static mlir::Value copyCapturedValue(ParserSession &session,
                                     ExprEmitter &emitter, const ASTNode *site,
                                     const UValue &value, mlir::Type type,
                                     mlir::StringAttr name, llvm::SMLoc loc,
                                     mlir::Location irLoc) {
  // A copy needs a copy constructor; asking for one of a type without it
  // reports the constructor overloads instead of the capture.
  if (!conformsToCopyable(type, loc, session)) {
    session.emitError(loc, "cannot capture " + name.getValue() +
                               " by copy because it is not copyable.");
    return {};
  }
  mlir::Operation *decl =
      emitter.emitVarDecl("anonymous*", type, irLoc, LIT::VarDeclKind::synth);
  if (!decl)
    return {};
  mlir::Value temporary = decl->getResult(0);
  LValue dest = LValue::place(UValue::ssa(UValue::MutableMemory, temporary),
                              ExprContextKind::InCallArgument);
  mlir::Value source = value.getMemoryValueOrNull();
  if (source && !conformsToImplicitlyCopyable(type, loc, session)) {
    CallOperands operands(CallKind::TypeCall, site, std::move(dest));
    operands.addOperand(mlir::StringAttr::get(session.getContext(), "copy"),
                        UValue::ssa(UValue::BorrowedMemory, source), site,
                        PassKind::Keyword);
    if (emitConstructorCall(emitter, type, operands).isEmpty())
      return {};
  } else if (!emitter.copyValue(value, site, dest)) {
    dest.finalize(emitter);
  }
  return temporary;
}

/// The value a closure holds as its own for a capture of \p value by
/// `var` or by move (\p convention): a trivial value in a register, and
/// \p recorded becomes trivial; else a temporary, transferred from an owned
/// value or made by a copy. Empty after a report.
static UValue captureOwnedValue(ParserSession &session, ExprEmitter &emitter,
                                const ASTNode *site, UValue value,
                                mlir::StringAttr name, llvm::SMLoc loc,
                                mlir::Location irLoc,
                                CaptureConvention convention,
                                CaptureConvention &recorded) {
  mlir::Type type = getCapturedValueType(value);
  if (convention == CaptureConvention::Move) {
    if (!conformsToMovable(type, loc, session)) {
      session.emitError(loc, "Cannot capture " + name.getValue() +
                                 " by move because the type is not movable");
      return {};
    }
    if (value.isBorrowed()) {
      session.emitError(loc, "Cannot capture " + name.getValue() +
                                 " by move because the value is read only");
      return {};
    }
    if (mlir::Value memory = value.getMemoryValueOrNull())
      value = UValue::ssa(UValue::OwnedMemory, memory);
  }
  if (isTrivialRegisterPassable(type, loc, session)) {
    mlir::Value loaded = value.isMemory()
                             ? emitter.loadIntoRegister(
                                   value, site, ExprContextKind::InCallArgument)
                             : value.getRegisterValueOrNull();
    if (!loaded)
      return {};
    recorded = CaptureConvention::Trivial;
    return UValue::ssa(UValue::OwnedRegister, loaded);
  }
  mlir::Value temporary =
      value.isOwned() ? emitter.emitAnonymousTemporary(
                            value, site, ExprContextKind::InCallArgument, type)
                      : copyCapturedValue(session, emitter, site, value, type,
                                          name, loc, irLoc);
  if (!temporary)
    return {};
  return UValue::ssa(UValue::OwnedMemory, temporary);
}

DeclNode *ClosureBuilder::resolveCapture(DeclNode *fn, llvm::SMLoc loc,
                                         mlir::StringAttr name,
                                         CaptureConvention convention,
                                         ExprEmitter &emitter,
                                         DeclNode *declScope) {
  if (hasCapture(fn, name)) {
    llvm::ArrayRef<DeclNode *> existing = fn->lookupMember(name);
    return existing.empty() ? nullptr : existing.front();
  }
  auto fnOp = llvm::cast<LIT::FnOp>(fn->getOp());
  DeclNode *outer = findParentFnDecl(fn);
  if (!outer)
    return nullptr;

  // Own declarations need no capture.
  auto [own, ownOk] = lookupCaptureSource(session, name, fn, loc);
  if (!ownOk)
    return nullptr;
  if (own)
    return own;
  DeclNode *source = findCapturedDecl(*this, fn, outer, loc, name);
  if (!source)
    return nullptr;

  mlir::OpBuilder &builder = emitter.getBuilder();
  builder.setInsertionPoint(fnOp);
  // What is emitted here belongs to the enclosing function, and is scoped
  // by its subprogram, not by the nested function's.
  DebugInfo::DISubprogramAttr outerScope =
      DebugInfo::getFunctionSubprogram(outer->getOp());
  mlir::Location irLoc = getCaptureLoc(fnOp, outerScope);
  DebugInfo::DebugInfoBuilder *debugInfo = session.getDebugInfo();
  if (debugInfo)
    debugInfo->pushScope(outerScope);
  llvm::scope_exit popScope([&] {
    if (debugInfo)
      debugInfo->popScope();
  });
  // A function, struct or other declaration is reached by name; only
  // run-time values are captured.
  UValue value = readCaptureSource(builder, irLoc, source);
  if (!value) {
    session.emitError(loc, "cannot capture " + name.getValue() +
                               " because it is not a run-time value");
    return nullptr;
  }

  const ASTNode *site = session.create<SyntheticExpr>(UValue(), LocRange(loc, loc));
  UValue captured;
  CaptureConvention recorded = convention;
  switch (convention) {
  case CaptureConvention::Move:
  case CaptureConvention::Var:
    captured = captureOwnedValue(session, emitter, site, value, name, loc,
                                 irLoc, convention, recorded);
    break;
  case CaptureConvention::Mut:
  case CaptureConvention::Read:
  case CaptureConvention::Ref:
    captured = applyReferenceCaptureConvention(
        session, loc, name, builder, irLoc, value,
        convention == CaptureConvention::Mut,
        convention == CaptureConvention::Ref);
    break;
  default:
    return nullptr;
  }
  if (!captured)
    return nullptr;

  DeclResolver &resolver = session.getDeclResolver();
  DeclNode *decl = resolver.createNamedResolvedDecl(
      nullptr, {}, name.getValue(), loc, declScope ? declScope : fn);
  // The closure receives its own copy as an owned value, but its body may
  // run many times: there the copy is storage the closure keeps and lends,
  // read in place and never consumed.
  UValue::Kind bodyKind = captured.getKind();
  if (bodyKind == UValue::OwnedMemory)
    bodyKind = UValue::BorrowedMemory;
  decl->setSSAValue(captured.getSSAValueOrNull(), bodyKind);
  if (convention == CaptureConvention::Var ||
      convention == CaptureConvention::Move)
    state->ownedCaptures[captured.getSSAValueOrNull()] = {name, loc};
  recordCapture(fn, source, {captured, recorded, name});
  return decl;
}

void ClosureBuilder::noteOwnedCapture(ParserDiagnostic &diagnostic,
                                      const UValue &value) const {
  mlir::Value ssa = value ? value.getSSAValueOrNull() : mlir::Value();
  auto it = ssa ? state->ownedCaptures.find(ssa) : state->ownedCaptures.end();
  if (it == state->ownedCaptures.end())
    return;
  // The closure's call reads its state and never writes it, so the copy
  // it holds stays as it was captured.
  diagnostic.attachNote(it->second.second)
      << "'" << it->second.first.getValue()
      << "' is the closure's own copy, which its body can read but not "
         "change; capture it with 'mut' to change the variable itself";
}

DeclNode *ClosureBuilder::captureImplicitly(DeclNode *fn, mlir::StringAttr name,
                                            llvm::SMLoc loc) {
  CaptureConvention convention = getDefaultCaptureConvention(fn);
  if (convention == CaptureConvention::Unspecified)
    return nullptr;
  auto fnOp = llvm::cast<LIT::FnOp>(fn->getOp());
  mlir::OpBuilder builder(fnOp);
  ExprEmitter emitter(fn->getParent(), builder);
  return resolveCapture(fn, loc, name, convention, emitter);
}
