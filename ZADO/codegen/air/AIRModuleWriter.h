//===- AIRModuleWriter.h - The AIR module writer ----------------*- C++ -*-===//
//
// One AIRModuleBitcodeWriter writes the identification and module blocks of
// one module. Its methods are spread over files by the part of the module
// they write: the frame and function blocks (AIRBitcodeWriter.cpp), the
// type and attribute tables, the module information, the constants, the
// metadata and the instructions.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_CODEGEN_AIR_AIRMODULEWRITER_H
#define ZADO_CODEGEN_AIR_AIRMODULEWRITER_H

#include "ZADO/codegen/air/AIRValueEnumerator.h"
#include "ZADO/codegen/metal/PointerElementTypes.h"

#include "llvm/Bitstream/BitstreamWriter.h"
#include "llvm/MC/StringTableBuilder.h"

namespace llvm {
class CallBase;
class DIArgList;
class GlobalObject;
class GlobalVariable;
#define HANDLE_MDNODE_LEAF(CLASS) class CLASS;
#include "llvm/IR/Metadata.def"
class ValueAsMetadata;
class ValueSymbolTable;
} // namespace llvm

namespace V::ZADO {

struct AIRModuleNames;

/// Block-information abbreviation ids, as the writer defines them.
enum AIRAbbrevID : unsigned {
  VST_ENTRY_8_ABBREV = llvm::bitc::FIRST_APPLICATION_ABBREV,
  VST_ENTRY_7_ABBREV,
  VST_ENTRY_6_ABBREV,
  VST_BBENTRY_6_ABBREV,

  CONSTANTS_SETTYPE_ABBREV = llvm::bitc::FIRST_APPLICATION_ABBREV,
  CONSTANTS_INTEGER_ABBREV,
  CONSTANTS_CE_CAST_ABBREV,
  CONSTANTS_NULL_ABBREV,

  FUNCTION_INST_LOAD_ABBREV = llvm::bitc::FIRST_APPLICATION_ABBREV,
  FUNCTION_INST_STORE_ABBREV,
  FUNCTION_INST_UNOP_ABBREV,
  FUNCTION_INST_UNOP_FLAGS_ABBREV,
  FUNCTION_INST_BINOP_ABBREV,
  FUNCTION_INST_BINOP_FLAGS_ABBREV,
  FUNCTION_INST_CAST_ABBREV,
  FUNCTION_INST_CAST_FLAGS_ABBREV,
  FUNCTION_INST_RET_VOID_ABBREV,
  FUNCTION_INST_RET_VAL_ABBREV,
  FUNCTION_INST_BR_UNCOND_ABBREV,
  FUNCTION_INST_BR_COND_ABBREV,
  FUNCTION_INST_UNREACHABLE_ABBREV,
  FUNCTION_INST_GEP_ABBREV,
  FUNCTION_INST_CMP_ABBREV,
  FUNCTION_INST_CMP_FLAGS_ABBREV,
};

/// The abbreviations of the module metadata block, defined up front.
struct MetadataAbbrevs {
  unsigned Location = 0;
  unsigned GenericDINode = 0;
};

class AIRModuleBitcodeWriter {
public:
  AIRModuleBitcodeWriter(const llvm::Module &M,
                         llvm::StringTableBuilder &StrtabBuilder,
                         llvm::BitstreamWriter &Stream,
                         PointerElementTypeMap ElementTypes);

  /// Writes the identification block and the module block.
  void write();

private:
  // Frame, block information and function blocks.
  void writeIdentificationBlock();
  void writeBlockInfo();
  void writeComdats();
  void writeModuleConstants();
  void writeModuleMetadataKinds();
  void writeModuleMetadata();
  void writeFunctionMetadata(const llvm::Function &F);
  void writeNamedMetadata(llvm::SmallVectorImpl<uint64_t> &Record);
  void writeOperandBundleTags();
  void writeSyncScopeNames();
  void writeFunction(const llvm::Function &F,
                     llvm::DenseMap<const llvm::Function *, uint64_t> &Index);
  void writeFunctionLevelValueSymbolTable(const llvm::ValueSymbolTable &VST);
  void writeFunctionMetadataAttachment(const llvm::Function &F);
  void writeGlobalValueSymbolTable(
      llvm::DenseMap<const llvm::Function *, uint64_t> &Index);

  // Type and attribute tables.
  void writeTypeTable();
  void writeAttributeGroupTable();
  void writeAttributeTable();

  // Module information.
  void writeModuleInfo();
  AIRModuleNames writeSectionAndGCNames();
  unsigned createSimpleGlobalVarAbbrev(const AIRModuleNames &Names);
  void writeSourceFileName(llvm::SmallVectorImpl<unsigned> &Vals);
  void writeGlobalVariableRecord(const llvm::GlobalVariable &GV,
                                 AIRModuleNames &Names,
                                 unsigned SimpleGVarAbbrev,
                                 llvm::SmallVectorImpl<unsigned> &Vals);
  void writeFunctionRecord(const llvm::Function &F, AIRModuleNames &Names,
                           llvm::SmallVectorImpl<unsigned> &Vals);
  void writeValueSymbolTableForwardDecl();
  size_t addToStrtab(llvm::StringRef Str);

  // Constants.
  void writeConstants(unsigned FirstVal, unsigned LastVal, bool IsGlobal);

  // Metadata.
  void writeMetadataStrings(llvm::ArrayRef<const llvm::Metadata *> Strings,
                            llvm::SmallVectorImpl<uint64_t> &Record);
  void writeMetadataRecords(llvm::ArrayRef<const llvm::Metadata *> MDs,
                            llvm::SmallVectorImpl<uint64_t> &Record,
                            MetadataAbbrevs *Abbrevs = nullptr);
  unsigned createDILocationAbbrev();
  unsigned createGenericDINodeAbbrev();
  void pushGlobalMetadataAttachment(llvm::SmallVectorImpl<uint64_t> &Record,
                                    const llvm::GlobalObject &GO);
  void writeValueAsMetadata(const llvm::ValueAsMetadata *MD,
                            llvm::SmallVectorImpl<uint64_t> &Record);
  void writeDIArgList(const llvm::DIArgList *N,
                      llvm::SmallVectorImpl<uint64_t> &Record);
#define HANDLE_MDNODE_LEAF(CLASS)                                              \
  void write##CLASS(const llvm::CLASS *N,                                      \
                    llvm::SmallVectorImpl<uint64_t> &Record, unsigned &Abbrev);
#include "llvm/IR/Metadata.def"

  // Instructions.
  void writeInstruction(const llvm::Instruction &I, unsigned InstID,
                        llvm::SmallVectorImpl<unsigned> &Vals);
  bool pushValueAndType(const llvm::Value *V, unsigned InstID,
                        llvm::SmallVectorImpl<unsigned> &Vals);
  void pushValue(const llvm::Value *V, unsigned InstID,
                 llvm::SmallVectorImpl<unsigned> &Vals);
  void pushValueSigned(const llvm::Value *V, unsigned InstID,
                       llvm::SmallVectorImpl<uint64_t> &Vals);
  void writeOperandBundles(const llvm::CallBase &CB, unsigned InstID);
  /// The type written for \p V: its typed pointer when it has one.
  llvm::Type *recordedType(const llvm::Value *V) const;

  const llvm::Module &M;
  llvm::StringTableBuilder &StrtabBuilder;
  llvm::BitstreamWriter &Stream;
  PointerElementTypeMap ElementTypes;
  AIRValueEnumerator VE;
  /// Bit position right after the bitcode magic: the base of the offsets of
  /// the value symbol table.
  uint64_t BitcodeStartBit;
  uint64_t VSTOffsetPlaceholder = 0;
};

} // namespace V::ZADO

#endif // ZADO_CODEGEN_AIR_AIRMODULEWRITER_H
