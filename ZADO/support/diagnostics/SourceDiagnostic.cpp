//===- SourceDiagnostic.cpp - The front end's diagnostics about source ----===//
//
// Building diagnostics, the file-name table and the reporting decision.
// Printing through the source manager lives in DiagnosticRendering.cpp.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/diagnostics/SourceDiagnostic.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"

#include <atomic>
#include <cstring>

using namespace V;

static std::atomic<uint64_t> sourceManagerDiagnostics{0};

uint64_t V::getSourceManagerDiagnosticCount() {
  return sourceManagerDiagnostics.load();
}

ReportWatch::ReportWatch(mlir::MLIRContext *context)
    : reportedBefore(getSourceManagerDiagnosticCount()) {
  handler.emplace(context, [this](mlir::Diagnostic &) {
    diagnosed = true;
    return mlir::failure();
  });
}

//===----------------------------------------------------------------------===//
// FixIt
//===----------------------------------------------------------------------===//

FixIt FixIt::createRangeReplacement(LocRange range, const llvm::Twine &text) {
  return FixIt{range, text.str()};
}

FixIt FixIt::createRemoval(LocRange range) { return FixIt{range, {}}; }

FixIt FixIt::createTokenRemoval(llvm::SMLoc token) {
  return FixIt{LocRange(token, token), {}};
}

FixIt FixIt::createTokenSubstitution(llvm::SMLoc token,
                                     const llvm::Twine &text) {
  return FixIt{LocRange(token, token), text.str()};
}

FixIt FixIt::createTextInsertion(llvm::SMLoc at, const llvm::Twine &text) {
  return FixIt{LocRange::makeCharRange(at, at), text.str()};
}

FixIt FixIt::createPostTokenInsertion(llvm::SMLoc token,
                                      const llvm::Twine &text,
                                      const SourceLocTranslator &translator) {
  const char *at = token.getPointer();
  if (at && translator.tokenEnd)
    translator.tokenEnd(at);
  llvm::SMLoc insertion = llvm::SMLoc::getFromPointer(at);
  return FixIt{LocRange::makeCharRange(insertion, insertion), text.str()};
}

//===----------------------------------------------------------------------===//
// FixItCollector
//===----------------------------------------------------------------------===//

void FixItCollector::add(const llvm::MemoryBuffer *buffer,
                         const llvm::SMFixIt &fixIt) {
  auto [it, inserted] = bufferIndex.try_emplace(buffer, buffers.size());
  if (inserted)
    buffers.push_back(BufferFixIts{buffer, {}});
  std::vector<llvm::SMFixIt> &fixIts = buffers[it->second].fixIts;
  llvm::SMRange range = fixIt.getRange();
  for (const llvm::SMFixIt &existing : fixIts) {
    llvm::SMRange existingRange = existing.getRange();
    if (existingRange.Start == range.Start && existingRange.End == range.End &&
        existing.getText() == fixIt.getText())
      return;
  }
  fixIts.push_back(fixIt);
}

//===----------------------------------------------------------------------===//
// SourceFileTable
//===----------------------------------------------------------------------===//

SourceFileTable::SourceFileTable(llvm::SourceMgr &sourceMgr,
                                 mlir::MLIRContext *context,
                                 llvm::StringRef stripPrefix)
    : unknownFile(mlir::StringAttr::get(context, "<unknown>")),
      sourceMgr(sourceMgr), context(context), prefix(stripPrefix.str()) {}

mlir::StringAttr SourceFileTable::getFileName(unsigned bufferId) {
  auto cached = namesById.find(bufferId);
  if (cached != namesById.end())
    return cached->second;
  if (sourceMgr.getNumBuffers() == 0)
    return unknownFile;
  mlir::StringAttr name = unknownFile;
  if (bufferId >= 1 && bufferId <= sourceMgr.getNumBuffers()) {
    llvm::StringRef identifier =
        sourceMgr.getMemoryBuffer(bufferId)->getBufferIdentifier();
    if (!identifier.empty())
      name = mlir::StringAttr::get(context, stripPrefix(identifier));
  }
  namesById[bufferId] = name;
  idsByName[name] = bufferId;
  return name;
}

unsigned SourceFileTable::getBufferId(mlir::StringAttr name) {
  auto cached = idsByName.find(name);
  if (cached != idsByName.end())
    return cached->second;
  unsigned id = 0;
  for (unsigned i = 1, e = sourceMgr.getNumBuffers(); i <= e; ++i) {
    if (sourceMgr.getMemoryBuffer(i)->getBufferIdentifier() ==
        name.getValue()) {
      id = i;
      break;
    }
  }
  if (id == 0 && readAhead) {
    // The name opens as it is before any include directory is tried: a
    // file read ahead under that name is the one the source manager would
    // open.
    if (std::unique_ptr<llvm::MemoryBuffer> buffer = readAhead(name.getValue()))
      id = sourceMgr.AddNewSourceBuffer(std::move(buffer), llvm::SMLoc());
  }
  if (id == 0) {
    std::string includedFile;
    id = sourceMgr.AddIncludeFile(name.getValue().str(), llvm::SMLoc(),
                                  includedFile);
  }
  idsByName[name] = id;
  return id;
}

llvm::StringRef SourceFileTable::stripPrefix(llvm::StringRef name) const {
  if (!prefix.empty() && name.starts_with(prefix))
    return name.drop_front(prefix.size());
  return name;
}

llvm::SMLoc SourceFileTable::getSMLoc(mlir::FileLineColLoc location) {
  unsigned line = location.getLine(), column = location.getColumn();
  if (line == 0 || column == 0)
    return llvm::SMLoc();
  mlir::StringAttr name = location.getFilename();
  unsigned id = name.getValue() == "<unknown>" ? 1 : getBufferId(name);
  if (id == 0 || id > sourceMgr.getNumBuffers())
    return llvm::SMLoc();
  return findLineAndColumn(id, sourceMgr.getMemoryBuffer(id)->getBuffer(),
                           line, column);
}

llvm::SMLoc SourceFileTable::findLineAndColumn(unsigned id,
                                               llvm::StringRef buffer,
                                               unsigned line,
                                               unsigned column) {
  auto [entry, added] = newlineOffsets.try_emplace(id);
  std::vector<size_t> &newlines = entry->second;
  if (added) {
    const char *start = buffer.data(), *end = start + buffer.size();
    for (const char *at = start;
         (at = static_cast<const char *>(std::memchr(at, '\n', end - at)));
         ++at)
      newlines.push_back(at - start);
  }
  // Lines and columns count from 1; line 0 is the first line, column 0 its
  // start. A line past the last newline, a column past the buffer's end or
  // past the end of its line names no position.
  if (line != 0)
    --line;
  const char *pointer = buffer.data();
  if (line != 0) {
    if (line > newlines.size())
      return llvm::SMLoc();
    pointer += newlines[line - 1] + 1;
  }
  if (column != 0)
    --column;
  if (column != 0) {
    // The line's own newline, when it has one, is the first after its
    // start.
    size_t offset = pointer - buffer.data();
    if (offset + column > buffer.size() ||
        (line < newlines.size() && newlines[line] < offset + column) ||
        std::memchr(pointer, '\r', column))
      return llvm::SMLoc();
    pointer += column;
  }
  return llvm::SMLoc::getFromPointer(pointer);
}

//===----------------------------------------------------------------------===//
// SourceLocTranslator
//===----------------------------------------------------------------------===//

SourceLocTranslator::SourceLocTranslator(
    llvm::SourceMgr &sourceMgr, mlir::MLIRContext *context, bool routeToMLIR,
    int32_t razNotes, bool suppressWarnings, llvm::StringRef stripPrefix,
    bool warningsAsErrors, void *owner, FixItCollector *fixItCollector)
    : sourceMgr(sourceMgr), context(context), owner(owner),
      files(std::make_unique<SourceFileTable>(sourceMgr, context,
                                              stripPrefix)),
      routeToMLIR(routeToMLIR), fixItCollector(fixItCollector),
      razNotes(razNotes), suppressWarnings(suppressWarnings),
      warningsAsErrors(warningsAsErrors) {
  if (!stripPrefix.empty()) {
    savedHandler = {sourceMgr.getDiagHandler(), sourceMgr.getDiagContext()};
    sourceMgr.setDiagHandler(handleSourceMgrDiagnostic, this);
    installedHandler = true;
  }
}

SourceLocTranslator::~SourceLocTranslator() {
  if (installedHandler)
    sourceMgr.setDiagHandler(savedHandler.first, savedHandler.second);
}

mlir::Location SourceLocTranslator::getLocation(llvm::SMLoc pointer) {
  // A pointer into a buffer always gives the same location: buffers are
  // never removed from the source manager nor changed, and a buffer's file
  // name is fixed on first use. Uniquing the location anew costs far more
  // than the lookup, and a token is asked for several times in a row (the
  // node, its call, its conversions). A pointer outside every buffer is not
  // kept: its memory could later hold a buffer.
  auto address = reinterpret_cast<uintptr_t>(pointer.getPointer());
  RecentLocation &recent =
      recentLocations[(address ^ (address >> 8)) % recentLocations.size()];
  if (recent.pointer && recent.pointer == pointer.getPointer())
    return recent.location;
  unsigned id = pointer.isValid() ? sourceMgr.FindBufferContainingLoc(pointer)
                                  : 0;
  if (id == 0)
    return mlir::FileLineColLoc::get(files->unknownFile, 0, 0);
  auto [line, column] = getLineAndColumn(pointer, id);
  mlir::Location location =
      mlir::FileLineColLoc::get(files->getFileName(id), line, column);
  recent = {pointer.getPointer(), location};
  return location;
}

std::pair<unsigned, unsigned>
SourceLocTranslator::getLineAndColumn(llvm::SMLoc pointer, unsigned id) {
  // The source manager finds the column by scanning back to the line's
  // start, which costs a long line (a literal of thousands of elements) its
  // length for every operation on it. A table of the line feeds gives both
  // in logarithmic time, unless a lone carriage return, which the source
  // manager also counts as the start of a column, may lie between.
  llvm::StringRef text = sourceMgr.getMemoryBuffer(id)->getBuffer();
  auto [entry, inserted] = lineTables.try_emplace(id);
  LineTable &table = entry->second;
  if (inserted)
    for (size_t at = 0; at < text.size(); ++at) {
      if (text[at] == '\n')
        table.lineFeeds.push_back(at);
      else if (text[at] == '\r' &&
               (at + 1 == text.size() || text[at + 1] != '\n'))
        table.loneCarriageReturn = true;
    }
  size_t offset = pointer.getPointer() - text.data();
  if (table.loneCarriageReturn || offset > text.size())
    return sourceMgr.getLineAndColumn(pointer, id);
  // The line is the first whose line feed is at or after the offset: the
  // last line found, or the next one, when either is that line; else the
  // binary search finds it.
  const std::vector<size_t> &feeds = table.lineFeeds;
  auto isLineOf = [&](size_t candidate) {
    return candidate <= feeds.size() &&
           (candidate == feeds.size() || feeds[candidate] >= offset) &&
           (candidate == 0 || feeds[candidate - 1] < offset);
  };
  size_t line = table.lastLine;
  if (!isLineOf(line)) {
    if (isLineOf(line + 1))
      ++line;
    else
      line = llvm::lower_bound(feeds, offset) - feeds.begin();
    table.lastLine = line;
  }
  size_t lineStart = line == 0 ? 0 : table.lineFeeds[line - 1] + 1;
  // The only carriage return a line may then hold is the one before its
  // line feed, which starts a column at that line feed.
  if (offset > lineStart && text[offset - 1] == '\r')
    lineStart = offset;
  return {unsigned(line + 1), unsigned(offset - lineStart + 1)};
}

/// The first file/line/column location in a pre-order walk of \p location.
static mlir::FileLineColLoc findFileLineCol(mlir::LocationAttr location) {
  mlir::FileLineColLoc found;
  if (!location)
    return found;
  // The walk visits a location before what it holds, and a fused location's
  // parts, first to last, before its metadata: when the first part of each
  // fused location down is a file location, that is the one the walk finds.
  // Every declaration read from a package asks for its own, a fused one.
  mlir::LocationAttr first = location;
  while (auto fused = llvm::dyn_cast<mlir::FusedLoc>(first)) {
    if (fused.getLocations().empty())
      break;
    first = fused.getLocations().front();
  }
  if (auto fileLoc = llvm::dyn_cast<mlir::FileLineColLoc>(first))
    return fileLoc;
  location.walk([&](mlir::Location nested) {
    if (auto fileLoc = llvm::dyn_cast<mlir::FileLineColLoc>(nested)) {
      found = fileLoc;
      return mlir::WalkResult::interrupt();
    }
    return mlir::WalkResult::advance();
  });
  return found;
}

llvm::SMLoc SourceLocTranslator::getSMLoc(mlir::LocationAttr location) {
  mlir::FileLineColLoc fileLoc = findFileLineCol(location);
  if (!fileLoc)
    return llvm::SMLoc();
  return files->getSMLoc(fileLoc);
}

llvm::SMRange SourceLocTranslator::toCharRange(const LocRange &range) const {
  llvm::SMLoc begin = range.begin;
  const char *end = range.end.getPointer();
  if (!range.isCharRange && tokenEnd && end)
    tokenEnd(end);
  // A range with one end unknown is kept as the known end alone.
  if (!begin.isValid())
    begin = llvm::SMLoc::getFromPointer(end);
  else if (!end)
    end = begin.getPointer();
  return llvm::SMRange(begin, llvm::SMLoc::getFromPointer(end));
}

mlir::StringAttr SourceLocTranslator::getMainFileName() {
  if (sourceMgr.getNumBuffers() == 0)
    return files->unknownFile;
  if (!mainFileName)
    mainFileName = files->getFileName(1);
  return *mainFileName;
}

/// A diagnostic of `kind` at `location` (an MLIR location or a source
/// pointer) that starts with `message`.
template <typename LocationT>
static SourceDiagnostic startDiagnostic(LocationT location,
                                        SourceLocTranslator *translator,
                                        llvm::SourceMgr::DiagKind kind,
                                        const llvm::Twine &message) {
  SourceDiagnostic diagnostic(location, translator, kind);
  diagnostic << message;
  return diagnostic;
}

SourceDiagnostic SourceLocTranslator::emitError(mlir::Location location,
                                                const llvm::Twine &message) {
  return startDiagnostic(location, this, llvm::SourceMgr::DK_Error, message);
}

SourceDiagnostic SourceLocTranslator::emitError(llvm::SMLoc location,
                                                const llvm::Twine &message) {
  return startDiagnostic(location, this, llvm::SourceMgr::DK_Error, message);
}

SourceDiagnostic SourceLocTranslator::emitWarning(mlir::Location location,
                                                  const llvm::Twine &message) {
  return startDiagnostic(location, this, llvm::SourceMgr::DK_Warning, message);
}

SourceDiagnostic SourceLocTranslator::emitWarning(llvm::SMLoc location,
                                                  const llvm::Twine &message) {
  return startDiagnostic(location, this, llvm::SourceMgr::DK_Warning, message);
}

//===----------------------------------------------------------------------===//
// SourceDiagnostic
//===----------------------------------------------------------------------===//

SourceDiagnostic::SourceDiagnostic(mlir::Location location,
                                   SourceLocTranslator *emitter,
                                   llvm::SourceMgr::DiagKind severity)
    : emitter(emitter), severity(severity) {
  parts.emplace_back();
  parts.back().location = location;
}

SourceDiagnostic::SourceDiagnostic(llvm::SMLoc pointer,
                                   SourceLocTranslator *emitter,
                                   llvm::SourceMgr::DiagKind severity)
    : emitter(emitter), severity(severity) {
  parts.emplace_back();
  parts.back().pointer = pointer;
}

SourceDiagnostic::SourceDiagnostic(SourceDiagnostic &&other)
    : parts(std::move(other.parts)), emitter(other.emitter),
      locator(other.locator), severity(other.severity) {
  other.parts.clear();
  other.emitter = nullptr;
  other.locator = nullptr;
}

SourceDiagnostic &SourceDiagnostic::operator=(SourceDiagnostic &&other) {
  if (this == &other)
    return *this;
  parts = std::move(other.parts);
  emitter = other.emitter;
  locator = other.locator;
  severity = other.severity;
  other.parts.clear();
  other.emitter = nullptr;
  other.locator = nullptr;
  return *this;
}

SourceDiagnostic::~SourceDiagnostic() { report(); }

SourceDiagnostic &SourceDiagnostic::operator<<(const llvm::Twine &text) {
  if (!parts.empty())
    last().message += text.str();
  return *this;
}

SourceDiagnostic &SourceDiagnostic::operator<<(char character) {
  if (!parts.empty())
    last().message += character;
  return *this;
}

SourceDiagnostic &SourceDiagnostic::operator<<(unsigned long number) {
  if (!parts.empty())
    last().message += std::to_string(number);
  return *this;
}

SourceDiagnostic &SourceDiagnostic::appendQuotedName(mlir::StringAttr name) {
  if (!parts.empty())
    last().message += ("'" + name.getValue() + "'").str();
  return *this;
}

llvm::SMRange SourceDiagnostic::extend(const LocRange &range) const {
  if (emitter && !emitter->routeToMLIR)
    return emitter->toCharRange(range);
  if (range.begin.isValid() != range.end.isValid())
    return range.begin.isValid() ? llvm::SMRange(range.begin, range.begin)
                                 : llvm::SMRange(range.end, range.end);
  return llvm::SMRange(range.begin, range.end);
}

SourceDiagnostic &SourceDiagnostic::addRange(LocRange range) {
  if (!parts.empty())
    last().ranges.push_back(extend(range));
  return *this;
}

SourceDiagnostic &SourceDiagnostic::addFixIt(const FixIt &fixIt) {
  return addFixIt(FixIt(fixIt));
}

SourceDiagnostic &SourceDiagnostic::addFixIt(FixIt &&fixIt) {
  if (!parts.empty())
    last().fixIts.emplace_back(extend(fixIt.range), std::move(fixIt.text));
  return *this;
}

SourceDiagnostic &SourceDiagnostic::appendSnippet(const llvm::Twine &text) {
  if (!parts.empty())
    last().snippet += text.str();
  return *this;
}

SourceDiagnostic &SourceDiagnostic::attachNote(mlir::Location location) & {
  parts.emplace_back();
  parts.back().location = location;
  return *this;
}

SourceDiagnostic SourceDiagnostic::attachNote(mlir::Location location) && {
  attachNote(location);
  return std::move(*this);
}

SourceDiagnostic &SourceDiagnostic::attachNote(llvm::SMLoc location) {
  if (emitter) {
    parts.emplace_back();
    parts.back().pointer = location;
  }
  return *this;
}

SourceDiagnostic &SourceDiagnostic::append(SourceDiagnostic &&other) {
  if (other.parts.empty() || parts.empty()) {
    other.parts.clear();
    other.emitter = nullptr;
    return *this;
  }
  DiagnosticPart &first = other.parts.front();
  DiagnosticPart &target = last();
  target.message += first.message;
  target.snippet += first.snippet;
  llvm::append_range(target.ranges, first.ranges);
  llvm::append_range(target.fixIts, first.fixIts);
  for (auto &part : llvm::drop_begin(other.parts))
    parts.push_back(std::move(part));
  other.parts.clear();
  other.emitter = nullptr;
  return *this;
}

mlir::LocationAttr
SourceDiagnostic::getPartLocation(const DiagnosticPart &part) const {
  if (part.location)
    return part.location;
  if (SourceLocTranslator *translator = emitter ? emitter : locator)
    return translator->getLocation(part.pointer);
  return part.location;
}

bool SourceDiagnostic::silence() {
  if (parts.empty() || (!parts.front().location && !emitter && !locator))
    return false;
  DiagnosticPart start;
  start.location = parts.front().location;
  start.pointer = parts.front().pointer;
  parts.clear();
  parts.push_back(std::move(start));
  if (emitter)
    locator = emitter;
  emitter = nullptr;
  return true;
}

mlir::LocationAttr SourceDiagnostic::getLocation() const {
  return parts.empty() ? mlir::LocationAttr() : getPartLocation(parts.front());
}

mlir::LocationAttr SourceDiagnostic::getLastLocation() const {
  return parts.empty() ? mlir::LocationAttr() : getPartLocation(parts.back());
}

void SourceDiagnostic::report() {
  if (!emitter || parts.empty() || emitter->droppingReports) {
    parts.clear();
    return;
  }
  if (emitter->warningsAsErrors) {
    if (severity == llvm::SourceMgr::DK_Warning)
      severity = llvm::SourceMgr::DK_Error;
    emitter->hadDiagnostic = true;
    emitter->hadError = true;
  } else {
    if (severity == llvm::SourceMgr::DK_Warning && emitter->suppressWarnings) {
      parts.clear();
      return;
    }
    emitter->hadDiagnostic = true;
    if (severity == llvm::SourceMgr::DK_Error)
      emitter->hadError = true;
  }

  ++emitter->reportCount;
  if (emitter->routeToMLIR) {
    emitThroughMLIR();
  } else {
    if (emitter->fixItCollector)
      collectFixIts();
    sourceManagerDiagnostics.fetch_add(1);
    emitThroughSourceMgr();
  }
  parts.clear();
}

void SourceDiagnostic::collectFixIts() {
  FixItCollector *collector = emitter ? emitter->fixItCollector : nullptr;
  if (!collector)
    return;
  llvm::SourceMgr &sourceMgr = emitter->sourceMgr;
  for (const DiagnosticPart &part : parts) {
    for (const llvm::SMFixIt &fixIt : part.fixIts) {
      llvm::SMLoc start = fixIt.getRange().Start;
      // A fix-it outside every loaded buffer has no file to change.
      unsigned id =
          start.isValid() ? sourceMgr.FindBufferContainingLoc(start) : 0;
      if (id == 0)
        continue;
      collector->add(sourceMgr.getMemoryBuffer(id), fixIt);
    }
  }
}

void SourceDiagnostic::emitThroughMLIR() {
  if (!emitter || parts.empty())
    return;
  auto locationOf = [&](const DiagnosticPart &part) -> mlir::Location {
    if (mlir::LocationAttr location = getPartLocation(part))
      return location;
    return mlir::UnknownLoc::get(emitter->context);
  };
  const DiagnosticPart &primary = parts.front();
  mlir::InFlightDiagnostic diagnostic =
      severity == llvm::SourceMgr::DK_Warning
          ? mlir::emitWarning(locationOf(primary))
          : mlir::emitError(locationOf(primary));
  diagnostic << primary.message;
  if (!primary.snippet.empty())
    diagnostic.attachNote(locationOf(primary)) << primary.snippet;
  for (const DiagnosticPart &part : llvm::drop_begin(parts)) {
    diagnostic.attachNote(locationOf(part)) << part.message;
    if (!part.snippet.empty())
      diagnostic.attachNote(locationOf(part)) << part.snippet;
  }
  diagnostic.report();
}
