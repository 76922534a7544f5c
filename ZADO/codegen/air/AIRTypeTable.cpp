//===- AIRTypeTable.cpp - AIR type table and attribute tables ------------===//
//
// The type table is where AIR differs most from LLVM bitcode: every pointer
// is written with its pointee, opaque ones as pointers to `{}`. The
// attribute group table leaves out the attribute kinds AIR does not know.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/air/AIREncoding.h"
#include "ZADO/codegen/air/AIRModuleWriter.h"

#include "llvm/Bitcode/LLVMBitCodes.h"
#include "llvm/IR/ConstantRange.h"
#include "llvm/IR/DerivedTypes.h"
#include "llvm/IR/Module.h"
#include "llvm/IR/TypedPointerType.h"

using namespace llvm;

namespace V::ZADO {

// Writes three blocks of the module: the type table, the attribute groups, and the attribute
// lists, which name those groups by number. Entries and numbers come from the enumerator VE. Types
// and lists are written in its order and are known by their position, while a group record carries
// its number. Each method gathers one record in a vector, emits it and clears the vector for the
// next. The types must have been numbered before the type table is written, because its entry
// count and index width are fixed at the start.
void AIRModuleBitcodeWriter::writeTypeTable() {
  const AIRValueEnumerator::TypeList &TypeList = VE.getTypes();
  Stream.EnterSubblock(bitc::TYPE_BLOCK_ID_NEW, 4);
  SmallVector<uint64_t, 64> TypeVals;
  // The abbreviations below that hold type indices use this width, so an index must fit in it.
  // Five types give 3 bits, enough for the indices 0 to 4.
  uint64_t NumBits = VE.computeBitsRequiredForTypeIndices();
  using Op = BitCodeAbbrevOp;
  // An abbreviation defined here belongs to the type block and ends with it, so the returned ids
  // mean nothing in another block.
  auto Define = [&](std::initializer_list<Op> Ops) {
    auto Abbv = std::make_shared<BitCodeAbbrev>();
    for (const Op &O : Ops)
      Abbv->Add(O);
    return Stream.EmitAbbrev(std::move(Abbv));
  };
  // The address space is the literal 0, which takes no bits in the record, so this abbreviation
  // fits only pointers in address space 0.
  unsigned PtrAbbrev =
      Define({Op(bitc::TYPE_CODE_POINTER), Op(Op::Fixed, NumBits), Op(0)});
  unsigned FunctionAbbrev = Define({Op(bitc::TYPE_CODE_FUNCTION),
                                    Op(Op::Fixed, 1), Op(Op::Array),
                                    Op(Op::Fixed, NumBits)});
  unsigned StructAnonAbbrev = Define({Op(bitc::TYPE_CODE_STRUCT_ANON),
                                      Op(Op::Fixed, 1), Op(Op::Array),
                                      Op(Op::Fixed, NumBits)});
  // Char6 covers letters, digits, the dot and the underscore; a name with another character cannot
  // be encoded with it.
  unsigned StructNameAbbrev =
      Define({Op(bitc::TYPE_CODE_STRUCT_NAME), Op(Op::Array), Op(Op::Char6)});
  unsigned StructNamedAbbrev = Define({Op(bitc::TYPE_CODE_STRUCT_NAMED),
                                       Op(Op::Fixed, 1), Op(Op::Array),
                                       Op(Op::Fixed, NumBits)});
  // The element count is variable in width, with 7 value bits in each 8-bit chunk: a count of 300
  // takes two chunks.
  unsigned ArrayAbbrev = Define({Op(bitc::TYPE_CODE_ARRAY), Op(Op::VBR, 8),
                                 Op(Op::Fixed, NumBits)});

  // The count comes first so that a reader can size its table before entries refer to each other
  // by index.
  TypeVals.push_back(TypeList.size());
  Stream.EmitRecord(bitc::TYPE_CODE_NUMENTRY, TypeVals);
  TypeVals.clear();

  // The enumerator's constructor numbers `{}` before anything else, so this lookup finds an entry
  // and yields 0.
  unsigned EmptyStruct =
      VE.getTypeID(StructType::get(M.getContext(), {}, /*isPacked=*/false));
  for (Type *T : TypeList) {
    // Zero selects an unabbreviated record, which a type gets unless its case below picks an
    // abbreviation.
    unsigned AbbrevToUse = 0;
    unsigned Code = 0;
    switch (T->getTypeID()) {
    case Type::VoidTyID: Code = bitc::TYPE_CODE_VOID; break;
    case Type::HalfTyID: Code = bitc::TYPE_CODE_HALF; break;
    case Type::BFloatTyID: Code = bitc::TYPE_CODE_BFLOAT; break;
    case Type::FloatTyID: Code = bitc::TYPE_CODE_FLOAT; break;
    case Type::DoubleTyID: Code = bitc::TYPE_CODE_DOUBLE; break;
    case Type::X86_FP80TyID: Code = bitc::TYPE_CODE_X86_FP80; break;
    case Type::FP128TyID: Code = bitc::TYPE_CODE_FP128; break;
    case Type::PPC_FP128TyID: Code = bitc::TYPE_CODE_PPC_FP128; break;
    case Type::LabelTyID: Code = bitc::TYPE_CODE_LABEL; break;
    case Type::MetadataTyID: Code = bitc::TYPE_CODE_METADATA; break;
    case Type::X86_AMXTyID: Code = bitc::TYPE_CODE_X86_AMX; break;
    case Type::TokenTyID: Code = bitc::TYPE_CODE_TOKEN; break;
    case Type::IntegerTyID:
      Code = bitc::TYPE_CODE_INTEGER;
      TypeVals.push_back(cast<IntegerType>(T)->getBitWidth());
      break;
    case Type::PointerTyID:
    case Type::TypedPointerTyID: {
      // An opaque pointer points to `{}`.
      unsigned AS;
      unsigned Pointee = EmptyStruct;
      if (auto *TP = dyn_cast<TypedPointerType>(T)) {
        AS = TP->getAddressSpace();
        Pointee = VE.getTypeID(TP->getElementType());
      } else {
        AS = cast<PointerType>(T)->getAddressSpace();
      }
      Code = bitc::TYPE_CODE_POINTER;
      TypeVals.push_back(Pointee);
      TypeVals.push_back(AS);
      // Another address space would not match the literal in the abbreviation. A pointer to type 5
      // in address space 1 goes out unabbreviated as [5, 1].
      if (AS == 0)
        AbbrevToUse = PtrAbbrev;
      break;
    }
    case Type::FunctionTyID: {
      auto *FT = cast<FunctionType>(T);
      Code = bitc::TYPE_CODE_FUNCTION;
      TypeVals.push_back(FT->isVarArg());
      // The return type leads the array and the parameters follow. With float as type 3 and i32 as
      // type 2, `float (i32, i32)` becomes [0, 3, 2, 2].
      TypeVals.push_back(VE.getTypeID(FT->getReturnType()));
      for (Type *Param : FT->params())
        TypeVals.push_back(VE.getTypeID(Param));
      AbbrevToUse = FunctionAbbrev;
      break;
    }
    case Type::StructTyID: {
      auto *ST = cast<StructType>(T);
      TypeVals.push_back(ST->isPacked());
      for (Type *ET : ST->elements())
        TypeVals.push_back(VE.getTypeID(ET));
      if (ST->isLiteral()) {
        Code = bitc::TYPE_CODE_STRUCT_ANON;
        AbbrevToUse = StructAnonAbbrev;
      } else {
        if (ST->isOpaque()) {
          Code = bitc::TYPE_CODE_OPAQUE;
        } else {
          Code = bitc::TYPE_CODE_STRUCT_NAMED;
          AbbrevToUse = StructNamedAbbrev;
        }
        // The name has a record of its own and must come before the structure's record, because a
        // reader gives the last name it read to the next structure. The values already gathered in
        // TypeVals wait meanwhile.
        if (!ST->getName().empty())
          writeStringRecord(Stream, bitc::TYPE_CODE_STRUCT_NAME, ST->getName(),
                            StructNameAbbrev);
      }
      break;
    }
    case Type::ArrayTyID: {
      auto *AT = cast<ArrayType>(T);
      Code = bitc::TYPE_CODE_ARRAY;
      TypeVals.push_back(AT->getNumElements());
      TypeVals.push_back(VE.getTypeID(AT->getElementType()));
      AbbrevToUse = ArrayAbbrev;
      break;
    }
    case Type::FixedVectorTyID:
    case Type::ScalableVectorTyID: {
      auto *VT = cast<VectorType>(T);
      Code = bitc::TYPE_CODE_VECTOR;
      TypeVals.push_back(VT->getElementCount().getKnownMinValue());
      TypeVals.push_back(VE.getTypeID(VT->getElementType()));
      // The third value is present only for scalable vectors. With float as type 3, `<4 x float>`
      // gives [4, 3] and `<vscale x 4 x float>` gives [4, 3, 1].
      if (isa<ScalableVectorType>(VT))
        TypeVals.push_back(true);
      break;
    }
    case Type::TargetExtTyID: {
      auto *TET = cast<TargetExtType>(T);
      Code = bitc::TYPE_CODE_TARGET_TYPE;
      writeStringRecord(Stream, bitc::TYPE_CODE_STRUCT_NAME, TET->getName(),
                        StructNameAbbrev);
      // The number of type parameters tells a reader where the type indices end and the integers
      // begin: one type parameter with index 2 and the integer 7 give [1, 2, 7].
      TypeVals.push_back(TET->getNumTypeParameters());
      for (Type *Inner : TET->type_params())
        TypeVals.push_back(VE.getTypeID(Inner));
      llvm::append_range(TypeVals, TET->int_params());
      break;
    }
    default:
      break;
    }
    Stream.EmitRecord(Code, TypeVals, AbbrevToUse);
    TypeVals.clear();
  }
  Stream.ExitBlock();
}

void AIRModuleBitcodeWriter::writeAttributeGroupTable() {
  const auto &Groups = VE.getAttributeGroups();
  if (Groups.empty())
    return;
  Stream.EnterSubblock(bitc::PARAMATTR_GROUP_BLOCK_ID, 3);
  SmallVector<uint64_t, 64> Record;
  for (const AIRValueEnumerator::IndexAndAttrSet &Pair : Groups) {
    Record.push_back(VE.getAttributeGroupID(Pair));
    // Index 0 is the return value, parameters start at 1 and the function itself has the index
    // with all bits set. The same attributes at two indices therefore form two groups.
    Record.push_back(Pair.first);
    for (Attribute Attr : Pair.second) {
      if (Attr.isStringAttribute()) {
        StringRef Kind = Attr.getKindAsString();
        StringRef Val = Attr.getValueAsString();
        // The tag says whether a value follows the key, and each string ends with a zero. Key "a"
        // with value "b" gives 4, 97, 0, 98, 0; without a value it gives 3, 97, 0.
        Record.push_back(Val.empty() ? 3 : 4);
        Record.append(Kind.begin(), Kind.end());
        Record.push_back(0);
        if (!Val.empty()) {
          Record.append(Val.begin(), Val.end());
          Record.push_back(0);
        }
        continue;
      }
      // This check stands before the first push for the attribute, so an attribute that is left
      // out leaves no half-written entry in the record.
      uint64_t Code = getAttrKindEncoding(Attr.getKindAsEnum());
      if (!Code)
        continue; // a kind AIR does not know
      if (Attr.isEnumAttribute()) {
        Record.push_back(0);
        Record.push_back(Code);
      } else if (Attr.isIntAttribute()) {
        Record.push_back(1);
        Record.push_back(Code);
        Record.push_back(Attr.getValueAsInt());
      } else if (Attr.isTypeAttribute()) {
        Type *Ty = Attr.getValueAsType();
        // Tag 6 promises a type index after the kind and tag 5 promises none, so the tag and the
        // push below must agree.
        Record.push_back(Ty ? 6 : 5);
        Record.push_back(Code);
        if (Ty)
          Record.push_back(VE.getTypeID(Ty));
      } else if (Attr.isConstantRangeAttribute()) {
        Record.push_back(7);
        Record.push_back(Code);
        emitConstantRange(Record, Attr.getValueAsConstantRange(),
                          /*EmitBitWidth=*/true);
      } else {
        ArrayRef<ConstantRange> Ranges = Attr.getValueAsConstantRangeList();
        Record.push_back(8);
        Record.push_back(Code);
        Record.push_back(Ranges.size());
        // The ranges share one bit width, written once and taken from the first range, so the list
        // must not be empty.
        Record.push_back(Ranges[0].getBitWidth());
        for (const ConstantRange &CR : Ranges)
          emitConstantRange(Record, CR, /*EmitBitWidth=*/false);
      }
    }
    // A group whose attributes were all left out has no record; the lists
    // still name its number.
    if (Record.size() > 2)
      Stream.EmitRecord(bitc::PARAMATTR_GRP_CODE_ENTRY, Record);
    Record.clear();
  }
  Stream.ExitBlock();
}

// Each list becomes one record of group numbers. The records carry no list number: the first one
// is list 1, as getAttributeListID counts, and 0 stands for no attributes. Skipping or reordering
// a record would therefore shift the lists after it.
void AIRModuleBitcodeWriter::writeAttributeTable() {
  const auto &Lists = VE.getAttributeLists();
  if (Lists.empty())
    return;
  Stream.EnterSubblock(bitc::PARAMATTR_BLOCK_ID, 3);
  SmallVector<uint64_t, 64> Record;
  for (const AttributeList &AL : Lists) {
    for (unsigned I : AL.indexes()) {
      AttributeSet AS = AL.getAttributes(I);
      if (AS.hasAttributes())
        Record.push_back(VE.getAttributeGroupID({I, AS}));
    }
    Stream.EmitRecord(bitc::PARAMATTR_CODE_ENTRY, Record);
    Record.clear();
  }
  Stream.ExitBlock();
}

} // namespace V::ZADO
