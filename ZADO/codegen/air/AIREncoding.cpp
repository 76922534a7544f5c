//===- AIREncoding.cpp - Field encodings of AIR records ------------------===//
//
// Mostly LLVM's bitcode encodings. Where AIR differs: comparisons carry no
// flags, floating-point flags are written only for floating-point types
// (never `nneg` on `uitofp`), and some attribute kinds are left out.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/air/AIREncoding.h"

#include "llvm/Bitcode/LLVMBitCodes.h"
#include "llvm/IR/Comdat.h"
#include "llvm/IR/ConstantRange.h"
#include "llvm/IR/GlobalValue.h"
#include "llvm/IR/Operator.h"
#include "llvm/Bitstream/BitstreamWriter.h"
#include "llvm/Support/ErrorHandling.h"

using namespace llvm;

namespace V::ZADO {

// Turns LLVM values, enums and integers into the numbers that AIR bitcode records hold. Most
// functions are pure mappings from one argument to one number, so they can be called in any order;
// the emitters append to a vector the caller owns, and one function writes a finished string
// record to the stream. The instruction writer builds each record field by field from these
// results, so a changed number changes the file format that a reader has to understand. An input a
// mapping doesn't support ends in `llvm_unreachable`, except for attribute kinds, where 0 reports
// that there is no code. The helper below supports the flags word: it strips nested arrays and
// then vectors, so `[2 x <4 x float>]` counts as floating point and a struct of floats doesn't.
static bool isFloatingPointForFlags(Type *T) {
  while (auto *A = dyn_cast<ArrayType>(T))
    T = A->getElementType();
  return T->getScalarType()->isFloatingPointTy();
}

// The first matching class in the chain decides which flags are looked at, so the order of the
// tests matters. A bit has no meaning without the opcode: bit 0 is `nuw` on an `add` but `exact`
// on a `udiv`. Callers treat 0 as "no flags" and mostly leave the field out then.
uint64_t getOptimizationFlags(const Value *V) {
  // Ends the function before the operator classes are tried, since `fcmp` is also an
  // `FPMathOperator`.
  if (isa<CmpInst>(V))
    return 0;
  uint64_t Flags = 0;
  // The `OBO_`, `PEO_`, `PDI_`, `PNNI_`, `TIO_` and `GEP_` constants are bit positions and have to
  // be shifted. An `add nuw nsw` gives (1 << 0) | (1 << 1) = 3.
  if (const auto *OBO = dyn_cast<OverflowingBinaryOperator>(V)) {
    if (OBO->hasNoSignedWrap())
      Flags |= 1 << bitc::OBO_NO_SIGNED_WRAP;
    if (OBO->hasNoUnsignedWrap())
      Flags |= 1 << bitc::OBO_NO_UNSIGNED_WRAP;
  } else if (const auto *PEO = dyn_cast<PossiblyExactOperator>(V)) {
    if (PEO->isExact())
      Flags |= 1 << bitc::PEO_EXACT;
  } else if (const auto *PDI = dyn_cast<PossiblyDisjointInst>(V)) {
    if (PDI->isDisjoint())
      Flags |= 1 << bitc::PDI_DISJOINT;
  } else if (const auto *FPMO = dyn_cast<FPMathOperator>(V)) {
    // Calls, selects and phis can be `FPMathOperator`s as well, so the result type is checked
    // before any fast-math flag is read.
    if (!isFloatingPointForFlags(FPMO->getType()))
      return 0;
    // The fast-math constants are masks already, unlike the bit positions in the other branches,
    // and are or-ed in without a shift.
    if (FPMO->hasAllowReassoc())
      Flags |= bitc::AllowReassoc;
    if (FPMO->hasNoNaNs())
      Flags |= bitc::NoNaNs;
    if (FPMO->hasNoInfs())
      Flags |= bitc::NoInfs;
    if (FPMO->hasNoSignedZeros())
      Flags |= bitc::NoSignedZeros;
    if (FPMO->hasAllowReciprocal())
      Flags |= bitc::AllowReciprocal;
    if (FPMO->hasAllowContract())
      Flags |= bitc::AllowContract;
    if (FPMO->hasApproxFunc())
      Flags |= bitc::ApproxFunc;
  } else if (isa<UIToFPInst>(V)) {
    // AIR has no `nneg` on `uitofp`.
    return 0;
  } else if (const auto *NNI = dyn_cast<PossiblyNonNegInst>(V)) {
    // `uitofp` is a `PossiblyNonNegInst` too, so the branch that returns 0 for it has to stay
    // ahead of this one. What gets here is `zext nneg`.
    if (NNI->hasNonNeg())
      Flags |= 1 << bitc::PNNI_NON_NEG;
  } else if (const auto *TI = dyn_cast<TruncInst>(V)) {
    if (TI->hasNoSignedWrap())
      Flags |= 1 << bitc::TIO_NO_SIGNED_WRAP;
    if (TI->hasNoUnsignedWrap())
      Flags |= 1 << bitc::TIO_NO_UNSIGNED_WRAP;
  } else if (const auto *GEP = dyn_cast<GEPOperator>(V)) {
    // `GEPOperator` covers both the instruction and the constant expression. In LLVM `inbounds`
    // implies `nusw`, so an `inbounds` GEP sets both bits and gives 3, not 1.
    if (GEP->isInBounds())
      Flags |= 1 << bitc::GEP_INBOUNDS;
    if (GEP->hasNoUnsignedSignedWrap())
      Flags |= 1 << bitc::GEP_NUSW;
    if (GEP->hasNoUnsignedWrap())
      Flags |= 1 << bitc::GEP_NUW;
  }
  return Flags;
}

// Maps LLVM's in-memory cast opcodes to the stable bitcode numbers; the two numberings are
// separate, so the opcode can't be written directly. The caller must pass one of the casts listed
// here, because the default case is declared unreachable and returns nothing usable.
unsigned getEncodedCastOpcode(unsigned Opcode) {
  switch (Opcode) {
  case Instruction::Trunc: return bitc::CAST_TRUNC;
  case Instruction::ZExt: return bitc::CAST_ZEXT;
  case Instruction::SExt: return bitc::CAST_SEXT;
  case Instruction::FPToUI: return bitc::CAST_FPTOUI;
  case Instruction::FPToSI: return bitc::CAST_FPTOSI;
  case Instruction::UIToFP: return bitc::CAST_UITOFP;
  case Instruction::SIToFP: return bitc::CAST_SITOFP;
  case Instruction::FPTrunc: return bitc::CAST_FPTRUNC;
  case Instruction::FPExt: return bitc::CAST_FPEXT;
  case Instruction::PtrToInt: return bitc::CAST_PTRTOINT;
  case Instruction::IntToPtr: return bitc::CAST_INTTOPTR;
  case Instruction::BitCast: return bitc::CAST_BITCAST;
  case Instruction::AddrSpaceCast: return bitc::CAST_ADDRSPACECAST;
  default: llvm_unreachable("cast without an AIR code");
  }
}

// `fneg` is the one unary operator with a code; any other opcode breaks the precondition.
unsigned getEncodedUnaryOpcode(unsigned Opcode) {
  switch (Opcode) {
  case Instruction::FNeg: return bitc::UNOP_FNEG;
  default: llvm_unreachable("unary operator without an AIR code");
  }
}

// Integer and floating-point forms share a code, because the operand type in the record tells a
// reader which is meant: code `BINOP_ADD` on `float` is `fadd`, on `i32` it is `add`.
unsigned getEncodedBinaryOpcode(unsigned Opcode) {
  switch (Opcode) {
  case Instruction::Add: case Instruction::FAdd: return bitc::BINOP_ADD;
  case Instruction::Sub: case Instruction::FSub: return bitc::BINOP_SUB;
  case Instruction::Mul: case Instruction::FMul: return bitc::BINOP_MUL;
  case Instruction::UDiv: return bitc::BINOP_UDIV;
  // Floating-point division and remainder go with the signed codes. The unsigned codes stand for
  // integer operations alone.
  case Instruction::FDiv: case Instruction::SDiv: return bitc::BINOP_SDIV;
  case Instruction::URem: return bitc::BINOP_UREM;
  case Instruction::FRem: case Instruction::SRem: return bitc::BINOP_SREM;
  case Instruction::Shl: return bitc::BINOP_SHL;
  case Instruction::LShr: return bitc::BINOP_LSHR;
  case Instruction::AShr: return bitc::BINOP_ASHR;
  case Instruction::And: return bitc::BINOP_AND;
  case Instruction::Or: return bitc::BINOP_OR;
  case Instruction::Xor: return bitc::BINOP_XOR;
  default: llvm_unreachable("binary operator without an AIR code");
  }
}

// Stores the sign in bit 0 and the magnitude above it, so small negative numbers stay small in
// variable-width fields: 5 becomes 10 and -5 becomes 11. A plain two's complement -5 would need
// all 64 bits.
void emitSignedInt64(SmallVectorImpl<uint64_t> &Vals, uint64_t V) {
  // The smallest value, -2^63, takes the else branch: its magnitude 2^63 is shifted out of the
  // word and leaves just the sign bit, so it is written as 1. No other input gives 1, as zero is
  // written as 0.
  if ((int64_t)V >= 0)
    Vals.push_back(V << 1);
  else
    Vals.push_back((-V << 1) | 1);
}

// Appends the words from least to most significant, each one sign-rotated on its own as if it were
// a separate 64-bit integer. For 2^64 + 5 the words are 5 and 1, which append 10 and 2. The word
// count isn't written here, so a caller whose reader can't derive it has to record it first.
void emitWideAPInt(SmallVectorImpl<uint64_t> &Vals, const APInt &A) {
  // Leading zero words are dropped, but zero itself still has one active word, so at least one
  // element is appended.
  unsigned NumWords = A.getActiveWords();
  const uint64_t *RawData = A.getRawData();
  for (unsigned I = 0; I < NumWords; I++)
    emitSignedInt64(Vals, RawData[I]);
}

// Appends the lower and then the upper bound, in a form that depends on the bit width.
// `EmitBitWidth` puts the width in front, for records where a reader can't learn it from a type
// elsewhere.
void emitConstantRange(SmallVectorImpl<uint64_t> &Record,
                       const ConstantRange &CR, bool EmitBitWidth) {
  unsigned BitWidth = CR.getBitWidth();
  if (EmitBitWidth)
    Record.push_back(BitWidth);
  if (BitWidth > 64) {
    // Bounds of a wide range can differ in length, so both word counts share one element ahead of
    // the words: the lower bound's in the low 32 bits, the upper bound's in the high 32. For an
    // `i128` range from 0 to 2^64 the counts are 1 and 2, giving 0x200000001, followed by 0 for
    // the lower bound and 0, 2 for the upper.
    Record.push_back(CR.getLower().getActiveWords() |
                     (uint64_t(CR.getUpper().getActiveWords()) << 32));
    emitWideAPInt(Record, CR.getLower());
    emitWideAPInt(Record, CR.getUpper());
  } else {
    // Bounds of up to 64 bits take one element each and are sign-extended first. For the `i8`
    // range [0, 200) the upper bound reads as -56 and is written as 113; a reader gets 200 back by
    // truncating to 8 bits.
    emitSignedInt64(Record, CR.getLower().getSExtValue());
    emitSignedInt64(Record, CR.getUpper().getSExtValue());
  }
}

// Gives the number of the kind alone; a value, type or range that belongs to the attribute has to
// be written by the caller. Callers need to test for 0 and skip the attribute, since 0 isn't the
// code of any kind listed here.
uint64_t getAttrKindEncoding(Attribute::AttrKind Kind) {
  switch (Kind) {
  case Attribute::AllocAlign:
    return bitc::ATTR_KIND_ALLOC_ALIGN;
  case Attribute::AllocatedPointer:
    return bitc::ATTR_KIND_ALLOCATED_POINTER;
  case Attribute::AlwaysInline:
    return bitc::ATTR_KIND_ALWAYS_INLINE;
  case Attribute::Builtin:
    return bitc::ATTR_KIND_BUILTIN;
  case Attribute::Cold:
    return bitc::ATTR_KIND_COLD;
  case Attribute::Convergent:
    return bitc::ATTR_KIND_CONVERGENT;
  case Attribute::CoroDestroyOnlyWhenComplete:
    return bitc::ATTR_KIND_CORO_ONLY_DESTROY_WHEN_COMPLETE;
  case Attribute::CoroElideSafe:
    return bitc::ATTR_KIND_CORO_ELIDE_SAFE;
  case Attribute::DeadOnReturn:
    return bitc::ATTR_KIND_DEAD_ON_RETURN;
  case Attribute::DeadOnUnwind:
    return bitc::ATTR_KIND_DEAD_ON_UNWIND;
  case Attribute::DisableSanitizerInstrumentation:
    return bitc::ATTR_KIND_DISABLE_SANITIZER_INSTRUMENTATION;
  case Attribute::FnRetThunkExtern:
    return bitc::ATTR_KIND_FNRETTHUNK_EXTERN;
  case Attribute::Hot:
    return bitc::ATTR_KIND_HOT;
  case Attribute::HybridPatchable:
    return bitc::ATTR_KIND_HYBRID_PATCHABLE;
  case Attribute::ImmArg:
    return bitc::ATTR_KIND_IMMARG;
  case Attribute::InReg:
    return bitc::ATTR_KIND_IN_REG;
  case Attribute::InlineHint:
    return bitc::ATTR_KIND_INLINE_HINT;
  case Attribute::JumpTable:
    return bitc::ATTR_KIND_JUMP_TABLE;
  case Attribute::MinSize:
    return bitc::ATTR_KIND_MIN_SIZE;
  case Attribute::MustProgress:
    return bitc::ATTR_KIND_MUSTPROGRESS;
  case Attribute::Naked:
    return bitc::ATTR_KIND_NAKED;
  case Attribute::Nest:
    return bitc::ATTR_KIND_NEST;
  case Attribute::NoAlias:
    return bitc::ATTR_KIND_NO_ALIAS;
  case Attribute::NoBuiltin:
    return bitc::ATTR_KIND_NO_BUILTIN;
  case Attribute::NoCallback:
    return bitc::ATTR_KIND_NO_CALLBACK;
  case Attribute::NoCfCheck:
    return bitc::ATTR_KIND_NOCF_CHECK;
  case Attribute::NoDivergenceSource:
    return bitc::ATTR_KIND_NO_DIVERGENCE_SOURCE;
  case Attribute::NoDuplicate:
    return bitc::ATTR_KIND_NO_DUPLICATE;
  case Attribute::NoExt:
    return bitc::ATTR_KIND_NO_EXT;
  case Attribute::NoFree:
    return bitc::ATTR_KIND_NOFREE;
  case Attribute::NoImplicitFloat:
    return bitc::ATTR_KIND_NO_IMPLICIT_FLOAT;
  case Attribute::NoInline:
    return bitc::ATTR_KIND_NO_INLINE;
  case Attribute::NoMerge:
    return bitc::ATTR_KIND_NO_MERGE;
  case Attribute::NoProfile:
    return bitc::ATTR_KIND_NO_PROFILE;
  case Attribute::NoRecurse:
    return bitc::ATTR_KIND_NO_RECURSE;
  case Attribute::NoRedZone:
    return bitc::ATTR_KIND_NO_RED_ZONE;
  case Attribute::NoReturn:
    return bitc::ATTR_KIND_NO_RETURN;
  case Attribute::NoSanitizeBounds:
    return bitc::ATTR_KIND_NO_SANITIZE_BOUNDS;
  case Attribute::NoSanitizeCoverage:
    return bitc::ATTR_KIND_NO_SANITIZE_COVERAGE;
  case Attribute::NoSync:
    return bitc::ATTR_KIND_NOSYNC;
  case Attribute::NoUndef:
    return bitc::ATTR_KIND_NOUNDEF;
  case Attribute::NoUnwind:
    return bitc::ATTR_KIND_NO_UNWIND;
  case Attribute::NonLazyBind:
    return bitc::ATTR_KIND_NON_LAZY_BIND;
  case Attribute::NonNull:
    return bitc::ATTR_KIND_NON_NULL;
  case Attribute::NullPointerIsValid:
    return bitc::ATTR_KIND_NULL_POINTER_IS_VALID;
  case Attribute::OptForFuzzing:
    return bitc::ATTR_KIND_OPT_FOR_FUZZING;
  case Attribute::OptimizeForDebugging:
    return bitc::ATTR_KIND_OPTIMIZE_FOR_DEBUGGING;
  case Attribute::OptimizeForSize:
    return bitc::ATTR_KIND_OPTIMIZE_FOR_SIZE;
  case Attribute::OptimizeNone:
    return bitc::ATTR_KIND_OPTIMIZE_NONE;
  case Attribute::PresplitCoroutine:
    return bitc::ATTR_KIND_PRESPLIT_COROUTINE;
  case Attribute::ReadNone:
    return bitc::ATTR_KIND_READ_NONE;
  case Attribute::ReadOnly:
    return bitc::ATTR_KIND_READ_ONLY;
  case Attribute::Returned:
    return bitc::ATTR_KIND_RETURNED;
  case Attribute::ReturnsTwice:
    return bitc::ATTR_KIND_RETURNS_TWICE;
  case Attribute::SExt:
    return bitc::ATTR_KIND_S_EXT;
  case Attribute::SafeStack:
    return bitc::ATTR_KIND_SAFESTACK;
  case Attribute::SanitizeAddress:
    return bitc::ATTR_KIND_SANITIZE_ADDRESS;
  case Attribute::SanitizeHWAddress:
    return bitc::ATTR_KIND_SANITIZE_HWADDRESS;
  case Attribute::SanitizeMemTag:
    return bitc::ATTR_KIND_SANITIZE_MEMTAG;
  case Attribute::SanitizeMemory:
    return bitc::ATTR_KIND_SANITIZE_MEMORY;
  case Attribute::SanitizeNumericalStability:
    return bitc::ATTR_KIND_SANITIZE_NUMERICAL_STABILITY;
  case Attribute::SanitizeRealtime:
    return bitc::ATTR_KIND_SANITIZE_REALTIME;
  case Attribute::SanitizeRealtimeBlocking:
    return bitc::ATTR_KIND_SANITIZE_REALTIME_BLOCKING;
  case Attribute::SanitizeThread:
    return bitc::ATTR_KIND_SANITIZE_THREAD;
  case Attribute::SanitizeType:
    return bitc::ATTR_KIND_SANITIZE_TYPE;
  case Attribute::ShadowCallStack:
    return bitc::ATTR_KIND_SHADOWCALLSTACK;
  case Attribute::SkipProfile:
    return bitc::ATTR_KIND_SKIP_PROFILE;
  case Attribute::Speculatable:
    return bitc::ATTR_KIND_SPECULATABLE;
  case Attribute::SpeculativeLoadHardening:
    return bitc::ATTR_KIND_SPECULATIVE_LOAD_HARDENING;
  case Attribute::StackProtect:
    return bitc::ATTR_KIND_STACK_PROTECT;
  case Attribute::StackProtectReq:
    return bitc::ATTR_KIND_STACK_PROTECT_REQ;
  case Attribute::StackProtectStrong:
    return bitc::ATTR_KIND_STACK_PROTECT_STRONG;
  case Attribute::StrictFP:
    return bitc::ATTR_KIND_STRICT_FP;
  case Attribute::SwiftAsync:
    return bitc::ATTR_KIND_SWIFT_ASYNC;
  case Attribute::SwiftError:
    return bitc::ATTR_KIND_SWIFT_ERROR;
  case Attribute::SwiftSelf:
    return bitc::ATTR_KIND_SWIFT_SELF;
  case Attribute::WillReturn:
    return bitc::ATTR_KIND_WILLRETURN;
  case Attribute::Writable:
    return bitc::ATTR_KIND_WRITABLE;
  case Attribute::WriteOnly:
    return bitc::ATTR_KIND_WRITEONLY;
  case Attribute::ZExt:
    return bitc::ATTR_KIND_Z_EXT;
  // This group of kinds, down to `StructRet`, carries a type as its payload, which the code
  // returned here doesn't include.
  case Attribute::ByRef:
    return bitc::ATTR_KIND_BYREF;
  case Attribute::ByVal:
    return bitc::ATTR_KIND_BY_VAL;
  case Attribute::ElementType:
    return bitc::ATTR_KIND_ELEMENTTYPE;
  case Attribute::InAlloca:
    return bitc::ATTR_KIND_IN_ALLOCA;
  case Attribute::Preallocated:
    return bitc::ATTR_KIND_PREALLOCATED;
  case Attribute::StructRet:
    return bitc::ATTR_KIND_STRUCT_RET;
  // From here to `VScaleRange` the kinds carry an integer payload, such as the alignment or the
  // number of dereferenceable bytes.
  case Attribute::Alignment:
    return bitc::ATTR_KIND_ALIGNMENT;
  case Attribute::AllocKind:
    return bitc::ATTR_KIND_ALLOC_KIND;
  case Attribute::AllocSize:
    return bitc::ATTR_KIND_ALLOC_SIZE;
  case Attribute::Dereferenceable:
    return bitc::ATTR_KIND_DEREFERENCEABLE;
  case Attribute::DereferenceableOrNull:
    return bitc::ATTR_KIND_DEREFERENCEABLE_OR_NULL;
  case Attribute::NoFPClass:
    return bitc::ATTR_KIND_NOFPCLASS;
  case Attribute::StackAlignment:
    return bitc::ATTR_KIND_STACK_ALIGNMENT;
  case Attribute::UWTable:
    return bitc::ATTR_KIND_UW_TABLE;
  case Attribute::VScaleRange:
    return bitc::ATTR_KIND_VSCALE_RANGE;
  // `Range` carries one constant range and `Initializes` a list of them, so these two need more
  // than a single integer or type after the code.
  case Attribute::Range:
    return bitc::ATTR_KIND_RANGE;
  case Attribute::Initializes:
    return bitc::ATTR_KIND_INITIALIZES;
  // AIR has no records for these kinds.
  case Attribute::Memory:
  case Attribute::Captures:
  case Attribute::SanitizeAllocToken:
  case Attribute::NoCreateUndefOrPoison:
  // The kinds named above would get 0 from the default as well; naming them records which ones are
  // left out on purpose. An attribute kind without a case of its own also ends here and is dropped
  // without an error, so a new kind has to be added above before it can be written.
  default:
    return 0;
  }
}

// Writes log2 of the alignment plus one, which keeps 0 free to mean "no alignment given":
// alignment 1 becomes 1 and alignment 16 becomes 5.
unsigned getEncodedAlign(MaybeAlign A) { return A ? Log2(*A) + 1 : 0; }

// The switch has no default, so a compiler can warn when an ordering is added to the enum without
// a code here.
unsigned getEncodedOrdering(AtomicOrdering Ordering) {
  switch (Ordering) {
  case AtomicOrdering::NotAtomic: return bitc::ORDERING_NOTATOMIC;
  case AtomicOrdering::Unordered: return bitc::ORDERING_UNORDERED;
  case AtomicOrdering::Monotonic: return bitc::ORDERING_MONOTONIC;
  case AtomicOrdering::Acquire: return bitc::ORDERING_ACQUIRE;
  case AtomicOrdering::Release: return bitc::ORDERING_RELEASE;
  case AtomicOrdering::AcquireRelease: return bitc::ORDERING_ACQREL;
  case AtomicOrdering::SequentiallyConsistent: return bitc::ORDERING_SEQCST;
  }
  llvm_unreachable("invalid ordering");
}

// Covers the read-modify-write operations that have a code here; any other operation reaches the
// unreachable default, so it has to be ruled out or lowered before the instruction is written.
unsigned getEncodedRMWOperation(AtomicRMWInst::BinOp Op) {
  switch (Op) {
  case AtomicRMWInst::Xchg: return bitc::RMW_XCHG;
  case AtomicRMWInst::Add: return bitc::RMW_ADD;
  case AtomicRMWInst::Sub: return bitc::RMW_SUB;
  case AtomicRMWInst::And: return bitc::RMW_AND;
  case AtomicRMWInst::Nand: return bitc::RMW_NAND;
  case AtomicRMWInst::Or: return bitc::RMW_OR;
  case AtomicRMWInst::Xor: return bitc::RMW_XOR;
  case AtomicRMWInst::Max: return bitc::RMW_MAX;
  case AtomicRMWInst::Min: return bitc::RMW_MIN;
  case AtomicRMWInst::UMax: return bitc::RMW_UMAX;
  case AtomicRMWInst::UMin: return bitc::RMW_UMIN;
  case AtomicRMWInst::FAdd: return bitc::RMW_FADD;
  case AtomicRMWInst::FSub: return bitc::RMW_FSUB;
  case AtomicRMWInst::FMax: return bitc::RMW_FMAX;
  case AtomicRMWInst::FMin: return bitc::RMW_FMIN;
  case AtomicRMWInst::FMaximum: return bitc::RMW_FMAXIMUM;
  case AtomicRMWInst::FMinimum: return bitc::RMW_FMINIMUM;
  case AtomicRMWInst::UIncWrap: return bitc::RMW_UINC_WRAP;
  case AtomicRMWInst::UDecWrap: return bitc::RMW_UDEC_WRAP;
  case AtomicRMWInst::USubCond: return bitc::RMW_USUB_COND;
  case AtomicRMWInst::USubSat: return bitc::RMW_USUB_SAT;
  default: llvm_unreachable("atomicrmw operation without an AIR code");
  }
}

// These are file format numbers and not the values of LLVM's linkage enum, so a cast can't replace
// the switch. `InternalLinkage` is 7 in the enum but 3 here, while 7 here means
// `ExternalWeakLinkage`.
unsigned getEncodedLinkage(const GlobalValue &GV) {
  switch (GV.getLinkage()) {
  case GlobalValue::ExternalLinkage: return 0;
  case GlobalValue::WeakAnyLinkage: return 16;
  case GlobalValue::AppendingLinkage: return 2;
  case GlobalValue::InternalLinkage: return 3;
  case GlobalValue::LinkOnceAnyLinkage: return 18;
  case GlobalValue::ExternalWeakLinkage: return 7;
  case GlobalValue::CommonLinkage: return 8;
  case GlobalValue::PrivateLinkage: return 9;
  case GlobalValue::WeakODRLinkage: return 17;
  case GlobalValue::LinkOnceODRLinkage: return 19;
  case GlobalValue::AvailableExternallyLinkage: return 12;
  }
  llvm_unreachable("invalid linkage");
}

// The three codes happen to equal the enum values, but the switch keeps the file format
// independent of the enum.
unsigned getEncodedVisibility(const GlobalValue &GV) {
  switch (GV.getVisibility()) {
  case GlobalValue::DefaultVisibility: return 0;
  case GlobalValue::HiddenVisibility: return 1;
  case GlobalValue::ProtectedVisibility: return 2;
  }
  llvm_unreachable("invalid visibility");
}

unsigned getEncodedDLLStorageClass(const GlobalValue &GV) {
  switch (GV.getDLLStorageClass()) {
  case GlobalValue::DefaultStorageClass: return 0;
  case GlobalValue::DLLImportStorageClass: return 1;
  case GlobalValue::DLLExportStorageClass: return 2;
  }
  llvm_unreachable("invalid DLL storage class");
}

// Zero means not thread-local, so a reader can test the field for nonzero before it looks at the
// model.
unsigned getEncodedThreadLocalMode(const GlobalValue &GV) {
  switch (GV.getThreadLocalMode()) {
  case GlobalValue::NotThreadLocal: return 0;
  case GlobalValue::GeneralDynamicTLSModel: return 1;
  case GlobalValue::LocalDynamicTLSModel: return 2;
  case GlobalValue::InitialExecTLSModel: return 3;
  case GlobalValue::LocalExecTLSModel: return 4;
  }
  llvm_unreachable("invalid TLS model");
}

// `Global` is 1 and `Local` is 2, the reverse of LLVM's enum order. Casting the enum would swap
// `unnamed_addr` and `local_unnamed_addr`.
unsigned getEncodedUnnamedAddr(const GlobalValue &GV) {
  switch (GV.getUnnamedAddr()) {
  case GlobalValue::UnnamedAddr::None: return 0;
  case GlobalValue::UnnamedAddr::Local: return 2;
  case GlobalValue::UnnamedAddr::Global: return 1;
  }
  llvm_unreachable("invalid unnamed_addr");
}

// The bitcode codes start at 1 while the enum starts at 0, so the enum value can't be written as
// it stands. `NoDeduplicate` goes by the name `NO_DUPLICATES` in the bitcode.
unsigned getEncodedComdatSelectionKind(const Comdat &C) {
  switch (C.getSelectionKind()) {
  case Comdat::Any: return bitc::COMDAT_SELECTION_KIND_ANY;
  case Comdat::ExactMatch: return bitc::COMDAT_SELECTION_KIND_EXACT_MATCH;
  case Comdat::Largest: return bitc::COMDAT_SELECTION_KIND_LARGEST;
  case Comdat::NoDeduplicate: return bitc::COMDAT_SELECTION_KIND_NO_DUPLICATES;
  case Comdat::SameSize: return bitc::COMDAT_SELECTION_KIND_SAME_SIZE;
  }
  llvm_unreachable("invalid comdat selection kind");
}

// Emits one record with one element per character and no terminator or length element. A nonzero
// `Abbrev` has to be defined already in the current block and has to accept Char6 characters.
void writeStringRecord(BitstreamWriter &Stream, unsigned Code, StringRef Str,
                       unsigned Abbrev) {
  SmallVector<unsigned, 64> Vals;
  for (char C : Str) {
    // One character outside letters, digits, `.` and `_` makes the whole record unabbreviated,
    // since a record has a single abbreviation: `a.b` keeps it and `a-b` loses it. Once `Abbrev`
    // is 0 the test is skipped for the rest. An empty string keeps the abbreviation.
    if (Abbrev && !BitCodeAbbrevOp::isChar6(C))
      Abbrev = 0;
    Vals.push_back(C);
  }
  Stream.EmitRecord(Code, Vals, Abbrev);
}

// Picks the narrowest form that holds every character: `foo_1` gives `Char6`, `foo-1` gives
// `Fixed7`, and a string with a UTF-8 `é` gives `Fixed8`. An empty string gives `Char6`.
StringEncoding getStringEncoding(StringRef Str) {
  bool IsChar6 = true;
  for (char C : Str) {
    // Once a character has failed the test the result stays false. The scan still has to go on,
    // because a later byte may need 8 bits.
    if (IsChar6)
      IsChar6 = BitCodeAbbrevOp::isChar6(C);
    // A byte with the top bit set fits neither narrower form, so the answer is final and the rest
    // needn't be read.
    if ((unsigned char)C & 128)
      return StringEncoding::Fixed8;
  }
  return IsChar6 ? StringEncoding::Char6 : StringEncoding::Fixed7;
}

} // namespace V::ZADO
