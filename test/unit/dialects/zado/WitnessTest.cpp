//===- WitnessTest.cpp - Conformance, witness lookup, DType matches -------===//
//
// A struct declaration holds one `zado.conformance` per trait it conforms
// to (with the condition under which it does) and the witness entries of the
// trait inside it. Each case asks a question of such a declaration with the
// struct's parameter N bound, and gives the answer and the failure reported.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOEvalContext.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOWitness.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::ZADO;

namespace {

// The temporary stream is destroyed at the end of its statement, so the text is complete before it
// is returned.
std::string debugString(Attribute attr) {
  std::string text;
  llvm::raw_string_ostream(text) << attr;
  return text;
}

// Stands in for the evaluator's surroundings through two hooks: failures end up in a string a test
// can compare, and struct lookups are answered from a record set beforehand.
class RecordingContext : public ParamEvalContext {
public:
  using ParamEvalContext::ParamEvalContext;
  // Each report overwrites the one before, so only the last message survives; an empty string
  // means nothing was reported, unless the message itself was empty.
  void reportError(const llvm::Twine &message) override {
    reported = message.str();
  }
  std::optional<StructGeneratorRecord>
  lookupStructGenerator(Attribute attr) override {
    // The attribute asked about is ignored. Whatever struct value a query names, it resolves to
    // the stored record, or to no struct while none is set.
    return structRecord;
  }
  std::string reported;
  std::optional<StructGeneratorRecord> structRecord;
};

/// A struct declaration made of a module; only its parameters (the `params`
/// declarations) matter here.
struct ModuleStructDecl
    : public StructDeclInterface::ExternalModel<ModuleStructDecl, ModuleOp> {
  // The field queries are stubs that describe a struct without fields.
  std::optional<unsigned> getFieldIndex(Operation *, StringRef) const {
    return std::nullopt;
  }
  TypedAttr getFieldTypeValue(Operation *, StringRef) const { return {}; }
  void getFieldNames(Operation *, SmallVectorImpl<StringAttr> &) const {}
  void getFieldTypeValues(Operation *, SmallVectorImpl<TypedAttr> &,
                          Type) const {}
  ArrayRef<ParamDeclAttr> getParamDecls(Operation *op) const {
    // The cast needs the attribute to be present, so `params` must be set before anything asks for
    // the declarations. The returned view points into storage owned by the MLIR context and stays
    // valid after the call.
    return cast<ParamDeclArrayAttr>(op->getAttr("params")).getValue();
  }
};

// Builds a struct declaration "S" with parameters N (index) and B (bool). Tests add conformances
// to it, then either go through evaluate(), which binds both parameters, or call the evaluation
// functions directly with a null last argument, which leaves the parameters open.
class ZADOWitnessTest : public ::testing::Test {
protected:
  ZADOWitnessTest() {
    // The dialect has to be loaded before any of its types and attributes are created, which the
    // parameter list below already does.
    context.loadDialect<ZADODialect>();
    ModuleOp::attachInterface<ModuleStructDecl>(context);
    module = ModuleOp::create(loc());
    decl = ModuleOp::create(loc(), StringRef("S"));
    // From here on the outer module owns the declaration, and `decl` is a plain handle that is
    // valid as long as `module` lives.
    module->getBody()->push_back(decl);
    // The order N, then B matters: evaluate() supplies the bound values by position.
    decl->setAttr("params",
                  ParamDeclArrayAttr::get(
                      &context, {ParamDeclAttr::get(&context, str("N"), index()),
                                 ParamDeclAttr::get(&context, str("B"),
                                                    boolType())}));
  }

  Location loc() { return UnknownLoc::get(&context); }
  Type index() { return IndexType::get(&context); }
  StringAttr str(StringRef text) { return StringAttr::get(&context, text); }
  TypedAttr intValue(int64_t v, Type type = {}) {
    // With no type given the constant is an index, matching the declared type of N.
    return IntegerAttr::get(type ? type : index(), v);
  }
  Type boolType() { return SIMDType::getScalarBool(&context); }
  TypedAttr n() { return ParamDeclRefAttr::get(&context, str("N"), index()); }
  TypedAttr b() { return ParamDeclRefAttr::get(&context, str("B"), boolType()); }
  TypedAttr boolConst(bool value) {
    return SIMDAttr::getScalar(&context, value);
  }
  /// The condition N == value.
  TypedAttr nEquals(int64_t value) {
    SmallVector<TypedAttr> operands = {n(), intValue(value)};
    return ParamOperatorAttr::get(POC::eq, operands);
  }

  /// Adds the conformance to `trait` holding under `condition` (none: no
  /// constraint), with witness entries name -> value.
  void addConformance(StringRef trait, TypedAttr condition,
                      ArrayRef<std::pair<StringRef, TypedAttr>> entries = {}) {
    OperationState state(loc(), "zado.conformance");
    // The trait name is stored as one flat string, so a nested trait is declared under its joined
    // path, such as "ns::Eq".
    state.addAttribute(SymbolTable::getSymbolAttrName(), str(trait));
    // A null condition leaves the attribute off altogether, which differs from storing a constant
    // true; the Conformance test covers both forms.
    if (condition)
      state.addAttribute(kConformanceConstraintAttrName,
                         ConstraintAttr::get(&context, condition, loc()));
    // The number of regions is fixed when an operation is created, so the region is requested on
    // the state first.
    state.addRegion();
    Operation *op = Operation::create(state);
    Block *body = new Block();
    // The region takes ownership of the block, as the block does of the entries pushed into it
    // below.
    op->getRegion(0).push_back(body);
    for (auto [name, value] : entries) {
      OperationState entry(loc(), "zado.witness");
      entry.addAttribute(SymbolTable::getSymbolAttrName(), str(name));
      entry.addAttribute(kWitnessEntryValueAttrName, value);
      body->push_back(Operation::create(entry));
    }
    // Conformances keep the order in which they were added, so in a test that adds a single one,
    // the front of the body is its table.
    decl.getBody()->push_back(op);
  }

  // With nested names this builds a path: trait("ns", {"Eq"}) refers to Eq inside ns, while
  // trait("Eq") is a flat reference to a different name.
  SymbolRefAttr trait(StringRef root, ArrayRef<StringRef> nested = {}) {
    SmallVector<FlatSymbolRefAttr> refs;
    for (StringRef name : nested)
      refs.push_back(FlatSymbolRefAttr::get(str(name)));
    return SymbolRefAttr::get(str(root), refs);
  }

  /// Evaluates through the kind's interface model with N bound to `nValue`.
  std::optional<TypedAttr> evaluate(Attribute query, int64_t nValue,
                                    std::string &reported, bool bValue = true) {
    // The context keeps a pointer to the symbol tables, so they are declared first and outlive it.
    SymbolTableCollection tables;
    RecordingContext ctx(*module, &tables);
    StructGeneratorRecord record;
    record.op = decl;
    // One value per declared parameter, in declaration order: N, then B.
    record.paramValues.push_back(intValue(nValue));
    record.paramValues.push_back(boolConst(bValue));
    ctx.structRecord = record;
    std::optional<TypedAttr> result =
        cast<ContextuallyEvaluatedAttrInterface>(query).evaluate(ctx);
    // Assigned on success too, so a message from an earlier call never lingers in the caller's
    // string.
    reported = ctx.reported;
    return result;
  }

  // A placeholder struct value, here simply the index type. It need not name the declaration,
  // because the recording context ignores it and the direct calls are handed the declaration or
  // table itself.
  TypedAttr someStruct() {
    return TypeParamAttr::get(&context, index(), index(),
                              TypeType::get(&context));
  }

  // Declared before `module` so that it is destroyed after it; operations must not outlive their
  // context.
  MLIRContext context;
  OwningOpRef<ModuleOp> module;
  ModuleOp decl;
};

// Every listed trait must be declared and its condition must hold. With Copy and IfB asked, B =
// true gives true and B = false gives false. A trait that is not declared also gives false,
// wherever it stands in the list, and an empty list gives true.
TEST_F(ZADOWitnessTest, Conformance) {
  addConformance("Copy", boolConst(true));
  addConformance("IfB", b());
  addConformance("ns::Eq", {});
  struct Case {
    const char *what;
    SmallVector<SymbolRefAttr> traits;
    bool b;
    TypedAttr expected;
  } cases[] = {
      {"no trait", {}, false, boolConst(true)},
      {"unconditional", {trait("Copy")}, false, boolConst(true)},
      {"no constraint", {trait("ns", {"Eq"})}, false, boolConst(true)},
      {"condition holds", {trait("Copy"), trait("IfB")}, true, boolConst(true)},
      {"condition fails", {trait("Copy"), trait("IfB")}, false, boolConst(false)},
      {"second missing", {trait("IfB"), trait("Hash")}, true, boolConst(false)},
      {"first missing", {trait("Hash"), trait("Copy")}, true, boolConst(false)},
      {"nested name not flat", {trait("Eq")}, true, boolConst(false)},
  };
  for (const Case &c : cases) {
    std::string reported;
    auto query = TypeConformsToTraitAttr::get(&context, someStruct(), c.traits);
    std::optional<TypedAttr> answer = evaluate(query, 1, reported, c.b);
    // The expected value is a constant, so an evaluation that returns no answer fails the
    // comparison as well. The message checks both levels before dereferencing.
    EXPECT_EQ(answer, c.expected)
        << c.what << ": " << (answer && *answer ? debugString(*answer) : "");
    // Not conforming is an ordinary answer, so even the false cases must report nothing.
    EXPECT_EQ(reported, "") << c.what;
  }
}

TEST_F(ZADOWitnessTest, ConformanceKeepsOpenConditions) {
  // Without a binder the conditions stay as written and are conjoined.
  addConformance("OnlyOne", nEquals(1));
  addConformance("IfB", b());
  addConformance("Copy", boolConst(true));
  auto query = TypeConformsToTraitAttr::get(
      &context, someStruct(), {trait("Copy"), trait("OnlyOne"), trait("IfB")});
  // The constant true of Copy drops out, leaving N == 1 and B under a single `and`. Attributes are
  // uniqued, so this compares whole expressions, operand order included.
  EXPECT_EQ(evaluateTypeConformsToTrait(query, decl, nullptr),
            ParamOperatorAttr::get(POC::and_, {nEquals(1), b()}));
}

TEST_F(ZADOWitnessTest, WitnessLookup) {
  Type i32 = IntegerType::get(&context, 32);
  // "size" appears twice to pin down that the first entry wins, giving 8 and not 9. "count" holds
  // the parameter N itself, so with N bound to 5 the lookup yields 5.
  addConformance("Sized", boolConst(true),
                 {{"size", intValue(8)},
                  {"count", n()},
                  {"wide", intValue(3, i32)},
                  {"size", intValue(9)}});
  // An entry whose type does not fit, such as the i32 "wide" asked for as index, fails with the
  // same message as an absent entry. An absent table has a message of its own that names the
  // struct.
  struct Case {
    const char *what;
    StringRef trait, entry;
    Type type;
    std::optional<TypedAttr> expected;
    std::string reported;
  } cases[] = {
      {"first entry of the name", "Sized", "size", index(), intValue(8), ""},
      {"parameter substituted", "Sized", "count", index(), intValue(5), ""},
      {"other type", "Sized", "wide", index(), std::nullopt,
       "failed to locate witness entry 'wide' for trait 'Sized'"},
      {"missing entry", "Sized", "align", index(), std::nullopt,
       "failed to locate witness entry 'align' for trait 'Sized'"},
      {"missing table", "Hash", "size", index(), std::nullopt,
       "struct 'S' does not have witness table for trait 'Hash'"},
  };
  for (const Case &c : cases) {
    std::string reported;
    auto query = GetWitnessAttr::get(&context, someStruct(), str(c.trait),
                                     str(c.entry), c.type);
    EXPECT_EQ(evaluate(query, 5, reported), c.expected) << c.what;
    EXPECT_EQ(reported, c.reported) << c.what;
  }
}

TEST_F(ZADOWitnessTest, WitnessTypesDifferingOnlyBySugarRebind) {
  Type typeType = TypeType::get(&context);
  Type i32 = IntegerType::get(&context, 32), i64 = IntegerType::get(&context, 64);
  auto typeValue = [&](Type type) -> TypedAttr {
    return TypeParamAttr::get(&context, type, type, typeType);
  };
  // An alias spelled `Int` wrapped around the type value i32, so the sugared and plain types below
  // mean the same type but are distinct objects.
  TypedAttr aliased =
      SugarAttr::get(SugarKind::alias, StringAttr(),
                     ParamDeclRefAttr::get(&context, str("Int"), typeType),
                     typeValue(i32));
  // Guards the setup: if the sugar were folded away on construction, the lookup would never meet
  // two differing types.
  ASSERT_TRUE(isa<SugarAttr>(aliased));
  Type sugaredType = ParamType::get(&context, aliased);
  // The canonical form of the unsugared type value is the type itself.
  Type plainType = ParamType::getFromParam(typeValue(i32));
  ASSERT_NE(sugaredType, plainType);
  TypedAttr value = ParamDeclRefAttr::get(&context, str("W"), sugaredType);
  addConformance("Has", boolConst(true), {{"w", value}});
  Operation *table = &decl.getBody()->front();

  auto lookup = [&](Type type) {
    auto query = GetWitnessAttr::get(&context, someStruct(), str("Has"),
                                     str("w"), type);
    // Called on the table directly, with no context that could record a message, so failure shows
    // only as an empty optional.
    return evaluateGetWitness(query, table, nullptr);
  };
  std::optional<TypedAttr> same = lookup(sugaredType);
  ASSERT_TRUE(same);
  // When the requested type is identical, the entry comes back untouched, not wrapped.
  EXPECT_EQ(*same, value);
  std::optional<TypedAttr> rebound = lookup(plainType);
  ASSERT_TRUE(rebound && *rebound);
  // The result must carry the type that was asked for, not the sugared type the entry was declared
  // with.
  EXPECT_EQ(rebound->getType(), plainType) << debugString(*rebound);
  // i64 differs from i32 beneath the sugar, so no rebinding applies and nothing is found.
  EXPECT_EQ(lookup(ParamType::getFromParam(typeValue(i64))), std::nullopt);
}

TEST_F(ZADOWitnessTest, FunctionEntriesMatchWhateverTheirArgumentsAreCalled) {
  // A trait asks for `__del__(self)` taking `self` by position or keyword;
  // an implementation may name and pass it otherwise.
  Builder builder(&context);
  // Builds a function type with one argument, varying only its name, passing kind and type, so
  // that two results differ in exactly what a case changes.
  auto functionOf = [&](StringRef name, PassingKind kind, Type input) {
    auto pog = PogMetadataAttr::get(&context, str(name), kind,
                                    VariadicKind::not_vararg, TypedAttr(), {});
    return GeneratorType::get(
        &context, {},
        FuncType::get(builder.getFunctionType({input}, {}), {0},
                      FuncTypeFlags::None, FnMetadataAttrInterface(),
                      PogListAttr::get(&context, {pog}, {}, 9)),
        PogListAttr());
  };
  Type implemented = functionOf("self", PassingKind::pos, index());
  Type wanted = functionOf("self", PassingKind::pos_or_kw, index());
  // The two differ only in passing kind, yet are distinct types; without that, the lookup would
  // succeed by plain equality and prove nothing.
  ASSERT_NE(implemented, wanted);
  TypedAttr value = SymbolConstantAttr::get(
      &context, FlatSymbolRefAttr::get(str("del")), {},
      cast<FuncTypeGeneratorType>(implemented));
  addConformance("Deletable", boolConst(true), {{"__del__", value}});
  Operation *table = &decl.getBody()->front();
  auto lookup = [&](Type type) {
    auto query = GetWitnessAttr::get(&context, someStruct(), str("Deletable"),
                                     str("__del__"), type);
    return evaluateGetWitness(query, table, nullptr);
  };
  std::optional<TypedAttr> found = lookup(wanted);
  ASSERT_TRUE(found && *found);
  // As with sugar, the found entry takes on the requested type.
  EXPECT_EQ(found->getType(), wanted) << debugString(*found);
  // Here both the name and the passing kind differ from the implementation, and the entry is still
  // found.
  EXPECT_TRUE(lookup(functionOf("other", PassingKind::kw, index())));
  // The types themselves must still agree.
  EXPECT_EQ(lookup(functionOf("self", PassingKind::pos,
                              IntegerType::get(&context, 32))),
            std::nullopt);
}

// Width must agree, and signedness only where the builtin type states one: ui8 accepts a signless
// or unsigned 8-bit integer but not a signed one. Both index and uindex match the builtin index,
// which a 64-bit integer does not replace, and f16 and bf16 stay apart despite their equal width.
TEST_F(ZADOWitnessTest, DTypeMatchesBuiltinTypes) {
  auto integer = [&](unsigned width, IntegerType::SignednessSemantics sign) {
    return IntegerType::get(&context, width, sign);
  };
  auto signless = IntegerType::Signless, sgn = IntegerType::Signed,
       uns = IntegerType::Unsigned;
  struct Case {
    const char *dtype;
    Type type;
    bool expected;
  } cases[] = {
      {"ui8", integer(8, uns), true},
      {"ui8", integer(8, signless), true},
      {"ui8", integer(8, sgn), false},
      {"ui8", integer(16, uns), false},
      {"si32", integer(32, sgn), true},
      {"si32", integer(32, signless), true},
      {"si32", integer(32, uns), false},
      {"bool", integer(1, signless), true},
      {"bool", integer(8, signless), false},
      {"index", IndexType::get(&context), true},
      {"uindex", IndexType::get(&context), true},
      {"index", integer(64, signless), false},
      {"f32", Float32Type::get(&context), true},
      {"f32", Float64Type::get(&context), false},
      {"f16", BFloat16Type::get(&context), false},
      {"bf16", BFloat16Type::get(&context), true},
      {"address", IndexType::get(&context), false},
  };
  for (const Case &c : cases) {
    std::optional<DType> dtype = symbolizeDTypeKeyword(c.dtype);
    // Stops the test on an unknown keyword, since the optional is dereferenced next.
    ASSERT_TRUE(dtype) << c.dtype;
    auto constant = DTypeConstantAttr::get(&context, *dtype);
    // Keywords repeat across cases, so the message adds the position in the array; the subtraction
    // works because `c` refers to the element itself.
    EXPECT_EQ(isDTypeCompatibleWithType(constant, c.type), c.expected)
        << c.dtype << " case " << (&c - cases);
  }
}

// The fixture depends on this: boolConst() values are bound to B, whose declared type is the
// scalar bool, and are compared with evaluated conditions.
TEST_F(ZADOWitnessTest, ScalarBoolConstantIsTheBoolType) {
  SIMDAttr yes = SIMDAttr::getScalar(&context, 1);
  EXPECT_EQ(yes.getType(), SIMDType::getScalarBool(&context));
  // The size is asserted, not merely expected, because the next line indexes the first element.
  ASSERT_EQ(yes.getElements().size(), 1u);
  EXPECT_TRUE(yes.getElements()[0].payload.isOne());
  EXPECT_NE(yes, SIMDAttr::getScalar(&context, 0));
}

} // namespace
