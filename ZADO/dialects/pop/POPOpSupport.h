//===- POPOpSupport.h - Support shared by the pop operations ----*- C++ -*-===//
//
// The DType classes of the operations' type constraints, the trait that
// folds an operation through its unified folder, and the interpreter handler
// records that the operation families share.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_POP_POPOPSUPPORT_H
#define ZADO_DIALECTS_POP_POPOPSUPPORT_H

#include "ZADO/dialects/pop/POPDialect.h"
#include "ZADO/dialects/target/TargetInfo.h"
#include "ZADO/dialects/zado/ZADOCompareFold.h"
#include "ZADO/interfaces/InterpreterInterfaces.h"
#include "ZADO/interpreter/memory/FrameInterpreter.h"

#include "mlir/IR/OpDefinition.h"

namespace V::ZADO::POP {

/// DType classes of the type constraints. A SIMD type whose DType is not a
/// constant is "unbound".
enum DTypeClass : unsigned {
  kUnbound = 1u << 0,
  kBoolClass = 1u << 1,
  /// index and uindex.
  kIndexClass = 1u << 2,
  /// Integer codes (0x80 set).
  kIntegralClass = 1u << 3,
  /// Float codes 64..127.
  kFloatClass = 1u << 4,
  /// Every code from 64 on: floats, integers and their complex forms.
  kHighClass = 1u << 5,
  /// uindex and the unsigned integer codes.
  kUnsignedClass = 1u << 6,
  /// Any DType at all.
  kAnyClass = 1u << 7,
};

inline constexpr unsigned kAnyNumericDTypes =
    kUnbound | kBoolClass | kIndexClass | kIntegralClass | kFloatClass;
inline constexpr unsigned kArithDTypes = kUnbound | kIndexClass | kHighClass;
inline constexpr unsigned kIntegralDTypes = kUnbound | kIndexClass | kIntegralClass;
inline constexpr unsigned kBitcastDTypes =
    kUnbound | kBoolClass | kIndexClass | kHighClass;
inline constexpr unsigned kBoolDType = kBoolClass;
inline constexpr unsigned kUnsignedDTypes = kUnbound | kUnsignedClass;
inline constexpr unsigned kAnyDType = kAnyClass;

/// Whether \p type is a SIMD type whose DType is of one of \p classes, and,
/// with \p scalar, whose size is the constant 1.
bool isSIMDOf(::mlir::Type type, unsigned classes, bool scalar);
/// Whether \p type is a SIMD type of the constant DType \p code.
bool isSIMDOfDType(::mlir::Type type, uint8_t code, bool scalar);
/// Whether \p type is a pop array whose size is an integer constant.
bool isKnownSizeArray(::mlir::Type type);
/// `!zado.scalar<bool>`.
SIMDType getScalarBoolType(::mlir::MLIRContext *context);
/// The one-lane SIMD type of the DType of a SIMD type; null otherwise.
SIMDType getScalarOf(::mlir::Type type);
/// The bool SIMD type of the size of a SIMD type; null otherwise.
SIMDType getBoolOfSameSize(::mlir::Type type);
/// A `!zado.param`, a `!zado.pointer` or a generator of a function type.
bool isPointerLike(::mlir::Type type);
/// Whether the values of an array operation have its array's element type.
bool valuesMatchArrayElement(::mlir::Operation *op);
/// The pointer to an element of the array that \p arrayPointer points to,
/// in the same address space; null for anything else.
PointerType getArrayElementPointer(::mlir::Type arrayPointer);
/// Whether the values of a memory operation have its pointer's element type.
bool pointerElementMatches(::mlir::Operation *op);
/// The result of an exchange through \p pointer: the old value and a flag.
::mlir::Type getExchangeResultType(::mlir::Type pointer);
bool isExchangeResultType(::mlir::Type type);

/// Folds an operation through its unified folder: with the target of the
/// enclosing module, only into an empty result list, an attribute winning
/// over a value.
template <typename ConcreteOp>
class UnifiedFoldingOpTrait
    : public ::mlir::OpTrait::TraitBase<ConcreteOp, UnifiedFoldingOpTrait> {
public:
  static ::mlir::LogicalResult
  foldTrait(::mlir::Operation *op, ::llvm::ArrayRef<::mlir::Attribute> operands,
            ::llvm::SmallVectorImpl<::mlir::OpFoldResult> &results) {
    if (!results.empty())
      return ::mlir::failure();
    FoldResult folded = ConcreteOp::unifiedFold(
        op, ::V::getEnclosingTargetInfo(op), operands, op->getOperands());
    if (folded.kind == FoldResult::Kind::None)
      return ::mlir::failure();
    if (folded.attr) {
      results.push_back(folded.attr);
      return ::mlir::success();
    }
    if (!folded.value)
      return ::mlir::failure();
    results.push_back(folded.value);
    return ::mlir::success();
  }
};

/// Handlers that interpret an operation through its unified folder in both
/// interpreters.
template <typename OpT> InterpreterOpHandlers getUnifiedFoldHandlers() {
  auto run = [](::mlir::Operation *op, ::llvm::ArrayRef<::mlir::Attribute> operands,
                const void *, InterpreterBase &interpreter) {
    return interpretWithFoldFunction(
        op, operands, interpreter,
        [](::mlir::Operation *op, ::V::TargetInfoAttr target,
           ::llvm::ArrayRef<::mlir::Attribute> operands) {
          return OpT::unifiedFold(op, target, operands, {});
        });
  };
  InterpreterOpHandlers handlers;
  handlers.execute = run;
  handlers.executeInFrame = run;
  return handlers;
}

/// A run handler that folds the operation in the running interpreter.
::V::InterpretResult runByInterpreterFold(::mlir::Operation *op,
                                          ::llvm::ArrayRef<::mlir::Attribute> operands,
                                          const void *extraData,
                                          InterpreterBase &interpreter);

/// Handlers with the compiling interpreter's run hook \p execute and the
/// frame interpreter's \p executeInFrame.
inline InterpreterOpHandlers
makeHandlers(InterpreterOpHandlers::ExecuteFn execute,
             InterpreterOpHandlers::ExecuteFn executeInFrame) {
  InterpreterOpHandlers handlers;
  handlers.execute = execute;
  handlers.executeInFrame = executeInFrame;
  return handlers;
}

/// What the preparation of a stack or global allocation hands its run: the
/// bytes and their alignment, and a global's address space (a stack
/// allocation's block holds only the first two).
struct AllocationData {
  uint32_t size = 0;
  uint32_t alignment = 0;
  uint32_t addressSpace = 0;
};

/// The frame interpreter running a frame handler: only frame interpreters
/// call those.
inline ::V::FrameInterpreter &frameOf(InterpreterBase &interpreter) {
  return static_cast<::V::FrameInterpreter &>(interpreter);
}

/// Sets the compile and frame-preparation handlers of an allocation
/// operation (a stack or global allocation): `Prepare` measures the op's
/// count, alignment and pointer type into an `AllocationData`, once from the
/// op's own attributes or per frame with the frame's parameters substituted.
template <typename OpT,
          ::V::ErrorOrSuccess (*Prepare)(::mlir::Attribute count, ::mlir::Attribute alignment,
                                         ::mlir::Type pointerType,
                                         ::V::TargetInfoAttr target, void *extra)>
void setAllocationPreparation(InterpreterOpHandlers &handlers) {
  handlers.compile = [](::mlir::Operation *op, void *extra, ::V::TargetInfoAttr target) {
    auto alloc = ::mlir::cast<OpT>(op);
    return Prepare(alloc.getCount(), alloc.getAlignmentAttr(), alloc.getType(), target,
                   extra);
  };
  handlers.prepareInFrame = [](::mlir::Operation *op, void *extra,
                               ::V::TargetInfoAttr target,
                               ::llvm::ArrayRef<::mlir::Attribute>,
                               InterpreterBase &interpreter) {
    auto alloc = ::mlir::cast<OpT>(op);
    ::V::FrameInterpreter &frame = frameOf(interpreter);
    ::mlir::TypedAttr alignment = alloc.getAlignmentAttr();
    return Prepare(frame.substituteTypedAttr(alloc.getCount()),
                   alignment ? frame.substituteTypedAttr(alignment) : alignment,
                   frame.substituteType(alloc.getType()), target, extra);
  };
}

/// Hands \p value to the interpreter as the operation's one result.
inline ::V::InterpretResult setResult(InterpreterBase &interpreter,
                                      ::mlir::Attribute value) {
  interpreter.setResults({value});
  return ::V::InterpretResult::success();
}

/// A failure at \p op with the message of \p error.
inline ::V::InterpretResult failWith(::mlir::Operation *op, ::V::ErrorOrSuccess error) {
  return ::V::InterpretResult::failure(op->getLoc(), std::move(error));
}

/// The address \p index elements of \p elementType past the pointer
/// constant \p base, stepping by the element's allocation size, as a
/// pointer of \p resultType; \p unknownStride is the failure when the
/// element has no size.
::V::InterpretResult interpretElementAddress(::mlir::Operation *op,
                                             ::mlir::Attribute base,
                                             ::mlir::Attribute index,
                                             ::mlir::Type elementType,
                                             ::mlir::Type resultType,
                                             const char *unknownStride,
                                             InterpreterBase &interpreter);

/// A failure at \p op with a fixed message.
inline ::V::InterpretResult interpretFailure(::mlir::Operation *op,
                                             const char *message) {
  return ::V::InterpretResult::failure(op->getLoc(),
                                       ::V::ErrorOrSuccess::staticError(message));
}

} // namespace V::ZADO::POP

/// The memory effects of an operation that has none.
#define POP_NO_EFFECTS(Op)                                                     \
  void Op::getEffects(                                                         \
      ::llvm::SmallVectorImpl<                                                 \
          ::mlir::SideEffects::EffectInstance<::mlir::MemoryEffects::Effect>> &) {}

#endif // ZADO_DIALECTS_POP_POPOPSUPPORT_H
