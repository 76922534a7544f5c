//===- CommandManual.h - Manuals of the compiling commands ------*- C++ -*-===//
//
// The manuals of commands with large option tables are rendered from the
// table itself, so that every option, alias and help text appears exactly
// once and the two manuals (--help, --help-hidden) cannot drift apart.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TOOLS_ZELK_COMMANDMANUAL_H
#define ZADO_TOOLS_ZELK_COMMANDMANUAL_H

#include "ZADO/support/cli/CommandRegistry.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Option/ArgList.h"
#include "llvm/Option/OptTable.h"

#include <optional>
#include <string>

namespace V {

struct ManualText {
  /// "zelk-build — Builds an executable from a Zelk file."
  llvm::StringRef name;
  llvm::StringRef synopsis;
  llvm::ArrayRef<llvm::StringRef> descriptionParagraphs;
  /// Option groups in the order their sections appear.
  llvm::ArrayRef<llvm::StringRef> groupOrder;
  /// Prefixed option names that a section lists first, in this order; the
  /// others follow in table order.
  llvm::ArrayRef<llvm::StringRef> optionOrder = {};
};

/// NAME, SYNOPSIS, DESCRIPTION and OPTIONS: headings at column 0, bodies
/// indented 8, option help indented 12 and wrapped at 81 columns. The long
/// manual adds the hidden options and the "=" spellings.
std::string renderCommandManual(const llvm::opt::OptTable &table,
                                const ManualText &text, bool includeHidden);

/// The invocation's arguments parsed with \p table; an option lacking its
/// value is reported ("missing value for argument '...'") and gives none.
std::optional<llvm::opt::InputArgList>
parseArgumentsOrReport(const llvm::opt::OptTable &table,
                       const CommandInvocation &invocation);

/// Renders the manual of \p table and prints it to standard output; the
/// status of the printer.
int printCommandManual(const CommandInvocation &invocation,
                       const llvm::opt::OptTable &table, llvm::StringRef name,
                       llvm::StringRef synopsis,
                       llvm::ArrayRef<llvm::StringLiteral> description,
                       llvm::ArrayRef<llvm::StringLiteral> groupOrder,
                       bool includeHidden,
                       llvm::ArrayRef<llvm::StringLiteral> optionOrder = {});

} // namespace V

#endif // ZADO_TOOLS_ZELK_COMMANDMANUAL_H
