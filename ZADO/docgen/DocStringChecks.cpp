//===- DocStringChecks.cpp - Warnings about doc strings -------------------===//
//
// Runs for every declaration the front end resolves. The findings are
// warnings of the parser session; they never stop a compilation and change
// nothing in the declarations. A warning about a character of a doc string
// points into the source at that character; positions are clamped to the
// buffer, since a doc string written with escapes is shorter in source than
// its text.
//
//===----------------------------------------------------------------------===//

#include "ZADO/docgen/DocStringChecks.h"
#include "ZADO/docgen/DocStrings.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITSpecialFns.h"
#include "ZADO/dialects/zado/ZADOSignature.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOSymbolQueries.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/types/TypeClassification.h"

#include "llvm/ADT/MapVector.h"
#include "llvm/Support/SourceMgr.h"

#include <optional>

using namespace V;
using namespace V::ZADO;
using namespace V::ZADO::docgen;
namespace LIT = V::ZADO::LIT;

static constexpr llvm::StringLiteral kDocHiddenDecorator =
    "std::documentation::documentation::doc_hidden";

namespace {

/// Where each item (argument or parameter) was documented; null while not.
using ItemTable = llvm::MapVector<llvm::StringRef, const char *>;
/// Where each section tag was first seen; null while not.
using SectionTable = llvm::MapVector<llvm::StringRef, const char *>;

// One checker serves one declaration: the constructor parses its doc string and finds it in the
// source, then check() picks the rules for the kind of operation. Positions are raw pointers into
// docText and are mapped to the source by subtraction, so a pointer into a copy of the text would
// give a meaningless offset. Two states stay apart: `parsed` tells whether there is a doc string,
// `docStart` whether its characters can be located.
class DocChecker {
public:
  DocChecker(ParserSession &session, mlir::Operation *op)
      : session(session), op(op),
        diagnoseMissing(session.getStrictDocStrings()) {
    // An operation without the interface and one without a doc string end up alike: `parsed` stays
    // empty, hasDoc() is false, and the summary and section checks, which dereference `parsed`,
    // must not be reached.
    auto decl = llvm::dyn_cast<LIT::ASTDeclInterface>(op);
    LIT::DocStringAttr doc = decl ? decl.getDocStringAttr() : nullptr;
    if (!doc)
      return;
    parsed = parseDocString(doc);
    // From here on the doc string counts as present even if its place in the source is unknown;
    // `docStart` then stays null and warnings fall back to the location of the whole doc string.
    if (!doc.getLocation())
      return;
    docText = doc.getString().getValue();
    llvm::SMLoc start = session.getSMLoc(doc.getLocation());
    // FindBufferContainingLoc returns 0 when no buffer holds the location, as buffer numbers start
    // at 1. The three pointers are set together, so a non-null `docStart` implies valid buffer
    // bounds.
    if (unsigned buffer = start.isValid()
                              ? session.sourceMgr.FindBufferContainingLoc(start)
                              : 0) {
      docStart = start.getPointer();
      bufferStart = session.sourceMgr.getMemoryBuffer(buffer)->getBufferStart();
      bufferEnd = session.sourceMgr.getMemoryBuffer(buffer)->getBufferEnd();
    }
  }

  void check();

private:
  bool hasDoc() const { return parsed.has_value(); }

  /// A warning at the character \p position of the doc string's text.
  ParserDiagnostic warnAt(const char *position, const llvm::Twine &message) {
    // Needs a parsed doc string. Without a source position the character is dropped and the
    // warning lands on the doc string as a whole.
    if (!docStart)
      return session.emitWarning(parsed->location, message);
    return session.emitWarning(toSource(position), message);
  }
  // Requires a non-null `docStart` and a position inside docText. The offset is compared with the
  // bytes left before a pointer is formed: with 10 bytes from `docStart` to the end of the buffer,
  // offset 4 gives docStart + 4, while offset 12 gives the buffer's end.
  llvm::SMLoc toSource(const char *position) const {
    size_t offset = position - docText.data();
    return llvm::SMLoc::getFromPointer(
        offset > size_t(bufferEnd - docStart) ? bufferEnd : docStart + offset);
  }

  bool isInPrivateModule() const;
  void warnMissing(bool isPublic, llvm::StringRef name);
  void checkDocSummary();
  void checkDocSentence(const llvm::Twine &label, const char *first,
                        const char *last);
  // Finds the section headers whose tags are keys of `table`, records where each was first seen,
  // and hands each first occurrence to `callback` with its tag and line index. At least one line
  // follows the header at that point. The callback returns a line index that tells the walk how
  // far it has got; an index at or past the last line's end stops the walk.
  template <typename Callback>
  void walkDocSections(SectionTable &table, Callback callback);
  // Checks the entries below the header line `header` against `items`, marks the documented ones
  // there, then reports those left over. The position of a name in `items` is its index in the
  // declaration, so the table must be filled in declaration order. Returns the index of the first
  // line that is not part of the section, which equals the number of lines when the section runs
  // to the end.
  size_t checkSectionEntries(size_t header, const char *tagPosition,
                             llvm::StringRef kind, ItemTable &items,
                             bool isPublic,
                             llvm::ArrayRef<llvm::StringRef> inferred);

  void checkParametersSection(ItemTable &parameters,
                              llvm::ArrayRef<llvm::StringRef> inferred,
                              bool isPublic, mlir::Location loc,
                              const char *missing);
  void checkFunction(LIT::FnOp fn);
  void checkStruct(LIT::StructDeclOp decl);
  void checkAlias(LIT::AliasDeclOp alias);

  ParserSession &session;
  mlir::Operation *op;
  bool diagnoseMissing;
  std::optional<ParsedDocString> parsed;
  // The text that the positions in the item and section tables point into; it is the base for the
  // offsets in toSource.
  llvm::StringRef docText;
  const char *docStart = nullptr;
  const char *bufferStart = nullptr;
  const char *bufferEnd = nullptr;
};

} // namespace

//===----------------------------------------------------------------------===//
// Publicity
//===----------------------------------------------------------------------===//

bool DocChecker::isInPrivateModule() const {
  // The walk starts at the parent, so the operation's own name is not looked at; a module that is
  // itself being checked has to test its name separately. One private module or package at any
  // level is enough. `__init__` is exempt as a module name, but a package gets no such exception.
  for (mlir::Operation *parent = op->getParentOp(); parent;
       parent = parent->getParentOp()) {
    if (auto module = llvm::dyn_cast<LIT::FileModuleOp>(parent))
      if (module.getSymName().starts_with("_") &&
          module.getSymName() != "__init__")
        return true;
    if (auto package = llvm::dyn_cast<LIT::PackageOp>(parent))
      if (package.getSymName().starts_with("_"))
        return true;
  }
  return false;
}

// Accepts null and operations of other kinds, for which it answers false, so callers can pass a
// parent unchecked. A struct nested in anything but a file module is not public, and neither are
// its members, since they ask this function about their parent.
static bool isPublicStruct(mlir::Operation *op) {
  auto decl = llvm::dyn_cast_or_null<LIT::StructDeclOp>(op);
  if (!decl || isPrivateName(decl.getSymName()) ||
      hasDecoratorNamed(decl.getDecorators(), kDocHiddenDecorator))
    return false;
  return llvm::isa_and_nonnull<LIT::FileModuleOp>(decl->getParentOp());
}

static bool isPublicTrait(mlir::Operation *op) {
  auto decl = llvm::dyn_cast_or_null<LIT::TraitDeclOp>(op);
  if (!decl || decl.getDeclName().getValue().starts_with("_"))
    return false;
  return llvm::isa_and_nonnull<LIT::FileModuleOp>(decl->getParentOp());
}

// Callers pass on their finding unconditionally and the filtering happens here. The private-module
// test comes last because it walks all the parents.
void DocChecker::warnMissing(bool isPublic, llvm::StringRef name) {
  if (isPublic && diagnoseMissing && !isInPrivateModule())
    session.emitWarning(op->getLoc(), "public symbol '" + name +
                                          "' is missing a doc string");
}

//===----------------------------------------------------------------------===//
// Sentences
//===----------------------------------------------------------------------===//

static bool isLowerLetter(char c) { return c >= 'a' && c <= 'z'; }

// These four characters are also spelled out in kEndMessage, so a change here has to be made there
// too.
static bool endsSentence(char c) {
  return c == '.' || c == '!' || c == '?' || c == '`';
}

static constexpr llvm::StringLiteral kBeginMessage =
    " should begin with a capital letter or non-alpha character, but this "
    "begins with '";
static constexpr llvm::StringLiteral kEndMessage =
    " should end with a period '.', exclamation mark '!', question mark '?', "
    "or backtick '`', but this ends with '";

// Both findings are placed at the doc string's location, not at the offending character, because
// the summary is not checked through warnAt. An empty summary yields no finding, which also keeps
// front() and back() valid.
void DocChecker::checkDocSummary() {
  llvm::StringRef summary = parsed->summary;
  if (summary.empty())
    return;
  if (isLowerLetter(summary.front()))
    session.emitWarning(parsed->location,
                        "doc string summary" + kBeginMessage +
                            llvm::Twine(summary.front()) + "'");
  if (!endsSentence(summary.back()))
    session.emitWarning(parsed->location, "doc string summary" + kEndMessage +
                                              llvm::Twine(summary.back()) +
                                              "'");
}

// `first` and `last` point at the characters themselves, `last` not one past the end, and may lie
// on different lines. A null pointer skips its half of the rule.
void DocChecker::checkDocSentence(const llvm::Twine &label, const char *first,
                                  const char *last) {
  if (first && isLowerLetter(*first))
    warnAt(first, label + kBeginMessage + llvm::Twine(*first) + "'");
  if (last && !endsSentence(*last))
    warnAt(last, label + kEndMessage + llvm::Twine(*last) + "'");
}

//===----------------------------------------------------------------------===//
// Sections
//===----------------------------------------------------------------------===//

template <typename Callback>
void DocChecker::walkDocSections(SectionTable &table, Callback callback) {
  llvm::ArrayRef<llvm::StringRef> lines = parsed->bodyLines;
  for (size_t index = 0; index < lines.size(); ++index) {
    llvm::StringRef line = lines[index];
    // A header is a line that consists of a tag and its colon: "Args:" qualifies, whereas "Args:
    // the values" does not end in a colon and is passed over as text.
    if (line.empty() || !line.ends_with(":"))
      continue;
    llvm::StringRef tag = line.drop_back();
    // The exact spelling is tried first, so leading blanks are what tells an overindented tag. For
    // "  Args:" the lookup of "  Args" fails, that of "Args" succeeds, and the section is still
    // checked after the warning.
    if (!table.contains(tag)) {
      tag = tag.ltrim(kDocWhitespace);
      if (!table.contains(tag))
        continue;
      warnAt(tag.data(), "section tag '" + tag + "' is overindented");
    }
    const char *&seen = table.find(tag)->second;
    // A repeated section is not handed to the callback, and the first position is kept: with three
    // "Args:" headers, the second and the third both refer back to the first.
    if (seen) {
      ParserDiagnostic duplicate =
          warnAt(tag.data(), "duplicate '" + tag + "' section found in doc string");
      if (docStart)
        duplicate.attachNote(toSource(seen)) << "see previous definition here";
      else
        duplicate.attachNote(llvm::SMLoc()) << "see previous definition here";
      continue;
    }
    // Recorded before the test for an empty section, so a header with nothing below it still
    // counts as present and does not also bring the warning that the section is missing.
    seen = tag.data();
    // The callback may read the line after the header, as checkFunction does with lines[index +
    // 1]; this exit is what makes that access valid.
    if (index + 1 == lines.size()) {
      warnAt(tag.data(), "'" + tag + "' section is empty");
      return;
    }
    index = callback(tag, index);
    if (index >= lines.size())
      return;
  }
}

/// The indentation of a doc-string line; an empty line has none.
static size_t indentationOf(llvm::StringRef line) { return getIndentation(line); }

size_t DocChecker::checkSectionEntries(size_t header, const char *tagPosition,
                                       llvm::StringRef kind, ItemTable &items,
                                       bool isPublic,
                                       llvm::ArrayRef<llvm::StringRef> inferred) {
  llvm::ArrayRef<llvm::StringRef> lines = parsed->bodyLines;
  size_t headerIndent = indentationOf(lines[header]);
  // Per item, the end of its entry in the text, kept for placing the suggested entries below. The
  // index matches the item's position in `items`.
  llvm::SmallVector<const char *, 4> anchors(items.size(), nullptr);
  // Counts every entry seen, unknown and repeated ones included, so it is the entry's position in
  // the doc string and not the number of items documented.
  unsigned count = 0;
  bool orderReported = false;
  size_t index = header + 1;
  // The section is bounded by indentation relative to its own header, so an overindented header
  // needs entries indented deeper still.
  while (index < lines.size() && indentationOf(lines[index]) > headerIndent) {
    llvm::StringRef line = lines[index];
    size_t lineIndent = indentationOf(line);
    // A line without a colon becomes a name as a whole with an empty text, and is then normally
    // reported as unknown.
    auto [rawName, rawText] = line.split(':');
    llvm::StringRef name = rawName.trim(kDocWhitespace);
    llvm::StringRef text = rawText.trim(kDocWhitespace);
    llvm::StringRef last = line;
    bool moreLines = false;
    // Lines indented deeper than the entry belong to its description, even if they contain a
    // colon. The loop leaves `index` at the next entry, which is why the `continue` statements
    // below do not advance it.
    for (++index;
         index < lines.size() && indentationOf(lines[index]) > lineIndent;
         ++index) {
      last = lines[index];
      moreLines = true;
    }
    // An entry such as ": text" has an empty name, so the warning points at the first character
    // after the indentation instead.
    const char *namePosition = name.empty() ? line.data() + lineIndent
                                            : name.data();
    auto item = items.find(name);
    if (item == items.end()) {
      warnAt(namePosition, "unknown " + kind + " '" + name + "' in doc string");
      ++count;
      continue;
    }
    size_t itemIndex = item - items.begin();
    if (item->second) {
      warnAt(namePosition,
             "duplicate " + kind + " '" + name + "' in doc string");
      item->second = namePosition;
      ++count;
      continue;
    }
    item->second = namePosition;
    // Only the first misplaced entry is reported, since one shift usually displaces all that
    // follow. For arguments a, b and the entries a, z, b, the unknown z takes index 1, so b is
    // expected at 1 but found at 2.
    if (!orderReported) {
      size_t expected = itemIndex;
      // Inferred parameters may be left out, so those before this one that have not been
      // documented so far do not count. With T inferred and then n, m, documenting just n and m
      // gives n index 1 - 1 = 0 and m index 2 - 1 = 1, which match the counts.
      for (size_t before = 0; before < itemIndex; ++before)
        if (llvm::is_contained(inferred, items.begin()[before].first) &&
            !items.begin()[before].second)
          --expected;
      if (expected != count) {
        warnAt(namePosition, "'" + name + "' is defined at index " +
                                 llvm::Twine(expected) +
                                 ", but specified in doc string at index " +
                                 llvm::Twine(count));
        orderReported = true;
      }
    }
    // A description may start on the line below the name, so an empty text alone is no finding.
    // Past this test an empty text implies that another line follows, and so line.end() below
    // still points at a character of the text.
    if (text.empty() && !moreLines) {
      warnAt(namePosition, "'" + name + "' does not have a description");
      anchors[itemIndex] = line.end();
    } else {
      if (isPublic) {
        // A text that starts on the next line begins, for the sentence
        // rule, with the line break before it.
        const char *first = text.empty() ? line.end() : text.data();
        checkDocSentence("'" + name + "' description", first,
                         last.empty() ? nullptr : last.end() - 1);
      }
      anchors[itemIndex] = last.end();
    }
    ++count;
  }

  // The header's source line in front of its tag: the indentation a
  // suggested entry takes.
  std::string prefix;
  if (docStart) {
    const char *tagSource = toSource(tagPosition).getPointer();
    const char *lineStart = tagSource;
    while (lineStart > bufferStart && lineStart[-1] != '\n')
      --lineStart;
    prefix.assign(lineStart, tagSource);
  }
  // The insertion point starts behind the header and moves along as documented items are met in
  // declaration order. If a and c are documented but b is not, b is suggested right after a's
  // entry; if a is missing, it goes directly below the header.
  const char *anchor = lines[header].end();
  for (auto [itemIndex, entry] : llvm::enumerate(items)) {
    if (entry.second) {
      if (anchors[itemIndex])
        anchor = anchors[itemIndex];
      continue;
    }
    // Leaving out an inferred parameter is allowed and brings neither a warning nor a suggested
    // entry.
    if (llvm::is_contained(inferred, entry.first))
      continue;
    ParserDiagnostic diagnostic = warnAt(
        tagPosition, kind + " '" + entry.first + "' is not documented");
    if (docStart)
      diagnostic.addFixIt(FixIt::createTextInsertion(
          toSource(anchor),
          "\n" + prefix + "    " + entry.first + ":"));
  }
  return index;
}

//===----------------------------------------------------------------------===//
// Items of a declaration
//===----------------------------------------------------------------------===//

static void addParameterName(llvm::StringRef name, PassingKind kind,
                             ItemTable &items,
                             llvm::SmallVectorImpl<llvm::StringRef> &inferred) {
  // Each name added to `inferred` is also in `items`. The callers rely on this when they compare
  // the two sizes to learn whether a parameter is left that has to be documented.
  if (kind == PassingKind::implicit ||
      name != getDisplayName(name, /*lastComponent=*/true))
    return;
  items.insert({name, nullptr});
  if (kind == PassingKind::inferred)
    inferred.push_back(name);
}

/// The plain names of a parameter list: implicit parameters and names that
/// are no plain identifier (dotted or made unique with a backquote) are
/// left out; inferred ones are listed in \p inferred as well.
static void collectParameterNames(PogListAttr pogs, ItemTable &items,
                                  llvm::SmallVectorImpl<llvm::StringRef> &inferred) {
  if (!pogs)
    return;
  for (PogMetadataAttr pog : pogs.getPogs())
    addParameterName(pog.getName().getValue(), pog.getPassingKind(), items,
                     inferred);
}

static FuncType getFunctionType(LIT::FnOp fn) {
  auto generator = llvm::dyn_cast_or_null<GeneratorType>(fn.getFuncTypeGenerator());
  return generator ? llvm::dyn_cast_or_null<FuncType>(generator.getResultType())
                   : FuncType();
}

/// The names of the arguments a caller passes: no receiver, no result or
/// error slot.
static void collectArgumentNames(LIT::FnOp fn, ItemTable &items) {
  FuncType function = getFunctionType(fn);
  if (!function)
    return;
  llvm::ArrayRef<uint32_t> conventions = function.getArgConventions();
  // The first input is skipped as the receiver only for a non-static member of a struct or trait
  // that does not initialize self; for an initializer, the convention code alone decides.
  bool hasReceiver =
      llvm::isa_and_nonnull<LIT::StructDeclOp, LIT::TraitDeclOp>(
          fn->getParentOp()) &&
      !fn.getIsStatic() &&
      !(fn.getSpecialFnInfo().flags & LIT::InitializesSelf);
  for (auto [index, input] : llvm::enumerate(function.getInputs())) {
    uint32_t code = index < conventions.size() ? conventions[index] : 0;
    if (code == 8 || code == 9 || (hasReceiver && index == 0))
      continue;
    mlir::StringAttr name = function.getArgName(index);
    items.insert({name ? name.getValue() : llvm::StringRef(), nullptr});
  }
}

static bool functionHasResults(LIT::FnOp fn) {
  mlir::Type result = fn.getResultType();
  // Sugar is stripped before the test, so a never type behind sugar is recognised too and such a
  // function counts as having no results.
  return result && !isNoneType(result) &&
         !llvm::isa<NeverType>(stripSugarFromParamType(result, false));
}

//===----------------------------------------------------------------------===//
// The kinds of declarations
//===----------------------------------------------------------------------===//

void DocChecker::checkFunction(LIT::FnOp fn) {
  // A function without a source name is handled under the empty name.
  llvm::StringRef name = fn.getSourceName().value_or("");
  bool isPublic = false;
  if (!isPrivateName(name) &&
      !hasDecoratorNamed(fn.getDecorators(), kDocHiddenDecorator) &&
      !fn.getNoDocRequired()) {
    mlir::Operation *parent = fn->getParentOp();
    if (llvm::isa_and_nonnull<LIT::FileModuleOp>(parent))
      isPublic = true;
    else if (llvm::isa_and_nonnull<LIT::StructDeclOp>(parent))
      isPublic = isPublicStruct(parent) && fn->getLoc() != parent->getLoc();
    else if (llvm::isa_and_nonnull<LIT::TraitDeclOp>(parent))
      isPublic = isPublicTrait(parent) && fn->getLoc() != parent->getLoc();
  }
  if (!hasDoc())
    return warnMissing(isPublic, name);
  if (isPublic)
    checkDocSummary();

  ItemTable arguments, parameters;
  llvm::SmallVector<llvm::StringRef, 2> inferred;
  collectArgumentNames(fn, arguments);
  if (auto generator =
          llvm::dyn_cast_or_null<GeneratorType>(fn.getFuncTypeGenerator()))
    collectParameterNames(generator.getPogList(), parameters, inferred);
  bool hasResults = functionHasResults(fn);
  FuncType function = getFunctionType(fn);
  bool throws = function && function.hasFlag(FuncTypeFlags::Throws);

  // The table fixes which tags are recognised, not their order: sections may appear in any
  // sequence without a warning.
  SectionTable sections;
  for (llvm::StringRef tag :
       {"Constraints", "Args", "Parameters", "Returns", "Raises"})
    sections.insert({tag, nullptr});
  walkDocSections(sections, [&](llvm::StringRef tag, size_t index) -> size_t {
    if (tag == "Args")
      return checkSectionEntries(index, tag.data(), "argument", arguments,
                                 isPublic, {});
    if (tag == "Parameters")
      return checkSectionEntries(index, tag.data(), "parameter", parameters,
                                 isPublic, inferred);
    // A section that contradicts the signature is reported for private functions as well; the
    // sentence rule below is kept for public ones.
    if (tag == "Returns" && !hasResults)
      warnAt(tag.data(),
             "unexpected 'Returns' in doc string for function with no results");
    if (tag == "Raises" && !throws)
      warnAt(tag.data(), "unexpected 'Raises' in doc string for function that "
                         "does not throw");
    if (isPublic) {
      llvm::ArrayRef<llvm::StringRef> lines = parsed->bodyLines;
      llvm::StringRef next = lines[index + 1].ltrim(kDocWhitespace);
      llvm::StringRef lastLine = lines.back().rtrim(kDocWhitespace);
      checkDocSentence("section body", next.empty() ? nullptr : next.data(),
                       lastLine.empty() ? nullptr : lastLine.end() - 1);
    }
    // The header's own index is returned, so the walk goes on with the first body line and finds
    // any header that follows the free text.
    return index;
  });

  if (!isPublic || !diagnoseMissing || isInPrivateModule())
    return;
  mlir::Location loc = fn->getLoc();
  // A null lookup means the walk met no such header, so these tests must come after it. The sizes
  // tell whether anything needs documenting: two parameters that are both inferred give 2 > 2 and
  // stay silent, a third ordinary one gives 3 > 2 and warns.
  if (parameters.size() > inferred.size() && !sections.lookup("Parameters"))
    session.emitWarning(
        loc, "function takes parameters, but has no 'Parameters' in doc string");
  if (!sections.lookup("Args") && !arguments.empty())
    session.emitWarning(
        loc, "function takes arguments, but has no 'Args' in doc string");
  // An initializer is not asked for a 'Returns' section, whatever its result type.
  if (!sections.lookup("Returns") && hasResults &&
      !(fn.getSpecialFnInfo().flags & LIT::InitializesSelf))
    session.emitWarning(
        loc, "function has results, but has no 'Returns' in doc string");
  if (!sections.lookup("Raises") && throws)
    session.emitWarning(
        loc, "function can throw errors, but has no 'Raises' in doc string");
}

/// The 'Parameters' section of a declaration that documents nothing else,
/// checked against `parameters`; `missing` is the warning when a public
/// declaration with parameters to document leaves it out.
void DocChecker::checkParametersSection(ItemTable &parameters,
                                        llvm::ArrayRef<llvm::StringRef> inferred,
                                        bool isPublic, mlir::Location loc,
                                        const char *missing) {
  SectionTable sections;
  sections.insert({"Parameters", nullptr});
  walkDocSections(sections, [&](llvm::StringRef tag, size_t index) {
    return checkSectionEntries(index, tag.data(), "parameter", parameters,
                               isPublic, inferred);
  });
  // An empty but present section passes this test, since its header has been recorded.
  if (isPublic && diagnoseMissing && !isInPrivateModule() &&
      parameters.size() > inferred.size() && !sections.lookup("Parameters"))
    session.emitWarning(loc, missing);
}

void DocChecker::checkStruct(LIT::StructDeclOp decl) {
  bool isPublic = isPublicStruct(decl);
  if (!hasDoc())
    return warnMissing(isPublic, decl.getSymName());
  if (isPublic)
    checkDocSummary();
  ItemTable parameters;
  llvm::SmallVector<llvm::StringRef, 2> inferred;
  auto signature =
      llvm::dyn_cast_or_null<LIT::TypeSignatureType>(decl.getSignature());
  PogListAttr pogs = signature ? signature.getParamListAttrs() : PogListAttr();
  for (auto [index, param] : llvm::enumerate(decl.getParams().getValue())) {
    // The signature may be absent or its list shorter than the declaration's parameters. A
    // parameter without an entry is taken as pos_or_kw, so it is treated as neither implicit nor
    // inferred.
    bool listed = pogs && index < pogs.getPogs().size();
    PassingKind kind =
        listed ? pogs.getPassingKindAt(index) : PassingKind::pos_or_kw;
    // The declaration's own name carries the mark of its nesting depth; the
    // signature's list holds the name as written.
    mlir::StringAttr name =
        listed ? pogs.getPogs()[index].getName() : param.getName();
    addParameterName(name.getValue(), kind, parameters, inferred);
  }
  checkParametersSection(
      parameters, inferred, isPublic, decl->getLoc(),
      "struct takes parameters, but has no 'Parameters' in doc string");
}

void DocChecker::checkAlias(LIT::AliasDeclOp alias) {
  llvm::StringRef name = alias.getNameAttr().getValue();
  bool isPublic = false;
  if (!name.starts_with("_") && !alias.getHasDocHiddenDecorator()) {
    mlir::Operation *parent = alias->getParentOp();
    // Unlike functions, a value declared in a trait is not public here, so neither its summary nor
    // a missing doc string is reported.
    isPublic = llvm::isa_and_nonnull<LIT::FileModuleOp>(parent) ||
               (llvm::isa_and_nonnull<LIT::StructDeclOp>(parent) &&
                isPublicStruct(parent));
  }
  if (!hasDoc())
    return warnMissing(isPublic, name);
  if (isPublic)
    checkDocSummary();
  // Parameters are taken from the type of the value. If that is no generator, or it has no
  // parameter to document, the function ends before the sections are walked, and a 'Parameters'
  // section is then left unchecked.
  auto generator = llvm::dyn_cast_or_null<GeneratorAttr>(alias.getValueAttr());
  auto type = generator ? llvm::dyn_cast<GeneratorType>(generator.getType())
                        : GeneratorType();
  if (!type)
    return;
  ItemTable parameters;
  llvm::SmallVector<llvm::StringRef, 2> inferred;
  collectParameterNames(type.getPogList(), parameters, inferred);
  if (parameters.empty())
    return;
  checkParametersSection(parameters, inferred, isPublic, alias->getLoc(),
                         "comptime value has parameters, but has no "
                         "'Parameters' in doc string");
}

// An operation of a kind not named here passes without a finding.
void DocChecker::check() {
  if (auto fn = llvm::dyn_cast<LIT::FnOp>(op))
    return checkFunction(fn);
  if (auto decl = llvm::dyn_cast<LIT::StructDeclOp>(op))
    return checkStruct(decl);
  if (auto field = llvm::dyn_cast<LIT::StructFieldOp>(op)) {
    bool isPublic = !field.getName().starts_with("_") &&
                    !field.getIsDocHidden() &&
                    isPublicStruct(field->getParentOp());
    if (!hasDoc())
      return warnMissing(isPublic, field.getName());
    if (isPublic)
      checkDocSummary();
    return;
  }
  if (auto trait = llvm::dyn_cast<LIT::TraitDeclOp>(op)) {
    bool isPublic = isPublicTrait(trait);
    if (!hasDoc())
      return warnMissing(isPublic, trait.getSymName());
    if (isPublic)
      checkDocSummary();
    return;
  }
  if (auto alias = llvm::dyn_cast<LIT::AliasDeclOp>(op))
    return checkAlias(alias);
  if (auto module = llvm::dyn_cast<LIT::FileModuleOp>(op)) {
    llvm::StringRef name = module.getSymName();
    // The module's own name is tested here because isInPrivateModule starts at the parent. A
    // private module is left out entirely, even if it has a doc string, whereas the doc strings of
    // declarations inside it are still checked.
    if ((name.starts_with("_") && name != "__init__") || isInPrivateModule())
      return;
    if (hasDoc())
      return checkDocSummary();
    // warnMissing is not used because the wording differs, so the strictness test is repeated
    // here; the tests for a private name and private parents have been made above.
    if (diagnoseMissing)
      session.emitWarning(module->getLoc(), "public module '" + name +
                                                "' is missing a doc string");
  }
}

void docgen::checkDocString(DeclNode &node) {
  mlir::Operation *op = node.getOp();
  // Invalid nodes and unregistered operations are skipped before anything is read from them.
  if (node.isInvalid() || !op || !op->isRegistered())
    return;
  // Without a doc string the only finding is a missing one, which is
  // reported only on request: most declarations of a program have none, and
  // finding whether each is public reads its parents and decorators.
  ParserSession &session = node.getSession();
  auto decl = llvm::dyn_cast<LIT::ASTDeclInterface>(op);
  if (!session.getStrictDocStrings() && (!decl || !decl.getDocStringAttr()))
    return;
  DocChecker(session, op).check();
}
