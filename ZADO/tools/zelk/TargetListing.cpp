//===- TargetListing.cpp - Target listings of `zelk build` ----------------===//

#include "TargetListing.h"
#include "TargetOptions.h"

#include "ZADO/support/ir/ClangTargetAccess.h"
#include "ZADO/support/ir/LLVMBackends.h"

#include "llvm/MC/TargetRegistry.h"
#include "llvm/Support/raw_ostream.h"
#include "llvm/TargetParser/Triple.h"

#include <algorithm>
#include <utility>
#include <vector>

using namespace V;

// Prints what the compiler knows about targets to standard output, with errors going to standard
// error. The generator and CPU listings initialize the compiler targets first, while the
// accelerator listing prints fixed tables and the effective configuration only reads a finished
// attribute. One triple formatter serves the CPU listing and the effective configuration, so both
// spell a triple alike. The listing functions return a status, which is nonzero only when no CPUs
// could be listed.
int V::printRegisteredTargets() {
  initializeCompilerTargets();
  std::vector<std::pair<std::string, std::string>> entries;
  for (const llvm::Target &target : llvm::TargetRegistry::targets())
    entries.emplace_back(target.getName(), target.getShortDescription());
  // Pairs compare by name first, so the output does not depend on the order in which targets
  // registered.
  llvm::sort(entries);
  llvm::raw_ostream &os = llvm::outs();
  os << "Registered Targets:\n";
  if (entries.empty())
    os << "  No targets found.\n";
  for (const auto &[name, description] : entries)
    os << "  " << name << " - " << description << "\n";
  return 0;
}

namespace {
// Both members point at string literals, so the tables own no memory.
struct Row {
  const char *name;
  const char *description;
};

// Rows appear in the order written here; nothing sorts them, so a new entry belongs beside its own
// generation.
const Row nvidiaRows[] = {
    {"sm_52", "Maxwell (GTX 970)"},
    {"sm_60", "Pascal (Tesla P100)"},
    {"sm_61", "Pascal (GTX 1060, GTX 1080 Ti)"},
    {"sm_75", "Turing (RTX 2060)"},
    {"sm_80", "Ampere datacenter (A100)"},
    {"sm_86", "Ampere workstation (A10)"},
    {"sm_87", "Ampere embedded (Jetson Orin)"},
    {"sm_89", "Ada Lovelace (L4, RTX 4090)"},
    {"sm_90", "Hopper (H100)"},
    {"sm_90a", "Hopper with extensions"},
    {"sm_100", "Blackwell datacenter (B100, B200)"},
    {"sm_100a", "Blackwell datacenter with extensions"},
    {"sm_103", "Blackwell datacenter (B300)"},
    {"sm_103a", "Blackwell datacenter with extensions"},
    {"sm_110", "Blackwell embedded (Jetson Thor)"},
    {"sm_110a", "Blackwell embedded with extensions"},
    {"sm_120", "Blackwell consumer (RTX 5090)"},
    {"sm_120a", "Blackwell consumer with extensions"},
    {"sm_121", "Blackwell (DGX Spark)"},
    {"sm_121a", "Blackwell with extensions"},
};

// An alias row is display text only: the name after the arrow is not looked up, so it must be kept
// equal to the row it refers to by hand.
const Row amdRows[] = {
    {"gfx90a", "CDNA2 (MI250X)"},
    {"gfx942", "CDNA3 (MI300X)"},
    {"mi300x", "(alias) -> gfx942"},
    {"gfx950", "CDNA4 (MI355X)"},
    {"mi355x", "(alias) -> gfx950"},
    {"gfx1030", "RDNA2 (Radeon 6900)"},
    {"gfx1100", "RDNA3 (Radeon 7900)"},
    {"gfx1101", "RDNA3 (Radeon 7800/7700)"},
    {"gfx1102", "RDNA3 (Radeon 7600)"},
    {"gfx1103", "RDNA3 (Radeon 780M)"},
    {"gfx1150", "RDNA3+ (Radeon 880M)"},
    {"gfx1151", "RDNA3+ (Radeon 8060S)"},
    {"gfx1152", "RDNA3+ (Radeon 860M)"},
    {"gfx1200", "RDNA4 (Radeon 9060)"},
    {"gfx1201", "RDNA4 (Radeon 9070)"},
};

const Row appleRows[] = {
    {"apple-m1", "Apple M1"},
    {"apple-m1-metal4", "Apple M1 (Metal 4.0 / macOS 26)"},
    {"apple-m2", "Apple M2"},
    {"apple-m2-metal4", "Apple M2 (Metal 4.0 / macOS 26)"},
    {"apple-m3", "Apple M3"},
    {"apple-m3-metal4", "Apple M3 (Metal 4.0 / macOS 26)"},
    {"apple-m4", "Apple M4"},
    {"apple-m4-metal4", "Apple M4 (Metal 4.0 / macOS 26)"},
    {"apple-m5", "Apple M5"},
    {"apple-m5-metal4", "Apple M5 (Metal 4.0 / macOS 26)"},
};

const Row otherRows[] = {{"cuda", "Generic CUDA"}};

// These rows show spellings of an argument rather than architecture names, but share the row type
// so that one printer serves all tables.
const Row alternativeRows[] = {
    {"nvidia:<arch>", "e.g., nvidia:sm_90a, nvidia:80"},
    {"amdgpu:<arch>", "e.g., amdgpu:gfx942"},
};

// Pads each name to the given width so that the dashes line up: "sm_52" at width 11 gets six
// spaces before " - ". A longer name is not cut; it pushes its own dash to the right.
void printRows(llvm::raw_ostream &os, llvm::ArrayRef<Row> rows,
               unsigned width) {
  for (const Row &row : rows)
    os << "  " << llvm::left_justify(row.name, width) << " - "
       << row.description << "\n";
}
} // namespace

int V::printSupportedAccelerators() {
  llvm::raw_ostream &os = llvm::outs();
  os << "Supported GPU and Accelerator Architectures:\n\n#\n";
  os << "NVIDIA (CUDA):\n";
  printRows(os, nvidiaRows, 11);
  os << "\nAMD (ROCm/HIP):\n";
  printRows(os, amdRows, 11);
  os << "\nApple Silicon GPU:\n";
  // The longest name here, "apple-m1-metal4", has 15 characters and would overrun the 11 columns
  // used for the other architecture tables.
  printRows(os, appleRows, 16);
  os << "\nOther:\n";
  printRows(os, otherRows, 11);
  os << "#\n\nAlternative formats supported:\n";
  printRows(os, alternativeRows, 14);
  os << "\nUsage: zelk build --target-accelerator <arch> file.zelk\n";
  return 0;
}

// Normalizing first puts the components in their usual places, so "x86_64-linux-gnu" gains its
// missing vendor and becomes "x86_64-unknown-linux-gnu". A bare "x86_64" becomes
// "x86_64-unknown-unknown", with no environment part because there is none to show.
std::string V::formatTargetTriple(llvm::StringRef text) {
  llvm::Triple triple(llvm::Triple::normalize(text));
  auto orUnknown = [](llvm::StringRef part) {
    return part.empty() ? std::string("unknown") : part.str();
  };
  std::string result = triple.getArchName().str() + "-" +
                       orUnknown(triple.getVendorName()) + "-" +
                       orUnknown(triple.getOSName());
  if (!triple.getEnvironmentName().empty())
    result += "-" + triple.getEnvironmentName().str();
  return result;
}

// Fails early on an empty triple, before any target is initialized. Each failure path ends with
// the same hint, so the user learns where to find valid architectures.
int V::printSupportedCPUs(llvm::StringRef tripleText) {
  static const char *const seeTargets =
      "Use --print-supported-targets to see available architectures.\n";
  if (tripleText.empty()) {
    llvm::errs() << "error: --print-supported-cpus requires --target-triple "
                    "to be specified\n"
                 << seeTargets;
    return 1;
  }
  initializeCompilerTargets();
  std::string display = formatTargetTriple(tripleText);

  std::string error;
  const ClangTargetAccess *clang = getClangTargetAccess(error);
  if (!clang) {
    llvm::errs() << "error: " << error << "\n" << seeTargets;
    return 1;
  }
  std::vector<std::string> cpus, errors;
  // The query uses the formatted triple, not the user's text, so the list belongs to the triple
  // named in the heading.
  clang->listCPUs(display, cpus, errors);
  for (const std::string &text : errors)
    llvm::errs() << "error: " << text << "\n";
  // Messages alone do not make the command fail: they are printed, and the status depends on
  // whether any CPU was found.
  if (cpus.empty()) {
    llvm::errs() << seeTargets;
    return 1;
  }
  llvm::raw_ostream &os = llvm::outs();
  os << "Available CPUs for target " << display << ":\n";
  for (const std::string &cpu : cpus)
    os << "  " << cpu << "\n";
  return 0;
}

// Writes the target in the form of command-line options. Triple and CPU are always shown; features
// and accelerator are left out when empty, so no option appears without a value.
void V::printEffectiveTarget(TargetInfoAttr targetInfo) {
  llvm::raw_ostream &os = llvm::outs();
  os << "Effective target configuration:\n";
  os << "  --target-triple "
     << formatTargetTriple(targetInfo.getTriple().normalize()) << "\n";
  os << "  --target-cpu " << targetInfo.getArch() << "\n";
  if (!targetInfo.getFeatures().empty())
    os << "  --target-features " << targetInfo.getFeatures() << "\n";
  if (!targetInfo.getAcceleratorArch().empty())
    os << "  --target-accelerator " << targetInfo.getAcceleratorArch() << "\n";
}
