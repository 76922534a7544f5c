//===- DiagnosticRendering.cpp - Printing source diagnostics --------------===//
//
// A reported SourceDiagnostic is turned, part by part, into LLVM source-manager
// diagnostics and handed to the session's source manager, whose handler (the
// JSON writer, the prefix-stripping handler below, or LLVM's printer) writes
// it. At most razNotes notes follow the primary message; the last printed
// part says how many were left out.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/diagnostics/SourceDiagnostic.h"

#include "ZADO/support/diagnostics/TerminalText.h"

#include "llvm/Support/raw_ostream.h"

using namespace V;

void SourceDiagnostic::emitThroughSourceMgr() {
  if (!emitter)
    return;
  int32_t razNotes = emitter->razNotes;
  for (size_t i = 0; i < parts.size(); ++i) {
    llvm::SourceMgr::DiagKind kind =
        i == 0 ? severity : llvm::SourceMgr::DK_Note;
    std::string message = parts[i].message;
    int64_t index = static_cast<int64_t>(i);
    size_t following = parts.size() - i - 1;
    bool last = index >= razNotes;
    if (last && following > 0)
      message += " (" + std::to_string(following) + " more notes omitted.)";
    llvm::SMDiagnostic diagnostic = toSMDiagnostic(parts[i], message, kind);
    emitter->sourceMgr.PrintMessage(llvm::errs(), diagnostic,
                                    /*ShowColors=*/true);
    if (last)
      break;
  }
}

/// The location to print when no source pointer is known: a file/line/column
/// location itself, the members of a fused location in order, a name
/// location's child, a call site's callee and then its caller.
static mlir::FileLineColLoc findPrintableLocation(mlir::LocationAttr location) {
  if (!location)
    return {};
  if (auto fileLoc = llvm::dyn_cast<mlir::FileLineColLoc>(location))
    return fileLoc;
  if (auto fused = llvm::dyn_cast<mlir::FusedLoc>(location)) {
    for (mlir::Location member : fused.getLocations())
      if (auto found = findPrintableLocation(member))
        return found;
    return {};
  }
  if (auto name = llvm::dyn_cast<mlir::NameLoc>(location))
    return findPrintableLocation(name.getChildLoc());
  if (auto callSite = llvm::dyn_cast<mlir::CallSiteLoc>(location)) {
    if (auto found = findPrintableLocation(callSite.getCallee()))
      return found;
    return findPrintableLocation(callSite.getCaller());
  }
  return {};
}

llvm::SMDiagnostic
SourceDiagnostic::toSMDiagnostic(const DiagnosticPart &part,
                                 llvm::StringRef message,
                                 llvm::SourceMgr::DiagKind kind) const {
  llvm::SourceMgr &sourceMgr = emitter->sourceMgr;
  llvm::SMLoc pointer;
  mlir::LocationAttr location = part.location;
  if (location)
    pointer = emitter->getSMLoc(location);
  else if (part.pointer.isValid() &&
           sourceMgr.FindBufferContainingLoc(part.pointer) != 0)
    pointer = part.pointer;
  else
    location = getPartLocation(part);

  if (pointer.isValid() && part.snippet.empty())
    return sourceMgr.GetMessage(pointer, kind, message, part.ranges,
                                part.fixIts);

  if (pointer.isValid()) {
    unsigned id = sourceMgr.FindBufferContainingLoc(pointer);
    llvm::StringRef fileName =
        sourceMgr.getMemoryBuffer(id)->getBufferIdentifier();
    int line = static_cast<int>(sourceMgr.getLineAndColumn(pointer, id).first);
    return llvm::SMDiagnostic(sourceMgr, pointer, fileName, line, /*Col=*/0,
                              kind, message, part.snippet, {}, part.fixIts);
  }

  std::string fileName = "<unknown>";
  int line = -1;
  mlir::FileLineColLoc found = findPrintableLocation(location);
  if (found && !found.getFilename().getValue().empty()) {
    fileName = found.getFilename().getValue().str();
    line = static_cast<int>(found.getLine());
  }
  int column = part.snippet.empty() ? -1 : 0;
  return llvm::SMDiagnostic(sourceMgr, llvm::SMLoc(), fileName, line, column,
                            kind, message, part.snippet, {}, part.fixIts);
}

void SourceLocTranslator::handleSourceMgrDiagnostic(
    const llvm::SMDiagnostic &diagnostic, void *context) {
  auto *translator = static_cast<SourceLocTranslator *>(context);
  std::optional<llvm::SMDiagnostic> stripped;
  llvm::StringRef fileName = diagnostic.getFilename();
  if (!fileName.empty() && fileName != "<unknown>" && fileName != "-") {
    llvm::StringRef newName = translator->stripPrefix(fileName);
    if (const llvm::SourceMgr *sourceMgr = diagnostic.getSourceMgr()) {
      stripped.emplace(*sourceMgr, diagnostic.getLoc(), newName,
                       diagnostic.getLineNo(), diagnostic.getColumnNo(),
                       diagnostic.getKind(), diagnostic.getMessage(),
                       diagnostic.getLineContents(), diagnostic.getRanges(),
                       diagnostic.getFixIts());
    } else {
      stripped.emplace(newName, diagnostic.getKind(), diagnostic.getMessage());
    }
  }
  const llvm::SMDiagnostic &toPrint = stripped ? *stripped : diagnostic;

  // A handler of another format takes it; the terminal's printer is done
  // here, with this translator's names of the included files.
  if (translator->savedHandler.first &&
      translator->savedHandler.first != printTerminalDiagnostic) {
    translator->savedHandler.first(toPrint, translator->savedHandler.second);
    return;
  }
  llvm::raw_ostream &os = llvm::errs();
  if (toPrint.getLoc().isValid()) {
    llvm::SourceMgr &sourceMgr = translator->sourceMgr;
    unsigned id = sourceMgr.FindBufferContainingLoc(toPrint.getLoc());
    if (id != 0)
      translator->printIncludeStack(sourceMgr.getParentIncludeLoc(id), os);
  }
  printEscapedDiagnostic(toPrint, os);
}

void SourceLocTranslator::printIncludeStack(llvm::SMLoc pointer,
                                            llvm::raw_ostream &os) {
  if (!pointer.isValid())
    return;
  unsigned id = sourceMgr.FindBufferContainingLoc(pointer);
  if (id == 0)
    return;
  printIncludeStack(sourceMgr.getParentIncludeLoc(id), os);
  os << "Included from ";
  files->getFileName(id).print(os);
  os << ":" << sourceMgr.getLineAndColumn(pointer, id).first << ":\n";
}
