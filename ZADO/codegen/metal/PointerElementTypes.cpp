//===- PointerElementTypes.cpp - Pointee types for typed-pointer AIR -----===//

#include "ZADO/codegen/metal/PointerElementTypes.h"

#include "llvm/IR/CallingConv.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/InstIterator.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Intrinsics.h"
#include "llvm/IR/Metadata.h"
#include "llvm/IR/Module.h"
#include "llvm/IR/TypedPointerType.h"
#include "llvm/Support/ErrorHandling.h"

using namespace llvm;

namespace V::ZADO {
namespace {

/// Address space of the pointer at \p T (0 when \p T is not a pointer).
unsigned addressSpaceOf(Type *T) {
  // The test admits vectors of pointers as well; getPointerAddressSpace must not be asked of a
  // type that is neither.
  return T->isPtrOrPtrVectorTy() ? T->getPointerAddressSpace() : 0;
}

/// The fixed typed signatures of the pointer-taking intrinsics. In the
/// patterns, 'p' is i8*, 'q' is i8** and 'i' is i32; the first letter is the
/// result ('v' for void).
const char *typedIntrinsicPattern(Intrinsic::ID ID) {
  // Null means that no fixed signature exists, which is also the answer for ordinary functions,
  // and the caller then turns to the metadata. As an example, gcroot's "vqp" reads void (i8**,
  // i8*).
  switch (ID) {
  case Intrinsic::addressofreturnaddress:
  case Intrinsic::sponentry:
  case Intrinsic::stacksave:
  case Intrinsic::thread_pointer:
    return "p";
  case Intrinsic::frameaddress:
  case Intrinsic::returnaddress:
    return "pi";
  case Intrinsic::clear_cache:
  case Intrinsic::vacopy:
    return "vpp";
  case Intrinsic::gcread:
    return "ppq";
  case Intrinsic::gcroot:
    return "vqp";
  case Intrinsic::gcwrite:
    return "vppq";
  case Intrinsic::prefetch:
    return "vpiii";
  case Intrinsic::stackrestore:
  case Intrinsic::vaend:
  case Intrinsic::vastart:
    return "vp";
  default:
    return nullptr;
  }
}

// Builds the type letter by letter, taking only the address spaces from F's own signature. A
// prefetch on a pointer in space 1, pattern "vpiii", becomes void (i8 addrspace(1)*, i32, i32,
// i32).
FunctionType *typedIntrinsicType(const Function &F, const char *Pattern) {
  LLVMContext &Ctx = F.getContext();
  FunctionType *Own = F.getFunctionType();
  // Place 0 is the result, place k the parameter k-1 of F's own type.
  auto OwnType = [&](unsigned Place) -> Type * {
    if (Place == 0)
      return Own->getReturnType();
    // Place is at least 1 here, so the subtraction cannot wrap. A place beyond F's parameters
    // gives null, which Make treats as address space 0.
    return Place - 1 < Own->getNumParams() ? Own->getParamType(Place - 1)
                                           : nullptr;
  };
  auto Make = [&](char Letter, unsigned Place) -> Type * {
    Type *At = OwnType(Place);
    unsigned AS = At ? addressSpaceOf(At) : 0;
    Type *I8Ptr = TypedPointerType::get(Type::getInt8Ty(Ctx), AS);
    switch (Letter) {
    case 'v':
      return Type::getVoidTy(Ctx);
    case 'i':
      return Type::getInt32Ty(Ctx);
    case 'p':
      return I8Ptr;
    // The remaining letter is 'q'; both pointer levels take the same address space.
    default:
      return TypedPointerType::get(I8Ptr, AS);
    }
  };
  Type *Result = Make(Pattern[0], 0);
  SmallVector<Type *> Params;
  for (unsigned I = 1; Pattern[I]; ++I)
    Params.push_back(Make(Pattern[I], I));
  return FunctionType::get(Result, Params, false);
}

Error malformed(const Function &F, const Twine &Why) {
  return createStringError(Twine("function '") + F.getName() +
                           "' has malformed \"arg_eltypes\" metadata: " + Why);
}

// Beyond explicit kernel marks, an externally visible definition with at least one pointer
// parameter counts too. The answer only decides whether an otherwise untyped parameter falls back
// to float.
bool isDeviceEntry(const Function &F) {
  if (F.isDeclaration())
    return false;
  CallingConv::ID CC = F.getCallingConv();
  if (F.hasFnAttribute("kernel") || F.hasFnAttribute("metal.kernel") ||
      F.hasFnAttribute("gpu.kernel") || CC == CallingConv::PTX_Kernel ||
      CC == CallingConv::SPIR_KERNEL || CC == CallingConv::AMDGPU_KERNEL)
    return true;
  return F.hasExternalLinkage() &&
         any_of(F.args(), [](const Argument &A) {
           return A.getType()->isPointerTy();
         });
}

// A parameter's typed pointer keeps the parameter's own address space: the
// instructions of the body are written for that space, and a reader that
// gave the argument another one would find them ill-typed. (Kernels reach
// the writer with their buffers in device space already.)

/// Records \p V as pointing to \p Elt when \p V is a (scalar) pointer and
/// \p Elt can be a pointee.
void assign(PointerElementTypeMap &Map, const Value *V, Type *Elt,
            bool Overwrite = true) {
  // A function's entry is its typed function type, which its record names;
  // what a use points to must not replace it.
  if (!V->getType()->isPointerTy() || isa<Function>(V) ||
      !TypedPointerType::isValidElementType(Elt))
    return;
  // With Overwrite false an earlier record wins; with it true the last use visited wins, so a load
  // of i32 followed by a store of float leaves float.
  if (!Overwrite && Map.count(V))
    return;
  Map[V] = TypedPointerType::get(Elt, V->getType()->getPointerAddressSpace());
}

/// The element type that the first telling use of \p A names, or null.
Type *elementTypeFromUses(const Argument &A) {
  // Uses come in use-list order, which need not be program order. The caller tests the returned
  // type once and does not go on to another use if it cannot be a pointee.
  for (const Use &U : A.uses()) {
    const User *Usr = U.getUser();
    if (auto *SI = dyn_cast<StoreInst>(Usr)) {
      // A store that writes A itself somewhere says nothing about what A points to, so the search
      // continues.
      if (SI->getPointerOperand() == &A)
        return SI->getValueOperand()->getType();
    } else if (auto *LI = dyn_cast<LoadInst>(Usr)) {
      return LI->getType();
    } else if (auto *GEP = dyn_cast<GetElementPtrInst>(Usr)) {
      return GEP->getSourceElementType();
    }
  }
  return nullptr;
}

} // namespace

// A fixed intrinsic pattern wins over metadata, and metadata over F's own type. The metadata holds
// pairs of parameter index and sample value: the pair (i32 1, float undef) turns parameter 1 into
// float*.
Expected<FunctionType *> getTypedFunctionType(const Function &F) {
  if (const char *Pattern = typedIntrinsicPattern(F.getIntrinsicID()))
    return typedIntrinsicType(F, Pattern);
  MDNode *Node = F.getMetadata("arg_eltypes");
  if (!Node)
    return F.getFunctionType();
  if (Node->getNumOperands() % 2)
    return malformed(F, "an odd number of operands");
  // Starting from F's own parameters leaves those that no pair names as they are.
  SmallVector<Type *> Params(F.getFunctionType()->params());
  for (unsigned I = 0; I < Node->getNumOperands(); I += 2) {
    auto *Index = mdconst::dyn_extract_or_null<ConstantInt>(Node->getOperand(I));
    if (!Index)
      return malformed(F, "operand " + Twine(I) + " is not an integer");
    int64_t Position = Index->getValue().trunc(32).getSExtValue();
    // With two parameters, positions 0 and 1 pass, while 2 and -1 are refused.
    if (Position < 0 || Position >= int64_t(Params.size()))
      return malformed(F, "parameter index " + Twine(Position) +
                              " is outside the parameter list");
    auto *Typed = dyn_cast_or_null<ValueAsMetadata>(Node->getOperand(I + 1));
    if (!Typed)
      return malformed(F, "operand " + Twine(I + 1) + " is not a value");
    Type *Param = F.getFunctionType()->getParamType(Position);
    if (!Param->isPointerTy())
      return malformed(F, "parameter " + Twine(Position) + " is not a pointer");
    // Only the sample's type matters; its value is ignored.
    Type *Elt = Typed->getValue()->getType();
    if (!TypedPointerType::isValidElementType(Elt))
      return malformed(F, "operand " + Twine(I + 1) +
                              " has a type that cannot be pointed to");
    // If two pairs name the same parameter, the later one wins, since the pointer check above
    // looks at F's own type and not at Params.
    Params[Position] =
        TypedPointerType::get(Elt, Param->getPointerAddressSpace());
  }
  return FunctionType::get(F.getReturnType(), Params, F.isVarArg());
}

// Fills the map in stages, where later stages may replace earlier entries: globals by value type,
// then pointers by the instructions that use them, then functions, their arguments and the
// operands at their call sites.
Expected<PointerElementTypeMap> computePointerElementTypes(const Module &M) {
  PointerElementTypeMap Map;
  for (const GlobalVariable &GV : M.globals())
    assign(Map, &GV, GV.getValueType());

  for (const Function &F : M)
    for (const Instruction &I : instructions(F)) {
      // The allocated type is a starting point; a load or store visited later directly through the
      // alloca replaces it.
      if (auto *AI = dyn_cast<AllocaInst>(&I))
        assign(Map, AI, AI->getAllocatedType());
      else if (auto *LI = dyn_cast<LoadInst>(&I))
        assign(Map, LI->getPointerOperand(), LI->getType());
      else if (auto *SI = dyn_cast<StoreInst>(&I))
        assign(Map, SI->getPointerOperand(), SI->getValueOperand()->getType());
      else if (auto *GEP = dyn_cast<GetElementPtrInst>(&I)) {
        // A GEP's source type only fills a gap, because a direct load or store tells more about
        // the pointee. An alloca of [4 x i32] indexed as i8 keeps [4 x i32].
        assign(Map, GEP->getPointerOperand(), GEP->getSourceElementType(),
               /*Overwrite=*/false);
        // The result points to the type the indices reach: a GEP over [64 x i32] with indices 0, 5
        // yields i32*. Vector results get no entry.
        if (GEP->getType()->isPointerTy() &&
            TypedPointerType::isValidElementType(GEP->getResultElementType()))
          Map[GEP] = TypedPointerType::get(
              GEP->getResultElementType(),
              GEP->getPointerOperand()->getType()->getPointerAddressSpace());
      } else if (auto *CX = dyn_cast<AtomicCmpXchgInst>(&I))
        assign(Map, CX->getPointerOperand(), CX->getNewValOperand()->getType());
      else if (auto *RMW = dyn_cast<AtomicRMWInst>(&I))
        assign(Map, RMW->getPointerOperand(), RMW->getValOperand()->getType());
    }

  // Runs after the instruction walk so that a parameter's entry agrees with the signature recorded
  // for its function, whatever the body suggested.
  for (const Function &F : M) {
    Expected<FunctionType *> Typed = getTypedFunctionType(F);
    if (!Typed)
      return Typed.takeError();
    FunctionType *Own = F.getFunctionType();
    FunctionType *Result = *Typed;
    bool Device = isDeviceEntry(F);
    bool Rebuilt = false;
    SmallVector<Type *> Params;
    for (const Argument &A : F.args()) {
      unsigned I = A.getArgNo();
      Type *OwnParam = Own->getParamType(I);
      if (!OwnParam->isPointerTy()) {
        Params.push_back(OwnParam);
        continue;
      }
      Type *FromSignature = Result->getParamType(I);
      unsigned AS = OwnParam->getPointerAddressSpace();
      TypedPointerType *Entry = nullptr;
      // Sources in falling priority: the typed signature, the argument's own uses, then float for
      // a device entry's pointer in address space 0. If none applies, the parameter stays an
      // opaque pointer.
      if (isa<TypedPointerType>(FromSignature) && FromSignature != OwnParam) {
        Entry = cast<TypedPointerType>(FromSignature);
      } else if (Type *Elt = elementTypeFromUses(A);
                 Elt && TypedPointerType::isValidElementType(Elt)) {
        Entry = TypedPointerType::get(Elt, AS);
      } else if (Device && AS == 0) {
        Entry = TypedPointerType::get(Type::getFloatTy(F.getContext()), AS);
      }
      if (Entry) {
        Map[&A] = Entry;
        Params.push_back(Entry);
        Rebuilt = true;
      } else {
        Params.push_back(OwnParam);
      }
    }
    // If no pointer parameter gained a type, the signature from getTypedFunctionType stands.
    if (Rebuilt)
      Result = FunctionType::get(F.getReturnType(), Params, F.isVarArg());
    // Written directly because assign refuses functions; this is the one place that records them.
    Map[&F] = TypedPointerType::get(Result, F.getAddressSpace());

    // LLVM keeps one object per distinct function type, so pointer equality is type equality. An
    // unchanged signature has nothing to pass on to its callers.
    if (Result == Own)
      continue;
    for (const User *U : F.users()) {
      auto *Call = dyn_cast<CallBase>(U);
      // A function can also be a user's plain argument; only calls to F itself take its parameter
      // types.
      if (!Call || Call->getCalledOperand() != &F)
        continue;
      // The smaller count keeps both lookups in range when a call passes fewer arguments than F
      // declares, and leaves variadic extras untouched.
      for (unsigned I = 0, E = std::min<unsigned>(Own->getNumParams(),
                                                   Call->arg_size());
           I < E; ++I)
        if (auto *TP = dyn_cast<TypedPointerType>(Result->getParamType(I)))
          assign(Map, Call->getArgOperand(I), TP->getElementType());
    }
  }
  return Map;
}

// For callers that cannot recover: a malformed "arg_eltypes" node ends the compilation with the
// message built by malformed.
PointerElementTypeMap computePointerElementTypesOrDie(const Module &M) {
  Expected<PointerElementTypeMap> Map = computePointerElementTypes(M);
  if (!Map)
    reportFatalUsageError(Twine(toString(Map.takeError())));
  // Dereferencing gives an lvalue, so without the move the whole map would be copied.
  return std::move(*Map);
}

} // namespace V::ZADO
