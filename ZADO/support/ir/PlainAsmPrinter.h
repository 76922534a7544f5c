//===- PlainAsmPrinter.h - Attribute and type printing without state ------===//
//
// Prints attributes, types, strings and symbol names straight to a stream,
// with no printer state and never an alias; parameter expressions use it to
// print the values inside them and to turn attributes and types into text.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_PLAINASMPRINTER_H
#define ZADO_SUPPORT_PLAINASMPRINTER_H

#include "mlir/IR/OpImplementation.h"
#include "llvm/ADT/SmallVector.h"

namespace V {

class PlainAsmPrinter : public mlir::AsmPrinter {
public:
  explicit PlainAsmPrinter(llvm::raw_ostream &os) : os(os) {}
  ~PlainAsmPrinter() override;

  llvm::raw_ostream &getStream() const override { return os; }
  void printFloat(const llvm::APFloat &value) override;
  void printType(mlir::Type type) override;
  void printAttribute(mlir::Attribute attr) override;
  void printAttributeWithoutType(mlir::Attribute attr) override;
  llvm::LogicalResult printAlias(mlir::Attribute attr) override;
  llvm::LogicalResult printAlias(mlir::Type type) override;
  void printKeywordOrString(llvm::StringRef keyword) override;
  void printString(llvm::StringRef string) override;
  void printSymbolName(llvm::StringRef symbolRef) override;
  void printResourceHandle(const mlir::AsmDialectResourceHandle &resource) override;

  // The printer has no indentation or line state; these keep attribute and
  // type printers that call them working instead of reaching the missing
  // state of the base class.
  void printNewline() override;
  void increaseIndent() override {}
  void decreaseIndent() override {}
  void printNamedAttribute(mlir::NamedAttribute attr) override;

protected:
  llvm::LogicalResult pushCyclicPrinting(const void *opaquePointer) override;
  void popCyclicPrinting() override;

private:
  llvm::raw_ostream &os;
  /// Elements being printed, so that a self-referencing type stops.
  llvm::SmallVector<const void *> cyclicStack;
};

} // namespace V

#endif // ZADO_SUPPORT_PLAINASMPRINTER_H
