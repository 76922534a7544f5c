//===- VDialect.cpp - The target description dialect ----------------------===//
//
// Registration of the V dialect's attributes, types and interface models. The
// attribute and type syntax is dispatched by mnemonic by the generated code.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/support/config/Context.h"

#include "mlir/IR/Builders.h"
#include "llvm/Support/MathExtras.h"

#include <cstring>

using namespace V;

#include "ZADO/dialects/target/VDialect.cpp.inc"
#include "ZADO/dialects/target/VInterfaces.cpp.inc"

namespace V {
/// Defined with the bytecode encoding, in VBytecode.cpp.
void registerBytecodeInterface(VDialect *dialect);
} // namespace V

void VDialect::initialize() {
  registerAttributes();
  registerTypes();
  registerInterfaceModels();
  registerBytecodeInterface(this);
}

mlir::Operation *VDialect::materializeConstant(mlir::OpBuilder &, mlir::Attribute,
                                               mlir::Type, mlir::Location) {
  return nullptr;
}

RuntimeContextRef RuntimeContextRef::fromProcessContext(Context *context) {
  static const Counting processContextCounting = {retainContext, releaseContext};
  return RuntimeContextRef(context, &processContextCounting);
}

llvm::ArrayRef<char>
V::detail::copyBytesAligned(mlir::StorageUniquer::StorageAllocator &allocator,
                            llvm::ArrayRef<char> bytes, uint64_t alignment) {
  if (bytes.empty())
    return {};
  // Callers bound the alignment; never hand the allocator an invalid one.
  if (!llvm::isPowerOf2_64(alignment) || alignment > kMaxAlignedBytesAlignment)
    alignment = 16;
  char *copy = static_cast<char *>(
      allocator.allocate(bytes.size(), alignment));
  std::memcpy(copy, bytes.data(), bytes.size());
  return llvm::ArrayRef<char>(copy, bytes.size());
}
