//===- BlockTails.h - Unreachable block tails and private names -*- C++ -*-===//
//
// Code after a statement that cannot complete, or the operand a constant
// short-circuit operand decides, never runs: its block is emptied and ends
// in `zado.unreachable`. Imports stay, because names elsewhere were bound
// to them when they were parsed.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_BLOCKTAILS_H
#define ZADO_FRONTEND_BLOCKTAILS_H

#include "llvm/ADT/StringRef.h"

namespace mlir {
class Block;
class Location;
class Operation;
} // namespace mlir

namespace V::ZADO {

class ParserSession;

/// Whether \p op imports a module (resolved or not yet); false for every
/// other operation, registered or not.
bool isImportOp(mlir::Operation *op);
/// Erases every operation of \p block but its imports (forgetting the
/// declarations they made) and ends it in `zado.unreachable` at \p loc.
void makeBlockUnreachable(ParserSession &session, mlir::Block &block,
                          mlir::Location loc);
/// Whether \p name is private by the underscore convention: not empty and
/// starting with '_'.
inline bool isUnderscoreName(llvm::StringRef name) {
  return !name.empty() && name.front() == '_';
}

} // namespace V::ZADO

#endif // ZADO_FRONTEND_BLOCKTAILS_H
