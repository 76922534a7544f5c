//===- CachedDiagnostics.cpp - Diagnostics stored with cache entries ------===//

#include "ZADO/support/diagnostics/CachedDiagnostics.h"

#include "ZADO/support/diagnostics/WarningPolicy.h"

#include "ZADO/support/ir/MLIRText.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/MLIRContext.h"

#include "llvm/Support/Endian.h"
#include "llvm/Support/raw_ostream.h"

using namespace V;

static CachedDiagnostic record(mlir::Diagnostic &diagnostic) {
  CachedDiagnostic copy{diagnostic.getLocation(), diagnostic.getSeverity(),
                        diagnostic.str(), {}};
  for (mlir::Diagnostic &note : diagnostic.getNotes())
    copy.notes.push_back(record(note));
  return copy;
}

llvm::LogicalResult V::captureDiagnostic(CachedDiagnosticList &list,
                                         mlir::Diagnostic &diagnostic) {
  // The warning it stands for is in the list already.
  if (!isReportingPromotedWarning())
    list.push_back(record(diagnostic));
  return llvm::failure();
}

//===----------------------------------------------------------------------===//
// Writing
//===----------------------------------------------------------------------===//

static void writeInt(llvm::raw_ostream &out, uint64_t value) {
  char bytes[8];
  llvm::support::endian::write64le(bytes, value);
  out.write(bytes, 8);
}

static void writeString(llvm::raw_ostream &out, llvm::StringRef text) {
  writeInt(out, text.size());
  out << text;
  out.write('\0');
}

void V::writeCachedDiagnostics(llvm::raw_ostream &out,
                               const CachedDiagnosticList &list) {
  writeInt(out, list.size());
  for (const CachedDiagnostic &diagnostic : list) {
    out.write(static_cast<char>(diagnostic.severity));
    std::string location;
    llvm::raw_string_ostream locationText(location);
    diagnostic.location.print(locationText);
    writeString(out, location);
    writeString(out, diagnostic.message);
    writeCachedDiagnostics(out, diagnostic.notes);
  }
}

//===----------------------------------------------------------------------===//
// Reading
//===----------------------------------------------------------------------===//

/// Notes nest one or two levels in what the compiler writes; a damaged entry
/// that nests deeper would otherwise recurse until the stack runs out.
static constexpr unsigned kMaxNoteDepth = 64;

namespace {
struct Reader {
  const char *&cursor;
  const char *end;
  mlir::MLIRContext *context;

  size_t remaining() const { return end - cursor; }

  ErrorOrSuccess readInt(uint64_t &value) {
    if (remaining() < 8)
      return ErrorOrSuccess::staticError("failed to read int from cache buffer");
    value = llvm::support::endian::read64le(cursor);
    cursor += 8;
    return ErrorOrSuccess::success();
  }

  ErrorOrSuccess readString(llvm::StringRef &text) {
    uint64_t length;
    if (ErrorOrSuccess read = readInt(length); read.isError())
      return read;
    if (length >= remaining())
      return ErrorOrSuccess::staticError("failed to read string from cache buffer");
    text = llvm::StringRef(cursor, length);
    cursor += length + 1; // the terminating byte is skipped unchecked
    return ErrorOrSuccess::success();
  }

  ErrorOrSuccess readList(CachedDiagnosticList &out, unsigned depth = 0) {
    if (depth > kMaxNoteDepth)
      return ErrorOrSuccess::staticError(
          "failed to read diagnostic from cache buffer");
    uint64_t count;
    if (ErrorOrSuccess read = readInt(count); read.isError())
      return read;
    // The count is checked against the data record by record, never used to
    // reserve memory up front.
    for (uint64_t i = 0; i < count; ++i) {
      if (remaining() < 1)
        return ErrorOrSuccess::staticError(
            "failed to read diagnostic from cache buffer");
      uint8_t severity = static_cast<uint8_t>(*cursor++);
      if (severity > static_cast<uint8_t>(mlir::DiagnosticSeverity::Remark))
        return ErrorOrSuccess::staticError(
            "failed to read diagnostic from cache buffer");
      llvm::StringRef locationText, message;
      if (ErrorOrSuccess read = readString(locationText); read.isError())
        return read;
      std::optional<mlir::Location> location = parseLocation(locationText);
      if (!location)
        return ErrorOrSuccess::staticError(
            "failed to parse location in cached diagnostic");
      if (ErrorOrSuccess read = readString(message); read.isError())
        return read;
      CachedDiagnostic diagnostic{*location,
                                  static_cast<mlir::DiagnosticSeverity>(severity),
                                  message.str(),
                                  {}};
      if (ErrorOrSuccess read = readList(diagnostic.notes, depth + 1);
          read.isError())
        return read;
      out.push_back(std::move(diagnostic));
    }
    return ErrorOrSuccess::success();
  }

  std::optional<mlir::Location> parseLocation(llvm::StringRef text) {
    // A text that does not parse is an error of the entry, not a diagnostic
    // for the user.
    mlir::ScopedDiagnosticHandler silence(
        context, [](mlir::Diagnostic &) { return llvm::success(); });
    if (checkMLIRTextForParser(text))
      return std::nullopt;
    size_t consumed = 0;
    mlir::Attribute attr = mlir::parseAttribute(text, context, mlir::Type(), &consumed);
    if (!attr || consumed != text.size())
      return std::nullopt;
    if (auto location = llvm::dyn_cast<mlir::LocationAttr>(attr))
      return mlir::Location(location);
    return std::nullopt;
  }
};
} // namespace

ErrorOrSuccess V::readCachedDiagnostics(const char *&cursor, const char *end,
                                        mlir::MLIRContext *context,
                                        CachedDiagnosticList &out) {
  Reader reader{cursor, end, context};
  return reader.readList(out);
}

static void attachNotes(mlir::InFlightDiagnostic &parent,
                        const std::vector<CachedDiagnostic> &notes) {
  for (const CachedDiagnostic &note : notes) {
    parent.attachNote(note.location) << note.message;
    attachNotes(parent, note.notes);
  }
}

void V::emitCachedDiagnostic(mlir::MLIRContext *context,
                             const CachedDiagnostic &diagnostic) {
  mlir::InFlightDiagnostic emitted =
      context->getDiagEngine().emit(diagnostic.location, diagnostic.severity);
  emitted << diagnostic.message;
  attachNotes(emitted, diagnostic.notes);
}
