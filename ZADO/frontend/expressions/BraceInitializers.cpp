//===- BraceInitializers.cpp - Dictionary and set initializer lists -------===//
//
// Brace literals are not built where they stand: each becomes an
// initializer holding its emitted elements, constructed only once it meets
// the type its destination wants.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/session/ParserSession.h"

using namespace V;
using namespace V::ZADO;

// Turns both brace forms into call operands: a dictionary gives two list initializers, keys then
// values, while the other form gives one operand per entry. Each function wraps its operands with
// makeInitializerValue and hands them to emitIntoDest with the caller's destination. A failed
// entry returns an empty UValue before that step.
UValue V::ZADO::emitDictionaryLiteral(const DictionaryExpr *node,
                                      LValue &dest, ExprEmitter &emitter) {
  llvm::SmallVector<ASTNode *, 6> keys, values;
  for (const EntryPair &entry : node->entries) {
    // A null key marks an unpacked entry. Stopping here keeps both lists the same length, so
    // position alone pairs key with value.
    if (!entry.first) {
      emitter.getSession().emitError(
          entry.second->getLoc(),
          "TODO: unpack emission in dict literal not supported yet")
          << entry.second->getSourceRange();
      return {};
    }
    keys.push_back(entry.first);
    values.push_back(entry.second);
  }
  UValue keyList = emitListInitializer(node, keys, emitter);
  if (!keyList)
    return {};
  UValue valueList = emitListInitializer(node, values, emitter);
  if (!valueList)
    return {};
  // buildInitializerOperands makes this same pair from two empty lists when it tries `{}` as a
  // dictionary.
  CallOperands operands(CallKind::TypeCall, node,
                        LValue(ExprContextKind::InCollectionLiteral),
                        {{keyList, node}, {valueList, node}});
  return emitter.emitIntoDest(
      makeInitializerValue(InitializerKind::DictLiteral, std::move(operands)),
      node, dest);
}

// Having no entries is no error here; the empty operand list is resolved later, against the target
// type.
UValue V::ZADO::emitSetInitializer(const SetInitExpr *node, LValue &dest,
                                   ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  CallOperands operands(CallKind::TypeCall, node,
                        LValue(ExprContextKind::InCollectionLiteral));
  for (const EntryPair &entry : node->entries) {
    mlir::StringAttr keyword;
    // Here the first member is an optional name, whose spelling is used and which is never emitted
    // as an expression.
    if (entry.first) {
      const auto *name = llvm::dyn_cast<DeclRefExpr>(entry.first);
      if (!name) {
        session.emitError(entry.first->getLoc(),
                          "expected identifier in initializer list");
        return {};
      }
      keyword = mlir::StringAttr::get(session.getContext(), name->name);
    }
    UValue value =
        emitter.emitExpr(entry.second, ExprContextKind::InCollectionLiteral);
    if (!value)
      return {};
    // One keyword is enough to make hasKeywordOperand true, and buildInitializerOperands then
    // skips the set form.
    operands.addOperand(keyword, value, entry.second,
                        keyword ? PassKind::Keyword : PassKind::Positional);
  }
  return emitter.emitIntoDest(
      makeInitializerValue(InitializerKind::SetInitLiteral,
                           std::move(operands)),
      node, dest);
}
