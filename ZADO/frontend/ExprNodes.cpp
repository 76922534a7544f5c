//===- ExprNodes.cpp - How syntax-tree nodes emit themselves --------------===//
//
// The lowering of each node kind. Kinds whose lowering needs names, calls
// or the standard library's types report, once per session, that this
// build cannot emit them yet.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/ExprNodes.h"

#include "ZADO/frontend/ExprEmitter.h"
#include "ZADO/frontend/ParserSession.h"

#include "mlir/Support/IndentedOstream.h"

using namespace V;
using namespace V::ZADO;

// Lowers a syntax-tree node by switching on its kind and handing it to the matching emitter
// function, with the destination passed along so that the result can be built in place. An empty
// value means that nothing was emitted, and callers have to test for it. Kinds without a case end
// in a shared error that is reported once per session.
void SyntheticExpr::dump(mlir::raw_indented_ostream &os) const {
  os << "Synthetic { ";
  value.print(os);
  os << " }\n";
}

UValue V::ZADO::emitNode(const ASTNode *node, LValue &dest,
                         ExprEmitter &emitter) {
  switch (node->getKind()) {
  case ExprKind::Synthetic: {
    const auto *synthetic = llvm::cast<SyntheticExpr>(node);
    // The value already exists, so it is only delivered to the destination and no expression is
    // emitted again.
    return emitter.emitIntoDest(synthetic->value, node, dest);
  }
  case ExprKind::DeclRef:
    // With patternTarget false, the name is read as an ordinary expression, so only the value of
    // the result is used and its deferred node is ignored.
    return emitNameReference(llvm::cast<DeclRefExpr>(node)->name, node,
                             emitter.getOwner(), dest, emitter,
                             /*patternTarget=*/false)
        .value;
  case ExprKind::AttributeRef:
    return emitAttributeRef(llvm::cast<AttributeRefExpr>(node), dest,
                            emitter);
  case ExprKind::Call:
    return emitCall(llvm::cast<CallExpr>(node), dest, emitter);
  case ExprKind::Paren:
    return emitter.emitExprIntoDest(llvm::cast<ParenExpr>(node)->subExpr,
                                    dest);
  case ExprKind::Transfer:
    if (const auto *transfer = llvm::dyn_cast<UnaryOpExpr>(node)) {
      // The operand is emitted without the destination, because the transfer has to act on the
      // operand's value first; emitTransfer then fills the destination. An empty operand ends the
      // lowering here without a further error.
      UValue operand = emitter.emitExpr(transfer->operand,
                                        ExprContextKind::InOperatorArgument);
      if (!operand)
        return {};
      return emitter.emitTransfer(node, operand, transfer->operand, dest);
    }
    break;
  case ExprKind::Invalid:
    // The parser reported the error.
    return {};
  default:
    break;
  }
  ParserSession &session = emitter.getSession();
  // The session remembers that the message was given, so later unsupported nodes return an empty
  // value silently.
  if (session.noteMissingExpressionEmitter())
    session.emitError(node->getLoc(), "internal error: this build of zelk "
                                      "cannot emit Zelk expressions yet");
  return {};
}
