//===- PostElaborationPasses.td - Lowering after elaboration -*- tablegen -*-===//
//
// The passes that bring elaborated zado code into the shape the LLVM
// lowering expects: argument and calling conventions, closures and async
// bodies, counted loops and coroutines. The pipelines create them through
// their create functions; zado-opt registers them by argument.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TRANSFORMS_POSTELABORATIONPASSES_TD
#define ZADO_TRANSFORMS_POSTELABORATIONPASSES_TD

include "mlir/Pass/PassBase.td"

def LowerArgConventions : Pass<"lower-arg-conventions", "::V::ZADO::FuncOp"> {
  let summary = "Lower argument argument conventions after elaboration.";
  let constructor = "::V::ZADO::createLowerArgConventionsPass()";
  // Beyond the structured control flow of the return rewriting, the pass
  // makes stack slots, loads and stores.
  let dependentDialects = ["::V::HLCF::HLCFDialect",
                           "::V::ZADO::POP::POPDialect"];
  let options = [
    Option<"memToRegSizeLimit", "mem-to-reg-size-limit", "uint32_t", "256",
           "The maximum argument size to promote, in bytes.">
  ];
}

def LowerCallingConventions
    : Pass<"lower-calling-conventions", "::mlir::ModuleOp"> {
  let summary = "Lower calling convention after elaboration.";
  let constructor = "::V::ZADO::createLowerCallingConventionsPass()";
  // The variant rewriting makes pop operations and the stub adapters
  // debug-info call-site locations, whatever the input already loaded.
  let dependentDialects = ["::V::ZADO::POP::POPDialect",
                           "::V::DebugInfo::DebugInfoDialect"];
}

def RaiseForLoops : Pass<"raise-for-loops", "::V::ZADO::FuncOp"> {
  let summary = "raise hlcf.for loops.";
  let constructor = "::V::ZADO::createRaiseForLoopsPass()";
  // The bounds of a loop over scalars are converted to index with pop casts.
  let dependentDialects = ["::V::HLCF::HLCFDialect",
                           "::V::ZADO::POP::POPDialect"];
}

def LowerLoops : Pass<"lower-loops", "::V::ZADO::FuncOp"> {
  let summary = "lower high-level loop abstractions to `hlcf.loop`";
  let constructor = "::V::ZADO::createLowerLoopsPass()";
  let dependentDialects = ["::V::HLCF::HLCFDialect",
                           "::mlir::index::IndexDialect",
                           "::V::ZADO::POP::POPDialect"];
}

def LowerClosures : Pass<"lower-closures", "::mlir::ModuleOp"> {
  let summary = "Lower `async` functions and closures.";
  let constructor = "::V::ZADO::createLowerClosuresPass()";
  // Awaits become suspensions that store through pop; outlined bodies get
  // debug-info subprograms of their own.
  let dependentDialects = ["::V::ZADO::POP::POPDialect",
                           "::V::DebugInfo::DebugInfoDialect"];
}

def LowerAsyncFunctions : Pass<"lower-async-functions", "::mlir::ModuleOp"> {
  let summary = "Lower `async` functions and closures.";
  let constructor = "::V::ZADO::createLowerAsyncFunctionsPass()";
  let dependentDialects = ["::V::ZADO::POP::POPDialect",
                           "::V::ZADO::ZADODialect",
                           "::mlir::index::IndexDialect",
                           "::mlir::ub::UBDialect"];
}

def SynthesizeDebugInfo : Pass<"synth-debuginfo", "::mlir::ModuleOp"> {
  let summary = "Synthesize debuginfo from IR locations";
  let constructor = "::V::ZADO::createSynthesizeDebugInfoPass()";
  let dependentDialects = ["::V::DebugInfo::DebugInfoDialect"];
  let options = [
    Option<"debugInfoLanguage", "debug-info-language", "::V::ZADO::DebugInfoLang",
           "::V::ZADO::DebugInfoLang::Zelk",
           "The DWARF language to specify in the debug info, either `C` or "
           "`Zelk`. Defaults to `Zelk`.",
           [{::llvm::cl::values(
               clEnumValN(::V::ZADO::DebugInfoLang::C, "C", "C language."),
               clEnumValN(::V::ZADO::DebugInfoLang::Zelk, "Zelk",
                          "Zelk language"))}]>
  ];
}

def OutlineClosures : Pass<"outline-closures", "::mlir::ModuleOp"> {
  let summary = "Outlines region parameters into explicit closures.";
  let constructor = "::V::ZADO::createOutlineClosuresPass()";
  let dependentDialects = ["::V::ZADO::ZADODialect",
                           "::V::ZADO::POP::POPDialect"];
  let options = [
    Option<"debugBuild", "debug-build", "bool", "false",
           "Whether to check locations for parameter uses.">
  ];
}

def OutlineClosuresNew : Pass<"outline-closures-new", "::mlir::ModuleOp"> {
  let summary = "Outlines region parameters into explicit closures.";
  let constructor = "::V::ZADO::createOutlineClosuresNewPass()";
  let dependentDialects = ["::V::ZADO::ZADODialect",
                           "::V::ZADO::POP::POPDialect"];
  let options = [
    Option<"debugBuild", "debug-build", "bool", "false",
           "Whether to check locations for parameter uses.">
  ];
}

#endif // ZADO_TRANSFORMS_POSTELABORATIONPASSES_TD
