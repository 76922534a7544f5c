//===- LValue.h - Where an expression's value goes --------------*- C++ -*-===//
//
// Every expression is emitted into a destination: nowhere, an existing
// place, a variable being declared, a target still to be emitted, or a
// required type. Values are built in place when the destination allows it.
// Places that no single address names (a discard pattern, a field of such
// a place, an attribute or subscript served by methods, a tuple of places)
// are lvalue objects whose reads and writes run code.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_LVALUE_H
#define ZADO_FRONTEND_LVALUE_H

#include "ZADO/frontend/emit/ExprContext.h"
#include "ZADO/frontend/emit/UValue.h"

#include "llvm/Support/SMLoc.h"

namespace mlir {
class Operation;
} // namespace mlir

namespace V::ZADO {

class ASTNode;
class CallOperands;
class ExprEmitter;

/// `var`, `ref` and `bind` patterns declare the names they meet.
enum class PatternMode : uint32_t { None = 0, Var = 1, Ref = 2, Bind = 3 };

class LValue {
public:
  enum Alternative : uint32_t {
    NoDest = 0,
    /// An existing place, normally of a mutable kind.
    Place = 1,
    /// The place was handed out; its producer built the value in it.
    Taken = 2,
    /// A target node, emitted as a place once the value's type is known.
    PendingNode = 3,
    /// A `lit.var.decl` whose element type is fixed by the value.
    NewVar = 4,
    ExpectedType = 5,
    /// The type of the value about to be stored into a declared target;
    /// delivery does not convert to it.
    InitializerType = 6,
  };

  explicit LValue(ExprContextKind context = ExprContextKind::NoContext,
                  PatternMode patternMode = PatternMode::None)
      : context(context), patternMode(patternMode) {}
  // Destinations are handed down through every call and conversion: the
  // moves are inline.
  LValue(LValue &&other)
      : alternative(other.alternative), context(other.context),
        patternMode(other.patternMode),
        placeValue(std::move(other.placeValue)), node(other.node),
        varDecl(other.varDecl), type(other.type) {
    other.reset();
  }
  LValue &operator=(LValue &&other) {
    if (this == &other)
      return *this;
    alternative = other.alternative;
    context = other.context;
    patternMode = other.patternMode;
    placeValue = std::move(other.placeValue);
    node = other.node;
    varDecl = other.varDecl;
    type = other.type;
    other.reset();
    return *this;
  }
  LValue(const LValue &) = delete;
  LValue &operator=(const LValue &) = delete;

  static LValue place(UValue place, ExprContextKind context);
  static LValue pendingNode(const ASTNode *node, ExprContextKind context);
  static LValue newVar(mlir::Operation *varDecl, ExprContextKind context);
  static LValue expectedType(mlir::Type type, ExprContextKind context);
  static LValue initializerType(mlir::Type type, ExprContextKind context,
                                PatternMode mode = PatternMode::None);
  /// ExpectedType of \p type, or NoDest when it is null or the poison type.
  static LValue forType(mlir::Type type, ExprContextKind context);

  Alternative getAlternative() const { return alternative; }
  bool is(Alternative a) const { return alternative == a; }
  ExprContextKind getContext() const { return context; }
  void setContext(ExprContextKind kind) { context = kind; }
  PatternMode getPatternMode() const { return patternMode; }
  void setPatternMode(PatternMode mode) { patternMode = mode; }
  const UValue &getPlace() const { return placeValue; }
  const ASTNode *getNode() const { return node; }
  mlir::Operation *getVarDecl() const { return varDecl; }
  /// The type of ExpectedType and InitializerType.
  mlir::Type getStoredType() const { return type; }

  /// Back to NoDest, without finishing anything.
  void reset() {
    alternative = NoDest;
    placeValue = UValue();
    node = nullptr;
    varDecl = nullptr;
    type = {};
  }
  /// Ends a destination that received no value: a new variable gets the
  /// poison element type, a pending target is still emitted.
  void finalize(ExprEmitter &emitter);

  /// None, a required type, or the type reached through a place.
  mlir::Type getType() const;
  /// The type a value of type \p valueType delivered here must have; a
  /// pending target is emitted for it.
  mlir::Type getExpectedType(mlir::Type valueType, ExprEmitter &emitter);
  mlir::Value getMutableMemoryValue() const;
  bool isOutsideDefaultAddressSpace() const;
  /// A mutable place of \p type a producer can build into.
  UValue synthesize(llvm::SMLoc position, mlir::Type type, bool acceptAnyType,
                    bool requireMemory, ExprEmitter &emitter);
  /// The address of a place for \p type made without a new variable.
  mlir::Value getMutableAddress(mlir::Type type, ExprEmitter &emitter);
  mlir::Value synthesizeAddress(llvm::SMLoc position, mlir::Type type,
                                ExprEmitter &emitter);

private:
  Alternative alternative = NoDest;
  ExprContextKind context;
  PatternMode patternMode;
  UValue placeValue;
  const ASTNode *node = nullptr;
  mlir::Operation *varDecl = nullptr;
  mlir::Type type;
};

/// A place whose reads and writes run code.
class DynamicLValue : public SharedExprRecord {
public:
  explicit DynamicLValue(mlir::Type type) : type(type) {}

  virtual void print(llvm::raw_ostream &os) const = 0;
  /// The place's current value, delivered into \p dest.
  virtual UValue read(LValue &dest, ExprEmitter &emitter) = 0;
  /// Stores \p value (produced by \p node) into the place.
  virtual UValue write(const UValue &value, const ASTNode *node,
                       ExprEmitter &emitter) = 0;

  mlir::Type type;
};

/// The place written `_`, of \p type.
llvm::IntrusiveRefCntPtr<DynamicLValue>
makeDiscardPatternLValue(mlir::Type type, const ASTNode *node);
/// The stored field \p field (a `lit.struct.field` of type \p type,
/// accessed at \p node) of the place \p base.
llvm::IntrusiveRefCntPtr<DynamicLValue>
makeFieldOfLValue(llvm::IntrusiveRefCntPtr<DynamicLValue> base,
                  mlir::Operation *field, mlir::Type type,
                  const ASTNode *node);
/// An attribute or subscript read through \p getter and written through
/// `__setattr__` or `__setitem__` with the value under \p valueKeyword.
llvm::IntrusiveRefCntPtr<DynamicLValue>
makeMemberLValue(mlir::TypedAttr getter, mlir::StringAttr valueKeyword,
                 CallOperands operands, mlir::Type type);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_LVALUE_H
