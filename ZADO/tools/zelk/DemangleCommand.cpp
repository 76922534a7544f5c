//===- DemangleCommand.cpp - `zelk demangle` ------------------------------===//
//
// Takes one mangled Zelk symbol name apart, from the command line or from
// standard input, and prints its record on one line.
//
//===----------------------------------------------------------------------===//

#include "Commands.h"
#include "ProcessContext.h"

#include "ZADO/dialects/lit/LITSymbolNames.h"
#include "ZADO/interpreter/DialectRegistry.h"
#include "ZADO/support/cli/CommandOptions.h"
#include "ZADO/support/diagnostics/DiagnosticOutput.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/raw_ostream.h"

using namespace V;

#define ZELK_OPTIONS_INC "DemangleOptions.inc"
#define ZELK_OPT_TABLE_CLASS DemangleOptTable
#include "ZADO/support/cli/OptTable.inc"

namespace {
constexpr llvm::StringLiteral kManual = R"(NAME
        zelk-demangle — Demangles the given name.

SYNOPSIS
        zelk demangle [options] <name>

DESCRIPTION
        If the name is a mangled Zelk symbol name, prints the demangled name.
        If no name is given, the name is read from the standard input.

OPTIONS
    Common options
        --help, -h
            Displays help information.

        --help-hidden
            Displays help for hidden options.

)";

/// Standard input to its end, in chunks.
llvm::ErrorOr<std::string> readStandardInput() {
  constexpr size_t kChunkSize = 16384;
  std::string text;
  llvm::sys::fs::file_t input = llvm::sys::fs::getStdinHandle();
  while (true) {
    size_t size = text.size();
    text.resize(size + kChunkSize);
    llvm::Expected<size_t> read = llvm::sys::fs::readNativeFile(
        input, llvm::MutableArrayRef<char>(text.data() + size, kChunkSize));
    if (!read)
      return llvm::errorToErrorCode(read.takeError());
    text.resize(size + *read);
    if (*read == 0)
      return text;
  }
}
/// The names given, in order. The option parser skips empty arguments, but
/// an empty name is still a name.
std::vector<std::string> getNames(const CommandInvocation &invocation,
                                  const llvm::opt::InputArgList &args) {
  std::vector<std::string> parsed = args.getAllArgValues(OPT_INPUT);
  std::vector<std::string> names;
  size_t next = 0;
  for (uint64_t i = 0; i < invocation.argCount; ++i) {
    llvm::StringRef arg = invocation.args[i] ? invocation.args[i] : "";
    if (arg.empty())
      names.emplace_back();
    else if (next < parsed.size() && arg == parsed[next])
      names.push_back(parsed[next++]);
  }
  names.insert(names.end(), parsed.begin() + next, parsed.end());
  return names;
}
} // namespace

static int32_t runDemangleCommand(CommandInvocation &invocation) {
  DemangleOptTable table;
  unsigned missingIndex = 0, missingCount = 0;
  llvm::opt::InputArgList args =
      parseCommandArguments(table, invocation, missingIndex, missingCount);
  onArgumentsParsed(invocation, args);

  if (args.hasArg(OPT_help) || args.hasArg(OPT_help_hidden))
    return printManual(invocation, kManual.size(), kManual.data());
  if (reportUnrecognizedArguments(invocation, args, OPT_UNKNOWN))
    return 1;
  std::vector<std::string> inputs = getNames(invocation, args);
  if (inputs.size() > 1)
    return reportCommandError(
        invocation, "only one name can be demangled at a time; cannot "
                    "demangle both '" +
                        inputs[0] + "' and '" + inputs[1] + "'");

  ErrorOr<ContextRef> context =
      Init::createContext("zelk", Init::Options(), "demangle");
  if (context.isError())
    return reportCommandError(invocation, context.getMessage());

  // The argument text names types of any of the compiler's dialects, which
  // load as the reader meets them.
  mlir::DialectRegistry registry;
  registerCompilerDialects(registry);
  mlir::MLIRContext mlirContext(registry);
  mlirContext.printOpOnDiagnostic(false);

  std::string name;
  if (!inputs.empty()) {
    name = inputs.front();
  } else {
    llvm::ErrorOr<std::string> read = readStandardInput();
    if (!read)
      return reportCommandError(invocation, "cannot read name from stdin: " +
                                                read.getError().message());
    name = llvm::StringRef(*read).trim(" \t\n\v\f\r").str();
  }

  // A signature that does not read as types is "demangling failed"; the
  // type reader's own report would name a piece of the argument as a file
  // ("loc("badtype)":1:1): error: ...").
  mlir::ScopedDiagnosticHandler quiet(
      &mlirContext, [](mlir::Diagnostic &) { return mlir::success(); });
  std::optional<ZADO::LIT::SymbolNameRecord> record =
      ZADO::LIT::SymbolNameRecord::parse(
          mlir::StringAttr::get(&mlirContext, name), /*parseSignature=*/true);
  if (!record)
    return reportCommandError(invocation, "demangling failed");
  record->print(llvm::outs()) << '\n';
  return 0;
}

void V::registerDemangleCommand(CommandRegistry &registry) {
  registry.add("demangle", runDemangleCommand);
}
