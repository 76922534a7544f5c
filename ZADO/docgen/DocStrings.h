//===- DocStrings.h - Doc strings split into summary and body ---*- C++ -*-===//
//
// Every user of doc strings, the documentation records and the checks that
// run while source is resolved, works from one parsed form: the summary
// paragraph, the body lines with their common indentation removed, and the
// place the text came from. The section readers here distribute body lines
// over the fields of a documentation record.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DOCGEN_DOCSTRINGS_H
#define ZADO_DOCGEN_DOCSTRINGS_H

#include "mlir/IR/Location.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"

#include <cstdint>
#include <string>

namespace V::ZADO::LIT {
class DocStringAttr;
} // namespace V::ZADO::LIT

namespace V::ZADO::docgen {

/// Space, tab, line feed, vertical tab, form feed and carriage return.
constexpr llvm::StringLiteral kDocWhitespace = " \t\n\v\f\r";

struct ParsedDocString {
  std::string summary;
  /// Views into the attribute's text, which the MLIR context keeps alive.
  llvm::SmallVector<llvm::StringRef, 3> bodyLines;
  mlir::Location location;
  /// The common indentation removed from the lines after the first;
  /// SIZE_MAX when none of them holds text.
  uint64_t indent = UINT64_MAX;
};

ParsedDocString parseDocString(LIT::DocStringAttr doc);
/// The parse of \p text, for callers (and tests) without an attribute.
ParsedDocString parseDocText(llvm::StringRef text, mlir::Location location);

/// The description text of \p lines: joined by line feeds, with the lines
/// that begin with '%' inside ```zelk fences left out.
std::string joinDocLines(llvm::ArrayRef<llvm::StringRef> lines);
std::string joinDocLines(llvm::ArrayRef<std::string> lines);

/// Leading whitespace characters of \p line (its length when all blank).
size_t getIndentation(llvm::StringRef line);

/// Whether \p line is exactly \p tag followed by ':'.
bool isHeaderLine(llvm::StringRef line, llvm::StringRef tag);

/// One entry of an "Args" or "Parameters" section.
struct DocEntry {
  std::string name;
  std::string text;
};

/// Reads the entries of the section whose header is line \p index; leaves
/// \p index on the empty line that ended it (or past the end).
llvm::SmallVector<DocEntry, 4>
readSectionEntries(llvm::ArrayRef<llvm::StringRef> lines, size_t &index);

/// The text of a "Returns", "Raises" or "Constraints" section whose header
/// is line \p index; leaves \p index on its last line.
std::string collectSectionBody(llvm::ArrayRef<llvm::StringRef> lines,
                               size_t &index);

/// Adds line \p index (and, for a block section such as "Note:", its body
/// shifted to the tag's column) to \p description; leaves \p index on the
/// last line taken.
void collectDescriptionLine(llvm::SmallVectorImpl<std::string> &description,
                            llvm::ArrayRef<llvm::StringRef> lines,
                            size_t &index);

//===----------------------------------------------------------------------===//
// Names
//===----------------------------------------------------------------------===//

/// Begins and ends with "__" ("__" itself is one).
bool isDunderName(llvm::StringRef name);
/// Not empty, begins with '_' and is no dunder name.
bool isPrivateName(llvm::StringRef name);

} // namespace V::ZADO::docgen

#endif // ZADO_DOCGEN_DOCSTRINGS_H
