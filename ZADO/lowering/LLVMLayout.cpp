//===- LLVMLayout.cpp - Layouts of LLVM types and target helpers ----------===//
//
// Sizes are counted in 64-bit arithmetic; a type whose size does not fit
// (an array of 2^62 structs) is refused like an unmeasurable one instead of
// wrapping around into a small, wrong size.
//
//===----------------------------------------------------------------------===//

#include "ZADO/lowering/LLVMLayout.h"

#include "ZADO/dialects/target/TargetInfo.h"
#include "ZADO/support/ir/DType.h"
#include "ZADO/support/ir/DTypeBuiltin.h"
#include "ZADO/support/ir/LLVMBackends.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/Dialect/LLVMIR/LLVMTypes.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/PatternMatch.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/MathExtras.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {

/// \p value rounded up to \p align, empty on overflow.
std::optional<uint64_t> alignUp(uint64_t value, uint64_t align) {
  // Adds only what is missing to the next multiple, so an aligned value near the top of the range
  // comes back unchanged: 10 aligned to 8 leaves a rest of 2 and gains 6. The alignment is the
  // divisor and must not be zero.
  uint64_t rest = value % align;
  if (rest == 0)
    return value;
  bool overflow = false;
  uint64_t result = llvm::SaturatingAdd(value, align - rest, &overflow);
  if (overflow)
    return std::nullopt;
  return result;
}

std::optional<uint64_t> multiply(uint64_t a, uint64_t b) {
  bool overflow = false;
  // On overflow the saturated result is the largest 64-bit number, which would pass for a real
  // size, so the flag decides and that number is dropped.
  uint64_t result = llvm::SaturatingMultiply(a, b, &overflow);
  if (overflow)
    return std::nullopt;
  return result;
}

// Dividing before adding keeps sizes near 2^64 from wrapping, as `(bits + 7) / 8` would; 12 bits
// give 1 + 1 = 2 bytes.
uint64_t bitsToBytes(uint64_t bits) { return bits / 8 + (bits % 8 != 0); }

/// A data layout could in principle state a zero alignment; nothing here may
/// divide by it.
uint64_t nonZero(uint64_t align) { return align == 0 ? 1 : align; }

} // namespace

TargetInfoAttr V::ZADO::findLoweringTarget(Operation *op) {
  TargetInfoAttr target = getEnclosingTargetInfo(op);
  if (!target) {
    emitError(op->getLoc(), "could not find an enclosing target specification");
    return {};
  }
  // The index width becomes an integer type of that width; a description
  // read from text or bytecode could give any number.
  int64_t indexWidth = target.getEffectiveIndexBitWidth();
  // convertDTypeToLLVMType hands such a width to IntegerType::get unchecked, and MLIR asserts on
  // one above kMaxWidth.
  if (indexWidth < 1 || indexWidth > IntegerType::kMaxWidth) {
    emitError(op->getLoc(), "target description has an invalid index bit width: ")
        << indexWidth;
    return {};
  }
  return target;
}

// Vectors count packed bits, while arrays and structs count whole bytes per element or member:
// three i1 are 3 bits in a vector and 24 in an array. An empty answer for a nested type makes the
// whole answer empty.
std::optional<uint64_t> V::ZADO::getTypeSizeInBits(TargetInfoAttr target,
                                                   Type type) {
  if (auto integer = llvm::dyn_cast<IntegerType>(type))
    return integer.getWidth();
  if (auto floatType = llvm::dyn_cast<FloatType>(type))
    return floatType.getWidth();
  if (llvm::isa<LLVM::LLVMPointerType>(type))
    return target.getDataLayout().pointerSpecs[0].sizeInBits;
  if (auto vector = llvm::dyn_cast<VectorType>(type)) {
    if (vector.isScalable())
      return std::nullopt;
    std::optional<uint64_t> element =
        getTypeSizeInBits(target, vector.getElementType());
    if (!element)
      return std::nullopt;
    // Once a product overflows, the size stays empty and the remaining dimensions are skipped.
    std::optional<uint64_t> size = *element;
    for (int64_t dim : vector.getShape())
      if (size)
        size = multiply(*size, static_cast<uint64_t>(dim));
    return size;
  }
  if (auto array = llvm::dyn_cast<LLVM::LLVMArrayType>(type)) {
    std::optional<uint64_t> element =
        getTypeSizeInBits(target, array.getElementType());
    if (!element)
      return std::nullopt;
    std::optional<uint64_t> bytes =
        multiply(array.getNumElements(), bitsToBytes(*element));
    // The return to bits can overflow on its own: a count of 2^61 bytes fits in 64 bits, the 2^64
    // bits it stands for do not.
    return bytes ? multiply(*bytes, 8) : std::nullopt;
  }
  if (auto structType = llvm::dyn_cast<LLVM::LLVMStructType>(type)) {
    // A named struct without a body counts as zero bits rather than unmeasurable, in step with the
    // alignment of 1 that getTypeABIAlignment gives it.
    if (structType.isIdentified() && !structType.isInitialized())
      return 0;
    // With i64 aligned to 8, {i8, i64, i8} runs as follows: the first member ends at 1, the second
    // starts at 8 and ends at 16, the third ends at 17, and the tail padding below brings 17 to 24
    // bytes, or 192 bits.
    uint64_t offset = 0;
    uint64_t largest = 1;
    for (Type member : structType.getBody()) {
      std::optional<ABIAlignment> align = getTypeABIAlignment(target, member);
      std::optional<uint64_t> bits = getTypeSizeInBits(target, member);
      if (!align || !bits)
        return std::nullopt;
      std::optional<uint64_t> start = alignUp(offset, align->bytes);
      std::optional<uint64_t> extent = alignUp(bitsToBytes(*bits), align->bytes);
      if (!start || !extent)
        return std::nullopt;
      bool overflow = false;
      offset = llvm::SaturatingAdd(*start, *extent, &overflow);
      if (overflow)
        return std::nullopt;
      largest = std::max(largest, align->bytes);
    }
    // Tail padding keeps the next struct of an array aligned. Since `largest` starts at 1, a
    // struct without members divides by 1 and measures 0.
    std::optional<uint64_t> size = alignUp(offset, largest);
    return size ? multiply(*size, 8) : std::nullopt;
  }
  return std::nullopt;
}

std::optional<uint64_t> V::ZADO::getTypeSizeInBytes(TargetInfoAttr target,
                                                    Type type) {
  std::optional<uint64_t> bits = getTypeSizeInBits(target, type);
  if (!bits)
    return std::nullopt;
  return bitsToBytes(*bits);
}

// Recurses down to a scalar, so the carrier is never itself an array, vector or struct. Alignments
// read from the layout pass through nonZero, which alignUp depends on.
std::optional<ABIAlignment> V::ZADO::getTypeABIAlignment(TargetInfoAttr target,
                                                         Type type) {
  const DataLayout &layout = target.getDataLayout();
  if (auto integer = llvm::dyn_cast<IntegerType>(type))
    return ABIAlignment{nonZero(layout.getIntegerAlignment(integer.getWidth())),
                        type};
  if (auto floatType = llvm::dyn_cast<FloatType>(type))
    return ABIAlignment{nonZero(layout.getFloatAlignment(floatType.getWidth())),
                        type};
  // Every address space takes the alignment of address space 0: the
  // lowering's stack slots and globals are laid out that way.
  if (llvm::isa<LLVM::LLVMPointerType>(type))
    return ABIAlignment{nonZero(layout.pointerSpecs[0].abiAlignment), type};
  if (auto vector = llvm::dyn_cast<VectorType>(type)) {
    if (vector.isScalable())
      return std::nullopt;
    // A vector is aligned like one element, not like its full size: four f32 take the alignment of
    // f32.
    return getTypeABIAlignment(target, vector.getElementType());
  }
  if (auto array = llvm::dyn_cast<LLVM::LLVMArrayType>(type))
    return getTypeABIAlignment(target, array.getElementType());
  if (auto structType = llvm::dyn_cast<LLVM::LLVMStructType>(type)) {
    // The result for a struct that has no members or no body yet: one byte, and a null carrier
    // that callers must expect.
    ABIAlignment result{1, Type()};
    if (structType.isIdentified() && !structType.isInitialized())
      return result;
    for (Type member : structType.getBody()) {
      std::optional<ABIAlignment> align = getTypeABIAlignment(target, member);
      if (!align)
        return std::nullopt;
      // The last of the most aligned members carries the alignment.
      if (align->bytes >= result.bytes)
        result = *align;
    }
    return result;
  }
  return std::nullopt;
}

// Index kinds come first because their width is the target's, not part of the code. Signed and
// unsigned integers of one width give the same signless type. A null result is the only failure
// signal; no error is emitted here.
Type V::ZADO::convertDTypeToLLVMType(MLIRContext *context, uint8_t code,
                                     unsigned indexBitWidth) {
  DType dtype(code);
  switch (code) {
  case DType::Bool:
    return IntegerType::get(context, 1);
  case DType::Address:
    return LLVM::LLVMPointerType::get(context);
  case DType::Index:
  case DType::UIndex:
    return IntegerType::get(context, indexBitWidth);
  default:
    break;
  }
  if (dtype.isInteger()) {
    // An exponent of 5 means i32. The check below tests the exponent before shifting, since
    // shifting a 32-bit one by 32 or more is undefined.
    unsigned exponent = dtype.getIntegerWidthExponent();
    // The code can spell widths that no integer type has.
    if (exponent >= 32 || (1u << exponent) > IntegerType::kMaxWidth)
      return {};
    return IntegerType::get(context, 1u << exponent);
  }
  if (code < 64)
    return {};
  FloatType floatType = getBuiltinTypeForDType(context, dtype);
  if (!floatType)
    return {};
  if (std::optional<unsigned> width = getNarrowFloatStorageWidth(floatType))
    return IntegerType::get(context, *width);
  return floatType;
}

// The kinds are listed, not recognised by width, so an 8-bit float outside the list also gets no
// storage width from getNarrowFloatStorageWidth.
bool V::ZADO::isFloat8Type(Type type) {
  return llvm::isa<Float8E5M2Type, Float8E5M2FNUZType, Float8E4M3FNType,
                   Float8E3M4Type, Float8E4M3FNUZType, Float8E8M0FNUType>(type);
}

std::optional<unsigned> V::ZADO::getNarrowFloatStorageWidth(Type type) {
  if (llvm::isa<Float4E2M1FNType>(type))
    return 4;
  if (isFloat8Type(type))
    return 8;
  return std::nullopt;
}

// Entries are appended without looking for the same key in `existing`, so this belongs once in the
// making of a function.
ArrayAttr V::ZADO::addTargetPassthrough(MLIRContext *context,
                                        TargetInfoAttr target,
                                        ArrayAttr existing) {
  SmallVector<Attribute> entries;
  if (existing)
    llvm::append_range(entries, existing.getValue());
  auto pair = [&](StringRef key, StringRef value) {
    entries.push_back(ArrayAttr::get(
        context, {StringAttr::get(context, key), StringAttr::get(context, value)}));
  };
  pair("target-cpu", target.getArch());
  pair("target-features",
       getRecognizedFeatures(target.getTriple(), target.getFeatures()));
  if (!target.getTuneCpu().empty())
    pair("tune-cpu", target.getTuneCpu());
  return ArrayAttr::get(context, entries);
}

// Two equal f32 members qualify, {f32, i1} does not. Operations with no result or several are
// refused before result 0 is read.
bool V::ZADO::isFPMathResult(Operation *op) {
  if (op->getNumResults() != 1)
    return false;
  Type type = op->getResult(0).getType();
  if (auto structType = llvm::dyn_cast<LLVM::LLVMStructType>(type)) {
    ArrayRef<Type> body = structType.getBody();
    // The emptiness test is needed because all_equal holds for an empty range, and front() below
    // needs a member.
    if (body.empty() || !llvm::all_equal(body))
      return false;
    type = body.front();
  } else {
    while (auto array = llvm::dyn_cast<LLVM::LLVMArrayType>(type))
      type = array.getElementType();
  }
  if (auto vector = llvm::dyn_cast<VectorType>(type))
    type = vector.getElementType();
  return llvm::isa<FloatType>(type);
}

bool V::ZADO::isNVPTXArchIn(TargetInfoAttr target, ArrayRef<StringRef> arches) {
  if (!target.getTriple().isNVPTX())
    return false;
  StringRef arch = target.getArch();
  // Only the target's arch is trimmed, not the list: "sm_90a" matches an entry "sm_90", but
  // "sm_90" does not match an entry "sm_90a".
  return llvm::is_contained(arches, arch) ||
         llvm::is_contained(arches, arch.rtrim('a'));
}

bool V::ZADO::isAMDGPUArchIn(TargetInfoAttr target, ArrayRef<StringRef> arches) {
  return target.getTriple().isAMDGPU() &&
         llvm::is_contained(arches, target.getArch());
}

bool V::ZADO::isNVPTXFloat8Arch(TargetInfoAttr target) {
  return isNVPTXArchIn(target, {"sm_90", "sm_100", "sm_101", "sm_103", "sm_120"});
}

// Peels one pair per call, so A -> B -> A -> B -> A ends at the first A. The returned value has
// the type of the argument; a lone cast, or a chain A -> B -> C, is returned untouched.
Value V::ZADO::lookThroughCastPairs(Value value) {
  auto single = [](Value v) -> UnrealizedConversionCastOp {
    auto cast = v.getDefiningOp<UnrealizedConversionCastOp>();
    // A cast with several operands or results splits or joins a value, so no single operand could
    // stand for the result.
    if (!cast || cast->getNumOperands() != 1 || cast->getNumResults() != 1)
      return {};
    return cast;
  };
  UnrealizedConversionCastOp outer = single(value);
  if (!outer)
    return value;
  UnrealizedConversionCastOp inner = single(outer.getOperand(0));
  if (!inner || inner.getOperand(0).getType() != value.getType())
    return value;
  return lookThroughCastPairs(inner.getOperand(0));
}

// With fewer than two results both operations must have the same number of them. Otherwise field i
// of the struct replaces result i, and the rewriter must stand after \p newOp so that the
// extractions can use its result.
void V::ZADO::replaceOpWithUnpackedResults(RewriterBase &rewriter,
                                           Operation *oldOp, Operation *newOp) {
  if (oldOp->getNumResults() < 2) {
    rewriter.replaceOp(oldOp, newOp->getResults());
    return;
  }
  SmallVector<Value> results;
  for (unsigned i = 0, e = oldOp->getNumResults(); i != e; ++i)
    results.push_back(LLVM::ExtractValueOp::create(rewriter, oldOp->getLoc(),
                                                   newOp->getResult(0), i));
  rewriter.replaceOp(oldOp, results);
}
