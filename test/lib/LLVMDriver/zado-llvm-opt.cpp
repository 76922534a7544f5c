//===- zado-llvm-opt.cpp - The compiler's LLVM pipeline over LLVM IR ------===//
//
// A test driver: reads an LLVM IR file, builds the pipeline the object
// compiler would build for the given options (or runs a textual pipeline
// that may name the compiler's own passes), and prints the pipeline, the IR,
// the code from one of the code-generation set-ups, or AIR bitcode. It sets up the pass
// builder and analyses as the object compiler does, with a target machine
// for the triple when LLVM has that target, so the target's extension-point
// callbacks take part.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/air/AIRBitcodeWriter.h"
#include "ZADO/codegen/pipeline/CodeGenPasses.h"
#include "ZADO/codegen/pipeline/LLVMPipeline.h"
#include "ZADO/codegen/pipeline/SymbolSharing.h"

#include "ZADO/support/cli/CompilationOptions.h"

#include "llvm/Analysis/AliasAnalysis.h"
#include "llvm/Analysis/TargetLibraryInfo.h"
#include "llvm/CodeGen/CommandFlags.h"
#include "llvm/CodeGen/MIRParser/MIRParser.h"
#include "llvm/CodeGen/MIRPrinter.h"
#include "llvm/CodeGen/MachineFunction.h"
#include "llvm/CodeGen/MachineModuleInfo.h"
#include "llvm/CodeGen/TargetLoweringObjectFileImpl.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/LegacyPassManager.h"
#include "llvm/IR/Module.h"
#include "llvm/IR/Verifier.h"
#include "llvm/IRReader/IRReader.h"
#include "llvm/MC/MCContext.h"
#include "llvm/MC/TargetRegistry.h"
#include "llvm/Passes/PassBuilder.h"
#include "llvm/Passes/StandardInstrumentations.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/InitLLVM.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/TargetSelect.h"
#include "llvm/Support/ToolOutputFile.h"
#include "llvm/Target/TargetLoweringObjectFile.h"
#include "llvm/Target/TargetMachine.h"
#include "llvm/TargetParser/Host.h"

using namespace llvm;
using namespace V;
using namespace V::ZADO;

namespace {
// Drives one LLVM module through a pass pipeline and writes the result in the form this enum
// selects. Command-line options are globals that the helpers read directly, while main derives a
// set of compilation options and an optional target machine from them and passes both down. The
// module is read, given a triple and data layout, optimised and verified before the output is
// opened. Code is then generated either in one pass manager or in two, with machine functions
// carried between them as text. Errors found in the helpers end the process at once.
enum class EmitKind {
  IR,
  AIR,
  Assembly,
  Object,
  MachineFunctions,
  SplitAssembly,
  SplitObject
};

cl::OptionCategory category("zado-llvm-opt options");
cl::opt<std::string> inputFile(cl::Positional, cl::desc("<input .ll>"),
                               cl::init("-"), cl::cat(category));
cl::opt<std::string> outputFile("o", cl::desc("Output file"), cl::init("-"),
                                cl::cat(category));
// The prefix form lets the level follow the letter directly, as in -O2.
cl::opt<unsigned> optimizationLevel("O", cl::Prefix, cl::init(3),
                                    cl::desc("Optimisation level"),
                                    cl::cat(category));
cl::opt<std::string> targetTriple("target-triple",
                                  cl::desc("Target triple (default: the "
                                           "module's, else the host's)"),
                                  cl::cat(category));
cl::opt<std::string> targetAccelerator("target-accelerator",
                                       cl::desc("Target accelerator"),
                                       cl::cat(category));
// Several names may be given at once: -sanitize=address,thread turns on both.
cl::list<std::string> sanitizers("sanitize", cl::CommaSeparated,
                                 cl::desc("address, thread"), cl::cat(category));
// Sets LLVM's own flag, so both spellings act alike; main then reads no input file.
cl::alias printPipeline("print-pipeline",
                        cl::desc("Alias for -print-pipeline-passes"),
                        cl::aliasopt(PrintPipelinePasses));
cl::opt<std::string> passes("passes",
                            cl::desc("Run this textual pipeline instead of the "
                                     "compiler's"),
                            cl::cat(category));
// Leaves the target machine null, so just the `ir` and `air` kinds can still be written.
cl::opt<bool> noTargetMachine("no-target-machine",
                              cl::desc("Build the pipeline without a target "
                                       "machine and its callbacks"),
                              cl::cat(category));
cl::opt<bool> traceExtensionPoints(
    "trace-extension-points",
    cl::desc("Add a no-op pass at every extension point and report the level "
             "each callback receives"),
    cl::cat(category));
cl::opt<EmitKind> emit(
    "emit", cl::init(EmitKind::IR), cl::desc("What to write"),
    cl::values(clEnumValN(EmitKind::IR, "ir", "the optimised IR"),
               clEnumValN(EmitKind::AIR, "air", "AIR bitcode (Apple GPUs)"),
               clEnumValN(EmitKind::Assembly, "asm", "assembly, in one run"),
               clEnumValN(EmitKind::Object, "obj", "an object, in one run"),
               clEnumValN(EmitKind::MachineFunctions, "machine-functions",
                          "the numbers of the machine functions generated "
                          "without a printer"),
               clEnumValN(EmitKind::SplitAssembly, "split-asm",
                          "assembly, generated then printed apart"),
               clEnumValN(EmitKind::SplitObject, "split-obj",
                          "an object, generated then printed apart")),
    cl::cat(category));
// Read by generateMachineCode alone, so it affects the machine-functions and split kinds and not
// the ones emitted in one run.
cl::opt<unsigned> firstFunctionNumber(
    "first-function-number", cl::init(0),
    cl::desc("First machine-function number of a generated unit"),
    cl::cat(category));

// Being noreturn, it can end a branch where a value would otherwise be needed. It exits without
// unwinding, so destructors of the callers' locals do not run.
[[noreturn]] void fail(const Twine &message) {
  errs() << "zado-llvm-opt: error: " << message << "\n";
  exit(1);
}

CompilationOptions makeOptions(StringRef moduleTriple) {
  CompilationOptions options = CompilationOptions::getHostDefaults("");
  options.optimizationLevel = static_cast<int32_t>(optimizationLevel);
  // The flag wins over the module's triple, and the host default stays when both are empty. With
  // -target-triple=aarch64-linux-gnu, a module marked x86_64 is treated as AArch64.
  if (!targetTriple.empty())
    options.targetTriple = targetTriple;
  else if (!moduleTriple.empty())
    options.targetTriple = moduleTriple.str();
  options.targetAccelerator = targetAccelerator;
  // The CPU is cleared and chosen again after the triple and accelerator are set, so that one
  // taken from the host defaults does not carry over to another target.
  options.targetCPU.clear();
  options.setDefaultCPU();
  // The flags are combined with OR, so repeating a name changes nothing.
  for (const std::string &name : sanitizers) {
    if (name == "address")
      options.sanitizers |= SanitizeAddress;
    else if (name == "thread")
      options.sanitizers |= SanitizeThread;
    else
      fail("unknown sanitizer '" + name + "'");
  }
  return options;
}

/// The target machine of the options' triple; none when LLVM has no such
/// target (Apple GPU triples, for one), which only code generation needs.
std::unique_ptr<TargetMachine> createTargetMachine(const CompilationOptions &options) {
  Triple triple(options.targetTriple);
  std::string error;
  const Target *target = TargetRegistry::lookupTarget(triple, error);
  if (!target) {
    // A missing target is an error only if machine code was asked for. Otherwise the caller gets
    // null and the pipeline is built without target callbacks.
    if (emit != EmitKind::IR && emit != EmitKind::AIR)
      fail(error);
    return nullptr;
  }
  // Reads LLVM's code-generation flags, which main must have registered before this runs.
  TargetOptions targetOptions = codegen::InitTargetOptionsFromCodeGenFlags(triple);
  // Code generation runs at the level asked, as the compiler's own machine
  // does: -O0 selects with the fast selector, a higher level with the DAG.
  unsigned level = optimizationLevel;
  // The cast holds for 0 to 3, the values of the LLVM enum. A level of 5 becomes Aggressive here,
  // while `options.optimizationLevel` still holds 5.
  CodeGenOptLevel codeGenLevel = level <= 3 ? static_cast<CodeGenOptLevel>(level)
                                            : CodeGenOptLevel::Aggressive;
  return std::unique_ptr<TargetMachine>(target->createTargetMachine(
      triple, options.targetCPU, "", targetOptions, Reloc::PIC_, std::nullopt,
      codeGenLevel));
}

/// A no-op pass and a line on standard error at every extension point, so
/// that a test sees where each callback ran and with which level.
void traceAllExtensionPoints(PassBuilder &builder) {
  auto report = [](StringRef point, OptimizationLevel level) {
    errs() << "extension point " << point << " at O" << level.getSpeedupLevel()
           << "\n";
  };
  // The returned callbacks outlive this function, so they copy `report` and `point`. They hold the
  // builder by reference, which works because the builder itself stores and runs them.
  auto addModule = [&builder, report](StringRef point) {
    // Some module extension points pass a further argument after the level; the trailing pack
    // accepts it, so one lambda fits all of them.
    return [&builder, report, point](ModulePassManager &passes,
                                     OptimizationLevel level, auto...) {
      report(point, level);
      // The name is one that LLVM's own parser knows, so parsing cannot fail. The added pass also
      // marks the point in a printed pipeline.
      cantFail(builder.parsePassPipeline(passes, "no-op-module"));
    };
  };
  auto addFunction = [&builder, report](StringRef point) {
    return [&builder, report, point](FunctionPassManager &passes,
                                     OptimizationLevel level) {
      report(point, level);
      cantFail(builder.parsePassPipeline(passes, "no-op-function"));
    };
  };
  auto addLoop = [&builder, report](StringRef point) {
    return [&builder, report, point](LoopPassManager &passes,
                                     OptimizationLevel level) {
      report(point, level);
      cantFail(builder.parsePassPipeline(passes, "no-op-loop"));
    };
  };
  builder.registerPipelineStartEPCallback(addModule("pipeline-start"));
  builder.registerPipelineEarlySimplificationEPCallback(
      addModule("pipeline-early-simplification"));
  builder.registerOptimizerEarlyEPCallback(addModule("optimizer-early"));
  builder.registerOptimizerLastEPCallback(addModule("optimizer-last"));
  builder.registerPeepholeEPCallback(addFunction("peephole"));
  builder.registerScalarOptimizerLateEPCallback(
      addFunction("scalar-optimizer-late"));
  builder.registerVectorizerStartEPCallback(addFunction("vectorizer-start"));
  builder.registerVectorizerEndEPCallback(addFunction("vectorizer-end"));
  builder.registerLateLoopOptimizationsEPCallback(addLoop("late-loop"));
  builder.registerLoopOptimizerEndEPCallback(addLoop("loop-optimizer-end"));
  // Written out in place because this is the one call-graph point traced, with its own pass
  // manager type.
  builder.registerCGSCCOptimizerLateEPCallback(
      [&builder, report](CGSCCPassManager &passes, OptimizationLevel level) {
        report("cgscc-optimizer-late", level);
        cantFail(builder.parsePassPipeline(passes, "no-op-cgscc"));
      });
}

/// Builds the compiler's pipeline (or the textual one) and, unless only the
/// pipeline is printed, runs it over \p module the way the object compiler
/// runs it.
void runOptimizationPipeline(Module *module, TargetMachine *targetMachine,
                             const CompilationOptions &options) {
  // Stands in for the module's context when only the pipeline is printed and `module` is null.
  LLVMContext printingContext;
  // The managers come to refer to one another through proxies. Locals are destroyed in reverse, so
  // this order takes down the module manager first and the loop manager last; keep it.
  LoopAnalysisManager loopAnalyses;
  FunctionAnalysisManager functionAnalyses;
  CGSCCAnalysisManager cgsccAnalyses;
  ModuleAnalysisManager moduleAnalyses;
  PassInstrumentationCallbacks callbacks;
  StandardInstrumentations instrumentations(
      module ? module->getContext() : printingContext, /*DebugLogging=*/false);
  instrumentations.registerCallbacks(callbacks, &moduleAnalyses);
  // With a target machine, the constructor also registers the target's callbacks. Those run before
  // the tracing ones added below, since callbacks at a point run in the order they were
  // registered.
  PassBuilder builder(targetMachine, PipelineTuningOptions(), std::nullopt,
                      &callbacks);
  // Must come before any pipeline is parsed or printed, so that the compiler's own pass names can
  // be resolved.
  registerZelkLLVMPasses(builder, callbacks);
  // Extension points are expanded while a pipeline is being built, so tracing has to be registered
  // before that.
  if (traceExtensionPoints)
    traceAllExtensionPoints(builder);

  ModulePassManager modulePasses;
  // A textual pipeline replaces the built one entirely, so -O and -sanitize then choose no passes
  // here.
  if (!passes.empty()) {
    if (Error error = builder.parsePassPipeline(modulePasses, passes))
      fail(toString(std::move(error)));
  } else {
    modulePasses = buildLLVMOptimizationPipeline(builder, options);
  }

  if (PrintPipelinePasses) {
    // Maps class names back to the names used in textual pipelines, and keeps the class name when
    // none is registered.
    modulePasses.printPipeline(outs(), [&callbacks](StringRef className) {
      StringRef name = callbacks.getPassNameForClassName(className);
      return name.empty() ? className : name;
    });
    outs() << "\n";
    // Leaves before `module` is dereferenced, as it is null in this mode.
    return;
  }

  TargetLibraryInfoImpl libraryInfo(Triple(options.targetTriple));
  AAManager aliasAnalyses;
  if (Error error = builder.parseAAPipeline(aliasAnalyses, "default"))
    fail(toString(std::move(error)));
  // The first registration of an analysis wins, so these two must precede
  // registerFunctionAnalyses, which would otherwise install its defaults. The factory runs at most
  // once, so moving the manager out of it is fine.
  functionAnalyses.registerPass([&] { return std::move(aliasAnalyses); });
  functionAnalyses.registerPass(
      [&] { return TargetLibraryAnalysis(libraryInfo); });
  builder.registerModuleAnalyses(moduleAnalyses);
  builder.registerCGSCCAnalyses(cgsccAnalyses);
  builder.registerFunctionAnalyses(functionAnalyses);
  builder.registerLoopAnalyses(loopAnalyses);
  // Links the four managers so that passes at one level can reach analyses of another; it has to
  // be done before the run.
  builder.crossRegisterProxies(loopAnalyses, functionAnalyses, cgsccAnalyses,
                               moduleAnalyses);
  modulePasses.run(*module, moduleAnalyses);
}

//===----------------------------------------------------------------------===//
// Code generation
//===----------------------------------------------------------------------===//

void addLibraryInfo(legacy::PassManager &passManager, const Module &module) {
  // The pass manager takes ownership of the pass.
  passManager.add(new TargetLibraryInfoWrapperPass(
      TargetLibraryInfoImpl(module.getTargetTriple())));
}

/// An MC context of its own for one unit, as each split unit has.
std::shared_ptr<MCContext> createUnitContext(TargetMachine &targetMachine) {
  auto context = std::make_shared<MCContext>(
      targetMachine.getTargetTriple(), targetMachine.getMCAsmInfo(),
      targetMachine.getMCRegisterInfo(), targetMachine.getMCSubtargetInfo(),
      nullptr, &targetMachine.Options.MCOptions, /*DoAutoReset=*/false);
  // The target machine has a single object-file lowering, and Initialize points it at this
  // context. The context created last is therefore the one it serves, so create a unit's context
  // just before working on that unit.
  context->setObjectFileInfo(targetMachine.getObjFileLowering());
  targetMachine.getObjFileLowering()->Initialize(*context, targetMachine);
  return context;
}

/// Generates \p module's machine functions without printing them; the
/// returned record holds them until \p passManager is destroyed.
MachineModuleInfoWrapperPass *generateMachineCode(legacy::PassManager &passManager,
                                                  Module &module,
                                                  TargetMachine &targetMachine,
                                                  MCContext &context) {
  addLibraryInfo(passManager, module);
  auto *machineModule = new MachineModuleInfoWrapperPass(&targetMachine, &context);
  // Follows the LLVM convention that true means failure.
  if (addMachineCodePasses(targetMachine, passManager, /*disableVerify=*/true,
                           machineModule, firstFunctionNumber)) {
    delete machineModule;
    fail("cannot generate machine code for " + targetMachine.getTargetTriple().str());
  }
  // Machine functions come into being only during this run; until then the record is empty. The
  // returned pointer is owned by the pass manager, so callers must not delete it.
  passManager.run(module);
  return machineModule;
}

void emitInOneRun(Module &module, TargetMachine &targetMachine,
                  raw_pwrite_stream &output, CodeGenFileType fileType) {
  legacy::PassManager passManager;
  addLibraryInfo(passManager, module);
  // The result is true when the target cannot write this file type.
  if (addEmitPasses(targetMachine, passManager, output, nullptr, fileType,
                    /*disableVerify=*/true))
    fail("cannot emit a file of this type for " +
         targetMachine.getTargetTriple().str());
  passManager.run(module);
}

void printMachineFunctionNumbers(Module &module, TargetMachine &targetMachine,
                                 raw_ostream &output) {
  // Declared before the pass manager so that it is destroyed after it: the machine-function record
  // refers to this context.
  std::shared_ptr<MCContext> context = createUnitContext(targetMachine);
  legacy::PassManager passManager;
  MachineModuleInfoWrapperPass *machineModule =
      generateMachineCode(passManager, module, targetMachine, *context);
  // Functions with no machine function, such as declarations, are left out of the list.
  for (Function &function : module)
    if (MachineFunction *machineFunction =
            machineModule->getMMI().getMachineFunction(function))
      output << function.getName() << ": " << machineFunction->getFunctionNumber()
             << "\n";
}

/// The split path with one unit: generate machine functions, carry them to
/// the printing record as MIR (LLVM 22 cannot move machine functions between
/// records), and print them with the print set-up.
void emitSplit(Module &module, TargetMachine &targetMachine,
               const CompilationOptions &options, raw_pwrite_stream &output,
               CodeGenFileType fileType) {
  // The text is the only thing that survives the block below. The pass manager, its machine
  // functions and the first context are all gone before printing is set up, so printing cannot
  // lean on state left over from generation.
  std::string machineIR;
  {
    std::shared_ptr<MCContext> context = createUnitContext(targetMachine);
    legacy::PassManager passManager;
    MachineModuleInfoWrapperPass *machineModule =
        generateMachineCode(passManager, module, targetMachine, *context);
    raw_string_ostream stream(machineIR);
    // The IR module goes first and the machine functions follow, since the parser below reads the
    // module and then attaches functions to it.
    printMIR(stream, module);
    for (Function &function : module)
      if (MachineFunction *machineFunction =
              machineModule->getMMI().getMachineFunction(function))
        printMIR(stream, machineModule->getMMI(), *machineFunction);
  }

  // The module is read back into a context of its own, declared ahead of the parser and the module
  // so that it outlives both.
  LLVMContext llvmContext;
  SMDiagnostic diagnostic;
  // The buffer points into `machineIR` without copying it, so the string must stay unchanged while
  // the parser is in use.
  std::unique_ptr<MIRParser> parser =
      createMIRParser(MemoryBuffer::getMemBuffer(machineIR), llvmContext);
  // A null parser takes the same error path as a module that does not parse.
  std::unique_ptr<Module> printed = parser ? parser->parseIRModule() : nullptr;
  if (!printed)
    fail("cannot read back the generated machine code");

  // A second context, separate from the one used for generation; creating it also points the
  // target's object-file lowering at it.
  std::shared_ptr<MCContext> context = createUnitContext(targetMachine);
  auto units = std::make_shared<SplitUnitList>(1);
  // The unit list and the record below refer to the same context. The record holds a plain
  // pointer, so the local shared pointer keeps it alive until the pass manager is gone.
  units->addGeneratedUnit(context);
  legacy::PassManager passManager;
  addLibraryInfo(passManager, *printed);
  auto *machineModule = new MachineModuleInfoWrapperPass(&targetMachine, context.get());
  if (addMachineCodePrintPasses(options, targetMachine, passManager, output,
                                fileType, /*disableVerify=*/true, machineModule,
                                units))
    fail(kPrintPassSetUpFailure);
  // Fills the record before the run, because no pass in this manager generates machine functions;
  // without it there would be nothing to print. True means a parse error.
  if (parser->parseMachineFunctions(*printed, machineModule->getMMI()))
    fail("cannot read back the generated machine code");
  passManager.run(*printed);
}
} // namespace

int main(int argc, char **argv) {
  InitLLVM initLLVM(argc, argv);
  // Has to exist before the command line is parsed, or LLVM's code-generation flags would be
  // rejected as unknown. It is static so the flags last for the whole process.
  static codegen::RegisterCodeGenFlags codeGenFlags;
  // Fills the target registry that createTargetMachine searches; the assembly printers are needed
  // to write assembly and objects.
  InitializeAllTargetInfos();
  InitializeAllTargets();
  InitializeAllTargetMCs();
  InitializeAllAsmPrinters();
  cl::ParseCommandLineOptions(argc, argv, "the compiler's LLVM pipeline\n");

  LLVMContext llvmContext;
  std::unique_ptr<Module> module;
  // Printing the pipeline needs no input, so the triple then comes from the flag or the host.
  if (!PrintPipelinePasses) {
    SMDiagnostic diagnostic;
    module = parseIRFile(inputFile, diagnostic, llvmContext);
    if (!module) {
      diagnostic.print(argv[0], errs());
      return 1;
    }
  }
  CompilationOptions options =
      makeOptions(module ? module->getTargetTriple().str() : "");
  std::unique_ptr<TargetMachine> targetMachine;
  if (!noTargetMachine)
    targetMachine = createTargetMachine(options);
  if (module) {
    // A triple given by flag replaces the module's; otherwise the module's own is kept and only an
    // empty one is filled in. This comes before the pipeline because passes consult the triple and
    // layout.
    if (!targetTriple.empty() || module->getTargetTriple().empty())
      module->setTargetTriple(Triple(options.targetTriple));
    // A data layout already written in the input is kept.
    if (targetMachine && module->getDataLayoutStr().empty())
      module->setDataLayout(targetMachine->createDataLayout());
  }

  runOptimizationPipeline(module.get(), targetMachine.get(), options);
  if (PrintPipelinePasses)
    return 0;
  // verifyModule returns true for a broken module and prints the details to standard error.
  if (verifyModule(*module, &errs()))
    fail("the pipeline left invalid IR");

  std::error_code error;
  // Opened only after the pipeline has run and its result was verified, so an earlier failure
  // leaves an existing output file untouched.
  ToolOutputFile output(outputFile, error, sys::fs::OF_None);
  if (error)
    fail("cannot open " + outputFile + ": " + error.message());
  // Reached with -no-target-machine; an unknown target has already failed in createTargetMachine.
  // The check lets the cases below dereference the machine.
  if (emit != EmitKind::IR && emit != EmitKind::AIR && !targetMachine)
    fail("code generation needs a target machine");
  switch (emit) {
  case EmitKind::IR:
    module->print(output.os(), nullptr);
    break;
  case EmitKind::AIR:
    if (Error error = writeAIRBitcodeFile(*module, output.os()))
      fail(toString(std::move(error)));
    break;
  case EmitKind::Assembly:
  case EmitKind::Object:
    emitInOneRun(*module, *targetMachine, output.os(),
                 emit == EmitKind::Assembly ? CodeGenFileType::AssemblyFile
                                            : CodeGenFileType::ObjectFile);
    break;
  case EmitKind::MachineFunctions:
    printMachineFunctionNumbers(*module, *targetMachine, output.os());
    break;
  case EmitKind::SplitAssembly:
  case EmitKind::SplitObject:
    emitSplit(*module, *targetMachine, options, output.os(),
              emit == EmitKind::SplitAssembly ? CodeGenFileType::AssemblyFile
                                              : CodeGenFileType::ObjectFile);
    break;
  }
  // Without this call the destructor of ToolOutputFile would delete the file just written.
  output.keep();
  return 0;
}
