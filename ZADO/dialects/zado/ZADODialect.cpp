//===- ZADODialect.cpp - The zado dialect object ---------------------------===//
//
// Registration of the zado attributes, types and interfaces, the pretty type
// keyword tables that let the zado, lit and pop dialects write their types
// inside parameter expressions, constant materialisation and the attribute
// syntax dispatch.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/dialects/zado/ZADODialectOf.h"
#include "ZADO/dialects/zado/ZADOAttrModels.h"
#include "ZADO/dialects/zado/ZADOBuiltinParamModels.h"
#include "ZADO/dialects/zado/ZADODataLayout.h"
#include "ZADO/dialects/zado/ZADOMemoryImages.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"
#include "ZADO/dialects/zado/ZADOValueBuilders.h"

#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"

#include "mlir/IR/Builders.h"
#include "mlir/Interfaces/FoldInterfaces.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/ErrorHandling.h"

using namespace mlir;
using namespace V::ZADO;

#include "ZADO/dialects/zado/ZADODialect.cpp.inc"
#include "ZADO/dialects/zado/ZADOEnums.cpp.inc"
#include "ZADO/dialects/zado/ZADOInterfaces.cpp.inc"

// Registered when the program starts, so that it is known to the command
// line before any context prints anything.
static llvm::cl::opt<bool> printInlineTypeValues(
    "zado-print-inline-type-values",
    llvm::cl::desc("Print type values inline. Used for FileCheck testing."),
    llvm::cl::init(false));

namespace {
struct ZADOFoldInterface : public DialectFoldInterface {
  using DialectFoldInterface::DialectFoldInterface;

  /// Constants folded inside a debug scope or a declaration stay in that
  /// region: hoisted further out they would lose their scope, or leave the
  /// region where their parameters are bound.
  bool shouldMaterializeInto(Region *region) const final {
    // The debug scope test comes first and decides without looking at the parent operation, so a
    // scope region keeps its constants even when the operation around it is not a declaration.
    if (V::DebugInfo::isDebugScopeRegion(region))
      return true;
    Operation *parent = region->getParentOp();
    // A region with no parent operation gives false here instead of reaching isa with null. False
    // leaves the folder free to walk further out for a place to insert the constant.
    return parent && isa<DeclInterface>(parent);
  }
};

struct ZADOOpAsmInterface : public OpAsmDialectInterface {
  using OpAsmDialectInterface::OpAsmDialectInterface;

  // Shortens type parameters whose sugared form differs from their plain value, which would
  // otherwise be written out in full at each use. When both are equal there is no sugar to hide,
  // so the attribute prints inline, as it does under the command line flag.
  AliasResult getAlias(Attribute attr, raw_ostream &os) const final {
    auto typeParam = dyn_cast<TypeParamAttr>(attr);
    if (!typeParam || printInlineTypeValues ||
        typeParam.getValue() == typeParam.getSugaredValue())
      return AliasResult::NoAlias;
    os << "type_value";
    // FinalAlias ends the search, so another dialect's interface cannot replace the name. When
    // several attributes share it, the MLIR printer tells them apart by a numeric suffix.
    return AliasResult::FinalAlias;
  }

  AliasResult getAlias(Type type, raw_ostream &os) const final {
    return AliasResult::NoAlias;
  }
};
} // namespace

// Attributes and types are registered before the models and syntax tables, because MLIR attaches
// an external interface only to a kind that is already registered. Keep new model registrations
// below these two calls.
void ZADODialect::initialize() {
  registerAttributes();
  registerTypes();
  registerBuiltinParameterAttrModels(getContext());
  registerZADOStructValueSyntax(getContext());
  registerZADODataLayoutModels(getContext());
  registerZADOMemoryImageModels(getContext());
  registerZADOPointerAndVariantSyntax(getContext());
  addInterfaces<ZADOFoldInterface, ZADOOpAsmInterface>();
  // The builtin attributes and types that zado's hold (arrays, dictionaries,
  // integers, functions) find its memos without a lookup by name.
  if (Dialect *builtin = getContext()->getLoadedDialect("builtin"))
    builtin->addInterface<ZADOCompanionInterface>(this);
  registerZADOBytecodeInterface(this);
  registerOperations();
}

void ZADODialect::registerOperations() {
  registerFuncOps(this);
  registerCallOps(this);
  registerClosureOps(this);
  registerParamOps(this);
  registerParamRegionOps(this);
  registerDataOps(this);
  registerDeclOps(this);
  registerElaborationOps(this);
}

//===----------------------------------------------------------------------===//
// Pretty type keywords
//===----------------------------------------------------------------------===//

void ZADODialect::registerPrettyType(StringRef keyword, PrettyTypeParseFn parse,
                                     TypeID typeID, PrettyTypePrintFn print) {
  // Stores the parser through the keyword table, which aborts on a keyword already taken. The
  // checks are separate: one keyword may have only one parser, and one type ID only one printer.
  registerPrettyTypeKeyword(keyword, std::move(parse));
  // try_emplace leaves an existing entry alone and returns false in `second`, so a repeated type
  // ID is caught here and not silently overwritten.
  if (!prettyTypePrinters.try_emplace(typeID, std::move(print)).second)
    llvm::report_fatal_error(llvm::Twine("duplicate printer for: ") + keyword);
  // The table owns a copy of the keyword, so the caller's string need not outlive the call.
  prettyTypeKeywords[typeID] = keyword.str();
}

// Used alone, this makes a keyword readable without tying it to a type ID: the printer and keyword
// lookups by type ID learn nothing from it.
void ZADODialect::registerPrettyTypeKeyword(StringRef keyword,
                                            PrettyTypeParseFn parse) {
  if (!prettyTypeParsers.try_emplace(keyword, std::move(parse)).second)
    llvm::report_fatal_error(llvm::Twine("duplicate pretty type keyword: ") +
                             keyword);
}

std::optional<StringRef>
ZADODialect::lookupPrettyTypeKeyword(TypeID typeID) const {
  auto it = prettyTypeKeywords.find(typeID);
  if (it == prettyTypeKeywords.end())
    return std::nullopt;
  // The view points into the string held by the table, not into a copy, so it is good only while
  // that entry stays in place.
  return StringRef(it->second);
}

const ZADODialect::PrettyTypeParseFn *
ZADODialect::lookupPrettyTypeParser(StringRef keyword) const {
  auto it = prettyTypeParsers.find(keyword);
  // Gives a pointer to the stored function, or null for an unknown keyword. The dialect keeps
  // ownership, and callers must test for null before calling through it.
  return it == prettyTypeParsers.end() ? nullptr : &it->second;
}

const ZADODialect::PrettyTypePrintFn *
ZADODialect::lookupPrettyTypePrinter(TypeID typeID) const {
  auto it = prettyTypePrinters.find(typeID);
  return it == prettyTypePrinters.end() ? nullptr : &it->second;
}

//===----------------------------------------------------------------------===//
// Attributes
//===----------------------------------------------------------------------===//

void ZADODialect::registerAttributes() {
  // Declaration order, which is also the order in which the parser tries the
  // mnemonics.
  registerListAttrs(this);
  registerReflectionAttrs(this);
  registerValueAttrs(this);
  registerMetadataAttrs(this);
}

Attribute ZADODialect::parseAttribute(DialectAsmParser &parser,
                                      Type type) const {
  // Taken before the keyword is consumed, so that the unknown attribute error below points at the
  // mnemonic and not at what follows it.
  SMLoc loc = parser.getCurrentLocation();
  StringRef mnemonic;
  if (parser.parseKeyword(&mnemonic))
    return {};
  Attribute result;
  using FamilyParser = OptionalParseResult (*)(AsmParser &, StringRef, Type,
                                               Attribute &);
  for (FamilyParser family : {parseListAttr, parseReflectionAttr,
                              parseValueAttr, parseMetadataAttr}) {
    // A family answers in one of three ways. No value means the mnemonic is not its own and the
    // next family is tried; success hands back `result`; failure ends the search with a null
    // attribute, without adding the unknown attribute error.
    OptionalParseResult parsed = family(parser, mnemonic, type, result);
    if (parsed.has_value())
      return succeeded(*parsed) ? result : Attribute();
  }
  parser.emitError(loc, "unknown attribute `")
      << mnemonic << "` in dialect `" << getNamespace() << "`";
  return {};
}

void ZADODialect::printAttribute(Attribute attr,
                                 DialectAsmPrinter &printer) const {
  // Mirrors the parser: a family returns failure for an attribute that it does not print, and the
  // first one to succeed ends the loop. A new family has to be added to both lists.
  for (auto family : {printListAttr, printReflectionAttr, printValueAttr,
                      printMetadataAttr})
    if (succeeded(family(attr, printer)))
      return;
}

//===----------------------------------------------------------------------===//
// Constants
//===----------------------------------------------------------------------===//

Operation *ZADODialect::materializeConstant(OpBuilder &builder,
                                            Attribute value, Type type,
                                            Location loc) {
  // An attribute without a type cannot become a parameter constant. Null tells the folder that
  // nothing was built, so it must not replace the operation.
  auto typed = dyn_cast<TypedAttr>(value);
  if (!typed)
    return nullptr;
  return ParamConstantOp::create(builder, loc, type, typed);
}
