//===- CommandOptions.cpp - Helpers around the commands' option tables ----===//

#include "ZADO/support/cli/CommandOptions.h"

#include "ZADO/support/diagnostics/DiagnosticOutput.h"

#include "llvm/Option/Arg.h"
#include "llvm/Support/raw_ostream.h"

using namespace V;

// Parses a command's raw arguments into an llvm::opt list and words the usage errors for unknown
// arguments and missing values. The parse hands the missing index back through a reference, and
// the message helper takes that same index.
int V::printManual(const CommandInvocation &, size_t length, const char *text) {
  llvm::outs().write(text, length);
  llvm::outs().flush();
  return 0;
}

int V::reportUnrecognizedArguments(const CommandInvocation &invocation,
                                   const llvm::opt::ArgList &args,
                                   unsigned unknownId) {
  if (!args.hasArg(unknownId))
    return 0;
  // Every match is reported before the return, so one run names them all.
  for (const llvm::opt::Arg *arg : args.filtered(unknownId))
    reportCommandError(invocation, "unrecognized argument '" +
                                       llvm::Twine(arg->getSpelling()) + "'");
  return 1;
}

void V::onArgumentsParsed(const CommandInvocation &,
                          const llvm::opt::ArgList &) {}

llvm::opt::InputArgList
V::parseCommandArguments(const llvm::opt::OptTable &table,
                         const CommandInvocation &invocation,
                         unsigned &missingArgIndex, unsigned &missingArgCount) {
  // Only pointers are taken here, so the argument strings must outlive the returned list.
  llvm::ArrayRef<const char *> args(invocation.args, invocation.argCount);
  // ~0u sets every visibility bit, so no option is rejected for its visibility.
  return table.ParseArgs(args, missingArgIndex, missingArgCount,
                         llvm::opt::Visibility(~0u));
}

std::string V::getMissingValueMessage(const llvm::opt::ArgList &args,
                                      unsigned missingIndex) {
  return ("missing value for argument '" +
          llvm::Twine(args.getArgString(missingIndex)) + "'")
      .str();
}
