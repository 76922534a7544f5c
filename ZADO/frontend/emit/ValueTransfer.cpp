//===- ValueTransfer.cpp - Copies, moves and transfer of values -----------===//
//
// Whether a value that flows somewhere is copied, moved, borrowed in place
// or rejected, and the operations that do it; the transfer operator `^`;
// the mutability requirement; compile-time values made run-time values.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/emit/EmitterOps.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/closures/Closures.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/types/ImplicitConversion.h"
#include "ZADO/support/ir/OperationInsertion.h"

#include "llvm/Support/raw_ostream.h"

using namespace V;
using namespace V::ZADO;

// Decides how a value gets from where it lives to where it is wanted, and emits the loads, stores,
// memcpys and constructor calls for it. copyValue makes a new value from one that may only be
// read; storeIntoLValue fills a place and falls back on copyValue when the source may not be
// consumed. emitTransfer relabels mutable memory as owned without moving data, so that a later
// store can move out of it. The order of the type tests matters: register and memcpy cases are
// taken before constructor calls, and the errors come last.
static LIT::RefType getRefType(mlir::Value reference) {
  return llvm::dyn_cast<LIT::RefType>(
      stripSugarFromParamType(reference.getType(), /*aliasesOnly=*/false));
}

//===----------------------------------------------------------------------===//
// Implicit copies
//===----------------------------------------------------------------------===//

UValue ExprEmitter::copyValue(const UValue &value, const ASTNode *node,
                              LValue &dest) {
  if (!value)
    return {};
  // A place served by code does its own read and is given the destination, so the type tests below
  // never see it.
  if (DynamicLValue *lvalue = value.getDynamicLValue())
    return lvalue->read(dest, *this);

  llvm::SMLoc loc = node->getLoc();
  mlir::Type type = value.getTypeInfo();
  // The parameter becomes an owned register first and is then delivered like a run-time value. If
  // materializing fails, the register value is empty and emitIntoDest finalizes the destination.
  if (value.is(UValue::Param) && isRegisterPassable(type, loc, *session)) {
    UValue materialized = UValue::ssa(
        UValue::OwnedRegister,
        materializeComptimeValue(value.getAttr(), node, dest.getContext()));
    return emitIntoDest(materialized, node, dest);
  }

  if (isTrivialRegisterPassable(type, loc, *session)) {
    UValue copy = value;
    // Copying a trivial value out of a register takes no operation: the same SSA value is
    // relabelled as owned. From memory it takes one load.
    if (value.is(UValue::BorrowedRegister)) {
      copy = UValue::ssa(UValue::OwnedRegister,
                         value.getRegisterValueOrNull());
    } else if (value.isMemory()) {
      if (!hasBuilder)
        return emitDynamicValueError(node);
      copy = UValue::ssa(UValue::OwnedRegister,
                         createRefLoad(builder, getNodeLoc(node),
                                       value.getMemoryValueOrNull()));
    }
    return emitIntoDest(copy, node, dest);
  }

  bool outsideDefaultSpace = dest.isOutsideDefaultAddressSpace();
  // The bytes can be copied straight to the destination's address. Register-passable types come
  // here only for a non-default address space; in the default one they go on to the rules below.
  if (value.isMemory() &&
      (!isRegisterPassable(type, loc, *session) || outsideDefaultSpace) &&
      isTriviallyCopyable(type, loc, *session)) {
    if (!hasBuilder)
      return emitDynamicValueError(node);
    mlir::Value address = dest.synthesizeAddress(loc, type, *this);
    if (!address)
      return {};
    createMemcpy(builder, getNodeLoc(node), value.getMemoryValueOrNull(),
                 address);
    return materializeValueCopy(UValue::ssa(UValue::OwnedMemory, address),
                                node, dest);
  }

  // The rules below store a materialized value or call a constructor, and neither is used for a
  // non-default address space.
  if (outsideDefaultSpace) {
    ParserDiagnostic diagnostic =
        session->emitError(loc, "value of type ");
    appendType(diagnostic, type)
        << " cannot be copied into a non-default address space"
        << node->getSourceRange();
    return {};
  }

  // Only types that are not register passable get here, since the others were delivered above. A
  // non-null result also proves that there is a builder, which the store below relies on.
  if (value.is(UValue::Param)) {
    mlir::Value materialized =
        materializeComptimeValue(value.getAttr(), node, dest.getContext());
    if (!materialized)
      return {};
    mlir::Value address = dest.synthesizeAddress(loc, type, *this);
    if (!address)
      return {};
    // The address may spell an equivalent element type differently, so the value is retyped to
    // match it before the store.
    materialized = rebindValue(materialized,
                               getRefType(address).getElementType(), loc);
    createRefStore(builder, getNodeLoc(node), materialized, address);
    return emitIntoDest(UValue::ssa(UValue::OwnedMemory, address), node,
                        dest);
  }

  // The copy is a constructor call with the source passed as keyword 'copy', just as
  // storeIntoLValue passes 'move'. The destination moves into the call and must not be used
  // afterwards.
  if (conformsToImplicitlyCopyable(type, loc, *session)) {
    CallOperands operands(CallKind::ImplicitCopy, node, std::move(dest));
    operands.addOperand(mlir::StringAttr::get(getContext(), "copy"), value,
                        node, PassKind::Keyword);
    return emitConstructorCall(*this, type, operands);
  }

  bool movable = conformsToMovable(type, loc, *session);
  bool copyable = conformsToCopyable(type, loc, *session);
  // Parameters have returned earlier, so this is an owned register or memory value. Suggesting '^'
  // would not help a value that is already owned, hence the separate message.
  if (value.asOwned() && !movable && !copyable) {
    ParserDiagnostic diagnostic = session->emitError(loc, "value of type ");
    appendType(diagnostic, type)
        << " cannot be copied or moved; consider conforming it to 'Movable'"
        << node->getSourceRange();
    return {};
  }
  ParserDiagnostic diagnostic = session->emitError(loc, "value of type ");
  appendType(diagnostic, type)
      << " cannot be implicitly"
      << " copied, it does not conform to 'ImplicitlyCopyable'"
      << node->getSourceRange();
  // '^' is offered for a movable type or a mutable variable, '.copy()' for a type with an explicit
  // copy; both notes can appear together.
  if (movable || value.isMutableVarMemory())
    (diagnostic.attachNote(loc) << "consider transferring the value with '^'")
        .addFixIt(
            FixIt::createPostTokenInsertion(node->getEndLoc(), "^", *session));
  if (copyable)
    (diagnostic.attachNote(loc)
     << "you can copy it explicitly with '.copy()'")
        .addFixIt(FixIt::createPostTokenInsertion(node->getEndLoc(),
                                                  ".copy()", *session));
  return {};
}

//===----------------------------------------------------------------------===//
// Stores into places
//===----------------------------------------------------------------------===//

UValue ExprEmitter::storeIntoLValue(const UValue &value, const ASTNode *node,
                                    const UValue &place,
                                    ExprContextKind context) {
  llvm::SMLoc loc = node->getLoc();
  mlir::Type type = value.getTypeInfo();

  // A compile-time-only value is built as its run-time type in the place.
  if (mlir::Type target = getNonMaterializableTarget(type, *session))
    if (typesAreEquivalent(target, place.getMutableReferentType())) {
      // Building straight into the place replaces the store. This is tested before the dynamic and
      // slot cases, so it covers them too when the held type is the target.
      CallOperands operands(CallKind::TypeCall, node,
                            LValue::place(place, context), {{value, node}});
      return emitConstructorCall(*this, target, operands);
    }

  // The place's own code does the write and any conversion; emitIntoDest leaves the value
  // unconverted for such places.
  if (DynamicLValue *lvalue = place.getDynamicLValue())
    return lvalue->write(value, node, *this);

  if (place.is(UValue::RefSlot)) {
    if (!hasBuilder)
      return emitDynamicValueError(node);
    // Null when the slot is a block argument; the declaration updates below are then skipped and
    // only the reference is stored.
    mlir::Operation *decl = place.getMemoryValueOrNull().getDefiningOp();
    UValue bound = value;
    if (decl && isVarDecl(decl) &&
        getVarDeclKind(decl) == LIT::VarDeclKind::bind) {
      // A 'bind' takes its final form from the value it is given: one without an address turns the
      // slot into a variable of the value's type, one in memory turns it into a 'ref'.
      if (!value.isMemory()) {
        // The slot becomes the variable holding the value.
        setVarDeclKind(decl, LIT::VarDeclKind::bound);
        // The declaration is retyped before the place is built on it, so that the delivery sees a
        // slot for the value and not for a reference.
        setVarDeclElementType(decl, type);
        refreshIfVarDecl(decl->getResult(0));
        LValue slotDest = LValue::place(
            UValue::ssa(UValue::MutableMemory, decl->getResult(0)), context);
        (void)borrowValue(value, node, slotDest);
        return UValue::ssa(UValue::BorrowedMemory, decl->getResult(0));
      }
      setVarDeclKind(decl, LIT::VarDeclKind::ref);
      mlir::Value reference = value.getMemoryValueOrNull();
      // Only a reference known to be immutable passes as it is. Mutable and parametric ones get a
      // read-only view, so the bound name can only read.
      if (reference && !getRefType(reference).hasMutability(false))
        reference = createRefImmut(builder, getNodeLoc(node), reference);
      bound = UValue::ssa(UValue::BorrowedMemory, reference);
    }
    mlir::Value reference =
        getMemoryOrigin(bound, node, ExprContextKind::InRefBinding);
    if (!reference)
      return {};
    // The slot holds the reference itself, so its element type is the reference's type and is set
    // before the store.
    if (decl && isVarDecl(decl))
      setVarDeclElementType(decl, reference.getType());
    createRefStore(builder, getNodeLoc(node), reference,
                   place.getMemoryValueOrNull());
    refreshIfVarDecl(place.getMemoryValueOrNull());
    // The result views what the reference points to, not the slot, with the mutability the
    // reference has.
    return UValue::fromSSAValue(reference);
  }

  mlir::Value address = place.getMemoryValueOrNull();
  bool registerPassable = isRegisterPassable(type, loc, *session);
  bool defaultSpace = getRefType(address).isInDefaultAddressSpace();
  // After this test a non-default space is filled only by a memcpy or a register store, never by a
  // copy or move constructor.
  if (!defaultSpace && !isTriviallyCopyable(type, loc, *session)) {
    ParserDiagnostic diagnostic = session->emitError(loc, "value of type ");
    appendType(diagnostic, type)
        << " cannot be copied or moved into a non-default address space"
        << node->getSourceRange();
    return {};
  }

  // A parameter counts as owned but has no SSA value to store, so it is copied as well. For a
  // register-passable type the copy comes back here as an owned register and then takes the
  // register path below, which ends the round trip.
  if (!value.isOwned() || value.is(UValue::Param) ||
      (!defaultSpace && !registerPassable)) {
    LValue placeDest =
        LValue::place(UValue::ssa(UValue::MutableMemory, address), context);
    UValue result = copyValue(value, node, placeDest);
    // After a failed copy the local destination may still be open, so it is finalized here.
    if (!result)
      placeDest.finalize(*this);
    else
      refreshIfVarDecl(address);
    return result;
  }

  if (registerPassable) {
    mlir::Value loaded = loadIntoRegister(value, node, context, type);
    if (!loaded)
      return {};
    if (!hasBuilder)
      return emitDynamicValueError(node);
    loaded = rebindValue(loaded, getRefType(address).getElementType(), loc);
    createRefStore(builder, getNodeLoc(node), loaded, address);
    refreshIfVarDecl(address);
    // A trivial value can be read on from the register without a reload. For others the place is
    // now the owner, so the result borrows its memory.
    if (isTrivialRegisterPassable(type, loc, *session))
      return UValue::ssa(UValue::BorrowedRegister, loaded);
    return UValue::ssa(UValue::BorrowedMemory, address);
  }

  if (!conformsToMovable(type, loc, *session)) {
    ParserDiagnostic diagnostic = session->emitError(
        loc, "cannot transfer value into destination, because ");
    appendType(diagnostic, type) << " doesn't conform to 'Movable'";
    return {};
  }
  // The move constructor builds the value at the address, with the source passed as keyword
  // 'move'. The result is only a borrow, because ownership ends up in the place.
  CallOperands operands(
      CallKind::ImplicitMove, node,
      LValue::place(UValue::ssa(UValue::MutableMemory, address), context));
  operands.addOperand(mlir::StringAttr::get(getContext(), "move"), value, node,
                      PassKind::Keyword);
  if (!emitConstructorCall(*this, type, operands))
    return {};
  refreshIfVarDecl(address);
  return UValue::ssa(UValue::BorrowedMemory, address);
}

// A variable's scope binding is refined by the constraints of the scopes
// around it; no scope adds constraints to a variable's type until name
// references bind variables, so the binding stays as declared.
void ExprEmitter::refreshIfVarDecl(mlir::Value reference) {}

//===----------------------------------------------------------------------===//
// The transfer operator
//===----------------------------------------------------------------------===//

UValue ExprEmitter::emitDyingValue(const UValue &value, const ASTNode *node,
                                   LValue &dest) {
  // Acts as if the program had written '^', but only where an implicit copy is not allowed and a
  // move is. Implicitly copyable values and values already owned take the ordinary delivery.
  if (value && value.isMemory() && !value.isOwned()) {
    mlir::Type type = value.getTypeInfo();
    llvm::SMLoc loc = node->getLoc();
    if (!conformsToImplicitlyCopyable(type, loc, *session) &&
        conformsToMovable(type, loc, *session))
      return emitTransfer(node, value, node, dest);
  }
  return emitIntoDest(value, node, dest);
}

/// Whether \p reference, read at \p block, designates memory of a function
/// around the one \p block belongs to: a capture, which the body borrows
/// for the length of a call (its closure, or the function that declared
/// it, keeps the value), so it can never be transferred out.
static bool isCapturedReference(mlir::Block *block, mlir::Value reference) {
  mlir::Operation *parent = block ? block->getParentOp() : nullptr;
  auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(parent);
  // The block may belong to an operation nested in the function, so the search goes outwards to
  // the nearest one.
  if (!fn && parent)
    fn = parent->getParentOfType<LIT::FnOp>();
  mlir::Value root = getRootReference(reference);
  // A region counts as its own ancestor, so locals and arguments of this function are not
  // captures. For an outer function's argument read in a nested one, the root's region is the
  // outer body, which the nested body does not contain: a capture.
  return fn && root && !fn.getBodyRegion().isAncestor(root.getParentRegion());
}

UValue ExprEmitter::emitTransfer(const ASTNode *transfer,
                                 const UValue &operand,
                                 const ASTNode *operandNode, LValue &dest) {
  llvm::SMLoc loc = transfer->getLoc();
  if (!hasBuilder)
    return emitDynamicValueErrorAtPos(
        loc, "cannot transfer a value in a parameter context");
  if (!operand)
    return {};
  auto reportError = [&](llvm::StringRef message) {
    session->emitError(loc, message) << operandNode->getSourceRange();
    return UValue();
  };
  auto warnNoEffect = [&](ParserDiagnostic diagnostic) {
    diagnostic.addFixIt(FixIt::createTokenRemoval(loc));
  };

  // An owned value needs no transfer: it is delivered, with a warning and a fix-it that removes
  // the operator. Parameters count as owned too, but they are refused with an error.
  if (operand.asOwned()) {
    if (operand.is(UValue::Param))
      return reportError("cannot transfer from a parameter expression; did "
                         "you want to introduce a local 'var'?");
    warnNoEffect(session->emitWarning(
        loc, "transfer from an owned value has no effect and can be "
             "removed"));
    return emitIntoDest(operand, operandNode, dest);
  }

  // Unresolved values are kept away from the type query and fall through to the last error.
  if (!operand.isUnresolved()) {
    mlir::Type type = operand.getTypeInfo();
    if (isTrivialRegisterPassable(type, loc, *session)) {
      ParserDiagnostic warning = session->emitWarning(
          loc, "transfer from a value of trivial register type ");
      appendType(warning, type) << " has no effect and can be removed";
      warnNoEffect(std::move(warning));
      return emitIntoDest(operand, operandNode, dest);
    }
  }

  if (operand.isMemory()) {
    mlir::Value reference = operand.getMemoryValueOrNull();
    // A compile-time reference has no SSA value, so it stops here, as does a reference without a
    // root.
    if (!reference || !getRootReference(reference))
      return reportError(
          "expression does not designate a value with an origin");
    // Mutability must be known to be true: a reference of parametric mutability is refused like an
    // immutable one.
    if (!getRefType(reference).hasMutability(true))
      return reportError("cannot transfer out of immutable reference");
    if (isCapturedReference(builder.getInsertionBlock(), reference)) {
      ParserDiagnostic diagnostic =
          session->emitError(loc, "cannot transfer out of a captured value");
      diagnostic << operandNode->getSourceRange();
      // The fix-it replaces the operator token itself, so 'x^' becomes 'x.copy()'.
      if (conformsToCopyable(operand.getTypeInfo(), loc, *session))
        (diagnostic.attachNote(loc)
         << "you can copy it explicitly with '.copy()'")
            .addFixIt(FixIt::createTokenSubstitution(loc, ".copy()"));
      return {};
    }
    // No data moves here. The use is recorded on the reference, and the same reference is then
    // relabelled as owned memory; when it reaches a place, storeIntoLValue sees an owned value and
    // may load it or call the move constructor.
    createOwnershipUse(builder, getLoc(loc), reference);
    return emitIntoDest(UValue::ssa(UValue::OwnedMemory, reference),
                        operandNode, dest);
  }
  if (operand.is(UValue::BorrowedRegister))
    return reportError(
        "expression is a register value, transfer requires ownership");
  // Reached by places served by code, overload sets and collection literals.
  return reportError("expression does not live in a memory location, so it "
                     "need not be transferred");
}

//===----------------------------------------------------------------------===//
// Mutability
//===----------------------------------------------------------------------===//

UValue ExprEmitter::requireMutable(const UValue &value, const ASTNode *node,
                                   LValue &dest) {
  if (!value) {
    dest.finalize(*this);
    return {};
  }
  if (value.isMutable()) {
    if (dest.is(LValue::NoDest))
      return value;
    // Delivery may convert the value, and the result can then be a temporary or a read-only view,
    // so mutability is checked again.
    UValue delivered = emitIntoDest(value, node, dest);
    return delivered.isMutable() ? delivered : UValue();
  }
  ParserDiagnostic diagnostic =
      session->emitError(node->getLoc(), "expression must be mutable");
  diagnostic << getExprContextSuffix(dest.getContext())
             << node->getSourceRange();
  session->getClosureBuilder().noteOwnedCapture(diagnostic, value);
  noteReadOnlyArgument(diagnostic, value);
  dest.finalize(*this);
  return {};
}

void V::ZADO::noteReadOnlyArgument(ParserDiagnostic &diagnostic,
                                   const UValue &value) {
  if (!diagnostic.isActive())
    return;
  mlir::Value place = value ? value.getSSAValueOrNull() : mlir::Value();
  // A field of an argument is reached through projections of the
  // argument's reference and read-only views of it.
  for (unsigned depth = 0; place && depth != 64; ++depth) {
    mlir::Operation *op = place.getDefiningOp();
    if (!op)
      break;
    // Field steps and read-only views are followed through operand 0, the reference they start
    // from: a field of a field takes two steps to reach the argument. An operation of another
    // kind, such as a load, ends the search without a note.
    if (!llvm::isa<LIT::RefStructGEROp, LIT::RefImmutOp>(op))
      return;
    place = op->getOperand(0);
  }
  // A walk cut off at 64 steps may stop on an operation's result, which fails this cast and gives
  // no note.
  auto argument = llvm::dyn_cast_or_null<mlir::BlockArgument>(place);
  if (!argument || !argument.getOwner()->isEntryBlock())
    return;
  auto fn =
      llvm::dyn_cast_or_null<LIT::FnOp>(argument.getOwner()->getParentOp());
  // The arguments of a nested function also carry what it captures.
  if (!fn || fn->getParentOfType<LIT::FnOp>())
    return;
  FuncTypeGeneratorType generator = fn.getFuncTypeGenerator();
  FuncType type = generator ? generator.getFuncType() : FuncType();
  // The block argument's position is used as the index into the declared conventions, so a block
  // argument beyond them is left without a note.
  unsigned index = argument.getArgNumber();
  if (!type || index >= type.getArgConventions().size())
    return;
  auto convention = ArgConvention(type.getArgConventions()[index]);
  // The note recommends 'mut' in place of a read convention, so arguments with other conventions
  // get none.
  if (convention != ArgConvention::read && convention != ArgConvention::read_mem)
    return;
  mlir::StringAttr name = type.getArgName(index);
  if (!name || name.getValue().empty())
    return;
  diagnostic.attachNote(argument.getLoc()).appendQuotedName(name)
      << " is an argument the function only reads; declare it 'mut' to "
         "change it";
}

//===----------------------------------------------------------------------===//
// Compile-time values at run time
//===----------------------------------------------------------------------===//

mlir::Value ExprEmitter::materializeComptimeValue(mlir::TypedAttr value,
                                                  const ASTNode *node,
                                                  ExprContextKind context) {
  if (!value)
    return {};
  // The comma reports the error and then yields a null value, which is what this function returns
  // on failure.
  if (!hasBuilder)
    return emitDynamicValueError(node), mlir::Value();
  llvm::SMLoc loc = node->getLoc();
  auto reportWithRange = [&](const llvm::Twine &message) {
    ParserDiagnostic diagnostic = session->emitError(loc, message);
    diagnostic << node->getSourceRange();
    return diagnostic;
  };

  mlir::Type type = value.getType();
  // A module name can pass the type-value test as well; it is excluded here so that it reaches its
  // own message further down.
  if (getTypeFromTypeParamAttr(value) &&
      !llvm::isa<LIT::ModuleType>(
          stripSugarFromParamType(type, /*aliasesOnly=*/false))) {
    // A function converted to a function type is such a value: say so in
    // the program's terms rather than as a type value.
    if (isFunctionAsFunctionTypeValue(value, *session)) {
      ParserDiagnostic diagnostic = session->emitError(
          loc, "a function cannot be a run-time value of function type ");
      appendType(diagnostic, type) << node->getSourceRange();
      attachRuntimeTraitNote(diagnostic, loc,
                             context == ExprContextKind::InCallArgument);
      return {};
    }
    ParserDiagnostic diagnostic =
        session->emitError(loc, "dynamic type values not permitted yet");
    if (context == ExprContextKind::InCallArgument)
      diagnostic << "; try passing types as a parameters instead of "
                    "arguments";
    else if (context == ExprContextKind::InVarInitializer)
      diagnostic << "; try creating a 'comptime' instead of a 'var'";
    diagnostic << node->getSourceRange();
    return {};
  }

  // Such an origin names a value that exists only during compilation, so a run-time value of this
  // type would refer to nothing.
  if (typeRefersToComptimeOrigin(type, *session)) {
    ParserDiagnostic diagnostic =
        session->emitError(loc, "cannot materialize compile-time value of "
                                "type ");
    appendType(diagnostic, type)
        << " to a runtime value" << node->getSourceRange();
    diagnostic.attachNote(loc)
        << "the type contains an origin referring to a compile-time value";
    return {};
  }

  if (GeneratorType::isFuncTypeGenerator(type)) {
    auto generator = llvm::cast<GeneratorType>(type);
    // A closure needs one definite function, which unbound inputs do not give.
    if (!generator.getInputParams().empty()) {
      ParserDiagnostic diagnostic =
          session->emitError(loc, "cannot use parameterized function of "
                                  "type ");
      appendType(diagnostic, type)
          << " without binding all its parameters" << node->getSourceRange();
      return {};
    }
    // The closure operation below is created from the attribute alone and takes no captured
    // values, so capturing functions are turned away first.
    if (llvm::cast<FuncType>(generator.getGeneratedType())
            .hasFlag(FuncTypeFlags::Capturing)) {
      reportWithRange("TODO: capturing closures cannot be materialized as "
                      "runtime values");
      return {};
    }
    return CreateClosureOp::create(builder, getNodeLoc(node), value);
  }

  if (isTrivialRegisterPassable(type, loc, *session))
    return createOperation<ParamConstantOp>(builder, getNodeLoc(node), value);
  // A default call argument is materialized even when its type is not implicitly copyable;
  // elsewhere the same value ends in the error at the bottom.
  if (context == ExprContextKind::InDefaultCallArgument ||
      conformsToImplicitlyCopyable(type, loc, *session))
    return ParamMaterializeOp::create(builder, getNodeLoc(node), value);

  if (llvm::isa<LIT::ModuleType>(
          stripSugarFromParamType(type, /*aliasesOnly=*/false))) {
    ParserDiagnostic diagnostic =
        session->emitError(loc, "cannot use package name ");
    std::string text;
    llvm::raw_string_ostream os(text);
    printType(os, type);
    diagnostic << text << " as a runtime value" << node->getSourceRange();
    return {};
  }
  ParserDiagnostic diagnostic =
      session->emitError(loc, "cannot materialize comptime value of type ");
  appendType(diagnostic, type)
      << " to runtime because it is not 'ImplicitlyCopyable'"
      << node->getSourceRange();
  diagnostic.attachNote(loc)
      << "use 'materialize' to explicitly materialize the value";
  // The two insertions work together: for 'x' they give 'materialize[x]()', so neither makes sense
  // alone.
  diagnostic.addFixIt(
      FixIt::createTextInsertion(node->getStartLoc(), "materialize["));
  diagnostic.addFixIt(
      FixIt::createPostTokenInsertion(node->getEndLoc(), "]()", *session));
  return {};
}
