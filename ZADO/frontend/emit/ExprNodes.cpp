//===- ExprNodes.cpp - How syntax-tree nodes emit themselves --------------===//
//
// The lowering of each node kind. Kinds whose lowering needs names, calls
// or the standard library's types and has no emitter report so, once per
// session.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/emit/ExprNodes.h"

#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/session/ParserSession.h"

#include "mlir/Support/IndentedOstream.h"

using namespace V;
using namespace V::ZADO;

// Routes each syntax-tree node to the function that lowers it. Nodes enter through emitNode, which
// counts how deeply its calls nest on the current thread and refuses an expression that goes too
// deep. It then hands over to emitNodeImpl, a switch on the node's kind whose cases cast the node
// to its class and pass it on with the emitter and, in nearly all cases, the caller's destination.
// Parentheses, values already computed and list literals go back through the emitter instead of a
// lowering function of their own. An empty UValue means that no value was produced.
void SyntheticExpr::dump(mlir::raw_indented_ostream &os) const {
  os << "Synthetic { ";
  value.print(os);
  os << " }\n";
}

/// Expression nodes being emitted on this thread. An operator chain nests
/// as deep as it is long, and each level costs stack: past the limit the
/// expression is refused instead of exhausting it.
static thread_local unsigned emissionDepth = 0;
// The check in emitNode runs before the count goes up, so 2000 nested calls are admitted: the
// outermost sees 0, the 2000th sees 1999, and the next one sees 2000 and is refused.
static constexpr unsigned kMaxEmissionDepth = 2000;

namespace {
// Ties the count to a scope, so that it drops again on whichever path the lowering returns. A
// missed decrement would stay on the thread and shrink the limit for every later expression.
struct EmissionDepthGuard {
  EmissionDepthGuard() { ++emissionDepth; }
  ~EmissionDepthGuard() { --emissionDepth; }
};
} // namespace

static UValue emitNodeImpl(const ASTNode *node, LValue &dest,
                           ExprEmitter &emitter);

UValue V::ZADO::emitNode(const ASTNode *node, LValue &dest,
                         ExprEmitter &emitter) {
  if (emissionDepth >= kMaxEmissionDepth) {
    // The refused node does not raise the count, since the guard is created only after this test.
    // The enclosing levels unwind normally and the thread can go on emitting.
    emitter.getSession().emitError(
        node->getLoc(), llvm::Twine("expression nesting exceeds the limit of ") +
                            llvm::Twine(kMaxEmissionDepth) +
                            " levels; split this code into smaller pieces");
    // No value will reach this destination any more, so it is closed here: a new variable waiting
    // for its type gets the error type, and a pending target is still emitted for its own errors.
    dest.finalize(emitter);
    return {};
  }
  EmissionDepthGuard guard;
  return emitNodeImpl(node, dest, emitter);
}

static UValue emitNodeImpl(const ASTNode *node, LValue &dest,
                           ExprEmitter &emitter) {
  // The kinds handled by name must include the binary operators that need special treatment,
  // because the default case takes whatever other BinOpExpr is left.
  switch (node->getKind()) {
  case ExprKind::Synthetic: {
    const auto *synthetic = llvm::cast<SyntheticExpr>(node);
    // The value exists already, so only its delivery is left. No operand is evaluated again.
    return emitter.emitIntoDest(synthetic->value, node, dest);
  }
  case ExprKind::DeclRef:
    // With patternTarget false the name is wanted as a value, so only the value half of the result
    // is used and its node is dropped.
    return emitNameReference(llvm::cast<DeclRefExpr>(node)->name, node,
                             emitter.getOwner(), dest, emitter,
                             /*patternTarget=*/false)
        .value;
  case ExprKind::IntLiteral:
  case ExprKind::FloatLiteral:
  case ExprKind::BoolLiteral:
  case ExprKind::SelfLiteral:
  case ExprKind::StringLiteral:
  case ExprKind::TStringLiteral:
  case ExprKind::NoneLiteral:
  case ExprKind::DiscardLiteral:
  case ExprKind::EllipsisLiteral:
    return emitLiteral(node, dest, emitter);
  case ExprKind::AttributeRef:
    return emitAttributeRef(llvm::cast<AttributeRefExpr>(node), dest,
                            emitter);
  case ExprKind::Call:
    return emitCall(llvm::cast<CallExpr>(node), dest, emitter);
  case ExprKind::Subscript:
    return emitSubscript(llvm::cast<SubscriptExpr>(node), dest, emitter);
  case ExprKind::SliceLiteral:
    return emitSliceLiteral(llvm::cast<SliceLiteralExpr>(node), dest,
                            emitter);
  case ExprKind::ListLiteral: {
    // The list literal is built without regard to the destination, which is why it takes a
    // separate step to deliver it. An empty list value skips that step.
    UValue list = emitListInitializer(
        node, llvm::cast<ListExpr>(node)->elements, emitter);
    return list ? emitter.emitIntoDest(list, node, dest) : UValue();
  }
  case ExprKind::Paren:
    // The inner expression receives the very same destination, so an expected type or a pending
    // target works through parentheses just as without them.
    return emitter.emitExprIntoDest(llvm::cast<ParenExpr>(node)->subExpr,
                                    dest);
  case ExprKind::Neg:
  case ExprKind::Pos:
  case ExprKind::Invert:
  case ExprKind::Unpack:
  case ExprKind::BoolNot:
  case ExprKind::Await:
  case ExprKind::Transfer:
  case ExprKind::Comptime:
    return emitUnaryOp(llvm::cast<UnaryOpExpr>(node), dest, emitter);
  case ExprKind::ChainedCmp:
    return emitChainedComparison(llvm::cast<ChainedCmpExpr>(node), dest,
                                 emitter);
  case ExprKind::Walrus:
  case ExprKind::Assign:
    return emitAssignment(llvm::cast<BinOpExpr>(node), dest, emitter);
  case ExprKind::TypePattern:
    return emitPatternValue(node, dest, emitter);
  case ExprKind::VarPat:
  case ExprKind::RefPat:
    return emitPatternValue(node, dest, emitter);
  case ExprKind::DictLiteral:
    return emitDictionaryLiteral(llvm::cast<DictionaryExpr>(node), dest,
                                 emitter);
  case ExprKind::SetInitLiteral:
    return emitSetInitializer(llvm::cast<SetInitExpr>(node), dest, emitter);
  case ExprKind::BoolOr:
  case ExprKind::BoolAnd:
    return emitShortCircuitOperator(llvm::cast<BinOpExpr>(node), dest,
                                    emitter);
  case ExprKind::GetMValueAsLitRef:
  case ExprKind::GetLitRefAsMValue:
  case ExprKind::GetAddressAsUninitLValue:
  case ExprKind::GetAddressAsOwned:
  case ExprKind::OriginOf:
  case ExprKind::TypeOf:
  case ExprKind::ConformsTo:
  case ExprKind::FunctionsInModule:
  case ExprKind::GetCurrentFunctionName:
  case ExprKind::StructFieldRef:
  case ExprKind::IsRunInComptimeInterpreter:
    return emitMagicFunction(llvm::cast<MagicFunctionExpr>(node), dest,
                             emitter);
  case ExprKind::FunctionType:
    return emitFunctionTypeExpr(llvm::cast<FunctionTypeExpr>(node), dest,
                                emitter);
  case ExprKind::IfElse:
    return emitConditionalExpr(llvm::cast<IfElseExpr>(node), dest, emitter);
  case ExprKind::Tuple:
    return emitTupleExpr(llvm::cast<TupleExpr>(node), dest, emitter);
  case ExprKind::ListComprehension:
  case ExprKind::SetComprehension:
  case ExprKind::DictComprehension:
    return emitComprehension(llvm::cast<ComprehensionExpr>(node), dest,
                             emitter);
  default:
    // Tests the node's class, not its kind, so ordinary operators need no case of their own.
    // Assign, Walrus, BoolAnd and BoolOr are cast to BinOpExpr too, but their cases above catch
    // them first. A node of another class leaves the switch and reaches the report below.
    if (const auto *binary = llvm::dyn_cast<BinOpExpr>(node))
      return emitBinOp(binary, dest, emitter);
    break;
  case ExprKind::Invalid:
    // The parser reported the error.
    return {};
  }
  ParserSession &session = emitter.getSession();
  // Nodes after the first one return empty without a message, so a caller must treat an empty
  // result as failure even when no new error appeared.
  if (session.noteMissingExpressionEmitter())
    session.emitError(node->getLoc(), "internal error: this build of zelk "
                                      "cannot emit Zelk expressions yet");
  return {};
}
