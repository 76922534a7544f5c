//===- SynthesizeDebugInfo.cpp - Line tables from locations ---------------===//
//
// Gives a module line-table debug information made only from the source
// locations its operations already carry: a compile unit, a subprogram per
// top-level function (with placeholder argument and result types), a
// lexical block per operation with regions, and every location wrapped in
// its innermost scope. Nothing about variables is produced.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/Passes.h"

#include "ZADO/dialects/debuginfo/DebugInfoBuilder.h"
#include "ZADO/dialects/debuginfo/DebugInfoDialect.h"
#include "ZADO/dialects/debuginfo/DebugInfoTypes.h"
#include "ZADO/dialects/lit/LITSymbolNames.h"
#include "ZADO/dialects/zado/ZADOFuncOps.h"

#include "mlir/IR/BuiltinOps.h"

namespace V::ZADO {
#define GEN_PASS_DEF_SYNTHESIZEDEBUGINFO
#include "ZADO/transforms/PostElaborationPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V::DebugInfo;
using V::ZADO::FuncOp;

namespace {

/// The first file/line/column location in \p loc, itself first.
FileLineColRange findSourceLocation(Location loc) {
  FileLineColRange found;
  loc->walk([&](Location nested) {
    if (auto range = dyn_cast<FileLineColRange>(nested)) {
      found = range;
      return WalkResult::interrupt();
    }
    return WalkResult::advance();
  });
  return found;
}

/// The source name of a function: the chain of modules, structs and the
/// function itself when its symbol is a mangled name, the whole symbol
/// otherwise.
SourceNameAttr getSourceName(StringAttr symbol) {
  std::optional<V::ZADO::LIT::SymbolNameRecord> record =
      V::ZADO::LIT::SymbolNameRecord::parse(symbol, /*parseSignature=*/false);
  if (!record || !record->symbol)
    return SourceNameAttr::getWithoutLists(symbol, SourceNameKind::unknown, {});
  SourceNameAttr name;
  for (StringAttr component : record->modules)
    name = SourceNameAttr::getWithoutLists(component, SourceNameKind::module,
                                           name);
  for (StringAttr component : record->structs)
    name = SourceNameAttr::getWithoutLists(component, SourceNameKind::struct_,
                                           name);
  return SourceNameAttr::getWithoutLists(record->symbol, SourceNameKind::fn,
                                         name);
}

/// Placeholder argument and result types: line tables need none.
DISubroutineType getSubroutineType(FuncOp func) {
  MLIRContext *context = func.getContext();
  auto unknown = DIBasicType::getUnsigned(context, "unknown", 8, 8);
  auto type = cast<V::ZADO::FuncType>(
      func.getFuncTypeGenerator().getGeneratedType());
  SmallVector<DIType> inputs(type.getInputs().size(), unknown);
  SmallVector<DIType> results(type.getResults().size(), unknown);
  return DISubroutineType::get(context, inputs, results);
}

struct SynthesizeDebugInfo
    : V::ZADO::impl::SynthesizeDebugInfoBase<SynthesizeDebugInfo> {
  using SynthesizeDebugInfoBase::SynthesizeDebugInfoBase;

  void runOnOperation() override {
    ModuleOp module = getOperation();
    FileLineColRange moduleSource = findSourceLocation(module.getLoc());
    if (!moduleSource) {
      emitError(module.getLoc(), "did not find a FileLineColLoc");
      return signalPassFailure();
    }
    DebugInfoBuilder builder(&getContext());
    DIFileAttr moduleFile = builder.getFileOfLoc(moduleSource);
    builder.createCompileUnit(
        unsigned(static_cast<V::ZADO::DebugInfoLang>(debugInfoLanguage)),
                              moduleFile, "zado", /*isOptimized=*/true,
                              EmissionKind::LineTablesOnly,
                              NameTableKind::None);
    builder.pushScope(moduleFile);
    module->setLoc(builder.getScopedLoc(module.getLoc()));
    bool failed = false;
    for (FuncOp func : module.getOps<FuncOp>()) {
      FileLineColRange source = findSourceLocation(func.getLoc());
      if (!source) {
        emitError(func.getLoc(), "did not find a FileLineColLoc");
        failed = true;
        break;
      }
      DIFileAttr file = builder.getFileOfLoc(source);
      builder.pushScope(file);
      DISubprogramAttr subprogram = builder.getSubprogram(
          getSourceName(func.getSymNameAttr()), func.getSymNameAttr(), file,
          source.getStartLine(), source.getStartLine(),
          SubprogramFlags::Definition | SubprogramFlags::Optimized,
          getSubroutineType(func));
      builder.pushScope(subprogram);
      func->setLoc(FusedLoc::get({source}, subprogram, &getContext()));
      LogicalResult scoped = builder.scopeRegion(func.getBodyRegion());
      builder.popScope();
      builder.popScope();
      if (mlir::failed(scoped)) {
        failed = true;
        break;
      }
    }
    builder.popScope();
    if (failed)
      signalPassFailure();
  }
};

} // namespace

std::unique_ptr<Pass>
V::ZADO::createSynthesizeDebugInfoPass(DebugInfoLang language) {
  SynthesizeDebugInfoOptions options;
  options.debugInfoLanguage = language;
  return std::make_unique<SynthesizeDebugInfo>(options);
}
