//===- CODialect.cpp - The co dialect -------------------------------------===//
//
// Registration of the handle type and the operations, the layout of a
// handle, where folding puts constants inside coroutine bodies, and the co
// section of MLIR bytecode.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/co/CODialect.h"
#include "ZADO/dialects/co/COOps.h"
#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"
#include "ZADO/dialects/hlcf/HLCFDialect.h"
#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/support/ir/BytecodeLists.h"

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "mlir/IR/DialectImplementation.h"
#include "mlir/Interfaces/FoldInterfaces.h"
#include "llvm/ADT/TypeSwitch.h"

using namespace mlir;
using namespace V::ZADO::CO;

#include "ZADO/dialects/co/CODialect.cpp.inc"

#define GET_TYPEDEF_CLASSES
#include "ZADO/dialects/co/COTypes.cpp.inc"

namespace {

/// Constants folded inside a coroutine body that starts a debug scope stay
/// in that body, so that they keep its scope.
struct COFoldInterface : public DialectFoldInterface {
  using DialectFoldInterface::DialectFoldInterface;

  bool shouldMaterializeInto(Region *region) const final {
    return V::DebugInfo::isDebugScopeRegion(region);
  }
};

} // namespace

//===----------------------------------------------------------------------===//
// Bytecode
//===----------------------------------------------------------------------===//

namespace co_bytecode {
#include "ZADO/dialects/co/COBytecode.cpp.inc"
} // namespace co_bytecode

void CODialect::initialize() {
  registerTypes();
  addOperations<
#define GET_OP_LIST
#include "ZADO/dialects/co/COOps.cpp.inc"
      >();
  addInterfaces<COFoldInterface>();
  V::addGeneratedBytecodeInterface(
      this, {co_bytecode::readAttribute, co_bytecode::writeAttribute,
             co_bytecode::readType, co_bytecode::writeType});
}

void CODialect::registerTypes() {
  addTypes<
#define GET_TYPEDEF_LIST
#include "ZADO/dialects/co/COTypes.cpp.inc"
      >();
}

//===----------------------------------------------------------------------===//
// The layout of a handle: that of a pointer of address space 0.
//===----------------------------------------------------------------------===//

std::optional<uint64_t>
CoroutineType::getByteSize(const V::TargetInfoAttr &target) const {
  return (uint64_t(target.getDataLayout().pointerSpecs[0].sizeInBits) + 7) / 8;
}

std::optional<uint64_t>
CoroutineType::getAlignment(const V::TargetInfoAttr &target) const {
  return target.getDataLayout().pointerSpecs[0].abiAlignment;
}
