//===- CABI.cpp - How values cross a C call boundary ----------------------===//
//
// The classifiers follow what C compilers emit for each target, as far as
// the LLVM back end needs it to place values where C code expects them:
//
// - x86-64: a struct of at most 16 bytes travels in one or two registers
//   chosen per eightbyte; a larger one, or one that no longer fits in the
//   registers the earlier arguments left, goes in memory (byval).
// - AArch64: a homogeneous float aggregate, and a composite of 9 to 16
//   bytes, travel as an LLVM array, which the back end places in
//   consecutive registers or entirely on the stack, never split between
//   the two; larger composites go through a pointer to a copy.
//
// A type the layout queries cannot measure is passed unchanged.
//
//===----------------------------------------------------------------------===//

#include "ZADO/lowering/CABI.h"

#include "ZADO/lowering/LLVMLayout.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/Builders.h"
#include "llvm/Support/CommandLine.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

static llvm::cl::opt<bool>
    skipCABICoercion("skip-c-abi-coercion", llvm::cl::Hidden,
                     llvm::cl::init(false),
                     llvm::cl::desc("Disable C ABI struct coercion (for debugging)"));

CABIInfo::~CABIInfo() = default;

SmallVector<CABIArgInfo> CABIInfo::classifyArguments(TypeRange types,
                                                     Location loc,
                                                     unsigned numFixed,
                                                     const CABIArgInfo &) const {
  SmallVector<CABIArgInfo> infos;
  for (auto [index, type] : llvm::enumerate(types))
    infos.push_back(classifyArgument(type, loc, index >= numFixed));
  return infos;
}

namespace {

CABIArgInfo direct() { return CABIArgInfo(); }

CABIArgInfo indirect(bool byVal) {
  CABIArgInfo info;
  info.kind = CABIArgKind::Indirect;
  info.indirect = true;
  info.byVal = byVal;
  return info;
}

CABIArgInfo viaSRet() {
  CABIArgInfo info;
  info.kind = CABIArgKind::Indirect;
  info.sret = true;
  return info;
}

CABIArgInfo coerced(CABIArgKind kind, Type first, Type second = Type()) {
  CABIArgInfo info;
  info.kind = kind;
  info.coerceType0 = first;
  info.coerceType1 = second;
  return info;
}

/// i8, i16, i32 (also for 0 and 3 bytes) or i64.
Type getIntegerTypeForSize(MLIRContext *context, uint64_t bytes) {
  unsigned width = bytes == 1 ? 8 : bytes == 2 ? 16 : bytes <= 4 ? 32 : 64;
  return IntegerType::get(context, width);
}

CABIArgInfo integerCoercion(MLIRContext *context, uint64_t bytes) {
  return coerced(CABIArgKind::Integer, getIntegerTypeForSize(context, bytes));
}

bool hasFloatElements(Type type) {
  if (auto vector = llvm::dyn_cast<VectorType>(type))
    return llvm::isa<FloatType>(vector.getElementType());
  return false;
}

/// The bit width shared by every float member of \p type (float elements
/// of vectors and arrays counting by their element), or 0 when the members
/// are not all floats of one width.
unsigned getHomogeneousFloatWidth(Type type) {
  if (auto floatType = llvm::dyn_cast<FloatType>(type))
    return floatType.getWidth();
  if (auto vector = llvm::dyn_cast<VectorType>(type))
    return getHomogeneousFloatWidth(vector.getElementType());
  if (auto array = llvm::dyn_cast<LLVM::LLVMArrayType>(type))
    return getHomogeneousFloatWidth(array.getElementType());
  auto structType = llvm::dyn_cast<LLVM::LLVMStructType>(type);
  if (!structType || structType.getBody().empty())
    return 0;
  unsigned width = 0;
  for (Type member : structType.getBody()) {
    unsigned memberWidth = getHomogeneousFloatWidth(member);
    if (memberWidth == 0 || (width != 0 && memberWidth != width))
      return 0;
    width = memberWidth;
  }
  return width;
}

/// A struct of one to four members, all floats of one width.
bool isHomogeneousFloatAggregate(LLVM::LLVMStructType type) {
  size_t members = type.getBody().size();
  return members >= 1 && members <= 4 && getHomogeneousFloatWidth(type) != 0;
}

//===----------------------------------------------------------------------===//
// Default
//===----------------------------------------------------------------------===//

class DefaultCABIInfo : public CABIInfo {
public:
  using CABIInfo::CABIInfo;
  CABIArgInfo classifyArgument(Type, Location, bool) const override {
    return direct();
  }
  CABIArgInfo classifyReturn(Type, Location) const override { return direct(); }
};

//===----------------------------------------------------------------------===//
// AArch64
//===----------------------------------------------------------------------===//

class AArch64CABIInfo : public CABIInfo {
public:
  AArch64CABIInfo(MLIRContext *context, TargetInfoAttr target,
                  bool isApplePlatform)
      : CABIInfo(context, target), isApplePlatform(isApplePlatform) {}

  CABIArgInfo classifyArgument(Type type, Location,
                               bool isVariadic) const override {
    if (llvm::isa<LLVM::LLVMArrayType>(type))
      return indirect(/*byVal=*/false);
    auto structType = llvm::dyn_cast<LLVM::LLVMStructType>(type);
    if (!structType)
      return direct();
    std::optional<uint64_t> size = getTypeSizeInBytes(target, type);
    if (!size)
      return direct();
    // Apple's variadic arguments all go on the stack, so an aggregate of
    // floats there is just bytes.
    if (!(isVariadic && isApplePlatform)) {
      auto [base, count] = getHomogeneousAggregate(structType);
      if (base)
        return coerced(CABIArgKind::Float, LLVM::LLVMArrayType::get(base, count));
    }
    if (*size > 16)
      return indirect(/*byVal=*/false);
    // A composite travels in whole 64-bit registers, in an aligned register
    // pair when it is 16-byte aligned. An array keeps the two halves
    // together: both in registers or both on the stack.
    if (*size > 8) {
      std::optional<ABIAlignment> align = getTypeABIAlignment(target, type);
      if (align && align->bytes >= 16)
        return coerced(CABIArgKind::Integer, IntegerType::get(context, 128));
      return coerced(CABIArgKind::Integer,
                     LLVM::LLVMArrayType::get(IntegerType::get(context, 64), 2));
    }
    return coerced(CABIArgKind::Integer, IntegerType::get(context, 64));
  }

  CABIArgInfo classifyReturn(Type type, Location) const override {
    auto structType = llvm::dyn_cast<LLVM::LLVMStructType>(type);
    if (!structType || getHomogeneousAggregate(structType).first)
      return direct();
    std::optional<uint64_t> size = getTypeSizeInBytes(target, type);
    if (!size)
      return direct();
    if (*size > 16)
      return viaSRet();
    if (*size > 8)
      return coerced(CABIArgKind::IntegerPair, IntegerType::get(context, 64),
                     getIntegerTypeForSize(context, *size - 8));
    return integerCoercion(context, *size);
  }

private:
  /// The member type and count of a homogeneous floating-point or short
  /// vector aggregate: one to four leaves, all of one float type or all of
  /// one 64- or 128-bit vector type. A null type otherwise.
  std::pair<Type, unsigned>
  getHomogeneousAggregate(LLVM::LLVMStructType type) const {
    SmallVector<Type, 4> leaves;
    if (!collectLeaves(type, leaves) || leaves.empty() || !llvm::all_equal(leaves))
      return {};
    Type base = leaves.front();
    if (llvm::isa<FloatType>(base) && !llvm::isa<Float80Type>(base))
      return {base, leaves.size()};
    if (llvm::isa<VectorType>(base)) {
      std::optional<uint64_t> bits = getTypeSizeInBits(target, base);
      if (bits && (*bits == 64 || *bits == 128))
        return {base, leaves.size()};
    }
    return {};
  }

  static bool collectLeaves(Type type, SmallVectorImpl<Type> &leaves) {
    if (auto structType = llvm::dyn_cast<LLVM::LLVMStructType>(type)) {
      for (Type member : structType.getBody())
        if (!collectLeaves(member, leaves))
          return false;
      return true;
    }
    if (auto array = llvm::dyn_cast<LLVM::LLVMArrayType>(type)) {
      if (array.getNumElements() > 4)
        return false;
      for (uint64_t i = 0; i < array.getNumElements(); ++i)
        if (!collectLeaves(array.getElementType(), leaves))
          return false;
      return true;
    }
    leaves.push_back(type);
    return leaves.size() <= 4;
  }

  bool isApplePlatform;
};

//===----------------------------------------------------------------------===//
// x86-64
//===----------------------------------------------------------------------===//

enum class EightbyteClass { None, Integer, SSE };

class X86_64CABIInfo : public CABIInfo {
public:
  using CABIInfo::CABIInfo;

  CABIArgInfo classifyArgument(Type type, Location,
                               bool) const override {
    if (llvm::isa<LLVM::LLVMArrayType>(type))
      return indirect(/*byVal=*/false);
    return classify(type, /*isResult=*/false);
  }

  CABIArgInfo classifyReturn(Type type, Location) const override {
    return classify(type, /*isResult=*/true);
  }

  /// Each argument takes registers of the six for integers and the eight
  /// for SSE values; an aggregate that needs more than are left goes in
  /// memory as a whole, as C compilers place it.
  SmallVector<CABIArgInfo> classifyArguments(TypeRange types, Location loc,
                                             unsigned numFixed,
                                             const CABIArgInfo &result) const override {
    SmallVector<CABIArgInfo> infos =
        CABIInfo::classifyArguments(types, loc, numFixed, result);
    unsigned freeInteger = result.sret ? 5 : 6;
    unsigned freeSSE = 8;
    for (auto [info, type] : llvm::zip(infos, types)) {
      auto [integer, sse] = getNeededRegisters(info, type);
      bool coercedAggregate =
          info.kind != CABIArgKind::Direct && info.kind != CABIArgKind::Indirect;
      if (coercedAggregate && (integer > freeInteger || sse > freeSSE)) {
        info = indirect(/*byVal=*/true);
        continue;
      }
      freeInteger -= std::min(freeInteger, integer);
      freeSSE -= std::min(freeSSE, sse);
    }
    return infos;
  }

private:
  CABIArgInfo classify(Type type, bool isResult) const {
    auto structType = llvm::dyn_cast<LLVM::LLVMStructType>(type);
    if (!structType)
      return direct();
    std::optional<uint64_t> size = getTypeSizeInBytes(target, type);
    if (!size)
      return direct();
    if (*size > 16)
      return isResult ? viaSRet() : indirect(/*byVal=*/true);
    if (*size > 8) {
      std::optional<EightbyteClass> low = classifyRange(structType, 0, 8);
      std::optional<EightbyteClass> high =
          classifyRange(structType, 8, *size - 8);
      if (!low || !high)
        return direct();
      MLIRContext *ctx = context;
      Type i64 = IntegerType::get(ctx, 64), f64 = Float64Type::get(ctx);
      Type highFloat = *size - 8 <= 4 ? Type(Float32Type::get(ctx)) : f64;
      Type highInteger = getIntegerTypeForSize(ctx, *size - 8);
      bool lowSSE = *low == EightbyteClass::SSE;
      bool highSSE = *high == EightbyteClass::SSE;
      if (!lowSSE && !highSSE)
        return coerced(CABIArgKind::IntegerPair, i64, highInteger);
      if (!lowSSE)
        return coerced(CABIArgKind::MixedPair, i64, highFloat);
      if (!highSSE)
        return coerced(CABIArgKind::MixedPair, f64, highInteger);
      return coerced(CABIArgKind::FloatPair, f64, highFloat);
    }
    if (isHomogeneousFloatAggregate(structType))
      return coerced(CABIArgKind::Float,
                     *size <= 4 ? Type(Float32Type::get(context))
                                : Type(Float64Type::get(context)));
    return integerCoercion(context, *size);
  }

  /// The class of bytes [begin, begin + length) of \p type; empty when a
  /// member cannot be measured.
  std::optional<EightbyteClass> classifyRange(Type type, uint64_t begin,
                                              uint64_t length) const {
    EightbyteClass merged = EightbyteClass::None;
    auto merge = [&](EightbyteClass found) {
      if (merged == EightbyteClass::None ||
          (merged == EightbyteClass::SSE && found == EightbyteClass::Integer))
        merged = found;
    };
    SmallVector<Type> members;
    if (auto structType = llvm::dyn_cast<LLVM::LLVMStructType>(type)) {
      llvm::append_range(members, structType.getBody());
    } else if (auto array = llvm::dyn_cast<LLVM::LLVMArrayType>(type)) {
      // An array is classified element by element, like a struct of them.
      if (array.getNumElements() > 16)
        members.assign(16, array.getElementType());
      else
        members.assign(array.getNumElements(), array.getElementType());
    }
    uint64_t offset = 0;
    for (Type member : members) {
      std::optional<ABIAlignment> align = getTypeABIAlignment(target, member);
      std::optional<uint64_t> size = getTypeSizeInBytes(target, member);
      if (!align || !size)
        return std::nullopt;
      uint64_t start = llvm::alignTo(offset, align->bytes);
      uint64_t end = start + *size;
      offset = end;
      if (end <= begin || start >= begin + length)
        continue;
      if (llvm::isa<LLVM::LLVMStructType, LLVM::LLVMArrayType>(member)) {
        uint64_t from = begin > start ? begin - start : 0;
        uint64_t to = std::min(begin + length, end) - start;
        std::optional<EightbyteClass> nested = classifyRange(member, from, to - from);
        if (!nested)
          return std::nullopt;
        merge(*nested);
      } else if (llvm::isa<FloatType>(member) || hasFloatElements(member)) {
        merge(EightbyteClass::SSE);
      } else {
        merge(EightbyteClass::Integer);
      }
    }
    return merged == EightbyteClass::None ? EightbyteClass::Integer : merged;
  }

  std::pair<unsigned, unsigned> getNeededRegisters(const CABIArgInfo &info,
                                                   Type type) const {
    switch (info.kind) {
    case CABIArgKind::Integer:
      return {1, 0};
    case CABIArgKind::Float:
      return {0, 1};
    case CABIArgKind::IntegerPair:
      return {2, 0};
    case CABIArgKind::FloatPair:
      return {0, 2};
    case CABIArgKind::MixedPair:
      return {1, 1};
    case CABIArgKind::Indirect:
      return {info.byVal ? 0 : 1, 0};
    case CABIArgKind::Direct:
      break;
    }
    if (llvm::isa<LLVM::LLVMPointerType>(type))
      return {1, 0};
    if (auto integer = llvm::dyn_cast<IntegerType>(type))
      return {integer.getWidth() > 64 ? 2 : 1, 0};
    if (llvm::isa<FloatType>(type) && !llvm::isa<Float80Type>(type))
      return {0, 1};
    if (llvm::isa<VectorType>(type))
      return {0, 1};
    return {0, 0};
  }
};

bool isApplePlatform(const llvm::Triple &triple) {
  switch (triple.getOS()) {
  case llvm::Triple::Darwin:
  case llvm::Triple::MacOSX:
  case llvm::Triple::IOS:
  case llvm::Triple::TvOS:
  case llvm::Triple::WatchOS:
  case llvm::Triple::BridgeOS:
  case llvm::Triple::DriverKit:
  case llvm::Triple::XROS:
    return true;
  default:
    // LLVM 22 has no enumerator for Apple's firmware OS; its name still
    // reaches the triple's text.
    return triple.getVendor() == llvm::Triple::Apple &&
           triple.getOSName().starts_with("firmware");
  }
}

} // namespace

std::unique_ptr<CABIInfo> V::ZADO::createCABIInfo(const llvm::Triple &triple,
                                                  MLIRContext *context,
                                                  TargetInfoAttr target) {
  if (skipCABICoercion)
    return std::make_unique<DefaultCABIInfo>(context, target);
  if (triple.isAArch64())
    return std::make_unique<AArch64CABIInfo>(context, target,
                                             isApplePlatform(triple));
  if (triple.getArch() == llvm::Triple::x86_64)
    return std::make_unique<X86_64CABIInfo>(context, target);
  return std::make_unique<DefaultCABIInfo>(context, target);
}

void V::ZADO::addSRetAttribute(LLVM::CallOp call, Type resultType, bool sret,
                               OpBuilder &builder) {
  if (!sret || call.getArgOperands().empty())
    return;
  // Attributes the caller already put on the other arguments stay where
  // they are.
  SmallVector<Attribute> attrs;
  if (ArrayAttr existing = call.getArgAttrsAttr())
    llvm::append_range(attrs, existing.getValue());
  attrs.resize(call.getArgOperands().size(), builder.getDictionaryAttr({}));
  NamedAttrList first(llvm::cast<DictionaryAttr>(attrs.front()));
  first.set(LLVM::LLVMDialect::getStructRetAttrName(), TypeAttr::get(resultType));
  attrs.front() = first.getDictionary(builder.getContext());
  call.setArgAttrsAttr(builder.getArrayAttr(attrs));
}

void V::ZADO::addByValAttributes(LLVM::CallOp call, ArrayRef<CABIArgInfo> infos,
                                 TypeRange argTypes, unsigned firstPosition,
                                 OpBuilder &builder) {
  if (llvm::none_of(infos, [](const CABIArgInfo &info) {
        return info.indirect && info.byVal;
      }))
    return;
  SmallVector<Attribute> attrs;
  if (ArrayAttr existing = call.getArgAttrsAttr())
    llvm::append_range(attrs, existing.getValue());
  attrs.resize(call.getArgOperands().size(), builder.getDictionaryAttr({}));
  unsigned position = firstPosition;
  for (auto [info, type] : llvm::zip(infos, argTypes)) {
    if (info.indirect && info.byVal && position < attrs.size()) {
      NamedAttrList entries(llvm::cast<DictionaryAttr>(attrs[position]));
      entries.set(LLVM::LLVMDialect::getByValAttrName(), TypeAttr::get(type));
      attrs[position] = entries.getDictionary(builder.getContext());
    }
    position += info.getNumLLVMArguments();
  }
  call.setArgAttrsAttr(builder.getArrayAttr(attrs));
}
