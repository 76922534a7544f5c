//===- DocStrings.cpp - Doc strings split into summary and body -----------===//
//
// The parse keeps the author's text: nothing is rewrapped, only the common
// indentation of the body and the blank lines around the paragraphs go.
// Views into the attribute's text stand for the lines, so a parsed doc
// string costs one string (the summary) however long the body is.
//
//===----------------------------------------------------------------------===//

#include "ZADO/docgen/DocStrings.h"

#include "ZADO/dialects/lit/LITDialect.h"

#include "llvm/ADT/StringExtras.h"

#include <algorithm>

using namespace V::ZADO;
using namespace V::ZADO::docgen;

// Turns doc text into a summary and dedented body lines, then carves those lines into entries,
// section texts and description lines. parseDocString feeds parseDocText, whose body lines stay
// valid only while the source text lives. The section readers share a cursor, index:
// readSectionEntries leaves it beyond what it consumed, the other two on the last line consumed,
// so a caller must step on differently after each. joinDocLines makes one string of collected
// lines.
size_t docgen::getIndentation(llvm::StringRef line) {
  size_t position = line.find_first_not_of(kDocWhitespace);
  return position == llvm::StringRef::npos ? line.size() : position;
}

// The length test makes the match exact and keeps back() off an empty line. With tag "Args",
// "Args:" matches, while " Args:" and "Args: x" do not.
bool docgen::isHeaderLine(llvm::StringRef line, llvm::StringRef tag) {
  return line.size() == tag.size() + 1 && line.starts_with(tag) &&
         line.back() == ':';
}

bool docgen::isDunderName(llvm::StringRef name) {
  return name.starts_with("__") && name.ends_with("__");
}

bool docgen::isPrivateName(llvm::StringRef name) {
  return name.starts_with("_") && !isDunderName(name);
}

//===----------------------------------------------------------------------===//
// Parsing
//===----------------------------------------------------------------------===//

ParsedDocString docgen::parseDocText(llvm::StringRef text,
                                     mlir::Location location) {
  ParsedDocString parsed{{}, {}, location, UINT64_MAX};
  llvm::SmallVector<llvm::StringRef, 8> lines;
  // Empty lines are kept because they separate the paragraphs below. Even empty text gives one
  // line, which lines.front() relies on.
  text.split(lines, '\n', /*MaxSplit=*/-1, /*KeepEmpty=*/true);

  for (llvm::StringRef &line : llvm::drop_begin(lines)) {
    line = line.trim('\r');
    if (!line.empty())
      parsed.indent = std::min<uint64_t>(parsed.indent, getIndentation(line));
  }
  // The first line takes no part in the common indentation; text at its column zero would pull the
  // minimum to 0 and leave the body indented.
  lines.front() = lines.front().ltrim(kDocWhitespace).rtrim('\r');
  // As indent is the minimum over the non-empty lines, drop_front never takes more than a line
  // has. "Sum.", "", "    Args:", "      x: one" has indent 4 and gives the body lines "Args:" and
  // "  x: one".
  if (lines.size() > 1 && parsed.indent != 0 && parsed.indent != UINT64_MAX)
    for (llvm::StringRef &line : llvm::drop_begin(lines))
      if (!line.empty())
        line = line.drop_front(parsed.indent);

  while (!lines.empty() && lines.back().empty())
    lines.pop_back();
  size_t index = 0;
  while (index < lines.size() && lines[index].empty())
    ++index;
  llvm::SmallVector<llvm::StringRef, 4> summary;
  while (index < lines.size() && !lines[index].empty())
    summary.push_back(lines[index++]);
  parsed.summary = llvm::join(summary, " ");
  while (index < lines.size() && lines[index].empty())
    ++index;
  parsed.bodyLines.append(lines.begin() + index, lines.end());
  return parsed;
}

ParsedDocString docgen::parseDocString(LIT::DocStringAttr doc) {
  mlir::Location location =
      doc.getLocation() ? mlir::Location(doc.getLocation())
                        : mlir::Location(mlir::UnknownLoc::get(doc.getContext()));
  return parseDocText(doc.getString().getValue(), location);
}

//===----------------------------------------------------------------------===//
// Joining
//===----------------------------------------------------------------------===//

template <typename Line>
static std::string joinLines(llvm::ArrayRef<Line> lines) {
  constexpr llvm::StringLiteral fence = "```";
  constexpr llvm::StringLiteral opening = "```zelk";
  std::string text;
  bool inFence = false;
  size_t margin = 0;
  for (auto [index, lineValue] : llvm::enumerate(lines)) {
    llvm::StringRef line = lineValue;
    llvm::StringRef trimmed = line.trim(kDocWhitespace);
    bool last = index + 1 == lines.size();
    if (!inFence) {
      if (trimmed == opening) {
        inFence = true;
        // The closing fence must have as many blanks around it as the opening one: "  ```zelk" is
        // closed by "  ```" (margin 2), while an unindented "```" stays part of the code.
        margin = line.size() - opening.size();
      }
    } else if (trimmed == fence && line.size() - fence.size() == margin) {
      inFence = false;
    } else if (line.starts_with("%")) {
      // Set-up lines of an example run but are not shown.
      continue;
    }
    text += line;
    if (!last)
      text += '\n';
  }
  return text;
}

std::string docgen::joinDocLines(llvm::ArrayRef<llvm::StringRef> lines) {
  return joinLines(lines);
}

std::string docgen::joinDocLines(llvm::ArrayRef<std::string> lines) {
  return joinLines(lines);
}

//===----------------------------------------------------------------------===//
// Sections
//===----------------------------------------------------------------------===//

llvm::SmallVector<DocEntry, 4>
docgen::readSectionEntries(llvm::ArrayRef<llvm::StringRef> lines,
                           size_t &index) {
  llvm::SmallVector<DocEntry, 4> entries;
  ++index;
  // Only an empty line ends the section; a header that follows without one is read as another
  // entry.
  while (index < lines.size() && !lines[index].empty()) {
    llvm::StringRef line = lines[index];
    // Splits at the first colon: "x: a: b" gives name "x" and text "a: b". Without a colon the
    // whole line is the name and the text is empty.
    auto [name, text] = line.split(':');
    DocEntry entry{name.trim(kDocWhitespace).str(),
                   text.trim(kDocWhitespace).str()};
    size_t entryIndent = getIndentation(line);
    ++index;
    // Deeper lines continue the entry and keep their extra indentation: after "  x: one", the line
    // "    more" adds "  more".
    while (index < lines.size() && getIndentation(lines[index]) > entryIndent) {
      llvm::StringRef more = lines[index++];
      entry.text += '\n';
      entry.text +=
          more.drop_front(std::min(entryIndent, more.size())).rtrim(kDocWhitespace);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

static bool isBlank(llvm::StringRef line) {
  return line.find_first_not_of(kDocWhitespace) == llvm::StringRef::npos;
}

std::string docgen::collectSectionBody(llvm::ArrayRef<llvm::StringRef> lines,
                                       size_t &index) {
  size_t headerIndent = getIndentation(lines[index]);
  size_t next = index + 1;
  while (next < lines.size() && isBlank(lines[next]))
    ++next;
  if (next == lines.size()) {
    index = lines.size() - 1;
    return {};
  }
  if (getIndentation(lines[next]) <= headerIndent) {
    index = next - 1;
    return {};
  }
  std::string text = lines[next].trim(kDocWhitespace).str();
  for (++next; next < lines.size(); ++next) {
    llvm::StringRef line = lines[next];
    if (isBlank(line)) {
      // A blank line adds one line feed and the next text line another, so a paragraph break
      // survives as an empty line.
      text += '\n';
      continue;
    }
    if (getIndentation(line) <= headerIndent)
      break;
    text += '\n';
    text += line.trim(kDocWhitespace);
  }
  index = next - 1;
  return text;
}

void docgen::collectDescriptionLine(
    llvm::SmallVectorImpl<std::string> &description,
    llvm::ArrayRef<llvm::StringRef> lines, size_t &index) {
  static constexpr llvm::StringLiteral blockSectionTags[] = {
      "Example", "Examples", "Note", "Notes", "Performance", "Safety",
      "Warning"};
  llvm::StringRef line = lines[index];
  description.push_back(line.str());
  // The tag is compared with everything before the colon, so an indented "Note:" opens no block
  // and is added as a plain line.
  if (line.empty() || !line.ends_with(":") ||
      !llvm::is_contained(blockSectionTags, line.drop_back()))
    return;

  size_t tagIndent = getIndentation(line);
  size_t next = index + 1;
  // These empty lines are added before it is known whether a body follows, so each exit below
  // moves index over them; otherwise a caller would add them twice.
  for (; next < lines.size() && lines[next].empty(); ++next)
    description.emplace_back();
  if (next == lines.size()) {
    index = lines.size() - 1;
    return;
  }
  size_t bodyIndent = getIndentation(lines[next]);
  if (bodyIndent <= tagIndent) {
    index = next - 1;
    return;
  }
  // With "Note:" at column 0 and its body at column 4, shift is 4, and a body line at column 6
  // keeps 2 spaces.
  size_t shift = bodyIndent - tagIndent;
  for (; next < lines.size(); ++next) {
    llvm::StringRef body = lines[next];
    if (body.empty()) {
      description.emplace_back();
      continue;
    }
    if (getIndentation(body) < bodyIndent)
      break;
    description.push_back(body.drop_front(std::min(shift, body.size())).str());
  }
  index = next - 1;
}
