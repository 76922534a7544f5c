//===- CompileDiagnosticPrinter.h - The compile's diagnostics -----*- C++ -*-===//
//
// Prints what the compilation reports through the MLIR context on standard
// error, through the command's source manager: as MLIR's source-manager
// printer does, except that in JSON form every part of a diagnostic reaches
// the source manager's JSON writer. MLIR's printer writes a note that stands
// at the location of the part before it, and a part whose file it cannot
// load, as plain text straight to the stream, which put text lines among
// the JSON records.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TOOLS_ZELK_COMPILEDIAGNOSTICPRINTER_H
#define ZADO_TOOLS_ZELK_COMPILEDIAGNOSTICPRINTER_H

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/Location.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

namespace V {

class CompileDiagnosticPrinter : public mlir::SourceMgrDiagnosticHandler {
public:
  CompileDiagnosticPrinter(llvm::SourceMgr &sourceMgr,
                           mlir::MLIRContext *context, bool json)
      : SourceMgrDiagnosticHandler(sourceMgr, context, llvm::errs()),
        sourceMgr(sourceMgr) {
    if (json)
      setHandler([this](mlir::Diagnostic &diagnostic) {
        printParts(diagnostic);
        return mlir::success();
      });
  }

private:
  void printParts(mlir::Diagnostic &diagnostic) {
    // The message and the call stack of its location as MLIR prints them
    // (each at its own location), then every note with its source line.
    if (!printUnloaded(diagnostic.getLocation(), diagnostic.str(),
                       diagnostic.getSeverity())) {
      mlir::Diagnostic message(diagnostic.getLocation(),
                               diagnostic.getSeverity());
      message << diagnostic.str();
      emitDiagnostic(message);
    }
    for (mlir::Diagnostic &note : diagnostic.getNotes())
      if (!printUnloaded(note.getLocation(), note.str(), note.getSeverity()))
        emitDiagnostic(note.getLocation(), note.str(), note.getSeverity(),
                       /*displaySourceLine=*/true);
  }

  /// A part whose file, line and column do not lead into a buffer of the
  /// source manager: a record with them and no source line.
  bool printUnloaded(mlir::Location location, llvm::StringRef message,
                     mlir::DiagnosticSeverity severity) {
    auto fileLoc = location->findInstanceOf<mlir::FileLineColLoc>();
    if (!fileLoc)
      return false;
    const llvm::MemoryBuffer *buffer =
        getBufferForFile(fileLoc.getFilename().getValue());
    if (buffer) {
      for (unsigned id = 1, end = sourceMgr.getNumBuffers(); id <= end; ++id)
        if (sourceMgr.getMemoryBuffer(id) == buffer &&
            sourceMgr
                .FindLocForLineAndColumn(id, fileLoc.getLine(),
                                         fileLoc.getStartColumn())
                .isValid())
          return false;
    }
    // The file, line and column that MLIR's printer writes for such a part;
    // the column of the record counts from 0.
    int column = static_cast<int>(fileLoc.getStartColumn()) - 1;
    sourceMgr.PrintMessage(
        llvm::errs(),
        llvm::SMDiagnostic(sourceMgr, llvm::SMLoc(),
                           fileLoc.getFilename().getValue(),
                           static_cast<int>(fileLoc.getLine()),
                           column < 0 ? -1 : column, getKind(severity),
                           message, /*LineStr=*/"", /*Ranges=*/{}));
    return true;
  }

  static llvm::SourceMgr::DiagKind getKind(mlir::DiagnosticSeverity severity) {
    switch (severity) {
    case mlir::DiagnosticSeverity::Note:
      return llvm::SourceMgr::DK_Note;
    case mlir::DiagnosticSeverity::Warning:
      return llvm::SourceMgr::DK_Warning;
    case mlir::DiagnosticSeverity::Error:
      return llvm::SourceMgr::DK_Error;
    case mlir::DiagnosticSeverity::Remark:
      return llvm::SourceMgr::DK_Remark;
    }
    return llvm::SourceMgr::DK_Error;
  }

  llvm::SourceMgr &sourceMgr;
};

} // namespace V

#endif // ZADO_TOOLS_ZELK_COMPILEDIAGNOSTICPRINTER_H
