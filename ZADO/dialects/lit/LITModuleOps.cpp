//===- LITModuleOps.cpp - Modules, packages and imports -------------------===//

#include "ZADO/dialects/lit/LITOps.h"

#include "mlir/IR/Builders.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

#define GET_OP_CLASSES
#include "ZADO/dialects/lit/LITModuleOps.cpp.inc"

void V::ZADO::LIT::registerModuleOps(LITDialect *dialect) {
  dialect->addOperationFamily<
#define GET_OP_LIST
#include "ZADO/dialects/lit/LITModuleOps.cpp.inc"
      >();
}

bool V::ZADO::LIT::isPackageMemberOp(Operation *op) {
  // PackageOp::verify accepts exactly this set, so a new kind of package member has to be added
  // here.
  return isa<FileModuleOp, PackageOp, ImportOp, UnresolvedImportOp,
             UnresolvedWildcardImportOp>(op);
}

LogicalResult PackageOp::verify() {
  Region &body = getBodyRegion();
  // A region without blocks is a valid empty package, and the test must precede front(), which
  // needs a block.
  if (body.empty())
    return success();
  for (Operation &member : body.front()) {
    if (isPackageMemberOp(&member))
      continue;
    // The first unexpected member ends the check, with a note pointing at it.
    return emitOpError("expected only `lit.file_module`, `lit.package`, "
                       "`lit.unresolved_import`, or "
                       "`lit.unresolved_wildcard_import` in its body")
               .attachNote(member.getLoc())
           << "see operation defined here";
  }
  return success();
}

LogicalResult UnresolvedImportOp::verify() {
  // A name without a location passes; only a location with no name to locate is rejected.
  if (getDeclNameLocAttr() && !getDeclNameAttr())
    return emitOpError("specified `declNameLoc` without `declName`");
  return success();
}
