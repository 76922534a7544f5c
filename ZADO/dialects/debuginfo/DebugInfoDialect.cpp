//===- DebugInfoDialect.cpp - The debuginfo dialect -----------------------===//
//
// Registration of the attributes, operations and types, the alias names the
// printer uses for them, and the DWARF language names of compile units.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/DebugInfoDialect.h"
#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h"
#include "ZADO/dialects/debuginfo/DebugInfoOps.h"

#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/TypeSwitch.h"
#include "llvm/BinaryFormat/Dwarf.h"

using namespace mlir;
using namespace V::DebugInfo;

#include "ZADO/dialects/debuginfo/DebugInfoDialect.cpp.inc"
#include "ZADO/dialects/debuginfo/DebugInfoEnums.cpp.inc"

namespace V::DebugInfo {
// Sets up the debuginfo dialect in a context and handles parts of its text form. Loading the
// dialect runs initialize, which registers attributes, operations and types and installs the alias
// and bytecode interfaces; the printer later asks the alias interface for a short name for an
// attribute or type. The two language functions are a parse and print pair that must agree, so
// that a printed language name reads back as the same code.
void registerBytecodeInterface(DebugInfoDialect *dialect);
} // namespace V::DebugInfo

namespace {
/// Proposes an alias named after the mnemonic for every attribute and type of
/// the dialect, except plain source names.
struct DebugInfoOpAsmInterface : public OpAsmDialectInterface {
  using OpAsmDialectInterface::OpAsmDialectInterface;

  AliasResult getAlias(Attribute attr, raw_ostream &os) const override {
    if (!attr)
      return AliasResult::NoAlias;
    if (auto name = llvm::dyn_cast<SourceNameAttr>(attr)) {
      if (name.getParamTypes().empty() && name.getArgTypes().empty() &&
          name.getParamValues().empty() && !name.getParent())
        return AliasResult::NoAlias;
      StringRef text = name.getName().getValue();
      // An alias is built only from letters, digits and underscores: a name `add_one` that has
      // parameter types becomes `add_one_name`, while `a.b` gets no alias and is printed in full.
      if (!llvm::all_of(text, [](char c) {
            return llvm::isAlnum(c) || c == '_';
          }))
        return AliasResult::NoAlias;
      os << text << "_name";
      // Overridable lets another dialect's interface propose a different alias; the printer tells
      // equal aliases apart with a suffix.
      return AliasResult::OverridableAlias;
    }
    // An attribute kind left out of this list falls to the default and is printed in full where it
    // is used.
    return llvm::TypeSwitch<Attribute, AliasResult>(attr)
        .Case<DICompileUnitAttr, DIFileAttr, DILexicalBlockAttr,
              DILocalVariableAttr, DICallLocAttr, DISubprogramAttr,
              DIAggregatesIntoExprAttr, DIDerefExprAttr, DIIRValueExprAttr,
              DIRefOfExprAttr>([&](auto a) {
          os << a.getMnemonic();
          return AliasResult::OverridableAlias;
        })
        .Default([](Attribute) { return AliasResult::NoAlias; });
  }

  AliasResult getAlias(Type type, raw_ostream &os) const override {
    return llvm::TypeSwitch<Type, AliasResult>(type)
        .Case<DIArrayType, DIBasicType, DIMemberType, DIPointerType,
              DIStructType, DISubroutineType, DITargetIndependentPointerType,
              DIUnresolvedMLIRType, DIUnspecifiedType, DIVariantType,
              DIVectorType>([&](auto t) {
          os << t.getMnemonic();
          return AliasResult::OverridableAlias;
        })
        .Default([](Type) { return AliasResult::NoAlias; });
  }
};
} // namespace

void DebugInfoDialect::initialize() {
  registerAttributes();
  addOperations<
#define GET_OP_LIST
#include "ZADO/dialects/debuginfo/DebugInfoOps.cpp.inc"
      >();
  registerTypes();
  addInterfaces<DebugInfoOpAsmInterface>();
  registerBytecodeInterface(this);
}

// Null gives false, so callers can pass the metadata of a fused location that has none.
bool V::DebugInfo::isDebugInfoDialectAttr(Attribute attr) {
  return attr && llvm::isa<DebugInfoDialect>(attr.getDialect());
}

//===----------------------------------------------------------------------===//
// Source languages
//===----------------------------------------------------------------------===//

FailureOr<unsigned> V::DebugInfo::parseDwarfLanguageParam(AsmParser &parser) {
  // Taken before the keyword is consumed, so that the error points at the name.
  SMLoc loc = parser.getCurrentLocation();
  StringRef name;
  if (parser.parseKeyword(&name))
    return failure();
  // LLVM's lookup gives 0 for a name it does not know, and 0 also marks the name rejected below,
  // so one test reports both.
  unsigned language = name == "DW_LANG_Zelk" ? DW_LANG_Zelk
                                             : llvm::dwarf::getLanguage(name);
  // The code of Zelk is spelled only by its own name.
  if (language == DW_LANG_Zelk && name != "DW_LANG_Zelk")
    language = 0;
  if (language == 0)
    return parser.emitError(loc)
           << "invalid debug info debug info language name: " << name;
  return language;
}

void V::DebugInfo::printDwarfLanguageParam(AsmPrinter &printer,
                                           unsigned language) {
  // Tested before asking LLVM, because the parser accepts code 0x0033 only under this spelling;
  // any other text for it would not read back.
  if (language == DW_LANG_Zelk)
    printer << "DW_LANG_Zelk";
  else
    printer << llvm::dwarf::LanguageString(language);
}
