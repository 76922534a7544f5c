//===- CABI.h - How values cross a C call boundary --------------*- C++ -*-===//
//
// Functions and calls that follow the C calling convention pass and return
// LLVM struct values the way the target's C compilers do. The classifiers
// here decide, per LLVM-dialect type, whether a value travels unchanged, as
// one or two scalars, or through memory; the function-signature and
// call-site lowerings apply their answers.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_LOWERING_CABI_H
#define ZADO_LOWERING_CABI_H

#include "ZADO/dialects/target/VDialect.h"

#include "mlir/Dialect/LLVMIR/LLVMTypes.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/TypeRange.h"
#include "mlir/IR/Value.h"

#include <memory>

namespace mlir {
class OpBuilder;
class RewriterBase;
namespace LLVM {
class CallOp;
} // namespace LLVM
} // namespace mlir

namespace V::ZADO {

class ZADOToLLVMTypeConverter;

enum class CABIArgKind : uint32_t {
  /// One value of `coerceType0`, an integer (or, on AArch64, an array of
  /// integers that must stay in consecutive registers).
  Integer = 0,
  /// One value of `coerceType0`: f32 or f64 (or, on AArch64, an array of the
  /// members of a homogeneous float aggregate).
  Float = 1,
  /// Two values, of `coerceType0` and `coerceType1`.
  IntegerPair = 2,
  FloatPair = 3,
  MixedPair = 4,
  /// Through memory; `indirect`, `byVal` and `sret` say how.
  Indirect = 5,
  /// Unchanged, with its own type.
  Direct = 6,
};

struct CABIArgInfo {
  CABIArgKind kind = CABIArgKind::Direct;
  mlir::Type coerceType0;
  mlir::Type coerceType1;
  /// Passed as a pointer to a copy in memory.
  bool indirect = false;
  /// With `indirect`: the pointer carries llvm.byval of the original type.
  bool byVal = false;
  /// For a result: returned through a hidden first pointer argument.
  bool sret = false;

  bool isPair() const {
    return kind == CABIArgKind::IntegerPair || kind == CABIArgKind::FloatPair ||
           kind == CABIArgKind::MixedPair;
  }
  /// The LLVM arguments the value takes: two for a pair, else one.
  unsigned getNumLLVMArguments() const { return isPair() ? 2 : 1; }
};

class CABIInfo {
public:
  CABIInfo(mlir::MLIRContext *context, TargetInfoAttr target)
      : context(context), target(target) {}
  virtual ~CABIInfo();

  virtual CABIArgInfo classifyArgument(mlir::Type type, mlir::Location loc,
                                       bool isVariadic) const = 0;
  virtual CABIArgInfo classifyReturn(mlir::Type type, mlir::Location loc) const = 0;
  /// Classifies the arguments of one call or signature in order; arguments
  /// from \p numFixed on are variadic. Where the C convention depends on
  /// the registers the earlier arguments took (x86-64), the classifier
  /// counts them here; \p result is the result's classification.
  virtual llvm::SmallVector<CABIArgInfo>
  classifyArguments(mlir::TypeRange types, mlir::Location loc,
                    unsigned numFixed, const CABIArgInfo &result) const;

  mlir::MLIRContext *getContext() const { return context; }
  TargetInfoAttr getTarget() const { return target; }

protected:
  mlir::MLIRContext *context;
  TargetInfoAttr target;
};

/// The classifier of \p triple: AArch64, x86-64, or the default one, which
/// passes every value unchanged (also on every target when the hidden option
/// `skip-c-abi-coercion` is set).
std::unique_ptr<CABIInfo> createCABIInfo(const llvm::Triple &triple,
                                         mlir::MLIRContext *context,
                                         TargetInfoAttr target);

/// Marks the first argument of \p call llvm.sret of \p resultType when
/// \p sret is set, keeping the attributes of the other arguments.
void addSRetAttribute(mlir::LLVM::CallOp call, mlir::Type resultType, bool sret,
                      mlir::OpBuilder &builder);
/// Marks llvm.byval the arguments that \p infos pass by value in memory;
/// \p argTypes are their types before coercion and \p firstPosition the
/// call argument of the first one (1 after an sret pointer).
void addByValAttributes(mlir::LLVM::CallOp call,
                        llvm::ArrayRef<CABIArgInfo> infos,
                        mlir::TypeRange argTypes, unsigned firstPosition,
                        mlir::OpBuilder &builder);

//===----------------------------------------------------------------------===//
// Call sites
//===----------------------------------------------------------------------===//

/// What the call-site lowering works with: the pass's type converter (whose
/// target is the one classified for) and the call being rewritten, whose
/// enclosing function receives the stack slots.
struct CABILoweringContext {
  const ZADOToLLVMTypeConverter &converter;
  mlir::Operation *op;
};

/// One C-convention call, planned: the callee's lowered type, the
/// classification of every argument and of the result, and the values to
/// pass (the sret slot first when there is one).
struct CABICallLowering {
  mlir::LLVM::LLVMFunctionType functionType;
  llvm::SmallVector<CABIArgInfo> argInfos;
  CABIArgInfo resultInfo;
  llvm::SmallVector<mlir::Value> loweredArgs;
  mlir::Value sretSlot;
  bool resultViaSRet = false;
};

/// Plans a call of \p args (of \p argTypes, before or after conversion)
/// returning \p resultType (null for none). Arguments from \p numFixed on
/// are variadic: they are passed but have no parameter in a variadic
/// \p isVariadic function type. Marshalling code is created at the
/// rewriter's insertion point, slots in the enclosing function's entry
/// block.
CABICallLowering computeCABICall(const CABILoweringContext &lowering,
                                 mlir::TypeRange argTypes,
                                 mlir::ValueRange args, mlir::Type resultType,
                                 mlir::Location loc,
                                 mlir::RewriterBase &rewriter,
                                 unsigned numFixed, bool isVariadic);

/// The call's result as a value of \p resultType, rebuilt from what the
/// lowered call returned (\p callResult, null after an sret call) or from
/// the sret slot.
mlir::Value unpackCABIResult(const CABILoweringContext &lowering,
                             const CABIArgInfo &resultInfo,
                             mlir::Value callResult, mlir::Value sretSlot,
                             mlir::Type resultType, mlir::Location loc,
                             mlir::RewriterBase &rewriter);

/// The type and alignment of a stack slot through which a value of one type
/// is reinterpreted as the other: the larger of the two, aligned for both.
struct CoercionSlotLayout {
  mlir::Type type;
  uint64_t alignment = 0;
};
CoercionSlotLayout getCoercionSlotLayout(TargetInfoAttr target, mlir::Type type,
                                         mlir::Type other);

/// A stack slot at the start of the entry block of the function enclosing
/// the call, so one per activation however often the call runs. With
/// \p alsoHolds the slot is large and aligned enough for a value of either
/// type: a value stored as one type and reloaded as the other never reaches
/// past it.
mlir::Value createEntryBlockSlot(const CABILoweringContext &lowering,
                                 mlir::RewriterBase &rewriter,
                                 mlir::Location loc, mlir::Type type,
                                 mlir::Type alsoHolds = {});

} // namespace V::ZADO

#endif // ZADO_LOWERING_CABI_H
