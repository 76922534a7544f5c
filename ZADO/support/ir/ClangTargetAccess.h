//===- ClangTargetAccess.h - Clang's target information, loaded on use ----===//
//
// Clang knows which features a CPU implies on each target and which CPUs a
// target has. Its library is large, and linking it would load it at every
// start of the compiler, also for commands that never describe a target; it
// is reached instead through a small library of ours, libZADOClangTarget.so,
// which is loaded the first time a target is described. This header is the
// contract between the two sides; the library's one entry point hands out
// the table below.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_CLANGTARGETACCESS_H
#define ZADO_SUPPORT_CLANGTARGETACCESS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace V {

/// What Clang's target information is created from.
struct ClangTargetRequest {
  std::string triple;
  std::string cpu;
  std::string tuneCPU;
  /// Settings entered into the starting feature map, in order: a later
  /// setting of a name wins.
  std::vector<std::pair<std::string, bool>> featureSettings;
  /// Features ("+name" or "-name") that Clang applies after the CPU's own.
  std::vector<std::string> featuresAsWritten;
  /// The CPU name whose AArch64 extensions are added (the driver's -mcpu).
  std::string extensionCPU;
};

/// The table of the library. Every function takes and returns only standard
/// types, so that the library needs nothing of the compiler's own code.
struct ClangTargetAccess {
  /// kClangTargetAccessVersion of the library's build.
  uint32_t version;
  /// The names of the features Clang enables for \p request, sorted, each
  /// once; false with the text of Clang's last error otherwise.
  bool (*getEnabledFeatures)(const ClangTargetRequest &request,
                             std::vector<std::string> &features,
                             std::string &error);
  /// The CPUs Clang knows for \p triple, in its order; \p errors gets the
  /// text of each error Clang reports while creating the target. An empty
  /// list means that Clang has no such target.
  void (*listCPUs)(const std::string &triple, std::vector<std::string> &cpus,
                   std::vector<std::string> &errors);
};

/// Changes whenever the table or the types it passes change.
constexpr uint32_t kClangTargetAccessVersion = 1;

/// The table, loading the library from the compiler's library folder ("lib"
/// beside the folder of the running executable) on first use; null with the
/// reason in \p error when it cannot be loaded.
const ClangTargetAccess *getClangTargetAccess(std::string &error);

} // namespace V

#endif // ZADO_SUPPORT_CLANGTARGETACCESS_H
