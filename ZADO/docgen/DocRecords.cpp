//===- DocRecords.cpp - The declaration walk and the records' JSON --------===//
//
// Each record keeps what belongs to its declaration (name, signature pieces,
// doc-string texts); a container's JSON writer collects its members from the
// front end's member table when it runs. Parameters, arguments and their
// lines come from the front end's signature text, the same the compiler's
// notes show, so that documentation and diagnostics spell a declaration
// alike.
//
//===----------------------------------------------------------------------===//

#include "ZADO/docgen/DocRecords.h"
#include "ZADO/docgen/DocSession.h"
#include "ZADO/docgen/DocStrings.h"

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITSpecialFns.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADODataOps.h"
#include "ZADO/dialects/zado/ZADOSignature.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOSymbolQueries.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/overloads/TraitBinding.h"
#include "ZADO/frontend/printing/SignatureText.h"
#include "ZADO/frontend/printing/SourcePrinter.h"
#include "ZADO/frontend/types/TypeClassification.h"

#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/raw_ostream.h"

#include <algorithm>
#include <optional>

using namespace V;
using namespace V::ZADO;
using namespace V::ZADO::docgen;
namespace LIT = V::ZADO::LIT;
namespace json = llvm::json;

// Turns resolved declaration nodes into documentation records, and records into JSON, signature
// lines and doc text. buildDocRecord picks a record class from the node's operation or bound
// value, and the constructor reads the signature, the decorators and the doc string. Writing a
// container to JSON goes through collectMembers, which calls buildDocRecord again for the members,
// so the declaration tree is walked while the document is being written. A name bound to an
// argument or a parameter is documented by building the record of the function or struct that
// lists it and copying one item out. Records hold node pointers and string views, so the session's
// declarations must outlive them.
DocRecord::~DocRecord() = default;

// A record that does not override this, such as VariableDoc, has empty doc text.
std::string DocRecord::getDocText() const { return {}; }

// The enumerator's number is the index into the table, so the names must stay in the order of
// DocKind's enumerators. A new kind needs its name at the matching position, or the "kind" members
// of the document shift.
llvm::StringRef docgen::getDocKindName(DocKind kind) {
  static constexpr llvm::StringLiteral names[] = {
      "alias", "argument", "function", "module", "package",
      "parameter", "struct", "field", "trait", "variable"};
  return names[static_cast<uint32_t>(kind)];
}

//===----------------------------------------------------------------------===//
// Names, deprecation, stability, doc strings, visibility
//===----------------------------------------------------------------------===//

/// \p text as a JSON string; text that is not UTF-8 (a doc string written
/// in another encoding) is repaired rather than rejected.
static json::Value jsonText(llvm::StringRef text) {
  // json::Value requires UTF-8 and asserts on other bytes, so the test has to come before the
  // conversion. Valid text is copied unchanged; fixUTF8 puts replacement characters where the
  // bytes are malformed.
  if (json::isUTF8(text))
    return text.str();
  return json::fixUTF8(text);
}

// The full path of the decorator, compared as a whole by hasDecoratorNamed for functions and
// structs. Aliases and fields answer the same question through a flag on their operation.
static constexpr llvm::StringLiteral kDocHiddenDecorator =
    "std::documentation::documentation::doc_hidden";

// Tries the concrete operation kinds first and the general declaration interface last. A null
// operation or an unnamed one gives an empty name, which callers treat as no name. The result is a
// view of text that the operation's attributes own, not a copy.
static llvm::StringRef getOpDeclName(mlir::Operation *op) {
  if (!op)
    return {};
  // A struct without a symbol name does not return here; it goes on to the interface lookup at the
  // end.
  if (llvm::isa<LIT::StructDeclOp>(op))
    if (mlir::StringAttr name = mlir::SymbolTable::getSymbolName(op))
      return name.getValue();
  if (auto fn = llvm::dyn_cast<LIT::FnOp>(op))
    return fn.getSourceName().value_or("");
  if (auto alias = llvm::dyn_cast<LIT::AliasDeclOp>(op))
    return getDisplayName(alias.getParamDecl().getName().getValue(),
                          /*lastComponent=*/true);
  if (auto field = llvm::dyn_cast<LIT::StructFieldOp>(op))
    return field.getName();
  if (auto var = llvm::dyn_cast<LIT::VarDeclOp>(op))
    return var.getName();
  if (auto decl = llvm::dyn_cast<LIT::ASTDeclInterface>(op))
    if (mlir::StringAttr name = decl.getDeclName())
      return name.getValue();
  return {};
}

/// The function-type generator of a function, or of a name bound to a
/// function value or (with \p session) bounded by a function type's closure
/// trait; null for anything else.
static FuncTypeGeneratorType
getFunctionTypeOfDecl(DeclNode *node, ParserSession *session = nullptr) {
  if (!node)
    return {};
  if (auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(node->getOp()))
    return fn.getFuncTypeGenerator();
  // A node with an operation other than a function stops here, even if it also carries a value.
  // The value is consulted just for nodes without an operation.
  if (node->getOp())
    return {};
  auto value = llvm::dyn_cast_or_null<mlir::TypedAttr>(node->getValue());
  if (!value)
    return {};
  // A value whose type is itself a function generator needs no session. The closure trait lookup
  // does, so getDocName, which passes none, sees direct function types alone, while buildDocRecord
  // passes its parser and sees both.
  if (auto generator = llvm::dyn_cast<FuncTypeGeneratorType>(value.getType()))
    return generator;
  return session ? getClosureTraitSignature(*session, value.getType(),
                                            /*withOwnParams=*/true)
                 : FuncTypeGeneratorType();
}

/// The declaration whose member table lists \p node: its parent, or, for a
/// name of a declaration's header, the declaration that took over the
/// members of the scope the header was resolved in (the name's parent is
/// that scope, which holds no operation).
static DeclNode *getListingDecl(DeclNode *node) {
  // The usual case: the parent is a real declaration, or the node is a root and the result is
  // null. Callers must be ready for null.
  DeclNode *parent = node->getParent();
  if (!parent || parent->getOp())
    return parent;
  // Tests whether a candidate's member table holds this very node, by pointer and not by name, so
  // a declaration with a member of the same name does not match.
  auto lists = [&](DeclNode *candidate) {
    for (const auto &[name, nodes] : candidate->getMembers())
      if (llvm::is_contained(nodes, node))
        return true;
    return false;
  };
  // Searches outward scope by scope. In each scope, the declarations that have an operation are
  // asked whether they list the node, and the nearest match wins. The operation-less parent itself
  // is skipped, since it would list the node too.
  for (DeclNode *scope = parent->getParent(); scope;
       scope = scope->getParent())
    for (const auto &[name, nodes] : scope->getMembers())
      for (DeclNode *candidate : nodes)
        if (candidate != parent && candidate->getOp() && lists(candidate))
          return candidate;
  // No declaration took the members over, so the caller gets the scope without an operation. It
  // has no function type and no record, and lookups through it end empty.
  return parent;
}

/// The argument of a function (or of a detached block) that a name is bound
/// to, looking through a rebinding of it.
static mlir::BlockArgument getFunctionArgument(DeclNode *node) {
  if (node->getOp())
    return {};
  mlir::Value value = node->getSSAValue();
  if (!value)
    return {};
  // One rebinding is looked through: if the value is the result of a RebindOp, its first operand
  // takes its place. Without this the value would be an operation's result and the cast to a block
  // argument would fail.
  if (auto rebind = value.getDefiningOp<RebindOp>())
    value = rebind->getOperand(0);
  auto argument = llvm::dyn_cast<mlir::BlockArgument>(value);
  if (!argument)
    return {};
  // A block argument counts when its block sits directly in a function or has no parent operation
  // at all. Arguments of blocks inside other operations, such as those of nested regions, are not
  // function arguments and give null.
  mlir::Operation *parent = argument.getOwner()->getParentOp();
  if (parent && !llvm::isa<LIT::FnOp>(parent))
    return {};
  return argument;
}

/// The position of \p argument among the arguments: its number in its
/// block, or, for a detached block, its place among the run-time names of
/// the parent's member table.
static std::optional<size_t> getArgumentIndex(DeclNode *node,
                                              mlir::BlockArgument argument) {
  // getParentRegion is null for a detached block; an attached one already numbers its arguments in
  // signature order.
  if (argument.getParentRegion())
    return argument.getArgNumber();
  DeclNode *parent = getListingDecl(node);
  if (!parent)
    return std::nullopt;
  // Counts run-time names in member table order until the one bound to this argument turns up.
  // With members T (a compile-time value), x and y, T is skipped, x gets 0 and y gets 1. This
  // depends on the table listing arguments in signature order.
  size_t count = 0;
  for (const auto &[name, nodes] : parent->getMembers()) {
    // A name with several nodes, such as an overload set, or with none is no argument and must not
    // advance the count.
    if (nodes.size() != 1)
      continue;
    DeclNode *member = nodes.front();
    if (member->getValue())
      continue;
    if (member->getSSAValue() == mlir::Value(argument))
      return count;
    ++count;
  }
  return std::nullopt;
}

// A compile-time parameter appears as a node without an operation whose value is a reference to
// the parameter's declaration. Null means the node is something else.
static ParamDeclRefAttr getParamDeclRef(DeclNode *node) {
  if (node->getOp())
    return {};
  return llvm::dyn_cast_or_null<ParamDeclRefAttr>(node->getValue());
}

// Finds the name to show for a node, by operation first, then as an argument, then as a parameter,
// then through the operation that defines its run-time value. An empty result means the node has
// no name to show, and trait lists leave out or rename such declarations.
static llvm::StringRef getDocName(DeclNode *node) {
  if (node->getOp())
    return getOpDeclName(node->getOp());
  if (mlir::BlockArgument argument = getFunctionArgument(node)) {
    // A block argument carries no name of its own, so the name is read from the function type's
    // argument list at the argument's position. The index is checked against the number of inputs
    // before the list is read.
    FuncTypeGeneratorType generator = getFunctionTypeOfDecl(getListingDecl(node));
    std::optional<size_t> index = getArgumentIndex(node, argument);
    if (!generator || !index ||
        *index >= generator.getFuncType().getInputs().size())
      return {};
    // A function type may come without argument names; the empty list must be caught before
    // getNameAt.
    PogListAttr pogs = generator.getFuncType().getPogList();
    if (!pogs || pogs.getPogs().empty())
      return {};
    return pogs.getNameAt(*index).getValue();
  }
  if (ParamDeclRefAttr ref = getParamDeclRef(node))
    return getDisplayName(ref.getName().getValue(), /*lastComponent=*/true);
  // getDefiningOp is null for a block argument that getFunctionArgument turned down, and
  // getOpDeclName accepts null, so such a node ends with an empty name.
  if (mlir::Value value = node->getSSAValue())
    return getOpDeclName(value.getDefiningOp());
  return {};
}

// An empty view stands both for a declaration that is not deprecated and for a node that cannot
// carry the decorator. The view points into the attribute, so records may keep it as long as the
// MLIR context lives.
static llvm::StringRef getDeprecationMessage(DeclNode *node) {
  auto stability =
      llvm::dyn_cast_or_null<LIT::StabilityDecoratorInterface>(node->getOp());
  if (!stability)
    return {};
  if (LIT::DeprecationInfoAttr info = stability.getDeprecationInfoAttr())
    return info.getWarning().getValue();
  return {};
}

// Two separate facts: isStabilityTracked depends on the enclosing package and isStable on the
// declaration's own decorator. One can be true without the other. sinceVersion stays empty unless
// the declaration is stable and names a version.
struct StabilityInfo {
  bool isStable = false;
  bool isStabilityTracked = false;
  std::string sinceVersion;
};

static StabilityInfo getStabilityInfo(mlir::Operation *op) {
  StabilityInfo info;
  // Starts at the parent and climbs through all enclosing operations, so a declaration in a nested
  // package or module still counts as tracked when an outer package has one of the two names.
  for (mlir::Operation *parent = op->getParentOp(); parent;
       parent = parent->getParentOp())
    if (auto package = llvm::dyn_cast<LIT::PackageOp>(parent))
      if (package.getSymName() == "std" ||
          package.getSymName() == "test_std_mock") {
        info.isStabilityTracked = true;
        break;
      }
  auto stability = llvm::dyn_cast<LIT::StabilityDecoratorInterface>(op);
  if (stability && stability.getHasStableDecorator()) {
    info.isStable = true;
    if (mlir::StringAttr since = stability.getStableSinceVersionAttr())
      info.sinceVersion = since.getValue().str();
  }
  return info;
}

// Writes all three members whatever their values, so a reader finds an empty sinceVersion rather
// than a missing one.
static void writeStability(json::Object &object, const StabilityInfo &info) {
  object["isStable"] = info.isStable;
  object["isStabilityTracked"] = info.isStabilityTracked;
  object["sinceVersion"] = jsonText(info.sinceVersion);
}

// Nothing is returned when the node has no operation, the operation is no declaration, or it has
// no doc string. Callers then leave their summary and description empty.
static std::optional<ParsedDocString> getParsedDocString(DeclNode *node) {
  auto decl = llvm::dyn_cast_or_null<LIT::ASTDeclInterface>(node->getOp());
  if (!decl)
    return std::nullopt;
  LIT::DocStringAttr doc = decl.getDocStringAttr();
  if (!doc)
    return std::nullopt;
  return parseDocString(doc);
}

bool docgen::isDocHidden(DeclNode *node, llvm::StringRef name) {
  // The name decides before the decorators do, so a private name stays hidden even on a node
  // without an operation.
  if (isPrivateName(name))
    return true;
  mlir::Operation *op = node->getOp();
  if (!op)
    return false;
  if (auto fn = llvm::dyn_cast<LIT::FnOp>(op))
    return hasDecoratorNamed(fn.getDecorators(), kDocHiddenDecorator);
  if (auto structDecl = llvm::dyn_cast<LIT::StructDeclOp>(op))
    return hasDecoratorNamed(structDecl.getDecorators(), kDocHiddenDecorator);
  if (auto alias = llvm::dyn_cast<LIT::AliasDeclOp>(op))
    return alias.getHasDocHiddenDecorator();
  if (auto field = llvm::dyn_cast<LIT::StructFieldOp>(op))
    return field.getIsDocHidden();
  // Kinds not handled above, among them modules, packages and traits, can be hidden by their name
  // alone.
  return false;
}

/// The text of \p type in Zelk syntax, `Self` for \p selfType.
static std::string printTypeText(mlir::Type type, DocSession &session,
                                 mlir::Type selfType = {}) {
  std::string text;
  llvm::raw_string_ostream os(text);
  printType(os, type, &session.getParser(), selfType);
  return text;
}

static std::string printValueText(mlir::TypedAttr value, DocSession &session) {
  std::string text;
  llvm::raw_string_ostream os(text);
  printParamValue(os, value, &session.getParser());
  return text;
}

//===----------------------------------------------------------------------===//
// Parameters and arguments
//===----------------------------------------------------------------------===//

namespace {

/// The pieces of a composed type text ("A & B"); the whole text when it
/// composes nothing.
llvm::SmallVector<std::string, 1> splitTypeText(llvm::StringRef text) {
  llvm::SmallVector<std::string, 1> pieces;
  // Text without the separator comes back untrimmed as one piece, even when it is empty. A result
  // of size 1 is therefore what callers test to know that the type composes nothing.
  if (!text.contains(" & ")) {
    pieces.push_back(text.str());
    return pieces;
  }
  llvm::SmallVector<llvm::StringRef, 4> parts;
  text.split(parts, " & ");
  // Blank parts are dropped and the others trimmed: "A & B" gives "A" and "B".
  for (llvm::StringRef part : parts)
    if (llvm::StringRef trimmed = part.trim(kDocWhitespace); !trimmed.empty())
      pieces.push_back(trimmed.str());
  return pieces;
}

// The path member is left out, not written empty, when the type has no link.
json::Object typeRefToJSON(const TypeRef &ref) {
  json::Object object;
  object["type"] = jsonText(ref.typeText);
  if (!ref.path.empty())
    object["path"] = jsonText(ref.path);
  return object;
}

/// The "type" and "path" (or "traits") members of a typed record.
void writeTypeMembers(json::Object &object, llvm::StringRef typeText,
                      const TypeRef &typeRef,
                      llvm::ArrayRef<TypeRef> traits) {
  // A single type merges its "type" and "path" straight into the record's object. A composed one,
  // say "A & B", keeps the whole text as "type" and adds a "traits" array with one object for "A"
  // and one for "B"; typeRef is then unused, since a composed type has no single link.
  if (splitTypeText(typeText).size() == 1) {
    for (auto &member : typeRefToJSON(typeRef))
      object[member.first] = member.second;
    return;
  }
  object["type"] = jsonText(typeText);
  json::Array array;
  for (const TypeRef &trait : traits)
    array.push_back(typeRefToJSON(trait));
  object["traits"] = std::move(array);
}

/// The summary, then the description after an empty line.
void writeSummaryAndDescription(llvm::raw_ostream &os, llvm::StringRef first,
                                llvm::StringRef second) {
  // The empty line belongs to the description, so a text with a description but no summary starts
  // with a blank line, and one with a summary alone ends after its own line.
  if (!first.empty())
    os << first << "\n";
  if (!second.empty())
    os << "\n" << second << "\n";
}

/// A "#### Header:" section with one line per record that has a
/// description; nothing when none has.
template <typename Record>
void writeEntriesSection(llvm::raw_ostream &os, llvm::StringRef header,
                         llvm::ArrayRef<Record> records) {
  // Remembers whether the header has been written. The header waits for the first record with a
  // description, so a section in which none has one leaves no trace.
  bool first = true;
  for (const Record &record : records) {
    if (record.description.empty())
      continue;
    // Entries after the first are preceded by a line holding a lone backslash, which Markdown
    // reads as a hard line break; otherwise the entries would flow into one paragraph. For two
    // described records x and y the output is the header, x's line, the backslash line, then y's
    // line.
    if (first)
      os << "\n#### " << header << ":\n";
    else
      os << "\\\n";
    first = false;
    os << "&nbsp;&nbsp;" << record.name << ": " << record.description << "\n";
  }
}

/// A "#### Name:" section holding \p text; nothing when it is empty.
void appendDocSection(llvm::raw_ostream &os, llvm::StringRef name,
                      llvm::StringRef text) {
  if (!text.empty())
    os << "\n#### " << name << ":\n&nbsp;&nbsp;" << text << "\n";
}

/// A typed member of a signature: a compile-time parameter or an argument.
template <typename Info, DocKind Kind>
class SignatureItemDoc : public DocRecord {
public:
  static constexpr DocKind kKind = Kind;
  // The base class is initialized before the info member, so summary.name is read before the move
  // takes the entry apart. Keep the name first if this list changes.
  SignatureItemDoc(Info &&summary, DocSession &session, DeclNode *owner)
      : DocRecord(Kind, summary.name), info(std::move(summary)) {
    // The link for the whole text is made even when the type is composed. The traits list is
    // filled under the same test that writeTypeMembers uses, so a composed type has its links
    // ready and a plain one has an empty list.
    typeRef = session.makeTypeRef(info.typeText, owner);
    llvm::SmallVector<std::string, 1> pieces = splitTypeText(info.typeText);
    if (pieces.size() > 1)
      for (const std::string &piece : pieces)
        traits.push_back(session.makeTypeRef(piece, owner));
  }

  std::string getSignature(DocSession &session) const override {
    std::string text;
    llvm::raw_string_ostream os(text);
    info.print(session.getParser(), os);
    return text;
  }

  json::Object toJSON(DocSession &session) const override {
    json::Object object;
    object["kind"] = getDocKindName(kind);
    // The JSON name carries the mark of a variadic item, while the record's own name stays bare,
    // because doc string entries and findParameter are matched against the bare name.
    object["name"] = jsonText(makeVariadicNameTwine(name, info.variadicKind));
    object["passingKind"] = stringifyPassingKind(info.passingKind).str();
    object["description"] = jsonText(description);
    writeTypeMembers(object, info.typeText, typeRef, traits);
    // The member is missing when the item has no default, so a reader can tell no default from one
    // whose text is empty.
    if (info.defaultValue)
      object["default"] = jsonText(printValueText(info.defaultValue, session));
    // Decided at compile time, because the two entry types differ: whereText is read from a
    // parameter's entry and convention from an argument's. The discarded branch is not
    // instantiated, so neither type needs the other's field.
    if constexpr (Kind == DocKind::Parameter) {
      if (!info.whereText.empty())
        object["constraints"] = jsonText(info.whereText);
    } else {
      object["convention"] = stringifySourceConvention(info.convention);
    }
    return object;
  }

  std::string getDocText() const override {
    std::string text;
    llvm::raw_string_ostream os(text);
    writeSummaryAndDescription(os, description, "");
    return text;
  }

  Info info;
  TypeRef typeRef;
  llvm::SmallVector<TypeRef, 4> traits;
  // Empty after construction. It is filled later by assignEntryDescriptions, when the owner's doc
  // string is read, and copies of the record made after that carry it along.
  std::string description;
};

using ParameterDoc = SignatureItemDoc<ParamTextEntry, DocKind::Parameter>;
using ArgumentDoc = SignatureItemDoc<ArgTextEntry, DocKind::Argument>;

/// The records of a signature's compile-time parameters, read while
/// \p owner is the declaration being printed for. Every parameter is bound
/// in \p binder to a reference of its name; a conformance constraint of the
/// body on a listed parameter joins that parameter's type, the other
/// constraints make up \p whereClause.
void buildParameterDocs(ParamBinder &binder, DocSession &session,
                        llvm::ArrayRef<mlir::Type> inputParams,
                        PogListAttr pogs,
                        llvm::SmallVectorImpl<ParameterDoc> &records,
                        mlir::Type selfType, bool isMethod,
                        std::string &whereClause, DeclNode *owner) {
  // Makes the owner the declaration being printed for until this function returns. A caller that
  // prints more text afterwards needs a scope of its own.
  CurrentDeclScope scope(owner);
  llvm::SmallVector<ParamTextEntry, 2> entries;
  // Replaces whatever the caller's binder held. Callers pass the same binder on when they print
  // arguments, results or alias values, so this function has to run before those steps.
  binder = collectParamTextEntries(session.getParser(), inputParams, pogs,
                                   entries, selfType, isMethod);
  // Runs between collecting the entries and moving them into records, since the printer gets the
  // entries themselves and folds conformance constraints into their types. After the move the
  // records would miss those changes.
  if (pogs && !pogs.getBodyConstraints().empty())
    whereClause = printConstraintText(pogs.getBodyConstraints(), &binder,
                                      session.getParser(), entries);
  records.reserve(records.size() + entries.size());
  for (ParamTextEntry &entry : entries)
    records.emplace_back(std::move(entry), session, owner);
}

json::Array parametersToJSON(llvm::ArrayRef<ParameterDoc> params,
                             DocSession &session) {
  json::Array array;
  for (const ParameterDoc &param : params)
    array.push_back(param.toJSON(session));
  return array;
}

/// Copies of the summaries of \p records, for a line printer.
template <typename Entry, typename Record>
llvm::SmallVector<Entry, 2> copyInfos(llvm::ArrayRef<Record> records) {
  llvm::SmallVector<Entry, 2> infos;
  for (const Record &record : records)
    infos.push_back(record.info);
  return infos;
}

/// Fills the descriptions of \p items from an entry section starting at
/// \p index; the first item of a name wins.
template <typename Item>
void assignEntryDescriptions(llvm::ArrayRef<llvm::StringRef> lines,
                             size_t &index, llvm::MutableArrayRef<Item> items) {
  // readSectionEntries takes the index by reference and moves it over the section, so the caller's
  // loop goes on behind it. Entries that name no item are ignored. If the doc string describes one
  // name twice, the later text replaces the earlier.
  for (DocEntry &entry : readSectionEntries(lines, index))
    for (Item &item : items)
      if (item.name == entry.name) {
        item.description = entry.text;
        break;
      }
}

} // namespace

//===----------------------------------------------------------------------===//
// Member lists
//===----------------------------------------------------------------------===//

namespace {

/// Special methods first, in the order of their kinds; every other name
/// keeps its place (the sort is stable).
bool docMemberLess(llvm::StringRef a, llvm::StringRef b) {
  // Overloads share a name and compare equal, which lets the stable sort keep them next to each
  // other in the order they were collected.
  if (a == b)
    return false;
  // Subtracting 1 and narrowing to 8 bits sends kind 0 to 255, behind the special kinds. Kinds 1,
  // 5 and 0 become 0, 4 and 255, and sort in that order. Without the cast, 0 would become -1 and
  // sort first.
  uint8_t left = static_cast<uint8_t>(LIT::getSpecialFnKindForName(a) - 1);
  uint8_t right = static_cast<uint8_t>(LIT::getSpecialFnKindForName(b) - 1);
  return left < right;
}

// A synthetic function or struct is left out unless it has a doc string; one that was documented
// is listed like a written declaration.
bool isSyntheticUndocumented(mlir::Operation *op) {
  if (auto fn = llvm::dyn_cast<LIT::FnOp>(op))
    return fn.getSynthetic() && !fn.getDocStringAttr();
  if (auto structDecl = llvm::dyn_cast<LIT::StructDeclOp>(op))
    return structDecl.getSynthetic() && !structDecl.getDocStringAttr();
  return false;
}

using MemberFilter = llvm::function_ref<bool(mlir::Operation *, llvm::StringRef)>;

/// The records of \p owner's members whose operation is an \p OpTy, in the
/// member order.
template <typename OpTy, typename RecordTy>
llvm::SmallVector<RecordTy, 2> collectMembers(DocSession &session,
                                              DeclNode *owner,
                                              MemberFilter filter = nullptr) {
  llvm::SmallVector<RecordTy, 2> list;
  // One operation can be reached through several names or nodes. The set lets it into the list
  // once.
  llvm::DenseSet<mlir::Operation *> listed;
  for (const auto &[name, nodes] : owner->getMembers()) {
    // The first node of a name decides whether the name is looked at for this kind of member. The
    // nodes are still tested one by one below, since the cast to the operation type must hold for
    // each.
    if (nodes.empty() || !llvm::isa_and_nonnull<OpTy>(nodes.front()->getOp()))
      continue;
    for (DeclNode *node : nodes) {
      mlir::Operation *op = node->getOp();
      // The parent test drops names that merely refer to a declaration living elsewhere, such as
      // imported ones. The operation is inserted into the set after the hidden-name and parent
      // tests, so a name that fails them does not use up the operation's one listing. A filter
      // that returns true leaves the member out.
      if (!llvm::isa_and_nonnull<OpTy>(op) ||
          isDocHidden(node, name.getValue()) || node->getParent() != owner ||
          !listed.insert(op).second || isSyntheticUndocumented(op) ||
          (filter && filter(op, name.getValue())))
        continue;
      std::unique_ptr<DocRecord> record = buildDocRecord(session, node);
      // Comparing the kind makes the static_cast valid. The record is moved out of its unique_ptr
      // into the list, which holds records by value.
      if (record && record->kind == RecordTy::kKind)
        list.push_back(std::move(static_cast<RecordTy &>(*record)));
    }
  }
  // Sorting happens after collection because the order is by record name. It must stay a stable
  // sort: groupOverloads merges neighbours alone, so overloads torn apart would show up as
  // separate functions.
  std::stable_sort(list.begin(), list.end(),
                   [](const RecordTy &a, const RecordTy &b) {
                     return docMemberLess(a.name, b.name);
                   });
  return list;
}

// Works for any type with a matching toJSON, including FunctionDoc, which is no DocRecord. For
// structs, traits, modules and packages the call collects their members, so this is where the walk
// goes one level deeper.
template <typename RecordTy>
json::Array listToJSON(llvm::ArrayRef<RecordTy> records, DocSession &session) {
  json::Array array;
  for (const RecordTy &record : records)
    array.push_back(record.toJSON(session));
  return array;
}

/// The names of the documented traits that \p canonicalTrait lists, other
/// than \p owner itself, in byte order.
llvm::SmallVector<llvm::StringRef, 2>
getDeclaredTraitNames(DocSession &session, DeclNode *owner,
                      mlir::Type canonicalTrait) {
  llvm::SmallVector<llvm::StringRef, 2> names;
  // A null type, or one that is no trait type, gives an empty list, and the struct's signature
  // then has no traits line.
  auto traitType = llvm::dyn_cast_or_null<LIT::TraitType>(canonicalTrait);
  if (!traitType)
    return names;
  llvm::DenseSet<mlir::Attribute> seen;
  for (mlir::SymbolRefAttr trait : traitType.getTraits()) {
    // The same trait can be listed more than once; the symbol reference is compared, not the
    // displayed name.
    if (!seen.insert(trait).second)
      continue;
    DeclNode *decl = lookupDeclOfType(LIT::TraitType::getSingle(trait),
                                      session.getParser());
    // Traits whose declaration cannot be found are left out here, unlike in parentTraitsToJSON,
    // which falls back on the symbol's name.
    if (decl && decl != owner &&
        llvm::isa_and_nonnull<LIT::TraitDeclOp>(decl->getOp()) &&
        !getDocName(decl).empty())
      names.push_back(getDocName(decl));
  }
  llvm::sort(names);
  return names;
}

/// The traits a struct or trait declares, by name, with their links.
json::Array parentTraitsToJSON(DocSession &session, DeclNode *owner,
                               mlir::Type canonicalTrait) {
  auto traitType = llvm::dyn_cast_or_null<LIT::TraitType>(canonicalTrait);
  llvm::SmallVector<std::pair<llvm::StringRef, TypeRef>, 1> entries;
  if (traitType) {
    // Repeats are dropped by symbol reference, before the name is known, so two different traits
    // with the same short name are both kept.
    llvm::DenseSet<mlir::Attribute> seen;
    llvm::StringRef ownerName = getDocName(owner);
    for (mlir::SymbolRefAttr trait : traitType.getTraits()) {
      if (!seen.insert(trait).second)
        continue;
      llvm::StringRef name;
      DeclNode *decl = lookupDeclOfType(LIT::TraitType::getSingle(trait),
                                        session.getParser());
      if (decl && decl != owner &&
          llvm::isa_and_nonnull<LIT::TraitDeclOp>(decl->getOp()) &&
          !getDocName(decl).empty()) {
        name = getDocName(decl);
      } else {
        // Without a usable declaration, the last component of the symbol stands in for the name.
        // The owner, when its own trait is in the list, also arrives here and is dropped by
        // comparing names.
        name = trait.getLeafReference().getValue();
        if (name.empty() || name == ownerName)
          continue;
      }
      entries.emplace_back(name, session.makeTypeRef(name, owner));
    }
  }
  // Sorted by name so that the document does not depend on the order in which the trait type lists
  // its members.
  llvm::sort(entries, [](const auto &a, const auto &b) {
    return a.first < b.first;
  });
  json::Array array;
  for (const auto &[name, ref] : entries) {
    json::Object object;
    object["name"] = jsonText(name);
    if (!ref.path.empty())
      object["path"] = jsonText(ref.path);
    array.push_back(std::move(object));
  }
  return array;
}

} // namespace

//===----------------------------------------------------------------------===//
// Functions
//===----------------------------------------------------------------------===//

namespace {

/// `__new__` and the `__init__` forms: their `out` argument is the one that
/// stands for the value being made.
bool isConstructorDecl(DeclNode *node) {
  // Accepts a null node. The answer comes from the special function's flags and not from its name.
  auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(node ? node->getOp() : nullptr);
  return fn && (fn.getSpecialFnInfo().flags & LIT::InitializesSelf);
}

// One overload of a function. Both constructors end in fillFromFunctionType; the one for declared
// functions first reads decorators and stability from the operation, while for a name bound to a
// function value those fields keep their defaults. The getters read the stored pieces, except that
// a declared function's signature line is printed afresh from its operation.
class OverloadDoc : public DocRecord {
public:
  // collectMembers compares this with the record's kind before it casts, so it must equal the kind
  // handed to DocRecord.
  static constexpr DocKind kKind = DocKind::Function;

  /// A declared function.
  OverloadDoc(DocSession &session, DeclNode *node, LIT::FnOp fn)
      : DocRecord(DocKind::Function, getDocName(node)), declNode(node) {
    deprecated = getDeprecationMessage(node);
    isStatic = fn.getIsStatic();
    isImplicitConversion =
        fn.getImplicitConversion() != LIT::ImplicitConversionKind::none;
    isStructMethod = !isStatic && llvm::isa_and_nonnull<LIT::StructDeclOp>(
                                      fn->getParentOp());
    isInitializer = fn.getSpecialFnInfo().isInitializer();
    hasDefaultImplementation = fn.getDefaultedTraitFn();
    stability = getStabilityInfo(fn);
    FuncTypeGeneratorType generator = fn.getFuncTypeGenerator();
    // Without a function type the record keeps its name and decorator data, while arguments,
    // parameters, result and doc string texts stay empty, because fillFromFunctionType is what
    // reads them.
    if (!generator)
      return;
    // The operation's own function type is preferred for the inputs and the result; the
    // generator's types fill in when the operation has none.
    mlir::FunctionType functionType = fn.getFunctionType();
    if (functionType)
      fillFromFunctionType(session, generator, functionType.getInputs(),
                           fn.getResultType());
    else
      fillFromFunctionType(session, generator,
                           generator.getFuncType().getInputs(),
                           LIT::getFnResultType(generator.getFuncType()));
  }

  /// A name bound to a function value: no name, no decorators, only what
  /// its type says.
  OverloadDoc(DocSession &session, DeclNode *node,
              FuncTypeGeneratorType generator)
      : DocRecord(DocKind::Function, {}), declNode(node) {
    FuncType function = generator.getFuncType();
    fillFromFunctionType(session, generator, function.getInputs(),
                         LIT::getFnResultType(function));
  }

  json::Object toJSON(DocSession &session) const override {
    json::Object object;
    json::Array argArray;
    for (const ArgumentDoc &arg : args)
      argArray.push_back(arg.toJSON(session));
    object["args"] = std::move(argArray);
    object["async"] = async;
    object["constraints"] = jsonText(constraints);
    object["deprecated"] = jsonText(deprecated);
    object["description"] = jsonText(description);
    object["hasDefaultImplementation"] = hasDefaultImplementation;
    object["isImplicitConversion"] = isImplicitConversion;
    object["isStatic"] = isStatic;
    object["kind"] = getDocKindName(kind);
    object["name"] = jsonText(name);
    object["parameters"] = parametersToJSON(params, session);
    object["raises"] = raises;
    object["raisesDoc"] = jsonText(raisesDoc);
    // The member is missing for a function without a result. The link is made now and not stored,
    // with the function's node as the place from which the type is looked up.
    if (returnType && !returnType->empty()) {
      json::Object returns =
          typeRefToJSON(session.makeTypeRef(*returnType, declNode));
      if (!returnsDoc.empty())
        returns["doc"] = jsonText(returnsDoc);
      object["returns"] = std::move(returns);
    }
    object["signature"] = jsonText(getSignatureText(session));
    object["summary"] = jsonText(summary);
    writeStability(object, stability);
    return object;
  }

  /// The `def` line without the async and raises marks; \p argsEnd receives
  /// the offset just after the argument list.
  std::string getSignatureText(DocSession &session,
                               uint32_t *argsEnd = nullptr) const {
    SignatureTextRanges ranges;
    ranges.argsEnd = argsEnd;
    // A declared function is printed from its operation. A function value has none, so its line is
    // rebuilt from the stored argument and parameter entries. Both printers report the end of the
    // argument list through the same ranges.
    if (auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(declNode->getOp()))
      return printDeclSummary(fn, session.getParser(), declNode, &ranges);
    llvm::SmallVector<ArgTextEntry, 2> argInfos =
        copyInfos<ArgTextEntry, ArgumentDoc>(args);
    llvm::SmallVector<ParamTextEntry, 2> paramInfos =
        copyInfos<ParamTextEntry, ParameterDoc>(params);
    std::string text;
    printFunctionSignature(name.take_until([](char c) { return c == '('; }),
                           argInfos, paramInfos, isInitializer,
                           returnType ? llvm::StringRef(*returnType) : "",
                           whereClause, isStructMethod, session.getParser(),
                           text, &ranges);
    return text;
  }

  /// The declaration as written: the `def` line with `async` and `raises`.
  std::string getSignature(DocSession &session) const override {
    // The raises mark belongs between the arguments and the result, so the line is cut at the
    // reported offset. For "def f(x) -> Int" the offset is 8, and a raising function gives "def
    // f(x) raises -> Int"; an async one gets "async " in front, added after the cut so that the
    // offset still fits.
    uint32_t argsEnd = 0;
    std::string line = getSignatureText(session, &argsEnd);
    llvm::StringRef view(line);
    std::string text = async ? "async " : "";
    text += view.take_front(argsEnd);
    if (raises)
      text += " raises";
    text += view.drop_front(argsEnd);
    return text;
  }

  // Puts the description after the sections, while aliases and structs put it right below the
  // summary.
  std::string getDocText() const override {
    std::string text;
    llvm::raw_string_ostream os(text);
    if (!summary.empty())
      os << summary << "\n";
    writeEntriesSection<ParameterDoc>(os, "Parameters", params);
    writeEntriesSection<ArgumentDoc>(os, "Args", args);
    appendDocSection(os, "Returns", returnsDoc);
    appendDocSection(os, "Constraints", constraints);
    appendDocSection(os, "Raises", raisesDoc);
    if (!description.empty())
      os << "\n" << description << "\n";
    return text;
  }

  // Expects the bare display name and returns the first match or null. The pointer goes into
  // params, so it is valid while this record lives and the list is unchanged; buildDocRecord
  // copies the parameter before the record goes away.
  const ParameterDoc *findParameter(llvm::StringRef key) const {
    for (const ParameterDoc &param : params)
      if (param.name == key)
        return &param;
    return nullptr;
  }

  DeclNode *declNode;
  llvm::SmallVector<ArgumentDoc, 2> args;
  llvm::SmallVector<ParameterDoc, 2> params;
  std::string whereClause;
  // Unset for a function whose result is None or missing. This also decides whether a "Returns"
  // section of the doc string is kept.
  std::optional<std::string> returnType;
  bool async = false;
  bool isImplicitConversion = false;
  bool isStructMethod = false;
  bool isStatic = false;
  bool raises = false;
  StabilityInfo stability;
  bool isInitializer = false;
  bool hasDefaultImplementation = false;
  llvm::StringRef deprecated;
  std::string constraints, description, raisesDoc, returnsDoc, summary;

private:
  /// The signature's pieces and the doc string's texts, read while the
  /// function is the declaration being printed for, so that its parameters
  /// and origins print by their names.
  void fillFromFunctionType(DocSession &session,
                            FuncTypeGeneratorType generator,
                            llvm::ArrayRef<mlir::Type> inputs,
                            mlir::Type resultType) {
    // Must be in place before any text is printed and must last to the end of the function: the
    // arguments and the result are printed after buildParameterDocs has dropped its own scope.
    CurrentDeclScope scope(declNode);
    FuncType function = generator.getFuncType();
    raises = function.hasFlag(FuncTypeFlags::Throws);
    async = function.hasFlag(FuncTypeFlags::Async);

    // Inside a struct the struct's own type prints as `Self`, for static
    // methods too.
    mlir::Type selfType;
    bool inStruct = false;
    // Just a struct parent gives a self type. A method of a trait, or a function in a module, is
    // printed with a null self type and inStruct false.
    if (DeclNode *parent = declNode->getParent();
        parent && llvm::isa_and_nonnull<LIT::StructDeclOp>(parent->getOp())) {
      inStruct = true;
      selfType = parent->getSelfType();
    }

    // Shared by the three steps below: the parameters are bound into it first, then the arguments
    // and the result are printed through it so that they show the parameters by name.
    ParamBinder binder;
    buildParameterDocs(binder, session, generator.getInputParams(),
                       generator.getPogList(), params, selfType, inStruct,
                       whereClause, declNode);

    llvm::SmallVector<ArgTextEntry, 2> entries;
    // The callback tells the collector whether the function makes a new value, which changes how
    // its `out` argument is treated. It captures this record by reference and is used during the
    // call.
    collectArgTextEntries(
        session.getParser(), generator, inputs, selfType, inStruct, binder,
        [&] { return isConstructorDecl(declNode); }, entries);
    args.reserve(entries.size());
    for (ArgTextEntry &entry : entries)
      args.emplace_back(std::move(entry), session, declNode);

    // The test uses the function type's own result, while the text below is printed from
    // resultType, which may come from the operation's declared type.
    mlir::Type result = LIT::getFnResultType(function);
    if (result && !isNoneType(result)) {
      std::string text;
      std::optional<uint32_t> convention;
      // A result returned by reference gets "ref" and its specifier in front of the type, with the
      // origin printed in any case.
      if (function.hasFlag(FuncTypeFlags::RefResult)) {
        text = "ref" + printRefSpecifierText(session.getParser(), result,
                                             generator,
                                             /*alwaysPrintOrigin=*/true);
        convention = 6;
      }
      text += printEntryType(session.getParser(),
                             substituteBoundSoFar(binder, resultType),
                             VariadicKind::not_vararg, selfType, inStruct,
                             convention);
      returnType = std::move(text);
    }

    // Comes last because it depends on everything above: entry descriptions are matched to args
    // and params by name, and the Returns and Raises sections are accepted according to returnType
    // and raises.
    if (std::optional<ParsedDocString> doc = getParsedDocString(declNode)) {
      summary = doc->summary;
      assignDocSections(doc->bodyLines);
    }
  }

  void assignDocSections(llvm::ArrayRef<llvm::StringRef> lines) {
    llvm::SmallVector<std::string, 1> descriptionLines;
    // The section readers move the index past the lines they take, and the loop's own increment
    // then steps to the next line. They must leave it where that increment does not skip a header.
    for (size_t index = 0; index < lines.size(); ++index) {
      llvm::StringRef line = lines[index];
      // A section goes to its field only where it applies. A "Returns" header on a function
      // without a result, or "Raises" on one that does not raise, matches no branch and the header
      // line itself is dropped; lines that are no known header go to the description.
      if (isHeaderLine(line, "Args"))
        assignEntryDescriptions<ArgumentDoc>(lines, index, args);
      else if (isHeaderLine(line, "Parameters"))
        assignEntryDescriptions<ParameterDoc>(lines, index, params);
      else if (isHeaderLine(line, "Returns") && returnType)
        returnsDoc = collectSectionBody(lines, index);
      else if (isHeaderLine(line, "Constraints"))
        constraints = collectSectionBody(lines, index);
      else if (isHeaderLine(line, "Raises") && raises)
        raisesDoc = collectSectionBody(lines, index);
      else if (!isHeaderLine(line, "Returns") && !isHeaderLine(line, "Raises"))
        collectDescriptionLine(descriptionLines, lines, index);
    }
    description = joinDocLines(descriptionLines);
  }
};

/// The overloads of one name, next to each other in the member order.
struct FunctionDoc {
  std::string name;
  llvm::SmallVector<OverloadDoc, 2> overloads;

  json::Object toJSON(DocSession &session) const {
    json::Object object;
    // The group and the overload objects inside it both have the kind "function"; the "overloads"
    // member tells them apart.
    object["kind"] = "function";
    object["name"] = jsonText(name);
    object["overloads"] = listToJSON<OverloadDoc>(overloads, session);
    return object;
  }
};

llvm::SmallVector<FunctionDoc, 2>
groupOverloads(llvm::SmallVectorImpl<OverloadDoc> &&overloads) {
  llvm::SmallVector<FunctionDoc, 2> groups;
  // Merges neighbours with equal names: f, f, g gives a group f with two overloads and a group g
  // with one. The input must come in collectMembers' order, where overloads of a name stay
  // together.
  for (OverloadDoc &overload : overloads) {
    if (groups.empty() || groups.back().name != overload.name)
      groups.push_back({overload.name.str(), {}});
    groups.back().overloads.push_back(std::move(overload));
  }
  return groups;
}

json::Array functionsToJSON(DocSession &session, DeclNode *owner,
                            MemberFilter filter = nullptr) {
  // The temporaries live until the full expression ends, so the array view that listToJSON takes
  // stays valid while the groups are written.
  return listToJSON<FunctionDoc>(
      groupOverloads(
          collectMembers<LIT::FnOp, OverloadDoc>(session, owner, filter)),
      session);
}

//===----------------------------------------------------------------------===//
// Aliases, fields and variables
//===----------------------------------------------------------------------===//

class AliasDoc : public DocRecord {
public:
  static constexpr DocKind kKind = DocKind::Alias;
  AliasDoc(DocSession &session, DeclNode *node, LIT::AliasDeclOp alias)
      : DocRecord(DocKind::Alias, getDocName(node)), declNode(node) {
    deprecated = getDeprecationMessage(node);
    // Declared outside the branch because both the type and the value need it. For an alias
    // without parameters it stays empty.
    ParamBinder binder;
    // A parametric alias is a generator: its parameters are documented, and
    // its value and type show them by name.
    if (auto generator =
            llvm::dyn_cast<GeneratorType>(alias.getParamDecl().getType())) {
      buildParameterDocs(binder, session, generator.getInputParams(),
                         generator.getPogList(), parameters, {}, false,
                         whereClause, node);
      // buildParameterDocs has already dropped its scope, so the alias is made the current
      // declaration again for printing its type.
      CurrentDeclScope scope(node);
      typeText = printEntryType(
          session.getParser(),
          substituteBoundSoFar(binder, generator.getResultType()),
          VariadicKind::not_vararg, {}, false, std::nullopt);
    }
    // Two ways to have no value are tested: an unset optional and a null attribute inside it.
    // Either leaves the value text empty, and the signature then ends without "= ...".
    if (std::optional<mlir::TypedAttr> aliasValue = alias.getValue();
        aliasValue && *aliasValue) {
      mlir::TypedAttr shown = *aliasValue;
      // The generator wrapper itself is not shown. Its body is, with the parameters replaced by
      // references to their names from the binder filled above.
      if (auto generator = llvm::dyn_cast<GeneratorAttr>(shown))
        shown = substituteBoundSoFar(binder, generator.getBody());
      CurrentDeclScope scope(node);
      value = printValueText(shown, session);
    }
    std::string modulePath = getDocModulePath(node);
    // Without a module path there is nothing to link to, so the path stays empty and the JSON
    // omits it.
    if (!modulePath.empty())
      path = buildDocLink(modulePath, name, /*memberAnchor=*/true,
                          session.getDocsBasePath());
    stability = getStabilityInfo(alias);
    if (std::optional<ParsedDocString> doc = getParsedDocString(node)) {
      summary = doc->summary;
      llvm::SmallVector<std::string, 1> descriptionLines;
      llvm::ArrayRef<llvm::StringRef> lines = doc->bodyLines;
      // Just the "Parameters" section is singled out for an alias; other headers and their lines
      // stay in the description.
      for (size_t index = 0; index < lines.size(); ++index) {
        if (isHeaderLine(lines[index], "Parameters"))
          assignEntryDescriptions<ParameterDoc>(lines, index, parameters);
        else
          collectDescriptionLine(descriptionLines, lines, index);
      }
      description = joinDocLines(descriptionLines);
    }
  }

  json::Object toJSON(DocSession &session) const override {
    json::Object object;
    object["deprecated"] = jsonText(deprecated);
    object["description"] = jsonText(description);
    object["kind"] = getDocKindName(kind);
    object["name"] = jsonText(name);
    object["summary"] = jsonText(summary);
    object["parameters"] = parametersToJSON(parameters, session);
    object["signature"] = jsonText(getSignatureText(session));
    object["value"] = jsonText(value);
    // typeText is set for parametric aliases alone, so a plain alias has no "type" member.
    if (!typeText.empty())
      object["type"] = jsonText(typeText);
    if (!path.empty())
      object["path"] = jsonText(path);
    writeStability(object, stability);
    return object;
  }

  /// "comptime", the name, the parameters and the where clause.
  std::string getSignatureText(DocSession &session) const {
    return printLine(session, "");
  }

  /// The declaration with its type and value.
  std::string getSignature(DocSession &session) const override {
    std::string text = printLine(session, typeText);
    if (!value.empty())
      text += " = " + value;
    return text;
  }

  std::string getDocText() const override {
    std::string text;
    llvm::raw_string_ostream os(text);
    writeSummaryAndDescription(os, summary, description);
    writeEntriesSection<ParameterDoc>(os, "Parameters", parameters);
    return text;
  }

  DeclNode *declNode;
  llvm::SmallVector<ParameterDoc, 2> parameters;
  // These texts are made in the constructor, under the alias's scope, so the writers can use
  // value, typeText and path as they are.
  std::string whereClause, value, typeText, path;
  llvm::StringRef deprecated;
  std::string description;
  StabilityInfo stability;
  std::string summary;

private:
  std::string printLine(DocSession &session, llvm::StringRef type) const {
    llvm::SmallVector<ParamTextEntry, 2> infos =
        copyInfos<ParamTextEntry, ParameterDoc>(parameters);
    // The prefix goes in first and the printer adds to the same string. Both signature forms come
    // through here and differ in the type text they pass; an empty one gives the short form.
    std::string text = "comptime ";
    printAliasSignature(name, type, infos, whereClause, session.getParser(),
                        text);
    return text;
  }
};

class FieldDoc : public DocRecord {
public:
  static constexpr DocKind kKind = DocKind::Field;
  FieldDoc(DocSession &session, DeclNode *node, LIT::StructFieldOp field)
      : DocRecord(DocKind::Field, getDocName(node)) {
    // Without a self type: a field's type names its struct as written.
    type = printTypeText(field.getType(), session);
    if (std::optional<ParsedDocString> doc = getParsedDocString(node)) {
      summary = doc->summary;
      // A field's doc string has no sections of its own, so the whole body below the summary
      // becomes the description, headers included.
      description = joinDocLines(doc->bodyLines);
    }
  }

  std::string getSignature(DocSession &) const override {
    return "var " + makeNameAndType(name, type);
  }

  json::Object toJSON(DocSession &) const override {
    json::Object object;
    object["description"] = jsonText(description);
    object["kind"] = getDocKindName(kind);
    object["name"] = jsonText(name);
    object["summary"] = jsonText(summary);
    object["type"] = jsonText(type);
    return object;
  }

  std::string getDocText() const override {
    std::string text;
    llvm::raw_string_ostream os(text);
    writeSummaryAndDescription(os, summary, description);
    return text;
  }

  // Static because VariableDoc uses it too. "x" and "Int" give "x: Int"; with an empty type the
  // name stands alone, without a colon.
  static std::string makeNameAndType(llvm::StringRef name,
                                     llvm::StringRef type) {
    std::string text = name.str();
    if (!type.empty())
      text += ": " + type.str();
    return text;
  }

  std::string type, description, summary;
};

// A variable is reached through buildDocRecord directly and not through a container's member list,
// so the class has no kKind. It reads no doc string, and its doc text stays the empty default.
class VariableDoc : public DocRecord {
public:
  VariableDoc(DocSession &session, DeclNode *node, LIT::VarDeclOp var)
      : DocRecord(DocKind::Variable, getDocName(node)), declNode(node) {
    deprecated = getDeprecationMessage(node);
    // A declaration without a result has no type to read. typeText then stays empty, and the
    // signature shows the bare name.
    if (mlir::Type type = var->getNumResults() ? var->getResult(0).getType()
                                               : mlir::Type())
      typeText = printTypeAsIdentifier(getDesugaredFirstParamType(type),
                                       &session.getParser());
    typeRef = session.makeTypeRef(typeText, node);
  }

  // A variable's value is held by reference, so its printed type is the reference's element type
  // once the sugar is stripped. A type that is no reference is returned stripped but otherwise
  // unchanged.
  static mlir::Type getDesugaredFirstParamType(mlir::Type type) {
    mlir::Type stripped = stripSugarFromParamType(type, false);
    if (auto ref = llvm::dyn_cast_or_null<LIT::RefType>(stripped))
      return ref.getElementType();
    return stripped;
  }

  std::string getSignature(DocSession &) const override {
    return "var " + FieldDoc::makeNameAndType(name, typeText);
  }

  json::Object toJSON(DocSession &session) const override {
    json::Object object;
    object["deprecated"] = jsonText(deprecated);
    object["kind"] = getDocKindName(kind);
    object["name"] = jsonText(name);
    // Built when writing, since this record stores no trait list. For a type that composes
    // nothing, writeTypeMembers ignores the list and uses typeRef.
    llvm::SmallVector<TypeRef, 4> traits;
    for (const std::string &piece : splitTypeText(typeText))
      traits.push_back(session.makeTypeRef(piece, declNode));
    writeTypeMembers(object, typeText, typeRef, traits);
    return object;
  }

  DeclNode *declNode;
  std::string typeText;
  TypeRef typeRef;
  llvm::StringRef deprecated;
};

//===----------------------------------------------------------------------===//
// Structs and traits
//===----------------------------------------------------------------------===//

llvm::StringRef getConventionName(LIT::TypeConvention convention) {
  switch (convention) {
  case LIT::TypeConvention::memory_only: return "memory_only";
  case LIT::TypeConvention::register_passable: return "register_passable";
  case LIT::TypeConvention::register_passable_trivial:
    return "register_passable_trivial";
  default: return "";
  }
}

// A MemberFilter, so true leaves the function out. The name is tested first, and the cast relies
// on the filter being used for function members, as functionsToJSON does.
bool isInheritedDel(mlir::Operation *op, llvm::StringRef name) {
  return name == "__del__" && llvm::cast<LIT::FnOp>(op).getInheritedFrom();
}

// A struct's header and doc string are read at once, but its members are not kept: toJSON collects
// them through declNode. Building the record is therefore enough to answer for a signature, a doc
// text or a single parameter without visiting the members.
class StructDoc : public DocRecord {
public:
  static constexpr DocKind kKind = DocKind::Struct;
  StructDoc(DocSession &session, DeclNode *node, LIT::StructDeclOp decl)
      : DocRecord(DocKind::Struct, getDocName(node)), declNode(node) {
    deprecated = getDeprecationMessage(node);
    convention = decl.getConvention();
    stability = getStabilityInfo(decl);
    // An unset or unexpected signature type leaves the parameters and the where clause empty; the
    // doc string is still read.
    if (auto signature =
            llvm::dyn_cast_or_null<LIT::TypeSignatureType>(decl.getSignature())) {
      ParamBinder binder;
      buildParameterDocs(binder, session, signature.getParamTypes(),
                         signature.getParamListAttrs(), parameters, {}, false,
                         whereClause, node);
    }
    if (std::optional<ParsedDocString> doc = getParsedDocString(node)) {
      summary = doc->summary;
      llvm::SmallVector<std::string, 1> descriptionLines;
      llvm::ArrayRef<llvm::StringRef> lines = doc->bodyLines;
      // Runs after the parameters exist, because their descriptions are matched by name. Headers
      // that mean something to functions alone, such as "Returns", stay in the description here.
      for (size_t index = 0; index < lines.size(); ++index) {
        if (isHeaderLine(lines[index], "Parameters"))
          assignEntryDescriptions<ParameterDoc>(lines, index, parameters);
        else if (isHeaderLine(lines[index], "Constraints"))
          constraints = collectSectionBody(lines, index);
        else
          collectDescriptionLine(descriptionLines, lines, index);
      }
      description = joinDocLines(descriptionLines);
    }
  }

  json::Object toJSON(DocSession &session) const override {
    json::Object object;
    // Each member kind is collected in a pass of its own over the same member table, and each list
    // is sorted by itself.
    object["aliases"] = listToJSON<AliasDoc>(
        collectMembers<LIT::AliasDeclOp, AliasDoc>(session, declNode), session);
    object["fields"] = listToJSON<FieldDoc>(
        collectMembers<LIT::StructFieldOp, FieldDoc>(session, declNode),
        session);
    object["functions"] = functionsToJSON(session, declNode);
    object["parentTraits"] =
        parentTraitsToJSON(session, declNode, getCanonicalTrait());
    object["constraints"] = jsonText(constraints);
    object["convention"] = getConventionName(convention);
    object["deprecated"] = jsonText(deprecated);
    object["description"] = jsonText(description);
    object["kind"] = getDocKindName(kind);
    object["name"] = jsonText(name);
    object["parameters"] = parametersToJSON(parameters, session);
    object["signature"] = jsonText(getSignatureText(session));
    object["summary"] = jsonText(summary);
    writeStability(object, stability);
    return object;
  }

  std::string getSignatureText(DocSession &session) const {
    llvm::SmallVector<ParamTextEntry, 2> infos =
        copyInfos<ParamTextEntry, ParameterDoc>(parameters);
    std::string text;
    printStructSignature(name, infos, whereClause, session.getParser(), text);
    return text;
  }

  /// The `struct` line, then the traits the struct declares.
  std::string getSignature(DocSession &session) const override {
    std::string text = getSignatureText(session);
    llvm::SmallVector<llvm::StringRef, 2> traits =
        getDeclaredTraitNames(session, declNode, getCanonicalTrait());
    // The extra line appears when at least one documented trait is found: for traits A and B the
    // struct line is followed by "# Traits: A, B".
    if (!traits.empty())
      text += "\n# Traits: " + llvm::join(traits, ", ");
    return text;
  }

  std::string getDocText() const override {
    std::string text;
    llvm::raw_string_ostream os(text);
    writeSummaryAndDescription(os, summary, description);
    writeEntriesSection<ParameterDoc>(os, "Parameters", parameters);
    appendDocSection(os, "Constraints", constraints);
    return text;
  }

  const ParameterDoc *findParameter(llvm::StringRef key) const {
    for (const ParameterDoc &param : parameters)
      if (param.name == key)
        return &param;
    return nullptr;
  }

  llvm::SmallVector<ParameterDoc, 2> parameters;
  std::string whereClause;
  LIT::TypeConvention convention;
  llvm::StringRef deprecated;
  std::string constraints, description;
  StabilityInfo stability;
  std::string summary;
  DeclNode *declNode;

private:
  mlir::Type getCanonicalTrait() const {
    // The cast holds because the constructor is reached with a struct operation's node. The trait
    // is read from the operation on demand and not stored.
    return llvm::cast<LIT::StructDeclOp>(declNode->getOp()).getCanonicalTrait();
  }
};

// The constructor needs no session, since a trait record prints no types; its aliases, functions
// and parent traits are gathered when toJSON runs.
class TraitDoc : public DocRecord {
public:
  static constexpr DocKind kKind = DocKind::Trait;
  TraitDoc(DeclNode *node, LIT::TraitDeclOp decl)
      : DocRecord(DocKind::Trait, getDocName(node)), declNode(node) {
    deprecated = getDeprecationMessage(node);
    stability = getStabilityInfo(decl);
    if (std::optional<ParsedDocString> doc = getParsedDocString(node)) {
      summary = doc->summary;
      description = joinDocLines(doc->bodyLines);
    }
  }

  std::string getSignature(DocSession &) const override {
    // The Twine made by the addition refers to temporaries, so it has to become a string within
    // the same expression.
    return ("trait " + name).str();
  }

  json::Object toJSON(DocSession &session) const override {
    json::Object object;
    object["aliases"] = listToJSON<AliasDoc>(
        collectMembers<LIT::AliasDeclOp, AliasDoc>(session, declNode), session);
    // Leaves out a `__del__` that the trait merely inherited; one it declares itself is listed.
    object["functions"] = functionsToJSON(session, declNode, isInheritedDel);
    object["parentTraits"] = parentTraitsToJSON(
        session, declNode,
        llvm::cast<LIT::TraitDeclOp>(declNode->getOp()).getCanonicalTrait());
    object["deprecated"] = jsonText(deprecated);
    object["description"] = jsonText(description);
    // Written empty so that a trait's object has the same "fields" member as a struct's.
    object["fields"] = json::Array();
    object["kind"] = getDocKindName(kind);
    object["name"] = jsonText(name);
    object["summary"] = jsonText(summary);
    writeStability(object, stability);
    return object;
  }

  std::string getDocText() const override {
    std::string text;
    llvm::raw_string_ostream os(text);
    writeSummaryAndDescription(os, summary, description);
    return text;
  }

  llvm::StringRef deprecated;
  std::string description;
  StabilityInfo stability;
  std::string summary;
  DeclNode *declNode;
};

//===----------------------------------------------------------------------===//
// Modules and packages
//===----------------------------------------------------------------------===//

/// A module or a package: a name, the texts of its doc string and its node.
template <DocKind Kind> class ContainerDoc : public DocRecord {
public:
  static constexpr DocKind kKind = Kind;
  explicit ContainerDoc(DeclNode *node)
      : DocRecord(Kind, getDocName(node)), declNode(node) {
    std::optional<ParsedDocString> doc = getParsedDocString(node);
    // A package read from a directory is documented by its `__init__`
    // module.
    if (!doc && Kind == DocKind::Package)
      for (const auto &[name, nodes] : node->getMembers())
        if (name.getValue() == "__init__")
          for (DeclNode *member : nodes)
            if (llvm::isa_and_nonnull<LIT::FileModuleOp>(member->getOp()) &&
                member->getParent() == node)
              doc = getParsedDocString(member);
    if (doc) {
      summary = doc->summary;
      description = joinDocLines(doc->bodyLines);
    }
  }

  /// Modules and packages have no declaration line.
  std::string getSignature(DocSession &) const override { return {}; }
  // Declared without a general body, since modules and packages list different members. The two
  // specializations below supply it; a container of another kind would need its own.
  json::Object toJSON(DocSession &session) const override;
  std::string getDocText() const override {
    std::string text;
    llvm::raw_string_ostream os(text);
    writeSummaryAndDescription(os, summary, description);
    return text;
  }

  std::string description, summary;
  DeclNode *declNode;
};

using ModuleDoc = ContainerDoc<DocKind::Module>;
using PackageDoc = ContainerDoc<DocKind::Package>;

// Handles the declarations directly in the module. A module has no stability or deprecation
// members.
template <> json::Object ModuleDoc::toJSON(DocSession &session) const {
  json::Object object;
  object["aliases"] = listToJSON<AliasDoc>(
      collectMembers<LIT::AliasDeclOp, AliasDoc>(session, declNode), session);
  object["functions"] = functionsToJSON(session, declNode);
  object["structs"] = listToJSON<StructDoc>(
      collectMembers<LIT::StructDeclOp, StructDoc>(session, declNode), session);
  object["traits"] = listToJSON<TraitDoc>(
      collectMembers<LIT::TraitDeclOp, TraitDoc>(session, declNode), session);
  object["description"] = jsonText(description);
  object["kind"] = getDocKindName(kind);
  object["name"] = jsonText(name);
  object["summary"] = jsonText(summary);
  return object;
}

template <> json::Object PackageDoc::toJSON(DocSession &session) const {
  json::Object object;
  object["description"] = jsonText(description);
  object["kind"] = getDocKindName(kind);
  object["name"] = jsonText(name);
  object["summary"] = jsonText(summary);
  // Written through the module and package writers, so one call on the root package produces the
  // document of the whole tree. The recursion ends at packages that contain no further packages.
  object["modules"] = listToJSON<ModuleDoc>(
      collectMembers<LIT::FileModuleOp, ModuleDoc>(session, declNode), session);
  object["packages"] = listToJSON<PackageDoc>(
      collectMembers<LIT::PackageOp, PackageDoc>(session, declNode), session);
  return object;
}

} // namespace

//===----------------------------------------------------------------------===//
// The walk
//===----------------------------------------------------------------------===//

/// The argument record at \p index of the function that \p parent documents;
/// null when it documents none or has fewer arguments.
static std::unique_ptr<DocRecord>
pickArgument(DocSession &session, DeclNode *parent, size_t index) {
  // Builds the function's full record to get one argument, because names, types and descriptions
  // are settled there together. buildDocRecord accepts a null parent and returns null for it.
  std::unique_ptr<DocRecord> record = buildDocRecord(session, parent);
  if (!record || record->kind != DocKind::Function)
    return nullptr;
  auto &overload = static_cast<OverloadDoc &>(*record);
  if (index >= overload.args.size())
    return nullptr;
  // A copy, since the function's record is destroyed on return.
  return std::make_unique<ArgumentDoc>(overload.args[index]);
}

/// An argument declared as a variable of its function's body: that
/// function's argument record, or a plain variable when its name is no
/// argument of the function.
static std::unique_ptr<DocRecord>
buildArgumentVariable(DocSession &session, DeclNode *node, LIT::VarDeclOp var) {
  LIT::FnOp fn = var->getParentOfType<LIT::FnOp>();
  // Stays null when the variable is in no function or the function has no type; the search is then
  // skipped and the result is a plain variable.
  PogListAttr pogs;
  if (fn)
    if (FuncTypeGeneratorType generator = fn.getFuncTypeGenerator())
      pogs = generator.getFuncType().getPogList();
  std::optional<size_t> position;
  if (pogs)
    for (auto [index, pog] : llvm::enumerate(pogs.getPogs()))
      if (pog.getName() == var.getNameAttr()) {
        position = index;
        break;
      }
  if (!position)
    return std::make_unique<VariableDoc>(session, node, var);
  return pickArgument(session, getListingDecl(node), *position);
}

// The entry of the walk, also called by itself for members and for the declaration that lists an
// argument or parameter. Operations are dispatched first, then names without one: function values,
// arguments, parameters. Null means the node cannot be documented, which callers must check.
std::unique_ptr<DocRecord> docgen::buildDocRecord(DocSession &session,
                                                  DeclNode *node) {
  if (!node)
    return nullptr;
  // The casts below apply to registered operations. A node with some other operation falls
  // through, and the later steps turn it down because they work on nodes without one.
  if (mlir::Operation *op = node->getOp(); op && op->isRegistered()) {
    if (auto alias = llvm::dyn_cast<LIT::AliasDeclOp>(op))
      return std::make_unique<AliasDoc>(session, node, alias);
    if (auto fn = llvm::dyn_cast<LIT::FnOp>(op))
      return std::make_unique<OverloadDoc>(session, node, fn);
    if (llvm::isa<LIT::FileModuleOp>(op))
      return std::make_unique<ModuleDoc>(node);
    if (auto structDecl = llvm::dyn_cast<LIT::StructDeclOp>(op))
      return std::make_unique<StructDoc>(session, node, structDecl);
    if (auto field = llvm::dyn_cast<LIT::StructFieldOp>(op))
      return std::make_unique<FieldDoc>(session, node, field);
    // Arguments can be declared as variables in the function's body. Those are documented as
    // arguments, with the convention and description from the function's record, and other
    // variables as themselves.
    if (auto var = llvm::dyn_cast<LIT::VarDeclOp>(op)) {
      if (var.getKind() == LIT::VarDeclKind::arg)
        return buildArgumentVariable(session, node, var);
      return std::make_unique<VariableDoc>(session, node, var);
    }
    if (llvm::isa<LIT::PackageOp>(op))
      return std::make_unique<PackageDoc>(node);
    if (auto trait = llvm::dyn_cast<LIT::TraitDeclOp>(op))
      return std::make_unique<TraitDoc>(node, trait);
  }
  // Tested before the parameter case, so a parameter whose value is a function, or is bounded by a
  // closure trait, is documented as a function with its own signature.
  if (FuncTypeGeneratorType generator =
          getFunctionTypeOfDecl(node, &session.getParser()))
    return std::make_unique<OverloadDoc>(session, node, generator);
  if (mlir::BlockArgument argument = getFunctionArgument(node)) {
    std::optional<size_t> index = getArgumentIndex(node, argument);
    if (!index)
      return nullptr;
    return pickArgument(session, getListingDecl(node), *index);
  }
  if (ParamDeclRefAttr ref = getParamDeclRef(node)) {
    // Reduced to the same display form that the parent's parameter records use as their names; the
    // raw declaration name might not match.
    llvm::StringRef key =
        getDisplayName(ref.getName().getValue(), /*lastComponent=*/true);
    // The parameter's type text, default and description are settled in the record of the
    // declaration that lists it, so that record is built first and searched.
    std::unique_ptr<DocRecord> parent =
        buildDocRecord(session, getListingDecl(node));
    if (!parent)
      return nullptr;
    // The kind is tested before each cast. A parent of another kind, or one without a parameter of
    // this name, leaves the pointer null.
    const ParameterDoc *param = nullptr;
    if (parent->kind == DocKind::Function)
      param = static_cast<OverloadDoc &>(*parent).findParameter(key);
    else if (parent->kind == DocKind::Struct)
      param = static_cast<StructDoc &>(*parent).findParameter(key);
    if (!param)
      return nullptr;
    // Copied because param points into the parent record, which is destroyed when this function
    // returns.
    return std::make_unique<ParameterDoc>(*param);
  }
  return nullptr;
}
