//===- CrashTrace.h - Front-end entries of the crash stack trace -*- C++ -*-===//
//
// While source text is parsed or resolved an entry names the action and the
// position on LLVM's pretty stack trace, so that a crash report shows what
// the front end was doing and the source line it was working on.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_CRASHTRACE_H
#define ZADO_FRONTEND_CRASHTRACE_H

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/PrettyStackTrace.h"
#include "llvm/Support/SMLoc.h"

namespace V {
class SourceLocTranslator;
} // namespace V

namespace V::ZADO {

class ParserCrashTraceEntry : public llvm::PrettyStackTraceEntry {
public:
  /// \p action has static lifetime; either argument may be null.
  ParserCrashTraceEntry(llvm::SMLoc loc, const char *action,
                        SourceLocTranslator &translator)
      : loc(loc), action(action), translator(translator) {}

  void print(llvm::raw_ostream &os) const override;

  /// The line holding \p loc and a marker line under it.
  static void printSourceLine(llvm::raw_ostream &os, llvm::StringRef buffer,
                              const char *loc);

private:
  llvm::SMLoc loc;
  const char *action;
  SourceLocTranslator &translator;
};

} // namespace V::ZADO

#endif // ZADO_FRONTEND_CRASHTRACE_H
