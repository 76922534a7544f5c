//===- SourceDiagnostic.h - The front end's diagnostics about source ------===//
//
// The front end reports every problem in the user's source through one
// builder: a diagnostic is made at a source position, text, ranges and fix-its
// are streamed into it, notes are attached, and it is reported when it is
// destroyed. A per-session translator converts between pointers into loaded
// buffers and MLIR file/line/column locations, and holds the reporting policy
// (notes limit, warning switches, routing) and whether errors were reported.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_SOURCEDIAGNOSTIC_H
#define ZADO_SUPPORT_SOURCEDIAGNOSTIC_H

#include "ZADO/support/async/ErrorOr.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/Location.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/SourceMgr.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace V {

class SourceLocTranslator;

/// A source range. A token range's end is the start of its last token and is
/// moved past that token before use; a character range's end is exact.
struct LocRange {
  llvm::SMLoc begin;
  llvm::SMLoc end;
  bool isCharRange = false;

  /// A token range.
  LocRange(llvm::SMLoc begin, llvm::SMLoc end) : begin(begin), end(end) {}
  LocRange(llvm::SMRange range) : begin(range.Start), end(range.End) {}

  static LocRange makeCharRange(llvm::SMLoc begin, llvm::SMLoc end) {
    LocRange range(begin, end);
    range.isCharRange = true;
    return range;
  }

  llvm::SMLoc getBegin() const { return begin; }
  llvm::SMLoc getEnd() const { return end; }
};

/// A suggested edit: replace the range by the text (an empty text removes).
struct FixIt {
  LocRange range;
  std::string text;

  static FixIt createRangeReplacement(LocRange range, const llvm::Twine &text);
  static FixIt createRemoval(LocRange range);
  static FixIt createTokenRemoval(llvm::SMLoc token);
  static FixIt createTokenSubstitution(llvm::SMLoc token,
                                       const llvm::Twine &text);
  static FixIt createTextInsertion(llvm::SMLoc at, const llvm::Twine &text);
  /// Inserts just past the token that starts at \p token.
  static FixIt createPostTokenInsertion(llvm::SMLoc token,
                                        const llvm::Twine &text,
                                        const SourceLocTranslator &translator);
};

/// One message of a diagnostic: the primary message, or a note.
struct DiagnosticPart {
  /// Null while the part's position is only the pointer below: the
  /// location is made when the diagnostic is reported or asked for it, so
  /// that diagnostics made and dropped (those of overload candidates) cost
  /// no line and column.
  mlir::LocationAttr location;
  llvm::SMLoc pointer;
  std::string message;
  /// Begin/end pointers, already extended past their last token.
  std::vector<llvm::SMRange> ranges;
  std::vector<llvm::SMFixIt> fixIts;
  /// Text shown in place of the source line (generated declarations).
  std::string snippet;
};

/// Fix-its of every reported diagnostic, per source buffer, without
/// duplicates and in order of arrival; applied to the files or exported.
class FixItCollector {
public:
  struct BufferFixIts {
    const llvm::MemoryBuffer *buffer;
    std::vector<llvm::SMFixIt> fixIts;
  };

  /// A collector whose fix-its are applied in place.
  FixItCollector() = default;
  /// A collector whose fix-its are exported as YAML to \p exportPath.
  explicit FixItCollector(llvm::StringRef exportPath)
      : exportPath(exportPath.str()), exportToYAML(true) {}

  void add(const llvm::MemoryBuffer *buffer, const llvm::SMFixIt &fixIt);

  /// Rewrites every affected file in place; failures are printed on standard
  /// error and do not stop the other files.
  void applyToFiles();
  /// Writes every fix-it to exportPath as a clang-apply-replacements file.
  /// The export is an output like any other: it never replaces one of
  /// \p inputs, a special file is written in place, a failed write leaves
  /// nothing behind.
  ErrorOrSuccess writeYAML(llvm::ArrayRef<std::string> inputs);

  llvm::DenseMap<const llvm::MemoryBuffer *, size_t> bufferIndex;
  std::vector<BufferFixIts> buffers;
  std::string exportPath;
  bool exportToYAML = false;
};

/// File names of the session's buffers, as string attributes, both ways.
class SourceFileTable {
public:
  SourceFileTable(llvm::SourceMgr &sourceMgr, mlir::MLIRContext *context,
                  llvm::StringRef stripPrefix);

  mlir::StringAttr getFileName(unsigned bufferId);
  /// The buffer named \p name, loading the file through the source manager's
  /// include lookup when needed; 0 when it cannot be loaded (not retried).
  unsigned getBufferId(mlir::StringAttr name);
  llvm::StringRef stripPrefix(llvm::StringRef name) const;
  /// The pointer for a file/line/column location, null when there is none.
  llvm::SMLoc getSMLoc(mlir::FileLineColLoc location);

  /// Gives a file read ahead of its first use, as MemoryBuffer::getFile
  /// reads it, or null when there is none and the file is to be opened here.
  using ReadAheadFn =
      std::function<std::unique_ptr<llvm::MemoryBuffer>(llvm::StringRef)>;
  void setReadAhead(ReadAheadFn fn) { readAhead = std::move(fn); }

  mlir::StringAttr unknownFile;

private:
  /// SourceMgr::FindLocForLineAndColumn of buffer \p id, which holds
  /// \p buffer, through the buffer's own table of line ends.
  llvm::SMLoc findLineAndColumn(unsigned id, llvm::StringRef buffer,
                                unsigned line, unsigned column);

  llvm::SourceMgr &sourceMgr;
  mlir::MLIRContext *context;
  std::string prefix;
  llvm::DenseMap<mlir::StringAttr, unsigned> idsByName;
  llvm::DenseMap<unsigned, mlir::StringAttr> namesById;
  /// The offset of each newline of a buffer, by buffer id, made with memchr
  /// on the first position asked of the buffer: the source manager's own
  /// table is made one character at a time, and the locations of the
  /// declarations read from a package name every file of its library.
  llvm::DenseMap<unsigned, std::vector<size_t>> newlineOffsets;
  ReadAheadFn readAhead;
};

/// A diagnostic about the user's source, reported when destroyed.
class SourceDiagnostic {
public:
  SourceDiagnostic(mlir::Location location, SourceLocTranslator *emitter,
                   llvm::SourceMgr::DiagKind severity);
  SourceDiagnostic(llvm::SMLoc pointer, SourceLocTranslator *emitter,
                   llvm::SourceMgr::DiagKind severity);
  SourceDiagnostic(SourceDiagnostic &&other);
  /// Discards this diagnostic unreported and takes over \p other.
  SourceDiagnostic &operator=(SourceDiagnostic &&other);
  SourceDiagnostic(const SourceDiagnostic &) = delete;
  SourceDiagnostic &operator=(const SourceDiagnostic &) = delete;
  ~SourceDiagnostic();

  SourceDiagnostic &operator<<(const llvm::Twine &text);
  SourceDiagnostic &operator<<(const char *text) {
    return *this << llvm::Twine(text);
  }
  SourceDiagnostic &operator<<(llvm::StringRef text) {
    return *this << llvm::Twine(text);
  }
  SourceDiagnostic &operator<<(const std::string &text) {
    return *this << llvm::Twine(text);
  }
  SourceDiagnostic &operator<<(char character);
  SourceDiagnostic &operator<<(unsigned long number);
  SourceDiagnostic &operator<<(LocRange range) { return addRange(range); }
  SourceDiagnostic &appendQuotedName(mlir::StringAttr name);
  SourceDiagnostic &addRange(LocRange range);
  SourceDiagnostic &addFixIt(const FixIt &fixIt);
  SourceDiagnostic &addFixIt(FixIt &&fixIt);
  SourceDiagnostic &appendSnippet(const llvm::Twine &text);

  /// Starts a note; later streaming goes to it.
  SourceDiagnostic &attachNote(mlir::Location location) &;
  SourceDiagnostic attachNote(mlir::Location location) &&;
  SourceDiagnostic &attachNote(llvm::SMLoc location);
  /// Merges \p other into this diagnostic; \p other reports nothing.
  SourceDiagnostic &append(SourceDiagnostic &&other);

  mlir::LocationAttr getLocation() const;
  mlir::LocationAttr getLastLocation() const;
  /// Drops the text, ranges and notes, and makes this diagnostic report
  /// nothing, keeping only where it starts; false, and nothing changed, when
  /// it has no position to keep. Its line and column are still only worked
  /// out when asked for: most dropped diagnostics (those of overload
  /// candidates that lose) never are.
  bool silence();
  llvm::SourceMgr::DiagKind getSeverity() const { return severity; }
  llvm::ArrayRef<DiagnosticPart> getParts() const { return parts; }

  /// Prints every part through the source manager, with the notes limit.
  void emitThroughSourceMgr();
  /// Reports the diagnostic through the MLIR diagnostic engine.
  void emitThroughMLIR();
  /// Hands the fix-its of every part to the translator's collector.
  void collectFixIts();
  /// One part as an LLVM source-manager diagnostic.
  llvm::SMDiagnostic toSMDiagnostic(const DiagnosticPart &part,
                                    llvm::StringRef message,
                                    llvm::SourceMgr::DiagKind kind) const;

private:
  DiagnosticPart &last() { return parts.back(); }
  /// The part's location, made from its pointer when it has none yet.
  mlir::LocationAttr getPartLocation(const DiagnosticPart &part) const;
  /// Moves a token range's end past its last token when that applies.
  llvm::SMRange extend(const LocRange &range) const;
  void report();

  std::vector<DiagnosticPart> parts;
  SourceLocTranslator *emitter = nullptr;
  /// The translator of a silenced diagnostic, which only makes its
  /// position's location and reports nothing.
  SourceLocTranslator *locator = nullptr;
  llvm::SourceMgr::DiagKind severity = llvm::SourceMgr::DK_Error;
};

/// Per-session conversion between source pointers and MLIR locations, and the
/// policy applied when a SourceDiagnostic is reported.
class SourceLocTranslator {
public:
  /// Given a pointer at the start of a token, moves it just past the token; a
  /// pointer at the buffer's terminating NUL stays. Installed by the front-end
  /// session, which owns the lexer.
  using TokenEndFn = std::function<void(const char *&)>;

  SourceLocTranslator(llvm::SourceMgr &sourceMgr, mlir::MLIRContext *context,
                      bool routeToMLIR, int32_t razNotes,
                      bool suppressWarnings, llvm::StringRef stripPrefix,
                      bool warningsAsErrors, void *owner = nullptr,
                      FixItCollector *fixItCollector = nullptr);
  SourceLocTranslator(const SourceLocTranslator &) = delete;
  SourceLocTranslator &operator=(const SourceLocTranslator &) = delete;
  ~SourceLocTranslator();

  mlir::Location getLocation(llvm::SMLoc pointer);
  /// The line and column of \p pointer in buffer \p id, as
  /// SourceMgr::getLineAndColumn gives them, without scanning the line.
  std::pair<unsigned, unsigned> getLineAndColumn(llvm::SMLoc pointer,
                                                 unsigned id);
  llvm::SMLoc getSMLoc(mlir::LocationAttr location);
  llvm::SMRange toCharRange(const LocRange &range) const;
  llvm::StringRef stripPrefix(llvm::StringRef name) const {
    return files->stripPrefix(name);
  }
  mlir::StringAttr getMainFileName();

  SourceDiagnostic emitError(mlir::Location location,
                             const llvm::Twine &message);
  SourceDiagnostic emitError(llvm::SMLoc location, const llvm::Twine &message);
  SourceDiagnostic emitWarning(mlir::Location location,
                               const llvm::Twine &message);
  SourceDiagnostic emitWarning(llvm::SMLoc location,
                               const llvm::Twine &message);

  /// How many diagnostics this translator has reported, on either road.
  uint64_t getReportCount() const { return reportCount; }
  /// While one is held, what this translator is asked to report is dropped:
  /// for work done again only to learn the text of a failure, whose other
  /// diagnostics its first run reported already.
  class DroppedReports {
  public:
    explicit DroppedReports(SourceLocTranslator &translator)
        : translator(translator) {
      ++translator.droppingReports;
    }
    DroppedReports(const DroppedReports &) = delete;
    DroppedReports &operator=(const DroppedReports &) = delete;
    ~DroppedReports() { --translator.droppingReports; }

  private:
    SourceLocTranslator &translator;
  };

  /// The source-manager handler installed when a strip prefix is given.
  static void handleSourceMgrDiagnostic(const llvm::SMDiagnostic &diagnostic,
                                        void *translator);
  /// Writes the "Included from" chain of the buffer holding \p pointer.
  void printIncludeStack(llvm::SMLoc pointer, llvm::raw_ostream &os);

  llvm::SourceMgr &sourceMgr;
  mlir::MLIRContext *context;
  /// The embedding front-end session, read back by the front end.
  void *owner;
  std::unique_ptr<SourceFileTable> files;
  TokenEndFn tokenEnd;
  bool routeToMLIR;
  FixItCollector *fixItCollector;
  std::pair<llvm::SourceMgr::DiagHandlerTy, void *> savedHandler{nullptr,
                                                                 nullptr};
  std::optional<mlir::StringAttr> mainFileName;
  bool hadError = false;
  bool hadDiagnostic = false;
  int32_t razNotes;
  bool suppressWarnings;
  bool warningsAsErrors;

private:
  friend class SourceDiagnostic;
  bool installedHandler = false;
  uint64_t reportCount = 0;
  unsigned droppingReports = 0;
  /// Per buffer: the offsets of its line feeds, and whether a carriage
  /// return not followed by a line feed (which starts a column but not a
  /// line) occurs in it; made when a location in it is first asked for.
  struct LineTable {
    std::vector<size_t> lineFeeds;
    bool loneCarriageReturn = false;
    /// The line found last (its index among the line feeds): the pointers
    /// asked about mostly go forward through the text a token at a time.
    size_t lastLine = 0;
  };
  llvm::DenseMap<unsigned, LineTable> lineTables;
  /// The locations of the pointers into buffers asked for last, each in the
  /// slot its address picks (a later pointer of the same slot replaces it):
  /// a token is asked for several times in a row, and a table of fixed size
  /// adds nothing to a large file's memory.
  struct RecentLocation {
    const char *pointer = nullptr;
    mlir::LocationAttr location;
  };
  std::array<RecentLocation, 256> recentLocations;
};

/// How many diagnostics this process printed through a source manager: the
/// front end's own road, which no MLIR diagnostic handler sees.
uint64_t getSourceManagerDiagnosticCount();

/// Watches whether anything is reported while it is active: through a
/// source manager or through the context's diagnostic handlers (which see
/// every thread's diagnostics; another thread's only makes the watcher's
/// user keep less). What is reported goes on to the handlers below it.
class ReportWatch {
public:
  explicit ReportWatch(mlir::MLIRContext *context);
  ReportWatch(const ReportWatch &) = delete;
  ReportWatch &operator=(const ReportWatch &) = delete;

  /// Stops watching the context's handlers; what was seen is kept.
  void stop() { handler.reset(); }
  /// Nothing was reported since the watch began.
  bool quiet() const {
    return !diagnosed && getSourceManagerDiagnosticCount() == reportedBefore;
  }

private:
  uint64_t reportedBefore;
  std::atomic<bool> diagnosed{false};
  std::optional<mlir::ScopedDiagnosticHandler> handler;
};

} // namespace V

#endif // ZADO_SUPPORT_SOURCEDIAGNOSTIC_H
