//===- MLIRServicesTest.cpp - Plain printer, capture and bytecode reading -===//

#include "ZADO/support/ir/BytecodeReading.h"
#include "ZADO/support/diagnostics/DiagnosticCapture.h"
#include "ZADO/support/ir/PlainAsmPrinter.h"

#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

#include <thread>

using namespace V;

namespace {

// Tests three helpers around MLIR: a printer that writes names, floats, attributes and types as
// plain text, a capture that collects diagnostics, and a reader that turns bytecode into one
// operation. The printer tests run a callback on a fresh printer over a string and compare the
// text. The capture tests register an ordinary handler first; MLIR asks the newest handler first,
// so that one sees just what the captures let through. The reader test writes a module to memory,
// reads it back, then feeds broken bytes.
template <typename Fn> std::string printed(Fn fn) {
  std::string text;
  llvm::raw_string_ostream os(text);
  PlainAsmPrinter printer(os);
  fn(printer);
  return text;
}

TEST(PlainAsmPrinterTest, KeywordsStringsAndSymbols) {
  // A bare keyword may hold dots, dollar signs and underscores but not begin with a digit. In
  // quoted text a backslash is doubled, while a quote and a newline become a backslash with two
  // hex digits. A symbol follows the same choice behind an @.
  struct Case {
    const char *text;
    const char *keyword;
    const char *symbol;
  } cases[] = {
      {"", "\"\"", "@\"\""},
      {"a.b$c_1", "a.b$c_1", "@a.b$c_1"},
      {"_x", "_x", "@_x"},
      {"1abc", "\"1abc\"", "@\"1abc\""},
      {"has space", "\"has space\"", "@\"has space\""},
      {"q\"\\\n", "\"q\\22\\\\\\0A\"", "@\"q\\22\\\\\\0A\""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(printed([&](PlainAsmPrinter &p) { p.printKeywordOrString(c.text); }),
              c.keyword);
    EXPECT_EQ(printed([&](PlainAsmPrinter &p) { p.printSymbolName(c.text); }),
              c.symbol);
  }
}

TEST(PlainAsmPrinterTest, Floats) {
  // The six-decimal form is used where it reads back as the same value: 0.1 passes, but 1.2345678
  // would become 1.234568, another number.
  auto text = [](llvm::APFloat value) {
    return printed([&](PlainAsmPrinter &p) { p.printFloat(value); });
  };
  EXPECT_EQ(text(llvm::APFloat(1.0)), "1.000000e+00");
  EXPECT_EQ(text(llvm::APFloat(0.5f)), "5.000000e-01");
  EXPECT_EQ(text(llvm::APFloat(0.1)), "1.000000e-01");
  // Eight significant digits do not survive six decimals: the exact form.
  EXPECT_EQ(text(llvm::APFloat(1.2345678)), "1.2345678");
  // NaN and infinity are written as raw bits, so the digit count follows the type: 16 for a
  // double, 8 for a float, with the sign in the top bit.
  EXPECT_EQ(text(llvm::APFloat::getNaN(llvm::APFloat::IEEEdouble())),
            "0x7FF8000000000000");
  EXPECT_EQ(text(llvm::APFloat::getInf(llvm::APFloat::IEEEsingle(), true)),
            "0xFF800000");
}

TEST(PlainAsmPrinterTest, AttributesAndTypesWithoutAliases) {
  mlir::MLIRContext context;
  mlir::Builder b(&context);
  mlir::Attribute one = b.getI32IntegerAttr(1);
  EXPECT_EQ(printed([&](PlainAsmPrinter &p) { p.printAttribute(one); }),
            "1 : i32");
  EXPECT_EQ(
      printed([&](PlainAsmPrinter &p) { p.printAttributeWithoutType(one); }),
      "1");
  EXPECT_EQ(printed([&](PlainAsmPrinter &p) {
              p.printType(b.getFunctionType({b.getI32Type()}, {}));
            }),
            "(i32) -> ()");
  std::string out = printed([&](PlainAsmPrinter &p) {
    // Failure without output tells the caller to spell out the attribute or type itself.
    EXPECT_TRUE(mlir::failed(p.printAlias(one)));
    EXPECT_TRUE(mlir::failed(p.printAlias(b.getI32Type())));
  });
  EXPECT_EQ(out, "");
}

TEST(DiagnosticCaptureTest, CapturesUntilDetached) {
  mlir::MLIRContext context;
  mlir::Location loc = mlir::UnknownLoc::get(&context);
  std::vector<std::string> printed;
  mlir::ScopedDiagnosticHandler printer(&context, [&](mlir::Diagnostic &d) {
    printed.push_back(d.str());
    return mlir::success();
  });
  {
    DiagnosticCapture outer(&context, false);
    {
      DiagnosticCapture inner(&context, false);
      mlir::emitError(loc) << "first";
      // Detaching stops the capture but keeps what it holds: "first" stays in `inner`, and
      // "second" passes on to `outer`, the next newest handler.
      inner.detach();
      mlir::emitWarning(loc) << "second";
      EXPECT_EQ(inner.diagnostics.size(), 1u);
    }
    EXPECT_EQ(outer.diagnostics.size(), 1u);
    std::vector<std::string> seen;
    // The callback captures nothing; the vector reaches it through the user pointer.
    outer.forEach(
        [](void *user, mlir::Diagnostic &d) {
          static_cast<std::vector<std::string> *>(user)->push_back(d.str());
        },
        &seen);
    EXPECT_EQ(seen, std::vector<std::string>{"second"});
  }
  // Leaving its block ended the outer capture without a call to detach, so this remark reaches the
  // first handler.
  mlir::emitRemark(loc) << "third";
  EXPECT_EQ(printed, std::vector<std::string>{"third"});
}

TEST(DiagnosticCaptureTest, CurrentThreadOnlyLeavesOtherThreads) {
  mlir::MLIRContext context(mlir::MLIRContext::Threading::DISABLED);
  mlir::Location loc = mlir::UnknownLoc::get(&context);
  std::vector<std::string> printed;
  mlir::ScopedDiagnosticHandler printer(&context, [&](mlir::Diagnostic &d) {
    printed.push_back(d.str());
    return mlir::success();
  });
  DiagnosticCapture capture(&context, /*currentThreadOnly=*/true);
  std::thread other([&] { mlir::emitWarning(loc) << "elsewhere"; });
  // Joining before the next warning keeps the two threads from emitting at once.
  other.join();
  mlir::emitWarning(loc) << "here";
  capture.detach();
  ASSERT_EQ(capture.diagnostics.size(), 1u);
  EXPECT_EQ(capture.diagnostics[0].str(), "here");
  EXPECT_EQ(printed, std::vector<std::string>{"elsewhere"});
}

TEST(BytecodeReadingTest, ReadsOneOperationOrNothing) {
  mlir::MLIRContext context;
  mlir::ParserConfig config(&context);
  mlir::OpBuilder builder(&context);
  mlir::OwningOpRef<mlir::ModuleOp> module =
      mlir::ModuleOp::create(builder.getUnknownLoc(), "cached");
  std::string bytes;
  llvm::raw_string_ostream os(bytes);
  ASSERT_TRUE(mlir::succeeded(mlir::writeBytecodeToFile(*module, os)));

  mlir::OwningOpRef<mlir::Operation *> op =
      readSingleOperation(config, llvm::MemoryBufferRef(bytes, "cache"));
  ASSERT_TRUE(op);
  auto read = llvm::dyn_cast<mlir::ModuleOp>(op.get());
  ASSERT_TRUE(read);
  EXPECT_EQ(read.getSymName(), "cached");
  // The operation belongs to no block, so the owning reference is what frees it.
  EXPECT_EQ(op->getBlock(), nullptr);

  std::vector<std::string> errors;
  mlir::ScopedDiagnosticHandler quiet(&context, [&](mlir::Diagnostic &d) {
    errors.push_back(d.str());
    return mlir::success();
  });
  // Missing bytes, bytes without the bytecode magic and a file cut in half must each give a null
  // reference, not a partial module.
  for (llvm::StringRef bad :
       {llvm::StringRef(), llvm::StringRef("not bytecode"),
        llvm::StringRef(bytes).take_front(bytes.size() / 2)})
    EXPECT_FALSE(readSingleOperation(config, llvm::MemoryBufferRef(bad, "bad")));
  EXPECT_FALSE(errors.empty());
}

} // namespace
