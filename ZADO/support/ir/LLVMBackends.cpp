//===- LLVMBackends.cpp - Registering the LLVM back ends ------------------===//

#include "ZADO/support/ir/LLVMBackends.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/MC/MCSubtargetInfo.h"
#include "llvm/MC/TargetRegistry.h"
#include "llvm/Support/TargetSelect.h"
#include "llvm/TargetParser/Triple.h"

#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

using namespace V;

#define ZELK_DECLARE_TARGET(name)                                              \
  extern "C" void LLVMInitialize##name##TargetInfo();                          \
  extern "C" void LLVMInitialize##name##TargetMC();                            \
  extern "C" void LLVMInitialize##name##AsmPrinter();
#define ZELK_DECLARE_ASM_PARSER(name)                                          \
  extern "C" void LLVMInitialize##name##AsmParser();
ZELK_DECLARE_TARGET(AArch64)
ZELK_DECLARE_TARGET(AMDGPU)
ZELK_DECLARE_TARGET(Hexagon)
ZELK_DECLARE_TARGET(NVPTX)
ZELK_DECLARE_TARGET(RISCV)
ZELK_DECLARE_TARGET(X86)
ZELK_DECLARE_TARGET(Xtensa)
ZELK_DECLARE_ASM_PARSER(AArch64)
ZELK_DECLARE_ASM_PARSER(AMDGPU)
ZELK_DECLARE_ASM_PARSER(Hexagon)
ZELK_DECLARE_ASM_PARSER(RISCV)
ZELK_DECLARE_ASM_PARSER(X86)
ZELK_DECLARE_ASM_PARSER(Xtensa)
#undef ZELK_DECLARE_TARGET
#undef ZELK_DECLARE_ASM_PARSER

void V::initializeCompilerTargets() {
  static std::once_flag once;
  std::call_once(once, [] {
#define ZELK_INIT_TARGET(name)                                                 \
  LLVMInitialize##name##TargetInfo();                                          \
  LLVMInitialize##name##TargetMC();                                            \
  LLVMInitialize##name##AsmPrinter();
    ZELK_INIT_TARGET(AArch64)
    ZELK_INIT_TARGET(AMDGPU)
    ZELK_INIT_TARGET(Hexagon)
    ZELK_INIT_TARGET(NVPTX)
    ZELK_INIT_TARGET(RISCV)
    ZELK_INIT_TARGET(X86)
    ZELK_INIT_TARGET(Xtensa)
#undef ZELK_INIT_TARGET
    LLVMInitializeAArch64AsmParser();
    LLVMInitializeAMDGPUAsmParser();
    LLVMInitializeHexagonAsmParser();
    LLVMInitializeRISCVAsmParser();
    LLVMInitializeX86AsmParser();
    LLVMInitializeXtensaAsmParser();
  });
}

namespace {
/// One back end's code generator, set up once.
struct CodeGenerator {
  const char *name;
  void (*initialize)();
  std::once_flag once;

  void ensure() { std::call_once(once, initialize); }
};

/// Every back end of this LLVM, in LLVM's own order.
CodeGenerator codeGenerators[] = {
#define LLVM_TARGET(name) {#name, &LLVMInitialize##name##Target, {}},
#include "llvm/Config/Targets.def"
};

/// The assembly printers of every back end: the compiler's own are set up
/// with their descriptions, another back end's only when a build first
/// needs its machine, which cannot emit an object or assembly without it.
CodeGenerator asmPrinters[] = {
#define LLVM_ASM_PRINTER(name) {#name, &LLVMInitialize##name##AsmPrinter, {}},
#include "llvm/Config/AsmPrinters.def"
};

/// The architectures of the compiler's back ends.
struct ArchitectureBackEnd {
  const char *name;
  std::initializer_list<llvm::Triple::ArchType> architectures;
};
const ArchitectureBackEnd compilerBackEnds[] = {
    {"AArch64",
     {llvm::Triple::aarch64, llvm::Triple::aarch64_be, llvm::Triple::aarch64_32}},
    {"AMDGPU", {llvm::Triple::amdgcn, llvm::Triple::r600}},
    {"Hexagon", {llvm::Triple::hexagon}},
    {"NVPTX", {llvm::Triple::nvptx, llvm::Triple::nvptx64}},
    {"RISCV",
     {llvm::Triple::riscv32, llvm::Triple::riscv64, llvm::Triple::riscv32be,
      llvm::Triple::riscv64be}},
    {"X86", {llvm::Triple::x86, llvm::Triple::x86_64}},
    {"Xtensa", {llvm::Triple::xtensa}},
};

CodeGenerator *findCodeGenerator(llvm::StringRef name) {
  for (CodeGenerator &generator : codeGenerators)
    if (name == generator.name)
      return &generator;
  return nullptr;
}
} // namespace

void V::initializeTargetMachines(const llvm::Triple &triple) {
  for (const ArchitectureBackEnd &backEnd : compilerBackEnds)
    if (llvm::is_contained(backEnd.architectures, triple.getArch()))
      if (CodeGenerator *generator = findCodeGenerator(backEnd.name))
        generator->ensure();
  std::string error;
  const llvm::Target *target = llvm::TargetRegistry::lookupTarget(triple, error);
  if (target && target->hasTargetMachine())
    return;
  // An architecture of another back end, or a triple no back end takes: the
  // lookup that follows sees every code generator LLVM has.
  for (CodeGenerator &generator : codeGenerators)
    generator.ensure();
  for (CodeGenerator &printer : asmPrinters)
    printer.ensure();
}

/// The recognised part of \p features, or nothing when all of it is.
static std::optional<std::string>
computeRecognizedFeatures(const llvm::Triple &triple, llvm::StringRef features) {
  std::string error;
  const llvm::Target *target = llvm::TargetRegistry::lookupTarget(triple, error);
  if (!target)
    return std::nullopt;
  std::unique_ptr<llvm::MCSubtargetInfo> subtarget(
      target->createMCSubtargetInfo(triple, "", ""));
  if (!subtarget)
    return std::nullopt;
  llvm::ArrayRef<llvm::SubtargetFeatureKV> known =
      subtarget->getAllProcessorFeatures();
  // An entry without a sign is not a feature setting at all: it stays, for
  // the translation to refuse it as it refuses a damaged description.
  auto isKept = [&](llvm::StringRef entry) {
    if (!entry.consume_front("+") && !entry.consume_front("-"))
      return true;
    // LLVM's table is sorted by name, as its own lookup expects.
    auto it = llvm::lower_bound(known, entry,
                                [](const llvm::SubtargetFeatureKV &kv,
                                   llvm::StringRef name) {
                                  return llvm::StringRef(kv.Key) < name;
                                });
    return it != known.end() && llvm::StringRef(it->Key) == entry;
  };
  llvm::SmallVector<llvm::StringRef> entries;
  features.split(entries, ',');
  if (llvm::all_of(entries, [&](llvm::StringRef entry) {
        return entry.empty() || isKept(entry);
      }))
    return std::nullopt;
  std::string kept;
  for (llvm::StringRef entry : entries) {
    if (entry.empty() || !isKept(entry))
      continue;
    if (!kept.empty())
      kept += ',';
    kept += entry;
  }
  return kept;
}

llvm::StringRef V::getRecognizedFeatures(const llvm::Triple &triple,
                                         llvm::StringRef features) {
  if (features.empty())
    return features;
  // Every machine of a build asks about the same one or two texts.
  struct LastAnswer {
    std::string triple, features;
    std::optional<llvm::StringRef> kept;
  };
  thread_local LastAnswer last;
  if (last.features == features && last.triple == triple.str())
    return last.kept ? *last.kept : features;

  static std::mutex mutex;
  // Answers by triple and text; a kept text is never freed, so the
  // references handed out stay valid.
  static llvm::StringMap<std::optional<std::string>> answers;
  std::string key = triple.str();
  key += '\0';
  key += features;
  std::optional<llvm::StringRef> kept;
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = answers.find(key);
    if (it == answers.end())
      it = answers.try_emplace(key, computeRecognizedFeatures(triple, features))
               .first;
    if (it->second)
      kept = llvm::StringRef(*it->second);
  }
  last.triple = triple.str();
  last.features = features.str();
  last.kept = kept;
  return kept ? *kept : features;
}
