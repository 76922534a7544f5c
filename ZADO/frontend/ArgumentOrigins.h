//===- ArgumentOrigins.h - One call's accesses to memory, by origin -*- C++ -*-===//
//
// A call must not reach one piece of memory through two arguments when one
// of them may write it. Every origin an argument reaches is entered in an
// access map with how it is accessed; a second access to the same origin, to
// an enclosing one or to a field inside it, is reported unless both only
// read. The same map tells whether the call can touch the caller's frame,
// which decides whether it may be emitted as a tail call.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_ARGUMENTORIGINS_H
#define ZADO_FRONTEND_ARGUMENTORIGINS_H

#include "ZADO/frontend/ArgumentPassing.h"
#include "ZADO/frontend/CallOperands.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "llvm/ADT/DenseMap.h"

#include <optional>

namespace V::ZADO {

class DeclNode;

/// Whether an origin names memory that outlives any one call frame.
bool isFrameIndependentOrigin(mlir::Attribute origin);

struct OriginAccessEntry {
  mlir::TypedAttr origin;
  mlir::Type type;
  /// The argument that made the entry; none for capture origins.
  std::optional<uint32_t> argumentIndex;
  /// The access was through an origin of constant immutable type.
  bool readOnly = false;
  /// The origin itself was passed, not only a field of it.
  bool direct = false;
};

class ArgumentOriginTracker {
public:
  ArgumentOriginTracker(ExprEmitter &emitter, const UValue &callee,
                        CallKind callKind, const ASTNode *callNode,
                        llvm::ArrayRef<BoundArgument> arguments,
                        bool nestedCheckingDisabled);

  /// Records the origins that \p value (passed for argument \p index with
  /// \p convention) reaches.
  void recordArgument(uint32_t index, mlir::Value value, uint32_t convention);
  /// Records one origin; an access without argument index (a capture) only
  /// makes the call untracked.
  void recordOrigin(mlir::Value value, uint32_t convention,
                    std::optional<uint32_t> index, mlir::TypedAttr origin,
                    mlir::Type type);
  /// Whether the call may touch memory of the caller's frame.
  bool touchesLocalOrigins() const;

private:
  /// Inserts an entry; the existing one when \p origin was there already.
  std::pair<OriginAccessEntry *, bool> insert(const OriginAccessEntry &entry);
  void reportAliasingConflict(mlir::Value value, uint32_t convention,
                              uint32_t index, mlir::TypedAttr origin,
                              bool readOnly, const OriginAccessEntry &existing);

  ExprEmitter &emitter;
  UValue callee;
  CallKind callKind;
  const ASTNode *callNode;
  llvm::ArrayRef<BoundArgument> arguments;
  DeclNode *owner;
  bool nestedCheckingDisabled;
  bool untracked = false;
  llvm::SmallDenseMap<mlir::Attribute, OriginAccessEntry, 8> accesses;
};

} // namespace V::ZADO

#endif // ZADO_FRONTEND_ARGUMENTORIGINS_H
