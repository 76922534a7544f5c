//===- ExprEmitter.cpp - Lowering expressions to lit ----------------------===//
//
// The emitter object, checking mode, the entry points that emit a node,
// loads into registers, variables and temporaries, memory origins,
// re-typing and compile-time evaluation.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/emit/ExprEmitter.h"

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/dialects/zado/ZADOTypeInterfaces.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/EmitterOps.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/emit/SemanticServices.h"

using namespace V;
using namespace V::ZADO;

// Emitting mode: the builder is copied, so moving this emitter's insertion point leaves the
// caller's builder where it was. `owner` must not be null, because the session is read through it.
// The context kind stays `NoContext`, so dynamic-value messages carry no suffix until a step sets
// one.
ExprEmitter::ExprEmitter(DeclNode *owner, const mlir::OpBuilder &builder,
                         std::optional<mlir::OpBuilder> secondary)
    : session(&owner->getSession()), builder(builder), hasBuilder(true),
      owner(owner), secondaryBuilder(std::move(secondary)) {}

// Checking mode. The builder member still has to be constructed, so it is made from the session's
// MLIR context with no insertion point. `hasBuilder` is what tells the modes apart, and a step
// that creates operations must test it before it touches `builder`.
ExprEmitter::ExprEmitter(DeclNode *owner, ExprContextKind context,
                         const void *scope)
    : session(&owner->getSession()),
      builder(owner->getSession().getContext()), hasBuilder(false),
      contextKind(context), owner(owner), scope(scope) {}

ExprEmitter ExprEmitter::withoutBuilder(DeclNode *owner,
                                        ExprContextKind context,
                                        const void *scope) {
  return ExprEmitter(owner, context, scope);
}

mlir::MLIRContext *ExprEmitter::getContext() const {
  return session->getContext();
}

mlir::Location ExprEmitter::getLoc(llvm::SMLoc position) const {
  return session->getLoc(position);
}

mlir::Location ExprEmitter::getNodeLoc(const ASTNode *node) const {
  return getLoc(node->getLoc());
}

/// Switches emission off for nested work (and sets the context kind when
/// one is given); everything is restored on every exit.
class ExprEmitter::NoEmissionScope {
public:
  // The whole builder is copied, not just the flag, so an insertion point moved during the nested
  // work is put back too. Scopes may nest: each restores what it found, so an inner scope ending
  // inside an outer one leaves emission switched off.
  NoEmissionScope(ExprEmitter &emitter,
                  std::optional<ExprContextKind> context = std::nullopt)
      : emitter(emitter), savedBuilder(emitter.builder),
        savedHasBuilder(emitter.hasBuilder),
        savedContext(emitter.contextKind) {
    emitter.hasBuilder = false;
    // Without a given context the current kind stays in force, so nested messages go on naming the
    // outer reason.
    if (context)
      emitter.contextKind = *context;
  }
  ~NoEmissionScope() {
    emitter.builder = savedBuilder;
    emitter.hasBuilder = savedHasBuilder;
    emitter.contextKind = savedContext;
  }

private:
  // Held by reference, so the emitter has to outlive the scope. The saved members are copies taken
  // before the constructor body changes anything.
  ExprEmitter &emitter;
  mlir::OpBuilder savedBuilder;
  bool savedHasBuilder;
  ExprContextKind savedContext;
};

//===----------------------------------------------------------------------===//
// Dynamic values in checking mode
//===----------------------------------------------------------------------===//

static std::string dynamicValueMessage(const llvm::Twine &message,
                                       ExprContextKind context) {
  // An empty `message` selects the default wording, and the context suffix is added to custom
  // messages as well. With `InAssignment` and no message the text is "cannot use a dynamic value
  // in assignment".
  std::string text =
      message.isTriviallyEmpty() ? "cannot use a dynamic value" : message.str();
  text += getExprContextSuffix(context);
  return text;
}

// Returns the empty value so that callers can report and leave in one `return` statement. This
// form also attaches the node's source range, which the position and location forms have no node
// to take from.
UValue ExprEmitter::emitDynamicValueError(const ASTNode *node,
                                          const llvm::Twine &message) {
  session->emitError(node->getLoc(), dynamicValueMessage(message, contextKind))
      << node->getSourceRange();
  return {};
}

UValue ExprEmitter::emitDynamicValueErrorAtPos(llvm::SMLoc position,
                                               const llvm::Twine &message) {
  return emitDynamicValueErrorAtLoc(getLoc(position), message);
}

UValue ExprEmitter::emitDynamicValueErrorAtLoc(mlir::Location loc,
                                               const llvm::Twine &message) {
  session->emitError(loc, dynamicValueMessage(message, contextKind));
  return {};
}

//===----------------------------------------------------------------------===//
// Emitting nodes
//===----------------------------------------------------------------------===//

UValue ExprEmitter::emitExprIntoDest(const ASTNode *node, LValue &dest) {
  // The node emits itself into `dest` through the free function `emitNode`. If that yields
  // nothing, `dest` is finalized here, so callers going through this method need not do it again
  // on failure.
  UValue result = emitNode(node, dest, *this);
  if (!result)
    dest.finalize(*this);
  return result;
}

// Builds a destination that carries only the wanted type and the reason, with no storage named by
// the caller. A null `type` means the caller asks for no particular type.
UValue ExprEmitter::emitExpr(const ASTNode *node, ExprContextKind context,
                             mlir::Type type) {
  LValue dest = LValue::forType(type, context);
  return emitExprIntoDest(node, dest);
}

UValue ExprEmitter::emitExprAndConvert(const ASTNode *node,
                                       ExprContextKind context,
                                       mlir::Type type) {
  // `type` is used twice: first as the destination's type while the node is emitted, then as the
  // target of the conversion. An empty result of the first step is handed straight to
  // `convertToType`.
  return convertToType(emitExpr(node, context, type), node, context, type);
}

UValue ExprEmitter::emitExprAndMaterialize(const ASTNode *node,
                                           ExprContextKind context,
                                           mlir::Type type) {
  return resolveToType(emitExpr(node, context, type), node, context);
}

// Emits the node, then lets `loadIntoRegister` convert the value and bring it into SSA form. A
// null result means that either step failed.
mlir::Value ExprEmitter::emitExprIntoRegister(const ASTNode *node,
                                              ExprContextKind context,
                                              mlir::Type type) {
  UValue value = emitExpr(node, context, type);
  if (!value)
    return {};
  return loadIntoRegister(value, node, context, type);
}

mlir::TypedAttr ExprEmitter::emitExprAsComptimeValue(const ASTNode *node,
                                                     ExprContextKind context,
                                                     mlir::Type type) {
  // The scope covers both the evaluation and the probe, so neither can add operations even when
  // this emitter has a builder. It also sets the context kind, which gives errors from nested
  // steps the suffix for `context`.
  NoEmissionScope noEmission(*this, context);
  UValue value = emitExpr(node, context, type);
  return probeConversion(value, node, context);
}

UValue ExprEmitter::emitMutableExpr(const ASTNode *node, LValue &dest) {
  UValue value = emitNode(node, dest, *this);
  if (!value)
    dest.finalize(*this);
  // `requireMutable` is reached on failure as well, then with an empty value and a destination
  // that is already finalized.
  return requireMutable(value, node, dest);
}

//===----------------------------------------------------------------------===//
// Values to IR
//===----------------------------------------------------------------------===//

mlir::Value ExprEmitter::loadIntoRegister(const UValue &value,
                                          const ASTNode *node,
                                          ExprContextKind context,
                                          mlir::Type type) {
  // Conversion comes first because the register check and the switch below look at the converted
  // value: its type and its kind can both differ from those of the input.
  UValue converted = convertToType(value, node, context, type);
  if (!converted)
    return {};
  auto noRegisterForm = [&] {
    session->emitError(node->getLoc(),
                       "cannot load non-register passable type into SSA "
                       "register (compiler bug, please report!)");
    return mlir::Value();
  };
  mlir::Type ownedType = converted.getOwnedValueType();
  // The type is tested before the kind, so a type that cannot live in a register is refused here
  // even when the value is a compile-time one that could otherwise be materialized.
  if (!isRegisterPassable(ownedType, node->getLoc(), *session))
    return noRegisterForm();
  switch (converted.getKind()) {
  case UValue::OwnedRegister:
    return converted.getRegisterValueOrNull();
  case UValue::OwnedMemory:
    // Of the cases handled directly here, only this one creates an operation, so it needs the
    // builder. A value already in a register is returned as it is, even in checking mode.
    if (!hasBuilder)
      return emitDynamicValueError(node), mlir::Value();
    // The load consumes the memory value: ownership passes to the register, and the storage must
    // not be used as a live value afterwards.
    return createLoadConsume(builder, getNodeLoc(node),
                             converted.getMemoryValueOrNull());
  case UValue::Param:
    return materializeComptimeValue(converted.getAttr(), node, context);
  default:
    // convertToType gives owned values only; a compile-time reference has
    // no register form.
    return noRegisterForm();
  }
}

mlir::Operation *ExprEmitter::emitVarDecl(llvm::StringRef name,
                                          mlir::Type type, mlir::Location loc,
                                          VarDeclKind kind) {
  // The comma expression reports the error and then yields a null operation, so callers must test
  // the result before asking for its reference.
  if (!hasBuilder)
    return emitDynamicValueErrorAtLoc(loc), nullptr;
  // The origin gets a name nested in the owner's, while the declaration itself keeps the plain
  // `name`.
  mlir::StringAttr originName =
      owner->makeNestedName(mlir::StringAttr::get(getContext(), name));
  return createVarDeclOp(builder, loc, type, name, kind, originName);
}

mlir::Value ExprEmitter::emitAnonymousTemporary(const UValue &value,
                                                const ASTNode *node,
                                                ExprContextKind context,
                                                mlir::Type type) {
  UValue converted = convertToType(value, node, context, type);
  if (!converted)
    return {};
  // An owned value already in memory serves as its own temporary, so no second variable is
  // declared and nothing is moved.
  if (converted.is(UValue::OwnedMemory))
    return converted.getMemoryValueOrNull();
  mlir::Operation *decl =
      emitVarDecl("anonymous*", converted.getOwnedValueType(),
                  getNodeLoc(node), VarDeclKind::synth);
  if (!decl)
    return {};
  // Result 0 of the declaration is the reference to the new storage. It is wrapped as mutable
  // memory so that the converted value can be delivered into it like into any other place.
  mlir::Value reference = decl->getResult(0);
  LValue dest = LValue::place(UValue::ssa(UValue::MutableMemory, reference),
                              context);
  if (!convertToDest(converted, node, dest))
    dest.finalize(*this);
  return reference;
}

mlir::Value ExprEmitter::emitBorrowedAddress(const UValue &value,
                                             const ASTNode *node,
                                             ExprContextKind context,
                                             mlir::Type type) {
  UValue borrowed = borrowAsType(value, node, context, type);
  if (!borrowed)
    return {};
  // Both borrowed memory kinds already have an address, which is returned without a copy. A value
  // in another form, such as one in a register, is spilled into an anonymous temporary to obtain
  // one.
  if (borrowed.is(UValue::BorrowedMemory) ||
      borrowed.is(UValue::ParametricBorrowedMemory))
    return borrowed.getMemoryValueOrNull();
  // No type is passed on, since `borrowAsType` has already been given the requested one.
  return emitAnonymousTemporary(borrowed, node, context);
}

mlir::Value ExprEmitter::getMemoryOrigin(const UValue &value,
                                         const ASTNode *node,
                                         ExprContextKind context) {
  UValue current = value;
  // A dynamic lvalue has to be read before it can be asked for an address. The read may itself
  // give a value in memory, and that value's reference is then the answer.
  if (DynamicLValue *lvalue = current.getDynamicLValue()) {
    LValue dest(context);
    current = lvalue->read(dest, *this);
    if (!current)
      return {};
  }
  if (current.isMemory())
    return current.getMemoryValueOrNull();
  ParserDiagnostic diagnostic = session->emitError(node->getLoc(), "value");
  // The type is named only when it is known, so the message reads either "value of type X doesn't
  // have a memory origin" or "value doesn't have a memory origin", followed by the context suffix.
  if (!current.isUnresolved())
    if (mlir::Type type = current.getTypeInfo())
      appendType(diagnostic << " of type ", type);
  diagnostic << " doesn't have a memory origin"
             << getExprContextSuffix(context) << node->getSourceRange();
  return {};
}

mlir::Value ExprEmitter::rebindValue(mlir::Value value, mlir::Type type,
                                     llvm::SMLoc position) {
  // A null value or one already of the right type passes through without an operation. Only a real
  // change of type uses the builder, so callers must be in emitting mode for that case, as
  // `rebindUValue` ensures for itself.
  if (!value || value.getType() == type)
    return value;
  return RebindOp::create(builder, getLoc(position), type, value);
}

// Changes the type a value is seen as while keeping its kind, so borrowed stays borrowed and
// memory stays memory. No conversion method is called; `convertToType` is the step for that.
UValue ExprEmitter::rebindUValue(const UValue &value, const ASTNode *node,
                                 mlir::Type type) {
  if (value.is(UValue::Param)) {
    mlir::TypedAttr attr = value.getAttr();
    if (attr.getType() == type)
      return value;
    // Compile-time values are rebound by wrapping the attribute in a `rebind` operator, which
    // needs no operation. This is why the case comes before the builder check and works in
    // checking mode.
    return UValue::param(
        ParamOperatorAttr::getWithType(POC::rebind, {attr}, type));
  }
  if (DynamicLValue *lvalue = value.getDynamicLValue()) {
    // The lvalue is re-typed in place and `value` itself is returned, so the new type is also seen
    // through the caller's `value`.
    lvalue->type = type;
    return value;
  }
  if (!hasBuilder)
    return emitDynamicValueError(node);
  switch (value.getKind()) {
  case UValue::MutableMemory:
  case UValue::OwnedMemory:
  case UValue::BorrowedMemory:
  case UValue::ParametricBorrowedMemory:
    return UValue::ssa(value.getKind(),
                       rebindValue(value.getMemoryValueOrNull(), type,
                                   node->getLoc()));
  case UValue::BorrowedRegister:
    return UValue::ssa(UValue::BorrowedRegister,
                       rebindValue(value.getRegisterValueOrNull(), type,
                                   node->getLoc()));
  default:
    return UValue::ssa(UValue::OwnedRegister,
                       rebindValue(value.getRegisterValueOrNull(), type,
                                   node->getLoc()));
  }
}

// `value` is updated after each step, so on return the caller holds the most converted form
// reached, or an empty value if a step failed. Conversion to `type` happens only when one is
// given, while `resolveToType` runs in either case.
mlir::TypedAttr ExprEmitter::probeConversion(UValue &value,
                                             const ASTNode *node,
                                             ExprContextKind context,
                                             mlir::Type type) {
  if (!value)
    return {};
  NoEmissionScope noEmission(*this, context);
  if (type) {
    value = convertToType(value, node, context, type);
    if (!value)
      return {};
  }
  value = resolveToType(value, node, context, type);
  // What is left may still be a place that has to be read. The read runs with emission off, so it
  // can succeed only by giving a value without new operations.
  if (DynamicLValue *lvalue = value.getDynamicLValue()) {
    LValue dest(context);
    value = lvalue->read(dest, *this);
    if (!value) {
      dest.finalize(*this);
      return {};
    }
  }
  if (value.is(UValue::Param))
    return value.getAttr();
  // Reaching this point with a value means it is known only at run time, which is reported with
  // the suffix for `context`. An empty value returns null with no further message from here.
  if (value)
    emitDynamicValueError(node);
  return {};
}

//===----------------------------------------------------------------------===//
// Types written in source
//===----------------------------------------------------------------------===//

mlir::Type ExprEmitter::resolveTypeExpr(const ASTNode *node,
                                        bool allowParametric) {
  // Parentheses go first so that `(None)` is treated like `None`. Both special forms below are
  // written like values but denote types here: `None` gives the none type and `()` gives the tuple
  // type with no elements.
  node = stripParens(node);
  if (node->getKind() == ExprKind::NoneLiteral)
    return session->getNoneType();
  if (const auto *tuple = llvm::dyn_cast<TupleExpr>(node))
    if (tuple->elements.empty())
      return getTupleType(node->getLoc(), {});
  mlir::TypedAttr value;
  {
    // The scope ends before `checkConcreteType` runs, so the emitter's own builder and context
    // kind are back by then. Only the attribute, which does not depend on the builder, is carried
    // out of it.
    NoEmissionScope noEmission(*this, ExprContextKind::InTypeSpecification);
    UValue evaluated =
        emitExpr(node, ExprContextKind::InTypeSpecification);
    if (evaluated)
      value = probeConversion(evaluated, node,
                              ExprContextKind::InTypeSpecification);
  }
  return checkConcreteType(value, node, allowParametric);
}

mlir::Type ExprEmitter::checkConcreteType(mlir::TypedAttr value,
                                          const ASTNode *node,
                                          bool allowParametric) {
  // A null attribute means evaluation failed earlier, so it is passed on without a second message.
  if (!value)
    return {};
  mlir::Type type = getTypeFromTypeParamAttr(value);
  // A parameter whose type is a trait stands for the type bound to it.
  if (!type && llvm::isa<LIT::TraitType>(stripSugarFromParamType(
                   value.getType(), /*aliasesOnly=*/false)))
    type = ParamType::getFromParam(value);
  if (!type) {
    session->emitError(node->getLoc(), "expected a type, not a value")
        << node->getSourceRange();
    return {};
  }
  // The caller accepts unbound parameters, so the checks below are skipped. The "expected a type"
  // check above still applies.
  if (allowParametric)
    return type;
  // `capturing [_]` leaves the origins open for each use to infer; a value
  // of the type needs them bound.
  if (auto generator = llvm::dyn_cast<GeneratorType>(
          stripSugarFromParamType(type, /*aliasesOnly=*/false));
      generator && FuncTypeGeneratorType::classof(generator))
    if (llvm::isa_and_nonnull<UnboundAttr>(LIT::getFuncTypeCaptureOrigins(
            llvm::cast<FuncTypeGeneratorType>(generator).getFuncType()))) {
      session->emitError(node->getLoc(),
                         "function type missing required origin set "
                         "parameter")
          << node->getSourceRange();
      return {};
    }
  auto unbound = [](mlir::TypedAttr param) {
    return llvm::isa<UnboundAttr>(param);
  };
  // Catches a parameter list that is present but holds an unbound entry. For a type with two
  // parameters where only the first is bound, the second is an `UnboundAttr` and the type is
  // refused.
  if (llvm::any_of(getGeneratorOrStructInfo(type), unbound)) {
    ParserDiagnostic diagnostic = session->emitError(node->getLoc(), "");
    diagnostic.appendType(type)
        << " is not concrete, use '[]' to bind missing parameters";
    return {};
  }
  // The second form of an incomplete type: the type of the type value is itself a generator that
  // still takes input parameters. Sugar is stripped first so that an alias cannot hide the
  // generator. A generator with an empty input list passes.
  auto generator = llvm::dyn_cast_or_null<GeneratorType>(
      stripSugarFromParamType(getTypeOfTypeValue(type),
                              /*aliasesOnly=*/false));
  if (generator && !generator.getInputParams().empty()) {
    ParserDiagnostic diagnostic = session->emitError(node->getLoc(), "");
    diagnostic.appendType(type)
        << " is not a concrete type, use '[]' to bind missing parameters";
    return {};
  }
  return type;
}

mlir::TypedAttr ExprEmitter::makeOriginStruct(mlir::TypedAttr origin,
                                              llvm::SMLoc position) {
  if (!origin)
    return {};
  mlir::Type originType = session->lookupPreludeType("Origin", owner, position);
  // A failed prelude lookup returns null without a message from this method; only an `Origin` that
  // was found but has the wrong shape is reported below.
  if (!originType || isTypeCheckErrorType(originType))
    return {};
  DeclNode *decl = lookupDeclOfType(originType, *session);
  auto structDecl = decl ? llvm::dyn_cast_or_null<LIT::StructDeclOp>(
                               decl->getOp())
                         : LIT::StructDeclOp();
  LIT::StructType generic = structDecl ? structDecl.getStructType() : nullptr;
  llvm::ArrayRef<mlir::Type> paramTypes;
  if (generic)
    paramTypes = generic.getSignature().getParamTypes();
  // Expects exactly two parameters, the mutability and then the origin. If no struct declaration
  // was found, `paramTypes` is empty and fails here too, so the code below can use `generic` and
  // `structDecl` without testing them.
  if (paramTypes.size() != 2 ||
      !llvm::isa<LIT::OriginType>(
          stripSugarFromParamType(paramTypes[1], /*aliasesOnly=*/false))) {
    session->emitError(position, "malformed Origin type");
    return {};
  }
  auto type = llvm::dyn_cast<LIT::OriginType>(
      stripSugarFromParamType(origin.getType(), /*aliasesOnly=*/false));
  if (!type)
    return {};
  // The mutability is a `Bool` over the origin's MLIR boolean.
  mlir::MLIRContext *context = getContext();
  LIT::StructFieldEntry field{type.getIsMutable(),
                              mlir::StringAttr::get(context, "_mlir_value")};
  auto boolType = llvm::dyn_cast<LIT::StructType>(
      stripSugarFromParamType(paramTypes[0], /*aliasesOnly=*/false));
  if (!boolType) {
    session->emitError(position, "malformed Origin type");
    return {};
  }
  // Folds the raw MLIR boolean into a `Bool` struct value, because the first parameter of `Origin`
  // is declared with the struct type and not with the bare boolean.
  mlir::TypedAttr isMutable =
      LIT::LITStructAttr::getFolded(context, {field}, boolType);
  // The origin parameter's type must take an origin of this mutability;
  // a prelude whose `Origin` cannot hold it is not of the expected shape.
  if (!generic.getSignature().bindParams({isMutable, origin})) {
    session->emitError(position, "malformed Origin type");
    return {};
  }
  LIT::StructType structType = structDecl.getStructType({isMutable, origin});
  // An origin declared as a parameter may have its `Origin` value declared
  // after it in the same list: that parameter is the value.
  auto declared = llvm::dyn_cast_or_null<ParamDeclRefAttr>(
      stripSugarAttr(LIT::stripOriginCasts(origin)));
  if (declared && owner) {
    // Only parameters after the origin's own declaration are searched, and the first one of the
    // matching type wins. With four declarations and the origin at index 1, `drop_front(2)` leaves
    // indices 2 and 3.
    DeclNode::ParamDeclLookup found = owner->findParamDecl(declared);
    if (found.scope)
      for (ParamDeclAttr later : found.decls.drop_front(found.index + 1))
        if (isSameTypeIgnoringSugar(later.getType(), structType))
          return ParamDeclRefAttr::get(context, later.getName(),
                                       later.getType());
  }
  // The value is not known; its type says everything there is to say.
  return UnknownAttr::get(context, structType);
}

/// Emits \p node in \p context and hands its value to \p callback; no
/// operation survives.
void ExprEmitter::emitInScratchBlock(
    const ASTNode *node, ExprContextKind context,
    llvm::function_ref<void(UValue &, ExprEmitter &)> callback) {
  // Climbs from the owner to the nearest declaration whose operation has a region, since a
  // declaration without one offers nowhere to put a block.
  DeclNode *scope = owner;
  while (scope && (!scope->getOp() || scope->getOp()->getNumRegions() == 0))
    scope = scope->getParent();
  if (!scope) {
    session->emitError(node->getLoc(),
                       "INTERNAL ERROR: could not find context to emit IR "
                       "into.  Please file a bug.");
    return;
  }
  // A block of its own, erased with everything in it once the value has
  // been looked at: nothing emitted here reaches the program.
  mlir::Region &region = scope->getOp()->getRegion(0);
  auto *block = new mlir::Block();
  // The region takes ownership of the block, so it is freed by `erase` at the end and must not be
  // deleted separately.
  region.push_back(block);
  {
    // A separate emitter is used, so this emitter's builder and context kind are not touched. The
    // inner braces end its lifetime before the block its builder points into is erased.
    ExprEmitter nested(owner, mlir::OpBuilder::atBlockEnd(block));
    mlir::Location loc = nested.getNodeLoc(node);
    // Raising calls find an error slot, as they would in real code.
    mlir::Operation *slot =
        nested.emitVarDecl("__try_error__", LIT::UnresolvedType::get(
                                                 session->getContext()),
                           loc, VarDeclKind::synth);
    auto tryOp = LIT::TryOp::create(nested.getBuilder(), loc, slot->getResult(0),
                                    /*suppressWarnings=*/false);
    // The expression goes inside the try region, while the error slot stays in front of the `try`
    // operation that refers to it.
    nested.getBuilder().setInsertionPointToStart(
        &tryOp.getTryRegion().emplaceBlock());
    UValue value = nested.emitExpr(node, context);
    if (value)
      value = nested.resolveToType(value, node, context);
    // The callback runs only if emission and resolution both succeeded, and while the operations
    // still exist. It may keep attributes and types, but an `mlir::Value` defined in this block is
    // dangling once the method returns.
    if (value)
      callback(value, nested);
  }
  // Uses and operands are unlinked before anything is destroyed, because MLIR does not allow an
  // operation to be destroyed while its results still have uses. After this loop the order in
  // which `erase` frees the operations no longer matters.
  for (mlir::Operation &op : llvm::make_early_inc_range(
           llvm::reverse(block->getOperations()))) {
    op.dropAllUses();
    op.dropAllReferences();
  }
  block->dropAllDefinedValueUses();
  block->erase();
}

