//===- EliminateDeadSymbols.cpp - Removal of unreachable symbols ----------===//
//
// Every top-level symbol that no exported symbol reaches, through flat
// symbol references in attributes, locations and types, is erased. The
// pipelines run it after each pass that leaves symbols without users.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/dialects/zado/ZADOFuncOps.h"
#include "ZADO/dialects/zado/ZADOSymbolGraph.h"
#include "ZADO/transforms/ParamScopeWork.h"
#include "ZADO/transforms/Passes.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"

namespace V::ZADO {
#define GEN_PASS_DEF_ELIMINATEDEADSYMBOLS
#include "ZADO/transforms/InterproceduralPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V::ZADO;

namespace {
struct EliminateDeadSymbols
    : V::ZADO::impl::EliminateDeadSymbolsBase<EliminateDeadSymbols> {
  void runOnOperation() override {
    ModuleOp module = getOperation();
    SymbolTable &symbols = getAnalysis<SymbolTable>();
    llvm::DenseSet<StringAttr> live = computeLiveSymbols(symbols, module);
    // Erasing a symbol changes no other: the scope summaries of the
    // generators that stay stay true, and those of the erased ones go with
    // them.
    auto summaries = getCachedAnalysis<GeneratorScopeSummariesAnalysis>();
    unsigned erased = 0;
    for (Operation &op : llvm::make_early_inc_range(module.getBody()->getOperations())) {
      // Nearly every top-level operation is a function or a generator, both
      // symbols: their names are read from their properties, not looked
      // for among their attribute names.
      StringAttr name;
      if (auto func = dyn_cast<FuncOp>(op))
        name = dyn_cast_or_null<StringAttr>(func.getProperties().sym_name);
      else if (auto generator = dyn_cast<GeneratorOp>(op))
        name = dyn_cast_or_null<StringAttr>(generator.getProperties().sym_name);
      else if (isa<SymbolOpInterface>(op))
        name = op.getAttrOfType<StringAttr>(SymbolTable::getSymbolAttrName());
      else
        continue;
      if (!name || live.contains(name))
        continue;
      if (summaries)
        summaries->get().summaries.erase(&op);
      symbols.erase(&op);
      ++erased;
    }
    numErased += erased;
    if (erased == 0)
      markAllAnalysesPreserved();
    else
      markAnalysesPreserved<SymbolTable, GeneratorScopeSummariesAnalysis>();
  }
};
} // namespace

std::unique_ptr<Pass> V::ZADO::createEliminateDeadSymbolsPass() {
  return std::make_unique<EliminateDeadSymbols>();
}
