//===- TypeConverter.cpp - The program's types in the LLVM dialect --------===//
//
// Each conversion applies to one kind of type, so their order does not
// change results; all are added after the base converter's own and so are
// tried first. A type that cannot be converted gives a null type, which makes
// the asking pattern fail; the converter itself reports nothing.
//
//===----------------------------------------------------------------------===//

#include "ZADO/lowering/TypeConverter.h"

#include "ZADO/dialects/co/CODialect.h"
#include "ZADO/dialects/pop/POPDialect.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/lowering/LLVMLayout.h"

#include "mlir/Dialect/LLVMIR/LLVMTypes.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {

LowerToLLVMOptions makeOptions(TargetInfoAttr target) {
  MLIRContext *context = target.getContext();
  LowerToLLVMOptions options(context);
  // The string constructor of llvm::DataLayout aborts on a malformed string;
  // such a string keeps LLVM's default layout here, since every size the
  // lowering asks comes from the target's own parsed record anyway.
  llvm::Expected<llvm::DataLayout> layout =
      llvm::DataLayout::parse(target.getDataLayout().getLayoutString());
  if (layout)
    options.dataLayout = std::move(*layout);
  else
    llvm::consumeError(layout.takeError());
  options.overrideIndexBitwidth(
      static_cast<unsigned>(target.getEffectiveIndexBitWidth()));
  return options;
}

std::optional<Type> convertToEmptyStruct(Type type) {
  return LLVM::LLVMStructType::getLiteral(type.getContext(), {});
}

} // namespace

ZADOToLLVMTypeConverter::ZADOToLLVMTypeConverter(TargetInfoAttr targetInfo,
                                                 bool lifetimeMarkers)
    : LLVMTypeConverter(targetInfo.getContext(), makeOptions(targetInfo)),
      targetInfo(targetInfo), lifetimeMarkers(lifetimeMarkers) {
  MLIRContext *context = targetInfo.getContext();
  auto pointer = LLVM::LLVMPointerType::get(context);

  addConversion([](NoneType type) { return convertToEmptyStruct(type); });
  addConversion([](NeverType type) { return convertToEmptyStruct(type); });
  addConversion([this, pointer](StringType type) -> std::optional<Type> {
    return LLVM::LLVMStructType::getLiteral(type.getContext(),
                                            {pointer, getIndexType()});
  });
  addConversion([pointer](FuncType type) -> std::optional<Type> {
    if (type.hasFlag(FuncTypeFlags::Capturing))
      return LLVM::LLVMStructType::getLiteral(type.getContext(),
                                              {pointer, pointer});
    return Type(pointer);
  });
  addConversion([this](GeneratorType type) -> std::optional<Type> {
    if (!type.isFuncTypeGenerator())
      return std::nullopt;
    return convertType(type.getGeneratedType());
  });
  addConversion([](PointerType type) -> std::optional<Type> {
    std::optional<uint32_t> addressSpace = type.getConstantAddressSpace();
    if (!addressSpace)
      return Type();
    return LLVM::LLVMPointerType::get(type.getContext(), *addressSpace);
  });
  addConversion([this](POP::ArrayType type) -> std::optional<Type> {
    std::optional<int64_t> size = type.getConstantSize();
    Type element = convertType(type.getElementType());
    if (!size || *size < 0 || !element)
      return Type();
    return LLVM::LLVMArrayType::get(element, static_cast<uint64_t>(*size));
  });
  addConversion(
      [this](StructType type) -> std::optional<Type> { return convertStruct(type); });
  addConversion([this](SIMDType type) -> std::optional<Type> {
    std::optional<int64_t> size = type.getConstantSize();
    std::optional<uint8_t> dtype = type.getConstantDType();
    if (!size || !dtype || *size < 1)
      return Type();
    Type element =
        convertDTypeToLLVMType(type.getContext(), *dtype, getIndexTypeBitwidth());
    if (!element)
      return Type();
    if (*size == 1)
      return element;
    return VectorType::get({*size}, element);
  });
  addConversion([](DTypeType type) -> std::optional<Type> {
    return IntegerType::get(type.getContext(), 8);
  });
  addConversion([this](POP::UnionType type) -> std::optional<Type> {
    MLIRContext *context = type.getContext();
    Type empty = LLVM::LLVMStructType::getLiteral(context, {});
    SmallVector<Type> members = type.getElementTypes();
    uint64_t unionSize = 0;
    ABIAlignment representative{0, Type()};
    for (Type member : members) {
      Type converted = convertType(member);
      if (!converted)
        return Type();
      std::optional<ABIAlignment> align =
          getTypeABIAlignment(this->targetInfo, converted);
      std::optional<uint64_t> bytes =
          getTypeSizeInBytes(this->targetInfo, converted);
      if (!align || !bytes)
        return Type();
      uint64_t slot = llvm::alignTo(*bytes, align->bytes);
      unionSize = std::max(unionSize, slot);
      // The most aligned carrier represents the union, a later one winning a
      // tie; a member without carrier (an empty struct) represents nothing.
      if (align->carrier && align->bytes >= representative.bytes)
        representative = *align;
    }
    if (unionSize == 0)
      return empty;
    if (!representative.carrier)
      return Type();
    std::optional<uint64_t> carrierBytes =
        getTypeSizeInBytes(this->targetInfo, representative.carrier);
    if (!carrierBytes || *carrierBytes > unionSize)
      return Type();
    SmallVector<Type, 2> body{representative.carrier};
    if (uint64_t padding = unionSize - *carrierBytes)
      body.push_back(
          LLVM::LLVMArrayType::get(IntegerType::get(context, 8), padding));
    return LLVM::LLVMStructType::getLiteral(context, body);
  });
  addConversion([pointer](CO::CoroutineType) -> std::optional<Type> {
    return Type(pointer);
  });
}

ZADOToLLVMTypeConverter::~ZADOToLLVMTypeConverter() = default;

Type ZADOToLLVMTypeConverter::convertStruct(StructType type) const {
  std::optional<SmallVector<Type>> fields = type.getElementTypes();
  if (!fields)
    return {};
  MLIRContext *context = type.getContext();
  SmallVector<Type> elements;
  SmallVector<std::pair<unsigned, unsigned>> positions;
  uint64_t offset = 0;
  for (auto [index, field] : llvm::enumerate(*fields)) {
    Type converted = convertType(field);
    if (!converted)
      return {};
    TypeLayout fieldLayout = getTypeLayout(targetInfo, field);
    std::optional<uint64_t> align = fieldLayout.alignment;
    std::optional<uint64_t> size = getAllocSize(fieldLayout);
    std::optional<ABIAlignment> llvmAlign =
        getTypeABIAlignment(targetInfo, converted);
    if (!align || !size || !llvmAlign || *align == 0)
      return {};
    uint64_t fieldOffset = llvm::alignTo(offset, *align);
    // The LLVM layout would put the field earlier than the ZADO layout does:
    // bytes of padding keep them at the same offset.
    if (llvm::alignTo(offset, llvmAlign->bytes) < fieldOffset)
      elements.push_back(LLVM::LLVMArrayType::get(IntegerType::get(context, 8),
                                                  fieldOffset - offset));
    positions.emplace_back(index, elements.size());
    elements.push_back(converted);
    offset = fieldOffset + *size;
  }
  // Recorded only once the whole struct converted; the first entry stays.
  for (auto [field, element] : positions)
    fieldIndexMap.try_emplace({type, field}, element);
  return LLVM::LLVMStructType::getLiteral(context, elements);
}

unsigned ZADOToLLVMTypeConverter::getLLVMFieldIndex(StructType type,
                                                    unsigned field) const {
  std::optional<unsigned> index = findLLVMFieldIndex(type, field);
  assert(index && "field of a struct that does not convert");
  return *index;
}

std::optional<unsigned>
ZADOToLLVMTypeConverter::findLLVMFieldIndex(StructType type,
                                            unsigned field) const {
  auto it = fieldIndexMap.find({type, field});
  if (it == fieldIndexMap.end()) {
    (void)convertType(type);
    it = fieldIndexMap.find({type, field});
  }
  if (it == fieldIndexMap.end())
    return std::nullopt;
  return it->second;
}

IntegerAttr
ZADOToLLVMTypeConverter::getLoweredIndexAttr(IntegerAttr value) const {
  IntegerAttr &lowered = loweredIndexAttrs[value];
  if (!lowered) {
    unsigned width = getIndexTypeBitwidth();
    lowered = IntegerAttr::get(IntegerType::get(value.getContext(), width),
                               value.getValue().sextOrTrunc(width));
  }
  return lowered;
}
