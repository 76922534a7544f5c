//===- AIRConstants.cpp - AIR constants blocks ---------------------------===//
//
// Constants as LLVM writes them, except that integer and floating-point
// constants are never null records and vector splats are spelled out lane
// by lane, which is how AIR readers expect them.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/air/AIREncoding.h"
#include "ZADO/codegen/air/AIRModuleWriter.h"

#include "llvm/Bitcode/LLVMBitCodes.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/InlineAsm.h"
#include "llvm/IR/Operator.h"

using namespace llvm;

namespace V::ZADO {

namespace {
/// The abbreviations of the module-level constants block; a function's
/// constants block writes without them.
struct ConstantAbbrevs {
  // Zero means "no abbreviation" to EmitRecord, so a default-constructed set makes each of these
  // records fall back to the plain encoding.
  unsigned Aggregate = 0, String8 = 0, CString7 = 0, CString6 = 0;
};
} // namespace

// These abbreviations belong to the block that is open, so it must be entered first. They are
// numbered after the four that writeBlockInfo registered for constants blocks (4 to 7) and so
// become 8 to 11, within the block's 4-bit abbreviation ids.
static ConstantAbbrevs defineGlobalConstantAbbrevs(BitstreamWriter &Stream,
                                                   unsigned LastVal) {
  auto Define = [&](unsigned Code, BitCodeAbbrevOp Elt) {
    auto Abbv = std::make_shared<BitCodeAbbrev>();
    Abbv->Add(BitCodeAbbrevOp(Code));
    Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::Array));
    Abbv->Add(Elt);
    return Stream.EmitAbbrev(std::move(Abbv));
  };
  ConstantAbbrevs Abbrevs;
  // Operands of module-level aggregates are value ids below LastVal, so a fixed width is enough.
  // With LastVal at 300, the ceiling of log2(301) gives 9 bits, which hold ids up to 511.
  Abbrevs.Aggregate = Define(
      bitc::CST_CODE_AGGREGATE,
      BitCodeAbbrevOp(BitCodeAbbrevOp::Fixed, Log2_32_Ceil(LastVal + 1)));
  Abbrevs.String8 =
      Define(bitc::CST_CODE_STRING, BitCodeAbbrevOp(BitCodeAbbrevOp::Fixed, 8));
  Abbrevs.CString7 = Define(bitc::CST_CODE_CSTRING,
                            BitCodeAbbrevOp(BitCodeAbbrevOp::Fixed, 7));
  Abbrevs.CString6 =
      Define(bitc::CST_CODE_CSTRING, BitCodeAbbrevOp(BitCodeAbbrevOp::Char6));
  return Abbrevs;
}

// Both strings are preceded by their length, since they share one record and a reader could not
// split them otherwise. The flags are packed into bits 0 to 3: assembly with side effects in the
// Intel dialect gives 1 | 4 = 5.
static void pushInlineAsm(const InlineAsm *IA, const AIRValueEnumerator &VE,
                          SmallVectorImpl<uint64_t> &Record) {
  Record.push_back(VE.getTypeID(IA->getFunctionType()));
  Record.push_back(
      unsigned(IA->hasSideEffects()) | unsigned(IA->isAlignStack()) << 1 |
      unsigned(IA->getDialect() & 1) << 2 | unsigned(IA->canThrow()) << 3);
  StringRef AsmStr = IA->getAsmString();
  Record.push_back(AsmStr.size());
  Record.append(AsmStr.begin(), AsmStr.end());
  StringRef ConstraintStr = IA->getConstraintString();
  Record.push_back(ConstraintStr.size());
  Record.append(ConstraintStr.begin(), ConstraintStr.end());
}

/// Pushes a floating-point constant's bits; returns the record code.
static unsigned pushFloat(const ConstantFP *CFP,
                          SmallVectorImpl<uint64_t> &Record) {
  APInt Bits = CFP->getValueAPF().bitcastToAPInt();
  Type *Ty = CFP->getType()->getScalarType();
  // A floating-point constant of vector type is a splat that stores one scalar. The same bits are
  // repeated for each lane, so a <4 x float> of 1.0 becomes four times 0x3F800000 in a data
  // record.
  if (auto *VecTy = dyn_cast<VectorType>(CFP->getType())) {
    Record.append(VecTy->getElementCount().getKnownMinValue(),
                  Bits.getLoBits(64).getZExtValue());
    return bitc::CST_CODE_DATA;
  }
  if (Ty->isHalfTy() || Ty->isBFloatTy() || Ty->isFloatTy() ||
      Ty->isDoubleTy()) {
    Record.push_back(Bits.getZExtValue());
  } else if (Ty->isX86_FP80Ty()) {
    // The 80 bits are split with the top 64 first and the low 16 after them. For 1.0 the raw words
    // are 0x8000000000000000 and 0x3FFF, which gives 0x3FFF800000000000 and then 0.
    const uint64_t *P = Bits.getRawData();
    Record.push_back((P[1] << 48) | (P[0] >> 16));
    Record.push_back(P[0] & 0xffffLL);
  } else {
    // The remaining 128-bit formats go out as their two raw words, low word first.
    const uint64_t *P = Bits.getRawData();
    Record.push_back(P[0]);
    Record.push_back(P[1]);
  }
  return bitc::CST_CODE_FLOAT;
}

/// Pushes a string constant's characters and picks the narrowest character
/// abbreviation they fit; returns the record code.
static unsigned pushString(const ConstantDataSequential *Str,
                           const ConstantAbbrevs &Abbrevs,
                           SmallVectorImpl<uint64_t> &Record,
                           unsigned &AbbrevToUse) {
  unsigned Code;
  uint64_t NumElts = Str->getNumElements();
  // A C string ends in its only NUL, so the terminator can be dropped and restored by the reader.
  // Other byte strings keep all their characters and use the 8-bit form.
  if (Str->isCString()) {
    Code = bitc::CST_CODE_CSTRING;
    --NumElts; // the terminating NUL is implied
  } else {
    Code = bitc::CST_CODE_STRING;
    AbbrevToUse = Abbrevs.String8;
  }
  // Both flags start out false for a non-C string, so the choice after the loop leaves its 8-bit
  // abbreviation alone.
  bool IsCStr7 = Code == bitc::CST_CODE_CSTRING;
  bool IsCStrChar6 = Code == bitc::CST_CODE_CSTRING;
  for (uint64_t K = 0; K != NumElts; ++K) {
    unsigned char Ch = Str->getElementAsInteger(K);
    Record.push_back(Ch);
    IsCStr7 &= (Ch & 128) == 0;
    if (IsCStrChar6)
      IsCStrChar6 = BitCodeAbbrevOp::isChar6(Ch);
  }
  // "add" fits the 6-bit set. "a-b" does not because of the hyphen and takes 7 bits. A C string
  // with a byte of 0x80 or more keeps the caller's value of 0 and is written unabbreviated.
  if (IsCStrChar6)
    AbbrevToUse = Abbrevs.CString6;
  else if (IsCStr7)
    AbbrevToUse = Abbrevs.CString7;
  return Code;
}

/// Pushes a constant expression's operands; returns the record code.
static unsigned pushConstantExpr(const ConstantExpr *CE,
                                 const AIRValueEnumerator &VE,
                                 SmallVectorImpl<uint64_t> &Record,
                                 unsigned &AbbrevToUse) {
  unsigned Code = -1U;
  switch (CE->getOpcode()) {
  default:
    // Opcodes without a case of their own are either casts or binary operators. A cast records its
    // operand's type because the current type of the block is only that of the result.
    if (Instruction::isCast(CE->getOpcode())) {
      Code = bitc::CST_CODE_CE_CAST;
      Record.push_back(getEncodedCastOpcode(CE->getOpcode()));
      Record.push_back(VE.getTypeID(CE->getOperand(0)->getType()));
      Record.push_back(VE.getValueID(CE->getOperand(0)));
      AbbrevToUse = CONSTANTS_CE_CAST_ABBREV;
    } else {
      Code = bitc::CST_CODE_CE_BINOP;
      Record.push_back(getEncodedBinaryOpcode(CE->getOpcode()));
      Record.push_back(VE.getValueID(CE->getOperand(0)));
      Record.push_back(VE.getValueID(CE->getOperand(1)));
      // Flags are appended only when some are set; a reader recognises them by the longer record.
      if (uint64_t Flags = getOptimizationFlags(CE))
        Record.push_back(Flags);
    }
    break;
  case Instruction::GetElementPtr: {
    Code = bitc::CST_CODE_CE_GEP;
    const auto *GO = cast<GEPOperator>(CE);
    Record.push_back(VE.getTypeID(GO->getSourceElementType()));
    Record.push_back(getOptimizationFlags(GO));
    // The range sits between the flags and the operands, so its presence needs a different record
    // code for a reader to know where the operands begin.
    if (std::optional<ConstantRange> Range = GO->getInRange()) {
      Code = bitc::CST_CODE_CE_GEP_WITH_INRANGE;
      emitConstantRange(Record, *Range, /*EmitBitWidth=*/true);
    }
    for (const Value *Op : CE->operands()) {
      Record.push_back(VE.getTypeID(Op->getType()));
      Record.push_back(VE.getValueID(Op));
    }
    break;
  }
  case Instruction::ExtractElement:
    Code = bitc::CST_CODE_CE_EXTRACTELT;
    Record.push_back(VE.getTypeID(CE->getOperand(0)->getType()));
    Record.push_back(VE.getValueID(CE->getOperand(0)));
    Record.push_back(VE.getTypeID(CE->getOperand(1)->getType()));
    Record.push_back(VE.getValueID(CE->getOperand(1)));
    break;
  case Instruction::InsertElement:
    Code = bitc::CST_CODE_CE_INSERTELT;
    Record.push_back(VE.getValueID(CE->getOperand(0)));
    Record.push_back(VE.getValueID(CE->getOperand(1)));
    Record.push_back(VE.getTypeID(CE->getOperand(2)->getType()));
    Record.push_back(VE.getValueID(CE->getOperand(2)));
    break;
  case Instruction::ShuffleVector:
    // When the result has the operands' type, that type is already known from the block's current
    // type. Otherwise it is written first: two <4 x i32> operands with a two-entry mask give a <2
    // x i32> result and take the extended form.
    if (CE->getType() == CE->getOperand(0)->getType()) {
      Code = bitc::CST_CODE_CE_SHUFFLEVEC;
    } else {
      Code = bitc::CST_CODE_CE_SHUFVEC_EX;
      Record.push_back(VE.getTypeID(CE->getOperand(0)->getType()));
    }
    Record.push_back(VE.getValueID(CE->getOperand(0)));
    Record.push_back(VE.getValueID(CE->getOperand(1)));
    Record.push_back(VE.getValueID(CE->getShuffleMaskForBitcode()));
    break;
  }
  return Code;
}

// Writes the values in the half-open range from FirstVal to LastVal. A reader numbers constants by
// counting records, so each value must produce exactly one, in list order; only the type records
// don't count. An empty range writes no block.
void AIRModuleBitcodeWriter::writeConstants(unsigned FirstVal, unsigned LastVal,
                                            bool IsGlobal) {
  if (FirstVal == LastVal)
    return;
  Stream.EnterSubblock(bitc::CONSTANTS_BLOCK_ID, 4);

  ConstantAbbrevs Abbrevs;
  if (IsGlobal)
    Abbrevs = defineGlobalConstantAbbrevs(Stream, LastVal);

  SmallVector<uint64_t, 64> Record;
  const AIRValueEnumerator::ValueList &Vals = VE.getValues();
  Type *LastTy = nullptr;
  for (unsigned I = FirstVal; I != LastVal; ++I) {
    const Value *V = Vals[I].first;
    // A type record applies to all constants after it, so one is written only when the type
    // changes; the null start value forces one for the first constant. The type comes from VE and
    // not from the value itself, which lets it be a typed pointer.
    if (VE.lookupValueType(V) != LastTy) {
      LastTy = VE.lookupValueType(V);
      Record.push_back(VE.getTypeID(LastTy));
      Stream.EmitRecord(bitc::CST_CODE_SETTYPE, Record, CONSTANTS_SETTYPE_ABBREV);
      Record.clear();
    }

    // Inline assembly is a value but not a Constant, so it has to be handled before the cast
    // below, which would fail on it.
    if (const auto *IA = dyn_cast<InlineAsm>(V)) {
      pushInlineAsm(IA, VE, Record);
      Stream.EmitRecord(bitc::CST_CODE_INLINEASM, Record);
      Record.clear();
      continue;
    }

    const auto *C = cast<Constant>(V);
    unsigned Code = -1U;
    unsigned AbbrevToUse = 0;
    // The order of these tests matters. Integers and floating-point numbers are tested before the
    // null check, so that i32 0 becomes an integer record, while null pointers and zero aggregates
    // go on to the null record.
    if (const auto *IV = dyn_cast<ConstantInt>(C)) {
      // An integer constant of vector type is a splat: its single value is repeated per lane, so a
      // <4 x i32> of 7 gives 7, 7, 7, 7.
      if (auto *VecTy = dyn_cast<VectorType>(IV->getType())) {
        Code = bitc::CST_CODE_DATA;
        uint64_t Lane = IV->getValue().getLoBits(64).getZExtValue();
        Record.append(VecTy->getElementCount().getKnownMinValue(), Lane);
      } else if (IV->getBitWidth() <= 64) {
        emitSignedInt64(Record, IV->getSExtValue());
        Code = bitc::CST_CODE_INTEGER;
        AbbrevToUse = CONSTANTS_INTEGER_ABBREV;
      } else {
        emitWideAPInt(Record, IV->getValue());
        Code = bitc::CST_CODE_WIDE_INTEGER;
      }
    } else if (const auto *CFP = dyn_cast<ConstantFP>(C)) {
      Code = pushFloat(CFP, Record);
    } else if (C->isNullValue()) {
      Code = bitc::CST_CODE_NULL;
    } else if (isa<PoisonValue>(C)) {
      // Poison is a subclass of undef, so it is tested first; the other way round it would be
      // written as plain undef.
      Code = bitc::CST_CODE_POISON;
    } else if (isa<UndefValue>(C)) {
      Code = bitc::CST_CODE_UNDEF;
    } else if (const auto *Str = dyn_cast<ConstantDataSequential>(C);
               Str && Str->isString()) {
      Code = pushString(Str, Abbrevs, Record, AbbrevToUse);
    } else if (const auto *CDS = dyn_cast<ConstantDataSequential>(C)) {
      // Strings were taken by the branch above, so these are the other packed arrays and vectors.
      // Elements are stored directly as numbers, floating-point ones as their bit patterns, not as
      // ids of other constants.
      Code = bitc::CST_CODE_DATA;
      if (isa<IntegerType>(CDS->getElementType())) {
        for (uint64_t K = 0, E = CDS->getNumElements(); K != E; ++K)
          Record.push_back(CDS->getElementAsInteger(K));
      } else {
        for (uint64_t K = 0, E = CDS->getNumElements(); K != E; ++K)
          Record.push_back(
              CDS->getElementAsAPFloat(K).bitcastToAPInt().getLimitedValue());
      }
    } else if (isa<ConstantAggregate>(C)) {
      // Elements are given by value id and may refer to constants later in the list. In a
      // function's block the abbreviation is 0, as its ids can lie beyond the width chosen for the
      // module.
      Code = bitc::CST_CODE_AGGREGATE;
      for (const Value *Op : C->operands())
        Record.push_back(VE.getValueID(Op));
      AbbrevToUse = Abbrevs.Aggregate;
    } else if (const auto *CE = dyn_cast<ConstantExpr>(C)) {
      Code = pushConstantExpr(CE, VE, Record, AbbrevToUse);
    } else if (const auto *BA = dyn_cast<BlockAddress>(C)) {
      Code = bitc::CST_CODE_BLOCKADDRESS;
      Record.push_back(VE.getTypeID(BA->getFunction()->getType()));
      Record.push_back(VE.getValueID(BA->getFunction()));
      // The block is named by a number that does not depend on which function is being written,
      // because the address can be used outside the block's own function.
      Record.push_back(VE.getGlobalBasicBlockID(BA->getBasicBlock()));
    } else if (const auto *Equiv = dyn_cast<DSOLocalEquivalent>(C)) {
      Code = bitc::CST_CODE_DSO_LOCAL_EQUIVALENT;
      Record.push_back(VE.getTypeID(Equiv->getGlobalValue()->getType()));
      Record.push_back(VE.getValueID(Equiv->getGlobalValue()));
    } else if (const auto *NC = dyn_cast<NoCFIValue>(C)) {
      Code = bitc::CST_CODE_NO_CFI_VALUE;
      Record.push_back(VE.getTypeID(NC->getGlobalValue()->getType()));
      Record.push_back(VE.getValueID(NC->getGlobalValue()));
    } else if (const auto *CPA = dyn_cast<ConstantPtrAuth>(C)) {
      Code = bitc::CST_CODE_PTRAUTH;
      Record.push_back(VE.getValueID(CPA->getPointer()));
      Record.push_back(VE.getValueID(CPA->getKey()));
      Record.push_back(VE.getValueID(CPA->getDiscriminator()));
      Record.push_back(VE.getValueID(CPA->getAddrDiscriminator()));
    } else {
      // A new kind of constant needs a branch above; here it stops a build with assertions instead
      // of shifting the numbers of all later values.
      llvm_unreachable("constant without an AIR record");
    }
    Stream.EmitRecord(Code, Record, AbbrevToUse);
    Record.clear();
  }
  Stream.ExitBlock();
}

} // namespace V::ZADO
