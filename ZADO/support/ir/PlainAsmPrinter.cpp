//===- PlainAsmPrinter.cpp - Attribute and type printing without state ----===//

#include "ZADO/support/ir/PlainAsmPrinter.h"

#include "mlir/IR/Attributes.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Dialect.h"
#include "mlir/IR/Types.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/Error.h"

using namespace V;

// Writes text for attributes, types, floats and names directly to the stream given at
// construction. Whole attributes and types are handed to MLIR's own print on that stream, while
// strings, symbol names and named attributes are built up from one another here. The cyclic stack
// is the one thing that changes between calls, and pushes and pops on it must pair up.
PlainAsmPrinter::~PlainAsmPrinter() = default;

void PlainAsmPrinter::printFloat(const llvm::APFloat &value) {
  if (value.isFinite()) {
    // The scientific form when it reads back to the same bits.
    llvm::SmallString<128> text;
    value.toString(text, /*FormatPrecision=*/6, /*FormatMaxPadding=*/0,
                   /*TruncateZero=*/false);
    // Reread in the value's own semantics, since whether six digits suffice depends on the format:
    // as a double, 0.1 passes as 1.000000e-01, but 1/3 gives 3.333330e-01 and falls through.
    llvm::APFloat reread(value.getSemantics());
    auto status =
        reread.convertFromString(text, llvm::APFloat::rmNearestTiesToEven);
    // An Expected that holds an error must have it taken before destruction, or LLVM builds with
    // error checks abort.
    if (!status)
      llvm::consumeError(status.takeError());
    else if (reread.bitwiseIsEqual(value)) {
      os << text;
      return;
    }
    // Otherwise the shortest exact form, if it reads as a float.
    text.clear();
    value.toString(text);
    // Without a point the text would read as an integer: the double 16777217 prints as just those
    // digits here, so it goes out as 0x4170000010000000.
    if (llvm::StringRef(text).contains('.')) {
      os << text;
      return;
    }
  }
  // Infinities, NaNs and the rest: the bits in hexadecimal.
  llvm::SmallString<32> bits;
  value.bitcastToAPInt().toString(bits, /*Radix=*/16, /*Signed=*/false,
                                  /*formatAsCLiteral=*/true);
  os << bits;
}

void PlainAsmPrinter::printType(mlir::Type type) { type.print(os); }

void PlainAsmPrinter::printAttribute(mlir::Attribute attr) { attr.print(os); }

void PlainAsmPrinter::printAttributeWithoutType(mlir::Attribute attr) {
  attr.print(os, /*elideType=*/true);
}

// Failure tells the caller that no alias was written, so it prints the attribute in full.
llvm::LogicalResult PlainAsmPrinter::printAlias(mlir::Attribute) {
  return llvm::failure();
}

llvm::LogicalResult PlainAsmPrinter::printAlias(mlir::Type) {
  return llvm::failure();
}

/// A bare keyword: a letter or "_", then letters, digits, "$", "." or "_".
static bool isBareKeyword(llvm::StringRef text) {
  // The empty test comes first because front() needs a character; an empty name is therefore
  // printed as "".
  if (text.empty() || !(llvm::isAlpha(text.front()) || text.front() == '_'))
    return false;
  return llvm::all_of(text.drop_front(), [](char c) {
    return llvm::isAlnum(c) || c == '$' || c == '.' || c == '_';
  });
}

void PlainAsmPrinter::printKeywordOrString(llvm::StringRef keyword) {
  if (isBareKeyword(keyword))
    os << keyword;
  else
    printString(keyword);
}

void PlainAsmPrinter::printString(llvm::StringRef string) {
  os << '"';
  llvm::printEscapedString(string, os);
  os << '"';
}

// The quotes follow the sign: foo gives @foo, and "a b" gives @"a b".
void PlainAsmPrinter::printSymbolName(llvm::StringRef symbolRef) {
  os << '@';
  printKeywordOrString(symbolRef);
}

void PlainAsmPrinter::printResourceHandle(
    const mlir::AsmDialectResourceHandle &resource) {
  mlir::Dialect *dialect = resource.getDialect();
  auto *interface =
      dialect ? dialect->getRegisteredInterface<mlir::OpAsmDialectInterface>()
              : nullptr;
  if (!interface) {
    os << "<<unknown resource>>";
    return;
  }
  // Writes the key alone, not the resource's contents.
  os << interface->getResourceKey(resource);
}

void PlainAsmPrinter::printNewline() { os << '\n'; }

void PlainAsmPrinter::printNamedAttribute(mlir::NamedAttribute attr) {
  printKeywordOrString(attr.getName().getValue());
  // A unit attribute says all by being present, so its name stands alone.
  if (llvm::isa<mlir::UnitAttr>(attr.getValue()))
    return;
  os << " = ";
  printAttribute(attr.getValue());
}

llvm::LogicalResult
PlainAsmPrinter::pushCyclicPrinting(const void *opaquePointer) {
  // A failed push adds nothing, so the caller must pop only after a success; an extra pop would
  // drop an enclosing element's entry.
  if (llvm::is_contained(cyclicStack, opaquePointer))
    return llvm::failure();
  cyclicStack.push_back(opaquePointer);
  return llvm::success();
}

void PlainAsmPrinter::popCyclicPrinting() {
  if (!cyclicStack.empty())
    cyclicStack.pop_back();
}
