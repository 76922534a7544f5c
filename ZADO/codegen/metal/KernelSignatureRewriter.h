//===- KernelSignatureRewriter.h - Rewriting kernel signatures --*- C++ -*-===//
//
// The AIR conversion changes kernel signatures twice: it appends the
// thread-position parameters, then moves buffer arguments into Metal address
// spaces. Both stages are rewriters of one family: `analyze` chooses the
// functions and records the new types, `rewriteFunction` builds each
// replacement, `rewriteCall` rebuilds the calls between them, and the driver
// `rewriteKernelFunctions` puts the pieces together and leaves the module
// well-typed.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_CODEGEN_METAL_KERNELSIGNATUREREWRITER_H
#define ZADO_CODEGEN_METAL_KERNELSIGNATUREREWRITER_H

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/IR/PassManager.h"

namespace llvm {
class CallInst;
class Instruction;
class IRBuilderBase;
class Type;
class Use;
class Value;
} // namespace llvm

namespace V::ZADO {

class KernelSignatureRewriter;

/// Carries out a stage whose `analyze` has run: replaces every listed
/// function, rebuilds every call of one (wherever it is made), repairs the
/// operands whose types the new signatures changed, and drops the cached
/// analyses of the module.
void rewriteKernelFunctions(KernelSignatureRewriter &R);

class KernelSignatureRewriter {
public:
  KernelSignatureRewriter(llvm::Module &M, llvm::ModuleAnalysisManager &AM)
      : module(M), analysisManager(AM) {}
  virtual ~KernelSignatureRewriter();

  /// Returns the function that replaces listed function \p F.
  virtual llvm::Function *rewriteFunction(llvm::Function &F) = 0;
  /// Returns the value that replaces call \p C of a listed function whose
  /// replacement is \p NewCallee, made inside \p NewCaller; \p C itself means
  /// no change. A returned instruction is not inserted yet.
  virtual llvm::Value *rewriteCall(llvm::CallInst &C, llvm::Function &NewCallee,
                                   llvm::Function &NewCaller) = 0;
  /// Lists the functions to rewrite and records what changes; true when it
  /// succeeded and listed at least one function.
  virtual bool analyze() = 0;

  llvm::ArrayRef<llvm::Function *> listedFunctions() const {
    return functionList.getArrayRef();
  }

protected:
  void listFunction(llvm::Function *F) { functionList.insert(F); }
  bool isListed(const llvm::Function *F) const {
    return functionList.contains(const_cast<llvm::Function *>(F));
  }

  llvm::Module &module;
  llvm::ModuleAnalysisManager &analysisManager;

private:
  friend void rewriteKernelFunctions(KernelSignatureRewriter &R);

  /// The functions chosen for rewriting, in the order first added.
  llvm::SetVector<llvm::Function *> functionList;
};

/// Appends the five thread-position parameters to kernels and to every
/// function that needs them, directly or through its calls.
class KernelThreadArgumentRewriter : public KernelSignatureRewriter {
public:
  using KernelSignatureRewriter::KernelSignatureRewriter;
  llvm::Function *rewriteFunction(llvm::Function &F) override;
  llvm::Value *rewriteCall(llvm::CallInst &C, llvm::Function &NewCallee,
                           llvm::Function &NewCaller) override;
  bool analyze() override;
};

/// True when \p F is a thread-position query: "air." and a thread-position
/// name, alone or followed by a component (".x", ".y", ".z").
bool isThreadPositionIntrinsic(const llvm::Function &F);

/// Replaces every thread-position query in the functions that carry the
/// thread-position parameters by the matching parameter.
void replaceThreadPositionIntrinsics(llvm::Module &M);

/// Moves kernel arguments into Metal address spaces and carries the new
/// pointer types through the code that uses them.
class KernelPointerArgumentRewriter : public KernelSignatureRewriter {
public:
  using KernelSignatureRewriter::KernelSignatureRewriter;
  llvm::Function *rewriteFunction(llvm::Function &F) override;
  llvm::Value *rewriteCall(llvm::CallInst &C, llvm::Function &NewCallee,
                           llvm::Function &NewCaller) override;
  bool analyze() override;

  /// The value whose two required address spaces conflicted, when `analyze`
  /// failed on a conflict.
  const llvm::Value *conflictingValue() const { return conflict; }

private:
  bool setNewType(llvm::Value *V, llvm::Type *T);
  bool propagateNewTypes();
  bool propagateToUser(llvm::Value *V, llvm::Use &U, llvm::Type *N);
  bool classifyKernelArguments(llvm::Function &F);
  llvm::Type *getUserResultType(llvm::Instruction *I, unsigned OperandIndex,
                                llvm::Type *N);
  llvm::Value *rebuild(llvm::Instruction *I, llvm::Type *N,
                       llvm::IRBuilderBase &B,
                       llvm::DenseMap<llvm::Value *, llvm::Value *> &Rebuilt);
  void addKernelBufferAttributes(llvm::Function &NF);

  llvm::DenseMap<llvm::Value *, llvm::Type *> newValueTypes;
  llvm::DenseMap<llvm::Value *, llvm::Type *> newAllocaTypes;
  llvm::DenseMap<llvm::Function *, llvm::Type *> newReturnTypes;
  llvm::SmallPtrSet<llvm::Value *, 32> visitedValues;
  llvm::SmallVector<llvm::Value *> worklist;
  const llvm::Value *conflict = nullptr;
};

//===----------------------------------------------------------------------===//
// Type operations of the pointer-argument analysis
//===----------------------------------------------------------------------===//

/// \p T with every address-space-0 pointer moved to \p AddrSpace; structures
/// come back as literal, non-packed structures.
llvm::Type *convertGenericPointers(llvm::Type *T, unsigned AddrSpace);
/// True when \p T holds an address-space-0 pointer.
bool hasGenericPointer(llvm::Type *T);
/// The common new type of two candidates for one value; null on conflict.
llvm::Type *mergeTypes(llvm::Type *A, llvm::Type *B);
/// \p Aggregate with the member at \p Path replaced by \p Member; null when
/// the path leaves arrays and structures.
llvm::Type *replaceMemberType(llvm::Type *Aggregate,
                              llvm::ArrayRef<unsigned> Path,
                              llvm::Type *Member);

/// Converts \p V to \p DestTy at \p B's insertion point: address-space casts
/// for pointers, member by member for aggregates of the same shape, no-op
/// casts where those are valid, and a stack copy whose address is passed
/// when a value must now be passed by pointer. Null when nothing fits.
llvm::Value *convertValue(llvm::IRBuilderBase &B, llvm::Value *V,
                          llvm::Type *DestTy);

} // namespace V::ZADO

#endif // ZADO_CODEGEN_METAL_KERNELSIGNATUREREWRITER_H
