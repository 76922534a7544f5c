//===- LITSymbolNames.cpp - Mangled names of lit declarations -------------===//
//
// Building a record from a declaration and its ancestors, taking a mangled
// name apart, and the one-line form `zelk demangle` prints.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/lit/LITSymbolNames.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/support/ir/MLIRText.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/BuiltinTypes.h"
#include "llvm/ADT/StringExtras.h"

using namespace mlir;
using namespace V::ZADO::LIT;

/// Where the argument text of a declaration's name starts.
static constexpr StringLiteral kArgsStart = "(";
/// The identifier ends where the bracketed argument text starts. Built and
/// parsed records use the same marker, so that a name taken apart gives
/// the identifier its declaration gave.
static constexpr StringLiteral kIdentifierEnd = "([";
static constexpr StringLiteral kSeparator = "::";

/// The kind of name an enclosing declaration contributes.
enum class Qualifier { None, Module, Struct };

static Qualifier getQualifier(Operation *op) {
  // By kind rather than by name: every declaration asks this of each of its
  // ancestors, and comparing names compares their text.
  if (isa<FileModuleOp, PackageOp>(op))
    return Qualifier::Module;
  if (isa<StructDeclOp, TraitDeclOp, ExtensionDeclOp>(op))
    return Qualifier::Struct;
  return Qualifier::None;
}

/// Adds the names of the modules and structs around `decl` to `modules`
/// and `structs`, outermost first.
static void collectQualifiers(SymbolOpInterface decl,
                              SmallVectorImpl<StringAttr> &modules,
                              SmallVectorImpl<StringAttr> &structs) {
  for (Operation *ancestor = decl->getParentOp(); ancestor;
       ancestor = ancestor->getParentOp()) {
    if (!ancestor->isRegistered())
      continue;
    Qualifier qualifier = getQualifier(ancestor);
    auto ancestorName = ancestor->getAttrOfType<StringAttr>(
        SymbolTable::getSymbolAttrName());
    if (qualifier == Qualifier::None || !ancestorName)
      continue;
    (qualifier == Qualifier::Module ? modules : structs).push_back(ancestorName);
  }
  std::reverse(modules.begin(), modules.end());
  std::reverse(structs.begin(), structs.end());
}

/// The qualifying names, each followed by the separator, then `name`.
static StringAttr buildMangledName(MLIRContext *context,
                                   ArrayRef<StringAttr> modules,
                                   ArrayRef<StringAttr> structs,
                                   StringRef name) {
  llvm::SmallString<128> mangled;
  for (StringAttr qualifying : llvm::concat<const StringAttr>(modules, structs)) {
    mangled += qualifying.getValue();
    mangled += kSeparator;
  }
  mangled += name;
  return StringAttr::get(context, mangled);
}

SymbolNameRecord SymbolNameRecord::fromDecl(SymbolOpInterface decl) {
  MLIRContext *context = decl->getContext();
  StringRef name = decl.getName();
  size_t argsStart = std::min(name.find(kArgsStart), name.size());
  SymbolNameRecord record;
  record.symbol = StringAttr::get(context, name.take_front(argsStart));
  record.identifier =
      StringAttr::get(context, name.take_front(name.find(kIdentifierEnd)));
  if (auto func = dyn_cast<FuncInterface>(decl.getOperation()))
    record.signature = func.getFuncTypeGenerator();
  collectQualifiers(decl, record.modules, record.structs);
  record.mangled =
      buildMangledName(context, record.modules, record.structs, name);
  return record;
}

StringAttr SymbolNameRecord::mangledNameOf(SymbolOpInterface decl) {
  SmallVector<StringAttr, 2> modules, structs;
  collectQualifiers(decl, modules, structs);
  // Without qualifiers the mangled name is the name itself.
  StringAttr own = decl.getNameAttr();
  if (modules.empty() && structs.empty() && isa<mlir::NoneType>(own.getType()))
    return own;
  return buildMangledName(decl->getContext(), modules, structs,
                          own.getValue());
}

/// The argument text after the first "(" read as types: the inputs, and
/// after a ")" the results. Nothing when a type does not read.
static std::optional<FunctionType> parseArgumentTypes(StringRef text,
                                                      MLIRContext *context) {
  // Names come from outside (a symbol to demangle): MLIR's parser must not
  // see what it cannot survive.
  if (V::checkMLIRTextForParser(text))
    return std::nullopt;
  SmallVector<Type> inputs, results;
  SmallVector<Type> *current = &inputs;
  if (text.consume_front(")"))
    current = &results;
  // The type reader counts what it read from the start of the type, so the
  // blanks before a type are skipped here.
  while (!(text = text.ltrim()).empty()) {
    size_t numRead = 0;
    Type type = mlir::parseType(text, context, &numRead);
    if (!type || numRead == 0)
      return std::nullopt;
    current->push_back(type);
    text = text.drop_front(numRead);
    if (text.consume_front(",") && text.empty())
      break;
    if (text.consume_front(")"))
      current = &results;
  }
  return FunctionType::get(context, inputs, results);
}

std::optional<SymbolNameRecord>
SymbolNameRecord::parse(StringAttr mangled, bool parseSignature) {
  MLIRContext *context = mangled.getContext();
  SymbolNameRecord record;
  record.mangled = mangled;
  StringRef rest = mangled.getValue();
  // Components end at "::" until the bracketed argument text begins.
  while (true) {
    size_t separator = rest.find(kSeparator);
    if (separator == StringRef::npos || separator >= rest.find(kIdentifierEnd))
      break;
    record.modules.push_back(
        StringAttr::get(context, rest.take_front(separator)));
    rest = rest.drop_front(separator + kSeparator.size());
  }
  size_t argsStart = rest.find(kArgsStart);
  record.symbol = StringAttr::get(context, rest.take_front(argsStart));
  record.identifier =
      StringAttr::get(context, rest.take_front(rest.find(kIdentifierEnd)));
  if (parseSignature && argsStart != StringRef::npos &&
      !rest.contains(kSeparator)) {
    std::optional<FunctionType> signature =
        parseArgumentTypes(rest.drop_front(argsStart + 1), context);
    if (!signature)
      return std::nullopt;
    record.signature = *signature;
  }
  return record;
}

raw_ostream &SymbolNameRecord::print(raw_ostream &os) const {
  os << "Mangled: \"";
  llvm::printEscapedString(mangled.getValue(), os);
  os << "\" - Modules: [";
  llvm::interleaveComma(modules, os, [&](StringAttr name) { name.print(os); });
  os << "], Structs: [";
  llvm::interleaveComma(structs, os, [&](StringAttr name) { name.print(os); });
  os << "], Symbol: ";
  symbol.print(os);
  os << ", Identifier: ";
  identifier.print(os);
  os << ", Signature: ";
  if (signature)
    signature.print(os);
  else
    os << "(none)";
  return os;
}
