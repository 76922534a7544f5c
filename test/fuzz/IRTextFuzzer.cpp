//===- IRTextFuzzer.cpp - MLIR text with the compiler's dialects ----------===//
//
// Parses (and so verifies) the input as MLIR text. What parses must print,
// read back from its printed form, and read back from the bytecode written
// for it: IR that cannot be written and read again is lost data. Inputs in
// MLIR's bytecode format are left to the record targets (FuzzSupport.h).
// Values of unregistered dialects are MLIR's opaque text, which its bytecode
// does not always read back (`!s<" ">` fails in mlir-opt too), and MLIR
// prints an empty symbol name as a marker its parser refuses: IR that holds
// either need not round-trip.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "mlir/Bytecode/BytecodeReader.h"
#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Block.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Operation.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdlib>

using namespace mlir;
using namespace zelk::fuzz;

static FuzzContext fuzzContext;

static bool holdsOpaqueValues(ModuleOp module) {
  bool found = false;
  AttrTypeWalker walker;
  walker.addWalk([&](Attribute attr) { found |= isa<OpaqueAttr>(attr); });
  walker.addWalk([&](Type type) { found |= isa<OpaqueType>(type); });
  module->walk([&](Operation *op) {
    walker.walk(op->getAttrDictionary());
    if (Attribute properties = op->getPropertiesAsAttribute())
      walker.walk(properties);
    for (Type type : op->getOperandTypes())
      walker.walk(type);
    for (Type type : op->getResultTypes())
      walker.walk(type);
    for (Region &region : op->getRegions())
      for (Block &block : region)
        for (BlockArgument argument : block.getArguments())
          walker.walk(argument.getType());
  });
  return found;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The lexer relies on the terminating nul that a string provides.
  std::string text(reinterpret_cast<const char *>(data), size);
  if (isBytecode(llvm::MemoryBufferRef(text, "input")) || crashesMLIRParser(text))
    return 0;
  MLIRContext &context = fuzzContext.get();
  ParserConfig config(&context);
  // Top-level operations other than one module go into one, as the tools
  // read them.
  OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(text, config);
  if (!module)
    return 0;

  std::string printed;
  llvm::raw_string_ostream os(printed);
  module->print(os);
  bool opaque = holdsOpaqueValues(*module) ||
                StringRef(printed).contains("<<INVALID EMPTY SYMBOL>>");
  if (!parseSourceString<ModuleOp>(printed, config) && !opaque)
    std::abort();

  std::string bytecode;
  llvm::raw_string_ostream bytes(bytecode);
  if (failed(writeBytecodeToFile(*module, bytes)))
    return 0;
  Block fromBytecode;
  if (failed(readBytecodeFile(llvm::MemoryBufferRef(bytecode, "bytecode"),
                              &fromBytecode, config)) &&
      !opaque)
    std::abort();
  return 0;
}
