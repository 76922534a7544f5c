//===- BitcodeLibraries.cpp - Linking bitcode libraries into modules ------===//
//
// Before a module is optimised, AMD GPU code gets the ROCm device libraries
// it calls into, and every target the bitcode named with --bitcode-libs or
// carried by precompiled packages as blobs. Only what the module needs is
// brought in (Hexagon links libraries whole), and what comes in becomes
// internal to the module, so that two objects that link the same library
// never clash.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/object/ObjectCompiler.h"
#include "ZADO/support/ir/LLVMBackends.h"

#include "mlir/Dialect/GPU/IR/CompilationInterfaces.h"
#include "mlir/Dialect/LLVMIR/ROCDLDialect.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/DialectResourceBlobManager.h"
#include "mlir/IR/OwningOpRef.h"
#include "mlir/Target/LLVM/ROCDL/Utils.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/IRReader/IRReader.h"
#include "llvm/Linker/Linker.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Transforms/IPO/Internalize.h"
#include "llvm/TargetParser/Triple.h"
#include "llvm/Bitcode/BitcodeReader.h"

using namespace V;
using namespace V::ZADO;

/// Whether \p module declares a function that a library may define.
static bool needsLibraries(const llvm::Module &module) {
  // Intrinsics are left out because the backend supplies them, not a library. A declared external
  // `sinf` answers true, while a module that declares only `llvm.sqrt.f32` answers false. Global
  // variables are not considered.
  for (const llvm::Function &function : module)
    if (function.isDeclaration() && !function.getName().starts_with("llvm.") &&
        (function.hasExternalLinkage() || function.hasHiddenVisibility()))
      return true;
  return false;
}

// Compares the parsed parts rather than the text, so two spellings of one target match:
// "x86_64--linux-gnu" equals "x86_64-unknown-linux-gnu". A version inside the OS part, as in
// macosx14, does not count either.
static bool sameTarget(const llvm::Triple &a, const llvm::Triple &b) {
  return a.getArch() == b.getArch() && a.getSubArch() == b.getSubArch() &&
         a.getVendor() == b.getVendor() && a.getOS() == b.getOS() &&
         a.getEnvironment() == b.getEnvironment() &&
         a.getObjectFormat() == b.getObjectFormat();
}

/// Links \p library into \p linker's module; a library of another target is
/// dropped without a word.
static ErrorOrSuccess linkBitcodeLibraryModule(llvm::Linker &linker,
                                               llvm::Module &destination,
                                               const CompilationOptions &options,
                                               std::unique_ptr<llvm::Module> library) {
  if (!sameTarget(library->getTargetTriple(), destination.getTargetTriple()))
    return ErrorOrSuccess::success();
  // LinkOnlyNeeded brings in only definitions that the destination refers to, and what those need
  // in turn; None takes the whole library.
  unsigned flags = options.isHexagon() ? llvm::Linker::Flags::None
                                       : llvm::Linker::Flags::LinkOnlyNeeded;
  // `linkInModule` returns true on failure. On success it passes the callback the destination and
  // the names that came from the library.
  bool failed = linker.linkInModule(
      std::move(library), flags,
      [](llvm::Module &module, const llvm::StringSet<> &linked) {
        // The predicate answers which values must keep their linkage. If the module defines `main`
        // and `helper` came from the library, `linked` holds `helper`: `main` is preserved and
        // `helper` becomes internal. Unnamed values cannot be looked up in the set, so they are
        // preserved as well.
        llvm::internalizeModule(module, [&linked](const llvm::GlobalValue &value) {
          return !value.hasName() || !linked.count(value.getName());
        });
      });
  if (failed)
    return ErrorOrSuccess::staticError("Unrecoverable failure during bitcode linking.");
  return ErrorOrSuccess::success();
}

//===----------------------------------------------------------------------===//
// ROCm device libraries
//===----------------------------------------------------------------------===//

namespace {
/// MLIR's ROCDL serialisation, used for its library steps only: which
/// device libraries a module calls into, their control variables, and
/// loading and linking the libraries.
class ROCmDeviceLibraries final : public mlir::ROCDL::SerializeGPUModuleBase {
public:
  using SerializeGPUModuleBase::SerializeGPUModuleBase;

  // The libraries are bit flags, so a request adds to those already required and repeating one
  // changes nothing.
  void require(mlir::ROCDL::AMDGCNLibraries libraries) {
    deviceLibs = mlir::ROCDL::AMDGCNLibraries(uint32_t(deviceLibs) |
                                              uint32_t(libraries));
  }
  mlir::ROCDL::AMDGCNLibraries getRequired() const { return deviceLibs; }

  // An empty list is not an error: the linking is skipped, but the post-link step still runs on
  // the module.
  mlir::LogicalResult link(llvm::Module &module,
                           llvm::SmallVector<std::unique_ptr<llvm::Module>> &&libraries) {
    if (!libraries.empty() && mlir::failed(linkFiles(module, std::move(libraries))))
      return mlir::failure();
    handleModulePostLink(module);
    return mlir::success();
  }
};
} // namespace

// The steps depend on their order: collect the required libraries, add their files to the list,
// load that list, link. Each failure returns the same general message; details come from the
// diagnostics emitted on the way.
ErrorOrSuccess V::ZADO::linkROCmDeviceLibraries(mlir::Location location,
                                                llvm::Module &module,
                                                const CompilationOptions &options,
                                                llvm::StringRef toolkitPath) {
  static constexpr const char *failure =
      "failed to link AMD-specific bitcode libraries";
  mlir::MLIRContext *context = location.getContext();
  // The target attribute below belongs to this dialect, and MLIR cannot create attributes of a
  // dialect that is not loaded.
  context->getOrLoadDialect<mlir::ROCDL::ROCDLDialect>();
  // The serialiser may ask LLVM for a target machine of the triple.
  initializeTargetMachines(llvm::Triple(options.targetTriple));
  bool addressSanitizer = options.sanitizers & SanitizeAddress;

  // `getChecked` reports invalid options as an error at `location` and returns null, where a plain
  // `get` would assert.
  auto target = mlir::ROCDL::ROCDLTargetAttr::getChecked(
      [&] { return mlir::emitError(location); }, context,
      int(options.optimizationLevel), llvm::StringRef(options.targetTriple),
      llvm::StringRef(options.targetCPU), llvm::StringRef(options.targetFeatures),
      llvm::StringRef("600"), mlir::DictionaryAttr(), mlir::ArrayAttr());
  if (!target)
    return ErrorOrSuccess::staticError(failure);
  // The AddressSanitizer runtime travels as an extra file in the target options, so it is loaded
  // and linked together with the device libraries.
  llvm::SmallVector<mlir::Attribute, 1> runtime;
  if (addressSanitizer)
    runtime.push_back(mlir::StringAttr::get(
        context, toolkitPath + "/amdgcn/bitcode/asanrtl.bc"));
  mlir::gpu::TargetOptions targetOptions(toolkitPath, runtime);

  // The serialiser needs an operation; this one lives for this step only.
  mlir::OwningOpRef<mlir::ModuleOp> dummy =
      mlir::ModuleOp::create(location, llvm::StringRef("dummy"));
  // The serialiser refers to the dummy operation, so the dummy is declared first and thereby
  // destroyed last.
  ROCmDeviceLibraries libraries(**dummy, target, targetOptions);
  // Required outright when sanitising, whether or not the module itself calls into them, and
  // before the pre-link step so that it already sees them in the set.
  if (addressSanitizer)
  {
    libraries.require(mlir::ROCDL::AMDGCNLibraries::Ockl);
    libraries.require(mlir::ROCDL::AMDGCNLibraries::Ocml);
  }
  // Adds the libraries that the module's own calls ask for, so `getRequired` is complete only
  // after this.
  libraries.handleModulePreLink(module);
  if (libraries.getRequired() != mlir::ROCDL::AMDGCNLibraries::None &&
      mlir::failed(libraries.appendStandardLibs(libraries.getRequired())))
    return ErrorOrSuccess::staticError(failure);
  // No value means that a file failed to load; an empty list is a valid result for a module that
  // needs nothing.
  std::optional<llvm::SmallVector<std::unique_ptr<llvm::Module>>> loaded =
      libraries.loadBitcodeFiles(module);
  if (!loaded || mlir::failed(libraries.link(module, std::move(*loaded))))
    return ErrorOrSuccess::staticError(failure);
  return ErrorOrSuccess::success();
}

//===----------------------------------------------------------------------===//
// The object compiler's libraries
//===----------------------------------------------------------------------===//

ErrorOrSuccess V::ZADO::loadBitcodeLibraries(
    mlir::Location location, llvm::Module &module,
    const CompilationOptions &options,
    llvm::SmallVectorImpl<std::pair<bool, mlir::Attribute>> &libraries) {
  // The ROCm libraries come first, so functions they have already defined no longer count as needs
  // in the test below. They are linked even when `libraries` is empty.
  if (isAMDGPUTriple(options.targetTriple)) {
    ErrorOrSuccess linked =
        linkROCmDeviceLibraries(location, module, options, kROCmToolkitPath);
    if (linked.isError())
      return linked;
  }
  if (libraries.empty())
    return ErrorOrSuccess::success();
  // Hexagon takes libraries whole, so it links them even when the module has no open declarations.
  if (!needsLibraries(module) && !options.isHexagon())
    return ErrorOrSuccess::success();

  // One linker serves all libraries, and each is linked into what the earlier ones left. With
  // only-needed linking the order therefore matters: a later library can define what an earlier
  // one calls, but not the reverse.
  llvm::Linker linker(module);
  // Bound by reference, so that setting `used` marks the entry in the caller's list. Entries after
  // a failure, and all of them on the early returns above, keep the flag they came with.
  for (auto &[used, library] : libraries) {
    std::unique_ptr<llvm::Module> parsed;
    if (auto path = llvm::dyn_cast<mlir::StringAttr>(library)) {
      if (!llvm::sys::fs::is_regular_file(path.getValue()))
        return ErrorOrSuccess("Bitcode file path: " + path.getValue() +
                              " does not exist or is not a file.");
      llvm::SMDiagnostic diagnostic;
      // Accepts textual IR as well as bitcode. Like the blob below, it is parsed into the module's
      // own LLVM context, since modules of different contexts cannot be linked.
      parsed = llvm::parseIRFile(path.getValue(), diagnostic, module.getContext());
      if (!parsed)
        return ErrorOrSuccess("Failed loading bitcode file from " +
                              path.getValue() +
                              ", error: " + diagnostic.getMessage());
    } else if (auto blob = llvm::dyn_cast<mlir::DenseResourceElementsAttr>(library)) {
      // A resource handle can exist without data behind it, in which case the blob is null.
      mlir::AsmResourceBlob *resource = blob.getRawHandle().getBlob();
      if (!resource)
        return ErrorOrSuccess::staticError(
            "Failed to get bitcode blob from resource attribute");
      llvm::ArrayRef<char> bytes = resource->getData();
      // The buffer is a view of the blob's bytes, not a copy. The whole module is read here, so
      // the result does not rely on the bytes afterwards.
      llvm::Expected<std::unique_ptr<llvm::Module>> read = llvm::parseBitcodeFile(
          llvm::MemoryBufferRef(llvm::StringRef(bytes.data(), bytes.size()),
                                "package_bitcode"),
          module.getContext());
      if (!read)
        return ErrorOrSuccess("Failed to parse bitcode from package: " +
                              llvm::toString(read.takeError()));
      parsed = std::move(*read);
    } else {
      // Attributes of other kinds are passed over and their flag is left alone.
      continue;
    }
    ErrorOrSuccess linked =
        linkBitcodeLibraryModule(linker, module, options, std::move(parsed));
    if (linked.isError())
      return linked;
    used = true;
  }
  return ErrorOrSuccess::success();
}
