//===- TypesTest.cpp - Builders, checks and rebuilds of zado types --------===//
//
// The canonicalising builders and rebuilds of the parametric zado types, the
// queries over their literal parts, and the checks of the verifying builders
// with their exact messages.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADODataLayout.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/interfaces/DataLayoutInterface.h"
#include "ZADO/interfaces/MemoryableTypeInterface.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::ZADO;

namespace {

// The helpers build short forms of the attributes the types are made of. All of them belong to
// this one context, so the tests can compare types by identity.
class ZADOTypesTest : public ::testing::Test {
protected:
  ZADOTypesTest() { context.loadDialect<ZADODialect>(); }

  StringAttr str(StringRef text) { return StringAttr::get(&context, text); }
  Type typeType() { return TypeType::get(&context); }
  Type i(unsigned width) { return IntegerType::get(&context, width); }
  TypedAttr index(int64_t value) {
    return IntegerAttr::get(IndexType::get(&context), value);
  }
  // A truth value is an i1 integer attribute. The memory-only checks depend on that type and
  // refuse an index.
  TypedAttr boolean(bool value) { return IntegerAttr::get(i(1), value); }
  /// A type value whose value and as-written type may differ.
  TypedAttr typeValue(Type value, Type written = {}) {
    // Without a written type both parts are the same, which is the plain form that the builders
    // may reduce to the type itself.
    return TypeParamAttr::get(&context, value, written ? written : value,
                              typeType());
  }
  // An unresolved parameter, by default one that stands for a type. Tests about other kinds of
  // parameter pass the type explicitly.
  TypedAttr named(StringRef name, Type type = {}) {
    return ParamDeclRefAttr::get(&context, str(name), type ? type : typeType());
  }
  TypedAttr aliasOf(StringRef name, TypedAttr expanded) {
    // The written form is a reference with the alias's name. The expanded value may be symbolic or
    // concrete, and the tests use both.
    return SugarAttr::get(SugarKind::alias, StringAttr(), named(name),
                          expanded);
  }
  ParamListType typeListType() {
    return ParamListType::get(&context, typeType());
  }
  // The elements are expected to be type values or references to types, since the list type is
  // fixed to that element type.
  TypedAttr list(ArrayRef<TypedAttr> elements) {
    return ParamListAttr::get(&context, elements, typeListType());
  }

  /// The message a verifying builder reports through `check`.
  template <typename CheckFn> std::string messageOf(CheckFn check) {
    // Passes an emitter to the check, demands that the check fails, and returns the text. If
    // several diagnostics were emitted, the last would be the one returned. The handler lives only
    // for this call, so diagnostics from elsewhere in a test do not mix in.
    std::string message;
    ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
      message = diag.str();
      return success();
    });
    auto emit = [&] { return emitError(UnknownLoc::get(&context)); };
    EXPECT_TRUE(failed(check(emit)));
    return message;
  }

  MLIRContext context;
};

TEST_F(ZADOTypesTest, RebuildsCanonicaliseLikeTheBuilders) {
  // A parameter type whose expression becomes a type value is that type.
  Type param = ParamType::getFromParam(named("T"));
  // Binds T to the plain type i8. The substitutions below reuse this binder until a second one is
  // needed.
  ParamBinder binder = ParamBinder::init(
      {ParamDeclAttr::get(&context, str("T"), typeType())}, {typeValue(i(8))});
  // The result is i8 itself and not a parameter type that wraps a type value, so code that looks
  // for an integer type finds one after the substitution.
  EXPECT_EQ(binder.substituteType(param, 0), i(8));
  // Stripping sugar from a parameter type written through an alias reaches
  // the aliased type, not a parameter type of it.
  Type aliased = ParamType::getFromParam(aliasOf("Byte", named("T")));
  // The alias expands to the unresolved T, so there is no concrete type to reduce to and the
  // parameter type has to stay.
  EXPECT_TRUE(isa<ParamType>(aliased));
  // Built with get so that the alias is still there for the walk to remove.
  Type aliasedConcrete = ParamType::get(&context, aliasOf("Byte", typeValue(i(8))));
  EXPECT_EQ(desugarTypeWalk(aliasedConcrete), i(8));
  EXPECT_TRUE(isSameTypeIgnoringSugar(aliasedConcrete, i(8)));
  // Guards against a comparison that ignores too much: different types stay different once the
  // alias is gone.
  EXPECT_FALSE(isSameTypeIgnoringSugar(aliasedConcrete, i(16)));

  // A type value of a plain type is that type; one whose value differs from
  // its written form stays a type value.
  EXPECT_EQ(TypeValueType::get(&context, typeValue(i(8))), i(8));
  // The value is i16 and the written form is i8. Types built from this attribute show which of the
  // two parts each builder keeps.
  TypedAttr retyped = typeValue(i(16), i(8));
  // The right-hand side is built without reduction, so equality shows that get left this attribute
  // alone.
  EXPECT_EQ(TypeValueType::get(&context, retyped),
            TypeValueType::getUniqued(&context, retyped));

  // Struct and variant lists are normalised again after a replacement, so
  // a type value differing only in its value part gives the same type.
  Type viaStruct = StructType::get(&context, list({named("T")}), TypedAttr(),
                                   false, TypedAttr());
  // The struct was built over a list that refers to T. After the replacement it has to be
  // identical to one built directly from i8, otherwise equal structs would compare as different
  // types.
  EXPECT_EQ(binder.substituteType(viaStruct, 0),
            StructType::get(&context, ArrayRef<Type>{i(8)}, false,
                            TypedAttr()));
  Type viaVariant = VariantType::get(&context, list({named("T")}));
  // A second binder, with T bound to the attribute whose value is i16 and whose written form is
  // i8.
  ParamBinder sugared = ParamBinder::init(
      {ParamDeclAttr::get(&context, str("T"), typeType())},
      {typeValue(i(16), i(8))});
  // The written form wins: the list is reduced to i8 and the i16 disappears. Without the new
  // normalisation this variant would differ from the one built directly.
  EXPECT_EQ(sugared.substituteType(viaVariant, 0),
            VariantType::get(&context, ArrayRef<Type>{i(8)}));
  // A parameter pack keeps its list as given.
  Type pack = StructType::get(&context, list({named("T")}), TypedAttr(), true,
                              TypedAttr());
  auto packed = cast<StructType>(sugared.substituteType(pack, 0));
  // The same binder and the same replacement, yet the i16 survives, because a pack's list is not
  // normalised.
  EXPECT_EQ(packed.getFields(), list({typeValue(i(16), i(8))}));
}

// Checks that the different builders arrive at the same uniqued type, and then what the queries
// answer for literal, parametric and empty field lists.
TEST_F(ZADOTypesTest, StructAndVariantBuildersAndQueries) {
  TypedAttr one = index(1);
  auto plain = StructType::get(&context, list({typeValue(i(8))}), TypedAttr(),
                               false, TypedAttr());
  // The null attributes passed above stand for false as memory-only and for index 1 as the last
  // argument. Spelling them out gives the same type.
  EXPECT_EQ(plain, StructType::get(&context, list({typeValue(i(8))}),
                                   boolean(false), false, one));
  EXPECT_EQ(plain, StructType::get(ArrayRef<Type>{i(8)}, false));
  EXPECT_EQ(plain, StructType::get(&context, ArrayRef<Type>{i(8)},
                                   boolean(false), one));
  // Field type values are stored in their as-written form.
  EXPECT_EQ(plain, StructType::get(&context, list({typeValue(i(16), i(8))}),
                                   false, one, false));
  EXPECT_EQ(plain.getNumElements(), 1u);
  EXPECT_EQ(plain.getElementTypes(), SmallVector<Type>{i(8)});
  EXPECT_FALSE(plain.isMemoryOnly());
  EXPECT_TRUE(plain.hasConcreteFields());

  // The fields and the memory-only flag are both references to parameters, so neither can be read
  // from the type.
  auto parametric = StructType::get(&context, named("Fs", typeListType()),
                                    named("M", i(1)), false, TypedAttr());
  EXPECT_FALSE(parametric.hasConcreteFields());
  EXPECT_FALSE(parametric.getFieldList());
  // An empty optional and not zero: the number is unknown, which differs from a struct known to
  // have no fields.
  EXPECT_FALSE(parametric.getNumElements());
  // Unknown memory-only is taken as memory-only.
  EXPECT_TRUE(parametric.isMemoryOnly());

  auto variant = VariantType::get(&context, ArrayRef<Type>{i(8), i(32)});
  EXPECT_EQ(variant.getNumElements(), 2u);
  EXPECT_EQ(variant.getElementType(1), i(32));
  // Index 2 is one past the last of two elements. The query answers with a null type, so callers
  // have to test the result.
  EXPECT_FALSE(variant.getElementType(2));
  EXPECT_EQ(variant.getElementTypes(), (SmallVector<Type>{i(8), i(32)}));
  // `get` keeps a stored list exactly as given.
  TypedAttr raw = list({typeValue(i(16), i(8))});
  // Here the i16 behind the written i8 is still present, unlike after a substitution, which
  // normalises the list.
  EXPECT_EQ(VariantType::get(&context, raw).getVariadic(), raw);

  // The two structs have no fields and differ only in the memory-only flag, so the different
  // answers below can come from that flag alone.
  auto empty = StructType::get(&context, ArrayRef<Type>{}, false, TypedAttr());
  auto emptyMemoryOnly =
      StructType::get(&context, ArrayRef<Type>{}, true, TypedAttr());
  EXPECT_TRUE(isTriviallyEmptyType(empty));
  EXPECT_TRUE(isTriviallyEmptyType(V::ZADO::NoneType::get(&context)));
  // Having no fields is not enough, because a memory-only struct does not count as trivially
  // empty.
  EXPECT_FALSE(isTriviallyEmptyType(emptyMemoryOnly));
  EXPECT_FALSE(isTriviallyEmptyType(plain));
  // With an unknown field list the answer is no, since the fields may turn out to exist.
  EXPECT_FALSE(isTriviallyEmptyType(parametric));
  EXPECT_FALSE(isTriviallyEmptyType(i(8)));
}

TEST_F(ZADOTypesTest, PointerSIMDAndClosureBuilders) {
  // The number is stored as an index attribute, so this builder and the one that takes an
  // attribute give the same type.
  auto pointer = PointerType::get(i(8), 3, false);
  EXPECT_EQ(pointer.getAddressSpace(), index(3));
  EXPECT_EQ(pointer.getConstantAddressSpace(), 3u);
  EXPECT_FALSE(pointer.isNonNull());
  // The non-null flag is part of the type's identity: two pointers that differ only there are
  // different types.
  EXPECT_NE(pointer, PointerType::get(i(8), 3, true));
  EXPECT_EQ(pointer, PointerType::get(i(8), 3, false));
  EXPECT_EQ(pointer, PointerType::getWithAddressSpaceAttr(i(8), index(3), false));
  // A symbolic address space has no constant, so the optional is empty. Callers must not read that
  // as address space 0.
  EXPECT_FALSE(
      PointerType::getWithAddressSpaceAttr(i(8), named("AS", IndexType::get(&context)),
                                           false)
          .getConstantAddressSpace());

  auto f32 = DTypeConstantAttr::get(&context, DType(81));
  // The dtype may be given as an attribute or as its raw code. Both have to lead to one uniqued
  // type, or the same vector would compare unequal depending on how it was built.
  EXPECT_EQ(SIMDType::get(4, f32), SIMDType::getForDType(&context, 4, 81));
  EXPECT_EQ(SIMDType::getWithSizeAttr(index(4), 81),
            SIMDType::getForDType(&context, 4, 81));
  // The scalar form is a SIMD type of size 1 and not a type of its own.
  EXPECT_EQ(SIMDType::getScalarBool(&context),
            SIMDType::getForDType(&context, 1, DTypeCodes::Bool));

  auto parent = SymbolRefAttr::get(str("outer"));
  auto closure = ClosureType::getForParamClosure(&context, parent, str("c"), 1);
  EXPECT_EQ(closure.getParentSymbol(), parent);
  EXPECT_EQ(closure.getName(), str("c"));
  EXPECT_EQ(closure.getFlags(), 1u);
}

TEST_F(ZADOTypesTest, VerifyingBuildersReportTheFirstBrokenRule) {
  auto f32 = DTypeConstantAttr::get(&context, DType(81));
  // Each row breaks one rule. The rows also show what counts as broken: a size of 4 fails when it
  // is an i32 instead of an index, and a raw integer is no dtype even if it holds a valid code.
  struct SIMDCase {
    TypedAttr size, dtype;
    const char *message;
  } simdCases[] = {
      {TypedAttr(), f32, "simd type requires size and dtype"},
      {index(4), TypedAttr(), "simd type requires size and dtype"},
      {IntegerAttr::get(i(32), 4), f32,
       "size parameter for simd must have type `index`"},
      {index(4), index(81), "type parameter for simd must be a !zado.dtype"},
      {index(-1), f32, "SIMD size must not be negative"},
  };
  for (const SIMDCase &c : simdCases)
    EXPECT_EQ(messageOf([&](auto emit) {
                // Calls the static verifier, which only judges the arguments, so no invalid type
                // is ever created.
                return SIMDType::verify(emit, c.size, c.dtype);
              }),
              c.message);
  // The checked builder gives a null type on failure, so a non-null result shows that correct
  // arguments pass every rule.
  EXPECT_TRUE(SIMDType::getChecked(
      [&] { return emitError(UnknownLoc::get(&context)); }, &context, index(4),
      TypedAttr(f32)));

  auto field = StructDefFieldAttr::get(&context, str("x"), typeValue(i(8)));
  // One parameter name and no value for it. The message carries both counts, so 1 and 0 come from
  // the lengths of the two lists.
  EXPECT_EQ(messageOf([&](auto emit) {
              return StructInstanceType::verify(emit, str("S"), {str("N")}, {},
                                                {field}, boolean(false));
            }),
            "parameter name and parameter value length mismatch. Expected 1, "
            "got 0");
  EXPECT_EQ(messageOf([&](auto emit) {
              return StructInstanceType::verify(emit, str("S"), {}, {}, {field},
                                                index(0));
            }),
            "isMemoryOnly must be i1-typed, but got index");
  // Only the first failing rule is reported.
  EXPECT_EQ(messageOf([&](auto emit) {
              // Both the lengths and the type of the flag are wrong here. The length rule is
              // checked first and ends the verification, so the i1 rule is not mentioned.
              return StructInstanceType::verify(emit, str("S"), {str("N")}, {},
                                                {}, index(0));
            }),
            "parameter name and parameter value length mismatch. Expected 1, "
            "got 0");

  EXPECT_EQ(messageOf([&](auto emit) {
              // An index attribute takes the place of a function symbol, which is the one kind of
              // attribute this type can hold.
              return FuncLiteralType::verify(emit, index(0));
            }),
            "expected a FuncSymbolAttr attribute to construct a "
            "FuncLiteralType");
}

TEST_F(ZADOTypesTest, NoZADOTypeIsTypeLike) {
  // Each entry has to implement the interface, because the cast in the loop asserts on a type that
  // does not.
  Type types[] = {TypeType::get(&context), NonStructTypeType::get(&context),
                  ParamListType::get(&context, i(8)),
                  ParamType::getFromParam(named("T"))};
  for (Type type : types)
    EXPECT_FALSE(cast<ParameterTypeInterface>(type).isTypeLike());
  // Values of function literal types use the general syntax: the model
  // answers every question with its default.
  auto funcType = FuncType::get(FunctionType::get(&context, {}, {}), {},
                                FuncTypeFlags::None);
  auto literal = FuncLiteralType::get(
      &context, FuncSymbolAttr::get(&context, SymbolRefAttr::get(str("f")), {},
                                    funcType));
  // Converting to Type makes this a lookup at run time, which also finds an interface that is
  // attached from outside the class.
  auto model = dyn_cast<ParameterTypeInterface>(Type(literal));
  // The calls below go through the model, so the test has to stop if there is none.
  ASSERT_TRUE(model);
  EXPECT_FALSE(model.getTypeParamKind());
  EXPECT_FALSE(model.isTypeLike());
}

// Pins the complete set of interfaces for each listed type. A header that declares an interface
// must be included for its isa test to compile.
TEST_F(ZADOTypesTest, EachTypeCarriesItsInterfaces) {
  MLIRContext *ctx = &context;
  auto funcType =
      FuncType::get(FunctionType::get(ctx, {}, {}), {}, FuncTypeFlags::None);
  auto funcSymbol =
      FuncSymbolAttr::get(ctx, SymbolRefAttr::get(str("f")), {}, funcType);
  auto parent = SymbolRefAttr::get(str("outer"));
  // Short names keep the table readable, and as an unscoped enum over bool they convert to the
  // fields without a cast.
  enum : bool { No = false, Yes = true };
  // The flags follow the order of the checks in the loop. Among these rows only the generator
  // opens a parameter scope and only the struct is evaluated by context. Layout and memory usually
  // go together, but the two deferred types have a layout and no memory interface.
  struct Case {
    const char *what;
    Type type;
    bool parameter, layout, memory, scope, evaluation;
  } cases[] = {
      {"param", ParamType::get(ctx, named("T")), Yes, No, No, No, No},
      {"typevalue", TypeValueType::get(ctx, named("T")), No, No, No, No, No},
      {"type", TypeType::get(ctx), Yes, Yes, Yes, No, No},
      {"non_struct_type", NonStructTypeType::get(ctx), Yes, No, No, No, No},
      {"dtype", DTypeType::get(ctx), No, Yes, Yes, No, No},
      {"string", StringType::get(ctx), No, Yes, Yes, No, No},
      {"generator", GeneratorType::get(ctx, {}, funcType, {}), Yes, Yes, Yes,
       Yes, No},
      {"func", funcType, No, Yes, Yes, No, No},
      {"func.literal", FuncLiteralType::get(ctx, funcSymbol), Yes, No, No, No,
       No},
      {"pointer", PointerType::get(i(8), 0, false), Yes, Yes, Yes, No, No},
      {"param_list", ParamListType::get(ctx, i(8)), Yes, Yes, Yes, No, No},
      {"none", V::ZADO::NoneType::get(ctx), No, Yes, Yes, No, No},
      {"target", TargetType::get(ctx), No, No, No, No, No},
      {"build_info", BuildInfoType::get(ctx), No, No, No, No, No},
      {"struct", StructType::get(ArrayRef<Type>{i(8)}, false), Yes, Yes, Yes,
       No, Yes},
      {"struct_inst",
       StructInstanceType::get(ctx, str("S"), {}, {}, {}, boolean(false)), No,
       No, No, No, No},
      {"variant", VariantType::get(ctx, ArrayRef<Type>{i(8)}), Yes, Yes, Yes,
       No, No},
      {"closure", ClosureType::getForParamClosure(ctx, parent, str("c"), 0), No,
       No, No, No, No},
      {"param_closure", ParamClosureType::get(ctx, parent, str("c")), No, No,
       No, No, No},
      {"deferred", DeferredType::get(ctx), No, Yes, No, No, No},
      {"deferred_type", MLIRDeferredType::get(ctx, str("i8")), No, Yes, No, No,
       No},
      {"never", NeverType::get(ctx), No, No, No, No, No},
      {"simd", SIMDType::getForDType(ctx, 4, 81), Yes, Yes, Yes, No, No},
  };
  for (const Case &c : cases) {
    // Adds the row's name to a failure message, which would otherwise show only the two differing
    // booleans.
    SCOPED_TRACE(c.what);
    // Equality checks both directions, so an interface that a type gains by accident fails the
    // test just like one it loses.
    EXPECT_EQ(c.parameter, isa<ParameterTypeInterface>(c.type));
    EXPECT_EQ(c.layout, isa<V::DataLayoutInterface>(c.type));
    EXPECT_EQ(c.memory, isa<V::MemoryableTypeInterface>(c.type));
    EXPECT_EQ(c.scope, isa<ParameterScopeTypeInterface>(c.type));
    EXPECT_EQ(c.evaluation, isa<ContextuallyEvaluatedTypeInterface>(c.type));
  }
}

} // namespace
