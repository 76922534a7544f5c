//===- SessionCaches.cpp - Small tables other parts of the front end keep -===//
//
// Declaration resolution, closures, argument binding and package loading
// remember facts for the whole run in the session's shared state. The
// tables only grow; they are freed with the session.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/session/ParserSession.h"

#include "ZADO/frontend/session/SharedParseState.h"

using namespace V;
using namespace V::ZADO;

mlir::Operation *ParserSession::getOrMaterializeThunk(
    mlir::Attribute key,
    llvm::function_ref<mlir::Operation *(mlir::Attribute, DeclNode *)>
        materialize) {
  mlir::Operation *&thunk = shared->thunksByKey[key];
  if (!thunk)
    thunk = materialize(key, shared->rootDecl);
  return thunk;
}

void ParserSession::setDeclState(DeclNode *decl, uint8_t state) {
  shared->declStates[decl] = state;
}

uint8_t ParserSession::getDeclState(DeclNode *decl) const {
  auto it = shared->declStates.find(decl);
  return it == shared->declStates.end() ? 6 : it->second;
}

const llvm::DenseMap<uint64_t, std::string> *
ParserSession::findDeclExtras(mlir::Operation *op) const {
  auto it = shared->declExtras.find(op);
  return it == shared->declExtras.end() ? nullptr : &it->second;
}

void ParserSession::setDeclExtras(mlir::Operation *op,
                                  llvm::DenseMap<uint64_t, std::string> extras) {
  shared->declExtras[op] = std::move(extras);
}

void ParserSession::setDeclExtra(mlir::Operation *op, uint64_t key,
                                 std::string value) {
  shared->declExtras[op][key] = std::move(value);
}

std::optional<uint8_t> ParserSession::getPairFlag(const void *first,
                                                  const void *second) const {
  auto it = shared->pairFlags.find({first, second});
  if (it == shared->pairFlags.end())
    return std::nullopt;
  return it->second;
}

void ParserSession::setPairFlag(const void *first, const void *second,
                                uint8_t flag) {
  shared->pairFlags[{first, second}] = flag;
}
