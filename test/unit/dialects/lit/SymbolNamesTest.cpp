//===- SymbolNamesTest.cpp - Records built from declarations and parsed ---===//

#include "LITTestBase.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITSymbolNames.h"

#include "mlir/IR/BuiltinOps.h"

using namespace mlir;
using namespace V::ZADO::LIT;

namespace {

class LITSymbolNamesTest : public zelk_test::LITTestBase {};

std::vector<std::string> strings(ArrayRef<StringAttr> names) {
  std::vector<std::string> result;
  for (StringAttr name : names)
    result.push_back(name.str());
  return result;
}

// Modules come before structs whatever their nesting, and a name taken
// apart again gives the identifier its declaration gave.
TEST_F(LITSymbolNamesTest, BuiltAndParsedRecordsAgree) {
  OwningOpRef<ModuleOp> m = parseSourceString<ModuleOp>(R"mlir(
    lit.package @p {
      lit.file_module @m {
        lit.struct.decl @S {
          lit.fn @"f([1])(i32)"(%v: i32) { lit.end_fn }
        }
      }
    })mlir",
                                                        &context);
  ASSERT_TRUE(m);
  FnOp fn;
  m->walk([&](FnOp op) { fn = op; });
  SymbolNameRecord built =
      SymbolNameRecord::fromDecl(cast<SymbolOpInterface>(fn.getOperation()));
  EXPECT_EQ(built.mangled.str(), "p::m::S::f([1])(i32)");
  EXPECT_EQ(strings(built.modules), (std::vector<std::string>{"p", "m"}));
  EXPECT_EQ(strings(built.structs), (std::vector<std::string>{"S"}));
  EXPECT_EQ(built.symbol.str(), "f");
  EXPECT_EQ(built.identifier.str(), "f");
  EXPECT_EQ(built.signature, fn.getFuncTypeGenerator());

  std::optional<SymbolNameRecord> parsed =
      SymbolNameRecord::parse(built.mangled, /*parseSignature=*/false);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->identifier, built.identifier);
  EXPECT_EQ(parsed->symbol, built.symbol);
  EXPECT_EQ(strings(parsed->modules),
            (std::vector<std::string>{"p", "m", "S"}));
  EXPECT_TRUE(parsed->structs.empty());
  EXPECT_FALSE(parsed->signature);
}

} // namespace
