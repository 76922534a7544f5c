//===- StripDebugInfo.cpp - The debuginfo-strip pass ----------------------===//
//
// Removes the program's own debug information: all of it, or everything that
// line tables do not need.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h"
#include "ZADO/support/ir/IRUtils.h"
#include "ZADO/dialects/debuginfo/Passes.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Operation.h"

using namespace mlir;
using namespace V::DebugInfo;

namespace V::DebugInfo {
#define GEN_PASS_DEF_DEBUGINFOSTRIP
#include "ZADO/dialects/debuginfo/DebugInfoPasses.h.inc"
} // namespace V::DebugInfo

void V::DebugInfo::stripDebugInfo(Operation *op, bool preserveLineTables) {
  AttrTypeReplacer replacer;
  if (preserveLineTables) {
    replacer.addReplacement(
        [](DISubroutineType type) -> std::optional<std::pair<Type, WalkResult>> {
          return std::make_pair(
              Type(DISubroutineType::get(type.getContext(),
                                         llvm::dwarf::DW_CC_normal, {}, {})),
              WalkResult::advance());
        });
    replacer.addReplacement(
        [](DICompileUnitAttr unit)
            -> std::optional<std::pair<Attribute, WalkResult>> {
          if (unit.getEmissionKind() != EmissionKind::Full)
            return std::nullopt;
          return std::make_pair(
              Attribute(DICompileUnitAttr::get(
                  unit.getSourceLanguage(), unit.getFile(),
                  unit.getProducer().getValue(), unit.getIsOptimized(),
                  EmissionKind::LineTablesOnly, unit.getNameTableKind())),
              WalkResult::advance());
        });
  } else {
    replacer.addReplacement(
        [](FusedLoc fused) -> std::optional<std::pair<Attribute, WalkResult>> {
          if (!isDebugInfoDialectAttr(fused.getMetadata()))
            return std::nullopt;
          Location plain =
              FusedLoc::get(fused.getContext(), fused.getLocations());
          return std::make_pair(Attribute(plain), WalkResult::advance());
        });
  }
  op->walk<WalkOrder::PreOrder>([&](Operation *nested) {
    Dialect *dialect = nested->getName().getDialect();
    if (dialect && llvm::isa<DebugInfoDialect>(dialect)) {
      nested->erase();
      return WalkResult::skip();
    }
    V::replaceElementsIn(replacer, nested, /*replaceAttrs=*/true,
                               /*replaceLocs=*/true, /*replaceTypes=*/false);
    return WalkResult::advance();
  });
}

namespace {
struct DebugInfoStrip
    : public V::DebugInfo::impl::DebugInfoStripBase<DebugInfoStrip> {
  using DebugInfoStripBase::DebugInfoStripBase;
  void runOnOperation() override {
    stripDebugInfo(getOperation(), preserveLineTables);
  }
};
} // namespace

std::unique_ptr<Pass> V::DebugInfo::createDebugInfoStripPass() {
  return std::make_unique<DebugInfoStrip>();
}

std::unique_ptr<Pass>
V::DebugInfo::createDebugInfoStripPass(bool preserveLineTables) {
  DebugInfoStripOptions options;
  options.preserveLineTables = preserveLineTables;
  return std::make_unique<DebugInfoStrip>(options);
}
