//===- ParserDiagnostic.h - Diagnostics of the front end --------*- C++ -*-===//
//
// The front end assembles each message from pieces and reports it when the
// diagnostic goes out of scope. A diagnostic can be deactivated while it is
// built: the parser does so for errors about the token that the lexer has
// already reported, so that one bad character gives one message.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_PARSERDIAGNOSTIC_H
#define ZADO_FRONTEND_PARSERDIAGNOSTIC_H

#include "ZADO/support/SourceDiagnostic.h"

namespace V::ZADO {

class ParserDiagnostic {
public:
  explicit ParserDiagnostic(SourceDiagnostic &&diagnostic)
      : diagnostic(std::move(diagnostic)) {}
  ParserDiagnostic(ParserDiagnostic &&) = default;
  ParserDiagnostic &operator=(ParserDiagnostic &&) = default;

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
    diagnostic.attachNote(loc);
    return *this;
  }
  ParserDiagnostic &attachNote(mlir::Location loc) {
    if (active)
      diagnostic.attachNote(loc);
    return *this;
  }

  /// Drops the diagnostic unreported.
  void deactivate();
  bool isActive() const { return active; }

  SourceDiagnostic &getSourceDiagnostic() { return diagnostic; }

private:
  SourceDiagnostic diagnostic;
  bool active = true;
};

} // namespace V::ZADO

#endif // ZADO_FRONTEND_PARSERDIAGNOSTIC_H
