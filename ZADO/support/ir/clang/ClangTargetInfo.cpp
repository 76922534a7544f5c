//===- ClangTargetInfo.cpp - The library over Clang's target information --===//
//
// libZADOClangTarget.so: creates Clang's target information for a request and
// reports the features it enables or the CPUs it knows. It uses nothing of
// the compiler but the header of its table.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/ir/ClangTargetAccess.h"

#include "clang/Basic/Diagnostic.h"
#include "clang/Basic/DiagnosticIDs.h"
#include "clang/Basic/DiagnosticOptions.h"
#include "clang/Basic/TargetInfo.h"
#include "clang/Basic/TargetOptions.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/TargetParser/AArch64TargetParser.h"
#include "llvm/TargetParser/Triple.h"

#include <algorithm>

using namespace V;

namespace {

/// Keeps the formatted text of Clang's error and fatal diagnostics.
class ErrorCollector : public clang::DiagnosticConsumer {
public:
  void clear() override { NumWarnings = NumErrors = 0; }
  void BeginSourceFile(const clang::LangOptions &,
                       const clang::Preprocessor *) override {}
  void EndSourceFile() override {}
  void HandleDiagnostic(clang::DiagnosticsEngine::Level level,
                        const clang::Diagnostic &info) override {
    if (level != clang::DiagnosticsEngine::Error &&
        level != clang::DiagnosticsEngine::Fatal)
      return;
    llvm::SmallString<64> text;
    info.FormatDiagnostic(text);
    errors.push_back(std::string(text));
  }

  std::vector<std::string> errors;
};

std::string signedName(bool enabled, llvm::StringRef name) {
  return (enabled ? "+" : "-") + name.str();
}

bool getEnabledFeatures(const ClangTargetRequest &request,
                        std::vector<std::string> &features, std::string &error) {
  clang::TargetOptions options;
  options.Triple = request.triple;
  options.CPU = request.cpu;
  options.TuneCPU = request.tuneCPU;
  for (const auto &[name, enabled] : request.featureSettings)
    options.FeatureMap[name] = enabled;
  options.FeaturesAsWritten = request.featuresAsWritten;

  ErrorCollector collector;
  clang::DiagnosticOptions diagnosticOptions;
  clang::DiagnosticsEngine diagnostics(clang::DiagnosticIDs::create(),
                                       diagnosticOptions, &collector,
                                       /*ShouldOwnClient=*/false);
  llvm::IntrusiveRefCntPtr<clang::TargetInfo> target(
      clang::TargetInfo::CreateTargetInfo(diagnostics, options));
  if (!target) {
    error = collector.errors.empty() ? std::string() : collector.errors.back();
    return false;
  }

  // Clang's feature map for an AArch64 CPU leaves out the extensions the CPU
  // implies; add them the way the driver does for -mcpu.
  // Only on an AArch64 target: another target would be handed AArch64
  // feature names it does not have.
  llvm::StringRef cpu = request.extensionCPU;
  std::optional<llvm::AArch64::CpuInfo> cpuInfo =
      llvm::Triple(request.triple).isAArch64() ? llvm::AArch64::parseCpu(cpu)
                                               : std::nullopt;
  if (cpuInfo) {
    std::vector<llvm::StringRef> extensionFeatures;
    llvm::AArch64::getExtensionFeatures(cpuInfo->getImpliedExtensions(),
                                        extensionFeatures);
    std::vector<std::string> featureVector(extensionFeatures.begin(),
                                           extensionFeatures.end());
    llvm::StringMap<bool> featureMap;
    target->initFeatureMap(featureMap, diagnostics, cpu, featureVector);
    for (const auto &entry : featureMap)
      options.Features.push_back(signedName(entry.getValue(), entry.getKey()));
  }

  features.clear();
  for (llvm::StringRef feature : options.Features)
    if (feature.consume_front("+"))
      features.push_back(feature.str());
  llvm::sort(features);
  features.erase(std::unique(features.begin(), features.end()), features.end());
  return true;
}

void listCPUs(const std::string &triple, std::vector<std::string> &cpus,
              std::vector<std::string> &errors) {
  ErrorCollector collector;
  clang::DiagnosticOptions diagnosticOptions;
  clang::DiagnosticsEngine diagnostics(clang::DiagnosticIDs::create(),
                                       diagnosticOptions, &collector,
                                       /*ShouldOwnClient=*/false);
  clang::TargetOptions options;
  options.Triple = triple;
  llvm::IntrusiveRefCntPtr<clang::TargetInfo> target(
      clang::TargetInfo::CreateTargetInfo(diagnostics, options));
  llvm::SmallVector<llvm::StringRef, 128> names;
  if (target)
    target->fillValidCPUList(names);
  cpus.assign(names.begin(), names.end());
  errors = std::move(collector.errors);
}

} // namespace

extern "C" __attribute__((visibility("default"))) const ClangTargetAccess *
zelk_clang_target_access() {
  static const ClangTargetAccess access = {kClangTargetAccessVersion,
                                           getEnabledFeatures, listCPUs};
  return &access;
}
