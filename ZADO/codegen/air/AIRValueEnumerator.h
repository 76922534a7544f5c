//===- AIRValueEnumerator.h - Numbering of a module for AIR -----*- C++ -*-===//
//
// Before a module is written as AIR, every type, value, constant, metadata
// item, attribute group and list, comdat, block and instruction gets the
// number under which the bitcode refers to it. The numbering is that of
// LLVM's own bitcode writer, with what typed pointers need: the empty
// literal structure `{}` is type 0 (every opaque pointer is written as a
// pointer to it), and the typed pointer types the writer hands over take
// the numbers after all others.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_CODEGEN_AIR_AIRVALUEENUMERATOR_H
#define ZADO_CODEGEN_AIR_AIRVALUEENUMERATOR_H

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/UniqueVector.h"
#include "llvm/IR/Attributes.h"

#include <utility>
#include <vector>

namespace llvm {
class BasicBlock;
class CallBase;
class Comdat;
class DIArgList;
class Function;
class Instruction;
class LocalAsMetadata;
class MDNode;
class Metadata;
class Module;
class Type;
class Value;
} // namespace llvm

namespace V::ZADO {

class AIRValueEnumerator {
public:
  using TypeList = std::vector<llvm::Type *>;
  using ValueList = std::vector<std::pair<const llvm::Value *, unsigned>>;
  using IndexAndAttrSet = std::pair<unsigned, llvm::AttributeSet>;

  AIRValueEnumerator(const llvm::Module &M, bool ShouldPreserveUseListOrder);

  /// Numbers \p T after the types it is built from, unless it has a number.
  void EnumerateType(llvm::Type *T);

  unsigned getTypeID(llvm::Type *T) const;
  /// The type under which the writer records \p V: its own.
  llvm::Type *lookupValueType(const llvm::Value *V) const;
  unsigned getValueID(const llvm::Value *V) const;
  bool hasValueID(const llvm::Value *V) const { return ValueMap.count(V); }
  unsigned getMetadataID(const llvm::Metadata *MD) const;
  /// 1-based metadata number, 0 for none.
  unsigned getMetadataOrNullID(const llvm::Metadata *MD) const {
    return MetadataMap.lookup(MD).ID;
  }
  unsigned getAttributeListID(llvm::AttributeList PAL) const;
  unsigned getAttributeGroupID(IndexAndAttrSet Group) const;
  unsigned getComdatID(const llvm::Comdat *C) const;
  unsigned getGlobalBasicBlockID(const llvm::BasicBlock *BB) const;
  void setInstructionID(const llvm::Instruction *I);
  unsigned getInstructionID(const llvm::Instruction *I) const;

  unsigned computeBitsRequiredForTypeIndices() const;

  void incorporateFunction(const llvm::Function &F);
  void purgeFunction();

  const TypeList &getTypes() const { return Types; }
  const ValueList &getValues() const { return Values; }
  const std::vector<const llvm::BasicBlock *> &getBasicBlocks() const {
    return BasicBlocks;
  }
  void getFunctionConstantRange(unsigned &Start, unsigned &End) const {
    Start = FirstFuncConstantID;
    End = FirstInstID;
  }
  bool hasMDs() const { return NumModuleMDs < MDs.size(); }
  llvm::ArrayRef<const llvm::Metadata *> getMDStrings() const {
    return llvm::ArrayRef(MDs).slice(NumModuleMDs, NumMDStrings);
  }
  llvm::ArrayRef<const llvm::Metadata *> getNonMDStrings() const {
    return llvm::ArrayRef(MDs).slice(NumModuleMDs).slice(NumMDStrings);
  }
  const std::vector<IndexAndAttrSet> &getAttributeGroups() const {
    return AttributeGroups;
  }
  const std::vector<llvm::AttributeList> &getAttributeLists() const {
    return AttributeLists;
  }
  const llvm::UniqueVector<const llvm::Comdat *> &getComdats() const {
    return Comdats;
  }
  bool shouldPreserveUseListOrder() const { return ShouldPreserveUseListOrder; }

private:
  struct MDIndex {
    unsigned F = 0;  ///< Function tag; 0 for module level.
    unsigned ID = 0; ///< 1-based number; 0 until assigned.
    MDIndex() = default;
    explicit MDIndex(unsigned F) : F(F) {}
    bool hasDifferentFunction(unsigned NewF) const { return F && F != NewF; }
    const llvm::Metadata *get(llvm::ArrayRef<const llvm::Metadata *> MDs) const {
      return MDs[ID - 1];
    }
  };
  struct MDRange {
    unsigned First = 0, Last = 0, NumStrings = 0;
  };
  using MetadataMapType = llvm::DenseMap<const llvm::Metadata *, MDIndex>;

  void EnumerateValue(const llvm::Value *V);
  void EnumerateOperandType(const llvm::Value *V);
  void EnumerateAttributes(llvm::AttributeList PAL);
  void EnumerateMetadata(unsigned F, const llvm::Metadata *MD);
  void EnumerateMetadata(const llvm::Function *F, const llvm::Metadata *MD);
  const llvm::MDNode *enumerateMetadataImpl(unsigned F,
                                            const llvm::Metadata *MD);
  void dropFunctionFromMetadata(MetadataMapType::value_type &FirstMD);
  void EnumerateFunctionLocalMetadata(unsigned F,
                                      const llvm::LocalAsMetadata *Local);
  void EnumerateFunctionLocalListMetadata(unsigned F,
                                          const llvm::DIArgList *ArgList);
  void OptimizeConstants(unsigned CstStart, unsigned CstEnd);
  void organizeMetadata();
  void incorporateFunctionMetadata(const llvm::Function &F);
  unsigned getMetadataFunctionID(const llvm::Function *F) const;

  llvm::DenseMap<llvm::Type *, unsigned> TypeMap;
  TypeList Types;
  llvm::DenseMap<const llvm::Value *, unsigned> ValueMap;
  ValueList Values;
  llvm::UniqueVector<const llvm::Comdat *> Comdats;
  std::vector<const llvm::Metadata *> MDs;
  std::vector<const llvm::Metadata *> FunctionMDs;
  MetadataMapType MetadataMap;
  llvm::SmallDenseMap<unsigned, MDRange, 1> FunctionMDInfo;
  bool ShouldPreserveUseListOrder;
  llvm::DenseMap<IndexAndAttrSet, unsigned> AttributeGroupMap;
  std::vector<IndexAndAttrSet> AttributeGroups;
  llvm::DenseMap<llvm::AttributeList, unsigned> AttributeListMap;
  std::vector<llvm::AttributeList> AttributeLists;
  mutable llvm::DenseMap<const llvm::BasicBlock *, unsigned> GlobalBasicBlockIDs;
  llvm::DenseMap<const llvm::Instruction *, unsigned> InstructionMap;
  unsigned InstructionCount = 0;
  std::vector<const llvm::BasicBlock *> BasicBlocks;
  unsigned NumModuleValues = 0;
  unsigned NumModuleMDs = 0;
  unsigned NumMDStrings = 0;
  unsigned FirstFuncConstantID = 0;
  unsigned FirstInstID = 0;
};

} // namespace V::ZADO

#endif // ZADO_CODEGEN_AIR_AIRVALUEENUMERATOR_H
