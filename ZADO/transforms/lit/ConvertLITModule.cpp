//===- ConvertLITModule.cpp - Checks before lit types become zado types --===//
//
// A struct's zado layout holds its fields by value, so a struct that
// contains itself, directly or through other structs, has no layout: its
// conversion would never end. Such structs are refused up front, at their
// declaration. Only a field whose own type is a zado pointer breaks the
// cycle.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/lit/LITLowering.h"

#include "ZADO/dialects/lit/LITDialect.h"

#include "mlir/IR/AttrTypeSubElements.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

namespace {

class StructRecursionCheck {
public:
  explicit StructRecursionCheck(StructLoweringTable &table) {
    walker.addWalk([&](Type type) -> WalkResult {
      auto structType = dyn_cast<LIT::StructType>(type);
      if (!structType)
        return WalkResult::advance();
      auto it = table.structs.find(structType.getName());
      if (it == table.structs.end())
        return WalkResult::skip();
      // A nested struct is searched through its own fields only.
      return succeeded(check(it->second)) ? WalkResult::skip()
                                          : WalkResult::interrupt();
    });
    walker.addWalk([&](SugarAttr sugar) -> WalkResult {
      return walker.walk<WalkOrder::PreOrder>(Attribute(sugar.getExpanded()))
                     .wasInterrupted()
                 ? WalkResult::interrupt()
                 : WalkResult::skip();
    });
  }

  LogicalResult check(StructLoweringInfo &info) {
    if (info.done)
      return success();
    if (info.inProgress) {
      mlir::emitError(info.loc) << "struct has recursive reference to itself";
      return failure();
    }
    info.inProgress = true;
    for (auto &[name, type] : info.fields) {
      if (isa<PointerType>(type))
        continue;
      if (walker.walk<WalkOrder::PreOrder>(type).wasInterrupted())
        return failure();
    }
    info.done = true;
    return success();
  }

private:
  AttrTypeWalker walker;
};

} // namespace

LogicalResult V::ZADO::LIT::checkRecursiveStructs(StructLoweringTable &table) {
  StructRecursionCheck check(table);
  for (auto &[name, info] : table.structs)
    if (failed(check.check(info)))
      return failure();
  return success();
}
