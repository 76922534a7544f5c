//===- BlockTails.cpp - Unreachable block tails ---------------------------===//

#include "ZADO/frontend/statements/BlockTails.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/session/ParserSession.h"

#include "mlir/IR/Builders.h"

using namespace V::ZADO;

bool V::ZADO::isImportOp(mlir::Operation *op) {
  return llvm::isa_and_nonnull<LIT::ImportOp, LIT::UnresolvedImportOp,
                               LIT::UnresolvedWildcardImportOp>(op);
}

void V::ZADO::makeBlockUnreachable(ParserSession &session, mlir::Block &block,
                                   mlir::Location loc) {
  DeclResolver &resolver = session.getDeclResolver();
  // Last first, so that no operation is erased while a later one uses it.
  for (mlir::Operation &op : llvm::make_early_inc_range(llvm::reverse(block)))
    if (!isImportOp(&op))
      resolver.eraseOpWithDecls(&op, /*markInvalid=*/true);
  mlir::OpBuilder builder = mlir::OpBuilder::atBlockEnd(&block);
  UnreachableOp::create(builder, loc, /*isAfterUnreachableCall=*/false);
}
