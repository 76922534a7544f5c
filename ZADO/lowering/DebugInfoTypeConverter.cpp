//===- DebugInfoTypeConverter.cpp - Debug-info types of zado types --------===//
//
// Rules are tried from the last added to the first, so the program's own
// type kinds answer before the LLVM type converter's rule and the debuginfo
// dialect's generic ones. Element types are named the way debuggers of the
// target expect: NVPTX debuggers know the CUDA names of C types.
//
//===----------------------------------------------------------------------===//

#include "ZADO/lowering/DebugInfoTypeConverter.h"

#include "ZADO/dialects/co/CODialect.h"
#include "ZADO/dialects/debuginfo/DebugInfoTypeConversion.h"
#include "ZADO/dialects/pop/POPDialect.h"
#include "ZADO/dialects/zado/ZADODeclOps.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/interfaces/DataLayoutInterface.h"
#include "ZADO/lowering/TypeConverter.h"
#include "ZADO/support/ir/DType.h"

#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/APFloat.h"
#include "llvm/Support/MathExtras.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;
using namespace V::DebugInfo;

namespace {

/// The printed form of a type, as names of debug-info types use it.
std::string printType(Type type) {
  std::string text;
  llvm::raw_string_ostream os(text);
  type.print(os);
  return text;
}

/// Alignment and size in bits of a scalar of \p width bits: aligned to its
/// byte count rounded up to a power of two, but never beyond its width.
std::pair<uint64_t, uint32_t> getCappedLayout(uint64_t width) {
  // The rounded byte count is never smaller than the width, so the minimum picks the width itself:
  // 32 bits gives 4 bytes, min(32, 32), hence {32, 32}, and 1 bit gives min(1, 8), hence {1, 1}.
  uint64_t align = std::min<uint64_t>(
      width, 8 * llvm::PowerOf2Ceil(llvm::divideCeil(width, 8)));
  // A zero width rounds to a zero alignment, which alignTo cannot take, so it answers before the
  // call with an empty size and byte alignment.
  if (align == 0)
    return {0, 8};
  return {llvm::alignTo(width, align), static_cast<uint32_t>(align)};
}

/// The name of a DType in debug information.
std::string getDTypeName(DType dtype, int64_t width, bool nvptx) {
  // Only this block reads width. A type it does not match, such as a 128-bit integer, falls
  // through to the zado.dtype names, while a signed 32-bit one becomes "int32_t".
  if (nvptx) {
    if (dtype.code == DType::Bool)
      return "bool";
    if (dtype.code == DType::Address)
      return "void *";
    if (dtype.isInteger() && width >= 8 && width <= 64)
      return (dtype.isSignedInteger() ? "int" : "uint") +
             std::to_string(width) + "_t";
    if (getDTypeFloatSemantics(dtype) && (width == 32 || width == 64))
      return width == 32 ? "float" : "double";
  }
  switch (dtype.code) {
  case DType::Address:
    return "zado.dtype.address";
  case DType::Index:
    return "zado.dtype.index";
  case DType::UIndex:
    return "zado.dtype.uindex";
  default:
    return "zado.dtype." + stringifyDType(dtype);
  }
}

} // namespace

ZADODebugInfoTypeConverter::ZADODebugInfoTypeConverter(
    const ZADOToLLVMTypeConverter &converter, SymbolTable &symbols,
    TargetInfoAttr target)
    : converter(converter), symbols(symbols), target(target) {
  // Registration order sets the priority here: the generic rules go in first and the zado rules
  // last, so moving addZADORules up would let the other two answer for types it means to handle.
  populateDITypeReplacer<CyclicAttrTypeReplacer>(*this);
  addTypeConverterRule<CyclicAttrTypeReplacer>(*this, converter);
  addZADORules();
}

// The rules call back into this for element, field and parameter types, so nested types run
// through the whole rule set. A null result means some part has no debug-info type, and callers
// must test for it or pass it on.
DIType ZADODebugInfoTypeConverter::convert(Type type) {
  return replaceDIType<CyclicAttrTypeReplacer>(*this, type);
}

DIType ZADODebugInfoTypeConverter::pointerTo(DIType pointee,
                                             std::optional<unsigned> addressSpace) {
  // Passing null through lets rules write pointerTo(convert(...)) without a check of their own.
  if (!pointee)
    return {};
  // Size and alignment are both the pointer width of address space 0; addressSpace is only
  // recorded on the resulting type.
  unsigned bits = converter.getPointerBitwidth(0);
  return DIPointerType::get(pointee, bits, bits, addressSpace);
}

// Cases are tried from special to general: NVPTX's struct-like floats, then the codes with fixed
// handling, then integers by width, and last floats by their semantics. A code that reaches the
// end without float semantics yields null.
DIType ZADODebugInfoTypeConverter::getDTypeBasicType(uint8_t code) {
  MLIRContext *context = target.getContext();
  DType dtype(code);
  bool nvptx = target.getTriple().isNVPTX();
  if (nvptx) {
    StringRef cudaName;
    unsigned width = 0;
    // An empty cudaName after the switch means the code has no CUDA struct and takes the common
    // path below, as a 32-bit float does to become the basic type "float".
    switch (code) {
    case DType::F8E4M3FN:
      cudaName = "__nv_fp8_e4m3", width = 8;
      break;
    case DType::F8E5M2:
      cudaName = "__nv_fp8_e5m2", width = 8;
      break;
    case DType::F16:
      cudaName = "__half", width = 16;
      break;
    case DType::BF16:
      cudaName = "__nv_bfloat16", width = 16;
      break;
    default:
      break;
    }
    if (!cudaName.empty()) {
      // CUDA's own structs of these types hold their bits in one member.
      auto [size, align] = getCappedLayout(width);
      auto bits = DIBasicType::getUnsigned(
          context, "uint" + std::to_string(width) + "_t", size, align);
      return DIStructType::get(StringAttr::get(context, cudaName),
                               {DIMemberType::get("__x", bits)});
    }
  }

  unsigned indexWidth = converter.getIndexTypeBitwidth();
  switch (code) {
  case DType::Invalid:
    return DIUnspecifiedType::get(context, getDTypeName(dtype, 0, nvptx));
  case DType::Bool:
    return DIBasicType::getBool(context, getDTypeName(dtype, 8, nvptx), 8, 8);
  // An address is described as an unsigned integer of index width, not as a DIPointerType, even
  // where its NVPTX name reads "void *".
  case DType::Address:
  case DType::UIndex:
  case DType::Index: {
    auto [size, align] = getCappedLayout(indexWidth);
    std::string name = getDTypeName(dtype, indexWidth, nvptx);
    return code == DType::Index
               ? DIBasicType::getSigned(context, name, size, align)
               : DIBasicType::getUnsigned(context, name, size, align);
  }
  default:
    break;
  }
  if (dtype.isInteger()) {
    uint64_t width = getDTypeBitWidth(dtype);
    // Integers do not use getCappedLayout, because narrow ones occupy a whole byte and wide ones
    // stop at 64-bit alignment: 4 bits gives size 8 and align 8, 128 bits gives size 128 and align
    // 64. The name is still built from the true width.
    uint64_t size = width, align = width;
    // Width 1 has to be tested before the range below 8, which would otherwise widen it to a byte.
    if (width == 1)
      size = align = 1;
    else if (width < 8)
      size = align = 8;
    else if (width >= 128)
      align = 64;
    std::string name = getDTypeName(dtype, width, nvptx);
    return dtype.isSignedInteger()
               ? DIBasicType::getSigned(context, name, size, align)
               : DIBasicType::getUnsigned(context, name, size, align);
  }
  const llvm::fltSemantics *semantics = getDTypeFloatSemantics(dtype);
  if (!semantics)
    return {};
  uint64_t width = llvm::APFloat::semanticsSizeInBits(*semantics);
  auto [size, align] = getCappedLayout(width);
  return DIBasicType::getFloat(context, getDTypeName(dtype, width, nvptx), size,
                               align);
}

void ZADODebugInfoTypeConverter::addZADORules() {
  using Result = std::optional<std::pair<Type, WalkResult>>;
  // The result counts as handled even when the type is null, so no earlier rule is tried and the
  // replacement fails; an empty optional would instead pass the type on. Advancing lets the
  // replacer go on into the new type's sub-elements.
  auto done = [](DIType type) -> Result {
    return std::make_pair(Type(type), WalkResult::advance());
  };
  MLIRContext *context = target.getContext();

  addReplacement([this, done](DITargetIndependentPointerType type) {
    return done(pointerTo(convert(type.getElementType())));
  });
  addReplacement([this, done](GeneratorType type) {
    return done(convert(type.getGeneratedType()));
  });
  addReplacement([this, done, context](IndexType) {
    auto [size, align] = getCappedLayout(converter.getIndexTypeBitwidth());
    return done(DIBasicType::getSigned(context, "index", size, align));
  });
  addReplacement([done, context](ParamType) {
    return done(DIUnspecifiedType::get(context, "unknown"));
  });
  addReplacement([this, done, context](StringType) {
    DIType data = pointerTo(getDTypeBasicType(DType::SI8));
    // Going through the index rule keeps the size member as wide as every other index.
    DIType size = convert(IndexType::get(context));
    if (!data || !size)
      return done({});
    return done(DIStructType::get(
        StringAttr::get(context, "!zado.string"),
        {DIMemberType::get("data", data), DIMemberType::get("size", size)}));
  });
  addReplacement([this, done, context](FuncType type) {
    SmallVector<DIType> results, arguments;
    // emplace_back returns the stored element, so the test looks at the type just converted; one
    // inconvertible result or argument fails the whole function type.
    for (Type result : type.getFunctionType().getResults())
      if (!results.emplace_back(convert(result)))
        return done({});
    for (Type input : type.getFunctionType().getInputs())
      if (!arguments.emplace_back(convert(input)))
        return done({});
    return done(
        pointerTo(DISubroutineType::get(context, arguments, results)));
  });
  addReplacement([this, done, context](POP::UnionType type) {
    SmallVector<DIMemberType> members;
    uint64_t size = 0;
    for (auto [index, member] : llvm::enumerate(type.getElementTypes())) {
      DIType converted = convert(member);
      if (!converted)
        return done({});
      members.push_back(
          DIMemberType::get("v" + std::to_string(index), converted));
      // Members overlap, so the largest one sets the size: members of 8 and 64 bits give 64, and a
      // union without members gives 0.
      size = std::max(size, converted.getSizeInBits());
    }
    std::optional<uint64_t> align = getTypeAlignment(target, type);
    // Only the first alignment failure is kept, so later ones do not overwrite the message. A
    // named placeholder is returned rather than null, which lets the enclosing type still convert.
    if (!align) {
      if (!firstError)
        firstError = "failed to compute alignment for union type: " +
                     printType(type);
      return done(DIUnspecifiedType::get(context, "unresolved union"));
    }
    // getTypeAlignment answers in bytes and debug info counts bits, so 8 becomes 64.
    return done(DIVariantType::get(context, StringAttr::get(context, ""), size,
                                   static_cast<uint32_t>(*align * 8), members,
                                   DIMemberType()));
  });
  addReplacement([done, context](NoneType) {
    return done(DIStructType::get(StringAttr::get(context, "!zado.none"), {}));
  });
  addReplacement([this, done](POP::ArrayType type) {
    std::optional<int64_t> count = type.getConstantSize();
    DIType element = convert(type.getElementType());
    // The count must be known and not negative before the cast to unsigned, where -1 would turn
    // into a huge length. Zero is accepted here, unlike for SIMD types.
    if (!count || *count < 0 || !element)
      return done({});
    return done(DIArrayType::get(element, static_cast<uint64_t>(*count)));
  });
  addReplacement([this, done, context](CO::CoroutineType) {
    return done(pointerTo(
        DIStructType::get(StringAttr::get(context, "!co.routine"), {})));
  });
  // An address space that is not a constant is recorded as 0, whereas the target-independent
  // pointer above records none.
  addReplacement([this, done](PointerType type) {
    return done(pointerTo(convert(type.getElementType()),
                          type.getConstantAddressSpace().value_or(0)));
  });
  addReplacement([this, done, context](SIMDType type) {
    std::optional<int64_t> count = type.getConstantSize();
    if (!count || *count < 1)
      return done({});
    // A dtype that is still a parameter becomes an "unknown" element and keeps the vector, but a
    // constant dtype without a debug-info type fails it.
    std::optional<uint8_t> dtype = type.getConstantDType();
    DIType element = dtype ? getDTypeBasicType(*dtype)
                           : DIType(DIUnspecifiedType::get(context, "unknown"));
    if (!element)
      return done({});
    return done(DIVectorType::get(element, static_cast<uint64_t>(*count),
                                  StringAttr::get(context, printType(type))));
  });
  addReplacement([this, done, context](StructType type) {
    std::optional<SmallVector<Type>> fields = type.getElementTypes();
    // Unresolved fields give a named placeholder, while a known field that cannot be converted
    // fails the whole struct.
    if (!fields)
      return done(DIUnspecifiedType::get(
          context, printType(type) + " (unresolved)"));
    SmallVector<DIMemberType> members;
    for (auto [index, field] : llvm::enumerate(*fields)) {
      DIType converted = convert(field);
      if (!converted)
        return done({});
      members.push_back(
          DIMemberType::get("m" + std::to_string(index), converted));
    }
    return done(
        DIStructType::get(StringAttr::get(context, printType(type)), members));
  });
  addReplacement([this, done](StructInstanceType type) {
    SmallVector<DIMemberType> members;
    for (StructDefFieldAttr field : type.getFields()) {
      DIType converted =
          convert(TypeValueType::getFromParam(field.getTypeValue()));
      if (!converted)
        return done({});
      members.push_back(DIMemberType::get(field.getName(), converted));
    }
    return done(DIStructType::get(type.getName(), members));
  });
  addReplacement([this, done](TypeValueType type) {
    if (auto param = dyn_cast<TypeParamAttr>(type.getTypeValue()))
      return done(convert(param.getValue()));
    // lookup returns null for a symbol that is not in the table, hence the null-tolerant cast. The
    // instance's own type then goes through the struct instance rule, which is how a struct can
    // come back to itself.
    if (auto ref = dyn_cast<TypeInstanceRefAttr>(type.getTypeValue()))
      if (auto instance = dyn_cast_or_null<StructInstanceOp>(
              symbols.lookup(ref.getSymbol().getRootReference())))
        return done(convert(instance.getValueDomainType()));
    return done({});
  });
  // A struct instance met again inside itself (through a pointer) stands
  // as a struct of its name without members.
  addCycleBreaker([](StructInstanceType type) -> std::optional<Type> {
    // For a struct Node with a field pointing to Node, the outer Node keeps its members and the
    // pointer inside refers to an empty struct also named Node. Without a breaker the conversion
    // would recurse without end.
    return Type(DIStructType::get(type.getName(), {}));
  });
}
