//===- ArgumentOrigins.cpp - One call's accesses to memory, by origin -----===//
//
// Origins are compared by identity: the origin builders normalise, so one
// origin expression is one attribute. A field origin also counts as an
// access to the storage it is a field of, which is what makes a field and
// its whole conflict while two distinct fields do not.
//
// One origin attribute may still name several variables: the synthesised
// temporaries of a function all share one name. When the passed reference
// is rooted in a `lit.var.decl` whose origin its own origin names, the
// access is entered for that declaration, so the temporary holding a
// literal argument and the one the call's result is made in are two
// locations. Origins embedded in a value's type cannot be traced to their
// variable; they conflict with every access of the same origin.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/calls/ArgumentOrigins.h"

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/lit/LITOwnership.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/conformance/Conformance.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/signatures/Signatures.h"
#include "ZADO/frontend/session/ParserDiagnostic.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/types/TypeClassification.h"
#include "ZADO/frontend/printing/SourcePrinter.h"

using namespace V::ZADO;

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

/// The storage \p origin is part of: its field bases followed to the
/// whole, without sugar and mutability casts.
static mlir::TypedAttr getRootOrigin(mlir::TypedAttr origin) {
  for (;;) {
    origin = LIT::stripOriginCasts(desugar(origin));
    auto field = llvm::dyn_cast_or_null<LIT::OriginFieldAttr>(origin);
    if (!field)
      return origin;
    origin = field.getBase();
  }
}

/// Whether \p origin, without casts, is \p own or one of its members.
static bool isMemberOfOrigin(mlir::TypedAttr own, mlir::TypedAttr origin) {
  own = LIT::stripOriginCasts(desugar(own));
  if (auto unionAttr = llvm::dyn_cast_or_null<LIT::OriginUnionAttr>(own))
    return llvm::any_of(unionAttr.getOperands(), [&](mlir::TypedAttr member) {
      return isMemberOfOrigin(member, origin);
    });
  return own && own == LIT::stripOriginCasts(desugar(origin));
}

/// The local variable whose storage \p origin names: \p value is a
/// reference rooted in a `lit.var.decl` (through rebinds, `lit.ref.immut`
/// and field projections), \p origin is (a member of) the reference's own
/// origin, and it is the variable's origin or a field of it. Null when any
/// of that does not hold, for instance for an origin embedded in the
/// referenced type, which may name another variable of the same name.
static mlir::Operation *getNamedDeclaration(mlir::Value value,
                                            mlir::TypedAttr origin) {
  auto ref = value ? llvm::dyn_cast<LIT::RefType>(value.getType())
                   : LIT::RefType();
  if (!ref || !isMemberOfOrigin(ref.getOrigin(), origin))
    return nullptr;
  mlir::Value root = LIT::getRefBaseValue(value);
  auto decl = root ? root.getDefiningOp<LIT::VarDeclOp>() : LIT::VarDeclOp();
  if (!decl)
    return nullptr;
  auto declared = llvm::cast<LIT::RefType>(decl.getResult().getType());
  if (getRootOrigin(origin) != getRootOrigin(declared.getOrigin()))
    return nullptr;
  return decl;
}

/// The source keyword of an argument convention.
static llvm::StringRef getConventionSourceKeyword(uint32_t convention) {
  static const char *const keywords[] = {"read", "read", "var", "var",
                                         "deinit", "mut", "ref", "ref",
                                         "out", "out"};
  return convention < std::size(keywords) ? keywords[convention] : "read";
}

ArgumentOriginTracker::ArgumentOriginTracker(
    ExprEmitter &emitter, const UValue &callee, CallKind callKind,
    const ASTNode *callNode, llvm::ArrayRef<BoundArgument> arguments,
    bool nestedCheckingDisabled)
    : emitter(emitter), callee(callee), callKind(callKind), callNode(callNode),
      arguments(arguments), owner(emitter.getOwner()),
      nestedCheckingDisabled(nestedCheckingDisabled) {}

/// The origins through which a variadic list or pack passed as \p value
/// reaches its elements and nothing else. Every list and pack type holds
/// its element references with its second parameter, an origin of mutable
/// type even where the callee only reads the elements. An origin that the
/// element types or the list's own reference reach as well is left out:
/// that access keeps the mutability its own type gives it.
static llvm::SmallVector<mlir::TypedAttr, 3>
getElementOnlyOrigins(llvm::DenseSet<const void *> &excluded,
                      mlir::Value value, uint32_t convention) {
  mlir::Type listType =
      LIT::getValueTypeForConvention(value.getType(), convention);
  llvm::ArrayRef<mlir::TypedAttr> params = getGeneratorOrStructInfo(listType);
  if (params.size() < 2 || !params[1])
    return {};
  llvm::SmallVector<mlir::TypedAttr, 3> elements =
      LIT::collectReachableAttrs(excluded, {}, {params[1]});
  if (elements.empty())
    return elements;
  llvm::SmallVector<mlir::TypedAttr, 8> others;
  for (auto [position, param] : llvm::enumerate(params))
    if (position != 1 && param)
      others.push_back(param);
  if (auto ref = llvm::dyn_cast<LIT::RefType>(value.getType()))
    others.push_back(ref.getOrigin());
  llvm::SmallVector<mlir::TypedAttr, 3> elsewhere =
      LIT::collectReachableAttrs(excluded, {}, others);
  llvm::erase_if(elements, [&](mlir::TypedAttr origin) {
    return llvm::is_contained(elsewhere, origin);
  });
  return elements;
}

void ArgumentOriginTracker::recordArgument(uint32_t index, mlir::Value value,
                                           uint32_t convention,
                                           bool readsElements) {
  if (!value)
    return;
  if (auto rebind = value.getDefiningOp<RebindOp>())
    value = rebind->getOperand(0);
  bool isSlot = convention == uint32_t(ArgConvention::byref_result) ||
                convention == uint32_t(ArgConvention::byref_error);
  if (!isSlot && !nestedCheckingDisabled) {
    llvm::DenseSet<const void *> &excluded =
        emitter.getSession().originFreeElements;
    // A callee that only reads a list's or pack's elements only reads the
    // storage they are in, so the same variable may also be passed to
    // another argument that reads it.
    llvm::SmallVector<mlir::TypedAttr, 3> readElements;
    if (readsElements)
      readElements = getElementOnlyOrigins(excluded, value, convention);
    for (mlir::TypedAttr origin :
         LIT::collectReachableAttrs(excluded, {value.getType()}))
      recordAccess(value, convention, index, origin, origin.getType(),
                   llvm::is_contained(readElements, origin));
    return;
  }
  if (LIT::passesValue(convention))
    return;
  if (auto ref = llvm::dyn_cast<LIT::RefType>(value.getType()))
    recordOrigin(value, convention, index, ref.getOrigin(),
                 ref.getOrigin().getType());
}

void ArgumentOriginTracker::insert(const OriginAccessEntry &entry) {
  accesses.try_emplace({entry.origin, entry.declaration}, entry);
  if (entry.declaration)
    declarationsOf[entry.origin].push_back(entry.declaration);
}

/// Whether the variable \p declaration is declared after \p producer made
/// its value, in the same block: an origin in that value's type cannot
/// name the variable (temporaries of one nesting depth share one name).
static bool isDeclaredAfter(mlir::Operation *declaration,
                            mlir::Operation *producer) {
  if (!declaration || !producer)
    return false;
  // A variable's value does not refer to the variable itself.
  if (declaration == producer)
    return true;
  return declaration->getBlock() == producer->getBlock() &&
         producer->isBeforeInBlock(declaration);
}

llvm::SmallVector<OriginAccessEntry *, 2>
ArgumentOriginTracker::findAccesses(mlir::Attribute origin,
                                    mlir::Operation *declaration,
                                    mlir::Operation *producer) {
  llvm::SmallVector<OriginAccessEntry *, 2> found;
  auto add = [&](mlir::Operation *decl) {
    auto it = accesses.find({origin, decl});
    if (it != accesses.end())
      found.push_back(&it->second);
  };
  add(declaration);
  if (declaration) {
    auto typed = accesses.find({origin, nullptr});
    if (typed != accesses.end() &&
        !isDeclaredAfter(declaration, typed->second.producer))
      found.push_back(&typed->second);
    return found;
  }
  auto known = declarationsOf.find(origin);
  if (known != declarationsOf.end())
    for (mlir::Operation *decl : known->second)
      if (!isDeclaredAfter(decl, producer))
        add(decl);
  return found;
}

void ArgumentOriginTracker::recordOrigin(mlir::Value value,
                                         uint32_t convention,
                                         std::optional<uint32_t> index,
                                         mlir::TypedAttr origin,
                                         mlir::Type type) {
  recordAccess(value, convention, index, origin, type, /*onlyReads=*/false);
}

void ArgumentOriginTracker::recordAccess(mlir::Value value,
                                         uint32_t convention,
                                         std::optional<uint32_t> index,
                                         mlir::TypedAttr origin,
                                         mlir::Type type, bool onlyReads) {
  if (!origin)
    return;
  origin = desugar(origin);
  if (auto unionAttr = llvm::dyn_cast<LIT::OriginUnionAttr>(origin)) {
    for (mlir::TypedAttr member : unionAttr.getOperands())
      recordAccess(value, convention, index, member, type, onlyReads);
    return;
  }
  if (!index) {
    untracked = true;
    return;
  }
  bool readOnly = onlyReads || LIT::originHasMutability(origin, false);
  origin = stripMutCast(origin);
  mlir::TypedAttr bare = desugar(origin);
  if (llvm::isa<LIT::AnyOriginAttr, ParamIndexRefAttr>(bare)) {
    untracked = true;
    return;
  }
  mlir::Operation *declaration = getNamedDeclaration(value, origin);
  // What made the value whose type holds the origin: the variable it is
  // read from, else its defining operation.
  mlir::Operation *producer = nullptr;
  if (!declaration && value) {
    mlir::Value root = llvm::isa<LIT::RefType>(value.getType())
                           ? LIT::getRefBaseValue(value)
                           : mlir::Value();
    if (auto decl = root ? root.getDefiningOp<LIT::VarDeclOp>()
                         : LIT::VarDeclOp())
      producer = decl;
    else
      producer = value.getDefiningOp();
  }

  // Another access of the storage conflicts unless both only read.
  llvm::SmallVector<OriginAccessEntry *, 2> same =
      findAccesses(origin, declaration, producer);
  // One argument naming an origin twice (its type holding it in several
  // places) does not alias itself.
  for (OriginAccessEntry *existing : same)
    if (!(existing->readOnly && readOnly) &&
        existing->argumentIndex != index) {
      reportAliasingConflict(value, convention, *index, origin, readOnly,
                             *existing);
      return;
    }
  if (!same.empty() && same.front()->declaration == declaration)
    same.front()->direct = true;
  else
    insert({origin, declaration, type, index, readOnly, true, producer});

  // The storage this origin is a field of is accessed too.
  for (mlir::TypedAttr current = origin;;) {
    auto field = llvm::dyn_cast<LIT::OriginFieldAttr>(desugar(current));
    if (!field)
      return;
    mlir::TypedAttr base = field.getBase();
    llvm::SmallVector<OriginAccessEntry *, 2> enclosing =
        findAccesses(base, declaration, producer);
    for (OriginAccessEntry *parent : enclosing) {
      bool conflicts = readOnly ? parent->direct && !parent->readOnly
                                : parent->direct;
      if (conflicts) {
        reportAliasingConflict(value, convention, *index, origin, readOnly,
                               *parent);
        return;
      }
    }
    if (!enclosing.empty() && enclosing.front()->declaration == declaration) {
      if (!readOnly)
        enclosing.front()->readOnly = false;
    } else {
      insert({base, declaration, type, index, readOnly, false, producer});
    }
    current = base;
  }
}

/// The `lit.fn` a callee constant names, or null.
static LIT::FnOp getCalleeFn(ParserSession &session, const UValue &callee) {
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

bool ArgumentOriginTracker::isCallerFrameOrigin(mlir::TypedAttr origin) const {
  origin = desugar(origin);
  if (isFrameIndependentOrigin(origin))
    return false;
  if (llvm::isa<LIT::OriginSetUnionAttr>(origin))
    return true;
  if (auto ref = llvm::dyn_cast<ParamDeclRefAttr>(origin))
    if (isDeclaredByEnclosingDecl(owner, ref.getName()))
      return false;
  return true;
}

bool ArgumentOriginTracker::touchesLocalOrigins() const {
  if (untracked)
    return true;
  // A function bound as a compile-time parameter of the callee may capture
  // locals of the caller: the instance then takes a pointer to them.
  if (callee.is(UValue::Param) && callee.getAttr()) {
    for (mlir::TypedAttr origin :
         LIT::collectReachableAttrs(emitter.getSession().originFreeElements,
                                    {}, {callee.getAttr()}))
      if (isCallerFrameOrigin(origin))
        return true;
  }
  for (const auto &[key, entry] : accesses)
    if (isCallerFrameOrigin(entry.origin))
      return true;
  return false;
}
