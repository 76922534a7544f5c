//===- AIRMetadataRecords.cpp - AIR metadata records ---------------------===//
//
// Metadata records as LLVM writes them, except that functions and global
// variables named from metadata carry their typed pointer types, and basic
// types, composite types, compile units and fixed-point types keep the
// shorter layouts that AIR readers know.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/air/AIREncoding.h"
#include "ZADO/codegen/air/AIRModuleWriter.h"

#include "llvm/Bitcode/LLVMBitCodes.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/DebugInfoMetadata.h"
#include "llvm/IR/Module.h"
#include "llvm/IR/TypedPointerType.h"

using namespace llvm;

namespace V::ZADO {

// Packs all strings into one record: the count, the byte offset of the characters, and a blob with
// first the lengths and then the characters, without separators. Record must be empty on entry,
// because EmitRecordWithBlob takes its first element as the record code.
void AIRModuleBitcodeWriter::writeMetadataStrings(
    ArrayRef<const Metadata *> Strings, SmallVectorImpl<uint64_t> &Record) {
  if (Strings.empty())
    return;
  Record.push_back(bitc::METADATA_STRINGS);
  Record.push_back(Strings.size());
  // Strings of lengths 1 and 3 take two 6-bit chunks, 12 bits, which the flush pads to 4 bytes.
  // The offset is then 4 and the finished blob has 8 bytes.
  SmallString<256> Blob;
  {
    // The inner scope ends the bit writer before Blob is measured and appended to directly.
    BitstreamWriter W(Blob);
    for (const Metadata *MD : Strings)
      W.EmitVBR(cast<MDString>(MD)->getLength(), 6);
    // Pads to a 32-bit boundary, so that the characters start on a whole byte and their offset can
    // be given in bytes.
    W.FlushToWord();
  }
  // Blob holds just the lengths here, so its size is the offset of the first character. Read after
  // the next loop, it would give the end of the characters instead.
  Record.push_back(Blob.size());
  // Must run in the same order as the loop over the lengths: a reader cuts the characters apart by
  // adding up those lengths.
  for (const Metadata *MD : Strings)
    Blob.append(cast<MDString>(MD)->getString());
  auto Abbv = std::make_shared<BitCodeAbbrev>();
  Abbv->Add(BitCodeAbbrevOp(bitc::METADATA_STRINGS));
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::VBR, 6));
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::VBR, 6));
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::Blob));
  Stream.EmitRecordWithBlob(Stream.EmitAbbrev(std::move(Abbv)), Record, Blob);
  Record.clear();
}

// Writes one record per entry, in the order of MDs. The records carry no number of their own, so a
// reader counts them, and the order has to agree with the numbers VE gives out. Strings do not
// belong in MDs: an MDString would reach the last cast and fail there.
void AIRModuleBitcodeWriter::writeMetadataRecords(
    ArrayRef<const Metadata *> MDs, SmallVectorImpl<uint64_t> &Record,
    MetadataAbbrevs *Abbrevs) {
  if (MDs.empty())
    return;
  // Only locations and generic nodes have abbreviations; a function block
  // creates them on first use.
  MetadataAbbrevs Local;
  // An abbreviation id is valid only in the block that defined it. A caller that passes Abbrevs
  // keeps the ids beyond this call, while those in Local are forgotten on return.
  MetadataAbbrevs &Use = Abbrevs ? *Abbrevs : Local;
  for (const Metadata *MD : MDs) {
    if (const auto *N = dyn_cast<MDNode>(MD)) {
      // Declared inside the loop, so each node starts from 0, which means an unabbreviated record.
      unsigned NoAbbrev = 0;
      // Bound by reference: when a writer creates the abbreviation, the new id lands in Use, and
      // the next node of that kind finds it there instead of defining it again.
      unsigned &Abbrev =
          N->getMetadataID() == Metadata::DILocationKind ? Use.Location
          : N->getMetadataID() == Metadata::GenericDINodeKind ? Use.GenericDINode
                                                              : NoAbbrev;
      // Metadata.def expands to one case per concrete node class, each calling the writer of the
      // matching name, so a class without a writer fails to compile. The continue in each case
      // belongs to the for loop and skips the checks below the switch.
      switch (N->getMetadataID()) {
      default:
        llvm_unreachable("metadata node without an AIR record");
#define HANDLE_MDNODE_LEAF(CLASS)                                              \
  case Metadata::CLASS##Kind:                                                  \
    write##CLASS(cast<CLASS>(N), Record, Abbrev);                              \
    continue;
#include "llvm/IR/Metadata.def"
      }
    }
    // An argument list is not an MDNode, so the switch above does not see it. Whatever is left
    // after this test has to be a wrapped value.
    if (auto *AL = dyn_cast<DIArgList>(MD)) {
      writeDIArgList(AL, Record);
      continue;
    }
    writeValueAsMetadata(cast<ValueAsMetadata>(MD), Record);
  }
}

// Writes a type id and a value id. The type is chosen by the kind of value, because a plain
// getType() on a function or global variable gives an opaque pointer without a pointee.
void AIRModuleBitcodeWriter::writeValueAsMetadata(
    const ValueAsMetadata *MD, SmallVectorImpl<uint64_t> &Record) {
  // Functions and global variables are named by their typed pointers.
  Value *V = MD->getValue();
  // Kept as it is for values that match none of the branches below, such as integer constants.
  Type *Ty = V->getType();
  if (auto *F = dyn_cast<Function>(V)) {
    // An entry can exist and still hold null, so both conditions are tested. Otherwise the typed
    // pointer is built from the function's own type and address space.
    auto It = ElementTypes.find(F);
    Ty = It != ElementTypes.end() && It->second
             ? static_cast<Type *>(It->second)
             : TypedPointerType::get(F->getFunctionType(), F->getAddressSpace());
  } else if (auto *GV = dyn_cast<GlobalVariable>(V)) {
    Ty = TypedPointerType::get(GV->getValueType(), GV->getAddressSpace());
  } else if (isa<Argument, Instruction>(V)) {
    // A local value is named with the type its own records gave it: an
    // argument of a device entry may have moved to device space.
    Ty = recordedType(V);
  }
  // Whichever type was chosen must already be known to VE, since only its number is written.
  Record.push_back(VE.getTypeID(Ty));
  Record.push_back(VE.getValueID(V));
  Stream.EmitRecord(bitc::METADATA_VALUE, Record, 0);
  Record.clear();
}

// The arguments are written with getMetadataID and so without the plus one that Fields::ref
// applies: a list element is a real value, and no code for null is needed.
void AIRModuleBitcodeWriter::writeDIArgList(const DIArgList *N,
                                            SmallVectorImpl<uint64_t> &Record) {
  for (ValueAsMetadata *MD : N->getArgs())
    Record.push_back(VE.getMetadataID(MD));
  Stream.EmitRecord(bitc::METADATA_ARG_LIST, Record);
  Record.clear();
}

// The operands after the code must match, one for one and in order, the fields that
// writeDILocation appends. A field added in one place only would shift every later field.
unsigned AIRModuleBitcodeWriter::createDILocationAbbrev() {
  auto Abbv = std::make_shared<BitCodeAbbrev>();
  Abbv->Add(BitCodeAbbrevOp(bitc::METADATA_LOCATION));
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::Fixed, 1)); // distinct
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::VBR, 6));   // line
  // VBR 8 carries 7 bits of value per chunk, so columns up to 127 take a single chunk.
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::VBR, 8));   // column
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::VBR, 6));   // scope
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::VBR, 6));   // inlined at
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::Fixed, 1)); // implicit code
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::VBR, 6));   // atom group
  // Three bits hold ranks 0 to 7; a larger value would not fit this operand.
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::Fixed, 3)); // atom rank
  return Stream.EmitAbbrev(std::move(Abbv));
}

// Matches writeGenericDINode: distinct flag, tag, the constant 0, then the operands.
unsigned AIRModuleBitcodeWriter::createGenericDINodeAbbrev() {
  auto Abbv = std::make_shared<BitCodeAbbrev>();
  Abbv->Add(BitCodeAbbrevOp(bitc::METADATA_GENERIC_DEBUG));
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::Fixed, 1));
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::VBR, 6));
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::Fixed, 1));
  // An array has to come second to last, with its element encoding last. It takes up all remaining
  // fields, so one abbreviation serves nodes with any number of operands.
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::Array));
  Abbv->Add(BitCodeAbbrevOp(BitCodeAbbrevOp::VBR, 6));
  return Stream.EmitAbbrev(std::move(Abbv));
}

//===----------------------------------------------------------------------===//
// One writer per node kind
//===----------------------------------------------------------------------===//

namespace {
/// Appends fields to a record: references are metadata numbers plus one.
struct Fields {
  // Both members are references, so a Fields object adds to the caller's buffer directly. Code
  // that pushes to Record itself can therefore be mixed with it, as long as the order of the
  // statements is the order of the fields.
  SmallVectorImpl<uint64_t> &Record;
  const AIRValueEnumerator &VE;
  // Every value is widened to 64 bits. A negative int is sign-extended on the way, so -8 becomes
  // 0xFFFFFFFFFFFFFFF8.
  Fields &operator<<(uint64_t V) {
    Record.push_back(V);
    return *this;
  }
  // Null becomes 0, which the plus one keeps apart from the node numbered 0, written as 1.
  // Returning the object lets references and plain values be chained in field order.
  Fields &ref(const Metadata *MD) {
    Record.push_back(VE.getMetadataOrNullID(MD));
    return *this;
  }
};

/// The low 64 bits of a constant-integer size operand; 0 for anything else.
uint64_t constantBits(const Metadata *MD) {
  // A null operand, and one that is an expression or a variable instead of a constant, both end in
  // the 0 below.
  if (auto *C = dyn_cast_or_null<ConstantAsMetadata>(MD))
    if (auto *CI = dyn_cast<ConstantInt>(C->getValue()))
      return CI->getValue().getLoBits(64).getZExtValue();
  return 0;
}
} // namespace

// Relies on Stream, Record and Abbrev being in scope under these names. The clear is essential:
// all writers share one buffer, and leftover fields would turn up at the front of the next record.
// The do-while makes the two statements act as one.
#define EMIT(CODE)                                                             \
  do {                                                                         \
    Stream.EmitRecord(bitc::CODE, Record, Abbrev);                             \
    Record.clear();                                                            \
  } while (false)

// Does not use EMIT, because the code depends on the node: being distinct is told by the record
// code here, not by a first field. Null operands are kept as 0, so positions in the tuple survive.
void AIRModuleBitcodeWriter::writeMDTuple(const MDTuple *N,
                                          SmallVectorImpl<uint64_t> &Record,
                                          unsigned &Abbrev) {
  Fields F{Record, VE};
  for (const MDOperand &Op : N->operands())
    F.ref(Op);
  Stream.EmitRecord(N->isDistinct() ? bitc::METADATA_DISTINCT_NODE
                                    : bitc::METADATA_NODE,
                    Record, Abbrev);
  Record.clear();
}

void AIRModuleBitcodeWriter::writeDILocation(const DILocation *N,
                                             SmallVectorImpl<uint64_t> &Record,
                                             unsigned &Abbrev) {
  // The first location defines the abbreviation, in the middle of the block if need be; it must be
  // in the stream before the first record that uses it.
  if (!Abbrev)
    Abbrev = createDILocationAbbrev();
  Fields F{Record, VE};
  F << N->isDistinct() << N->getLine() << N->getColumn();
  // A location always has a scope, so its bare number is written. The inlined-at location may be
  // null and goes through ref, with the plus one.
  Record.push_back(VE.getMetadataID(N->getScope()));
  F.ref(N->getInlinedAt()) << N->isImplicitCode() << N->getAtomGroup()
                           << N->getAtomRank();
  EMIT(METADATA_LOCATION);
}

void AIRModuleBitcodeWriter::writeGenericDINode(
    const GenericDINode *N, SmallVectorImpl<uint64_t> &Record,
    unsigned &Abbrev) {
  if (!Abbrev)
    Abbrev = createGenericDINodeAbbrev();
  Fields F{Record, VE};
  // The 0 fills the one-bit operand between the tag and the operand array in the abbreviation.
  F << N->isDistinct() << N->getTag() << 0;
  for (const MDOperand &Op : N->operands())
    F.ref(Op);
  EMIT(METADATA_GENERIC_DEBUG);
}

void AIRModuleBitcodeWriter::writeDISubrange(const DISubrange *N,
                                             SmallVectorImpl<uint64_t> &Record,
                                             unsigned &Abbrev) {
  Fields F{Record, VE};
  // The shift binds tighter than the or: the layout version 2 sits above the distinct bit, which
  // gives 4 for a uniqued node and 5 for a distinct one.
  F << (uint64_t(N->isDistinct()) | 2 << 1);
  // The raw accessors are used because count and bounds can be constants, variables or
  // expressions; each is written as a reference, whichever it is.
  F.ref(N->getRawCountNode()).ref(N->getRawLowerBound());
  F.ref(N->getRawUpperBound()).ref(N->getRawStride());
  EMIT(METADATA_SUBRANGE);
}

void AIRModuleBitcodeWriter::writeDIGenericSubrange(
    const DIGenericSubrange *N, SmallVectorImpl<uint64_t> &Record,
    unsigned &Abbrev) {
  Fields F{Record, VE};
  // Unlike writeDISubrange, the first field has no version bits, just the distinct flag.
  F << N->isDistinct();
  F.ref(N->getRawCountNode()).ref(N->getRawLowerBound());
  F.ref(N->getRawUpperBound()).ref(N->getRawStride());
  EMIT(METADATA_GENERIC_SUBRANGE);
}

void AIRModuleBitcodeWriter::writeDIEnumerator(const DIEnumerator *N,
                                               SmallVectorImpl<uint64_t> &Record,
                                               unsigned &Abbrev) {
  const uint64_t IsBigInt = 1 << 2;
  Fields F{Record, VE};
  // Three flags share the first field: a uniqued unsigned enumerator gives 4 | 2 = 6, a distinct
  // signed one 4 | 1 = 5.
  F << (IsBigInt | (N->isUnsigned() << 1) | N->isDistinct())
    << N->getValue().getBitWidth();
  F.ref(N->getRawName());
  // The value comes last because its number of words varies with its size. The bit width written
  // above lets a reader rebuild the integer at its exact width.
  emitWideAPInt(Record, N->getValue());
  EMIT(METADATA_ENUMERATOR);
}

void AIRModuleBitcodeWriter::writeDIBasicType(const DIBasicType *N,
                                              SmallVectorImpl<uint64_t> &Record,
                                              unsigned &Abbrev) {
  Fields F{Record, VE};
  // Bit 1 is set for every basic type, so this field is 2, or 3 when the node is distinct.
  F << (2 | unsigned(N->isDistinct())) << N->getTag();
  // The size is written as a reference to its metadata operand; compare writeDICompositeType,
  // which writes the number.
  F.ref(N->getRawName()).ref(N->getRawSizeInBits());
  F << N->getAlignInBits() << N->getEncoding() << N->getFlags()
    << N->getNumExtraInhabitants();
  EMIT(METADATA_BASIC_TYPE);
}

void AIRModuleBitcodeWriter::writeDIFixedPointType(
    const DIFixedPointType *N, SmallVectorImpl<uint64_t> &Record,
    unsigned &Abbrev) {
  Fields F{Record, VE};
  F << (2 | unsigned(N->isDistinct())) << N->getTag();
  F.ref(N->getRawName()).ref(N->getRawSizeInBits());
  F << N->getAlignInBits() << N->getEncoding() << N->getFlags()
    << N->getKind() << N->getFactorRaw();
  // Two values of varying length follow each other, so each gets a header from which a reader
  // learns where it ends.
  for (const APInt &Value : {N->getNumeratorRaw(), N->getDenominatorRaw()}) {
    // The upper half holds the word count and the lower half the bit width: a 64-bit value of 3
    // gives (1 << 32) | 64. The cast must come before the shift, as shifting a 32-bit unsigned by
    // 32 is undefined.
    F << ((uint64_t(Value.getActiveWords()) << 32) | Value.getBitWidth());
    emitWideAPInt(Record, Value);
  }
  EMIT(METADATA_FIXED_POINT_TYPE);
}

void AIRModuleBitcodeWriter::writeDIStringType(const DIStringType *N,
                                               SmallVectorImpl<uint64_t> &Record,
                                               unsigned &Abbrev) {
  Fields F{Record, VE};
  F << (2 | unsigned(N->isDistinct())) << N->getTag();
  // A string's length may be a variable or an expression, and each has its own slot; the one not
  // in use is written as 0.
  F.ref(N->getRawName()).ref(N->getStringLength()).ref(N->getStringLengthExp());
  F.ref(N->getStringLocationExp()).ref(N->getRawSizeInBits());
  F << N->getAlignInBits() << N->getEncoding();
  EMIT(METADATA_STRING_TYPE);
}

void AIRModuleBitcodeWriter::writeDIDerivedType(const DIDerivedType *N,
                                                SmallVectorImpl<uint64_t> &Record,
                                                unsigned &Abbrev) {
  Fields F{Record, VE};
  F << (2 | unsigned(N->isDistinct())) << N->getTag();
  F.ref(N->getRawName()).ref(N->getFile()) << N->getLine();
  F.ref(N->getScope()).ref(N->getBaseType()).ref(N->getRawSizeInBits());
  F << N->getAlignInBits();
  F.ref(N->getRawOffsetInBits()) << N->getFlags();
  F.ref(N->getExtraData());
  std::optional<unsigned> AS = N->getDWARFAddressSpace();
  // Stored plus one to tell "no address space" from address space 0: none gives 0, space 0 gives
  // 1, space 3 gives 4.
  F << (AS ? *AS + 1 : 0);
  F.ref(N->getAnnotations().get());
  std::optional<DIDerivedType::PtrAuthData> PtrAuth = N->getPtrAuthData();
  // The signing data is one packed number, and a type without it is written as 0.
  F << (PtrAuth ? PtrAuth->RawData : 0);
  EMIT(METADATA_DERIVED_TYPE);
}

void AIRModuleBitcodeWriter::writeDISubrangeType(
    const DISubrangeType *N, SmallVectorImpl<uint64_t> &Record,
    unsigned &Abbrev) {
  Fields F{Record, VE};
  F << (2 | unsigned(N->isDistinct()));
  // Here file, line and scope come before the size, while the bounds, stride and bias close the
  // record as references.
  F.ref(N->getRawName()).ref(N->getFile()) << N->getLine();
  F.ref(N->getScope()).ref(N->getRawSizeInBits());
  F << N->getAlignInBits() << N->getFlags();
  F.ref(N->getBaseType()).ref(N->getRawLowerBound()).ref(N->getRawUpperBound());
  F.ref(N->getRawStride()).ref(N->getRawBias());
  EMIT(METADATA_SUBRANGE_TYPE);
}

void AIRModuleBitcodeWriter::writeDICompositeType(
    const DICompositeType *N, SmallVectorImpl<uint64_t> &Record,
    unsigned &Abbrev) {
  // Size and offset are plain integers in AIR's layout.
  Fields F{Record, VE};
  F << (2 | unsigned(N->isDistinct())) << N->getTag();
  F.ref(N->getRawName()).ref(N->getFile()) << N->getLine();
  F.ref(N->getScope()).ref(N->getBaseType());
  // A size or offset that is not a constant integer cannot be expressed as a plain number and
  // comes out as 0.
  F << constantBits(N->getRawSizeInBits()) << N->getAlignInBits()
    << constantBits(N->getRawOffsetInBits()) << N->getFlags();
  // The typed array wrappers are unwrapped with get(), which yields null, and so 0, when the list
  // is absent.
  F.ref(N->getElements().get()) << N->getRuntimeLang();
  F.ref(N->getVTableHolder()).ref(N->getTemplateParams().get());
  F.ref(N->getRawIdentifier()).ref(N->getDiscriminator());
  F.ref(N->getRawDataLocation()).ref(N->getRawAssociated());
  F.ref(N->getRawAllocated()).ref(N->getRawRank());
  F.ref(N->getAnnotations().get());
  EMIT(METADATA_COMPOSITE_TYPE);
}

void AIRModuleBitcodeWriter::writeDISubroutineType(
    const DISubroutineType *N, SmallVectorImpl<uint64_t> &Record,
    unsigned &Abbrev) {
  Fields F{Record, VE};
  F << (2 | unsigned(N->isDistinct())) << N->getFlags();
  // The type array holds the return type first and then the parameters; a null entry inside it
  // stands for void.
  F.ref(N->getTypeArray().get()) << N->getCC();
  EMIT(METADATA_SUBROUTINE_TYPE);
}

void AIRModuleBitcodeWriter::writeDIFile(const DIFile *N,
                                         SmallVectorImpl<uint64_t> &Record,
                                         unsigned &Abbrev) {
  Fields F{Record, VE};
  F << N->isDistinct();
  F.ref(N->getRawFilename()).ref(N->getRawDirectory());
  // The checksum takes two slots whether or not there is one: without it, a 0 and a null reference
  // keep the slots filled.
  if (N->getRawChecksum()) {
    F << N->getRawChecksum()->Kind;
    F.ref(N->getRawChecksum()->Value);
  } else {
    F << 0;
    F.ref(nullptr);
  }
  // The source text is appended only when present, so the record has 5 fields without it and 6
  // with it, and a reader has to go by the length.
  if (MDString *Source = N->getRawSource())
    F.ref(Source);
  EMIT(METADATA_FILE);
}

void AIRModuleBitcodeWriter::writeDICompileUnit(const DICompileUnit *N,
                                                SmallVectorImpl<uint64_t> &Record,
                                                unsigned &Abbrev) {
  // The plain language code: AIR has no versioned language names.
  Fields F{Record, VE};
  // The distinct flag is a literal 1, since compile units are always distinct.
  F << 1 << N->getSourceLanguage().getName();
  F.ref(N->getFile()).ref(N->getRawProducer()) << N->isOptimized();
  F.ref(N->getRawFlags()) << N->getRuntimeVersion();
  F.ref(N->getRawSplitDebugFilename()) << N->getEmissionKind();
  // The closing 0 occupies a slot of its own; dropping it would move the global variables and
  // everything after them one place forward.
  F.ref(N->getEnumTypes().get()).ref(N->getRetainedTypes().get()) << 0;
  F.ref(N->getGlobalVariables().get()).ref(N->getImportedEntities().get());
  F << N->getDWOId();
  F.ref(N->getMacros().get());
  F << N->getSplitDebugInlining() << N->getDebugInfoForProfiling()
    << unsigned(N->getNameTableKind()) << N->getRangesBaseAddress();
  F.ref(N->getRawSysRoot()).ref(N->getRawSDK());
  EMIT(METADATA_COMPILE_UNIT);
}

void AIRModuleBitcodeWriter::writeDISubprogram(const DISubprogram *N,
                                               SmallVectorImpl<uint64_t> &Record,
                                               unsigned &Abbrev) {
  const uint64_t HasUnitFlag = 1 << 1, HasSPFlagsFlag = 1 << 2;
  Fields F{Record, VE};
  // Both layout flags are always set, so the field is 6 for a uniqued subprogram and 7 for a
  // distinct one, such as a definition.
  F << (uint64_t(N->isDistinct()) | HasUnitFlag | HasSPFlagsFlag);
  F.ref(N->getScope()).ref(N->getRawName()).ref(N->getRawLinkageName());
  F.ref(N->getFile()) << N->getLine();
  F.ref(N->getType()) << N->getScopeLine();
  F.ref(N->getContainingType()) << N->getSPFlags() << N->getVirtualIndex()
                                << N->getFlags();
  F.ref(N->getRawUnit()).ref(N->getTemplateParams().get());
  F.ref(N->getDeclaration()).ref(N->getRetainedNodes().get());
  // The adjustment is signed, so a negative one is written in its sign-extended 64-bit form.
  F << N->getThisAdjustment();
  F.ref(N->getThrownTypes().get()).ref(N->getAnnotations().get());
  F.ref(N->getRawTargetFuncName()) << N->getKeyInstructionsEnabled();
  EMIT(METADATA_SUBPROGRAM);
}

void AIRModuleBitcodeWriter::writeDILexicalBlock(
    const DILexicalBlock *N, SmallVectorImpl<uint64_t> &Record,
    unsigned &Abbrev) {
  Fields F{Record, VE};
  F << N->isDistinct();
  F.ref(N->getScope()).ref(N->getFile()) << N->getLine() << N->getColumn();
  EMIT(METADATA_LEXICAL_BLOCK);
}

void AIRModuleBitcodeWriter::writeDILexicalBlockFile(
    const DILexicalBlockFile *N, SmallVectorImpl<uint64_t> &Record,
    unsigned &Abbrev) {
  Fields F{Record, VE};
  F << N->isDistinct();
  // Holds a discriminator where writeDILexicalBlock has line and column.
  F.ref(N->getScope()).ref(N->getFile()) << N->getDiscriminator();
  EMIT(METADATA_LEXICAL_BLOCK_FILE);
}

void AIRModuleBitcodeWriter::writeDICommonBlock(
    const DICommonBlock *N, SmallVectorImpl<uint64_t> &Record,
    unsigned &Abbrev) {
  Fields F{Record, VE};
  F << N->isDistinct();
  F.ref(N->getScope()).ref(N->getDecl()).ref(N->getRawName());
  F.ref(N->getFile()) << N->getLineNo();
  EMIT(METADATA_COMMON_BLOCK);
}

void AIRModuleBitcodeWriter::writeDINamespace(const DINamespace *N,
                                              SmallVectorImpl<uint64_t> &Record,
                                              unsigned &Abbrev) {
  Fields F{Record, VE};
  // The shift is applied before the or, so exported symbols count 2 and distinct counts 1.
  F << (N->isDistinct() | N->getExportSymbols() << 1);
  F.ref(N->getScope()).ref(N->getRawName());
  EMIT(METADATA_NAMESPACE);
}

void AIRModuleBitcodeWriter::writeDIMacro(const DIMacro *N,
                                          SmallVectorImpl<uint64_t> &Record,
                                          unsigned &Abbrev) {
  Fields F{Record, VE};
  F << N->isDistinct() << N->getMacinfoType() << N->getLine();
  F.ref(N->getRawName()).ref(N->getRawValue());
  EMIT(METADATA_MACRO);
}

void AIRModuleBitcodeWriter::writeDIMacroFile(const DIMacroFile *N,
                                              SmallVectorImpl<uint64_t> &Record,
                                              unsigned &Abbrev) {
  Fields F{Record, VE};
  F << N->isDistinct() << N->getMacinfoType() << N->getLine();
  // A macro file refers to its file and to the list of macros within it, where a single macro has
  // its name and value.
  F.ref(N->getFile()).ref(N->getElements().get());
  EMIT(METADATA_MACRO_FILE);
}

void AIRModuleBitcodeWriter::writeDIModule(const DIModule *N,
                                           SmallVectorImpl<uint64_t> &Record,
                                           unsigned &Abbrev) {
  Fields F{Record, VE};
  F << N->isDistinct();
  // The operands are copied in the order the node stores them, so that order is part of the record
  // layout.
  for (const MDOperand &Op : N->operands())
    F.ref(Op);
  F << N->getLineNo() << N->getIsDecl();
  EMIT(METADATA_MODULE);
}

void AIRModuleBitcodeWriter::writeDIAssignID(const DIAssignID *N,
                                             SmallVectorImpl<uint64_t> &Record,
                                             unsigned &Abbrev) {
  // An assignment id has no content beyond its identity, so this flag is the whole record.
  Record.push_back(N->isDistinct());
  EMIT(METADATA_ASSIGN_ID);
}

void AIRModuleBitcodeWriter::writeDITemplateTypeParameter(
    const DITemplateTypeParameter *N, SmallVectorImpl<uint64_t> &Record,
    unsigned &Abbrev) {
  Fields F{Record, VE};
  F << N->isDistinct();
  F.ref(N->getRawName()).ref(N->getType()) << N->isDefault();
  EMIT(METADATA_TEMPLATE_TYPE);
}

void AIRModuleBitcodeWriter::writeDITemplateValueParameter(
    const DITemplateValueParameter *N, SmallVectorImpl<uint64_t> &Record,
    unsigned &Abbrev) {
  Fields F{Record, VE};
  // The tag is written here and not for type parameters, because value parameter nodes exist under
  // more than one tag.
  F << N->isDistinct() << N->getTag();
  F.ref(N->getRawName()).ref(N->getType()) << N->isDefault();
  F.ref(N->getValue());
  EMIT(METADATA_TEMPLATE_VALUE);
}

void AIRModuleBitcodeWriter::writeDIGlobalVariable(
    const DIGlobalVariable *N, SmallVectorImpl<uint64_t> &Record,
    unsigned &Abbrev) {
  Fields F{Record, VE};
  // Layout version 2 above the distinct bit, as in writeDISubrange: 4 or 5.
  F << (uint64_t(N->isDistinct()) | 2 << 1);
  F.ref(N->getScope()).ref(N->getRawName()).ref(N->getRawLinkageName());
  F.ref(N->getFile()) << N->getLine();
  F.ref(N->getType()) << N->isLocalToUnit() << N->isDefinition();
  F.ref(N->getStaticDataMemberDeclaration()).ref(N->getTemplateParams());
  F << N->getAlignInBits();
  F.ref(N->getAnnotations().get());
  EMIT(METADATA_GLOBAL_VAR);
}

void AIRModuleBitcodeWriter::writeDILocalVariable(
    const DILocalVariable *N, SmallVectorImpl<uint64_t> &Record,
    unsigned &Abbrev) {
  const uint64_t HasAlignmentFlag = 1 << 1;
  Fields F{Record, VE};
  // The flag is set even when the alignment is 0, since the alignment field is written for every
  // variable: the result is 2 or 3.
  F << (uint64_t(N->isDistinct()) | HasAlignmentFlag);
  F.ref(N->getScope()).ref(N->getRawName()).ref(N->getFile()) << N->getLine();
  F.ref(N->getType()) << N->getArg() << N->getFlags() << N->getAlignInBits();
  F.ref(N->getAnnotations().get());
  EMIT(METADATA_LOCAL_VAR);
}

void AIRModuleBitcodeWriter::writeDILabel(const DILabel *N,
                                          SmallVectorImpl<uint64_t> &Record,
                                          unsigned &Abbrev) {
  Fields F{Record, VE};
  F << (uint64_t(N->isDistinct()) | uint64_t(N->isArtificial()) << 1);
  F.ref(N->getScope()).ref(N->getRawName()).ref(N->getFile());
  F << N->getLine() << N->getColumn();
  std::optional<unsigned> CoroSuspendIdx = N->getCoroSuspendIdx();
  // Suspend index 0 is valid, so a missing index is written as all ones instead of 0.
  F << (CoroSuspendIdx ? *CoroSuspendIdx : ~uint64_t(0));
  EMIT(METADATA_LABEL);
}

void AIRModuleBitcodeWriter::writeDIExpression(const DIExpression *N,
                                               SmallVectorImpl<uint64_t> &Record,
                                               unsigned &Abbrev) {
  // Version 3 above the distinct bit gives 6 or 7; an empty uniqued expression is the single field
  // 6.
  Record.push_back(uint64_t(N->isDistinct()) | 3 << 1);
  // The elements are operation codes and their arguments, plain numbers that must not go through
  // ref.
  Record.append(N->elements_begin(), N->elements_end());
  EMIT(METADATA_EXPRESSION);
}

void AIRModuleBitcodeWriter::writeDIGlobalVariableExpression(
    const DIGlobalVariableExpression *N, SmallVectorImpl<uint64_t> &Record,
    unsigned &Abbrev) {
  Fields F{Record, VE};
  F << N->isDistinct();
  // Pairs a variable with an expression, so that several expressions can describe pieces of one
  // variable.
  F.ref(N->getVariable()).ref(N->getExpression());
  EMIT(METADATA_GLOBAL_VAR_EXPR);
}

void AIRModuleBitcodeWriter::writeDIObjCProperty(
    const DIObjCProperty *N, SmallVectorImpl<uint64_t> &Record,
    unsigned &Abbrev) {
  Fields F{Record, VE};
  F << N->isDistinct();
  F.ref(N->getRawName()).ref(N->getFile()) << N->getLine();
  F.ref(N->getRawSetterName()).ref(N->getRawGetterName());
  F << N->getAttributes();
  F.ref(N->getType());
  EMIT(METADATA_OBJC_PROPERTY);
}

void AIRModuleBitcodeWriter::writeDIImportedEntity(
    const DIImportedEntity *N, SmallVectorImpl<uint64_t> &Record,
    unsigned &Abbrev) {
  Fields F{Record, VE};
  F << N->isDistinct() << N->getTag();
  F.ref(N->getScope()).ref(N->getEntity()) << N->getLine();
  // The elements are the last field, written as 0 when the entity has none.
  F.ref(N->getRawName()).ref(N->getRawFile()).ref(N->getElements().get());
  EMIT(METADATA_IMPORTED_ENTITY);
}

#undef EMIT

} // namespace V::ZADO
