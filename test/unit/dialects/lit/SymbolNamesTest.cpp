//===- SymbolNamesTest.cpp - Records built from declarations and parsed ---===//

#include "LITTestBase.h"

#include "ZADO/dialects/lit/LITOpInterfaces.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITSymbolNames.h"

#include "mlir/IR/BuiltinOps.h"

using namespace mlir;
using namespace V::ZADO::LIT;

namespace {

class LITSymbolNamesTest : public zelk_test::LITTestBase {};

std::string text(Attribute attr) {
  if (!attr)
    return "null";
  std::string result;
  llvm::raw_string_ostream os(result);
  attr.print(os);
  return result;
}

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
  // The mangled name alone is the record's, nested or not.
  m->walk([&](SymbolOpInterface decl) {
    if (!decl->getAttrOfType<StringAttr>(SymbolTable::getSymbolAttrName()))
      return;
    EXPECT_EQ(SymbolNameRecord::mangledNameOf(decl),
              SymbolNameRecord::fromDecl(decl).mangled)
        << decl.getName().str();
  });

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

// The in-place comparison answers as an equality with the built reference
// would: the whole chain must match, no more and no less, and the walk
// stops at the first enclosing operation that is no named symbol.
TEST_F(LITSymbolNamesTest, QualifiedSymbolComparedInPlace) {
  OwningOpRef<ModuleOp> m = parseSourceString<ModuleOp>(R"mlir(
    lit.package @p {
      lit.file_module @m {
        lit.struct.decl @S {
          lit.struct.decl @T {}
        }
      }
    })mlir",
                                                        &context);
  ASSERT_TRUE(m);
  SmallVector<Operation *> structs;
  m->walk([&](StructDeclOp op) { structs.push_back(op); });
  ASSERT_EQ(structs.size(), 2u);
  Operation *s = structs[1], *t = structs[0];
  auto ref = [&](StringRef root, ArrayRef<StringRef> nested) {
    SmallVector<FlatSymbolRefAttr> refs;
    for (StringRef name : nested)
      refs.push_back(FlatSymbolRefAttr::get(&context, name));
    return SymbolRefAttr::get(&context, root, refs);
  };
  EXPECT_EQ(getQualifiedSymbolRef(t), ref("p", {"m", "S", "T"}));
  SymbolRefAttr cases[] = {
      ref("p", {"m", "S", "T"}), ref("p", {"m", "S"}), ref("m", {"S", "T"}),
      ref("p", {"m", "T"}),      ref("q", {"m", "S", "T"}),
      ref("p", {"m", "S", "T", "U"}), ref("T", {}), SymbolRefAttr()};
  for (Operation *op : {s, t})
    for (SymbolRefAttr c : cases)
      EXPECT_EQ(isQualifiedSymbolRefOf(c, op), c == getQualifiedSymbolRef(op))
          << text(c) << " against " << text(getQualifiedSymbolRef(op));
}

// A member's reference is its parent's with the member's name added, and
// it ends below an enclosing operation that carries a "sym_name" but is no
// symbol, even when that operation's own reference, which does name it, was
// asked for first.
TEST_F(LITSymbolNamesTest, QualifiedSymbolExtendsOnlyASymbolParent) {
  context.allowUnregisteredDialects();
  OwningOpRef<ModuleOp> m = parseSourceString<ModuleOp>(R"mlir(
    lit.package @p {
      lit.file_module @m {
        "test.named"() ({
          lit.struct.decl @T {}
        }) {sym_name = "X"} : () -> ()
        lit.struct.decl @S {
          lit.struct.decl @U {}
        }
      }
    })mlir",
                                                        &context);
  ASSERT_TRUE(m);
  Operation *named = nullptr;
  StructDeclOp s, t, u;
  m->walk([&](Operation *op) {
    if (op->getName().getStringRef() == "test.named")
      named = op;
    if (auto decl = dyn_cast<StructDeclOp>(op))
      (decl.getSymName() == "S" ? s : decl.getSymName() == "T" ? t : u) =
          decl;
  });
  ASSERT_TRUE(named && s && t && u);
  auto ref = [&](StringRef root, ArrayRef<StringRef> nested) {
    SmallVector<FlatSymbolRefAttr> refs;
    for (StringRef name : nested)
      refs.push_back(FlatSymbolRefAttr::get(&context, name));
    return SymbolRefAttr::get(&context, root, refs);
  };
  EXPECT_EQ(getQualifiedSymbolRef(named), ref("p", {"m", "X"}));
  EXPECT_EQ(getQualifiedSymbolRef(t), ref("T", {}));
  EXPECT_EQ(getQualifiedSymbolRef(s), ref("p", {"m", "S"}));
  EXPECT_EQ(getQualifiedSymbolRef(u), ref("p", {"m", "S", "U"}));
  // A parent renamed after its reference was kept renames the member's.
  s.setSymName("R");
  EXPECT_EQ(getQualifiedSymbolRef(u), ref("p", {"m", "R", "U"}));
}

// The reference of an operation follows what happens to it and around it
// after it was first asked for: a renamed declaration or enclosing module,
// a declaration moved to another parent, and a new declaration made where
// an erased one was (the allocator mostly gives it the same address) each
// name it as built afresh, never as remembered.
TEST_F(LITSymbolNamesTest, QualifiedSymbolFollowsRenamesMovesAndErasure) {
  OwningOpRef<ModuleOp> m = parseSourceString<ModuleOp>(R"mlir(
    lit.package @p {
      lit.file_module @m {
        lit.struct.decl @S {
          lit.struct.decl @T {}
        }
      }
      lit.file_module @n {
        lit.struct.decl @S {}
      }
    })mlir",
                                                        &context);
  ASSERT_TRUE(m);
  SmallVector<StructDeclOp> structs;
  m->walk([&](StructDeclOp op) { structs.push_back(op); });
  ASSERT_EQ(structs.size(), 3u);
  StructDeclOp t = structs[0], s = structs[1], other = structs[2];
  auto ref = [&](StringRef root, ArrayRef<StringRef> nested) {
    SmallVector<FlatSymbolRefAttr> refs;
    for (StringRef name : nested)
      refs.push_back(FlatSymbolRefAttr::get(&context, name));
    return SymbolRefAttr::get(&context, root, refs);
  };
  auto qualified = [](Operation *op) {
    // Asked twice: the second answer is the remembered one.
    SymbolRefAttr first = getQualifiedSymbolRef(op);
    EXPECT_EQ(first, getQualifiedSymbolRef(op));
    return first;
  };

  // Two structs of one name in two modules.
  EXPECT_EQ(qualified(s), ref("p", {"m", "S"}));
  EXPECT_EQ(qualified(other), ref("p", {"n", "S"}));
  EXPECT_EQ(qualified(t), ref("p", {"m", "S", "T"}));

  s.setSymName("R");
  EXPECT_EQ(qualified(t), ref("p", {"m", "R", "T"}));
  cast<SymbolOpInterface>(s->getParentOp()).setName("k");
  EXPECT_EQ(qualified(t), ref("p", {"k", "R", "T"}));
  EXPECT_EQ(qualified(s), ref("p", {"k", "R"}));

  t->moveBefore(&other.getFields().front(), other.getFields().front().end());
  EXPECT_EQ(qualified(t), ref("p", {"n", "S", "T"}));

  Block *body = &s.getFields().front();
  t->erase();
  OpBuilder builder(&context);
  builder.setInsertionPointToEnd(body);
  auto made = StructDeclOp::create(builder, builder.getUnknownLoc(),
                                   builder.getStringAttr("U"));
  EXPECT_EQ(qualified(made), ref("p", {"k", "R", "U"}));

  // Taken out of every symbol: its own name alone.
  made->remove();
  EXPECT_EQ(qualified(made), ref("U", {}));
  made->erase();
}

} // namespace
