//===- ArgumentOrigins.cpp - One call's accesses to memory, by origin -----===//
//
// Origins are compared by identity: the origin builders normalise, so one
// origin expression is one attribute. A field origin also counts as an
// access to the storage it is a field of, which is what makes a field and
// its whole conflict while two distinct fields do not.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/ArgumentOrigins.h"

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/AST.h"
#include "ZADO/frontend/Conformance.h"
#include "ZADO/frontend/DeclResolver.h"
#include "ZADO/frontend/ExprEmitter.h"
#include "ZADO/frontend/Signatures.h"
#include "ZADO/frontend/ParserDiagnostic.h"
#include "ZADO/frontend/ParserSession.h"
#include "ZADO/frontend/SourcePrinter.h"

using namespace V::ZADO;

// Collects the origins that one call's arguments reach, reports conflicting accesses and answers
// whether the call may touch the caller's frame. recordArgument finds the origins in a value's
// type and hands them to recordOrigin, which enters each one and its enclosing storage in the
// accesses map and calls reportAliasingConflict on a clash. The arguments share that map, so a new
// access is judged against those recorded before it. touchesLocalOrigins reads the map and the
// untracked flag, so its answer covers only what was recorded by then.
bool V::ZADO::isFrameIndependentOrigin(mlir::Attribute origin) {
  return llvm::isa<LIT::StaticOriginAttr, LIT::OriginFieldAttr,
                   LIT::ComptimeOriginAttr, LIT::IndirectOriginAttr,
                   UnboundAttr>(origin);
}

static mlir::TypedAttr desugar(mlir::TypedAttr value) {
  return stripSugarAttr(value, /*aliasesOnly=*/false);
}

/// \p origin with one mutability cast looked through.
static mlir::TypedAttr stripMutCast(mlir::TypedAttr origin) {
  if (auto cast = llvm::dyn_cast<LIT::OriginMutCastAttr>(origin))
    return cast.getOperand();
  return origin;
}

/// The source keyword of an argument convention.
static llvm::StringRef getConventionSourceKeyword(uint32_t convention) {
  // Indexed by the raw convention value, so the order must match ArgConvention: 5 gives "mut", and
  // 10 or more falls back to "read".
  static const char *const keywords[] = {"read", "read", "var", "var",
                                         "deinit", "mut", "ref", "ref",
                                         "out", "out"};
  return convention < std::size(keywords) ? keywords[convention] : "read";
}

// The tracker keeps a reference to emitter and a view of arguments, so both must outlive it.
// callNode must not be null, as reporting a conflict dereferences it.
ArgumentOriginTracker::ArgumentOriginTracker(
    ExprEmitter &emitter, const UValue &callee, CallKind callKind,
    const ASTNode *callNode, llvm::ArrayRef<BoundArgument> arguments,
    bool nestedCheckingDisabled)
    : emitter(emitter), callee(callee), callKind(callKind), callNode(callNode),
      arguments(arguments), owner(emitter.getOwner()),
      nestedCheckingDisabled(nestedCheckingDisabled) {}

void ArgumentOriginTracker::recordArgument(uint32_t index, mlir::Value value,
                                           uint32_t convention) {
  if (!value)
    return;
  if (auto rebind = value.getDefiningOp<RebindOp>())
    value = rebind->getOperand(0);
  bool isSlot = convention == uint32_t(ArgConvention::byref_result) ||
                convention == uint32_t(ArgConvention::byref_error);
  // Result and error slots, and calls with nested checking disabled, skip this search through the
  // whole type and record at most the reference's own origin below.
  if (!isSlot && !nestedCheckingDisabled) {
    llvm::DenseSet<const void *> excluded;
    for (mlir::TypedAttr origin :
         LIT::collectReachableAttrs(excluded, {value.getType()}))
      recordOrigin(value, convention, index, origin, origin.getType());
    return;
  }
  if (LIT::passesValue(convention))
    return;
  if (auto ref = llvm::dyn_cast<LIT::RefType>(value.getType()))
    recordOrigin(value, convention, index, ref.getOrigin(),
                 ref.getOrigin().getType());
}

// An earlier entry is left untouched, so the caller must merge or reject the new access. The
// returned pointer holds only until the next insertion, which may move the entries.
std::pair<OriginAccessEntry *, bool>
ArgumentOriginTracker::insert(const OriginAccessEntry &entry) {
  auto [it, inserted] = accesses.try_emplace(entry.origin, entry);
  return {&it->second, inserted};
}

void ArgumentOriginTracker::recordOrigin(mlir::Value value,
                                         uint32_t convention,
                                         std::optional<uint32_t> index,
                                         mlir::TypedAttr origin,
                                         mlir::Type type) {
  if (!origin)
    return;
  origin = desugar(origin);
  // Each member gets its own entry, so after a union of a and b, a write to b alone still meets
  // the earlier access.
  if (auto unionAttr = llvm::dyn_cast<LIT::OriginUnionAttr>(origin)) {
    for (mlir::TypedAttr member : unionAttr.getOperands())
      recordOrigin(value, convention, index, member, type);
    return;
  }
  if (!index) {
    untracked = true;
    return;
  }
  // Read before the cast is stripped, since the cast may be what makes the origin immutable.
  // Afterwards both views share one key and differ only in readOnly.
  bool readOnly = LIT::originHasMutability(origin, false);
  origin = stripMutCast(origin);
  mlir::TypedAttr bare = desugar(origin);
  // These get no entry and take no part in the conflict checks; the flag makes touchesLocalOrigins
  // answer true.
  if (llvm::isa<LIT::AnyOriginAttr, ParamIndexRefAttr>(bare)) {
    untracked = true;
    return;
  }

  auto [entry, inserted] = insert({origin, type, index, readOnly, true});
  if (!inserted) {
    // Only two reads may share an origin. Entries made for a field's base count too: after a write
    // to a.x, the entry for a is not readOnly, so passing a itself, even to read, is reported.
    if (!(entry->readOnly && readOnly)) {
      reportAliasingConflict(value, convention, *index, origin, readOnly,
                             *entry);
      return;
    }
    // The entry may come from a field access alone; a later write to a field must see that the
    // whole was passed as well.
    entry->direct = true;
  }
  // The storage this origin is a field of is accessed too.
  for (mlir::TypedAttr current = origin;;) {
    auto field = llvm::dyn_cast<LIT::OriginFieldAttr>(desugar(current));
    if (!field)
      return;
    mlir::TypedAttr base = field.getBase();
    auto [parent, isNew] = insert({base, type, index, readOnly, false});
    if (!isNew) {
      // A base entered only through its fields does not conflict, so a.x and a.y may both be
      // written. Once a itself was passed, writing a.x conflicts, and reading a.x conflicts if a
      // was writable.
      bool conflicts = readOnly ? parent->direct && !parent->readOnly
                                : parent->direct;
      if (conflicts) {
        reportAliasingConflict(value, convention, *index, origin, readOnly,
                               *parent);
        return;
      }
      if (!readOnly)
        parent->readOnly = false;
    }
    current = base;
  }
}

/// The `lit.fn` a callee constant names, or null.
static LIT::FnOp getCalleeFn(ParserSession &session, const UValue &callee) {
  // Only a callee given as a symbol constant can be traced to its function; for others the message
  // says just "call".
  if (!callee.is(UValue::Param))
    return {};
  auto constant =
      llvm::dyn_cast<SymbolConstantAttr>(desugar(callee.getAttr()));
  if (!constant)
    return {};
  return llvm::dyn_cast_or_null<LIT::FnOp>(
      findDeclOpForSymbol(session, constant.getSymbol()));
}

void ArgumentOriginTracker::reportAliasingConflict(
    mlir::Value value, uint32_t convention, uint32_t index,
    mlir::TypedAttr origin, bool readOnly, const OriginAccessEntry &existing) {
  ParserSession &session = emitter.getSession();
  llvm::SMLoc pos = callNode->getLoc();
  ParserDiagnostic diagnostic = session.emitError(pos, "argument of ");
  switch (callKind) {
  case CallKind::ImplicitConvert:
    diagnostic << "implicit conversion ";
    break;
  case CallKind::ImplicitCopy:
    diagnostic << "implicit copy constructor ";
    break;
  case CallKind::ImplicitMove:
    diagnostic << "implicit move constructor ";
    break;
  default:
    if (LIT::FnOp fn = getCalleeFn(session, callee)) {
      uint8_t kind = fn.getSpecialFnKindValue();
      if (kind >= 2 && kind <= 4) {
        auto generator = fn.getFuncTypeGenerator();
        diagnostic.appendType(
            generator ? LIT::getFnResultType(generator.getFuncType())
                      : mlir::Type());
        diagnostic << " initializer ";
      } else {
        diagnostic << "'" << fn.getSourceName().value_or("") << "' ";
      }
    }
    diagnostic << "call ";
    break;
  }
  auto rangeOf = [&](std::optional<uint32_t> argument) {
    // An argument without an index, a bound entry or a node is shown by the range of the whole
    // call.
    if (argument && *argument < arguments.size() && arguments[*argument].node)
      return arguments[*argument].node->getSourceRange();
    return callNode->getSourceRange();
  };
  diagnostic << "allows " << (readOnly ? "reading" : "writing");
  diagnostic << " a memory location previously "
             << (existing.readOnly ? "readable" : "writable") << " through "
             << rangeOf(index) << "another aliased argument"
             << rangeOf(existing.argumentIndex);

  std::string originText = printOriginToString(origin, &session);
  auto ref = llvm::dyn_cast_or_null<LIT::RefType>(
      value ? value.getType() : mlir::Type());
  // True when the value is itself a reference to the existing entry's origin, casts aside. The
  // note then names the convention; otherwise it describes the origin as embedded in the value's
  // type.
  bool ownReference =
      !LIT::passesValue(convention) && ref &&
      LIT::stripOriginCasts(ref.getOrigin()) ==
          LIT::stripOriginCasts(existing.origin);
  if (ownReference) {
    diagnostic.attachNote(pos)
        << "'" << originText << "' value is passed through aliasing '"
        << getConventionSourceKeyword(convention) << "' argument"
        << rangeOf(index);
    return;
  }
  diagnostic.attachNote(pos)
      << "'" << originText
      << "' memory accessed through reference embedded in value of type ";
  diagnostic.appendType(
      value ? LIT::getValueTypeForConvention(value.getType(), convention)
            : mlir::Type());
  if (!emitter.hasIRBuilder())
    return;
  mlir::Block *block = emitter.getBuilder().getInsertionBlock();
  mlir::Operation *parent = block ? block->getParentOp() : nullptr;
  auto fn = parent ? llvm::dyn_cast<LIT::FnOp>(parent) : LIT::FnOp();
  if (!fn && parent)
    fn = parent->getParentOfType<LIT::FnOp>();
  if (fn && fn.isSynthetic())
    diagnostic.attachNote(fn.getLoc())
        << "in synthesized method '" << fn.getSourceName().value_or("") << "'";
}

// Searches outwards from owner, passing over declarations that are neither functions nor structs.
// A null owner gives false.
bool V::ZADO::isDeclaredByEnclosingDecl(DeclNode *owner, mlir::StringAttr name) {
  for (DeclNode *decl = owner; decl; decl = decl->getParent()) {
    mlir::Operation *op = decl->getOp();
    llvm::ArrayRef<ParamDeclAttr> params;
    if (auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(op))
      params = fn.getParamDecls();
    else if (auto structDecl = llvm::dyn_cast_or_null<LIT::StructDeclOp>(op))
      params = structDecl.getParamDecls();
    else
      continue;
    for (ParamDeclAttr param : params)
      if (param.getName() == name)
        return true;
  }
  return false;
}

bool ArgumentOriginTracker::touchesLocalOrigins() const {
  if (untracked)
    return true;
  for (const auto &[key, entry] : accesses) {
    mlir::Attribute origin = desugar(entry.origin);
    // Skipping a field origin loses nothing, because recordOrigin also entered its base, which is
    // judged by its own entry.
    if (isFrameIndependentOrigin(origin))
      continue;
    if (llvm::isa<LIT::OriginSetUnionAttr>(origin))
      return true;
    // A parameter of an enclosing function or struct is bound from outside, so it does not name
    // this frame's memory. A reference to any other name counts as local.
    if (auto ref = llvm::dyn_cast<ParamDeclRefAttr>(origin))
      if (isDeclaredByEnclosingDecl(owner, ref.getName()))
        continue;
    return true;
  }
  return false;
}
