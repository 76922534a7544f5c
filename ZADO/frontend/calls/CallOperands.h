//===- CallOperands.h - The operands of a call the emitter builds -*- C++ -*-===//
//
// Every call the expression emitter builds (an explicit call, an operator, a
// subscript, a conversion, a copy or move, the construction of a literal)
// is one CallOperands: what kind of call, the node it stands for, where its
// result goes, and its already emitted operands with their keywords. Before
// a candidate's parameters are inferred, checkArgumentBinding tells whether
// the operands can bind to its argument list at all.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_CALLOPERANDS_H
#define ZADO_FRONTEND_CALLOPERANDS_H

#include "ZADO/frontend/emit/LValue.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/session/ParserDiagnostic.h"

#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"

#include <functional>
#include <optional>

namespace V::ZADO {

class DeclNode;
class ParserSession;
class PogListAttr;

enum class CallKind : uint8_t {
  ParamBindings = 0,
  DirectCall = 1,
  IndirectCall = 2,
  MethodCall = 3,
  TypeCall = 4,
  Operator = 5,
  ReversedOperator = 6,
  Subscript = 7,
  Attribute = 8,
  ImplicitConvert = 9,
  ImplicitCopy = 10,
  ImplicitMove = 11,
  Destructor = 12,
  TupleGetItem = 13,
  MethodCallSynthetic = 14,
};

llvm::StringRef getCallKindName(CallKind kind);
void printCallKind(llvm::raw_ostream &os, CallKind kind);

struct CallOperand {
  UValue value;
  const ASTNode *node = nullptr;
  /// Null for a positional operand.
  mlir::StringAttr keyword;
  PassKind passKind = PassKind::Positional;
};

class CallOperands {
public:
  /// Takes \p dest (left as NoDest with its context kept) and one positional
  /// operand per value.
  CallOperands(CallKind kind, const ASTNode *node, LValue &&dest,
               llvm::ArrayRef<std::pair<UValue, const ASTNode *>> values = {});
  CallOperands(const CallOperands &other);
  CallOperands &operator=(const CallOperands &other);
  CallOperands(CallOperands &&) = default;
  CallOperands &operator=(CallOperands &&) = default;

  void addOperand(mlir::StringAttr keyword, const UValue &value,
                  const ASTNode *node, PassKind passKind);
  /// Puts \p value first, as the receiver.
  void insertSelfOperand(const UValue &value, const ASTNode *node);

  llvm::SMLoc getLoc() const { return node->getLoc(); }
  void print(llvm::raw_ostream &os) const;

  CallKind kind;
  const ASTNode *node;
  LValue dest;
  llvm::SmallVector<CallOperand, 4> operands;
  bool hasSelfOperand = false;
};

/// Whether \p operands can bind to the argument (or, for a parameter
/// binding, parameter) list \p pogs. The one error found is appended to the
/// diagnostic \p emitError returns. Keyword operands a `**kwargs` entry
/// takes are listed in \p extraKeywordOperands.
bool checkArgumentBinding(
    const CallOperands &operands, PogListAttr pogs, bool isParameterBinding,
    llvm::SmallVectorImpl<size_t> &extraKeywordOperands,
    llvm::function_ref<ParserDiagnostic &()> emitError);

/// A diagnostic made only when somebody asks for it; a probe abandons it,
/// anything else is reported when the slot goes.
class DiagnosticSlot {
public:
  DiagnosticSlot(ParserSession &session, llvm::SMLoc defaultLoc,
                 uint32_t mode);

  /// A fresh error with an empty message at \p loc (the default position
  /// when none), replacing an earlier one.
  ParserDiagnostic &emit(std::optional<llvm::SMLoc> loc = std::nullopt);
  /// Drops the held diagnostic unreported.
  void abandon();
  bool hasDiagnostic() const { return diagnostic.has_value(); }
  uint32_t getMode() const { return mode; }

private:
  ParserSession &session;
  llvm::SMLoc defaultLoc;
  uint32_t mode;
  std::optional<ParserDiagnostic> diagnostic;
};

//===----------------------------------------------------------------------===//
// Records of the unresolved values
//===----------------------------------------------------------------------===//

/// The elements of a collection literal, kept until its type is known.
class InitializerRecord : public SharedExprRecord {
public:
  explicit InitializerRecord(CallOperands operands)
      : operands(std::move(operands)) {}
  CallOperands operands;
};

/// A name that denotes several candidates, with what resolving it needs.
class OverloadSetRecord : public SharedExprRecord {
public:
  OverloadSetRecord(mlir::StringAttr name,
                    llvm::ArrayRef<DeclNode *> candidates, DeclNode *owner,
                    const ASTNode *node);

  /// The candidate of a set of exactly one.
  DeclNode *getSingleCandidate() const;
  void dump(llvm::raw_ostream &os) const;

  mlir::StringAttr name;
  llvm::SmallVector<DeclNode *, 4> candidates;
  /// The declaration the reference was emitted in.
  DeclNode *owner;
  const ASTNode *node;
  /// The receiver of a method bound to a value, and its node.
  UValue self;
  const ASTNode *selfNode = nullptr;
  /// 3 marks a method bound to a value.
  uint32_t mode = 0;
  /// Compile-time parameters bound by a subscript, and how complete the
  /// binding is.
  CallOperands paramBindings;
  uint32_t bindingMode = 0;
  CallKind callKind = CallKind::DirectCall;
};

/// A collection literal's value: kind \p kind over \p operands.
UValue makeInitializerValue(InitializerKind kind, CallOperands operands);
/// A list literal with no elements, for \p node.
UValue makeEmptyListInitializer(const ASTNode *node);
/// The standard library's type a literal of \p initializer's kind is built
/// as when nothing asks for a type; the poison type after a report.
mlir::Type getDefaultInitializerType(const UValue &initializer,
                                     ParserSession &session);
/// The operands that construct \p target from \p initializer, with the
/// marker of its literal kind where the target takes one.
CallOperands buildInitializerOperands(const UValue &initializer,
                                      mlir::Type target, LValue &&dest,
                                      ExprEmitter &emitter);
/// The elements of \p elements brought to one common type, as positional
/// operands; no operands after a reported failure.
CallOperands buildCommonTypeElementOperands(ExprEmitter &emitter,
                                            LValue &&dest,
                                            const UValue &initializer,
                                            const CallOperands &elements);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_CALLOPERANDS_H
