//===- LLVMOperationMaker.h - The lowering's frequent llvm ops -*- C++ -*-===//
//
// Functions, calls, returns, constants, loads, stores and lifetime markers
// are most of what the lowering makes. LLVM's own builders find the
// operation by its name, and make anew for every operation each attribute it
// always carries (the calling convention of a function or call, a call's
// tail-call kind, fast-math flags and empty operand bundles, an access's
// ordering and alignment), each a lookup in the context's uniquer. The maker
// finds the operations and makes those attributes once, and gives every
// operation the properties LLVM's builders give it.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_LOWERING_LLVMOPERATIONMAKER_H
#define ZADO_LOWERING_LLVMOPERATIONMAKER_H

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/OperationSupport.h"

#include <array>

namespace V::ZADO {

class LLVMOperationMaker {
public:
  explicit LLVMOperationMaker(mlir::MLIRContext *context);

  /// A new llvm.func \p name of \p type and \p linkage with the C calling
  /// convention and an empty body, as LLVM's builder of it makes one.
  mlir::LLVM::LLVMFuncOp
  createFunction(mlir::OpBuilder &builder, mlir::Location loc,
                 mlir::StringAttr name, mlir::LLVM::LLVMFunctionType type,
                 mlir::LLVM::linkage::Linkage linkage) const;

  /// A direct call of \p callee, as LLVM::CallOp::create with a callee
  /// symbol gives it, then with the tail-call kind \p tailKind.
  mlir::LLVM::CallOp
  createCall(mlir::OpBuilder &builder, mlir::Location loc,
             mlir::TypeRange results, mlir::FlatSymbolRefAttr callee,
             mlir::ValueRange args,
             mlir::LLVM::tailcallkind::TailCallKind tailKind) const;

  /// The fast-math flags of floating-point contraction.
  mlir::LLVM::FastmathFlagsAttr getContractFastmath() const {
    return contractFastmath;
  }

  /// As LLVM::ReturnOp::create.
  mlir::LLVM::ReturnOp createReturn(mlir::OpBuilder &builder,
                                    mlir::Location loc,
                                    mlir::ValueRange operands) const;

  /// As LLVM::ConstantOp::create with a type and a value.
  mlir::LLVM::ConstantOp createConstant(mlir::OpBuilder &builder,
                                        mlir::Location loc, mlir::Type type,
                                        mlir::Attribute value) const;

  /// As LLVM::LoadOp::create with an alignment in bytes (none for 0), the
  /// access's flags, ordering and sync scope (none when empty).
  mlir::LLVM::LoadOp createLoad(mlir::OpBuilder &builder, mlir::Location loc,
                                mlir::Type type, mlir::Value address,
                                unsigned alignment, bool isVolatile,
                                bool isNonTemporal, bool isInvariant,
                                mlir::LLVM::AtomicOrdering ordering,
                                llvm::StringRef syncscope) const;

  /// As LLVM::StoreOp::create, with the load's conventions.
  mlir::LLVM::StoreOp createStore(mlir::OpBuilder &builder, mlir::Location loc,
                                  mlir::Value value, mlir::Value address,
                                  unsigned alignment, bool isVolatile,
                                  bool isNonTemporal,
                                  mlir::LLVM::AtomicOrdering ordering,
                                  llvm::StringRef syncscope) const;

  /// As ArithOp::create with a result type, two operands and no overflow
  /// flags, for ArithOp LLVM::AddOp, LLVM::SubOp or LLVM::MulOp.
  template <typename ArithOp>
  ArithOp createIntegerArith(mlir::OpBuilder &builder, mlir::Location loc,
                             mlir::Type type, mlir::Value lhs,
                             mlir::Value rhs) const;

  /// As LLVM::LifetimeStartOp::create and LLVM::LifetimeEndOp::create.
  mlir::LLVM::LifetimeStartOp createLifetimeStart(mlir::OpBuilder &builder,
                                                  mlir::Location loc,
                                                  mlir::Value slot) const;
  mlir::LLVM::LifetimeEndOp createLifetimeEnd(mlir::OpBuilder &builder,
                                              mlir::Location loc,
                                              mlir::Value slot) const;

private:
  /// A new operation of \p name with the given properties (copied) and the
  /// empty dictionary, inserted at the builder's point.
  mlir::Operation *insertNew(mlir::OpBuilder &builder, mlir::Location loc,
                             mlir::OperationName name,
                             mlir::TypeRange results,
                             mlir::ValueRange operands, void *properties,
                             unsigned numRegions = 0) const;
  mlir::IntegerAttr getAlignment(unsigned alignment) const;
  mlir::LLVM::AtomicOrderingAttr
  getOrdering(mlir::LLVM::AtomicOrdering ordering) const;
  mlir::LLVM::TailCallKindAttr
  getTailCallKind(mlir::LLVM::tailcallkind::TailCallKind kind) const;

  mlir::MLIRContext *context;
  mlir::OperationName callName;
  mlir::OperationName constantName;
  mlir::OperationName functionName;
  mlir::OperationName returnName;
  mlir::OperationName lifetimeStartName;
  mlir::OperationName lifetimeEndName;
  mlir::OperationName loadName;
  mlir::OperationName storeName;
  mlir::OperationName addName;
  mlir::OperationName subName;
  mlir::OperationName mulName;
  mlir::DenseI32ArrayAttr noBundleSizes;
  mlir::LLVM::CConvAttr cCallingConvention;
  mlir::LLVM::LinkageAttr externalLinkage;
  mlir::LLVM::LinkageAttr internalLinkage;
  mlir::LLVM::FastmathFlagsAttr noFastmath;
  mlir::LLVM::FastmathFlagsAttr contractFastmath;
  mlir::LLVM::AtomicOrderingAttr notAtomic;
  mlir::UnitAttr unit;
  mlir::DictionaryAttr noAttributes;
  /// By tail-call kind.
  std::array<mlir::LLVM::TailCallKindAttr, 4> tailCallKinds;
  /// The alignments of 1, 2, 4, ... 64 bytes, by their logarithm.
  std::array<mlir::IntegerAttr, 7> alignments;
};

} // namespace V::ZADO

#endif // ZADO_LOWERING_LLVMOPERATIONMAKER_H
