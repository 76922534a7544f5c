//===- AIRInstructions.cpp - AIR instruction records ---------------------===//
//
// Instruction records as LLVM writes them, with typed pointers: a forward
// reference and the destination of a cast are written with the value's
// typed pointer type, which is how the no-op pointer casts placed before
// every pointer use carry their pointees. Branches and `fcmp` are written
// without abbreviations.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/air/AIREncoding.h"
#include "ZADO/codegen/air/AIRModuleWriter.h"

#include "llvm/Bitcode/BitcodeCommon.h"
#include "llvm/Bitcode/LLVMBitCodes.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Module.h"

using namespace llvm;

namespace V::ZADO {

// Turns one LLVM instruction at a time into a bitcode record: a code, a list of numbers and, where
// the layout permits, an abbreviation. Operands are written as the distance back from the current
// instruction's number, while blocks, types and attribute lists go in by their own numbers from
// the enumerator `VE`. The push helpers append operands to a record under construction, and their
// result tells the writer whether a type had to be added, which rules out most abbreviations. The
// order of the pushes is the record layout, so moving one changes the format. Operand bundles go
// out as separate records ahead of their call, and phis build and emit a 64-bit record of their
// own.
bool AIRModuleBitcodeWriter::pushValueAndType(const Value *V, unsigned InstID,
                                              SmallVectorImpl<unsigned> &Vals) {
  unsigned ValID = VE.getValueID(V);
  // Distances keep numbers small: instruction 10 using value 7 writes 3. For a forward reference
  // the unsigned subtraction wraps, so using value 12 writes 4294967294, and a reader recovers 12
  // by the same 32-bit arithmetic.
  Vals.push_back(InstID - ValID);
  // A value numbered at or after this instruction hasn't been defined yet when a reader gets here,
  // so its type can't be looked up and must be in the record. True tells the caller that an extra
  // element was added.
  if (ValID >= InstID) {
    Vals.push_back(VE.getTypeID(recordedType(V)));
    return true;
  }
  return false;
}

// Writes no type even for a forward reference, so it fits just those operands whose type a reader
// can work out, for example from an earlier operand or from the function type. Forward references
// wrap as in `pushValueAndType`.
void AIRModuleBitcodeWriter::pushValue(const Value *V, unsigned InstID,
                                       SmallVectorImpl<unsigned> &Vals) {
  Vals.push_back(InstID - VE.getValueID(V));
}

// Writes the distance with its sign in bit 0, so a forward reference stays small: instruction 10
// using value 12 gives -2, written as 5. The wrapped unsigned form would take seven 6-bit chunks
// in an unabbreviated record.
void AIRModuleBitcodeWriter::pushValueSigned(const Value *V, unsigned InstID,
                                             SmallVectorImpl<uint64_t> &Vals) {
  int64_t Diff = (int32_t)InstID - (int32_t)VE.getValueID(V);
  emitSignedInt64(Vals, Diff);
}

// Emits one record per bundle, each with the bundle's tag number followed by its inputs. These
// records must come directly before the record of the call they belong to, so callers run this
// before that call's record is emitted.
void AIRModuleBitcodeWriter::writeOperandBundles(const CallBase &CB,
                                                 unsigned InstID) {
  SmallVector<unsigned, 64> Record;
  LLVMContext &Ctx = CB.getContext();
  for (unsigned I = 0, E = CB.getNumOperandBundles(); I != E; ++I) {
    const auto &Bundle = CB.getOperandBundleAt(I);
    Record.push_back(Ctx.getOperandBundleTagID(Bundle.getTagName()));
    for (const auto &Input : Bundle.Inputs) {
      if (Input->getType()->isMetadataTy()) {
        // A metadata input is written as this constant and then its relative number, without a
        // type id. Other inputs go through `pushValueAndType` and get a type when they are forward
        // references.
        Record.push_back(0x80000000);
        Record.push_back(InstID - VE.getValueID(Input));
      } else {
        pushValueAndType(Input, InstID, Record);
      }
    }
    Stream.EmitRecord(bitc::FUNC_CODE_OPERAND_BUNDLE, Record);
    // The vector is reused for the next bundle, whose record would otherwise repeat these
    // elements.
    Record.clear();
  }
}

// `InstID` is the number that relative operands are counted from, so it must be the number this
// instruction gets if it yields a value. `Vals` is a scratch buffer that has to be empty on entry;
// it is passed in so that its storage can be reused from one instruction to the next.
void AIRModuleBitcodeWriter::writeInstruction(const Instruction &I,
                                              unsigned InstID,
                                              SmallVectorImpl<unsigned> &Vals) {
  unsigned Code = 0;
  // Abbreviation 0 stands for an unabbreviated record, which is what a case gets unless it picks
  // another.
  unsigned AbbrevToUse = 0;
  VE.setInstructionID(&I);
  switch (I.getOpcode()) {
  default:
    if (Instruction::isCast(I.getOpcode())) {
      Code = bitc::FUNC_CODE_INST_CAST;
      // The abbreviation has no field for an operand type, so it can be used only when the operand
      // is already defined.
      if (!pushValueAndType(I.getOperand(0), InstID, Vals))
        AbbrevToUse = FUNCTION_INST_CAST_ABBREV;
      Vals.push_back(VE.getTypeID(recordedType(&I)));
      Vals.push_back(getEncodedCastOpcode(I.getOpcode()));
      if (uint64_t Flags = getOptimizationFlags(&I)) {
        // The flags add a field at the end and so need the abbreviation that has room for it. If a
        // forward reference has already ruled abbreviations out, the record stays unabbreviated.
        if (AbbrevToUse == FUNCTION_INST_CAST_ABBREV)
          AbbrevToUse = FUNCTION_INST_CAST_FLAGS_ABBREV;
        // A flags word of 0 is left out, and a reader tells the two forms apart by the record's
        // length.
        Vals.push_back(Flags);
      }
    } else {
      Code = bitc::FUNC_CODE_INST_BINOP;
      if (!pushValueAndType(I.getOperand(0), InstID, Vals))
        AbbrevToUse = FUNCTION_INST_BINOP_ABBREV;
      // Both operands of a binary operator have the same type, so the second one is written
      // without it.
      pushValue(I.getOperand(1), InstID, Vals);
      Vals.push_back(getEncodedBinaryOpcode(I.getOpcode()));
      if (uint64_t Flags = getOptimizationFlags(&I)) {
        if (AbbrevToUse == FUNCTION_INST_BINOP_ABBREV)
          AbbrevToUse = FUNCTION_INST_BINOP_FLAGS_ABBREV;
        Vals.push_back(Flags);
      }
    }
    break;
  case Instruction::GetElementPtr: {
    Code = bitc::FUNC_CODE_INST_GEP;
    // The operands end the record as a list of open length, so a type added for a forward
    // reference just lengthens that list and the abbreviation can stay.
    AbbrevToUse = FUNCTION_INST_GEP_ABBREV;
    // The flags have a fixed place at the front here and are written even when they are 0, unlike
    // in casts and binary operators.
    Vals.push_back(getOptimizationFlags(&I));
    // The source element type has to be recorded because an opaque pointer operand doesn't tell
    // what the indices step over.
    Vals.push_back(
        VE.getTypeID(cast<GetElementPtrInst>(I).getSourceElementType()));
    for (const Value *Op : I.operands())
      pushValueAndType(Op, InstID, Vals);
    break;
  }
  case Instruction::ExtractValue: {
    Code = bitc::FUNC_CODE_INST_EXTRACTVAL;
    pushValueAndType(I.getOperand(0), InstID, Vals);
    const auto *EVI = cast<ExtractValueInst>(&I);
    // The indices are plain constants and not value numbers: `extractvalue %s, 1, 0` ends in 1, 0.
    // They run to the end of the record, so no count is needed.
    Vals.append(EVI->idx_begin(), EVI->idx_end());
    break;
  }
  case Instruction::InsertValue: {
    Code = bitc::FUNC_CODE_INST_INSERTVAL;
    pushValueAndType(I.getOperand(0), InstID, Vals);
    pushValueAndType(I.getOperand(1), InstID, Vals);
    const auto *IVI = cast<InsertValueInst>(&I);
    Vals.append(IVI->idx_begin(), IVI->idx_end());
    break;
  }
  case Instruction::Select: {
    Code = bitc::FUNC_CODE_INST_VSELECT;
    // The record order differs from the operand order: true value, false value, then the
    // condition. The false value shares the true value's type, while the condition may be an `i1`
    // or a vector of them and so carries its own type when it is a forward reference.
    pushValueAndType(I.getOperand(1), InstID, Vals);
    pushValue(I.getOperand(2), InstID, Vals);
    pushValueAndType(I.getOperand(0), InstID, Vals);
    if (uint64_t Flags = getOptimizationFlags(&I))
      Vals.push_back(Flags);
    break;
  }
  case Instruction::ExtractElement:
    Code = bitc::FUNC_CODE_INST_EXTRACTELT;
    pushValueAndType(I.getOperand(0), InstID, Vals);
    // The index can be an integer of any width, so its type doesn't follow from the vector's.
    pushValueAndType(I.getOperand(1), InstID, Vals);
    break;
  case Instruction::InsertElement:
    Code = bitc::FUNC_CODE_INST_INSERTELT;
    pushValueAndType(I.getOperand(0), InstID, Vals);
    // The new element has the vector's element type, so no type is needed, but the index after it
    // may need one.
    pushValue(I.getOperand(1), InstID, Vals);
    pushValueAndType(I.getOperand(2), InstID, Vals);
    break;
  case Instruction::ShuffleVector:
    Code = bitc::FUNC_CODE_INST_SHUFFLEVEC;
    pushValueAndType(I.getOperand(0), InstID, Vals);
    pushValue(I.getOperand(1), InstID, Vals);
    // The mask isn't an operand of the instruction in LLVM; it is fetched as a constant, which
    // must already have a number in `VE`.
    pushValue(cast<ShuffleVectorInst>(I).getShuffleMaskForBitcode(), InstID,
              Vals);
    break;
  case Instruction::ICmp:
  case Instruction::FCmp: {
    Code = bitc::FUNC_CODE_INST_CMP2;
    // Only `icmp` is abbreviated; comparisons never carry flags.
    AbbrevToUse = isa<ICmpInst>(I) ? FUNCTION_INST_CMP_ABBREV : 0;
    // The abbreviation for comparisons has no field for an operand type either, so a forward
    // reference on the left drops it.
    if (pushValueAndType(I.getOperand(0), InstID, Vals))
      AbbrevToUse = 0;
    pushValue(I.getOperand(1), InstID, Vals);
    // The predicate is written with LLVM's own enum value and not through an encoding function;
    // `icmp eq`, for example, is 32. Integer and floating-point predicates don't overlap, so one
    // record code serves both.
    Vals.push_back(cast<CmpInst>(I).getPredicate());
    break;
  }
  case Instruction::Ret: {
    Code = bitc::FUNC_CODE_INST_RET;
    unsigned NumOperands = I.getNumOperands();
    if (NumOperands == 0) {
      // A void return has no elements at all, and the empty record is how a reader recognizes it.
      AbbrevToUse = FUNCTION_INST_RET_VOID_ABBREV;
    } else if (NumOperands == 1) {
      if (!pushValueAndType(I.getOperand(0), InstID, Vals))
        AbbrevToUse = FUNCTION_INST_RET_VAL_ABBREV;
    } else {
      for (const Value *Op : I.operands())
        pushValueAndType(Op, InstID, Vals);
    }
    break;
  }
  case Instruction::Br: {
    Code = bitc::FUNC_CODE_INST_BR;
    const auto &BI = cast<BranchInst>(I);
    // Blocks are written by absolute number and only the condition is relative. An unconditional
    // branch has one element and a conditional one has three, which is how a reader tells them
    // apart.
    Vals.push_back(VE.getValueID(BI.getSuccessor(0)));
    if (BI.isConditional()) {
      Vals.push_back(VE.getValueID(BI.getSuccessor(1)));
      pushValue(BI.getCondition(), InstID, Vals);
    }
    break;
  }
  case Instruction::Switch: {
    Code = bitc::FUNC_CODE_INST_SWITCH;
    const auto &SI = cast<SwitchInst>(I);
    // The layout is type, condition, default block and then one pair per case, so two cases give 3
    // + 2 * 2 = 7 elements. Case values are constants and go in by absolute number, unlike the
    // condition.
    Vals.push_back(VE.getTypeID(SI.getCondition()->getType()));
    pushValue(SI.getCondition(), InstID, Vals);
    Vals.push_back(VE.getValueID(SI.getDefaultDest()));
    for (auto Case : SI.cases()) {
      Vals.push_back(VE.getValueID(Case.getCaseValue()));
      Vals.push_back(VE.getValueID(Case.getCaseSuccessor()));
    }
    break;
  }
  case Instruction::IndirectBr:
    Code = bitc::FUNC_CODE_INST_INDIRECTBR;
    Vals.push_back(VE.getTypeID(I.getOperand(0)->getType()));
    pushValue(I.getOperand(0), InstID, Vals);
    // Operand 0 is the address, written just above; the rest are the possible destination blocks.
    for (const Value *Op : drop_begin(I.operands()))
      Vals.push_back(VE.getValueID(Op));
    break;
  case Instruction::Resume:
    Code = bitc::FUNC_CODE_INST_RESUME;
    pushValueAndType(I.getOperand(0), InstID, Vals);
    break;
  case Instruction::CleanupRet: {
    Code = bitc::FUNC_CODE_INST_CLEANUPRET;
    const auto &CRI = cast<CleanupReturnInst>(I);
    pushValue(CRI.getCleanupPad(), InstID, Vals);
    // Without an unwind destination the instruction unwinds to the caller, and the missing second
    // element says so.
    if (CRI.hasUnwindDest())
      Vals.push_back(VE.getValueID(CRI.getUnwindDest()));
    break;
  }
  case Instruction::CatchRet: {
    Code = bitc::FUNC_CODE_INST_CATCHRET;
    const auto &CRI = cast<CatchReturnInst>(I);
    pushValue(CRI.getCatchPad(), InstID, Vals);
    Vals.push_back(VE.getValueID(CRI.getSuccessor()));
    break;
  }
  case Instruction::CleanupPad:
  case Instruction::CatchPad: {
    const auto &Pad = cast<FuncletPadInst>(I);
    Code = isa<CatchPadInst>(Pad) ? bitc::FUNC_CODE_INST_CATCHPAD
                                  : bitc::FUNC_CODE_INST_CLEANUPPAD;
    pushValue(Pad.getParentPad(), InstID, Vals);
    // The count is needed because an argument takes one element or two, depending on whether it is
    // a forward reference.
    Vals.push_back(Pad.arg_size());
    for (unsigned Op = 0, E = Pad.arg_size(); Op != E; ++Op)
      pushValueAndType(Pad.getArgOperand(Op), InstID, Vals);
    break;
  }
  case Instruction::CatchSwitch: {
    Code = bitc::FUNC_CODE_INST_CATCHSWITCH;
    const auto &CS = cast<CatchSwitchInst>(I);
    pushValue(CS.getParentPad(), InstID, Vals);
    // The handler count shows a reader where the handlers stop, so that a further element can be
    // recognized as the unwind destination.
    Vals.push_back(CS.getNumHandlers());
    for (const BasicBlock *Handler : CS.handlers())
      Vals.push_back(VE.getValueID(Handler));
    if (CS.hasUnwindDest())
      Vals.push_back(VE.getValueID(CS.getUnwindDest()));
    break;
  }
  case Instruction::CallBr: {
    const auto *CBI = cast<CallBrInst>(&I);
    FunctionType *FTy = CBI->getFunctionType();
    if (CBI->hasOperandBundles())
      writeOperandBundles(*CBI, InstID);
    Code = bitc::FUNC_CODE_INST_CALLBR;
    Vals.push_back(VE.getAttributeListID(CBI->getAttributes()));
    // The bit for an explicit type announces that the function type is in the record, since the
    // callee's opaque pointer doesn't reveal it.
    Vals.push_back(CBI->getCallingConv() << bitc::CALL_CCONV |
                   1 << bitc::CALL_EXPLICIT_TYPE);
    Vals.push_back(VE.getValueID(CBI->getDefaultDest()));
    Vals.push_back(CBI->getNumIndirectDests());
    // The indirect destinations follow their count, which marks where the function type comes
    // next.
    for (unsigned K = 0, E = CBI->getNumIndirectDests(); K != E; ++K)
      Vals.push_back(VE.getValueID(CBI->getIndirectDest(K)));
    Vals.push_back(VE.getTypeID(FTy));
    pushValueAndType(CBI->getCalledOperand(), InstID, Vals);
    for (unsigned K = 0, E = FTy->getNumParams(); K != E; ++K)
      pushValue(I.getOperand(K), InstID, Vals);
    // Variadic arguments aren't described by the function type, so they go through
    // `pushValueAndType`; the fixed parameters above need no type.
    if (FTy->isVarArg())
      for (unsigned K = FTy->getNumParams(), E = CBI->arg_size(); K != E; ++K)
        pushValueAndType(I.getOperand(K), InstID, Vals);
    break;
  }
  case Instruction::Unreachable:
    Code = bitc::FUNC_CODE_INST_UNREACHABLE;
    AbbrevToUse = FUNCTION_INST_UNREACHABLE_ABBREV;
    break;
  case Instruction::PHI: {
    const auto &PN = cast<PHINode>(I);
    Code = bitc::FUNC_CODE_INST_PHI;
    // Forward references are common in phis: the relative numbers are signed.
    SmallVector<uint64_t, 128> Vals64;
    Vals64.push_back(VE.getTypeID(PN.getType()));
    for (unsigned K = 0, E = PN.getNumIncomingValues(); K != E; ++K) {
      pushValueSigned(PN.getIncomingValue(K), InstID, Vals64);
      Vals64.push_back(VE.getValueID(PN.getIncomingBlock(K)));
    }
    // The type and the value and block pairs make an odd number of elements, so an even length
    // tells a reader that a flags word is at the end: two incoming values give 5 elements, or 6
    // with flags.
    if (uint64_t Flags = getOptimizationFlags(&I))
      Vals64.push_back(Flags);
    // The record comes from `Vals64`, so this case emits it and returns. `Vals` was never touched
    // and stays empty for the next instruction.
    Stream.EmitRecord(Code, Vals64, AbbrevToUse);
    return;
  }
  case Instruction::LandingPad: {
    const auto &LP = cast<LandingPadInst>(I);
    Code = bitc::FUNC_CODE_INST_LANDINGPAD;
    Vals.push_back(VE.getTypeID(LP.getType()));
    Vals.push_back(LP.isCleanup());
    // The count is needed because a clause takes two elements, its kind and its value, or three
    // when the value is a forward reference.
    Vals.push_back(LP.getNumClauses());
    for (unsigned K = 0, E = LP.getNumClauses(); K != E; ++K) {
      Vals.push_back(LP.isCatch(K) ? LandingPadInst::Catch
                                   : LandingPadInst::Filter);
      pushValueAndType(LP.getClause(K), InstID, Vals);
    }
    break;
  }
  case Instruction::Alloca: {
    Code = bitc::FUNC_CODE_INST_ALLOCA;
    const auto &AI = cast<AllocaInst>(I);
    Vals.push_back(VE.getTypeID(AI.getAllocatedType()));
    Vals.push_back(VE.getTypeID(I.getOperand(0)->getType()));
    // The element count goes in by absolute number, not as a distance from `InstID`.
    Vals.push_back(VE.getValueID(I.getOperand(0)));
    using APV = AllocaPackedValues;
    unsigned Record = 0;
    unsigned EncodedAlign = getEncodedAlign(AI.getAlign());
    // The encoded alignment is split because the low field has just 5 bits and the flag bits sit
    // directly above it. Alignment 16 encodes as 5 and fits in the low field; alignment 2^32
    // encodes as 33, which gives 1 in the low field and 1 in the upper one.
    Bitfield::set<APV::AlignLower>(
        Record, EncodedAlign & ((1 << APV::AlignLower::Bits) - 1));
    Bitfield::set<APV::AlignUpper>(Record, EncodedAlign >> APV::AlignLower::Bits);
    Bitfield::set<APV::UsedWithInAlloca>(Record, AI.isUsedWithInAlloca());
    // Marks the first element of the record as the allocated type itself and not a pointer to it.
    Bitfield::set<APV::ExplicitType>(Record, true);
    Bitfield::set<APV::SwiftError>(Record, AI.isSwiftError());
    Vals.push_back(Record);
    unsigned AS = AI.getAddressSpace();
    // The address space is written only when it differs from the data layout's default for
    // allocas, so a shorter record means the default.
    if (AS != M.getDataLayout().getAllocaAddrSpace())
      Vals.push_back(AS);
    break;
  }
  case Instruction::Load: {
    const auto &LI = cast<LoadInst>(I);
    if (LI.isAtomic()) {
      Code = bitc::FUNC_CODE_INST_LOADATOMIC;
      pushValueAndType(I.getOperand(0), InstID, Vals);
    } else {
      Code = bitc::FUNC_CODE_INST_LOAD;
      if (!pushValueAndType(I.getOperand(0), InstID, Vals))
        AbbrevToUse = FUNCTION_INST_LOAD_ABBREV;
    }
    // The loaded type has to be written out, as an opaque pointer doesn't give it.
    Vals.push_back(VE.getTypeID(I.getType()));
    Vals.push_back(getEncodedAlign(LI.getAlign()));
    Vals.push_back(LI.isVolatile());
    // Ordering and scope come last, so the atomic record starts with the same fields as the plain
    // one.
    if (LI.isAtomic()) {
      Vals.push_back(getEncodedOrdering(LI.getOrdering()));
      Vals.push_back(unsigned(LI.getSyncScopeID()));
    }
    break;
  }
  case Instruction::Store: {
    const auto &SI = cast<StoreInst>(I);
    if (SI.isAtomic()) {
      Code = bitc::FUNC_CODE_INST_STOREATOMIC;
    } else {
      Code = bitc::FUNC_CODE_INST_STORE;
      AbbrevToUse = FUNCTION_INST_STORE_ABBREV;
    }
    // The pointer is operand 1 in LLVM but comes first in the record, ahead of the stored value.
    // Either one being a forward reference adds a type and so rules out the abbreviation.
    if (pushValueAndType(I.getOperand(1), InstID, Vals))
      AbbrevToUse = 0;
    if (pushValueAndType(I.getOperand(0), InstID, Vals))
      AbbrevToUse = 0;
    Vals.push_back(getEncodedAlign(SI.getAlign()));
    Vals.push_back(SI.isVolatile());
    if (SI.isAtomic()) {
      Vals.push_back(getEncodedOrdering(SI.getOrdering()));
      Vals.push_back(unsigned(SI.getSyncScopeID()));
    }
    break;
  }
  case Instruction::AtomicCmpXchg: {
    const auto &CX = cast<AtomicCmpXchgInst>(I);
    Code = bitc::FUNC_CODE_INST_CMPXCHG;
    pushValueAndType(I.getOperand(0), InstID, Vals);
    pushValueAndType(I.getOperand(1), InstID, Vals);
    // The new value has the type of the expected value before it, so it needs none of its own.
    pushValue(I.getOperand(2), InstID, Vals);
    Vals.push_back(CX.isVolatile());
    // The success ordering comes before the scope and the failure ordering after it, so the two
    // orderings aren't adjacent.
    Vals.push_back(getEncodedOrdering(CX.getSuccessOrdering()));
    Vals.push_back(unsigned(CX.getSyncScopeID()));
    Vals.push_back(getEncodedOrdering(CX.getFailureOrdering()));
    Vals.push_back(CX.isWeak());
    Vals.push_back(getEncodedAlign(CX.getAlign()));
    break;
  }
  case Instruction::AtomicRMW: {
    const auto &RMW = cast<AtomicRMWInst>(I);
    Code = bitc::FUNC_CODE_INST_ATOMICRMW;
    pushValueAndType(I.getOperand(0), InstID, Vals);
    // The value operand carries its type when it is a forward reference, because the pointer
    // before it doesn't tell what is stored there.
    pushValueAndType(I.getOperand(1), InstID, Vals);
    Vals.push_back(getEncodedRMWOperation(RMW.getOperation()));
    Vals.push_back(RMW.isVolatile());
    Vals.push_back(getEncodedOrdering(RMW.getOrdering()));
    Vals.push_back(unsigned(RMW.getSyncScopeID()));
    Vals.push_back(getEncodedAlign(RMW.getAlign()));
    break;
  }
  case Instruction::Fence: {
    const auto &FI = cast<FenceInst>(I);
    Code = bitc::FUNC_CODE_INST_FENCE;
    Vals.push_back(getEncodedOrdering(FI.getOrdering()));
    Vals.push_back(unsigned(FI.getSyncScopeID()));
    break;
  }
  case Instruction::Call: {
    const auto &CI = cast<CallInst>(I);
    FunctionType *FTy = CI.getFunctionType();
    if (CI.hasOperandBundles())
      writeOperandBundles(CI, InstID);
    Code = bitc::FUNC_CODE_INST_CALL;
    Vals.push_back(VE.getAttributeListID(CI.getAttributes()));
    // Computed before the word below, whose `CALL_FMF` bit has to announce whether a flags element
    // follows it.
    unsigned Flags = getOptimizationFlags(&I);
    // Packs the calling convention and the call markers into one word. A `tail` call with
    // convention 0 and no fast-math flags gives 1 + 32768 = 32769. `isTailCall` is true for
    // `musttail` as well, so such a call sets both tail bits.
    Vals.push_back(CI.getCallingConv() << bitc::CALL_CCONV |
                   unsigned(CI.isTailCall()) << bitc::CALL_TAIL |
                   unsigned(CI.isMustTailCall()) << bitc::CALL_MUSTTAIL |
                   1 << bitc::CALL_EXPLICIT_TYPE |
                   unsigned(CI.isNoTailCall()) << bitc::CALL_NOTAIL |
                   unsigned(Flags != 0) << bitc::CALL_FMF);
    if (Flags != 0)
      Vals.push_back(Flags);
    Vals.push_back(VE.getTypeID(FTy));
    pushValueAndType(CI.getCalledOperand(), InstID, Vals);
    for (unsigned K = 0, E = FTy->getNumParams(); K != E; ++K) {
      // A label argument is a block, and blocks go in by absolute number.
      if (FTy->getParamType(K)->isLabelTy())
        Vals.push_back(VE.getValueID(CI.getArgOperand(K)));
      else
        pushValue(CI.getArgOperand(K), InstID, Vals);
    }
    // The function type ends at the fixed parameters, so each further argument has to bring its
    // type when it is a forward reference.
    if (FTy->isVarArg())
      for (unsigned K = FTy->getNumParams(), E = CI.arg_size(); K != E; ++K)
        pushValueAndType(CI.getArgOperand(K), InstID, Vals);
    break;
  }
  case Instruction::VAArg:
    Code = bitc::FUNC_CODE_INST_VAARG;
    // The list's type is written in every case here, not just for a forward reference, so the
    // operand after it can go in without one.
    Vals.push_back(VE.getTypeID(I.getOperand(0)->getType()));
    pushValue(I.getOperand(0), InstID, Vals);
    Vals.push_back(VE.getTypeID(I.getType()));
    break;
  }
  Stream.EmitRecord(Code, Vals, AbbrevToUse);
  // Leaves the buffer empty for the next instruction, as the entry condition requires.
  Vals.clear();
}

} // namespace V::ZADO
