//===- Comprehensions.cpp - List, set and dictionary comprehensions -------===//
//
// A comprehension fills a fresh collection inside the loops of its clauses.
// Its type is known only once the first element has been emitted, deep in
// the loops, but the collection must exist before them: an anchor marks
// where it is created, and its constructor is emitted there at the end.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/emit/ExprNodes.h"

#include "ZADO/dialects/debuginfo/DebugInfoBuilder.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/session/SharedParseState.h"
#include "ZADO/frontend/statements/StatementParser.h"

using namespace V;
using namespace V::ZADO;

/// `std.collections`' \p name bound to \p elementTypes, as the source
/// `name[T, ...]` would be; null after a report.
static mlir::Type getCollectionType(ExprEmitter &emitter, llvm::StringRef name,
                                    llvm::ArrayRef<mlir::Type> elementTypes,
                                    llvm::SMLoc loc) {
  ParserSession &session = emitter.getSession();
  ModuleEntry *entry =
      session.importModule("std.collections", session.getRootDecl(), loc);
  if (!entry || !entry->decl)
    return {};
  mlir::Type collection = session.lookupTypeInModule(name, entry->decl, loc);
  if (isTypeCheckErrorType(collection))
    return {};
  LocRange range(loc, loc);
  auto *base = session.create<SyntheticExpr>(makeTypeValue(collection), range);
  llvm::SmallVector<CallArgument> arguments;
  for (mlir::Type type : elementTypes)
    arguments.push_back(
        {session.create<SyntheticExpr>(makeTypeValue(type), range), loc,
         PassKind::Positional, mlir::StringAttr()});
  auto *subscript = session.create<SubscriptExpr>(
      base, loc, session.copyArray(llvm::ArrayRef(arguments)), loc);
  ExprEmitter checking = ExprEmitter::withoutBuilder(
      emitter.getOwner(), ExprContextKind::InComprehension);
  return checking.resolveTypeExpr(subscript);
}

UValue V::ZADO::emitComprehension(const ComprehensionExpr *node, LValue &dest,
                                  ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  if (!emitter.hasIRBuilder()) {
    reportComptimeComprehension(session, *node);
    dest.finalize(emitter);
    return {};
  }
  constexpr ExprContextKind context = ExprContextKind::InComprehension;
  llvm::SMLoc loc = node->getLoc();
  mlir::Location irLoc = emitter.getNodeLoc(node);
  mlir::OpBuilder &builder = emitter.getBuilder();

  // Where the collection is created, in front of the loops.
  mlir::Operation *anchor = LIT::ReturnOp::create(builder, irLoc,
                                                  mlir::ValueRange());
  ExprEmitter anchorEmitter(emitter.getOwner(), builder,
                            emitter.getSecondaryBuilder());
  anchorEmitter.getBuilder().setInsertionPoint(anchor);
  // The collection belongs to the scope of the comprehension's own
  // position, not to the innermost loop whose first element creates it.
  DebugInfo::DebugInfoBuilder *debugInfo = session.getDebugInfo();
  DebugInfo::DIScopeAttr anchorScope =
      debugInfo ? debugInfo->getInnermostScope() : DebugInfo::DIScopeAttr();

  mlir::Type collectionType;
  UValue collection;
  auto element = [&](mlir::OpBuilder &inner, DeclNode *scope) {
    ExprEmitter elementEmitter(scope, inner, emitter.getSecondaryBuilder());
    UValue key = elementEmitter.emitExprAndMaterialize(node->element, context);
    if (!key)
      return false;
    UValue value;
    if (node->value) {
      value = elementEmitter.emitExprAndMaterialize(node->value, context);
      if (!value)
        return false;
    }
    if (!collectionType) {
      collectionType = dest.getType();
      if (!collectionType) {
        llvm::StringRef name =
            node->getKind() == ExprKind::ListComprehension  ? "List"
            : node->getKind() == ExprKind::SetComprehension ? "Set"
                                                            : "Dict";
        llvm::SmallVector<mlir::Type, 2> types{key.getTypeInfo()};
        if (value)
          types.push_back(value.getTypeInfo());
        collectionType = getCollectionType(elementEmitter, name, types, loc);
      }
      if (!collectionType)
        return false;
      if (debugInfo)
        debugInfo->pushScope(anchorScope);
      // A place that holds a value may be read by the clauses or the
      // elements (`l = [x + 1 for x in l]`): its old value must live on
      // until the new collection is complete, so the collection is built
      // apart and moved in after the loops. Only a variable declared by
      // this very statement, unused so far, is built in place.
      if (dest.is(LValue::PendingNode))
        (void)dest.getExpectedType(collectionType, anchorEmitter);
      bool fresh = !dest.is(LValue::Place);
      if (!fresh && dest.getPlace().is(UValue::MutableMemory))
        if (mlir::Value memory = dest.getPlace().getMemoryValueOrNull())
          fresh = memory.getDefiningOp<LIT::VarDeclOp>() && memory.use_empty();
      LValue apart(context);
      LValue &building = fresh ? dest : apart;
      collection =
          building.synthesize(loc, collectionType, /*acceptAnyType=*/false,
                              /*requireMemory=*/true, anchorEmitter);
      if (debugInfo)
        debugInfo->popScope();
      if (!collection)
        return false;
    }
    llvm::StringRef add = node->getKind() == ExprKind::ListComprehension
                              ? "append"
                          : node->getKind() == ExprKind::SetComprehension
                              ? "add"
                              : "__setitem__";
    CallOperands operands(CallKind::MethodCall, node, LValue(context));
    operands.insertSelfOperand(collection, node);
    operands.addOperand({}, key, node->element, PassKind::Positional);
    if (value)
      operands.addOperand({}, value, node->value, PassKind::Positional);
    return !emitCallToNamedMember(elementEmitter, add, operands).isEmpty();
  };

  DeclNode *owner = emitter.getOwner();
  DeclNode *function = findEnclosingFnDecl(owner);
  bool emitted = emitComprehensionLoops(session, function ? function : owner,
                                        owner, builder, *node, element);
  if (emitted && collection) {
    // The empty collection, made before the loops fill it.
    CallOperands operands(CallKind::TypeCall, node,
                          LValue::place(collection, context));
    emitted = !emitConstructorCall(anchorEmitter, collectionType, operands)
                   .isEmpty();
  }
  anchor->erase();
  if (!emitted || !collection) {
    dest.finalize(emitter);
    return {};
  }
  // The collection was built in the destination's own place, or is moved
  // into it.
  if (dest.is(LValue::Taken)) {
    dest.reset();
    return UValue::ssa(UValue::BorrowedMemory,
                       collection.getMemoryValueOrNull());
  }
  return emitter.emitDyingValue(collection, node, dest);
}
