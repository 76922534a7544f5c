//===- ZADOParamExprString.cpp - Parameter expressions as message text ----===//
//
// Messages about compile-time values show them as the parameter syntax
// writes them. That printer is written against MLIR's assembly printer, which
// only exists while a module is printed; a minimal printer bound to a string
// stream lets messages use the same code outside of printing.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOSyntax.h"
#include "ZADO/dialects/zado/ZADOText.h"

#include "mlir/IR/AsmState.h"

#include "llvm/ADT/SetVector.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/raw_ostream.h"

using namespace mlir;

namespace {
/// Prints types and attributes in their generic form and never uses aliases,
/// so that the text does not depend on the module around the value.
class StreamAsmPrinter final : public AsmPrinter {
public:
  explicit StreamAsmPrinter(raw_ostream &os, AsmState *state = nullptr)
      : os(os), state(state) {}

  raw_ostream &getStream() const override { return os; }
  void printNewline() override { os << '\n'; }
  void increaseIndent() override {}
  void decreaseIndent() override {}
  void printFloat(const llvm::APFloat &value) override {
    llvm::SmallString<16> text;
    value.toString(text);
    os << text;
  }
  void printType(Type type) override {
    if (state && type)
      type.print(os, *state);
    else
      type.print(os);
  }
  void printAttribute(Attribute attr) override {
    if (state && attr)
      attr.print(os, *state);
    else
      attr.print(os);
  }
  void printAttributeWithoutType(Attribute attr) override {
    if (state && attr)
      attr.print(os, *state, /*elideType=*/true);
    else
      attr.print(os, /*elideType=*/true);
  }
  void printNamedAttribute(NamedAttribute attr) override {
    printKeywordOrString(attr.getName().getValue());
    if (isa<UnitAttr>(attr.getValue()))
      return;
    os << " = ";
    printAttribute(attr.getValue());
  }
  LogicalResult printAlias(Attribute) override { return failure(); }
  LogicalResult printAlias(Type) override { return failure(); }
  void printKeywordOrString(StringRef keyword) override {
    if (isBareIdentifier(keyword))
      os << keyword;
    else
      printString(keyword);
  }
  void printString(StringRef string) override {
    os << '"';
    llvm::printEscapedString(string, os);
    os << '"';
  }
  void printSymbolName(StringRef symbolRef) override {
    os << '@';
    printKeywordOrString(symbolRef);
  }
  void printResourceHandle(const AsmDialectResourceHandle &) override {
    os << "<<resource>>";
  }

protected:
  LogicalResult pushCyclicPrinting(const void *opaquePointer) override {
    return success(cyclic.insert(opaquePointer));
  }
  void popCyclicPrinting() override { cyclic.pop_back(); }

private:
  static bool isBareIdentifier(StringRef text) {
    if (text.empty() || !(llvm::isAlpha(text.front()) || text.front() == '_'))
      return false;
    return llvm::all_of(text.drop_front(), [](char c) {
      return llvm::isAlnum(c) || c == '_' || c == '$' || c == '.';
    });
  }

  raw_ostream &os;
  /// Null when each print makes a state of its own.
  AsmState *state;
  llvm::SetVector<const void *> cyclic;
};

std::string printParamExprText(Attribute attr, AsmState *state) {
  std::string text;
  llvm::raw_string_ostream os(text);
  if (auto typed = dyn_cast<TypedAttr>(attr)) {
    StreamAsmPrinter printer(os, state);
    V::ZADO::printParamExpr(printer, typed);
  } else if (state && attr) {
    attr.print(os, *state);
  } else {
    attr.print(os);
  }
  return text;
}
} // namespace

std::string V::ZADO::paramExprToString(Attribute attr) {
  return printParamExprText(attr, nullptr);
}

std::string V::ZADO::paramExprToString(Attribute attr, AsmState &state) {
  return printParamExprText(attr, &state);
}

StringAttr V::ZADO::paramExprToStringAttr(TypedAttr value) {
  std::string text;
  llvm::raw_string_ostream os(text);
  StreamAsmPrinter printer(os);
  printParamExprWithOptionalType(printer, value);
  return StringAttr::get(value.getContext(), text);
}

StringAttr V::ZADO::zadoTypeToStringAttr(Type type) {
  std::string text;
  llvm::raw_string_ostream os(text);
  StreamAsmPrinter printer(os);
  printZADOType(printer, type);
  return StringAttr::get(type.getContext(), text);
}
