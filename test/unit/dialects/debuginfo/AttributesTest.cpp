//===- AttributesTest.cpp - debuginfo attributes and types ----------------===//
//
// Builders, folding, leaf replacement, size queries and display names: the
// behaviour that textual IR cannot show.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/BinaryFormat/Dwarf.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::DebugInfo;

namespace {
// Builds debuginfo attributes and types directly in a context and checks what their builders,
// queries and printers return. Attributes and types are uniqued, so comparing two handles tells
// whether a builder folded to an existing value. The helpers make small inputs: sized basic types,
// struct members and source names. Most tests need no IR, and the last one goes through the
// attribute parser.
class DebugInfoAttrTest : public ::testing::Test {
protected:
  DebugInfoAttrTest() { context.getOrLoadDialect<DebugInfoDialect>(); }

  // Size and alignment are in bits. The name is the same throughout, so two calls with equal
  // numbers give the same type.
  DIBasicType basic(uint64_t size, uint32_t align) {
    return DIBasicType::getSigned(&context, "b", size, align);
  }
  DIMemberType member(StringRef name, DIType type) {
    return DIMemberType::get(name, type);
  }
  SourceNameAttr name(StringRef text, SourceNameKind kind = SourceNameKind::unknown,
                      SourceNameAttr parent = {}) {
    return SourceNameAttr::getWithoutLists(StringAttr::get(&context, text), kind,
                                           parent);
  }

  MLIRContext context;
};
} // namespace

TEST_F(DebugInfoAttrTest, StructLayout) {
  auto structOf = [&](ArrayRef<DIMemberType> members) {
    return DIType(DIStructType::get(StringAttr::get(&context, "S"), members));
  };
  DIType empty = structOf({});
  EXPECT_EQ(empty.getSizeInBits(), 0u);
  // A struct without members still has alignment 1, which sets it apart from a struct of unknown
  // layout, where both numbers are 0.
  EXPECT_EQ(empty.getAlignInBits(), 1u);
  DIType a = structOf({member("a", basic(8, 8)), member("b", basic(32, 32))});
  // `a` fills bits 0 to 7, `b` moves up to its 32-bit boundary and ends at 64. The struct takes
  // the larger alignment, 32.
  EXPECT_EQ(a.getSizeInBits(), 64u);
  EXPECT_EQ(a.getAlignInBits(), 32u);
  DIType b = structOf({member("a", basic(24, 16)), member("b", basic(8, 8))});
  // 24 bits are followed directly by the 8-bit member, since 24 is a multiple of 8. The end, 32,
  // is already a multiple of the alignment 16, so no padding is added.
  EXPECT_EQ(b.getSizeInBits(), 32u);
  EXPECT_EQ(b.getAlignInBits(), 16u);
  DIType unknown = structOf(
      {member("a", basic(8, 8)),
       member("b", wrapInUnresolvedType(IntegerType::get(&context, 8)))});
  // One member of unresolved type makes the layout of the whole struct unknown, even though the
  // first member has a known size.
  EXPECT_EQ(unknown.getSizeInBits(), 0u);
  EXPECT_EQ(unknown.getAlignInBits(), 0u);

  DIType vector = DIVectorType::get(basic(32, 32), 3, {});
  // Three elements of 32 bits give 96; the size is not rounded up to a power of two.
  EXPECT_EQ(vector.getSizeInBits(), 96u);
  EXPECT_EQ(vector.getAlignInBits(), 32u);
  DIType array = DIArrayType::get(basic(32, 32), 0);
  EXPECT_EQ(array.getSizeInBits(), 0u);
  // An array without elements has no size but keeps the alignment of its element type.
  EXPECT_EQ(array.getAlignInBits(), 32u);
  for (DIType zero : {DIType(DITargetIndependentPointerType::get(basic(8, 8))),
                      DIType(DIUnspecifiedType::get(&context, "u")),
                      DIType(DISubroutineType::get(&context, {}, {}))}) {
    EXPECT_EQ(zero.getSizeInBits(), 0u);
    EXPECT_EQ(zero.getAlignInBits(), 0u);
  }
}

TEST_F(DebugInfoAttrTest, UnresolvedWrapping) {
  Type i32 = IntegerType::get(&context, 32);
  DIUnresolvedMLIRType once = wrapInUnresolvedType(i32);
  // Wrapping is idempotent, so callers need not check whether a type is already wrapped.
  EXPECT_EQ(wrapInUnresolvedType(once), once);
  EXPECT_EQ(wrapInUnresolvedType(i32), once);
  auto emitError = [&] { return mlir::emitError(UnknownLoc::get(&context)); };
  // The checked builder collapses a wrapper in the same way, instead of nesting it or reporting an
  // error.
  EXPECT_EQ(DIUnresolvedMLIRType::getChecked(emitError, once), once);
  EXPECT_EQ(DIUnresolvedMLIRType::getChecked(emitError, i32), once);
  // Replacing the wrapped type by a wrapper gives that wrapper.
  Type other = wrapInUnresolvedType(IntegerType::get(&context, 8));
  AttrTypeReplacer replacer;
  replacer.addReplacement([&](IntegerType type) -> std::optional<Type> {
    if (type.getWidth() == 32)
      return other;
    return std::nullopt;
  });
  // The replacer rebuilds the wrapper around its replaced content. As that content is itself the
  // wrapper of i8, the result is `other` and not a wrapper inside a wrapper.
  EXPECT_EQ(replacer.replace(Type(once)), other);
}

TEST_F(DebugInfoAttrTest, FoldingBuilders) {
  Type i64 = IntegerType::get(&context, 64);
  Type ptr = wrapInUnresolvedType(IntegerType::get(&context, 8));
  DIExprAttr leaf = DIIRValueExprAttr::get(i64);
  DIExprAttr ref = DIRefOfExprAttr::get(leaf, ptr);
  // The builder may return another kind of expression when it folds, so the kind is checked before
  // `ref` is used as a reference.
  ASSERT_TRUE(llvm::isa<DIRefOfExprAttr>(ref));
  // The dereference of a reference is the referenced value, whatever type is
  // asked for, and the reverse.
  EXPECT_EQ(DIDerefExprAttr::get(ref, IntegerType::get(&context, 1)), leaf);
  DIExprAttr deref = DIDerefExprAttr::get(DIIRValueExprAttr::get(ptr), i64);
  EXPECT_EQ(DIRefOfExprAttr::get(deref, ptr), DIIRValueExprAttr::get(ptr));
  // A dereference of a dereference stays.
  EXPECT_TRUE(llvm::isa<DIDerefExprAttr>(DIDerefExprAttr::get(deref, i64)));
}

TEST_F(DebugInfoAttrTest, LeafReplacer) {
  Type i64 = IntegerType::get(&context, 64);
  Type ptr = wrapInUnresolvedType(IntegerType::get(&context, 8));
  // A variable in memory: deref(irvalue : ptr) : i64. Promoting the memory
  // to a register makes the leaf refof(irvalue : i64) : ptr, and the chain
  // folds to the plain register value.
  DIExprAttr inMemory = DIDerefExprAttr::get(
      &context, DIIRValueExprAttr::get(ptr), i64);
  unsigned calls = 0;
  // The callback receives the type of a leaf and returns the expression to put in its place, which
  // must have that same type. Here the new leaf is a reference typed `ptr`, so the dereference
  // around it still fits and folds away.
  LeafReplacer promote([&](Type leafType) -> V::ErrorOr<DIExprAttr> {
    ++calls;
    EXPECT_EQ(leafType, ptr);
    return DIRefOfExprAttr::get(DIIRValueExprAttr::get(i64), ptr);
  });
  V::ErrorOr<DIExprAttr> promoted = promote.replace(inMemory);
  ASSERT_TRUE(promoted.hasValue());
  EXPECT_EQ(*promoted, DIIRValueExprAttr::get(i64));
  // The aggregate link and its index survive; a second chain with a leaf of
  // the same type does not call the callback again.
  DIExprAttr agg = DIAggregatesIntoExprAttr::get(inMemory, 2, i64);
  V::ErrorOr<DIExprAttr> inAgg = promote.replace(agg);
  ASSERT_TRUE(inAgg.hasValue());
  auto aggResult = llvm::dyn_cast<DIAggregatesIntoExprAttr>(*inAgg);
  ASSERT_TRUE(aggResult);
  EXPECT_EQ(aggResult.getFieldIndex(), 2u);
  EXPECT_EQ(aggResult.getFieldExpr(), DIIRValueExprAttr::get(i64));
  // The count stays at 1 over both replace calls, so the replacer remembers its answer per leaf
  // type for as long as it lives.
  EXPECT_EQ(calls, 1u);

  // The callback answers a leaf of type `ptr` with an i64 expression, which the replacer turns
  // into an error instead of building a badly typed chain.
  LeafReplacer wrongType([&](Type) -> V::ErrorOr<DIExprAttr> {
    return DIExprAttr(DIIRValueExprAttr::get(i64));
  });
  V::ErrorOr<DIExprAttr> mismatch = wrongType.replace(inMemory);
  ASSERT_TRUE(mismatch.isError());
  EXPECT_EQ(mismatch.getMessage(),
            "Converter result type differs from input type.");

  LeafReplacer failing([&](Type) -> V::ErrorOr<DIExprAttr> {
    return V::ErrorOrSuccess(std::string("no conversion"));
  });
  V::ErrorOr<DIExprAttr> failed = failing.replace(inMemory);
  ASSERT_TRUE(failed.isError());
  // The callback's own message comes through unchanged, so it can be shown to a user as it is.
  EXPECT_EQ(failed.getMessage(), "no conversion");
}

TEST_F(DebugInfoAttrTest, QualifiedNames) {
  SourceNameAttr module = name("m", SourceNameKind::module);
  SourceNameAttr intName = name("Int");
  // The second list is printed in parentheses, as in f(Int). The parent comes first, joined by
  // "::", and a name of unknown kind such as Int gets no keyword in front.
  SourceNameAttr f = SourceNameAttr::get(StringAttr::get(&context, "f"), {},
                                         {intName}, {}, module,
                                         SourceNameKind::fn, {});
  EXPECT_EQ(f.getQualifiedName().getValue(), "module m::fn f(Int)");
  SourceNameAttr wrapper = SourceNameAttr::getNested("closure_wrapper_fn.3", f);
  // Backticks enclose a name with characters outside a plain identifier, here the dot.
  EXPECT_EQ(wrapper.getQualifiedName().getValue(),
            "module m::fn f(Int)::`closure_wrapper_fn.3`");
  // Shows where the other lists go: the first in square brackets, the third in angle brackets and
  // the last after "@". Quoting is decided per entry, so `a b` and `x.y` are quoted while Int and
  // 4 are not.
  SourceNameAttr full = SourceNameAttr::get(
      StringAttr::get(&context, "S"), {intName, name("a b")}, {},
      {StringAttr::get(&context, "4"), StringAttr::get(&context, "x.y")}, {},
      SourceNameKind::struct_, {name("inline")});
  EXPECT_EQ(full.getQualifiedName().getValue(),
            "struct S[Int,`a b`]<4,`x.y`> @[inline]");
  // An empty name prints as nothing, without a pair of backticks.
  EXPECT_EQ(name("").getQualifiedName().getValue(), "");
}

TEST_F(DebugInfoAttrTest, FlagsAndScopes) {
  // 24 is 8 + 16, so two names are joined by a bar. With no bit set the text is "None" rather than
  // empty.
  EXPECT_EQ(stringifySubprogramFlags(static_cast<SubprogramFlags>(24)),
            "Definition|Optimized");
  EXPECT_EQ(stringifySubprogramFlags(static_cast<SubprogramFlags>(0)), "None");
  EXPECT_EQ(stringifyDIFlags(static_cast<DIFlags>(65)), "Zero|Artificial");
  // "None" cannot be combined with a flag, and an empty part between two bars is an error. Blanks
  // around a name are accepted.
  EXPECT_FALSE(symbolizeSubprogramFlags("None|Definition"));
  EXPECT_FALSE(symbolizeSubprogramFlags("Definition||Optimized"));
  EXPECT_EQ(symbolizeSubprogramFlags(" Definition | Optimized "),
            static_cast<SubprogramFlags>(24));

  auto file = DIFileAttr::getFromStrings(&context, "a", "");
  auto unit = DICompileUnitAttr::get(DW_LANG_Zelk, file, "Zelk", false,
                                     EmissionKind::Full, NameTableKind::None);
  auto sp = DISubprogramAttr::get(
      unit, file, name("f"), {}, file, 1, 1, SubprogramFlags::Definition,
      DISubroutineType::get(&context, {}, {}));
  auto block = DILexicalBlockAttr::get(sp, file, 2, 3);
  // Files and compile units are scopes but not local ones. The subprogram and the lexical block
  // below count as both.
  for (Attribute scope : {Attribute(file), Attribute(unit)}) {
    EXPECT_TRUE(llvm::isa<DIScopeAttr>(scope));
    EXPECT_FALSE(llvm::isa<DILocalScopeAttr>(scope));
  }
  for (Attribute scope : {Attribute(sp), Attribute(block)}) {
    EXPECT_TRUE(llvm::isa<DIScopeAttr>(scope));
    EXPECT_TRUE(llvm::isa<DILocalScopeAttr>(scope));
  }
  EXPECT_TRUE(isDebugInfoDialectAttr(sp));

  // A flag bit without a name (1024, as bytecode may carry it) is left out
  // of the text instead of stopping the printer.
  auto odd = DISubprogramAttr::get(
      {}, {}, name("o"), {}, {}, 0, 0, static_cast<SubprogramFlags>(1024 | 8),
      DISubroutineType::get(&context, {}, {}));
  std::string text;
  llvm::raw_string_ostream os(text);
  os << Attribute(odd);
  // Absent and zero fields are left out too: neither the compile unit, the file nor the line
  // numbers appear in the text.
  EXPECT_EQ(text, "#debuginfo.subprogram<sourceName = <\"o\">, "
                  "subprogramFlags = Definition> : "
                  "!debuginfo.subroutine<() -> (): DW_CC_normal>");
  EXPECT_FALSE(isDebugInfoDialectAttr(StringAttr::get(&context, "x")));

  // DISubroutineType::get defaults to DW_CC_normal.
  Type i64 = wrapInUnresolvedType(IntegerType::get(&context, 64));
  EXPECT_EQ(DISubroutineType::get(&context, {}, {llvm::cast<DIType>(i64)}),
            DISubroutineType::get(&context, llvm::dwarf::DW_CC_normal, {},
                                  {llvm::cast<DIType>(i64)}));
  // getWithNames keeps the old type when none is given.
  auto renamed = DISubprogramAttr::getWithNames(sp, name("g"),
                                                StringAttr::get(&context, "_g"));
  EXPECT_EQ(renamed.getType(), sp.getType());
  // Fields other than the names carry over from the old subprogram, as the compile unit shows.
  EXPECT_EQ(renamed.getCompileUnit(), unit);
  EXPECT_EQ(renamed.getLinkageName().getValue(), "_g");
}

// LLVM's table has a name of its own for the language code that Zelk writes;
// only DW_LANG_Zelk reads as that code. The other name is taken from LLVM at
// run time so that it is spelled nowhere in the project.
TEST_F(DebugInfoAttrTest, ZelkLanguageCodeReadsOnlyByItsOwnName) {
  auto compileUnit = [&](StringRef language) {
    // The text is fixed apart from the language, so a failed parse can be put down to that name.
    // The concatenation is turned into a string within the statement, because a Twine refers to
    // temporaries that die at its end.
    std::string text = ("#debuginfo.compile_unit<sourceLanguage = " + language +
                        ", file = <\"a\" in \"\">, producer = \"p\", "
                        "isOptimized = false, emissionKind = Full>")
                           .str();
    // One of the parses is meant to fail, and this keeps its error out of the test output.
    ScopedDiagnosticHandler quiet(&context, [](Diagnostic &) {
      return success();
    });
    return parseAttribute(text, &context);
  };
  StringRef llvmName = llvm::dwarf::LanguageString(DW_LANG_Zelk);
  // Without these two checks the rejection below could pass for the wrong reason, on an empty
  // name, or contradict the parse after it, on an equal one.
  ASSERT_FALSE(llvmName.empty());
  ASSERT_NE(llvmName, "DW_LANG_Zelk");
  EXPECT_FALSE(compileUnit(llvmName));

  Attribute zelk = compileUnit("DW_LANG_Zelk");
  ASSERT_TRUE(zelk);
  EXPECT_EQ(cast<DICompileUnitAttr>(zelk).getSourceLanguage(), 0x33u);
  std::string printed;
  llvm::raw_string_ostream(printed) << zelk;
  // The comma belongs to the search, so a longer name that merely begins with DW_LANG_Zelk would
  // not match.
  EXPECT_NE(printed.find("sourceLanguage = DW_LANG_Zelk,"), std::string::npos);
}
