//===- TestZADOPasses.cpp - Test passes over zado helpers -----------------===//
//
// `test-param-scope` verifies the parameter scope of every top-level
// declaration of a module and reports, as a remark on it, its parameters in
// evaluation order, the references that leave it and its nested scopes, so
// that lit tests check the verifier through -verify-diagnostics;
// `test-live-symbols` and `test-extract-symbols` show the symbol walks.
//
//===----------------------------------------------------------------------===//

#include "test/lib/ZADO/TestZADOPasses.h"

#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOParamScope.h"
#include "ZADO/dialects/zado/ZADOSymbolGraph.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/IRMapping.h"
#include "mlir/Pass/Pass.h"
#include "mlir/Pass/PassRegistry.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {
template <typename Range>
void printNames(Diagnostic &diag, StringRef label, Range &&names) {
  diag << label << " [";
  llvm::interleave(names, [&](StringAttr name) { diag << name; },
                   [&] { diag << ", "; });
  diag << "]";
}

struct TestParamScopePass
    : PassWrapper<TestParamScopePass, OperationPass<ModuleOp>> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(TestParamScopePass)

  TestParamScopePass() = default;
  TestParamScopePass(const TestParamScopePass &other) : PassWrapper(other) {}

  StringRef getArgument() const final { return "test-param-scope"; }
  StringRef getDescription() const final {
    return "Verify the parameter scope of each top-level declaration";
  }

  Option<bool> emitErrors{*this, "emit-errors",
                          llvm::cl::desc("Report uses of undeclared parameters"),
                          llvm::cl::init(true)};
  Option<bool> summary{*this, "summary",
                       llvm::cl::desc("Build the elaborator's summary"),
                       llvm::cl::init(false)};

  void runOnOperation() override {
    ParamScopeWalkCache cache;
    for (Operation &op : getOperation().getOps()) {
      if (!isa<DeclInterface>(op) || op.getNumRegions() == 0)
        continue;
      if (summary) {
        ParamScopeSummary scope(op.getRegion(0));
        (void)scope.verify(cache);
        InFlightDiagnostic diag = op.emitRemark();
        diag << "defines params: " << (scope.definesParams ? "yes" : "no")
             << "; dependent ops:";
        for (Operation &nested : op.getRegion(0).getOps())
          nested.walk([&](Operation *inner) {
            if (scope.paramDependentOpSet.contains(inner))
              diag << " " << inner->getName();
          });
        continue;
      }
      ParamScopeVerifier scope(op.getRegion(0));
      if (failed(scope.verifyRegion(emitErrors, cache)))
        continue;
      InFlightDiagnostic diag = op.emitRemark();
      printNames(*diag.getUnderlyingDiagnostic(), "order", scope.defOrder);
      printNames(*diag.getUnderlyingDiagnostic(), "; external",
                 llvm::map_range(scope.externalRefs,
                                 [](ParamDeclRefAttr ref) { return ref.getName(); }));
      diag << "; nested scopes " << static_cast<uint64_t>(scope.children.size());
      diag << "; closures " << static_cast<uint64_t>(scope.closures.size());
    }
  }
};

/// `test-live-symbols` reports the module's live symbols, sorted, as a remark
/// on the module.
struct TestLiveSymbolsPass
    : PassWrapper<TestLiveSymbolsPass, OperationPass<ModuleOp>> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(TestLiveSymbolsPass)

  StringRef getArgument() const final { return "test-live-symbols"; }
  StringRef getDescription() const final {
    return "Report the symbols reachable from the exported ones";
  }

  void runOnOperation() override {
    SymbolTable table(getOperation());
    DenseSet<StringAttr> live = computeLiveSymbols(table, getOperation());
    SmallVector<StringRef> names;
    for (StringAttr name : live)
      names.push_back(name.getValue());
    llvm::sort(names);
    InFlightDiagnostic diag = getOperation().emitRemark() << "live [";
    llvm::interleave(names, [&](StringRef name) { diag << name; },
                     [&] { diag << ", "; });
    diag << "]";
  }
};

/// `test-extract-symbols` replaces the module's body by the module that
/// extraction builds from the given roots ("name" or "name:exported").
struct TestExtractSymbolsPass
    : PassWrapper<TestExtractSymbolsPass, OperationPass<ModuleOp>> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(TestExtractSymbolsPass)

  TestExtractSymbolsPass() = default;
  TestExtractSymbolsPass(const TestExtractSymbolsPass &other)
      : PassWrapper(other) {}

  StringRef getArgument() const final { return "test-extract-symbols"; }
  StringRef getDescription() const final {
    return "Replace the module by the extraction of the given roots";
  }

  ListOption<std::string> roots{*this, "roots",
                                llvm::cl::desc("Root symbols, name[:exported]")};
  Option<bool> internalise{*this, "internalise",
                           llvm::cl::desc("Make other symbols not exported"),
                           llvm::cl::init(false)};

  void runOnOperation() override {
    ModuleOp module = getOperation();
    MLIRContext *context = module.getContext();
    SmallVector<std::pair<StringAttr, ExportKind>> rootList;
    for (StringRef root : roots) {
      auto [name, kind] = root.split(':');
      rootList.push_back({StringAttr::get(context, name),
                          kind == "exported" ? ExportKind::exported
                                             : ExportKind::not_exported});
    }
    IRMapping mapping;
    OwningOpRef<ModuleOp> extracted =
        extractSymbolsToModule(module, rootList, mapping, internalise);
    for (auto [name, kind] : rootList) {
      Operation *source = SymbolTable::lookupSymbolIn(module, name);
      if (mapping.lookupOrNull(source) !=
          SymbolTable::lookupSymbolIn(*extracted, name))
        module.emitError() << "root " << name << " is not mapped to its copy";
    }
    module.getBody()->clear();
    module.getBody()->getOperations().splice(
        module.getBody()->end(), extracted->getBody()->getOperations());
  }
};
} // namespace

void V::test::registerTestZADOPasses() {
  PassRegistration<TestParamScopePass>();
  PassRegistration<TestLiveSymbolsPass>();
  PassRegistration<TestExtractSymbolsPass>();
}
