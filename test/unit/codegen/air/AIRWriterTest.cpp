//===- AIRWriterTest.cpp - Encodings and numbering of the AIR writer -----===//

#include "ZADO/codegen/air/AIRBitcodeWriter.h"
#include "ZADO/codegen/air/AIREncoding.h"
#include "ZADO/codegen/air/AIRValueEnumerator.h"

#include "llvm/AsmParser/Parser.h"
#include "llvm/Bitcode/BitcodeWriter.h"
#include "llvm/Bitcode/LLVMBitCodes.h"
#include "llvm/Bitstream/BitstreamReader.h"
#include "llvm/IR/ConstantRange.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/IR/TypedPointerType.h"
#include "llvm/IR/ValueSymbolTable.h"
#include "llvm/IR/Constants.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

using namespace llvm;
using namespace V::ZADO;

namespace {

std::unique_ptr<Module> parse(LLVMContext &Ctx, StringRef Text) {
  SMDiagnostic Err;
  std::unique_ptr<Module> M = parseAssemblyString(Text, Err, Ctx);
  if (!M) {
    std::string Msg;
    raw_string_ostream OS(Msg);
    Err.print("test", OS);
    ADD_FAILURE() << Msg;
  }
  return M;
}

/// The records (code first) of every block \p BlockID of a bitcode file,
/// with or without the wrapper header.
std::vector<SmallVector<uint64_t>> recordsOf(StringRef File, unsigned BlockID) {
  if (File.size() >= 20 && uint8_t(File[0]) == 0xDE)
    File = File.drop_front(20);
  BitstreamCursor Cursor(File);
  BitstreamBlockInfo BlockInfo;
  Cursor.setBlockInfo(&BlockInfo);
  std::vector<SmallVector<uint64_t>> Records;
  cantFail(Cursor.Read(32));
  unsigned Depth = 0;
  bool Inside = false;
  while (!Cursor.AtEndOfStream()) {
    BitstreamEntry Entry = cantFail(Cursor.advance());
    switch (Entry.Kind) {
    case BitstreamEntry::Error:
      ADD_FAILURE() << "malformed bitcode";
      return Records;
    case BitstreamEntry::EndBlock:
      // Leaving the module block ends the search.
      if (--Depth == 0)
        return Records;
      Inside = false;
      break;
    case BitstreamEntry::SubBlock:
      if (Entry.ID == bitc::BLOCKINFO_BLOCK_ID) {
        BlockInfo = std::move(*cantFail(Cursor.ReadBlockInfoBlock()));
      } else if (Entry.ID == bitc::MODULE_BLOCK_ID || Entry.ID == BlockID) {
        cantFail(Cursor.EnterSubBlock(Entry.ID));
        ++Depth;
        Inside = Entry.ID == BlockID;
      } else {
        cantFail(Cursor.SkipBlock());
      }
      break;
    case BitstreamEntry::Record: {
      SmallVector<uint64_t> Ops;
      unsigned Code = cantFail(Cursor.readRecord(Entry.ID, Ops));
      if (Inside) {
        Ops.insert(Ops.begin(), Code);
        Records.push_back(Ops);
      }
      break;
    }
    }
  }
  return Records;
}

std::string writeAIR(const Module &M) {
  std::string Out;
  raw_string_ostream OS(Out);
  cantFail(writeAIRBitcodeFile(M, OS));
  return Out;
}

std::string writeLLVM(const Module &M) {
  std::string Out;
  raw_string_ostream OS(Out);
  WriteBitcodeToFile(M, OS);
  return Out;
}

//===----------------------------------------------------------------------===//
// Attribute kinds: LLVM's codes, except the kinds AIR leaves out
//===----------------------------------------------------------------------===//

TEST(AIREncodingTest, AttributeKindsAreLLVMCodesOrLeftOut) {
  LLVMContext Ctx;
  auto M = parse(Ctx, "target triple = \"air64-apple-macosx15.0.0\"\n"
                      "declare void @f(ptr)\n");
  Function *F = M->getFunction("f");
  Type *I32 = Type::getInt32Ty(Ctx);
  const std::set<Attribute::AttrKind> LeftOut = {
      Attribute::Memory, Attribute::Captures, Attribute::SanitizeAllocToken,
      Attribute::NoCreateUndefOrPoison};
  unsigned Checked = 0;
  for (unsigned K = Attribute::FirstEnumAttr; K < Attribute::EndAttrKinds; ++K) {
    auto Kind = Attribute::AttrKind(K);
    Attribute A;
    if (Attribute::isEnumAttrKind(Kind))
      A = Attribute::get(Ctx, Kind);
    else if (Attribute::isIntAttrKind(Kind))
      A = Attribute::get(Ctx, Kind, 1);
    else if (Attribute::isTypeAttrKind(Kind))
      A = Attribute::get(Ctx, Kind, I32);
    else if (Attribute::isConstantRangeAttrKind(Kind))
      A = Attribute::get(Ctx, Kind, ConstantRange(APInt(32, 0), APInt(32, 9)));
    else
      continue;
    F->setAttributes(AttributeList::get(Ctx, AttributeSet(), AttributeSet(),
                                        {AttributeSet::get(Ctx, {A})}));
    auto Groups = recordsOf(writeLLVM(*M), bitc::PARAMATTR_GROUP_BLOCK_ID);
    ASSERT_EQ(Groups.size(), 1u) << Attribute::getNameFromAttrKind(Kind).str();
    // [code, group, index, encoding, kind code, ...]
    uint64_t LLVMCode = Groups[0][4];
    uint64_t AIRCode = getAttrKindEncoding(Kind);
    if (LeftOut.count(Kind))
      EXPECT_EQ(AIRCode, 0u) << Attribute::getNameFromAttrKind(Kind).str();
    else
      EXPECT_EQ(AIRCode, LLVMCode) << Attribute::getNameFromAttrKind(Kind).str();
    ++Checked;
  }
  EXPECT_GT(Checked, 90u);
}

TEST(AIREncodingTest, GroupsWithOnlyLeftOutKindsHaveNoRecord) {
  LLVMContext Ctx;
  auto M = parse(Ctx, "target triple = \"air64-apple-macosx15.0.0\"\n"
                      "declare void @f(ptr captures(none) noundef) "
                      "memory(none)\n");
  std::string File = writeAIR(*M);
  auto Groups = recordsOf(File, bitc::PARAMATTR_GROUP_BLOCK_ID);
  // Only the parameter's group is written, holding only `noundef`.
  ASSERT_EQ(Groups.size(), 1u);
  EXPECT_EQ(Groups[0], (SmallVector<uint64_t>{bitc::PARAMATTR_GRP_CODE_ENTRY, 2,
                                              1, 0, bitc::ATTR_KIND_NOUNDEF}));
  // The list still names both groups.
  auto Lists = recordsOf(File, bitc::PARAMATTR_BLOCK_ID);
  ASSERT_EQ(Lists.size(), 1u);
  EXPECT_EQ(Lists[0],
            (SmallVector<uint64_t>{bitc::PARAMATTR_CODE_ENTRY, 1, 2}));
}

/// The operand of the abbreviation through which the first global-variable
/// record of \p File was written that encodes the alignment.
BitCodeAbbrevOp globalAlignmentOperand(StringRef File) {
  BitstreamCursor Cursor(File.drop_front(20));
  BitstreamBlockInfo BlockInfo;
  Cursor.setBlockInfo(&BlockInfo);
  cantFail(Cursor.Read(32));
  while (!Cursor.AtEndOfStream()) {
    BitstreamEntry Entry = cantFail(Cursor.advance());
    if (Entry.Kind == BitstreamEntry::SubBlock) {
      if (Entry.ID == bitc::MODULE_BLOCK_ID)
        cantFail(Cursor.EnterSubBlock(Entry.ID));
      else if (Entry.ID == bitc::BLOCKINFO_BLOCK_ID)
        BlockInfo = std::move(*cantFail(Cursor.ReadBlockInfoBlock()));
      else
        cantFail(Cursor.SkipBlock());
      continue;
    }
    if (Entry.Kind != BitstreamEntry::Record)
      break;
    SmallVector<uint64_t> Ops;
    unsigned Code = cantFail(Cursor.readRecord(Entry.ID, Ops));
    if (Code == bitc::MODULE_CODE_GLOBALVAR) {
      EXPECT_GE(Entry.ID, unsigned(bitc::FIRST_APPLICATION_ABBREV));
      // [code, offset, size, type, flags, initializer, linkage, alignment]
      return cantFail(Cursor.getAbbrev(Entry.ID))->getOperandInfo(7);
    }
  }
  ADD_FAILURE() << "no global-variable record";
  return BitCodeAbbrevOp(0);
}

TEST(AIRModuleInfoTest, FunctionAlignmentsWidenTheGlobalAbbreviation) {
  LLVMContext Ctx;
  // Largest encoded alignment: log2(256) + 1 = 9, a 4-bit field.
  auto M = parse(Ctx, "target triple = \"air64-apple-macosx15.0.0\"\n"
                      "@g = global i32 0, align 4\n"
                      "define void @f() align 256 {\n  ret void\n}\n");
  BitCodeAbbrevOp Op = globalAlignmentOperand(writeAIR(*M));
  EXPECT_EQ(Op.getEncoding(), BitCodeAbbrevOp::Fixed);
  EXPECT_EQ(Op.getEncodingData(), 4u);

  // Only functions are aligned: still a fixed field, not the literal 0.
  auto N = parse(Ctx, "target triple = \"air64-apple-macosx15.0.0\"\n"
                      "@g = global i32 0\n"
                      "define void @f() align 2 {\n  ret void\n}\n");
  Op = globalAlignmentOperand(writeAIR(*N));
  EXPECT_EQ(Op.getEncoding(), BitCodeAbbrevOp::Fixed);
  EXPECT_EQ(Op.getEncodingData(), 2u);
}

//===----------------------------------------------------------------------===//
// Operation flags
//===----------------------------------------------------------------------===//

TEST(AIREncodingTest, OperationFlags) {
  LLVMContext Ctx;
  auto M = parse(Ctx, R"(
    declare { float, float } @pair()
    declare <4 x float> @vec()
    define void @f(i32 %a, i32 %b, i8 %c, float %x, ptr %p) {
      %samesign = icmp samesign ult i32 %a, %b
      %fcmp = fcmp fast olt float %x, %x
      %nnan = fadd nnan float %x, %x
      %fast = fadd fast float %x, %x
      %uitofp = uitofp nneg i32 %a to float
      %zext = zext nneg i8 %c to i32
      %call.struct = call fast { float, float } @pair()
      %call.vec = call nnan <4 x float> @vec()
      %add = add nuw nsw i32 %a, %b
      %lshr = lshr exact i32 %a, %b
      %or = or disjoint i32 %a, %b
      %trunc = trunc nuw i32 %a to i8
      %gep = getelementptr inbounds nuw i8, ptr %p, i64 1
      ret void
    })");
  const std::pair<const char *, uint64_t> Cases[] = {
      {"samesign", 0},   {"fcmp", 0},     {"nnan", 2},       {"fast", 0xFE},
      {"uitofp", 0},     {"zext", 1},     {"call.struct", 0},
      {"call.vec", 2},   {"add", 3},      {"lshr", 1},       {"or", 1},
      {"trunc", 1},      {"gep", 7},
  };
  ValueSymbolTable *VST = M->getFunction("f")->getValueSymbolTable();
  for (auto [Name, Flags] : Cases)
    EXPECT_EQ(getOptimizationFlags(VST->lookup(Name)), Flags) << Name;
}

TEST(AIREncodingTest, IntegerEncodings) {
  SmallVector<uint64_t> Vals;
  emitSignedInt64(Vals, 0);
  emitSignedInt64(Vals, uint64_t(-1));
  emitSignedInt64(Vals, 5);
  EXPECT_EQ(Vals, (SmallVector<uint64_t>{0, 3, 10}));
  Vals.clear();
  emitWideAPInt(Vals, APInt(128, 0));
  emitWideAPInt(Vals, APInt::getAllOnes(128));
  EXPECT_EQ(Vals, (SmallVector<uint64_t>{0, 3, 3}));
  EXPECT_EQ(getEncodedCastOpcode(Instruction::BitCast), 11u);
  EXPECT_EQ(getEncodedCastOpcode(Instruction::AddrSpaceCast), 12u);
}

//===----------------------------------------------------------------------===//
// Numbering
//===----------------------------------------------------------------------===//

TEST(AIRValueEnumeratorTest, EmptyStructureIsTypeZero) {
  LLVMContext Ctx;
  auto Empty = parse(Ctx, "");
  AIRValueEnumerator VE(*Empty, false);
  ASSERT_EQ(VE.getTypes().size(), 2u);
  EXPECT_EQ(VE.getTypes()[0], StructType::get(Ctx, {}));
  EXPECT_TRUE(VE.getTypes()[1]->isMetadataTy());
  EXPECT_EQ(VE.computeBitsRequiredForTypeIndices(), 2u);

  auto Global = parse(Ctx, "@g = addrspace(1) global i32 0\n");
  AIRValueEnumerator VG(*Global, false);
  EXPECT_EQ(VG.getTypeID(PointerType::get(Ctx, 1)), 1u);
  EXPECT_EQ(VG.getTypeID(Type::getInt32Ty(Ctx)), 2u);

  // Typed pointers handed over later follow every other type, once.
  unsigned Before = VG.getTypes().size();
  auto *Typed = TypedPointerType::get(Type::getInt32Ty(Ctx), 3);
  VG.EnumerateType(Typed);
  VG.EnumerateType(Typed);
  EXPECT_EQ(VG.getTypes().size(), Before + 1);
  EXPECT_EQ(VG.getTypeID(Typed), Before);
}

TEST(AIRValueEnumeratorTest, ConstantsByTypeThenUsesIntegersFirst) {
  LLVMContext Ctx;
  auto M = parse(Ctx, R"(
    @a = global float 1.0
    @b = global i64 5
    @c = global i32 7
    @d = global ptr @c
    @e = global i32 9
    @f = global ptr @c
    define void @k(i32 %x) {
      switch i32 %x, label %out [ i32 40, label %out ]
    out:
      ret void
    }
  )");
  AIRValueEnumerator VE(*M, false);
  auto ID = [&](StringRef Global) {
    return VE.getValueID(M->getNamedGlobal(Global)->getInitializer());
  };
  // Integers first, by type (i64 before i32 because it was numbered
  // first), then the others; a global used as initializer keeps its number.
  unsigned First = M->global_size() + M->size();
  EXPECT_EQ(ID("b"), First);
  EXPECT_EQ(ID("c"), First + 1);
  EXPECT_EQ(ID("e"), First + 2);
  EXPECT_EQ(ID("a"), First + 3);
  EXPECT_EQ(ID("d"), VE.getValueID(M->getNamedGlobal("c")));

  // A case value that occurs nowhere else is a function-level constant.
  Function *K = M->getFunction("k");
  VE.incorporateFunction(*K);
  unsigned Start, End;
  VE.getFunctionConstantRange(Start, End);
  auto *Switch = cast<SwitchInst>(K->getEntryBlock().getTerminator());
  unsigned Case = VE.getValueID(Switch->case_begin()->getCaseValue());
  EXPECT_GE(Case, Start);
  EXPECT_LT(Case, End);
  VE.purgeFunction();
}

} // namespace
