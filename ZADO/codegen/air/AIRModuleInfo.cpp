//===- AIRModuleInfo.cpp - AIR module-information records ----------------===//
//
// Triple, layout, sections, source file name and one record per global,
// function, alias and ifunc. Functions are described by their typed
// function types, so that pointer parameters carry their pointees.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/air/AIREncoding.h"
#include "ZADO/codegen/air/AIRModuleWriter.h"

#include "llvm/Bitcode/LLVMBitCodes.h"
#include "llvm/IR/Module.h"
#include "llvm/IR/TypedPointerType.h"

#include <map>

using namespace llvm;

namespace V::ZADO {

//===----------------------------------------------------------------------===//
// Module information
//===----------------------------------------------------------------------===//

size_t AIRModuleBitcodeWriter::addToStrtab(StringRef Str) {
  // The result is the position of Str in the string table. Records store it together with the
  // length, so callers push both, in that order.
  return StrtabBuilder.add(Str);
}

/// Section and garbage-collector names by their record ids (counted from 1),
/// and what the global-variable abbreviation must be wide enough for.
struct AIRModuleNames {
  // An id is the position of the name's record among the records of its kind, starting at 1; 0 in
  // a global's record means that it has no section. The same holds for GCMap.
  std::map<std::string, unsigned> SectionMap;
  std::map<std::string, unsigned> GCMap;
  // Stays unset when no global variable or function asks for an alignment.
  MaybeAlign MaxAlignment;
  unsigned MaxGlobalType = 0;
};

// Order matters here. Names come before the globals that refer to them by id, and the abbreviation
// needs the maxima gathered along with the names. Variables, functions, aliases and ifuncs follow
// in this order because a reader numbers global values as their records arrive, and those numbers
// must agree with VE.
void AIRModuleBitcodeWriter::writeModuleInfo() {
  if (!M.getTargetTriple().empty())
    writeStringRecord(Stream, bitc::MODULE_CODE_TRIPLE,
                      M.getTargetTriple().str(), 0);
  const std::string &DL = M.getDataLayoutStr();
  if (!DL.empty())
    writeStringRecord(Stream, bitc::MODULE_CODE_DATALAYOUT, DL, 0);
  if (!M.getModuleInlineAsm().empty())
    writeStringRecord(Stream, bitc::MODULE_CODE_ASM, M.getModuleInlineAsm(), 0);

  AIRModuleNames Names = writeSectionAndGCNames();
  // Without global variables the abbreviation would have no user, and 0 stands for none.
  unsigned SimpleGVarAbbrev =
      M.global_empty() ? 0 : createSimpleGlobalVarAbbrev(Names);

  // One buffer serves all the records below; each writer clears it after emitting, so the next one
  // starts empty.
  SmallVector<unsigned, 64> Vals;
  writeSourceFileName(Vals);
  for (const GlobalVariable &GV : M.globals())
    writeGlobalVariableRecord(GV, Names, SimpleGVarAbbrev, Vals);
  for (const Function &F : M)
    writeFunctionRecord(F, Names, Vals);

  for (const GlobalAlias &A : M.aliases()) {
    Vals.push_back(addToStrtab(A.getName()));
    Vals.push_back(A.getName().size());
    Vals.push_back(VE.getTypeID(A.getValueType()));
    Vals.push_back(A.getType()->getAddressSpace());
    // Written without the plus one used for optional values such as initializers, because an alias
    // always has an aliasee.
    Vals.push_back(VE.getValueID(A.getAliasee()));
    Vals.push_back(getEncodedLinkage(A));
    Vals.push_back(getEncodedVisibility(A));
    Vals.push_back(getEncodedDLLStorageClass(A));
    Vals.push_back(getEncodedThreadLocalMode(A));
    Vals.push_back(getEncodedUnnamedAddr(A));
    Vals.push_back(A.isDSOLocal());
    Vals.push_back(addToStrtab(A.getPartition()));
    Vals.push_back(A.getPartition().size());
    Stream.EmitRecord(bitc::MODULE_CODE_ALIAS, Vals, 0);
    Vals.clear();
  }

  for (const GlobalIFunc &I : M.ifuncs()) {
    Vals.push_back(addToStrtab(I.getName()));
    Vals.push_back(I.getName().size());
    Vals.push_back(VE.getTypeID(I.getValueType()));
    Vals.push_back(I.getType()->getAddressSpace());
    // The resolver is mandatory as well, so its id is also written as it is.
    Vals.push_back(VE.getValueID(I.getResolver()));
    Vals.push_back(getEncodedLinkage(I));
    Vals.push_back(getEncodedVisibility(I));
    Vals.push_back(I.isDSOLocal());
    Vals.push_back(addToStrtab(I.getPartition()));
    Vals.push_back(I.getPartition().size());
    Stream.EmitRecord(bitc::MODULE_CODE_IFUNC, Vals);
    Vals.clear();
  }

  writeValueSymbolTableForwardDecl();
}

// Goes over variables and then functions, emits each distinct section or collector name once, at
// first sight, and collects the maxima from which createSimpleGlobalVarAbbrev derives its field
// widths.
AIRModuleNames AIRModuleBitcodeWriter::writeSectionAndGCNames() {
  AIRModuleNames Names;
  // Globals without an explicit alignment leave the maximum as it is.
  auto UpdateMaxAlignment = [&Names](MaybeAlign A) {
    if (A)
      Names.MaxAlignment =
          !Names.MaxAlignment ? *A : std::max(*Names.MaxAlignment, *A);
  };
  auto SectionID = [&](StringRef Section) {
    // The lookup inserts a 0 for a new name, which marks it as not yet written.
    unsigned &Entry = Names.SectionMap[std::string(Section)];
    if (!Entry) {
      writeStringRecord(Stream, bitc::MODULE_CODE_SECTIONNAME, Section, 0);
      // The map already contains the new name, so its size is the next id: sections a, b, a get 1,
      // 2 and again 1, with two records written.
      Entry = Names.SectionMap.size();
    }
  };
  for (const GlobalVariable &GV : M.globals()) {
    UpdateMaxAlignment(GV.getAlign());
    Names.MaxGlobalType =
        std::max(Names.MaxGlobalType, VE.getTypeID(GV.getValueType()));
    if (GV.hasSection())
      SectionID(GV.getSection());
  }
  for (const Function &F : M) {
    // Functions' alignments widen the global-variable abbreviation too.
    UpdateMaxAlignment(F.getAlign());
    if (F.hasSection())
      SectionID(F.getSection());
    if (F.hasGC()) {
      // Same scheme as for sections, with ids counted separately.
      unsigned &Entry = Names.GCMap[F.getGC()];
      if (!Entry) {
        writeStringRecord(Stream, bitc::MODULE_CODE_GCNAME, F.getGC(), 0);
        Entry = Names.GCMap.size();
      }
    }
  }
  return Names;
}

// Describes the eight-field form of a global variable record, in the order in which
// writeGlobalVariableRecord pushes its first eight values. The fixed widths rest on the maxima in
// Names, so these must cover every variable before this runs.
unsigned AIRModuleBitcodeWriter::createSimpleGlobalVarAbbrev(
    const AIRModuleNames &Names) {
  auto Abbv = std::make_shared<BitCodeAbbrev>();
  Abbv->Add(BitCodeAbbrevOp(bitc::MODULE_CODE_GLOBALVAR));
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::VBR, 6));
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::VBR, 6));
  // Wide enough for every type id from 0 up to the maximum: a maximum of 5 means six values and so
  // 3 bits.
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::Fixed,
                            Log2_32_Ceil(Names.MaxGlobalType + 1)));
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::VBR, 6));
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::VBR, 6));
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::Fixed, 5));
  // A literal 0 takes no bits in the record. It fits because, with no alignment in the module,
  // each variable's field is 0.
  if (!Names.MaxAlignment)
    Abbv->Add(BitCodeAbbrevOp(0));
  else
    Abbv->Add(
        BitCodeAbbrevOp(BitCodeAbbrevOp::Fixed,
                        Log2_32_Ceil(getEncodedAlign(Names.MaxAlignment) + 1)));
  // With no sections the field is again a literal 0. With three sections the ids run from 0 to 3
  // and need 2 bits.
  if (Names.SectionMap.empty())
    Abbv->Add(BitCodeAbbrevOp(0));
  else
    Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::Fixed,
                              Log2_32_Ceil(Names.SectionMap.size() + 1)));
  return Stream.EmitAbbrev(std::move(Abbv));
}

void AIRModuleBitcodeWriter::writeSourceFileName(
    SmallVectorImpl<unsigned> &Vals) {
  // Picks the narrowest character encoding that can hold the whole name: 6, 7 or 8 bits each.
  StringEncoding Bits = getStringEncoding(M.getSourceFileName());
  BitCodeAbbrevOp Char = BitCodeAbbrevOp(BitCodeAbbrevOp::Fixed, 8);
  if (Bits == StringEncoding::Char6)
    Char = BitCodeAbbrevOp(BitCodeAbbrevOp::Char6);
  else if (Bits == StringEncoding::Fixed7)
    Char = BitCodeAbbrevOp(BitCodeAbbrevOp::Fixed, 7);
  auto Abbv = std::make_shared<BitCodeAbbrev>();
  Abbv->Add(BitCodeAbbrevOp(bitc::MODULE_CODE_SOURCE_FILENAME));
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::Array));
  Abbv->Add(Char);
  unsigned FilenameAbbrev = Stream.EmitAbbrev(std::move(Abbv));
  for (const auto P : M.getSourceFileName())
    Vals.push_back((unsigned char)P);
  Stream.EmitRecord(bitc::MODULE_CODE_SOURCE_FILENAME, Vals, FilenameAbbrev);
  Vals.clear();
}

// Writes either a short record of eight fields, which can use the abbreviation, or a long one of
// twenty, which cannot.
void AIRModuleBitcodeWriter::writeGlobalVariableRecord(
    const GlobalVariable &GV, AIRModuleNames &Names, unsigned SimpleGVarAbbrev,
    SmallVectorImpl<unsigned> &Vals) {
  unsigned AbbrevToUse = 0;
  Vals.push_back(addToStrtab(GV.getName()));
  Vals.push_back(GV.getName().size());
  Vals.push_back(VE.getTypeID(GV.getValueType()));
  // The address space starts at bit 2, bit 1 is always set and bit 0 marks a constant: a constant
  // in address space 2 gives 8 | 2 | 1 = 11.
  Vals.push_back(GV.getType()->getAddressSpace() << 2 | 2 | GV.isConstant());
  // Shifted by one so that 0 can mean "no initializer"; the initializer with value id 0 is written
  // as 1.
  Vals.push_back(GV.isDeclaration() ? 0
                                    : (VE.getValueID(GV.getInitializer()) + 1));
  Vals.push_back(getEncodedLinkage(GV));
  Vals.push_back(getEncodedAlign(GV.getAlign()));
  // The name was entered by writeSectionAndGCNames, so this finds its id. For an unknown name, the
  // lookup would add an entry with id 0, the code for no section.
  Vals.push_back(
      GV.hasSection() ? Names.SectionMap[std::string(GV.getSection())] : 0);
  // When one of these tests holds, twelve more fields follow and the record is left unabbreviated,
  // because the abbreviation describes just the first eight.
  if (GV.isThreadLocal() ||
      GV.getVisibility() != GlobalValue::DefaultVisibility ||
      GV.getUnnamedAddr() != GlobalValue::UnnamedAddr::None ||
      GV.isExternallyInitialized() ||
      GV.getDLLStorageClass() != GlobalValue::DefaultStorageClass ||
      GV.hasComdat() || GV.hasAttributes() || GV.isDSOLocal() ||
      GV.hasPartition() || GV.isTagged() || GV.getCodeModel()) {
    Vals.push_back(getEncodedVisibility(GV));
    Vals.push_back(getEncodedThreadLocalMode(GV));
    Vals.push_back(getEncodedUnnamedAddr(GV));
    Vals.push_back(GV.isExternallyInitialized());
    Vals.push_back(getEncodedDLLStorageClass(GV));
    Vals.push_back(GV.hasComdat() ? VE.getComdatID(GV.getComdat()) : 0);
    // The variable's attributes are wrapped as a list at the function index, since attribute ids
    // are given to whole lists.
    auto AL = GV.getAttributesAsList(AttributeList::FunctionIndex);
    Vals.push_back(VE.getAttributeListID(AL));
    Vals.push_back(GV.isDSOLocal());
    Vals.push_back(addToStrtab(GV.getPartition()));
    Vals.push_back(GV.getPartition().size());
    unsigned Sanitizer = 0;
    if (GV.hasSanitizerMetadata()) {
      GlobalValue::SanitizerMetadata Meta = GV.getSanitizerMetadata();
      // One bit per flag: NoAddress together with IsDynInit gives 1 | 8 = 9.
      Sanitizer = Meta.NoAddress | Meta.NoHWAddress << 1 | Meta.Memtag << 2 |
                  Meta.IsDynInit << 3;
    }
    Vals.push_back(Sanitizer);
    Vals.push_back(GV.getCodeModelRaw());
  } else {
    AbbrevToUse = SimpleGVarAbbrev;
  }
  Stream.EmitRecord(bitc::MODULE_CODE_GLOBALVAR, Vals, AbbrevToUse);
  Vals.clear();
}

void AIRModuleBitcodeWriter::writeFunctionRecord(
    const Function &F, AIRModuleNames &Names, SmallVectorImpl<unsigned> &Vals) {
  // The type is the typed function type: pointer parameters whose pointee
  // is known are written as typed pointers.
  auto It = ElementTypes.find(&F);
  // As in writeValueAsMetadata, an entry may hold null. The element type of the typed pointer is
  // the function type itself, which is what the record needs; without an entry, the function's own
  // type is used.
  Type *FnType = It != ElementTypes.end() && It->second
                     ? It->second->getElementType()
                     : F.getFunctionType();
  Vals.push_back(addToStrtab(F.getName()));
  Vals.push_back(F.getName().size());
  Vals.push_back(VE.getTypeID(FnType));
  Vals.push_back(F.getCallingConv());
  Vals.push_back(F.isDeclaration());
  Vals.push_back(getEncodedLinkage(F));
  Vals.push_back(VE.getAttributeListID(F.getAttributes()));
  Vals.push_back(getEncodedAlign(F.getAlign()));
  Vals.push_back(F.hasSection() ? Names.SectionMap[std::string(F.getSection())]
                                : 0);
  Vals.push_back(getEncodedVisibility(F));
  Vals.push_back(F.hasGC() ? Names.GCMap[F.getGC()] : 0);
  Vals.push_back(getEncodedUnnamedAddr(F));
  // Prologue data, prefix data and personality are optional, so each is a value id plus one, with
  // 0 for none.
  Vals.push_back(F.hasPrologueData() ? VE.getValueID(F.getPrologueData()) + 1
                                     : 0);
  Vals.push_back(getEncodedDLLStorageClass(F));
  Vals.push_back(F.hasComdat() ? VE.getComdatID(F.getComdat()) : 0);
  Vals.push_back(F.hasPrefixData() ? VE.getValueID(F.getPrefixData()) + 1 : 0);
  Vals.push_back(F.hasPersonalityFn() ? VE.getValueID(F.getPersonalityFn()) + 1
                                      : 0);
  Vals.push_back(F.isDSOLocal());
  // The type field names a function type and not a pointer, so the address space needs a field of
  // its own.
  Vals.push_back(F.getAddressSpace());
  Vals.push_back(addToStrtab(F.getPartition()));
  Vals.push_back(F.getPartition().size());
  Stream.EmitRecord(bitc::MODULE_CODE_FUNCTION, Vals, 0);
  Vals.clear();
}

// Reserves room for the position of the value symbol table, which is not known yet, and remembers
// where the room is.
void AIRModuleBitcodeWriter::writeValueSymbolTableForwardDecl() {
  auto Abbv = std::make_shared<BitCodeAbbrev>();
  Abbv->Add(BitCodeAbbrevOp(bitc::MODULE_CODE_VSTOFFSET));
  // The width is fixed at 32 bits so that the value can be filled in later without moving anything
  // behind it; a VBR field would change its size with the value.
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::Fixed, 32));
  unsigned VSTOffsetAbbrev = Stream.EmitAbbrev(std::move(Abbv));
  uint64_t Vals[] = {bitc::MODULE_CODE_VSTOFFSET, 0};
  Stream.EmitRecordWithAbbrev(VSTOffsetAbbrev, Vals);
  // The offset is the last field of the record, so it begins 32 bits before the current position.
  // This has to be read before anything else goes to the stream.
  VSTOffsetPlaceholder = Stream.GetCurrentBitNo() - 32;
}

} // namespace V::ZADO
