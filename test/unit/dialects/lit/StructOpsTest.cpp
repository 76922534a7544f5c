//===- StructOpsTest.cpp - Builders, field queries and stored conventions -===//

#include "LITTestBase.h"

#include "../BytecodeRecords.h"

#include "ZADO/dialects/lit/LITNesting.h"
#include "ZADO/dialects/lit/LITOps.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Verifier.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

namespace {

// Creates struct, trait and extension declarations with the builders, or parses them from text,
// and checks their defaults, field queries, types and stored convention. The fixture owns one
// empty module and a builder pointing into its body, so what the builder makes belongs to that
// module and is destroyed with it. Tests that parse get a second module in the same context, which
// keeps types and attributes comparable across both. A test that adds members first moves the
// builder into the declaration's own block.
class StructOpsTest : public zelk_test::LITTestBase {
protected:
  StructOpsTest()
      : module(ModuleOp::create(UnknownLoc::get(&context))),
        builder(module->getBodyRegion()) {}

  // Has to stay declared before `builder`: members are initialized in declaration order, and the
  // builder's initializer reads the module's body. `loc` comes after both, which is why the
  // constructor makes its own location.
  OwningOpRef<ModuleOp> module;
  OpBuilder builder;
  Location loc = UnknownLoc::get(&context);
};

TEST_F(StructOpsTest, BuiltByNameReadyForMembers) {
  auto decl = StructDeclOp::create(builder, loc, builder.getStringAttr("S"));
  // Exactly one block exists from the start, so a caller can insert members through `front()`
  // without adding one.
  EXPECT_TRUE(llvm::hasSingleElement(decl.getFields()));
  EXPECT_EQ(decl.getConvention(), TypeConvention::memory_only);
  EXPECT_TRUE(cast<TraitType>(decl.getCanonicalTrait()).getTraits().empty());
  EXPECT_TRUE(decl.getDecorators().empty());
  auto extension = ExtensionDeclOp::create(builder, loc,
                                           builder.getStringAttr("e"),
                                           builder.getStringAttr("S"));
  EXPECT_TRUE(extension.getImmediateParents().getValue().empty());
  EXPECT_EQ(extension.getTargetStructName(), "S");
  EXPECT_TRUE(succeeded(verify(*module)));

  // Clearing a stable flag that is not there is no error.
  decl.setHasStableDecorator(false);
  EXPECT_FALSE(decl.getHasStableDecorator());
  EXPECT_FALSE(cast<ASTDeclInterface>(decl.getOperation()).isSynthetic());
  // The flag is set on the concrete operation and read through the interface, so both have to
  // reach the same stored value.
  decl.setSynthetic(true);
  EXPECT_TRUE(cast<ASTDeclInterface>(decl.getOperation()).isSynthetic());
}

// A trait fixes no convention until its parents do; its text says so, and
// text without a keyword reads back memory-only.
TEST_F(StructOpsTest, TraitBuiltByNameHasNoConventionYet) {
  auto decl = TraitDeclOp::create(builder, loc, builder.getStringAttr("Tr"));
  EXPECT_TRUE(llvm::hasSingleElement(decl.getFields()));
  EXPECT_EQ(decl.getConvention(), TypeConvention::unspecified);
  EXPECT_TRUE(decl.getParams().getValue().empty());
  EXPECT_TRUE(cast<TraitType>(decl.getCanonicalTrait()).getTraits().empty());
  EXPECT_TRUE(decl.getImmediateParents().getValue().empty());
  // An unspecified convention is valid in a declaration; the verifier does not demand that it be
  // settled.
  EXPECT_TRUE(succeeded(verify(*module)));
  std::string text;
  llvm::raw_string_ostream os(text);
  decl->print(os);
  // Compared whole, including the two spaces before the keyword. The keyword has to be printed,
  // since leaving it out would turn the convention into memory-only on the way back in.
  EXPECT_EQ(text, "lit.trait.decl @Tr  unspecified {\n}");

  // The source holds no builtin module at its top, so the parser wraps it in one, and the
  // declaration is the first operation of that body.
  OwningOpRef<ModuleOp> parsed = parseSourceString<ModuleOp>(
      "lit.trait.decl @Tr {}", ParserConfig(&context));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(cast<TraitDeclOp>(parsed->getBody()->front()).getConvention(),
            TypeConvention::memory_only);
}

// Only fields count, in block order; other members are skipped.
TEST_F(StructOpsTest, FieldQueries) {
  auto decl = StructDeclOp::create(builder, loc, builder.getStringAttr("S"));
  // Without this the fields would land in the module next to the struct instead of inside it.
  builder.setInsertionPointToEnd(&decl.getFields().front());
  StructFieldOp::create(builder, loc, "a", builder.getI32Type());
  // Placed between the two fields on purpose: counting every operation would give "b" index 2,
  // while counting fields gives 1.
  AliasDeclOp::create(builder, loc, attr<ParamDeclAttr>("#zado<param.decl N : index>"),
                      TypedAttr());
  StructFieldOp::create(builder, loc, "b", builder.getI64Type());

  auto fields = cast<StructDeclInterface>(decl.getOperation());
  EXPECT_EQ(fields.getFieldIndex("b"), std::optional<unsigned>(1));
  // An unknown name is an ordinary answer, not an error: no index here and a null type value
  // below.
  EXPECT_EQ(fields.getFieldIndex("c"), std::nullopt);
  EXPECT_FALSE(fields.getFieldTypeValue("c"));
  EXPECT_EQ(str(fields.getFieldTypeValue("a")), "#zado.type<i32> : !zado.type");
  SmallVector<StringAttr> names;
  fields.getFieldNames(names);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1].getValue(), "b");
}

// The generic type of a declaration leaves each parameter unbound, typed in
// terms of the parameters before it.
TEST_F(StructOpsTest, GenericStructType) {
  OwningOpRef<ModuleOp> parsed = parseSourceString<ModuleOp>(
      "lit.file_module @m { lit.struct.decl @S<T: type, n: index> {} }",
      ParserConfig(&context));
  ASSERT_TRUE(parsed);
  StructDeclOp decl;
  // Keeps the last match of the walk, which is enough because the source declares a single struct.
  parsed->walk([&](StructDeclOp op) { decl = op; });
  LIT::StructType generic = decl.getStructType();
  // The wrapping builtin module has no name, so the path starts at the file module.
  EXPECT_EQ(str(generic.getSymbol()), "@m::@S");
  ASSERT_EQ(generic.getParams().size(), 2u);
  EXPECT_TRUE(llvm::all_of(generic.getParams(),
                           [](TypedAttr value) { return isa<UnboundAttr>(value); }));
}

// A trait declaration's type names it from the outermost scope.
TEST_F(StructOpsTest, TraitTypeOfADeclaration) {
  OwningOpRef<ModuleOp> parsed = parseSourceString<ModuleOp>(
      "lit.file_module @m { lit.trait.decl @Tr<_Self: type> {} }",
      ParserConfig(&context));
  ASSERT_TRUE(parsed);
  TraitDeclOp decl;
  parsed->walk([&](TraitDeclOp op) { decl = op; });
  // Types are uniqued in the context, so equality with the parsed text means both are the same
  // type, with the module as part of the symbol.
  EXPECT_EQ(decl.getTraitType(), type("!lit.trait<@m::@Tr>"));
}

// A convention read from a file is checked before the operation exists.
TEST_F(StructOpsTest, StoredConventionIsRangeChecked) {
  auto decl = StructDeclOp::create(builder, loc, builder.getStringAttr("S"));
  // Chosen so that the record holds 3, the highest value the reader accepts below.
  decl.setConvention(TypeConvention::unspecified);
  zelk_test::RecordWriter writer;
  decl.writeProperties(writer);
  // The loop overwrites the last field, so this first pins down that the last field is the
  // convention.
  ASSERT_EQ(std::get<uint64_t>(writer.fields.back()), 3u);
  // 3 is accepted and 4 is the first value out of range. The low 32 bits of 1 << 32 are all zero,
  // so a check made after narrowing to 32 bits would see 0 and miss it.
  for (uint64_t stored : {uint64_t(3), uint64_t(4), uint64_t(1) << 32}) {
    // A fresh copy per round, so that the convention is the one field that differs from what was
    // written.
    std::vector<zelk_test::Field> fields = writer.fields;
    fields.back() = stored;
    zelk_test::RecordReader reader(&context, fields);
    OperationState state(loc, StructDeclOp::getOperationName());
    EXPECT_EQ(succeeded(StructDeclOp::readProperties(reader, state)),
              stored == 3)
        << stored;
  }
}

} // namespace
