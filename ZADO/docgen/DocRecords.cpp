//===- DocRecords.cpp - The declaration walk and the records' JSON --------===//
//
// Each record keeps what belongs to its declaration (name, signature pieces,
// doc-string texts); a container's JSON writer collects its members from the
// front end's member table when it runs. Signatures are printed here from
// the argument and parameter summaries the records hold, so that the JSON
// "signature" and the record's own members cannot disagree.
//
//===----------------------------------------------------------------------===//

#include "ZADO/docgen/DocRecords.h"
#include "ZADO/docgen/DocSession.h"
#include "ZADO/docgen/DocStrings.h"

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITSpecialFns.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOSignature.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOSymbolQueries.h"
#include "ZADO/frontend/DeclResolver.h"
#include "ZADO/frontend/SourcePrinter.h"
#include "ZADO/frontend/TypeClassification.h"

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

DocRecord::~DocRecord() = default;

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
  if (json::isUTF8(text))
    return text.str();
  return json::fixUTF8(text);
}

static constexpr llvm::StringLiteral kDocHiddenDecorator =
    "std::documentation::documentation::doc_hidden";

static llvm::StringRef getOpDeclName(mlir::Operation *op) {
  if (!op)
    return {};
  if (auto fn = llvm::dyn_cast<LIT::FnOp>(op))
    return fn.getSourceName().value_or("");
  if (auto alias = llvm::dyn_cast<LIT::AliasDeclOp>(op))
    return getDisplayName(alias.getNameAttr().getValue(), /*lastComponent=*/true);
  if (auto field = llvm::dyn_cast<LIT::StructFieldOp>(op))
    return field.getName();
  if (auto var = llvm::dyn_cast<LIT::VarDeclOp>(op))
    return var.getName();
  if (auto decl = llvm::dyn_cast<LIT::ASTDeclInterface>(op))
    if (mlir::StringAttr name = decl.getDeclName())
      return name.getValue();
  return {};
}

static llvm::StringRef getDocName(DeclNode *node) {
  if (node->getOp())
    return getOpDeclName(node->getOp());
  if (auto ref = llvm::dyn_cast_or_null<ParamDeclRefAttr>(node->getValue()))
    return getDisplayName(ref.getName().getValue(), /*lastComponent=*/true);
  return {};
}

static llvm::StringRef getDeprecationMessage(DeclNode *node) {
  auto stability =
      llvm::dyn_cast_or_null<LIT::StabilityDecoratorInterface>(node->getOp());
  if (!stability)
    return {};
  if (LIT::DeprecationInfoAttr info = stability.getDeprecationInfoAttr())
    return info.getWarning().getValue();
  return {};
}

struct StabilityInfo {
  bool isStable = false;
  bool isStabilityTracked = false;
  std::string sinceVersion;
};

static StabilityInfo getStabilityInfo(mlir::Operation *op) {
  StabilityInfo info;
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

static void writeStability(json::Object &object, const StabilityInfo &info) {
  object["isStable"] = info.isStable;
  object["isStabilityTracked"] = info.isStabilityTracked;
  object["sinceVersion"] = jsonText(info.sinceVersion);
}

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

enum class DocArgConvention : uint32_t { Read, Deinit, Mut, Var, Ref, Out };

struct ParameterInfo {
  llvm::StringRef name;
  std::string typeText;
  PassingKind passingKind = PassingKind::pos_or_kw;
  VariadicKind variadicKind = VariadicKind::not_vararg;
  mlir::TypedAttr defaultValue;
  std::string constraints;
};

struct ArgumentInfo {
  llvm::StringRef name;
  std::string originText;
  std::string typeText;
  PassingKind passingKind = PassingKind::pos_or_kw;
  VariadicKind variadicKind = VariadicKind::not_vararg;
  mlir::TypedAttr defaultValue;
  DocArgConvention convention = DocArgConvention::Read;
  bool isReceiver = false;
};

llvm::StringRef getArgumentConventionName(DocArgConvention convention) {
  static constexpr llvm::StringLiteral names[] = {"read", "deinit", "mut",
                                                  "var",  "ref",    "out"};
  return names[static_cast<uint32_t>(convention)];
}

void writeNameAndType(llvm::raw_ostream &os, llvm::StringRef name,
                      llvm::StringRef typeText, VariadicKind variadic,
                      bool leaveOutType) {
  if (variadic == VariadicKind::pos_vararg ||
      variadic == VariadicKind::pack_vararg)
    os << "*";
  else if (variadic == VariadicKind::kw_vararg)
    os << "**";
  os << name;
  if (!leaveOutType && !typeText.empty())
    os << ": " << typeText;
}

std::string prefixVariadicName(llvm::StringRef name, VariadicKind variadic) {
  std::string text;
  llvm::raw_string_ostream os(text);
  writeNameAndType(os, name, "", variadic, true);
  return text;
}

/// The pieces of a composed type text ("A & B"); the whole text when it
/// composes nothing.
llvm::SmallVector<std::string, 1> splitTypeText(llvm::StringRef text) {
  llvm::SmallVector<std::string, 1> pieces;
  if (!text.contains(" & ")) {
    pieces.push_back(text.str());
    return pieces;
  }
  llvm::SmallVector<llvm::StringRef, 4> parts;
  text.split(parts, " & ");
  for (llvm::StringRef part : parts)
    if (llvm::StringRef trimmed = part.trim(kDocWhitespace); !trimmed.empty())
      pieces.push_back(trimmed.str());
  return pieces;
}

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

/// A typed member of a signature: a compile-time parameter or an argument.
template <typename Info, DocKind Kind>
class SignatureItemDoc : public DocRecord {
public:
  static constexpr DocKind kKind = Kind;
  SignatureItemDoc(Info info, DocSession &session, DeclNode *owner)
      : DocRecord(Kind, info.name), info(std::move(info)) {
    typeRef = session.makeTypeRef(this->info.typeText, owner);
    llvm::SmallVector<std::string, 1> pieces = splitTypeText(this->info.typeText);
    if (pieces.size() > 1)
      for (const std::string &piece : pieces)
        traits.push_back(session.makeTypeRef(piece, owner));
  }

  json::Object toJSON(DocSession &session) const override {
    json::Object object;
    object["kind"] = getDocKindName(kind);
    object["name"] = jsonText(prefixVariadicName(name, info.variadicKind));
    object["passingKind"] = stringifyPassingKind(info.passingKind).str();
    object["description"] = jsonText(description);
    writeTypeMembers(object, info.typeText, typeRef, traits);
    if (info.defaultValue)
      object["default"] = jsonText(printValueText(info.defaultValue, session));
    if constexpr (Kind == DocKind::Parameter) {
      if (!info.constraints.empty())
        object["constraints"] = jsonText(info.constraints);
    } else {
      object["convention"] = getArgumentConventionName(info.convention);
    }
    return object;
  }

  Info info;
  TypeRef typeRef;
  llvm::SmallVector<TypeRef, 4> traits;
  std::string description;
};

using ParameterDoc = SignatureItemDoc<ParameterInfo, DocKind::Parameter>;
using ArgumentDoc = SignatureItemDoc<ArgumentInfo, DocKind::Argument>;

void printParameterInfo(llvm::raw_ostream &os, const ParameterInfo &info,
                        DocSession &session) {
  writeNameAndType(os, info.name, info.typeText, info.variadicKind, false);
  os << info.constraints;
  if (info.defaultValue)
    os << " = " << printValueText(info.defaultValue, session);
}

void printArgumentInfo(llvm::raw_ostream &os, const ArgumentInfo &info,
                       DocSession &session) {
  if (info.convention != DocArgConvention::Read) {
    os << getArgumentConventionName(info.convention);
    if (info.originText.empty())
      os << " ";
  }
  os << info.originText;
  writeNameAndType(os, info.name, info.typeText, info.variadicKind,
                   info.isReceiver && info.typeText == "Self");
  if (info.defaultValue)
    os << " = " << printValueText(info.defaultValue, session);
}

/// A bracketed list with the markers of its passing-kind groups: "//" after
/// inferred elements, "/" after positional ones, "*" before keyword ones,
/// "?" before implicit ones.
template <typename Element, typename Printer>
void printSignatureList(llvm::raw_ostream &os,
                        llvm::ArrayRef<Element> elements, Printer print,
                        bool parentheses, bool receiver) {
  os << (parentheses ? "(" : "[");
  PassingKind state = PassingKind::inferred;
  for (auto [index, element] : llvm::enumerate(elements)) {
    if (index)
      os << ", ";
    PassingKind kind = element.passingKind;
    if (kind != state) {
      switch (state) {
      case PassingKind::inferred:
        if (index)
          os << "//, ";
        break;
      case PassingKind::pos:
        if (!(index == 1 && receiver))
          os << "/, ";
        break;
      case PassingKind::kw:
        os << "?, ";
        break;
      default:
        break;
      }
      if (state == PassingKind::inferred || state == PassingKind::pos ||
          state == PassingKind::pos_or_kw) {
        if (kind == PassingKind::implicit)
          os << "?, ";
        else if (kind == PassingKind::kw)
          os << "*, ";
      }
      state = kind;
    }
    print(element);
  }
  if (!elements.empty() && !(elements.size() == 1 && receiver)) {
    if (state == PassingKind::inferred)
      os << ", //";
    else if (state == PassingKind::pos)
      os << ", /";
  }
  os << (parentheses ? ")" : "]");
}

/// The bracketed compile-time parameter list of a signature; nothing
/// without parameters.
void printParameterList(llvm::raw_ostream &os,
                        llvm::ArrayRef<ParameterDoc> params,
                        DocSession &session) {
  if (params.empty())
    return;
  llvm::SmallVector<ParameterInfo, 2> infos;
  for (const ParameterDoc &param : params)
    infos.push_back(param.info);
  printSignatureList<ParameterInfo>(
      os, infos,
      [&](const ParameterInfo &info) { printParameterInfo(os, info, session); },
      /*parentheses=*/false, /*receiver=*/false);
}

/// The signature of a declaration written as a keyword, its name, its
/// compile-time parameters and their where clause (structs, aliases).
std::string printHeaderSignature(llvm::StringRef keyword, llvm::StringRef name,
                                 llvm::ArrayRef<ParameterDoc> params,
                                 llvm::StringRef whereClause,
                                 DocSession &session) {
  std::string text;
  llvm::raw_string_ostream os(text);
  os << keyword << ' ' << name;
  printParameterList(os, params, session);
  os << whereClause;
  return text;
}

/// The parameter summaries of a signature's compile-time parameters; each
/// parameter is bound to a reference of its own name, so that the types and
/// values after it print it by name.
llvm::SmallVector<ParameterInfo, 2>
collectParameterInfos(llvm::ArrayRef<mlir::Type> paramTypes, PogListAttr pogs,
                      DocSession &session, ParamBinder &binder,
                      std::string &whereClause) {
  llvm::SmallVector<ParameterInfo, 2> infos;
  for (auto [index, declared] : llvm::enumerate(paramTypes)) {
    ParamBinder current = ParamBinder::initPositional(binder.getPositional());
    mlir::Type type = declared;
    if (!current.getPositional().empty())
      if (mlir::Type rebound = current.substituteType(declared, 0))
        type = rebound;
    PogMetadataAttr pog = pogs && index < pogs.getPogs().size()
                              ? pogs.getPogs()[index]
                              : PogMetadataAttr();
    mlir::StringAttr name = pog ? pog.getName() : mlir::StringAttr();
    if (name && !name.getValue().empty())
      binder.appendPositional(ParamDeclRefAttr::get(type.getContext(), name, type));
    else
      binder.appendPositional(UnboundAttr::get(type.getContext(), type));
    if (!pog || pog.getPassingKind() == PassingKind::implicit)
      continue;
    ParameterInfo info;
    info.name = name.getValue();
    info.passingKind = pog.getPassingKind();
    info.variadicKind = pog.getVariadic();
    if (info.variadicKind == VariadicKind::pos_vararg)
      if (mlir::Type element = getListParamInfo(type).first)
        type = element;
    info.typeText = printTypeText(type, session);
    if (TypedAttr value = pog.getDefaultValue())
      info.defaultValue = current.getPositional().empty()
                              ? value
                              : current.substituteTypedAttr(value);
    for (ConstraintAttr constraint : pog.getConstraints())
      info.constraints += " where " + printValueText(constraint.getProposition(),
                                                     session);
    infos.push_back(std::move(info));
  }
  if (pogs && !pogs.getBodyConstraints().empty()) {
    llvm::raw_string_ostream os(whereClause);
    printWhereClause({os, &session.getParser(), {}}, pogs, binder);
  }
  return infos;
}

llvm::SmallVector<ParameterDoc, 2>
buildParameterDocs(llvm::ArrayRef<mlir::Type> paramTypes, PogListAttr pogs,
                   DocSession &session, DeclNode *owner, ParamBinder &binder,
                   std::string &whereClause) {
  llvm::SmallVector<ParameterDoc, 2> docs;
  for (ParameterInfo &info :
       collectParameterInfos(paramTypes, pogs, session, binder, whereClause))
    docs.emplace_back(std::move(info), session, owner);
  return docs;
}

json::Array parametersToJSON(llvm::ArrayRef<ParameterDoc> params,
                             DocSession &session) {
  json::Array array;
  for (const ParameterDoc &param : params)
    array.push_back(param.toJSON(session));
  return array;
}

/// Fills the descriptions of \p items from an entry section starting at
/// \p index; the first item of a name wins.
template <typename Item>
void assignEntryDescriptions(llvm::ArrayRef<llvm::StringRef> lines,
                             size_t &index, llvm::MutableArrayRef<Item> items) {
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
  if (a == b)
    return false;
  uint8_t left = static_cast<uint8_t>(LIT::getSpecialFnKindForName(a) - 1);
  uint8_t right = static_cast<uint8_t>(LIT::getSpecialFnKindForName(b) - 1);
  return left < right;
}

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
  llvm::DenseSet<mlir::Operation *> listed;
  for (const auto &[name, nodes] : owner->getMembers()) {
    if (nodes.empty() || !llvm::isa_and_nonnull<OpTy>(nodes.front()->getOp()))
      continue;
    for (DeclNode *node : nodes) {
      mlir::Operation *op = node->getOp();
      if (!llvm::isa_and_nonnull<OpTy>(op) ||
          isDocHidden(node, name.getValue()) || node->getParent() != owner ||
          !listed.insert(op).second || isSyntheticUndocumented(op) ||
          (filter && filter(op, name.getValue())))
        continue;
      std::unique_ptr<DocRecord> record = buildDocRecord(session, node);
      if (record && record->kind == RecordTy::kKind)
        list.push_back(std::move(static_cast<RecordTy &>(*record)));
    }
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const RecordTy &a, const RecordTy &b) {
                     return docMemberLess(a.name, b.name);
                   });
  return list;
}

template <typename RecordTy>
json::Array listToJSON(llvm::ArrayRef<RecordTy> records, DocSession &session) {
  json::Array array;
  for (const RecordTy &record : records)
    array.push_back(record.toJSON(session));
  return array;
}

/// The traits a struct or trait declares, by name, with their links.
json::Array parentTraitsToJSON(DocSession &session, DeclNode *owner,
                               mlir::Type canonicalTrait) {
  auto traitType = llvm::dyn_cast_or_null<LIT::TraitType>(canonicalTrait);
  llvm::SmallVector<std::pair<llvm::StringRef, TypeRef>, 1> entries;
  if (traitType) {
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
        name = trait.getLeafReference().getValue();
        if (name.empty() || name == ownerName)
          continue;
      }
      entries.emplace_back(name, session.makeTypeRef(name, owner));
    }
  }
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

enum : uint16_t { FlagRaises = 0x1, FlagAsync = 0x2, FlagRefResult = 0x20 };

DocArgConvention getDocConvention(uint32_t code) {
  switch (code) {
  case 3: return DocArgConvention::Var;
  case 4: return DocArgConvention::Deinit;
  case 5: return DocArgConvention::Mut;
  case 6:
  case 7: return DocArgConvention::Ref;
  case 8: return DocArgConvention::Out;
  default: return DocArgConvention::Read;
  }
}

class OverloadDoc : public DocRecord {
public:
  static constexpr DocKind kKind = DocKind::Function;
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
    if (auto generator =
            llvm::dyn_cast_or_null<GeneratorType>(fn.getFuncTypeGenerator()))
      fill(session, generator);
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

  /// The `def` line without the async and raises marks.
  std::string getSignatureText(DocSession &session) const {
    std::string text;
    llvm::raw_string_ostream os(text);
    os << "def " << name.take_until([](char c) { return c == '('; });
    printParameterList(os, params, session);
    llvm::SmallVector<ArgumentInfo, 2> argInfos;
    for (const ArgumentDoc &arg : args)
      argInfos.push_back(arg.info);
    printSignatureList<ArgumentInfo>(
        os, argInfos,
        [&](const ArgumentInfo &info) { printArgumentInfo(os, info, session); },
        /*parentheses=*/true, isStructMethod);
    bool outResult = !argInfos.empty() &&
                     argInfos.back().convention == DocArgConvention::Out;
    if (returnType && !returnType->empty() && !outResult)
      os << " -> " << *returnType;
    os << whereClause;
    return text;
  }

  DeclNode *declNode;
  llvm::SmallVector<ArgumentDoc, 2> args;
  llvm::SmallVector<ParameterDoc, 2> params;
  std::string whereClause;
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
  void fill(DocSession &session, GeneratorType generator) {
    auto function = llvm::dyn_cast_or_null<FuncType>(generator.getResultType());
    if (!function)
      return;
    uint16_t flags = function.getFlags();
    raises = flags & FlagRaises;
    async = flags & FlagAsync;

    mlir::Type selfType;
    bool inStruct = false;
    if (DeclNode *parent = declNode->getParent();
        parent && llvm::isa_and_nonnull<LIT::StructDeclOp>(parent->getOp())) {
      inStruct = true;
      selfType = parent->getSelfType();
    }

    ParamBinder binder;
    params = buildParameterDocs(generator.getInputParams(),
                                generator.getPogList(), session, declNode,
                                binder, whereClause);
    if (!binder.getPositional().empty())
      if (auto rebound = llvm::dyn_cast_or_null<FuncType>(
              binder.substituteType(function, 0)))
        function = rebound;

    collectArguments(session, function, selfType, inStruct);

    mlir::Type result = function.getResults().empty()
                            ? mlir::Type()
                            : function.getResults().front();
    if (isInitializer || !result || isNoneType(result))
      return;
    std::string text;
    llvm::raw_string_ostream os(text);
    if ((flags & FlagRefResult) && llvm::isa<LIT::RefType>(result)) {
      printRefPrefix({os, &session.getParser(), selfType}, result);
      result = llvm::cast<LIT::RefType>(result).getElementType();
    }
    printType(os, result, &session.getParser(), selfType);
    returnType = std::move(text);
  }

  void collectArguments(DocSession &session, FuncType function,
                        mlir::Type selfType, bool inStruct) {
    PogListAttr pogs = function.getPogList();
    llvm::ArrayRef<uint32_t> conventions = function.getArgConventions();
    // The front end makes an initializer's `out self` its result; the
    // documentation shows it as the first argument, as it was written.
    if (isInitializer && inStruct) {
      ArgumentInfo self;
      self.name = "self";
      self.typeText = "Self";
      self.convention = DocArgConvention::Out;
      self.isReceiver = true;
      self.passingKind = pogs && !function.getInputs().empty() &&
                                 pogs.getPassingKindAt(0) == PassingKind::pos
                             ? PassingKind::pos
                             : PassingKind::pos_or_kw;
      args.emplace_back(std::move(self), session, declNode);
    }
    for (auto [index, input] : llvm::enumerate(function.getInputs())) {
      uint32_t code = index < conventions.size() ? conventions[index] : 0;
      // Result and error slots are no arguments.
      if (code == 8 || code == 9)
        continue;
      ArgumentInfo info;
      if (mlir::StringAttr argName = function.getArgName(index))
        info.name = argName.getValue();
      info.passingKind =
          pogs ? pogs.getPassingKindAt(index) : PassingKind::pos_or_kw;
      if (pogs && index < pogs.getPogs().size())
        info.defaultValue = pogs.getPogs()[index].getDefaultValue();
      mlir::Type type = input;
      uint32_t shown = code;
      if (function.isArgPosVariadic(index)) {
        info.variadicKind = VariadicKind::pos_vararg;
        shown = function.getVariadicConvention(index);
        if (mlir::Type element = getPosVariadicInfo(input).elementType)
          type = element;
      } else if (function.isArgPackVariadic(index)) {
        info.variadicKind = VariadicKind::pack_vararg;
        shown = function.getVariadicConvention(index);
      } else if (function.isArgKwVariadic(index)) {
        info.variadicKind = VariadicKind::kw_vararg;
        shown = 0;
        if (mlir::Type value = getKwVariadicValueType(input))
          type = value;
      }
      info.convention = getDocConvention(shown);
      info.isReceiver = inStruct && !isStatic && index == 0;
      info.typeText = printTypeText(
          LIT::getValueTypeForConvention(type, shown), session, selfType);
      args.emplace_back(std::move(info), session, declNode);
    }
  }

public:
  void assignDocSections(llvm::ArrayRef<llvm::StringRef> lines) {
    llvm::SmallVector<std::string, 1> descriptionLines;
    for (size_t index = 0; index < lines.size(); ++index) {
      llvm::StringRef line = lines[index];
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
    object["kind"] = "function";
    object["name"] = jsonText(name);
    object["overloads"] = listToJSON<OverloadDoc>(overloads, session);
    return object;
  }
};

llvm::SmallVector<FunctionDoc, 2>
groupOverloads(llvm::SmallVectorImpl<OverloadDoc> &&overloads) {
  llvm::SmallVector<FunctionDoc, 2> groups;
  for (OverloadDoc &overload : overloads) {
    if (groups.empty() || groups.back().name != overload.name)
      groups.push_back({overload.name.str(), {}});
    groups.back().overloads.push_back(std::move(overload));
  }
  return groups;
}

json::Array functionsToJSON(DocSession &session, DeclNode *owner,
                            MemberFilter filter = nullptr) {
  return listToJSON<FunctionDoc>(
      groupOverloads(
          collectMembers<LIT::FnOp, OverloadDoc>(session, owner, filter)),
      session);
}

//===----------------------------------------------------------------------===//
// Aliases and fields
//===----------------------------------------------------------------------===//

class AliasDoc : public DocRecord {
public:
  static constexpr DocKind kKind = DocKind::Alias;
  AliasDoc(DocSession &session, DeclNode *node, LIT::AliasDeclOp alias)
      : DocRecord(DocKind::Alias, getDocName(node)) {
    deprecated = getDeprecationMessage(node);
    stability = getStabilityInfo(alias);
    if (mlir::TypedAttr aliasValue = alias.getValueAttr()) {
      if (auto generator = llvm::dyn_cast<GeneratorAttr>(aliasValue)) {
        ParamBinder binder;
        parameters = buildParameterDocs(generator.getParamTypes(),
                                        generator.getPogList(), session, node,
                                        binder, whereClause);
        mlir::TypedAttr body = generator.getBody();
        if (!binder.getPositional().empty())
          if (auto rebound = llvm::dyn_cast_or_null<mlir::TypedAttr>(
                  binder.substituteAttr(body, 0)))
            body = rebound;
        value = printValueText(body, session);
        if (auto type = llvm::dyn_cast<GeneratorType>(generator.getType())) {
          mlir::Type result = type.getResultType();
          if (!binder.getPositional().empty())
            if (mlir::Type rebound = binder.substituteType(result, 0))
              result = rebound;
          typeText = printTypeText(result, session);
        }
      } else {
        value = printValueText(aliasValue, session);
      }
    }
    std::string modulePath = getDocModulePath(node);
    if (!modulePath.empty())
      path = buildDocLink(modulePath, name, /*memberAnchor=*/true,
                          session.getDocsBasePath());
    if (std::optional<ParsedDocString> doc = getParsedDocString(node)) {
      summary = doc->summary;
      llvm::SmallVector<std::string, 1> descriptionLines;
      llvm::ArrayRef<llvm::StringRef> lines = doc->bodyLines;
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
    if (!typeText.empty())
      object["type"] = jsonText(typeText);
    if (!path.empty())
      object["path"] = jsonText(path);
    writeStability(object, stability);
    return object;
  }

  std::string getSignatureText(DocSession &session) const {
    return printHeaderSignature("comptime", name, parameters, whereClause,
                                session);
  }

  llvm::SmallVector<ParameterDoc, 2> parameters;
  std::string whereClause, value, typeText, path;
  llvm::StringRef deprecated;
  std::string description;
  StabilityInfo stability;
  std::string summary;
};

class FieldDoc : public DocRecord {
public:
  static constexpr DocKind kKind = DocKind::Field;
  FieldDoc(DocSession &session, DeclNode *node, LIT::StructFieldOp field)
      : DocRecord(DocKind::Field, getDocName(node)) {
    type = printTypeText(field.getType(), session);
    if (std::optional<ParsedDocString> doc = getParsedDocString(node)) {
      summary = doc->summary;
      description = joinDocLines(doc->bodyLines);
    }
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

  std::string type, description, summary;
};

class VariableDoc : public DocRecord {
public:
  VariableDoc(DocSession &session, DeclNode *node, LIT::VarDeclOp var)
      : DocRecord(DocKind::Variable, getDocName(node)), declNode(node) {
    deprecated = getDeprecationMessage(node);
    if (mlir::Type type = var->getNumResults() ? var->getResult(0).getType()
                                               : mlir::Type())
      typeText = printTypeAsIdentifier(getDesugaredFirstParamType(type),
                                       &session.getParser());
    typeRef = session.makeTypeRef(typeText, node);
  }

  static mlir::Type getDesugaredFirstParamType(mlir::Type type) {
    mlir::Type stripped = stripSugarFromParamType(type, false);
    if (auto ref = llvm::dyn_cast_or_null<LIT::RefType>(stripped))
      return ref.getElementType();
    return stripped;
  }

  json::Object toJSON(DocSession &session) const override {
    json::Object object;
    object["deprecated"] = jsonText(deprecated);
    object["kind"] = getDocKindName(kind);
    object["name"] = jsonText(name);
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

bool isInheritedDel(mlir::Operation *op, llvm::StringRef name) {
  return name == "__del__" && llvm::cast<LIT::FnOp>(op).getInheritedFrom();
}

class StructDoc : public DocRecord {
public:
  static constexpr DocKind kKind = DocKind::Struct;
  StructDoc(DocSession &session, DeclNode *node, LIT::StructDeclOp decl)
      : DocRecord(DocKind::Struct, getDocName(node)), declNode(node) {
    deprecated = getDeprecationMessage(node);
    convention = decl.getConvention();
    stability = getStabilityInfo(decl);
    if (auto signature =
            llvm::dyn_cast_or_null<LIT::TypeSignatureType>(decl.getSignature())) {
      ParamBinder binder;
      parameters =
          buildParameterDocs(signature.getParamTypes(),
                             signature.getParamListAttrs(), session, node,
                             binder, whereClause);
    }
    if (std::optional<ParsedDocString> doc = getParsedDocString(node)) {
      summary = doc->summary;
      llvm::SmallVector<std::string, 1> descriptionLines;
      llvm::ArrayRef<llvm::StringRef> lines = doc->bodyLines;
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
    object["aliases"] = listToJSON<AliasDoc>(
        collectMembers<LIT::AliasDeclOp, AliasDoc>(session, declNode), session);
    object["fields"] = listToJSON<FieldDoc>(
        collectMembers<LIT::StructFieldOp, FieldDoc>(session, declNode),
        session);
    object["functions"] = functionsToJSON(session, declNode);
    object["parentTraits"] = parentTraitsToJSON(
        session, declNode,
        llvm::cast<LIT::StructDeclOp>(declNode->getOp()).getCanonicalTrait());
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
    return printHeaderSignature("struct", name, parameters, whereClause,
                                session);
  }

  llvm::SmallVector<ParameterDoc, 2> parameters;
  std::string whereClause;
  LIT::TypeConvention convention;
  llvm::StringRef deprecated;
  std::string constraints, description;
  StabilityInfo stability;
  std::string summary;
  DeclNode *declNode;
};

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

  json::Object toJSON(DocSession &session) const override {
    json::Object object;
    object["aliases"] = listToJSON<AliasDoc>(
        collectMembers<LIT::AliasDeclOp, AliasDoc>(session, declNode), session);
    object["functions"] = functionsToJSON(session, declNode, isInheritedDel);
    object["parentTraits"] = parentTraitsToJSON(
        session, declNode,
        llvm::cast<LIT::TraitDeclOp>(declNode->getOp()).getCanonicalTrait());
    object["deprecated"] = jsonText(deprecated);
    object["description"] = jsonText(description);
    object["fields"] = json::Array();
    object["kind"] = getDocKindName(kind);
    object["name"] = jsonText(name);
    object["summary"] = jsonText(summary);
    writeStability(object, stability);
    return object;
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

  json::Object toJSON(DocSession &session) const override;

  std::string description, summary;
  DeclNode *declNode;
};

using ModuleDoc = ContainerDoc<DocKind::Module>;
using PackageDoc = ContainerDoc<DocKind::Package>;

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

std::unique_ptr<DocRecord> docgen::buildDocRecord(DocSession &session,
                                                  DeclNode *node) {
  if (!node)
    return nullptr;
  mlir::Operation *op = node->getOp();
  if (!op)
    return nullptr;
  if (auto alias = llvm::dyn_cast<LIT::AliasDeclOp>(op))
    return std::make_unique<AliasDoc>(session, node, alias);
  if (auto fn = llvm::dyn_cast<LIT::FnOp>(op)) {
    auto overload = std::make_unique<OverloadDoc>(session, node, fn);
    if (std::optional<ParsedDocString> doc = getParsedDocString(node)) {
      overload->summary = doc->summary;
      overload->assignDocSections(doc->bodyLines);
    }
    return overload;
  }
  if (llvm::isa<LIT::FileModuleOp>(op))
    return std::make_unique<ModuleDoc>(node);
  if (auto structDecl = llvm::dyn_cast<LIT::StructDeclOp>(op))
    return std::make_unique<StructDoc>(session, node, structDecl);
  if (auto field = llvm::dyn_cast<LIT::StructFieldOp>(op))
    return std::make_unique<FieldDoc>(session, node, field);
  if (auto var = llvm::dyn_cast<LIT::VarDeclOp>(op))
    return std::make_unique<VariableDoc>(session, node, var);
  if (llvm::isa<LIT::PackageOp>(op))
    return std::make_unique<PackageDoc>(node);
  if (auto trait = llvm::dyn_cast<LIT::TraitDeclOp>(op))
    return std::make_unique<TraitDoc>(node, trait);
  return nullptr;
}
