//===- zado-llvm-opt.cpp - Runs zelk's LLVM-IR passes by name ------------===//
//
// A test driver over LLVM IR: reads a module, runs a pipeline of the
// compiler's own LLVM-IR passes (and LLVM's), checks the result with LLVM's
// verifier and prints it.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/metal/MetalPasses.h"

#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/IR/Verifier.h"
#include "llvm/IRReader/IRReader.h"
#include "llvm/Passes/PassBuilder.h"
#include "llvm/Passes/StandardInstrumentations.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/InitLLVM.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/ToolOutputFile.h"

using namespace llvm;

static cl::opt<std::string> InputFile(cl::Positional, cl::desc("<input .ll>"),
                                      cl::init("-"));
static cl::opt<std::string> OutputFile("o", cl::desc("Output file"),
                                       cl::init("-"));
static cl::opt<std::string> Passes("passes", cl::desc("Pass pipeline"),
                                   cl::init(""));
static cl::opt<bool> PrintPipeline("print-pipeline",
                                   cl::desc("Print the pipeline and stop"));

int main(int argc, char **argv) {
  InitLLVM X(argc, argv);
  cl::ParseCommandLineOptions(argc, argv, "zelk LLVM-IR pass driver\n");

  LLVMContext Ctx;
  SMDiagnostic Err;
  std::unique_ptr<Module> M = parseIRFile(InputFile, Err, Ctx);
  if (!M) {
    Err.print(argv[0], errs());
    return 1;
  }

  LoopAnalysisManager LAM;
  FunctionAnalysisManager FAM;
  CGSCCAnalysisManager CGAM;
  ModuleAnalysisManager MAM;
  PassInstrumentationCallbacks PIC;
  StandardInstrumentations SI(Ctx, /*DebugLogging=*/false);
  SI.registerCallbacks(PIC, &MAM);
  PassBuilder PB(nullptr, PipelineTuningOptions(), std::nullopt, &PIC);
  V::ZADO::registerMetalPassNames(PB, PIC);
  PB.registerModuleAnalyses(MAM);
  PB.registerCGSCCAnalyses(CGAM);
  PB.registerFunctionAnalyses(FAM);
  PB.registerLoopAnalyses(LAM);
  PB.crossRegisterProxies(LAM, FAM, CGAM, MAM);

  ModulePassManager MPM;
  if (Error E = PB.parsePassPipeline(MPM, Passes)) {
    errs() << argv[0] << ": " << toString(std::move(E)) << "\n";
    return 1;
  }
  if (PrintPipeline) {
    MPM.printPipeline(outs(), [&](StringRef ClassName) {
      StringRef Name = PIC.getPassNameForClassName(ClassName);
      return Name.empty() ? ClassName : Name;
    });
    outs() << "\n";
    return 0;
  }
  MPM.run(*M, MAM);

  if (verifyModule(*M, &errs())) {
    errs() << argv[0] << ": the module is broken after the passes\n";
    return 1;
  }
  std::error_code EC;
  ToolOutputFile Out(OutputFile, EC, sys::fs::OF_TextWithCRLF);
  if (EC) {
    errs() << argv[0] << ": " << EC.message() << "\n";
    return 1;
  }
  M->print(Out.os(), nullptr);
  Out.keep();
  return 0;
}
