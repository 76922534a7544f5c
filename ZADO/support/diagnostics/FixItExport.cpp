//===- FixItExport.cpp - Applying collected fix-its or exporting them -----===//
//
// With --experimental-fixit the collected fix-its rewrite each source file in
// place; with --experimental-export-fixit they are written as one YAML file
// in the layout clang-apply-replacements reads. A rewritten source goes to a
// private temporary beside it that is renamed over it when complete; the
// export is written as every output of a command is (OutputFiles.h). Either
// way a failure never leaves a half-written source or export behind.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/diagnostics/SourceDiagnostic.h"

#include "ZADO/support/host/OutputFiles.h"

#include "llvm/ADT/RewriteBuffer.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/YAMLTraits.h"
#include "llvm/Support/raw_ostream.h"

#include <algorithm>

using namespace V;

namespace V {
/// One fix-it as clang-apply-replacements reads it.
struct FixItReplacement {
  std::string filePath;
  uint32_t offset = 0;
  uint32_t length = 0;
  std::string replacementText;
};

/// The whole export document.
struct FixItReplacementFile {
  std::string mainSourceFile;
  std::vector<FixItReplacement> replacements;
};
} // namespace V

LLVM_YAML_IS_SEQUENCE_VECTOR(V::FixItReplacement)

namespace llvm::yaml {
template <> struct MappingTraits<V::FixItReplacement> {
  static void mapping(IO &io, V::FixItReplacement &replacement) {
    io.mapRequired("FilePath", replacement.filePath);
    io.mapRequired("Offset", replacement.offset);
    io.mapRequired("Length", replacement.length);
    io.mapRequired("ReplacementText", replacement.replacementText);
  }
};

template <> struct MappingTraits<V::FixItReplacementFile> {
  static void mapping(IO &io, V::FixItReplacementFile &file) {
    io.mapRequired("MainSourceFile", file.mainSourceFile);
    io.mapRequired("Replacements", file.replacements);
  }
};
} // namespace llvm::yaml

/// Writes \p contents to \p path ("-": standard output) through a temporary
/// file beside it, created readable and writable by the owner only, renamed
/// over the target once complete and removed on any failure. A replaced file
/// keeps its permissions; a symbolic link is followed, so the link survives.
static llvm::Error writeReplacing(llvm::StringRef path,
                                  llvm::StringRef contents) {
  if (path == "-") {
    llvm::outs() << contents;
    llvm::outs().flush();
    return llvm::Error::success();
  }

  llvm::SmallString<256> target(path);
  llvm::SmallString<256> resolved;
  if (!llvm::sys::fs::real_path(path, resolved))
    target = resolved;

  auto finalPerms = static_cast<llvm::sys::fs::perms>(
      (llvm::sys::fs::all_read | llvm::sys::fs::all_write) &
      ~llvm::sys::fs::getUmask());
  if (llvm::ErrorOr<llvm::sys::fs::perms> existing =
          llvm::sys::fs::getPermissions(target))
    finalPerms = *existing;

  llvm::Expected<llvm::sys::fs::TempFile> temp =
      llvm::sys::fs::TempFile::create(
          target + ".temp-fixit-%%%%%%",
          llvm::sys::fs::owner_read | llvm::sys::fs::owner_write);
  if (!temp)
    return temp.takeError();

  std::error_code writeError;
  {
    llvm::raw_fd_ostream os(temp->FD, /*shouldClose=*/false);
    os << contents;
    os.flush();
    if (os.has_error()) {
      writeError = os.error();
      os.clear_error();
    }
  }
  if (!writeError)
    writeError = llvm::sys::fs::setPermissions(temp->FD, finalPerms);
  if (writeError) {
    llvm::consumeError(temp->discard());
    return llvm::errorCodeToError(writeError);
  }
  return temp->keep(target);
}

void FixItCollector::applyToFiles() {
  for (const BufferFixIts &entry : buffers) {
    const char *start = entry.buffer->getBufferStart();
    const char *end = entry.buffer->getBufferEnd();
    llvm::RewriteBuffer rewrite;
    rewrite.Initialize(start, end);

    // Offsets always refer to the contents as loaded. A fix-it that overlaps
    // text an earlier one already replaced has no place left in the rewritten
    // contents (and would run past its end), so it is left out.
    std::vector<std::pair<size_t, size_t>> replaced;
    for (const llvm::SMFixIt &fixIt : entry.fixIts) {
      const char *begin = fixIt.getRange().Start.getPointer();
      const char *stop = fixIt.getRange().End.getPointer();
      if (!begin || !stop || begin < start || stop > end || stop < begin)
        continue;
      size_t offset = begin - start, length = stop - begin;
      bool overlaps = llvm::any_of(replaced, [&](auto range) {
        return range.first < offset + length && offset < range.second;
      });
      if (overlaps) {
        llvm::errs() << "Skipping fix-it that overlaps an earlier one in "
                     << entry.buffer->getBufferIdentifier() << " at offset "
                     << offset << "\n";
        continue;
      }
      rewrite.ReplaceText(offset, length, fixIt.getText());
      if (length)
        replaced.emplace_back(offset, offset + length);
    }

    std::string contents;
    llvm::raw_string_ostream os(contents);
    rewrite.write(os);
    if (llvm::Error error = writeReplacing(
            entry.buffer->getBufferIdentifier(), contents)) {
      llvm::errs() << "Error writing buffer to file: "
                   << llvm::toString(std::move(error)) << "\n";
    }
  }
}

ErrorOrSuccess FixItCollector::writeYAML(llvm::ArrayRef<std::string> inputs) {
  FixItReplacementFile file;
  for (const BufferFixIts &entry : buffers) {
    llvm::StringRef filePath = entry.buffer->getBufferIdentifier();
    const char *start = entry.buffer->getBufferStart();
    std::vector<llvm::SMFixIt> sorted = entry.fixIts;
    std::sort(sorted.begin(), sorted.end(),
              [](const llvm::SMFixIt &a, const llvm::SMFixIt &b) {
                return a.getRange().Start.getPointer() <
                       b.getRange().Start.getPointer();
              });
    for (const llvm::SMFixIt &fixIt : sorted) {
      const char *begin = fixIt.getRange().Start.getPointer();
      const char *stop = fixIt.getRange().End.getPointer();
      file.replacements.push_back(FixItReplacement{
          filePath.str(), static_cast<uint32_t>(begin - start),
          static_cast<uint32_t>(stop - begin), fixIt.getText().str()});
    }
  }

  std::string contents;
  {
    llvm::raw_string_ostream os(contents);
    llvm::yaml::Output yaml(os, /*Ctxt=*/nullptr, /*WrapColumn=*/70);
    yaml << file;
  }
  if (std::optional<OutputError> error =
          writeOutputFile(exportPath, contents, inputs)) {
    if (error->kind == OutputError::Open)
      return ErrorOrSuccess("Error writing YAML file '" + exportPath +
                            "': " + error->message);
    return ErrorOrSuccess(llvm::Twine(error->message));
  }
  return ErrorOrSuccess::success();
}
