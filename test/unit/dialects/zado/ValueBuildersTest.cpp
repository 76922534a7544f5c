//===- ValueBuildersTest.cpp - Struct values and binding pieces -----------===//
//
// Literal struct types and values, field extraction folding only on literal
// structs with constant indices, and the masks and value lists that nested
// bindings merge.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOValueBuilders.h"
#include "ZADO/dialects/zado/ZADOBinding.h"

#include "ZADO/dialects/zado/ZADOSymbolUses.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"

#include "mlir/IR/Diagnostics.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace mlir;
using namespace V::ZADO;

namespace {

// Builds struct constants, discharged masks and parameter bindings in one MLIRContext and compares
// what the builders return with attributes made by hand. The context uniques types and attributes,
// so an equality check on them compares identity, and both sides must come from the same context.
// Struct tests start from literal elements; binding tests start from a generator literal or from
// an open reference of generator type, and bind values to it. Where a builder cannot produce a
// result, the tests expect a null attribute or type rather than an assertion. The constructor
// loads the dialect first, because MLIR cannot create a type or attribute of a dialect that is not
// loaded.
class ZADOValueBuildersTest : public ::testing::Test {
protected:
  ZADOValueBuildersTest() { context.loadDialect<ZADODialect>(); }

  Type index() { return IndexType::get(&context); }
  TypedAttr idx(int64_t value) { return IntegerAttr::get(index(), value); }
  TypedAttr boolean(bool value) {
    return IntegerAttr::get(IntegerType::get(&context, 1), value);
  }
  // The marker carries a type, so this one equals only other unbound markers of index type.
  TypedAttr unbound() { return UnboundAttr::get(&context, index()); }
  DenseBoolArrayAttr mask(ArrayRef<bool> entries) {
    return DenseBoolArrayAttr::get(&context, entries);
  }

  MLIRContext context;
};

TEST_F(ZADOValueBuildersTest, StructFromElementsIsVerifiedAndTypedByItsElements) {
  StructAttr value = StructAttr::getFromElements(&context, {idx(3), boolean(true)});
  std::optional<SmallVector<Type>> fields = value.getType().getElementTypes();
  ASSERT_TRUE(fields.has_value());
  ASSERT_EQ(fields->size(), 2u);
  EXPECT_EQ((*fields)[0], index());
  EXPECT_EQ((*fields)[1], IntegerType::get(&context, 1));
  // Asking for the literal struct type of {index, i1} directly must give the same uniqued type, so
  // nothing but the element types may feed into it.
  EXPECT_EQ(value.getType(), getLiteralStructType(&context, *fields));
  EXPECT_TRUE(succeeded(StructAttr::verify(
      [&] { return emitError(UnknownLoc::get(&context)); },
      value.getElements(), value.getType())));

  // No elements still gives an engaged optional holding an empty list, which callers must tell
  // apart from an optional without a value.
  StructAttr empty = StructAttr::getFromElements(&context, {});
  ASSERT_TRUE(empty.getType().getElementTypes().has_value());
  EXPECT_TRUE(empty.getType().getElementTypes()->empty());
}

TEST_F(ZADOValueBuildersTest, ExtractionFoldsOnlyOnLiteralsWithConstantIndices) {
  StructAttr value = StructAttr::getFromElements(&context, {idx(3), boolean(true)});
  EXPECT_EQ(getStructFieldValue(value, 0), idx(3));
  EXPECT_EQ(getStructFieldValue(value, 1), boolean(true));
  // Field 2 of a two-field struct gives null here, whereas StructExtractAttr::get below keeps an
  // out-of-range index as an expression.
  EXPECT_FALSE(getStructFieldValue(value, 2)) << "not a field of the type";

  // An index that is not a constant, or out of the elements, stays an
  // extraction expression with the given field type.
  struct Case {
    const char *name;
    // Besides the unbound marker, the cases use 5 on a two-element struct and 64 one bits. The
    // latter reads as -1 when signed and as 2^64 - 1 when unsigned, so a bounds check has to hold
    // for it as well.
    TypedAttr fieldIndex;
  } cases[] = {
      {"unbound index", unbound()},
      {"index beyond the elements", idx(5)},
      {"huge index", IntegerAttr::get(index(), APInt::getAllOnes(64))},
  };
  for (const Case &c : cases) {
    TypedAttr extract = StructExtractAttr::get(value, c.fieldIndex, index());
    auto raw = dyn_cast<StructExtractAttr>(extract);
    ASSERT_TRUE(raw) << c.name;
    EXPECT_EQ(raw.getStructValue(), value) << c.name;
    EXPECT_EQ(raw.getFieldNo(), c.fieldIndex) << c.name;
    EXPECT_EQ(raw.getType(), index()) << c.name;
  }

  // A struct that is not a literal value is not looked into.
  StructType type = value.getType();
  // The struct type is the same two-field one as before, so only the missing literal value keeps
  // field 0 from folding.
  TypedAttr opaque = UnboundAttr::get(&context, type);
  EXPECT_TRUE(isa<StructExtractAttr>(getStructFieldValue(opaque, 0)));
}

TEST_F(ZADOValueBuildersTest, IndexOrStringTypes) {
  EXPECT_TRUE(isIndexOrStringType(index()));
  EXPECT_TRUE(isIndexOrStringType(StringType::get(&context)));
  EXPECT_FALSE(isIndexOrStringType(IntegerType::get(&context, 1)));
  // The width alone does not qualify a type: a 64-bit integer is still not an index.
  EXPECT_FALSE(isIndexOrStringType(IntegerType::get(&context, 64)));
  // A null type is an allowed question and answers false.
  EXPECT_FALSE(isIndexOrStringType(Type()));
}

TEST_F(ZADOValueBuildersTest, DischargedMasks) {
  llvm::BitVector none(3);
  EXPECT_FALSE(buildDischargedMask(&context, none)) << "no bit set: no mask";
  EXPECT_FALSE(buildDischargedMask(&context, llvm::BitVector()));

  llvm::BitVector some(3);
  some.set(1);
  DenseBoolArrayAttr built = buildDischargedMask(&context, some);
  ASSERT_TRUE(built);
  EXPECT_EQ(built.asArrayRef(), ArrayRef<bool>({false, true, false}));
  EXPECT_EQ(getDischargedBits(built), some);
  // A null mask reads back as a vector of length zero. An all-clear vector of three bits becomes
  // null when built, so its length does not survive the round trip.
  EXPECT_TRUE(getDischargedBits({}).empty());

  struct Case {
    const char *name;
    // Length of the merged mask, whatever the lengths of the two inputs.
    unsigned count;
    // Outer entries are counted over the positions that inner leaves false, not over all
    // positions. With inner {true, false, false} and outer {false, true}, outer[0] lands at
    // position 1 and outer[1] at position 2, giving {true, false, true}. A null mask or a missing
    // entry counts as false.
    DenseBoolArrayAttr inner, outer;
    SmallVector<bool> expected;
  } cases[] = {
      {"outer fills the open entries", 3, mask({true, false, false}),
       mask({false, true}), {true, false, true}},
      {"no inner mask", 2, {}, mask({true}), {true, false}},
      {"no outer mask", 2, mask({false, true}), {}, {false, true}},
      {"all false stays a mask", 2, mask({false, false}), mask({false}),
       {false, false}},
      {"surplus outer entries are ignored", 1, mask({false}),
       mask({true, true, true}), {true}},
  };
  for (const Case &c : cases) {
    DenseBoolArrayAttr merged =
        mergeDischargedMasks(&context, c.count, c.inner, c.outer);
    // Merging returns a mask even when every entry is false, unlike buildDischargedMask, which
    // returns null for that.
    ASSERT_TRUE(merged) << c.name;
    EXPECT_EQ(merged.asArrayRef(), ArrayRef<bool>(c.expected)) << c.name;
  }
}

TEST_F(ZADOValueBuildersTest, AligningAndMergingBoundValues) {
  Type boolType = IntegerType::get(&context, 1);
  SmallVector<TypedAttr> aligned =
      alignBoundValues({idx(1)}, {index(), boolType});
  ASSERT_EQ(aligned.size(), 2u);
  EXPECT_EQ(aligned[0], idx(1));
  // The filler takes its type from the type list, here i1, so the fixture's index-typed marker
  // would not compare equal.
  EXPECT_EQ(aligned[1], UnboundAttr::get(&context, boolType));
  // The type list sets the length in both directions: three values against one type are cut to
  // one.
  EXPECT_EQ(alignBoundValues({idx(1), idx(2), idx(3)}, {index()}).size(), 1u);

  struct Case {
    const char *name;
    // Later values go in order to the unbound entries of the earlier list, and bound entries keep
    // their place. For {0, unbound} and {1, 2}, the 1 fills the hole and the 2 is appended, giving
    // {0, 1, 2}.
    SmallVector<TypedAttr> earlier, later, expected;
  } cases[] = {
      {"holes take the new values", {idx(0), unbound(), unbound()},
       {idx(1), idx(2)}, {idx(0), idx(1), idx(2)}},
      {"left-over values are appended", {idx(0), unbound()},
       {idx(1), idx(2)}, {idx(0), idx(1), idx(2)}},
      {"holes stay when values run out", {unbound(), unbound()}, {idx(1)},
       {idx(1), unbound()}},
      {"no earlier values", {}, {idx(1)}, {idx(1)}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(mergeBoundValues(c.earlier, c.later), c.expected) << c.name;
}

TEST_F(ZADOValueBuildersTest, BindingAGeneratorValue) {
  GeneratorAttr constant = GeneratorAttr::get(&context, idx(7), {}, {});
  EXPECT_EQ(BindParamsAttr::get(constant, {}, {}, nullptr), idx(7))
      << "a generator with nothing open is its body";
  EXPECT_EQ(constant.getBodyOutsideScope(), idx(7));

  // Depth 0, index 0 inside the generator's body names its own first parameter, so binding 5
  // yields 5.
  TypedAttr own = ParamIndexRefAttr::get(&context, 0, 0, index());
  GeneratorAttr identity = GeneratorAttr::get(&context, own, {index()}, {});
  EXPECT_EQ(BindParamsAttr::get(identity, {}, {}, nullptr), identity)
      << "no values keep the generator";
  EXPECT_EQ(identity.bindParams({}), identity);
  EXPECT_EQ(BindParamsAttr::get(identity, {idx(5)}, {}, nullptr), idx(5));
  EXPECT_FALSE(identity.bindParams({idx(1), idx(2)}))
      << "more values than parameters";

  // A value the binder rejects is reported through the caller's callback.
  std::string message;
  // The handler stays registered until the test ends. Returning success marks the diagnostic as
  // handled, so it goes no further, and each new one overwrites the message.
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diagnostic) {
    message = diagnostic.str();
    return success();
  });
  TypedAttr text = StringAttr::get("x", StringType::get(&context));
  // The generator's parameter is an index and the value a string, so binding must return null as
  // well as report through the callback.
  EXPECT_FALSE(identity.bindParams({text}, nullptr, [&] {
    return emitError(UnknownLoc::get(&context));
  }));
  EXPECT_NE(message.find("caller input parameter #0 has type"),
            std::string::npos)
      << message;

  // The type can be asked for without building the binding: one value gives the body's type, none
  // gives the generator's own type, and too many values or a non-generator give null.
  EXPECT_EQ(BindParamsAttr::computeType(identity, {idx(5)}, {}, nullptr), index());
  EXPECT_EQ(BindParamsAttr::computeType(identity, {}, {}, nullptr),
            identity.getType());
  EXPECT_FALSE(BindParamsAttr::computeType(identity, {idx(1), idx(2)}, {}, nullptr));
  EXPECT_FALSE(BindParamsAttr::computeType(idx(1), {idx(1)}, {}, nullptr))
      << "not a generator";
}

TEST_F(ZADOValueBuildersTest, SubstitutionFoldsABindingOnceItsGeneratorIsLiteral) {
  TypedAttr own = ParamIndexRefAttr::get(&context, 0, 0, index());
  GeneratorAttr identity = GeneratorAttr::get(&context, own, {index()}, {});
  // Same position as above but outside the literal, so this stands for a parameter of the
  // surrounding scope whose value is itself a generator.
  TypedAttr open = ParamIndexRefAttr::get(&context, 0, 0, identity.getType());
  TypedAttr binding = BindParamsAttr::get(&context, open, {idx(9)}, {});
  // The binder supplies the identity generator for position 0. Substitution replaces the open
  // reference with it, and the rebuilt binding must then fold: the identity applied to 9 is 9.
  ParamBinder binder = ParamBinder::initPositional({identity});
  EXPECT_EQ(binder.substituteTypedAttr(binding), idx(9));
}

TEST_F(ZADOValueBuildersTest, AFunctionGeneratorStaysAGenerator) {
  auto funcType = FuncType::get(FunctionType::get(&context, {}, {index()}), {},
                                FuncTypeFlags::None);
  TypedAttr function = FuncSymbolAttr::get(
      &context, SymbolRefAttr::get(&context, "f"), {}, funcType);
  // Like the constant generator of index 7 it has no inputs, yet binding nothing returns the
  // generator and not its body, because the body is a function.
  GeneratorAttr generator = GeneratorAttr::get(&context, function, {}, {});
  EXPECT_EQ(BindParamsAttr::computeType(generator, {}, {}, nullptr),
            generator.getType());
  EXPECT_EQ(BindParamsAttr::get(generator, {}, {}, nullptr), generator);
}

TEST_F(ZADOValueBuildersTest, BindingsOfBindingsMerge) {
  Type genType = GeneratorType::get(&context, {index(), index(), index()},
                                    index(), {});
  TypedAttr generator = ParamIndexRefAttr::get(&context, 0, 0, genType);
  // Only the first of three parameters is given, leaving two holes for the next binding.
  TypedAttr inner = BindParamsAttr::get(
      &context, generator, {idx(1), unbound(), unbound()}, {});
  auto merged = dyn_cast<BindParamsAttr>(
      BindParamsAttr::get(inner, {idx(2), idx(3)}, {}, nullptr));
  ASSERT_TRUE(merged);
  // The result refers to the original generator directly, not to the inner binding, and its values
  // are the filled list 1, 2, 3.
  EXPECT_EQ(merged.getGenerator(), generator);
  EXPECT_EQ(merged.getParams(), ArrayRef<TypedAttr>({idx(1), idx(2), idx(3)}));
  EXPECT_FALSE(merged.getDischargedMask());
}

TEST_F(ZADOValueBuildersTest, ABindingKeepsTheTypeItsParametersGive) {
  Type genType = GeneratorType::get(&context, {index(), index(), index()},
                                    index(), {});
  TypedAttr generator = ParamIndexRefAttr::get(&context, 0, 0, genType);
  struct Case {
    const char *name;
    // The string does not fit the first index parameter, so computeType returns null for that case
    // and the expected type is built by hand below.
    SmallVector<TypedAttr> params;
  } cases[] = {
      {"some bound", {idx(1), unbound(), unbound()}},
      {"all bound", {idx(1), idx(2), idx(3)}},
      {"rejected by the binder",
       {StringAttr::get("x", StringType::get(&context))}},
  };
  for (const Case &c : cases) {
    // Threads that ask a new binding at once all get the type computed
    // afresh, and so does every later asker.
    BindParamsAttr binding = BindParamsAttr::getRaw(generator, c.params, {});
    // Sized before the threads start, so the references they hold stay valid and each thread
    // writes only its own slot.
    std::vector<Type> seen(8);
    std::vector<std::thread> threads;
    for (Type &type : seen)
      threads.emplace_back([&type, binding] { type = binding.getType(); });
    // Every thread must be joined before the slots are read; reading earlier would race with the
    // writes.
    for (std::thread &thread : threads)
      thread.join();
    Type expected = BindParamsAttr::computeType(generator, c.params, {});
    if (!expected) {
      // What is left open of the generator once the values are taken.
      auto open = cast<GeneratorType>(genType);
      // Only the number of values matters here: one value of three drops one input and leaves two.
      // A case reaching this branch must not list more values than the generator has inputs, since
      // drop_front asserts on that.
      expected = GeneratorType::get(
          &context, open.getInputParams().drop_front(c.params.size()),
          open.getResultType(), open.getPogList());
    }
    for (Type type : seen)
      EXPECT_EQ(type, expected) << c.name;
    EXPECT_EQ(binding.getType(), expected) << c.name;
    // Asking through the TypedAttr interface must agree with asking the attribute class itself.
    EXPECT_EQ(TypedAttr(binding).getType(), expected) << c.name;
  }
}

TEST_F(ZADOValueBuildersTest, BindingASymbolConstantGivesASymbolConstant) {
  auto funcType = FuncType::get(FunctionType::get(&context, {}, {index()}), {},
                                FuncTypeFlags::None);
  auto type = cast<FuncTypeGeneratorType>(
      GeneratorType::get(&context, {index()}, funcType, {}));
  auto symbol = SymbolConstantAttr::get(
      &context, SymbolRefAttr::get(&context, "f"), {}, type);
  // Binding a symbol constant records the 4 in a new constant for the same symbol instead of
  // wrapping it in a BindParamsAttr.
  auto bound = dyn_cast<SymbolConstantAttr>(
      BindParamsAttr::get(symbol, {idx(4)}, {}, nullptr));
  ASSERT_TRUE(bound);
  EXPECT_EQ(bound.getSymbol(), symbol.getSymbol());
  EXPECT_EQ(bound.getParamValues(), ArrayRef<TypedAttr>({idx(4)}));
  auto boundType = cast<GeneratorType>(bound.getType());
  EXPECT_TRUE(boundType.getInputParams().empty())
      << "a function generator keeps its generator type";
  EXPECT_EQ(boundType.getResultType(), funcType);
}

TEST_F(ZADOValueBuildersTest, SymbolUsesMustNameAZADOFunction) {
  // Needed before parsing, since the parser rejects an operation of an unregistered dialect such
  // as "test.plain" otherwise.
  context.allowUnregisteredDialects();
  // The symbol f exists inside s but names an operation that is not a function, while g exists at
  // neither level. This separates a failed lookup from a lookup that finds the wrong kind of
  // operation.
  OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(R"(
    module {
      module @s {
        "test.plain"() {sym_name = "f"} : () -> ()
      }
    }
  )", &context);
  ASSERT_TRUE(module);
  auto funcType = FuncType::get(FunctionType::get(&context, {}, {index()}), {},
                                FuncTypeFlags::None);
  auto genType = cast<FuncTypeGeneratorType>(
      GeneratorType::get(&context, {}, funcType, {}));
  Location loc = UnknownLoc::get(&context);

  struct Case {
    const char *name;
    SymbolRefAttr symbol;
    const char *message;
  } cases[] = {
      {"missing", SymbolRefAttr::get(&context, "g"),
       "@g does not reference a ZADO declaration"},
      {"missing nested",
       SymbolRefAttr::get(&context, "s",
                          {FlatSymbolRefAttr::get(&context, "g")}),
       "@s::@g does not reference a ZADO declaration"},
      {"not a function",
       SymbolRefAttr::get(&context, "s",
                          {FlatSymbolRefAttr::get(&context, "f")}),
       "@s::@f does not reference a ZADO function"},
  };
  for (const Case &c : cases) {
    // Both verifiers must reject each symbol with exactly the same text.
    for (bool funcSymbol : {false, true}) {
      // Declared inside the loop, so a verifier that fails without a diagnostic leaves it empty
      // and cannot pass on the previous message.
      std::string message;
      ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
        message = diag.str();
        return success();
      });
      // The collection caches symbol tables, so a fresh one keeps each lookup independent of the
      // last.
      SymbolTableCollection symbolTable;
      // The two attributes take different types: the function symbol has the plain function type,
      // the symbol constant a generator type without inputs around it.
      LogicalResult result =
          funcSymbol
              ? verifyFuncSymbolUse(
                    FuncSymbolAttr::get(&context, c.symbol, {}, funcType),
                    module->getOperation(), symbolTable, loc)
              : verifySymbolConstantUse(
                    SymbolConstantAttr::get(&context, c.symbol, {}, genType),
                    module->getOperation(), symbolTable, loc);
      EXPECT_TRUE(failed(result)) << c.name;
      EXPECT_EQ(message, c.message) << c.name << " func symbol " << funcSymbol;
    }
  }
}

} // namespace
