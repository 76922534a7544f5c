//===- TypeSizes.cpp - Sizes and alignments of builtin types --------------===//
//
// Data-layout models of the builtin scalar types, read from the target's
// parsed data layout, and the aligned-bytes model of resource-backed dense
// elements. Both are attached when the V dialect loads.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/target/VDialect.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/DialectResourceBlobManager.h"

using namespace V;
using namespace mlir;

namespace {

// Gives builtin types and resource-backed elements the answers that layout code asks for through
// interfaces. Sizes of floats and integers follow from their bit width alone, while their
// alignments come from the tables of the target's data layout; functions and indices depend on the
// target for both. The models hold no state and receive the type or attribute with each call.
// registerInterfaceModels attaches them to the dialect's MLIR context, and until then these
// interfaces find no model from here.
template <typename FloatT>
struct FloatLayoutModel
    : public DataLayoutInterface::ExternalModel<FloatLayoutModel<FloatT>, FloatT> {
  std::optional<uint64_t> getByteSize(Type type, const TargetInfoAttr &) const {
    // Rounded up: a 4-bit float still takes a whole byte in memory.
    return (uint64_t(llvm::cast<FloatType>(type).getWidth()) + 7) / 8;
  }
  // The float table is matched by exact width. With the default layout a 16-bit float gets 2
  // bytes, while a 4-bit float has no entry and gets its rounded byte count, 1.
  std::optional<uint64_t> getAlignment(Type type, const TargetInfoAttr &target) const {
    return target.getDataLayout().getFloatAlignment(
        llvm::cast<FloatType>(type).getWidth());
  }
};

struct IntegerLayoutModel
    : public DataLayoutInterface::ExternalModel<IntegerLayoutModel, IntegerType> {
  std::optional<uint64_t> getByteSize(Type type, const TargetInfoAttr &) const {
    // Rounded up to whole bytes but not padded to the alignment. With the default layout an i24
    // has size 3 and alignment 4, so the size need not be a multiple of the alignment.
    return (uint64_t(llvm::cast<IntegerType>(type).getWidth()) + 7) / 8;
  }
  std::optional<uint64_t> getAlignment(Type type, const TargetInfoAttr &target) const {
    return target.getDataLayout().getIntegerAlignment(
        llvm::cast<IntegerType>(type).getWidth());
  }
};

// A function value is laid out as a pointer in address space 0, whatever its signature, so the
// type argument is not used.
struct FunctionLayoutModel
    : public DataLayoutInterface::ExternalModel<FunctionLayoutModel, FunctionType> {
  std::optional<uint64_t> getByteSize(Type, const TargetInfoAttr &target) const {
    return (uint64_t(target.getDataLayout().pointerSpecs[0].sizeInBits) + 7) / 8;
  }
  std::optional<uint64_t> getAlignment(Type, const TargetInfoAttr &target) const {
    return target.getDataLayout().pointerSpecs[0].abiAlignment;
  }
};

// Size and alignment come from different places: the size follows the effective index width, which
// the target may set explicitly, while the alignment is that of a pointer in address space 0. With
// the default layout and an index width of 32, an index takes 4 bytes but is aligned to 8.
struct IndexLayoutModel
    : public DataLayoutInterface::ExternalModel<IndexLayoutModel, IndexType> {
  std::optional<uint64_t> getByteSize(Type, const TargetInfoAttr &target) const {
    return (static_cast<uint64_t>(target.getEffectiveIndexBitWidth()) + 7) / 8;
  }
  std::optional<uint64_t> getAlignment(Type, const TargetInfoAttr &target) const {
    return target.getDataLayout().pointerSpecs[0].abiAlignment;
  }
};

struct DenseResourceAlignedBytesModel
    : public HasAlignedBytesInterface::ExternalModel<DenseResourceAlignedBytesModel,
                                                     DenseResourceElementsAttr> {
  AlignedBytesType getAlignedBytesType(Attribute attr) const {
    auto resource = llvm::cast<DenseResourceElementsAttr>(attr);
    // Elements that already have an aligned-bytes type keep it, and their blob is not consulted,
    // so this also works when the resource is elided.
    if (auto type = llvm::dyn_cast<AlignedBytesType>(resource.getType()))
      return type;
    // An elided resource has no blob: then there is no block to describe.
    AsmResourceBlob *blob = resource.getRawHandle().getBlob();
    if (!blob)
      return {};
    // Describes the block as stored: its length in bytes and the alignment it was allocated with,
    // not those implied by the element type.
    return AlignedBytesType::get(attr.getContext(), blob->getData().size(),
                                 blob->getDataAlignment());
  }
};

} // namespace

// Attaches the models to this dialect's context only, so each context needs its own call. The
// types must already be registered there, which holds for builtin types in every MLIR context. A
// float type missing from this list gets no layout model here, so supporting another one takes a
// line of its own.
void VDialect::registerInterfaceModels() {
  MLIRContext *context = getContext();
  // The model is instantiated once per float type because an external model is bound to one
  // concrete type. The code inside is the same for all of them, since it reads the width through
  // FloatType.
  Float4E2M1FNType::attachInterface<FloatLayoutModel<Float4E2M1FNType>>(*context);
  Float8E8M0FNUType::attachInterface<FloatLayoutModel<Float8E8M0FNUType>>(*context);
  Float8E3M4Type::attachInterface<FloatLayoutModel<Float8E3M4Type>>(*context);
  Float8E4M3FNType::attachInterface<FloatLayoutModel<Float8E4M3FNType>>(*context);
  Float8E4M3FNUZType::attachInterface<FloatLayoutModel<Float8E4M3FNUZType>>(*context);
  Float8E5M2Type::attachInterface<FloatLayoutModel<Float8E5M2Type>>(*context);
  Float8E5M2FNUZType::attachInterface<FloatLayoutModel<Float8E5M2FNUZType>>(*context);
  Float16Type::attachInterface<FloatLayoutModel<Float16Type>>(*context);
  BFloat16Type::attachInterface<FloatLayoutModel<BFloat16Type>>(*context);
  Float32Type::attachInterface<FloatLayoutModel<Float32Type>>(*context);
  Float64Type::attachInterface<FloatLayoutModel<Float64Type>>(*context);
  IntegerType::attachInterface<IntegerLayoutModel>(*context);
  FunctionType::attachInterface<FunctionLayoutModel>(*context);
  IndexType::attachInterface<IndexLayoutModel>(*context);
  // This one goes on an attribute, not a type: the block size and alignment belong to the
  // particular blob and cannot be derived from a type alone.
  DenseResourceElementsAttr::attachInterface<DenseResourceAlignedBytesModel>(*context);
}
