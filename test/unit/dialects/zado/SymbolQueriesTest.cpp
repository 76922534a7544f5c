//===- SymbolQueriesTest.cpp - Parameter texts and decorator lookup -------===//
//
// How elaboration errors show parameter values at each verbosity, which
// symbols a module exports, and which decorators match a qualified name.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOSymbolQueries.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::ZADO;

namespace {

class ZADOSymbolQueriesTest : public ::testing::Test {
protected:
  ZADOSymbolQueriesTest() { context.loadDialect<ZADODialect>(); }

  // The declaration has type index even when a test pairs it with a string or a float. The
  // formatter is expected to take the name from here and the text from the value.
  ParamDeclAttr decl(StringRef name) {
    return ParamDeclAttr::get(&context, StringAttr::get(&context, name),
                              IndexType::get(&context));
  }
  // Builds a reference to a function at the path root::nested. The function takes nothing and
  // returns index, and its generator has no parameters, because only the path matters for
  // matching.
  TypedAttr symbolConstant(StringRef root, ArrayRef<StringRef> nested) {
    SmallVector<FlatSymbolRefAttr> refs;
    for (StringRef name : nested)
      refs.push_back(FlatSymbolRefAttr::get(&context, name));
    auto funcType = FuncType::get(
        FunctionType::get(&context, {}, {IndexType::get(&context)}), {},
        FuncTypeFlags::None);
    auto type = llvm::cast<FuncTypeGeneratorType>(
        GeneratorType::get(&context, {}, funcType, {}));
    return SymbolConstantAttr::get(
        &context, SymbolRefAttr::get(&context, root, refs), {}, type);
  }

  MLIRContext context;
};

// Level 0 shows nothing, level 1 shows simple values and replaces the others by dots, and level 2
// prints those in full. Names are cut at the backtick, so "s`2x1" is shown as "s".
TEST_F(ZADOSymbolQueriesTest, ParameterValuesByVerbosity) {
  Type index = IndexType::get(&context);
  auto n = IntegerAttr::get(index, 4);
  auto s = StringAttr::get("ab", StringType::get(&context));
  EXPECT_EQ(formatParameterValues({decl("n"), decl("s")}, {n, s}, 1),
            "(\"n\": 4, \"s\": ab)");
  EXPECT_EQ(formatParameterValues({decl("n")}, {n}, 0), "");
  // The mark of a parameter's nesting depth is the compiler's, not a name
  // the user wrote.
  EXPECT_EQ(formatParameterValues({decl("n`"), decl("s`2x1")}, {n, s}, 1),
            "(\"n\": 4, \"s\": ab)");
  EXPECT_EQ(formatParameterValues({}, {}, 2), "");

  auto type = TypeParamAttr::get(&context, index, index, TypeType::get(&context));
  // A type value is not simple, so at level 1 the whole entry, name included, gives way to the
  // dots.
  EXPECT_EQ(formatParameterValues({decl("T")}, {type}, 1), "(...)");
  // Only the beginning of the printed attribute is checked, which leaves the rest of its syntax
  // free to change.
  EXPECT_NE(formatParameterValues({decl("T")}, {type}, 2).find("\"T\": #zado.type"),
            std::string::npos);

  // All eight bits are set, which is 255 when read as unsigned. The expected text is -1: the
  // formatter reads the bits as signed although the type says unsigned.
  auto negative = IntegerAttr::get(IntegerType::get(&context, 8,
                                                    IntegerType::Unsigned),
                                   APInt(8, 0xFF));
  // A one-bit integer is the exception to the signed reading. It is shown as true and not as -1.
  auto flag = IntegerAttr::get(IntegerType::get(&context, 1), 1);
  auto half = FloatAttr::get(Float32Type::get(&context), 0.5);
  EXPECT_EQ(formatParameterValues({decl("u"), decl("b"), decl("f")},
                                  {negative, flag, half}, 1),
            "(\"u\": -1, \"b\": true, \"f\": 0.5)");

  SIMDType lanes = SIMDType::getForDType(&context, 2, 0x8B); // si32
  // The second element passes -2 through a 64-bit unsigned value, so APInt is told that it is
  // signed and may be narrowed to 32 bits. It prints as -2 again.
  auto simd = SIMDAttr::get(&context,
                            {SIMDElementValue(APInt(32, 1), 0x8B),
                             SIMDElementValue(APInt(32, uint64_t(-2), true), 0x8B)},
                            lanes);
  EXPECT_EQ(formatParameterValues({decl("v")}, {simd}, 1), "(\"v\": [1, -2])");
}

TEST_F(ZADOSymbolQueriesTest, DecoratorsMatchByQualifiedName) {
  // The wanted name is the full path, with the root and each nested name joined by "::".
  StringRef hidden = "std::documentation::documentation::doc_hidden";
  // The last component carries an argument list. It still matches, so the text from the
  // parenthesis on does not take part in the comparison.
  TypedAttr exact =
      symbolConstant("std", {"documentation", "documentation", "doc_hidden(x)"});
  EXPECT_TRUE(hasDecoratorNamed({exact}, hidden));
  // With arguments, the callee's symbol decides.
  auto applied = ParamOperatorAttr::get(&context, POC::apply, {exact},
                                        IndexType::get(&context));
  EXPECT_TRUE(hasDecoratorNamed({applied}, hidden));
  // One level of "documentation" is missing. A match on the last name alone is not enough.
  EXPECT_FALSE(hasDecoratorNamed(
      {symbolConstant("std", {"documentation", "doc_hidden"})}, hidden));
  // The path has the right shape and differs only in the capital letter of the root, so the
  // comparison is case-sensitive.
  EXPECT_FALSE(hasDecoratorNamed(
      {symbolConstant("Std", {"documentation", "documentation", "doc_hidden"})},
      hidden));
  EXPECT_FALSE(hasDecoratorNamed({}, hidden));
  // A mere prefix of the path does not match either.
  EXPECT_FALSE(hasDecoratorNamed({exact}, "std"));
}

/// Nested modules stand in for exportable declarations: the name is the
/// module's symbol name, the kind its "exported" flag.
struct ModuleExport
    : public ExportInterface::ExternalModel<ModuleExport, ModuleOp> {
  StringAttr getSymNameAttr(Operation *op) const {
    return cast<ModuleOp>(op).getSymNameAttr();
  }
  // Null stands for no separate linkage name.
  TypedAttr getLinkageNameAttr(Operation *) const { return {}; }
  ExportKind getExportKind(Operation *op) const {
    return op->hasAttr("exported") ? ExportKind::exported
                                   : ExportKind::not_exported;
  }
  // Does nothing, so the "exported" attribute remains the one source of the kind.
  void setExportKind(Operation *, ExportKind) const {}
};

TEST_F(ZADOSymbolQueriesTest, ExportedSymbolsInProgramOrder) {
  ModuleOp::attachInterface<ModuleExport>(context);
  // The operation "test.other" belongs to no registered dialect, and MLIR refuses to create such
  // an operation unless this is allowed.
  context.allowUnregisteredDialects();
  OwningOpRef<ModuleOp> module = ModuleOp::create(UnknownLoc::get(&context));
  auto add = [&](StringRef name, bool exported) {
    // Inserting at the end of the body keeps the operations in the order of the calls, which is
    // the order the result is compared with.
    OpBuilder builder = OpBuilder::atBlockEnd(module->getBody());
    auto decl = ModuleOp::create(builder, UnknownLoc::get(&context), name);
    if (exported)
      decl->setAttr("exported", UnitAttr::get(&context));
  };
  add("helper", true);
  add("main", false); // named main, but not exported
  add("run", true);
  // A second symbol of the same name. The module verifier would reject the pair, but the module is
  // never verified here.
  add("run", true);
  add("main", true);
  // An operation without the interface is skipped.
  OperationState state(UnknownLoc::get(&context), "test.other");
  // The operation gets a symbol name so that the absence of the interface is the one reason left
  // for skipping it.
  state.addAttribute(SymbolTable::getSymbolAttrName(),
                     StringAttr::get(&context, "other"));
  // The block takes ownership of the new operation, and it is destroyed together with the module.
  module->getBody()->push_back(Operation::create(state));

  ExportedSymbols symbols = collectExportedSymbols(*module);
  SmallVector<StringRef> names;
  for (auto &[name, kind] : symbols) {
    names.push_back(name.getValue());
    EXPECT_EQ(kind, ExportKind::exported);
  }
  // The second "run" adds nothing. The first "main" was not exported and so reserves no place; the
  // later one enters at its own position, after "run".
  EXPECT_EQ(names, (SmallVector<StringRef>{"helper", "run", "main"}));
  // The first of two same-named symbols keeps its place.
  EXPECT_EQ(symbols.find(StringAttr::get(&context, "run")) - symbols.begin(), 1);
  OwningOpRef<ModuleOp> empty = ModuleOp::create(UnknownLoc::get(&context));
  EXPECT_TRUE(collectExportedSymbols(*empty).empty());
}

} // namespace
