//===- ParserListener.cpp - An observer of one front-end run --------------===//

#include "ZADO/frontend/session/ParserListener.h"

#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/session/ParserSession.h"

#include "mlir/IR/BuiltinAttributes.h"

using namespace V;
using namespace V::ZADO;

// Passes parse events from the session to its optional observer and works out the source range
// shown for a named reference. Each notify function asks observerAt for a listener that accepts
// the position, then makes one direct call on it, so the handler runs before parsing goes on.
// Named references take a longer path: referenceRange narrows the node to the name, the filter
// tests the start of that range, and getRangeLocation turns it into a file range.
ParserListener::~ParserListener() = default;

/// The session's observer when it wants events at \p position.
static ParserListener *observerAt(ParserSession &session,
                                  llvm::SMLoc position) {
  ParserListener *listener = session.getListener();
  // The null test has to come first, as a session may have no observer. An invalid position is not
  // screened here; the filter receives it as it is.
  return listener && listener->acceptsPosition(position) ? listener : nullptr;
}

void V::ZADO::notifyComptimeMember(ParserSession &session, DeclNode *decl,
                                   llvm::SMLoc position) {
  if (ParserListener *listener = observerAt(session, position))
    listener->onComptimeMember(decl, position);
}

void V::ZADO::notifySignature(ParserSession &session, DeclNode *decl,
                              llvm::StringRef name, llvm::SMLoc position) {
  if (ParserListener *listener = observerAt(session, position))
    listener->onSignature(decl, name, position);
}

void V::ZADO::notifyFunctionDecl(ParserSession &session, DeclNode *decl,
                                 llvm::SMLoc position) {
  if (ParserListener *listener = observerAt(session, position))
    listener->onFunctionDecl(decl, position);
}

void V::ZADO::notifyImportModuleName(ParserSession &session,
                                     llvm::SMLoc position) {
  if (ParserListener *listener = observerAt(session, position))
    listener->onImportModuleName(position);
}

void V::ZADO::notifyParameterList(ParserSession &session, DeclNode *decl,
                                  llvm::SMLoc position) {
  if (ParserListener *listener = observerAt(session, position))
    listener->onParameterList(decl, position);
}

void V::ZADO::notifyStructDecl(ParserSession &session, DeclNode *decl,
                               llvm::SMLoc position) {
  if (ParserListener *listener = observerAt(session, position))
    listener->onStructDecl(decl, position);
}

void V::ZADO::notifyStructField(ParserSession &session, DeclNode *decl,
                                llvm::SMLoc position) {
  if (ParserListener *listener = observerAt(session, position))
    listener->onStructField(decl, position);
}

void V::ZADO::notifyTraitDecl(ParserSession &session, DeclNode *decl,
                              llvm::SMLoc position) {
  if (ParserListener *listener = observerAt(session, position))
    listener->onTraitDecl(decl, position);
}

void V::ZADO::notifyParameterBinding(ParserSession &session,
                                     llvm::ArrayRef<DeclNode *> candidates,
                                     llvm::SMLoc position,
                                     llvm::ArrayRef<CallArgument> arguments) {
  ParserListener *listener = observerAt(session, position);
  if (!listener)
    return;
  // Gathered only once the filter has accepted. The array lives until this function returns, so a
  // handler that keeps the list must copy it.
  llvm::SmallVector<const ASTNode *, 4> values;
  for (const CallArgument &argument : arguments)
    values.push_back(argument.expr);
  listener->onParameterBinding(candidates, nullptr, position, values);
}

LocRange V::ZADO::referenceRange(const ASTNode *node) {
  // Peels calls and subscripts from the outside in: for `a.b[T](x)` the call gives way to the
  // subscript and that to the member access `a.b`, whose name `b` is then the reference. The node
  // must not be null.
  while (true) {
    if (const auto *call = llvm::dyn_cast<CallExpr>(node))
      node = call->callee;
    else if (const auto *subscript = llvm::dyn_cast<SubscriptExpr>(node))
      node = subscript->base;
    else
      break;
  }
  const auto *member = llvm::dyn_cast<AttributeRefExpr>(node);
  if (!member)
    return node->getSourceRange();
  // A member access's own range starts at its base; only the name is the
  // reference.
  const char *name = member->name.data();
  // The name must point into the source buffer, since its address serves as the location. Equal
  // ends name a single token by its start; its real end is found when the range is converted to
  // characters.
  if (!member->isQuoted)
    return {llvm::SMLoc::getFromPointer(name),
            llvm::SMLoc::getFromPointer(name)};
  // The name's text leaves out the backticks, so the range grows by one on each side: a
  // 3-character name at offset 10 gives 9 up to, but not including, 14.
  return LocRange::makeCharRange(
      llvm::SMLoc::getFromPointer(name - 1),
      llvm::SMLoc::getFromPointer(name + member->name.size() + 1));
}

mlir::Location V::ZADO::getRangeLocation(ParserSession &session,
                                         LocRange range) {
  llvm::SMRange chars = session.toCharRange(range);
  // Buffer ids start at 1, so 0 stands for no buffer.
  unsigned id = chars.Start.isValid()
                    ? session.sourceMgr.FindBufferContainingLoc(chars.Start)
                    : 0;
  auto begin = llvm::dyn_cast<mlir::FileLineColLoc>(
      session.getLocation(chars.Start));
  if (!id || !begin)
    return mlir::UnknownLoc::get(session.getContext());
  // A range never leaves its buffer; its end may be the buffer's end.
  const llvm::MemoryBuffer *buffer = session.sourceMgr.getMemoryBuffer(id);
  // An end equal to the buffer's end is accepted; an inverted or overlong range falls back to its
  // starting point alone.
  if (chars.End.getPointer() < chars.Start.getPointer() ||
      chars.End.getPointer() > buffer->getBufferEnd())
    return begin;
  auto [endLine, endColumn] =
      session.sourceMgr.getLineAndColumn(chars.End, id);
  return mlir::FileLineColRange::get(begin.getFilename(), begin.getLine(),
                                     begin.getColumn(), endLine, endColumn);
}

void V::ZADO::notifyNamedReference(ParserSession &session,
                                   llvm::StringRef name,
                                   llvm::ArrayRef<DeclNode *> decls,
                                   const ASTNode *node,
                                   llvm::SMLoc position) {
  // Only presence can be tested yet: the filter must see the start of the narrowed range, which
  // may differ from the position passed in.
  if (!session.getListener())
    return;
  LocRange range = node ? referenceRange(node) : LocRange(position, position);
  // Nothing is reported for a reference with no place in the source.
  if (!range.getBegin().isValid())
    return;
  if (ParserListener *listener = observerAt(session, range.getBegin()))
    listener->onNamedReference(name, decls, nullptr,
                               getRangeLocation(session, range));
}
