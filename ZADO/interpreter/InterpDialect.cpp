//===- InterpDialect.cpp - The interp dialect object ----------------------===//
//
// Registers the interp attributes and the dialect's assembly and bytecode
// interfaces.
//
//===----------------------------------------------------------------------===//

#include "ZADO/interpreter/InterpDialect.h"
#include "ZADO/interpreter/InterpBytecode.h"

using namespace mlir;
using namespace V;

#include "ZADO/interpreter/InterpDialect.cpp.inc"

namespace {
/// Memory handles can hold kilobytes of data and are shared by many blobs:
/// they print once, as module-level aliases.
struct InterpreterAsmInterface : public OpAsmDialectInterface {
  using OpAsmDialectInterface::OpAsmDialectInterface;

  AliasResult getAlias(Attribute attr, raw_ostream &os) const final {
    if (!isa<MemoryHandleAttr>(attr))
      return AliasResult::NoAlias;
    os << "memory_handle";
    return AliasResult::OverridableAlias;
  }
};
} // namespace

void InterpreterDialect::initialize() {
  registerAttributes();
  addInterfaces<InterpreterAsmInterface>();
  registerInterpreterBytecodeInterface(this);
}
