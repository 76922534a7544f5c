//===- ParserDiagnostic.h - Diagnostics of the front end --------*- C++ -*-===//
//
// The front end assembles each message from pieces and reports it when the
// diagnostic goes out of scope. A diagnostic can be deactivated while it is
// built: the parser does so for errors about the token that the lexer has
// already reported, so that one bad character gives one message.
//
// A diagnostic of a session remembers the types and compile-time values its
// text quotes. When it is reported it explains them: where two quoted types
// that look alike differ, what an alias stands for, and when a difference
// lies in an expression the parser could not fold.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_PARSERDIAGNOSTIC_H
#define ZADO_FRONTEND_PARSERDIAGNOSTIC_H

#include "ZADO/support/diagnostics/SourceDiagnostic.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "llvm/ADT/SmallVector.h"

#include <string>

namespace V::ZADO {

class DeclNode;
class ParserSession;

class ParserDiagnostic {
public:
  /// A type or value the text quotes, with the part that quoted it and the
  /// declaration whose names it was printed with.
  struct Mention {
    mlir::LocationAttr loc;
    mlir::TypedAttr value;
    DeclNode *scope = nullptr;
  };

  explicit ParserDiagnostic(SourceDiagnostic &&diagnostic,
                            ParserSession *session = nullptr)
      : diagnostic(std::move(diagnostic)), session(session) {}
  ParserDiagnostic(ParserDiagnostic &&) = default;
  ParserDiagnostic &operator=(ParserDiagnostic &&) = default;
  /// Adds the notes about the quoted types, then reports.
  ~ParserDiagnostic();

  /// An active error at \p loc.
  static ParserDiagnostic error(SourceLocTranslator &translator,
                                llvm::SMLoc loc, const llvm::Twine &message);

  template <typename T> ParserDiagnostic &operator<<(T &&piece) {
    diagnostic << std::forward<T>(piece);
    return *this;
  }
  ParserDiagnostic &appendQuotedName(mlir::StringAttr name) {
    diagnostic.appendQuotedName(name);
    return *this;
  }
  ParserDiagnostic &addFixIt(const FixIt &fixIt) {
    diagnostic.addFixIt(fixIt);
    return *this;
  }
  /// Starts a note at \p loc; nothing on a deactivated diagnostic.
  ParserDiagnostic &attachNote(llvm::SMLoc loc) {
    flushNoteTail();
    diagnostic.attachNote(loc);
    return *this;
  }
  ParserDiagnostic &attachNote(mlir::Location loc) {
    flushNoteTail();
    if (active)
      diagnostic.attachNote(loc);
    return *this;
  }
  /// Starts a note at the declaration \p decl. A declaration with no source
  /// line to show (one the compiler generated, or one read from a
  /// precompiled package) is shown as a one-line summary, on a line of its
  /// own after the text the note receives.
  ParserDiagnostic &attachDeclNote(DeclNode *decl);
  /// Starts a note at \p loc that quotes \p value where no source line can
  /// be shown.
  ParserDiagnostic &attachParamValueNote(mlir::Location loc,
                                         mlir::TypedAttr value);

  /// Appends \p type in source syntax, in single quotes; a null type is
  /// "<<NULL TYPE>>".
  ParserDiagnostic &appendType(mlir::Type type);
  /// Appends a compile-time value in source syntax, in single quotes.
  ParserDiagnostic &appendTypeValue(mlir::TypedAttr value);
  /// Moves this diagnostic's text, notes and quoted values into \p target.
  void mergeInto(ParserDiagnostic &target);
  llvm::ArrayRef<Mention> getMentions() const { return mentions; }
  ParserSession *getSession() const { return session; }

  /// Drops the diagnostic unreported.
  void deactivate();
  bool isActive() const { return active; }

  SourceDiagnostic &getSourceDiagnostic() { return diagnostic; }

private:
  void addTypeNotes();
  /// Ends the current note with what attachDeclNote left for its end.
  void flushNoteTail() {
    if (pendingNoteTail.empty())
      return;
    diagnostic << pendingNoteTail;
    pendingNoteTail.clear();
  }

  SourceDiagnostic diagnostic;
  ParserSession *session = nullptr;
  llvm::SmallVector<Mention, 2> mentions;
  std::string pendingNoteTail;
  bool active = true;
};

} // namespace V::ZADO

#endif // ZADO_FRONTEND_PARSERDIAGNOSTIC_H
