//===- SetFunctionAttributes.cpp - LLVM options carried into function attributes -===//
//
// LLVM 22 keeps a function's denormal environment in two string attributes:
// "denormal-fp-math" for every floating-point type and "denormal-fp-math-f32"
// for float alone, which falls back to the first when absent or unreadable.
// The f32 mode below is that effective mode, the one the NVPTX back end uses.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/pipeline/SetFunctionAttributes.h"

#include "ZADO/codegen/pipeline/LLVMOptionLock.h"

#include "llvm/ADT/APFloat.h"
#include "llvm/CodeGen/CommandFlags.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/CommandLine.h"

#include <mutex>

using namespace llvm;

std::optional<DenormalMode::DenormalModeKind>
V::ZADO::readDenormalFP32Option() {
  std::shared_lock<std::shared_mutex> lock(getLLVMOptionMutex());
  auto &registered = cl::getRegisteredOptions();
  auto found = registered.find("denormal-fp-math-f32");
  if (found == registered.end() || !found->second ||
      found->second->getNumOccurrences() == 0)
    return std::nullopt;
  // Only LLVM's code-generation flags register this name, so its getter is
  // set up whenever the registry holds the option.
  return codegen::getDenormalFP32Math();
}

bool V::ZADO::setDenormalFP32Mode(Module &module,
                                  DenormalMode::DenormalModeKind kind) {
  bool valid = kind != DenormalMode::Invalid;
  bool changed = false;
  for (Function &function : module) {
    DenormalMode f32Mode = function.getDenormalMode(APFloat::IEEEsingle());
    DenormalMode wanted;
    if (valid) {
      wanted = DenormalMode(kind, kind);
      if (f32Mode == wanted)
        continue;
    } else {
      // Without a valid setting the f32 mode follows the default mode, and
      // is written out even when both are implicit.
      if (f32Mode == DenormalMode::getInvalid())
        continue;
      wanted = function.getDenormalModeRaw();
    }
    function.addFnAttr("denormal-fp-math-f32", wanted.str());
    changed = true;
  }
  return changed;
}

PreservedAnalyses V::ZADO::SetFunctionAttributes::run(Module &module,
                                                      ModuleAnalysisManager &) {
  if (std::optional<DenormalMode::DenormalModeKind> kind =
          readDenormalFP32Option())
    setDenormalFP32Mode(module, *kind);
  return PreservedAnalyses::none();
}
