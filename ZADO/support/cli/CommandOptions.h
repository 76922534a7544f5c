//===- CommandOptions.h - Helpers around the commands' option tables ------===//
//
// Every command declares an llvm::opt table (TableGen, -gen-opt-parser-defs)
// and parses its arguments with it; these are the helpers the commands share.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_COMMANDOPTIONS_H
#define ZADO_SUPPORT_COMMANDOPTIONS_H

#include "ZADO/support/cli/CommandRegistry.h"

#include "llvm/Option/ArgList.h"
#include "llvm/Option/OptTable.h"

namespace V {

/// Writes exactly \p length bytes of \p text to standard output; returns 0.
int printManual(const CommandInvocation &invocation, size_t length,
                const char *text);

/// Reports each argument of the <unknown> record \p unknownId as
/// "unrecognized argument '...'" and returns 1; 0 when there is none.
int reportUnrecognizedArguments(const CommandInvocation &invocation,
                                const llvm::opt::ArgList &args,
                                unsigned unknownId);

/// Called by every command body after parsing; deliberately empty.
void onArgumentsParsed(const CommandInvocation &invocation,
                       const llvm::opt::ArgList &args);

/// Parses the invocation's arguments with every visibility accepted.
llvm::opt::InputArgList parseCommandArguments(const llvm::opt::OptTable &table,
                                              const CommandInvocation &invocation,
                                              unsigned &missingArgIndex,
                                              unsigned &missingArgCount);

/// "missing value for argument '<spelling>'" for the argument at
/// \p missingIndex, which ParseArgs reported as lacking its value.
std::string getMissingValueMessage(const llvm::opt::ArgList &args,
                                   unsigned missingIndex);

} // namespace V

#endif // ZADO_SUPPORT_COMMANDOPTIONS_H
