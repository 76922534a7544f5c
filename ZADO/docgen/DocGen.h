//===- DocGen.h - The documentation generator's entry -----------*- C++ -*-===//
//
// `zelk doc` hands its settings, an MLIR context and an output stream to
// emitDocJSON, which resolves the input through a session of its own and
// writes one JSON document of its declarations.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DOCGEN_DOCGEN_H
#define ZADO_DOCGEN_DOCGEN_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace llvm {
class raw_ostream;
} // namespace llvm

namespace mlir {
class MLIRContext;
} // namespace mlir

namespace V::ZADO::docgen {

struct DocOptions {
  bool diagnoseMissingDocStrings = false;
  bool warningsAsErrors = false;
  int32_t razNotesPerDiagnostic = 10;
  std::string stripFilePrefix;
  std::string docsBasePath;
  /// Searched for the input file and for imported packages.
  std::vector<std::string> includePaths;
  /// 0 text, 1 JSON.
  int32_t diagnosticFormat = 0;
};

/// Resolves \p input (a source file, a package directory or a precompiled
/// file) and writes its documentation to \p out. False, with nothing
/// written, when the input cannot be loaded, resolution reports an error or
/// the root declaration cannot be documented. \p filesRead, when given,
/// receives the path of every file read (sources and package files), which
/// the document must not replace.
bool emitDocJSON(const std::filesystem::path &input, mlir::MLIRContext &context,
                 const DocOptions &options, llvm::raw_ostream &out,
                 std::vector<std::string> *filesRead = nullptr);

} // namespace V::ZADO::docgen

#endif // ZADO_DOCGEN_DOCGEN_H
