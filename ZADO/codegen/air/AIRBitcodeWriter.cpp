//===- AIRBitcodeWriter.cpp - The AIR file, module frame and functions ---===//
//
// The file is assembled in memory, because the wrapper header holds the
// size of the bitcode: a 20-byte header, the bitcode (identification,
// module, symbol-table and string-table blocks) and padding to 16 bytes.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/air/AIRBitcodeWriter.h"
#include "ZADO/codegen/air/AIRModuleWriter.h"
#include "ZADO/codegen/air/AIREncoding.h"

#include "llvm/ADT/SetVector.h"
#include "llvm/Bitcode/LLVMBitCodes.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/DebugInfoMetadata.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Module.h"
#include "llvm/IR/TypedPointerType.h"
#include "llvm/IR/ValueSymbolTable.h"
#include "llvm/MC/TargetRegistry.h"
#include "llvm/Object/IRSymtab.h"
#include "llvm/Support/Allocator.h"
#include "llvm/Support/Endian.h"
#include "llvm/Support/raw_ostream.h"
#include "llvm/TargetParser/Triple.h"

using namespace llvm;

namespace V::ZADO {

//===----------------------------------------------------------------------===//
// The module writer: frame and functions
//===----------------------------------------------------------------------===//

AIRModuleBitcodeWriter::AIRModuleBitcodeWriter(const Module &M,
                                               StringTableBuilder &Strtab,
                                               BitstreamWriter &Stream,
                                               PointerElementTypeMap Types)
    : M(M), StrtabBuilder(Strtab), Stream(Stream),
      ElementTypes(std::move(Types)), VE(M, /*ShouldPreserveUseListOrder=*/false),
      BitcodeStartBit(Stream.GetCurrentBitNo()) {
  // Typed pointers take the numbers after every type of the module.
  for (auto &Entry : ElementTypes)
    VE.EnumerateType(Entry.second);
  // Metadata names a global variable by a pointer to its own value type,
  // whatever pointee its uses gave it.
  for (const GlobalVariable &GV : M.globals())
    if (TypedPointerType::isValidElementType(GV.getValueType()))
      VE.EnumerateType(
          TypedPointerType::get(GV.getValueType(), GV.getAddressSpace()));
}

// Looks in the table of inferred pointer types first and falls back to the type VE gives for the
// value. Values without an entry are therefore the ones whose type comes from the enumerator
// alone.
Type *AIRModuleBitcodeWriter::recordedType(const Value *V) const {
  auto It = ElementTypes.find(V);
  return It != ElementTypes.end() ? It->second : VE.lookupValueType(V);
}

// Stands before the module block and tells a reader who produced the bitcode and which epoch it
// follows; a reader of LLVM bitcode refuses an epoch other than its own.
void AIRModuleBitcodeWriter::writeIdentificationBlock() {
  Stream.EnterSubblock(bitc::IDENTIFICATION_BLOCK_ID, 5);
  auto Abbv = std::make_shared<BitCodeAbbrev>();
  Abbv->Add(BitCodeAbbrevOp(bitc::IDENTIFICATION_CODE_STRING));
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::Array));
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::Char6));
  unsigned StringAbbrev = Stream.EmitAbbrev(std::move(Abbv));
  SmallVector<unsigned, 16> Producer;
  // The abbreviation packs each character into six bits, so the string may hold only letters,
  // digits, '.' and '_'. A space or a hyphen here could not be encoded.
  for (char C : StringRef("LLVM23.0.0git"))
    Producer.push_back(C);
  Stream.EmitRecord(bitc::IDENTIFICATION_CODE_STRING, Producer, StringAbbrev);

  Abbv = std::make_shared<BitCodeAbbrev>();
  Abbv->Add(BitCodeAbbrevOp(bitc::IDENTIFICATION_CODE_EPOCH));
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::VBR, 6));
  unsigned EpochAbbrev = Stream.EmitAbbrev(std::move(Abbv));
  Stream.EmitRecord(bitc::IDENTIFICATION_CODE_EPOCH,
                    ArrayRef<unsigned>{bitc::BITCODE_CURRENT_EPOCH},
                    EpochAbbrev);
  Stream.ExitBlock();
}

// Registers abbreviations that later blocks of the given kinds inherit on entry. Ids are handed
// out per block kind in order of definition, starting at 4, so the four symbol-table entries get
// 4, 5, 6 and 7. The writing methods name them by constants, which is why the order here must
// match those constants.
void AIRModuleBitcodeWriter::writeBlockInfo() {
  using Op = BitCodeAbbrevOp;
  // Type ids are written in fixed-width fields of this size, so the type list has to be complete
  // by now. The constructor adds the typed pointers for that reason; a type enumerated later might
  // not fit the field.
  unsigned TypeBits = VE.computeBitsRequiredForTypeIndices();
  auto Define = [&](unsigned Block, std::initializer_list<Op> Ops,
                    unsigned Expected) {
    auto Abbv = std::make_shared<BitCodeAbbrev>();
    for (const Op &O : Ops)
      Abbv->Add(O);
    unsigned Id = Stream.EmitBlockInfoAbbrev(Block, std::move(Abbv));
    (void)Id, (void)Expected;
    // The comparison exists only in builds with assertions. In others, a definition moved out of
    // order would go unnoticed and records would be written with the wrong layout.
    assert(Id == Expected && "block-information abbreviation out of order");
  };
  Stream.EnterBlockInfoBlock();
  const unsigned VST = bitc::VALUE_SYMTAB_BLOCK_ID;
  // The record code is a 3-bit field here instead of a literal, so this one abbreviation serves
  // both value entries and basic-block entries. That makes it the fallback for any name.
  Define(VST, {Op(Op::Fixed, 3), Op(Op::VBR, 8), Op(Op::Array), Op(Op::Fixed, 8)},
         VST_ENTRY_8_ABBREV);
  Define(VST, {Op(bitc::VST_CODE_ENTRY), Op(Op::VBR, 8), Op(Op::Array),
               Op(Op::Fixed, 7)},
         VST_ENTRY_7_ABBREV);
  Define(VST, {Op(bitc::VST_CODE_ENTRY), Op(Op::VBR, 8), Op(Op::Array),
               Op(Op::Char6)},
         VST_ENTRY_6_ABBREV);
  Define(VST, {Op(bitc::VST_CODE_BBENTRY), Op(Op::VBR, 8), Op(Op::Array),
               Op(Op::Char6)},
         VST_BBENTRY_6_ABBREV);

  const unsigned CST = bitc::CONSTANTS_BLOCK_ID;
  Define(CST, {Op(bitc::CST_CODE_SETTYPE), Op(Op::Fixed, TypeBits)},
         CONSTANTS_SETTYPE_ABBREV);
  Define(CST, {Op(bitc::CST_CODE_INTEGER), Op(Op::VBR, 8)},
         CONSTANTS_INTEGER_ABBREV);
  Define(CST, {Op(bitc::CST_CODE_CE_CAST), Op(Op::Fixed, 4),
               Op(Op::Fixed, TypeBits), Op(Op::VBR, 8)},
         CONSTANTS_CE_CAST_ABBREV);
  Define(CST, {Op(bitc::CST_CODE_NULL)}, CONSTANTS_NULL_ABBREV);

  const unsigned FN = bitc::FUNCTION_BLOCK_ID;
  Define(FN, {Op(bitc::FUNC_CODE_INST_LOAD), Op(Op::VBR, 6),
              Op(Op::Fixed, TypeBits), Op(Op::VBR, 4), Op(Op::Fixed, 1)},
         FUNCTION_INST_LOAD_ABBREV);
  Define(FN, {Op(bitc::FUNC_CODE_INST_STORE), Op(Op::VBR, 6), Op(Op::VBR, 6),
              Op(Op::VBR, 4), Op(Op::Fixed, 1)},
         FUNCTION_INST_STORE_ABBREV);
  Define(FN, {Op(bitc::FUNC_CODE_INST_UNOP), Op(Op::VBR, 6), Op(Op::Fixed, 4)},
         FUNCTION_INST_UNOP_ABBREV);
  // An abbreviation fixes the number of operands, so an instruction that carries flags needs a
  // second layout with an extra 8-bit field. The binary, cast and compare pairs below exist for
  // the same reason.
  Define(FN, {Op(bitc::FUNC_CODE_INST_UNOP), Op(Op::VBR, 6), Op(Op::Fixed, 4),
              Op(Op::Fixed, 8)},
         FUNCTION_INST_UNOP_FLAGS_ABBREV);
  Define(FN, {Op(bitc::FUNC_CODE_INST_BINOP), Op(Op::VBR, 6), Op(Op::VBR, 6),
              Op(Op::Fixed, 4)},
         FUNCTION_INST_BINOP_ABBREV);
  Define(FN, {Op(bitc::FUNC_CODE_INST_BINOP), Op(Op::VBR, 6), Op(Op::VBR, 6),
              Op(Op::Fixed, 4), Op(Op::Fixed, 8)},
         FUNCTION_INST_BINOP_FLAGS_ABBREV);
  Define(FN, {Op(bitc::FUNC_CODE_INST_CAST), Op(Op::VBR, 6),
              Op(Op::Fixed, TypeBits), Op(Op::Fixed, 4)},
         FUNCTION_INST_CAST_ABBREV);
  Define(FN, {Op(bitc::FUNC_CODE_INST_CAST), Op(Op::VBR, 6),
              Op(Op::Fixed, TypeBits), Op(Op::Fixed, 4), Op(Op::Fixed, 8)},
         FUNCTION_INST_CAST_FLAGS_ABBREV);
  Define(FN, {Op(bitc::FUNC_CODE_INST_RET)}, FUNCTION_INST_RET_VOID_ABBREV);
  Define(FN, {Op(bitc::FUNC_CODE_INST_RET), Op(Op::VBR, 6)},
         FUNCTION_INST_RET_VAL_ABBREV);
  Define(FN, {Op(bitc::FUNC_CODE_INST_BR), Op(Op::VBR, 6)},
         FUNCTION_INST_BR_UNCOND_ABBREV);
  Define(FN, {Op(bitc::FUNC_CODE_INST_BR), Op(Op::VBR, 6), Op(Op::VBR, 6),
              Op(Op::VBR, 6)},
         FUNCTION_INST_BR_COND_ABBREV);
  Define(FN, {Op(bitc::FUNC_CODE_INST_UNREACHABLE)},
         FUNCTION_INST_UNREACHABLE_ABBREV);
  // The operand list varies in length, so it is an array. An array has to be the last part of an
  // abbreviation, followed only by its element encoding.
  Define(FN, {Op(bitc::FUNC_CODE_INST_GEP), Op(Op::Fixed, 3),
              Op(Op::Fixed, TypeBits), Op(Op::Array), Op(Op::VBR, 6)},
         FUNCTION_INST_GEP_ABBREV);
  Define(FN, {Op(bitc::FUNC_CODE_INST_CMP2), Op(Op::VBR, 6), Op(Op::VBR, 6),
              Op(Op::Fixed, 6)},
         FUNCTION_INST_CMP_ABBREV);
  Define(FN, {Op(bitc::FUNC_CODE_INST_CMP2), Op(Op::VBR, 6), Op(Op::VBR, 6),
              Op(Op::Fixed, 6), Op(Op::Fixed, 8)},
         FUNCTION_INST_CMP_FLAGS_ABBREV);
  Stream.ExitBlock();
}

// Each record is the name's offset in the string table, its length and the selection kind. The
// name's characters are not in the module block; they reach the file through writeStrtab.
void AIRModuleBitcodeWriter::writeComdats() {
  SmallVector<unsigned, 64> Vals;
  for (const Comdat *C : VE.getComdats()) {
    Vals.push_back(addToStrtab(C->getName()));
    Vals.push_back(C->getName().size());
    Vals.push_back(getEncodedComdatSelectionKind(*C));
    Stream.EmitRecord(bitc::MODULE_CODE_COMDAT, Vals, /*Abbrev=*/0);
    Vals.clear();
  }
}

// Global values are described by the module-info records and need no constant record. The scan
// finds the first other value and writes from there to the end of the list, which relies on global
// values coming first. It has to run before a function is incorporated, while the list holds
// module-level values only. With nothing but global values, no block is written.
void AIRModuleBitcodeWriter::writeModuleConstants() {
  const AIRValueEnumerator::ValueList &Vals = VE.getValues();
  for (unsigned I = 0, E = Vals.size(); I != E; ++I)
    if (!isa<GlobalValue>(Vals[I].first)) {
      writeConstants(I, Vals.size(), /*IsGlobal=*/true);
      return;
    }
}

// A name's position in the list is its kind number, and attachment records refer to kinds by that
// number. The names belong to the context, so kinds registered by other modules of the same
// context appear too.
void AIRModuleBitcodeWriter::writeModuleMetadataKinds() {
  SmallVector<StringRef, 8> Names;
  M.getMDKindNames(Names);
  if (Names.empty())
    return;
  Stream.EnterSubblock(bitc::METADATA_KIND_BLOCK_ID, 3);
  SmallVector<uint64_t, 64> Record;
  for (unsigned Kind = 0, E = Names.size(); Kind != E; ++Kind) {
    Record.push_back(Kind);
    Record.append(Names[Kind].begin(), Names[Kind].end());
    Stream.EmitRecord(bitc::METADATA_KIND, Record, 0);
    Record.clear();
  }
  Stream.ExitBlock();
}

// Writes strings, then nodes, then named metadata, and last the attachments of globals, which
// refer to nodes by id. A module with neither metadata nor named metadata gets no block.
void AIRModuleBitcodeWriter::writeModuleMetadata() {
  if (!VE.hasMDs() && M.named_metadata_empty())
    return;
  Stream.EnterSubblock(bitc::METADATA_BLOCK_ID, 4);
  SmallVector<uint64_t, 64> Record;
  MetadataAbbrevs Abbrevs;
  // Abbreviation ids follow the order of creation, so these two calls and the two definitions
  // after them must keep their order.
  Abbrevs.Location = createDILocationAbbrev();
  Abbrevs.GenericDINode = createGenericDINodeAbbrev();
  // The index abbreviations keep the later ids those of LLVM's writer; AIR
  // has no metadata index, so they are never used.
  auto Abbv = std::make_shared<BitCodeAbbrev>();
  Abbv->Add(BitCodeAbbrevOp(bitc::METADATA_INDEX_OFFSET));
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::Fixed, 32));
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::Fixed, 32));
  Stream.EmitAbbrev(std::move(Abbv));
  Abbv = std::make_shared<BitCodeAbbrev>();
  Abbv->Add(BitCodeAbbrevOp(bitc::METADATA_INDEX));
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::Array));
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::VBR, 6));
  Stream.EmitAbbrev(std::move(Abbv));

  writeMetadataStrings(VE.getMDStrings(), Record);
  writeMetadataRecords(VE.getNonMDStrings(), Record, &Abbrevs);
  writeNamedMetadata(Record);

  // The record starts with the global's value id, followed by pairs of kind and node id.
  auto AddDeclAttachedMetadata = [&](const GlobalObject &GO) {
    SmallVector<uint64_t, 4> Attachment;
    Attachment.push_back(VE.getValueID(&GO));
    pushGlobalMetadataAttachment(Attachment, GO);
    Stream.EmitRecord(bitc::METADATA_GLOBAL_DECL_ATTACHMENT, Attachment);
  };
  // Only declarations are handled here. A function with a body gets its attachments inside its own
  // block, from writeFunctionMetadataAttachment.
  for (const Function &F : M)
    if (F.isDeclaration() && F.hasMetadata())
      AddDeclAttachedMetadata(F);
  for (const GlobalVariable &GV : M.globals())
    if (GV.hasMetadata())
      AddDeclAttachedMetadata(GV);
  Stream.ExitBlock();
}

// Asks VE the same questions as writeModuleMetadata, so it must run between incorporateFunction
// and purgeFunction, as writeFunction does. No abbreviations are passed on, since those of the
// module's metadata block are local to that block.
void AIRModuleBitcodeWriter::writeFunctionMetadata(const Function &F) {
  if (!VE.hasMDs())
    return;
  Stream.EnterSubblock(bitc::METADATA_BLOCK_ID, 3);
  SmallVector<uint64_t, 64> Record;
  writeMetadataStrings(VE.getMDStrings(), Record);
  writeMetadataRecords(VE.getNonMDStrings(), Record);
  Stream.ExitBlock();
}

// Each named node takes two records in a row: its name, then the ids of its operands. A reader
// pairs a name with the record right after it, so nothing may be written between them.
void AIRModuleBitcodeWriter::writeNamedMetadata(
    SmallVectorImpl<uint64_t> &Record) {
  if (M.named_metadata_empty())
    return;
  auto Abbv = std::make_shared<BitCodeAbbrev>();
  Abbv->Add(BitCodeAbbrevOp(bitc::METADATA_NAME));
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::Array));
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::Fixed, 8));
  unsigned Abbrev = Stream.EmitAbbrev(std::move(Abbv));
  for (const NamedMDNode &NMD : M.named_metadata()) {
    StringRef Name = NMD.getName();
    // The byte iterators yield unsigned values. A plain char of 0x80 or more could be
    // sign-extended and would no longer fit the 8-bit field.
    Record.append(Name.bytes_begin(), Name.bytes_end());
    Stream.EmitRecord(bitc::METADATA_NAME, Record, Abbrev);
    Record.clear();
    for (const MDNode *N : NMD.operands())
      Record.push_back(VE.getMetadataID(N));
    Stream.EmitRecord(bitc::METADATA_NAMED_NODE, Record, 0);
    Record.clear();
  }
}

/// Writes a block of one record per name, each the name's characters.
static void writeNameBlock(BitstreamWriter &Stream, unsigned BlockID,
                           unsigned CodeLen, unsigned Code,
                           ArrayRef<StringRef> Names) {
  if (Names.empty())
    return;
  Stream.EnterSubblock(BlockID, CodeLen);
  SmallVector<uint64_t, 64> Record;
  for (StringRef Name : Names) {
    Record.append(Name.begin(), Name.end());
    Stream.EmitRecord(Code, Record, 0);
    Record.clear();
  }
  Stream.ExitBlock();
}

// A tag's position in this block is its number, so the list is written in the order the context
// gives it.
void AIRModuleBitcodeWriter::writeOperandBundleTags() {
  SmallVector<StringRef, 8> Tags;
  M.getOperandBundleTags(Tags);
  writeNameBlock(Stream, bitc::OPERAND_BUNDLE_TAGS_BLOCK_ID, 3,
                 bitc::OPERAND_BUNDLE_TAG, Tags);
}

// Scopes belong to the context, not to the module, so this can list scopes the module doesn't use.
// As with bundle tags, the position is the number.
void AIRModuleBitcodeWriter::writeSyncScopeNames() {
  SmallVector<StringRef, 8> Names;
  M.getContext().getSyncScopeNames(Names);
  writeNameBlock(Stream, bitc::SYNC_SCOPE_NAMES_BLOCK_ID, 2,
                 bitc::SYNC_SCOPE_NAME, Names);
}

// Writes the names of a function's arguments, instructions and blocks, each with the narrowest
// abbreviation that fits. A block called "entry" takes the 6-bit form. One called "for-body" holds
// a hyphen, which the 6-bit set lacks, and since blocks have no 7-bit form it falls back to the
// 8-bit one.
void AIRModuleBitcodeWriter::writeFunctionLevelValueSymbolTable(
    const ValueSymbolTable &VST) {
  Stream.EnterSubblock(bitc::VALUE_SYMTAB_BLOCK_ID, 4);
  SmallVector<uint64_t, 64> NameVals;
  for (const ValueName &Name : VST) {
    StringEncoding Bits = getStringEncoding(Name.getKey());
    unsigned AbbrevToUse = VST_ENTRY_8_ABBREV;
    NameVals.push_back(VE.getValueID(Name.getValue()));
    unsigned Code;
    if (isa<BasicBlock>(Name.getValue())) {
      Code = bitc::VST_CODE_BBENTRY;
      if (Bits == StringEncoding::Char6)
        AbbrevToUse = VST_BBENTRY_6_ABBREV;
    } else {
      Code = bitc::VST_CODE_ENTRY;
      if (Bits == StringEncoding::Char6)
        AbbrevToUse = VST_ENTRY_6_ABBREV;
      else if (Bits == StringEncoding::Fixed7)
        AbbrevToUse = VST_ENTRY_7_ABBREV;
    }
    // Without the cast, a byte of 0x80 or more could be sign-extended past the 8-bit field.
    for (const auto P : Name.getKey())
      NameVals.push_back((unsigned char)P);
    Stream.EmitRecord(Code, NameVals, AbbrevToUse);
    NameVals.clear();
  }
  Stream.ExitBlock();
}

// Appends to whatever the caller has already pushed: nothing for a function's own attachments, the
// value id for a global declaration.
void AIRModuleBitcodeWriter::pushGlobalMetadataAttachment(
    SmallVectorImpl<uint64_t> &Record, const GlobalObject &GO) {
  SmallVector<std::pair<unsigned, MDNode *>, 4> MDs;
  GO.getAllMetadata(MDs);
  for (const auto &I : MDs) {
    Record.push_back(I.first);
    Record.push_back(VE.getMetadataID(I.second));
  }
}

// Readers tell the two kinds of record apart by length. A function's own record holds only pairs
// and has an even length; an instruction's starts with the instruction id and has an odd one. Two
// attachments give 4 values for a function and 5 for an instruction.
void AIRModuleBitcodeWriter::writeFunctionMetadataAttachment(const Function &F) {
  Stream.EnterSubblock(bitc::METADATA_ATTACHMENT_ID, 3);
  SmallVector<uint64_t, 64> Record;
  if (F.hasMetadata()) {
    pushGlobalMetadataAttachment(Record, F);
    Stream.EmitRecord(bitc::METADATA_ATTACHMENT, Record, 0);
    Record.clear();
  }
  SmallVector<std::pair<unsigned, MDNode *>, 4> MDs;
  for (const BasicBlock &BB : F)
    for (const Instruction &I : BB) {
      MDs.clear();
      // Debug locations are left out because writeFunction has already written them as records
      // next to their instructions.
      I.getAllMetadataOtherThanDebugLoc(MDs);
      if (MDs.empty())
        continue;
      Record.push_back(VE.getInstructionID(&I));
      for (const auto &[Kind, Node] : MDs) {
        Record.push_back(Kind);
        Record.push_back(VE.getMetadataID(Node));
      }
      Stream.EmitRecord(bitc::METADATA_ATTACHMENT, Record, 0);
      Record.clear();
    }
  Stream.ExitBlock();
}

// Value numbers, metadata and block numbers of the function exist only between incorporateFunction
// and purgeFunction, so everything that refers to them is written in between. Vals is shared
// scratch space and has to be empty again after each record.
void AIRModuleBitcodeWriter::writeFunction(
    const Function &F, DenseMap<const Function *, uint64_t> &Index) {
  // Taken before the block is entered, so the position is that of the block itself.
  // writeGlobalValueSymbolTable turns it into a word offset; since blocks end on a 32-bit
  // boundary, a function block that follows another starts on a whole word.
  Index[&F] = Stream.GetCurrentBitNo();
  Stream.EnterSubblock(bitc::FUNCTION_BLOCK_ID, 5);
  VE.incorporateFunction(F);

  SmallVector<unsigned, 64> Vals;
  // The block count comes first because a reader creates all blocks from it before it meets a
  // branch to one of them.
  Vals.push_back(VE.getBasicBlocks().size());
  Stream.EmitRecord(bitc::FUNC_CODE_DECLAREBLOCKS, Vals);
  Vals.clear();

  unsigned CstStart, CstEnd;
  VE.getFunctionConstantRange(CstStart, CstEnd);
  writeConstants(CstStart, CstEnd, /*IsGlobal=*/false);
  writeFunctionMetadata(F);

  // Instruction results are numbered right after the function's constants, and void instructions
  // take no number. With CstEnd at 40, an add is 40, a following store has none, and the next load
  // is 41. Operand references break if this count drifts from the enumerator's.
  unsigned InstID = CstEnd;
  bool NeedsMetadataAttachment = F.hasMetadata();
  DILocation *LastDL = nullptr;
  SmallSetVector<Function *, 4> BlockAddressUsers;
  for (const BasicBlock &BB : F) {
    for (const Instruction &I : BB) {
      writeInstruction(I, InstID, Vals);
      if (!I.getType()->isVoidTy())
        ++InstID;
      NeedsMetadataAttachment |= I.hasMetadataOtherThanDebugLoc();
      if (DILocation *DL = I.getDebugLoc()) {
        // LastDL survives block boundaries and instructions without a location. Locations A, A,
        // none, A, B give a full record, a repeat, nothing, a repeat and a full record.
        if (DL == LastDL) {
          Stream.EmitRecord(bitc::FUNC_CODE_DEBUG_LOC_AGAIN, Vals);
        } else {
          Vals.push_back(DL->getLine());
          Vals.push_back(DL->getColumn());
          Vals.push_back(VE.getMetadataOrNullID(DL->getScope()));
          // A location that was not inlined has no inlined-at node, hence the lookup that accepts
          // null.
          Vals.push_back(VE.getMetadataOrNullID(DL->getInlinedAt()));
          Vals.push_back(DL->isImplicitCode());
          Stream.EmitRecord(bitc::FUNC_CODE_DEBUG_LOC, Vals);
          Vals.clear();
          LastDL = DL;
        }
      }
    }
    // Finds other functions that use this block's address. A use may sit inside nested constants,
    // so the walk climbs through constant users until it reaches instructions; Visited keeps
    // shared constants from being walked twice. Global values end the climb, as they belong to no
    // function body.
    if (BlockAddress *BA = BlockAddress::lookup(&BB)) {
      SmallVector<Value *> Worklist{BA};
      SmallPtrSet<Value *, 8> Visited{BA};
      while (!Worklist.empty()) {
        Value *V = Worklist.pop_back_val();
        for (User *U : V->users()) {
          if (auto *UI = dyn_cast<Instruction>(U)) {
            Function *P = UI->getFunction();
            if (P != &F)
              BlockAddressUsers.insert(P);
          } else if (isa<Constant>(U) && !isa<GlobalValue>(U) &&
                     Visited.insert(U).second) {
            Worklist.push_back(U);
          }
        }
      }
    }
  }
  // A reader that loads bodies lazily needs this list to know which functions depend on this one's
  // blocks. The set keeps insertion order, so the record does not depend on pointer values.
  if (!BlockAddressUsers.empty()) {
    for (Function *User : BlockAddressUsers)
      Vals.push_back(VE.getValueID(User));
    Stream.EmitRecord(bitc::FUNC_CODE_BLOCKADDR_USERS, Vals);
    Vals.clear();
  }
  // The table is null when the context discards value names.
  if (auto *Symtab = F.getValueSymbolTable(); Symtab && !Symtab->empty())
    writeFunctionLevelValueSymbolTable(*Symtab);
  if (NeedsMetadataAttachment)
    writeFunctionMetadataAttachment(F);
  VE.purgeFunction();
  Stream.ExitBlock();
}

void AIRModuleBitcodeWriter::writeGlobalValueSymbolTable(
    DenseMap<const Function *, uint64_t> &Index) {
  // Offsets count 32-bit words from the bitcode magic, one word before the
  // identification block.
  uint64_t VSTOffset = Stream.GetCurrentBitNo() - BitcodeStartBit;
  // The module-level table is written last, but its position belongs in a word reserved earlier,
  // so that word is patched now. The placeholder must already be in the stream.
  Stream.BackpatchWord(VSTOffsetPlaceholder, VSTOffset / 32 + 1);

  Stream.EnterSubblock(bitc::VALUE_SYMTAB_BLOCK_ID, 4);
  auto Abbv = std::make_shared<BitCodeAbbrev>();
  Abbv->Add(BitCodeAbbrevOp(bitc::VST_CODE_FNENTRY));
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::VBR, 8));
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::VBR, 8));
  unsigned FnEntryAbbrev = Stream.EmitAbbrev(std::move(Abbv));
  for (const Function &F : M) {
    if (F.isDeclaration())
      continue;
    // The start bit is subtracted because the buffer also holds the wrapper header and the magic.
    // These take 24 bytes, or 192 bits, so a function block at bit 6592 gives (6592 - 192) / 32 +
    // 1 = 201.
    uint64_t Record[2] = {VE.getValueID(&F),
                          (Index[&F] - BitcodeStartBit) / 32 + 1};
    Stream.EmitRecord(bitc::VST_CODE_FNENTRY, Record, FnEntryAbbrev);
  }
  Stream.ExitBlock();
}

// The order is part of the format. Abbreviations and types precede the records that use them,
// global values are numbered before constants, and module constants and metadata precede the
// function bodies that refer to them. The symbol table follows the bodies because it needs their
// positions.
void AIRModuleBitcodeWriter::write() {
  writeIdentificationBlock();
  Stream.EnterSubblock(bitc::MODULE_BLOCK_ID, 3);
  // Version 2 means that names of globals live in the string table and that instruction operands
  // are relative value numbers.
  Stream.EmitRecord(bitc::MODULE_CODE_VERSION, ArrayRef<uint64_t>{2});
  writeBlockInfo();
  writeTypeTable();
  writeAttributeGroupTable();
  writeAttributeTable();
  writeComdats();
  writeModuleInfo();
  writeModuleConstants();
  writeModuleMetadataKinds();
  writeModuleMetadata();
  writeOperandBundleTags();
  writeSyncScopeNames();
  DenseMap<const Function *, uint64_t> FunctionIndex;
  // Bodies carry no name; a reader matches them to the function definitions by order, so this loop
  // must follow the module's function order.
  for (const Function &F : M)
    if (!F.isDeclaration())
      writeFunction(F, FunctionIndex);
  writeGlobalValueSymbolTable(FunctionIndex);
  Stream.ExitBlock();
}

//===----------------------------------------------------------------------===//
// The file
//===----------------------------------------------------------------------===//

namespace {

/// Modules given to the writer must hold nothing AIR has no record for.
Error checkEncodable(const Module &M) {
  // Stops at the first instruction that cannot be written and names it, for example "cannot write
  // 'freeze' in function 'main' as AIR". It runs before any bitcode is produced.
  for (const Function &F : M)
    for (const BasicBlock &BB : F)
      for (const Instruction &I : BB)
        if (isa<InvokeInst, FreezeInst>(&I) ||
            I.getOpcode() == Instruction::FNeg)
          return createStringError(Twine("cannot write '") +
                                   I.getOpcodeName() + "' in function '" +
                                   F.getName() + "' as AIR");
  return Error::success();
}

// Either condition is enough, so a triple with an unknown system but the Mach-O object format is
// accepted.
bool isAppleTriple(const Triple &T) {
  return T.isOSDarwin() || T.isOSBinFormatMachO();
}

// The 64-bit variants are the 32-bit number plus 0x01000000: 18 (0x12) becomes 0x01000012 and 7
// becomes 0x01000007. An architecture not listed gets all bits set rather than an error.
unsigned wrapperCPUType(const Triple &T) {
  switch (T.getArch()) {
  case Triple::arm:
  case Triple::thumb:
    return 12;
  case Triple::ppc:
    return 18;
  case Triple::ppc64:
    return 0x01000012;
  case Triple::x86:
    return 7;
  case Triple::x86_64:
    return 0x01000007;
  default:
    return ~0U;
  }
}

/// Owns the bitstream of one AIR file: the magic, the modules, and the
/// symbol and string tables.
class AIRBitcodeWriter {
public:
  // Appends the magic after whatever the buffer already holds. The stream fills the low bits
  // first, so the four nibbles come out as the bytes 0xC0 0xDE after 'B' and 'C'.
  explicit AIRBitcodeWriter(SmallVectorImpl<char> &Buffer) : Stream(Buffer) {
    Stream.Emit((unsigned)'B', 8);
    Stream.Emit((unsigned)'C', 8);
    Stream.Emit(0x0, 4);
    Stream.Emit(0xC, 4);
    Stream.Emit(0xE, 4);
    Stream.Emit(0xD, 4);
  }

  // The module must outlive this object, since writeSymtab goes back to the stored pointer. The
  // cast is there because the symbol-table builder takes non-const modules. On an error the magic
  // is already in the buffer, so the caller has to drop the buffer.
  Error writeModule(const Module &M) {
    Mods.push_back(const_cast<Module *>(&M));
    Expected<PointerElementTypeMap> Types = computePointerElementTypes(M);
    if (!Types)
      return Types.takeError();
    AIRModuleBitcodeWriter(M, StrtabBuilder, Stream, std::move(*Types)).write();
    return Error::success();
  }

  // Call it after the modules and before writeStrtab, because building the table adds strings to
  // the shared string table.
  void writeSymtab() {
    for (Module *Mod : Mods) {
      // Symbols defined in inline assembly can only be found by parsing it. If one module has such
      // assembly and its target has no registered parser, the symbol table is left out altogether.
      if (Mod->getModuleInlineAsm().empty())
        continue;
      std::string Err;
      const Target *T = TargetRegistry::lookupTarget(Mod->getTargetTriple(), Err);
      if (!T || !T->hasMCAsmParser())
        return;
    }
    SmallVector<char, 0> Symtab;
    // A symbol table is not needed for correctness; a module for which none
    // can be built is written without it.
    if (Error E = irsymtab::build(Mods, Symtab, StrtabBuilder, Alloc)) {
      consumeError(std::move(E));
      return;
    }
    writeBlob(bitc::SYMTAB_BLOCK_ID, bitc::SYMTAB_BLOB,
              {Symtab.data(), Symtab.size()});
  }

  // Must come last: no string can be added once the table is finalized.
  void writeStrtab() {
    std::vector<char> Strtab;
    // Offsets were handed out as strings were added and are already in the stream. Finalizing in
    // order keeps them valid, where sorting or merging strings would move them.
    StrtabBuilder.finalizeInOrder();
    Strtab.resize(StrtabBuilder.getSize());
    StrtabBuilder.write((uint8_t *)Strtab.data());
    writeBlob(bitc::STRTAB_BLOCK_ID, bitc::STRTAB_BLOB,
              {Strtab.data(), Strtab.size()});
  }

private:
  // Writes a block holding a single record whose payload is raw bytes, so the tables are not
  // encoded value by value.
  void writeBlob(unsigned Block, unsigned Record, StringRef Blob) {
    Stream.EnterSubblock(Block, 3);
    auto Abbv = std::make_shared<BitCodeAbbrev>();
    Abbv->Add(BitCodeAbbrevOp(Record));
    Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::Blob));
    unsigned AbbrevNo = Stream.EmitAbbrev(std::move(Abbv));
    Stream.EmitRecordWithBlob(AbbrevNo, ArrayRef<uint64_t>{Record}, Blob);
    Stream.ExitBlock();
  }

  BitstreamWriter Stream;
  // A raw table adds no terminators, which is why records that refer to a string carry its length
  // as well as its offset.
  StringTableBuilder StrtabBuilder{StringTableBuilder::RAW};
  // Holds strings made while building the symbol table. The string table only refers to them, so
  // they have to live until it is written.
  BumpPtrAllocator Alloc;
  std::vector<Module *> Mods;
};

// Five 32-bit words, matching the Header array in writeAIRBitcodeFile.
constexpr unsigned kWrapperHeaderSize = 20;

} // namespace

Error writeAIRBitcodeFile(const Module &M, raw_ostream &OS) {
  Triple TT(M.getTargetTriple());
  if (!isAppleTriple(TT))
    return createStringError(Twine("cannot write AIR for target '") +
                             TT.str() + "': AIR is for Apple targets");
  if (Error E = checkEncodable(M))
    return E;

  SmallVector<char, 0> Buffer;
  Buffer.reserve(256 * 1024);
  // Space for the header is reserved first and filled in at the end, when the size is known.
  Buffer.insert(Buffer.begin(), kWrapperHeaderSize, 0);
  {
    // The inner scope destroys the writer, and the bitstream with it, before the buffer is
    // measured and patched.
    AIRBitcodeWriter Writer(Buffer);
    if (Error E = Writer.writeModule(M))
      return E;
    Writer.writeSymtab();
    Writer.writeStrtab();
  }

  // The size is taken before padding and leaves out the header: a buffer of 5020 bytes records
  // 5000. Moving the padding loop above this would count the padding as bitcode.
  unsigned Header[5] = {0x0B17C0DE, 0, kWrapperHeaderSize,
                        unsigned(Buffer.size() - kWrapperHeaderSize),
                        wrapperCPUType(TT)};
  for (unsigned I = 0; I < 5; ++I)
    support::endian::write32le(&Buffer[I * 4], Header[I]);
  // Rounds the whole file, header included, up to a multiple of 16. 5020 bytes leave a remainder
  // of 12, so four zeros are added, giving 5024.
  while (Buffer.size() & 15)
    Buffer.push_back(0);
  OS.write(Buffer.data(), Buffer.size());
  return Error::success();
}

} // namespace V::ZADO
