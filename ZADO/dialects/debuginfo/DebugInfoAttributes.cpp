//===- DebugInfoAttributes.cpp - Attributes of debuginfo ------------------===//
//
// Registration and textual forms of the scope, source-name, variable and
// call-location attributes. The struct bodies of subprograms and variables
// are written here rather than by generated code because their printers
// leave out the flag bits that have no name (which stored files may carry),
// a condition a generated printer cannot express.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h"
#include "ZADO/support/ir/TrailingType.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/TypeSwitch.h"

using namespace mlir;
using namespace V::DebugInfo;

#include "ZADO/dialects/debuginfo/DebugInfoAttrInterfaces.cpp.inc"

#define GET_ATTRDEF_CLASSES
#include "ZADO/dialects/debuginfo/DebugInfoAttributes.cpp.inc"

// Registers the debuginfo attributes and holds the hand-written parts of the scope, file,
// variable, subprogram and source-name classes. The two struct parsers share one entry reader:
// they set up local variables, hand over a table of entries that write into them, and build the
// attribute from the results. The matching printers leave out null and zero optional values, which
// the parsers bring back as defaults. Source names are linked through their parents, and their
// text is built by recursion from the outermost parent inward.
void DebugInfoDialect::registerAttributes() {
  addAttributes<
#define GET_ATTRDEF_LIST
#include "ZADO/dialects/debuginfo/DebugInfoAttributes.cpp.inc"
      >();
}

//===----------------------------------------------------------------------===//
// Scope classes
//===----------------------------------------------------------------------===//

bool DIScopeAttr::classof(Attribute attr) {
  // The isa test needs a non-null attribute, which is why the converting constructor checks for
  // null before it calls this. A new kind of scope has to be added to this list, or casts to
  // DIScopeAttr will reject it.
  return llvm::isa<DICompileUnitAttr, DIFileAttr, DILexicalBlockAttr,
                   DISubprogramAttr>(attr);
}

// Accepts a strict subset of the DIScopeAttr kinds. Files and compile units are left out, so a
// cast to DILocalScopeAttr fails for them; a local variable therefore cannot be parsed with a file
// as its scope.
bool DILocalScopeAttr::classof(Attribute attr) {
  return llvm::isa<DILexicalBlockAttr, DISubprogramAttr>(attr);
}

//===----------------------------------------------------------------------===//
// Struct bodies
//===----------------------------------------------------------------------===//

namespace {
/// One `key = value` entry of a struct body.
struct StructEntry {
  StringRef key;
  // Used only in the error text when the value fails to parse; it does not choose the parser.
  StringRef cppType;
  bool required;
  // Reads the value after the equals sign and stores it in a variable of the caller, so the entry
  // itself never holds the result.
  std::function<ParseResult()> parseValue;
  // Set once the key has been met. It serves both the duplicate check and the final check for
  // required entries.
  bool seen = false;
};
} // namespace

/// Reads `key = value, ...` in any order, each key at most once, until no
/// comma follows; reports a missing required entry in declaration order.
static ParseResult parseStructEntries(AsmParser &parser, StringRef defName,
                                      MutableArrayRef<StructEntry> entries) {
  // The body runs before any comma is looked for, so at least one entry must be present, and a
  // comma must be followed by another key.
  do {
    StringRef key;
    if (parser.parseKeyword(&key)) {
      parser.emitError(parser.getCurrentLocation(),
                       "expected a parameter name in struct");
      return failure();
    }
    if (parser.parseEqual())
      return failure();
    // Entries already seen do not match, so a repeated key ends up in the same error as an unknown
    // one. With line = 3, line = 4 the first use marks the entry, and the second finds nothing and
    // fails.
    auto it = llvm::find_if(entries, [&](const StructEntry &entry) {
      return entry.key == key && !entry.seen;
    });
    if (it == entries.end()) {
      parser.emitError(parser.getCurrentLocation(),
                       "duplicate or unknown struct parameter name: ")
          << key;
      return failure();
    }
    it->seen = true;
    if (failed(it->parseValue())) {
      parser.emitError(parser.getCurrentLocation(), "failed to parse ")
          << defName << " parameter '" << it->key << "' which is to be a `"
          << it->cppType << "`";
      return failure();
    }
  } while (succeeded(parser.parseOptionalComma()));
  // This check can only run after the whole list has been read, because keys may come in any
  // order. Optional entries that were not met leave the caller's variable untouched, so callers
  // must initialise those variables to null or zero.
  for (const StructEntry &entry : entries)
    if (entry.required && !entry.seen) {
      parser.emitError(parser.getCurrentLocation(),
                       "struct is missing required parameter: ")
          << entry.key;
      return failure();
    }
  return success();
}

/// Parses a value with its field parser into \p out.
template <typename T>
static std::function<ParseResult()> fieldInto(AsmParser &parser, T &out) {
  // Both the parser and the target are captured by reference. The returned function must therefore
  // run while they are alive, which holds for the parse methods below because they use their entry
  // tables before returning. The target is written only on success.
  return [&parser, &out]() -> ParseResult {
    FailureOr<T> value = FieldParser<T>::parse(parser);
    if (failed(value))
      return failure();
    out = *value;
    return success();
  };
}

//===----------------------------------------------------------------------===//
// file
//===----------------------------------------------------------------------===//

DIFileAttr DIFileAttr::getFromStrings(MLIRContext *context, StringRef name,
                                      StringRef directory) {
  // Both strings become uniqued attributes, so two calls with the same name and directory in one
  // context give the same file attribute, and scopes built on it compare equal by pointer.
  return get(context, StringAttr::get(context, name),
             StringAttr::get(context, directory));
}

//===----------------------------------------------------------------------===//
// local_variable
//===----------------------------------------------------------------------===//

Attribute DILocalVariableAttr::parse(AsmParser &parser, Type type) {
  // The variable's type is not a struct entry. It comes from the type given along with the
  // attribute, and a null result from the check ends parsing before the opening bracket is read.
  auto diType =
      checkTrailingType<DIType>(parser, parser.getCurrentLocation(), type);
  if (!diType)
    return {};
  if (parser.parseLess())
    return {};
  DILocalScopeAttr scope;
  StringAttr name;
  DIFileAttr file;
  // Zero stands for an entry that was not written. The printer skips zero values, so leaving out
  // line and writing line = 0 give the same attribute.
  unsigned line = 0, arg = 0, alignInBits = 0;
  DIFlags flags{};
  // The scope goes through parseAttribute because it can be a block or a subprogram, and the full
  // attribute text says which. The file has one fixed class, so its field parser can read the
  // short form without the dialect prefix that print writes.
  StructEntry entries[] = {
      {"scope", "DILocalScopeAttr", true,
       [&]() -> ParseResult { return parser.parseAttribute(scope); }},
      {"name", "StringAttr", true, fieldInto(parser, name)},
      {"file", "DIFileAttr", false, fieldInto(parser, file)},
      {"line", "unsigned", false, fieldInto(parser, line)},
      {"arg", "unsigned", false, fieldInto(parser, arg)},
      {"alignInBits", "unsigned", false, fieldInto(parser, alignInBits)},
      {"flags", "DIFlags", false, [&]() -> ParseResult {
         FailureOr<DIFlags> value = FieldParser<DIFlags>::parse(parser);
         if (failed(value))
           return failure();
         flags = *value;
         return success();
       }}};
  if (parseStructEntries(parser, "DebugInfo_DILocalVariableAttr", entries) ||
      parser.parseGreater())
    return {};
  return get(parser.getContext(), scope, name, file, line, arg, alignInBits,
             diType, flags);
}

// Scope and name are written unconditionally, matching the two entries the parser requires. The
// type is not written here, since it does not belong to the struct body.
void DILocalVariableAttr::print(AsmPrinter &printer) const {
  printer << "<scope = ";
  printer.printAttribute(getScope());
  printer << ", name = ";
  printer.printAttribute(getName());
  if (getFile()) {
    printer << ", file = ";
    printer.printStrippedAttrOrType(getFile());
  }
  if (getLine())
    printer << ", line = " << getLine();
  if (getArg())
    printer << ", arg = " << getArg();
  if (getAlignInBits())
    printer << ", alignInBits = " << getAlignInBits();
  // The mask keeps the bits 1 and 64. A value of 0x43 is printed as 0x41, and a value of 2 becomes
  // zero, so the flags entry is left out altogether. A newly named flag needs its bit added here,
  // or it will not be printed.
  auto namedFlags =
      static_cast<DIFlags>(static_cast<uint32_t>(getFlags()) & 0x41u);
  if (namedFlags != DIFlags{})
    printer << ", flags = " << namedFlags;
  printer << '>';
}

//===----------------------------------------------------------------------===//
// subprogram
//===----------------------------------------------------------------------===//

Attribute DISubprogramAttr::parse(AsmParser &parser, Type type) {
  // As with local variables, the type comes from outside the struct body, and it must be a
  // subroutine type.
  auto subroutine = checkTrailingType<DISubroutineType>(
      parser, parser.getCurrentLocation(), type);
  if (!subroutine)
    return {};
  if (parser.parseLess())
    return {};
  DICompileUnitAttr compileUnit;
  DIScopeAttr scope;
  SourceNameAttr sourceName;
  StringAttr linkageName;
  DIFileAttr file;
  unsigned line = 0, scopeLine = 0;
  SubprogramFlags flags{};
  // Only the source name is required. Compile unit, scope, linkage name and file stay null when
  // absent, and the numbers and flags stay zero. The scope is again parsed as a full attribute
  // because it may be any of the four scope kinds.
  StructEntry entries[] = {
      {"compileUnit", "DICompileUnitAttr", false,
       fieldInto(parser, compileUnit)},
      {"scope", "DIScopeAttr", false,
       [&]() -> ParseResult { return parser.parseAttribute(scope); }},
      {"sourceName", "SourceNameAttr", true,
       fieldInto(parser, sourceName)},
      {"linkageName", "StringAttr", false,
       fieldInto(parser, linkageName)},
      {"file", "DIFileAttr", false, fieldInto(parser, file)},
      {"line", "unsigned", false, fieldInto(parser, line)},
      {"scopeLine", "unsigned", false, fieldInto(parser, scopeLine)},
      {"subprogramFlags", "SubprogramFlags", false,
       fieldInto(parser, flags)}};
  if (parseStructEntries(parser, "DebugInfo_DISubprogramAttr", entries) ||
      parser.parseGreater())
    return {};
  return get(parser.getContext(), compileUnit, scope, sourceName, linkageName,
             file, line, scopeLine, flags, subroutine);
}

void DISubprogramAttr::print(AsmPrinter &printer) const {
  printer << '<';
  bool first = true;
  auto entry = [&](StringRef key) -> AsmPrinter & {
    if (!first)
      printer << ", ";
    first = false;
    return printer << key << " = ";
  };
  if (getCompileUnit()) {
    entry("compileUnit");
    printer.printStrippedAttrOrType(getCompileUnit());
  }
  if (getScope())
    entry("scope").printAttribute(getScope());
  // Printed without a condition, so the body is never empty and meets the parser's need for at
  // least one entry.
  entry("sourceName");
  printer.printStrippedAttrOrType(getSourceName());
  if (getLinkageName())
    entry("linkageName").printAttribute(getLinkageName());
  if (getFile()) {
    entry("file");
    printer.printStrippedAttrOrType(getFile());
  }
  if (getLine())
    entry("line") << getLine();
  if (getScopeLine())
    entry("scopeLine") << getScopeLine();
  // Bits without a name (1024) have no text; they are left out.
  auto namedFlags = static_cast<SubprogramFlags>(
      static_cast<uint32_t>(getSubprogramFlags()) & 0xBFFu);
  // Tested after masking, not before. Flags of 1032 are printed as 8, while 1024 alone masks to
  // zero and produces no entry, instead of a key with no value behind it.
  if (namedFlags != SubprogramFlags{})
    entry("subprogramFlags") << namedFlags;
  printer << '>';
}

DISubprogramAttr DISubprogramAttr::getWithNames(DISubprogramAttr subprogram,
                                                SourceNameAttr sourceName,
                                                StringAttr linkageName,
                                                DISubroutineType type) {
  // A null type keeps the old one, but the two names are taken as given: passing a null linkage
  // name removes it. The result is a new attribute, and holders of the old subprogram keep it
  // until they are rewritten, as renameFunctionSubprogram does.
  return get(subprogram.getContext(), subprogram.getCompileUnit(),
             subprogram.getScope(), sourceName, linkageName,
             subprogram.getFile(), subprogram.getLine(),
             subprogram.getScopeLine(), subprogram.getSubprogramFlags(),
             type ? type : subprogram.getType());
}

//===----------------------------------------------------------------------===//
// source_name
//===----------------------------------------------------------------------===//

SourceNameAttr SourceNameAttr::getWithoutLists(StringAttr name,
                                               SourceNameKind kind,
                                               SourceNameAttr parent) {
  // With the lists empty, the qualified text consists of the parent's text, the kind word if there
  // is one, and the name.
  return get(name, {}, {}, {}, parent, kind, {});
}

SourceNameAttr SourceNameAttr::getNested(StringRef name,
                                         SourceNameAttr parent) {
  // The context is taken from the parent, so the parent must not be null here, unlike in a name
  // built without one.
  MLIRContext *context = parent.getContext();
  return get(context, StringAttr::get(context, name), {}, {}, {}, parent,
             SourceNameKind::unknown, {});
}

/// Writes a name component, in backquotes unless it is made of ASCII letters,
/// digits and underscores only.
static void printNameComponent(raw_ostream &os, StringRef text) {
  // An empty text counts as plain and prints nothing, not a pair of backquotes. A name such as
  // run_2 is printed bare, while a.b is quoted because of the dot.
  bool plain = llvm::all_of(
      text, [](char c) { return llvm::isAlnum(c) || c == '_'; });
  if (plain)
    os << text;
  else
    os << '`' << text << '`';
}

// Prints parents first, then this name and its lists. A name run under the parent pkg, with two
// argument types Int, gives pkg::run(Int,Int). List elements are printed by this same method, so
// they carry their own parents and lists.
void SourceNameAttr::printQualifiedName(raw_ostream &os) const {
  if (getParent()) {
    getParent().printQualifiedName(os);
    os << "::";
  }
  // The kind word comes after the parent's separator, directly before the name, and an unknown
  // kind prints no word at all.
  if (getKind() != SourceNameKind::unknown)
    os << stringifySourceNameKind(getKind()) << ' ';
  printNameComponent(os, getName().getValue());
  auto printNames = [&](ArrayRef<SourceNameAttr> names) {
    llvm::interleave(
        names, os, [&](SourceNameAttr name) { name.printQualifiedName(os); },
        ",");
  };
  // Each list has its own brackets and is skipped when empty, so the bracket style shows which
  // list is meant even when others are absent.
  if (!getParamTypes().empty()) {
    os << '[';
    printNames(getParamTypes());
    os << ']';
  }
  if (!getArgTypes().empty()) {
    os << '(';
    printNames(getArgTypes());
    os << ')';
  }
  if (!getParamValues().empty()) {
    // Parameter values are plain strings, not source names, so they are printed as single
    // components and quoted under the same rule as names.
    os << '<';
    llvm::interleave(
        getParamValues(), os,
        [&](StringAttr value) { printNameComponent(os, value.getValue()); },
        ",");
    os << '>';
  }
  if (!getDecorators().empty()) {
    os << " @[";
    printNames(getDecorators());
    os << ']';
  }
}

StringAttr SourceNameAttr::getQualifiedName() const {
  // The text is rebuilt on each call. Since the result is a uniqued string attribute, equal
  // qualified names in one context can be compared by pointer.
  std::string text;
  llvm::raw_string_ostream os(text);
  printQualifiedName(os);
  return StringAttr::get(getContext(), text);
}
