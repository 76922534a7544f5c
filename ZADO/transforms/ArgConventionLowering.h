//===- ArgConventionLowering.h - Lowered argument conventions ---*- C++ -*-===//
//
// One procedure decides how a zado function type passes its arguments after
// elaboration: small values behind memory conventions are passed directly,
// parameter packs become one argument per field, GPU targets move some
// arguments into memory, and small by-reference results and errors become
// returned values. A function's signature, each call of it and each function
// type met in types and attributes are lowered by that same procedure from
// the same type, so callers and callees agree without looking at each other.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TRANSFORMS_ARGCONVENTIONLOWERING_H
#define ZADO_TRANSFORMS_ARGCONVENTIONLOWERING_H

#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/dialects/zado/ZADODialect.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"

namespace mlir {
class Operation;
} // namespace mlir

namespace V::ZADO {

/// What became of the by-reference arguments of a lowered signature.
enum LoweredSignatureChange : unsigned {
  ResultReturned = 0x1,
  ErrorReturned = 0x2,
  ErrorDropped = 0x4,
};

struct LoweredSignature {
  llvm::SmallVector<mlir::Type, 6> results;
  llvm::SmallVector<uint32_t, 12> conventions;
  unsigned changes = 0;
  /// The value types of the by-reference result and error that became
  /// returned values.
  mlir::Type resultType, errorType;
};

/// What the lowering of each argument asks of a target's triple: whether
/// it is a GPU, and an Apple GPU. Reading it parses a copy of the triple,
/// which the attribute hands over.
struct TargetGPUKind {
  TargetGPUKind() = default;
  explicit TargetGPUKind(TargetInfoAttr target);
  bool gpu = false, appleGPU = false;
};

/// Edits one concrete argument list (a function's entry block, a call's
/// operands or a plain list of types) as the signature lowering decides.
/// After each edit the indexes the lowering uses stay valid: a removal
/// shifts later arguments down, an unpacked pack's fields take its place.
class ArgConventionRewriter {
public:
  ArgConventionRewriter(TargetInfoAttr target, uint32_t limit)
      : ArgConventionRewriter(target, limit, TargetGPUKind(target)) {}
  /// With the GPU kind of \p target already read.
  ArgConventionRewriter(TargetInfoAttr target, uint32_t limit,
                        TargetGPUKind kind);
  virtual ~ArgConventionRewriter();

  virtual mlir::Type getArgType(unsigned index) = 0;
  /// A by-reference result (convention `byref_result`) or error
  /// (`byref_error`) whose value of type \p valueType is now returned.
  virtual void removeByRefArg(unsigned index, mlir::Type valueType,
                              uint32_t convention) = 0;
  virtual void eraseArg(unsigned index) = 0;
  /// A pointer argument passed as the value it points to.
  virtual void promoteArg(unsigned index, mlir::Type valueType) = 0;
  /// A parameter pack replaced by its fields; with none, by one `!zado.none`.
  virtual void unpackArg(unsigned index, llvm::ArrayRef<mlir::Type> fieldTypes,
                         StructType pack) = 0;
  /// A value argument passed through a pointer to it.
  virtual void passArgByPointer(unsigned index, PointerType pointerType) = 0;

  TargetInfoAttr target;
  uint32_t limit;
  /// What the lowering of each argument asks of the target's triple, read
  /// once for the argument list, or given.
  bool gpuTarget = false, appleGPUTarget = false;
};

/// Lowers \p type against \p rewriter, whose argument `start + i` is the
/// type's input i.
LoweredSignature lowerSignature(FuncType type, unsigned start,
                                ArgConventionRewriter &rewriter);
/// The pointee a memory argument of type \p type is promoted to; null when
/// it stays in memory.
mlir::Type getPromotedElementType(mlir::Type type, TargetInfoAttr target,
                                  uint32_t limit);
/// For a struct holding a pointer anywhere, the pointer to it that GPU
/// targets pass instead; null otherwise.
mlir::Type getGPUByPointerType(mlir::Type type);
/// \p type rebuilt over \p lowered's inputs and results with \p conventions,
/// keeping its flags and metadata. The names of its arguments stay only while
/// they still fit: a signature whose arguments were split, joined or removed
/// no longer has one name per argument.
FuncType getRebuiltFuncType(FuncType type, mlir::FunctionType lowered,
                            llvm::ArrayRef<uint32_t> conventions);
/// Whether getRebuiltFuncType over \p inputs, \p results and
/// \p conventions gives \p type itself back: most signatures keep their
/// form, and rebuilding them uniques a function type and a zado function
/// type for nothing. A type whose conventions or argument names would be
/// brought to one per argument, or whose missing name list would be made
/// empty, is not.
bool rebuildsToSameFuncType(FuncType type, mlir::TypeRange inputs,
                            mlir::TypeRange results,
                            llvm::ArrayRef<uint32_t> conventions);
/// Whether \p generator is the one a lowered signature of \p type is held
/// in: without parameters or their names, generating \p type.
bool isPlainGeneratorOf(GeneratorType generator, FuncType type);
/// The function type as the lowering leaves it.
FuncType getLoweredFuncType(FuncType type, TargetInfoAttr target,
                            uint32_t limit);

/// The callee attributes that direct calls were given, by the callee each
/// had. The calls of one function nearly always lower alike, and rebuilding
/// the attribute uniques a function type, a zado function type, a generator
/// type and the attribute itself each time: a call whose lowered operand
/// types, results and conventions equal those of the last call of its
/// callee gets the attribute made then. The answer depends on these alone,
/// so a copy of a pass keeps one memo from one function to the next (it is
/// no thing for two threads). It also keeps the GPU kind of the last target
/// asked about: the argument lists of a module are nearly all lowered for
/// the same one.
class LoweredCalleeMemo {
public:
  /// The GPU kind of \p target, read again only for another target than
  /// the last.
  TargetGPUKind getGPUKind(TargetInfoAttr target) {
    if (!kindRead || target != kindTarget) {
      kind = TargetGPUKind(target);
      kindTarget = target;
      kindRead = true;
    }
    return kind;
  }

  struct Entry {
    llvm::SmallVector<mlir::Type, 6> inputs;
    llvm::SmallVector<mlir::Type, 6> results;
    llvm::SmallVector<uint32_t, 12> conventions;
    mlir::Attribute lowered;
  };
  /// The entry of \p callee, made empty on first use.
  Entry &lookup(mlir::Attribute callee) { return entries[callee]; }

private:
  llvm::DenseMap<mlir::Attribute, Entry> entries;
  TargetInfoAttr kindTarget;
  TargetGPUKind kind;
  bool kindRead = false;
};

/// Rewrites one `zado.call`, `zado.call_indirect`, `co.invoke` or
/// `co.hot_invoke` to match the lowered signature of the function type it
/// records; a direct call's lowered callee comes from \p memo when given.
void lowerCallSite(mlir::Operation *call, TargetInfoAttr target,
                   uint32_t limit, LoweredCalleeMemo *memo = nullptr);
/// Flattens the parameter-pack operands of one `pop.external_call`.
void flattenExternalCallPacks(mlir::Operation *call);

} // namespace V::ZADO

#endif // ZADO_TRANSFORMS_ARGCONVENTIONLOWERING_H
