//===- ArgumentOrigins.h - One call's accesses to memory, by origin -*- C++ -*-===//
//
// A call must not reach one piece of memory through two arguments when one
// of them may write it. Every origin an argument reaches is entered in an
// access map with how it is accessed; a second access to the same origin, to
// an enclosing one or to a field inside it, is reported unless both only
// read. The same map tells whether the call can touch the caller's frame,
// which decides whether it may be emitted as a tail call.
//
// An origin names storage by the name of its declaration, and the emitter
// gives all its synthesised temporaries of one function the same name. So
// an access is keyed by its origin together with the local variable whose
// storage it names, when the passed reference shows which one that is: two
// distinct temporaries never alias, while an origin whose variable cannot
// be told (one reached through a reference embedded in a value) may be any
// variable of that name.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_ARGUMENTORIGINS_H
#define ZADO_FRONTEND_ARGUMENTORIGINS_H

#include "ZADO/frontend/calls/ArgumentPassing.h"
#include "ZADO/frontend/calls/CallOperands.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "llvm/ADT/DenseMap.h"

#include <optional>

namespace V::ZADO {

class DeclNode;

/// Whether an origin names memory that outlives any one call frame.
bool isFrameIndependentOrigin(mlir::Attribute origin);

struct OriginAccessEntry {
  mlir::TypedAttr origin;
  /// The `lit.var.decl` whose storage the origin names, when the passed
  /// reference is rooted in it; null when not known.
  mlir::Operation *declaration = nullptr;
  mlir::Type type;
  /// The argument that made the entry; none for capture origins.
  std::optional<uint32_t> argumentIndex;
  /// The access was through an origin of constant immutable type.
  bool readOnly = false;
  /// The origin itself was passed, not only a field of it.
  bool direct = false;
  /// For an origin known only from a value's type (no declaration): the
  /// operation that made the value. A variable declared after it in the
  /// same block cannot be what the origin names.
  mlir::Operation *producer = nullptr;
};

class ArgumentOriginTracker {
public:
  ArgumentOriginTracker(ExprEmitter &emitter, const UValue &callee,
                        CallKind callKind, const ASTNode *callNode,
                        llvm::ArrayRef<BoundArgument> arguments,
                        bool nestedCheckingDisabled);

  /// Records the origins that \p value (passed for argument \p index with
  /// \p convention) reaches. \p readsElements: the argument is a variadic
  /// list or pack whose callee only reads its elements.
  void recordArgument(uint32_t index, mlir::Value value, uint32_t convention,
                      bool readsElements = false);
  /// Records one origin; an access without argument index (a capture) only
  /// makes the call untracked.
  void recordOrigin(mlir::Value value, uint32_t convention,
                    std::optional<uint32_t> index, mlir::TypedAttr origin,
                    mlir::Type type);
  /// Whether the call may touch memory of the caller's frame: through its
  /// arguments or through what the functions bound to the callee's
  /// compile-time parameters capture.
  bool touchesLocalOrigins() const;

private:
  /// recordOrigin, where \p onlyReads makes the access a read whatever
  /// the mutability of the origin's type.
  void recordAccess(mlir::Value value, uint32_t convention,
                    std::optional<uint32_t> index, mlir::TypedAttr origin,
                    mlir::Type type, bool onlyReads);
  /// Whether \p origin may name memory of the caller's frame.
  bool isCallerFrameOrigin(mlir::TypedAttr origin) const;
  using AccessKey = std::pair<mlir::Attribute, mlir::Operation *>;

  /// Inserts an entry whose origin and declaration are not there yet.
  void insert(const OriginAccessEntry &entry);
  /// The entries that may name the storage \p origin names in
  /// \p declaration (null: a variable not known): first the one of the
  /// same origin and declaration, then those of the same origin where one
  /// of the two declarations is not known, in the order they were made.
  llvm::SmallVector<OriginAccessEntry *, 2>
  findAccesses(mlir::Attribute origin, mlir::Operation *declaration,
               mlir::Operation *producer);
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
  llvm::SmallDenseMap<AccessKey, OriginAccessEntry, 8> accesses;
  /// The declarations entered with each origin, for accesses whose own
  /// declaration is not known.
  llvm::SmallDenseMap<mlir::Attribute, llvm::SmallVector<mlir::Operation *, 1>,
                      4>
      declarationsOf;
};

} // namespace V::ZADO

#endif // ZADO_FRONTEND_ARGUMENTORIGINS_H
