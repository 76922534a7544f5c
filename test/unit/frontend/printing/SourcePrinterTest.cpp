// Compile-time values, types, origins, calls and function types print in
// Zelk source syntax, scoped (with a session) and unscoped; and the
// structural type queries the printers rely on.

#include "FrontendTestSupport.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/pop/POPDialect.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/frontend/printing/SourcePrinter.h"
#include "ZADO/frontend/types/ImplicitConversion.h"
#include "ZADO/frontend/types/TypeClassification.h"
#include "ZADO/interpreter/DialectRegistry.h"

#include "mlir/IR/Builders.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <limits>

using namespace V;
using namespace V::ZADO;
using mlir::TypedAttr;

namespace {

// Prints attributes and types built by hand so that tests can compare the text. The helpers
// `value` and `type` print unscoped unless asked otherwise; scoped printing passes the session,
// which shortens names and prefers source forms. The diagnostic and conversion tests further down
// build on this fixture and share its helpers.
class SourcePrinterTest : public ::testing::Test {
protected:
  SourcePrinterTest() : fixture("pass\n") {
    loadCompilerDialects(fixture.context);
    ctx = &fixture.context;
  }

  std::string value(TypedAttr attr, bool scoped = false) {
    return printParamValueToString(attr, scoped ? session() : nullptr);
  }
  std::string type(mlir::Type type, bool scoped = false,
                   mlir::Type self = {}) {
    std::string text;
    llvm::raw_string_ostream os(text);
    printType(os, type, scoped ? session() : nullptr, self);
    return text;
  }
  ParserSession *session() { return fixture.session.get(); }

  TypedAttr ref(llvm::StringRef name, mlir::Type type = {}) {
    return ParamDeclRefAttr::get(ctx, mlir::StringAttr::get(ctx, name),
                                 type ? type : index());
  }
  mlir::Type index() { return mlir::IndexType::get(ctx); }
  mlir::Type i1() { return mlir::IntegerType::get(ctx, 1); }
  mlir::Type boolean() { return SIMDType::getScalarBool(ctx); }
  mlir::Type i32() { return mlir::IntegerType::get(ctx, 32); }
  TypedAttr op(POC opcode, llvm::ArrayRef<TypedAttr> operands,
               mlir::Type result) {
    return ParamOperatorAttr::getUniqued(ctx, opcode, operands, result);
  }
  LIT::OriginType originType(bool isMutable) {
    return LIT::OriginType::get(ctx, isMutable);
  }
  /// A callee `symbol` taking `args` and giving an index, without
  /// compile-time parameters.
  TypedAttr callee(mlir::SymbolRefAttr symbol,
                   llvm::ArrayRef<TypedAttr> values = {},
                   llvm::ArrayRef<TypedAttr> args = {}) {
    // The signature is made from the types of the arguments that the call will pass, so callee and
    // call agree.
    llvm::SmallVector<mlir::Type> inputs;
    for (TypedAttr arg : args)
      inputs.push_back(arg.getType());
    auto function =
        FuncType::get(mlir::FunctionType::get(ctx, inputs, {index()}), {},
                      FuncTypeFlags::None);
    auto generator = llvm::cast<FuncTypeGeneratorType>(
        GeneratorType::get(ctx, {}, function, PogListAttr()));
    return SymbolConstantAttr::get(ctx, symbol, values, generator);
  }
  mlir::SymbolRefAttr symbol(llvm::StringRef root,
                             llvm::ArrayRef<llvm::StringRef> nested = {}) {
    // The path below the root: symbol("M", {"S", "f"}) names f inside S inside M.
    llvm::SmallVector<mlir::FlatSymbolRefAttr> refs;
    for (llvm::StringRef name : nested)
      refs.push_back(mlir::FlatSymbolRefAttr::get(ctx, name));
    return mlir::SymbolRefAttr::get(ctx, root, refs);
  }
  TypedAttr call(llvm::StringRef method, llvm::ArrayRef<TypedAttr> args) {
    // An apply operator holds its callee as the first operand and the arguments after it. The path
    // M, S, method makes the callee look like a method of a struct S, and args[0] is then the
    // receiver.
    llvm::SmallVector<TypedAttr> operands{
        callee(symbol("M", {"S", method}), {}, args)};
    llvm::append_range(operands, args);
    return op(POC::apply, operands, index());
  }

  test::SourceFixture fixture;
  mlir::MLIRContext *ctx;
};

//===----------------------------------------------------------------------===//
// Values
//===----------------------------------------------------------------------===//

TEST_F(SourcePrinterTest, ConditionalForms) {
  TypedAttr c = ref("c", boolean()), t = ref("t", boolean()),
            f = ref("f", boolean());
  // The operands of cond are the condition, the value if true and the value if false. With c
  // repeated as the false value the result is `c and t`; repeated as the true value it is `c or
  // f`. The scoped printer recognises the repetition, the unscoped one writes out the conditional.
  TypedAttr andForm = op(POC::cond, {c, t, c}, boolean());
  TypedAttr orForm = op(POC::cond, {c, c, f}, boolean());
  EXPECT_EQ(value(andForm, true), "c and t");
  EXPECT_EQ(value(orForm, true), "c or f");
  EXPECT_EQ(value(andForm), "t if c else c");
  EXPECT_EQ(value(orForm), "c if c else f");
  // add prints in prefix form, and a rebind prints as its operand alone, although it changes the
  // type from index to i32.
  EXPECT_EQ(value(op(POC::add, {ref("a"), ref("b")}, index())), "(add a, b)");
  EXPECT_EQ(value(op(POC::rebind, {ref("a")}, i32())), "a");
}

TEST_F(SourcePrinterTest, LeavesAndWrappers) {
  // The first number is left out when it is 0, so (0, 3) is `$3` while (2, 3) is `$2|3`.
  EXPECT_EQ(value(ParamIndexRefAttr::get(ctx, 0, 3, index())), "$3");
  EXPECT_EQ(value(ParamIndexRefAttr::get(ctx, 2, 3, index())), "$2|3");
  // No function is being resolved, so the scoped form cannot name it.
  EXPECT_EQ(value(ParamIndexRefAttr::get(ctx, 0, 3, index()), true), "$3");
  EXPECT_EQ(value(UnboundAttr::get(ctx, index())), "_");
  EXPECT_EQ(value(mlir::IntegerAttr::get(i1(), 1)), "True");
  EXPECT_EQ(value(DTypeConstantAttr::get(ctx, DType(DType::F32))), "float32");
  // A quote inside the text is written as the hexadecimal escape \22, a newline as \n.
  EXPECT_EQ(value(mlir::StringAttr::get(ctx, "a\"b\n")), "\"a\\22b\\n\"");
  // Names are escaped unscoped, cut at the backtick when scoped.
  EXPECT_EQ(value(ref("x\ny")), "x\\ny");
  EXPECT_EQ(value(ref("T`2"), true), "T");

  auto structType = LIT::StructType::get(symbol("M", {"Int"}), {},
                                         LIT::TypeSignatureType::getEmpty(ctx));
  // Extracting the field `_mlir_value` prints as the struct value itself when scoped, so a wrapped
  // value reads like the plain one; unscoped, the field stays visible.
  TypedAttr extract = LIT::StructExtractAttr::get(
      ctx, ref("x", structType), mlir::StringAttr::get(ctx, "_mlir_value"),
      index());
  EXPECT_EQ(value(extract, true), "x");
  EXPECT_EQ(value(extract), "x._mlir_value");
}

TEST_F(SourcePrinterTest, Literals) {
  auto floatLiteral = [&](POP::FloatLiteralSpecialValues kind) {
    return value(POP::FloatLiteralAttr::get(ctx, kind));
  };
  EXPECT_EQ(floatLiteral(POP::FloatLiteralSpecialValues::neg_zero), "-0.0");
  EXPECT_EQ(floatLiteral(POP::FloatLiteralSpecialValues::inf), "inf");
  EXPECT_EQ(floatLiteral(POP::FloatLiteralSpecialValues::neg_inf), "-inf");
  EXPECT_EQ(floatLiteral(POP::FloatLiteralSpecialValues::nan), "nan");
  EXPECT_EQ(value(POP::FloatLiteralAttr::get(ctx, Rational(llvm::APInt(8, 3),
                                                           llvm::APInt(8, 2)))),
            "1.5");
  // One tenth is no double; it prints as the shortest text that reads back.
  EXPECT_EQ(value(POP::FloatLiteralAttr::get(
                ctx, Rational(llvm::APInt(8, 1), llvm::APInt(8, 10)))),
            "0.1");

  auto literal = [&](int64_t v) -> TypedAttr {
    return POP::IntLiteralAttr::get(ctx, llvm::APInt(64, v, true));
  };
  // N borrows the type of a literal so that both operands of the shift have the same type. The
  // operator prints infix and in parentheses.
  TypedAttr sum = POP::IntLiteralBinAttr::get(
      ctx, ref("N", literal(2).getType()), literal(3),
      POP::IntLiteralBinKindAttr::get(ctx, POP::IntLiteralBinKind::lshift));
  EXPECT_EQ(value(sum), "(N << 3)");
}

TEST(ShortestFloatTest, ReadsBackExactly) {
  // A whole number keeps `.0` and so still reads as a float, unless it is printed with an
  // exponent, as 1e+100 is. 5e-324 is the smallest positive double, and 1/3 needs 16 digits to
  // read back.
  struct Case {
    double value;
    const char *text;
  } cases[] = {{1.0, "1.0"},        {0.1, "0.1"},
               {-2.5, "-2.5"},      {1e100, "1e+100"},
               {1.0 / 3, "0.3333333333333333"},
               {5e-324, "5e-324"},
               {123456789.0, "123456789.0"}};
  for (const Case &c : cases) {
    std::string text;
    llvm::raw_string_ostream os(text);
    printShortestFloat(os, c.value);
    EXPECT_EQ(text, c.text);
    // Compared exactly, without a tolerance: the text has to give back the same double.
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), c.value) << text;
  }
}

//===----------------------------------------------------------------------===//
// Calls
//===----------------------------------------------------------------------===//

TEST_F(SourcePrinterTest, SpecialMethodCalls) {
  TypedAttr x = ref("x"), y = ref("y"), z = ref("z");
  // The first argument is the receiver. `__contains__` with two arguments prints the receiver
  // last, as in `y in x`; with three, the arguments are joined in their own order. `__add__` joins
  // its three arguments with a sign between neighbours, a subscript lists those after the
  // receiver, possibly none, and `__mlir_i1__` prints the receiver alone.
  struct Case {
    TypedAttr value;
    const char *text;
  } cases[] = {
      {call("__contains__", {x, y}), "(y in x)"},
      {call("__contains__", {x, y, z}), "(x in y in z)"},
      {call("__add__", {x, y, z}), "(x + y + z)"},
      {call("__neg__", {x}), "-x"},
      {call("__invert__", {x}), "not x"},
      {call("__getitem__", {x}), "x[]"},
      {call("__getitem__", {x, y, z}), "x[y, z]"},
      {call("__mlir_i1__", {x}), "x"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(value(c.value), c.text);
    EXPECT_EQ(value(c.value, true), c.text);
  }
}

TEST_F(SourcePrinterTest, GeneralCalls) {
  TypedAttr one = mlir::IntegerAttr::get(index(), 1);
  // The callee carries a bound compile-time value, printed in square brackets; the operand after
  // the callee is the argument, printed in parentheses.
  TypedAttr plain =
      op(POC::apply, {callee(symbol("M", {"f"}), {one}, {ref("a")}), ref("a")},
         index());
  // Unscoped: the whole path and every value; scoped: the leaf name.
  EXPECT_EQ(value(plain), "M::f[1](a)");
  EXPECT_EQ(value(plain, true), "f[1](a)");
  // A path rooted at `std` is cut to its leaf even without a session, unlike M::f above.
  TypedAttr library =
      op(POC::apply, {callee(symbol("std", {"math", "sqrt"}))}, index());
  EXPECT_EQ(value(library), "sqrt()");
}

//===----------------------------------------------------------------------===//
// Types
//===----------------------------------------------------------------------===//

TEST_F(SourcePrinterTest, Types) {
  EXPECT_EQ(type({}), "<<NULL ASTTYPE>>");
  EXPECT_EQ(type(i32(), false, i32()), "Self");
  EXPECT_EQ(type(i32()), "i32");
  EXPECT_EQ(type(i32(), true), "__mlir_type.i32");
  mlir::Type vector = mlir::VectorType::get({4}, mlir::Float32Type::get(ctx));
  // Scoped, a builtin type becomes a member of `__mlir_type`. Text that is no plain identifier,
  // such as `vector<4xf32>`, has to stand in backticks there; `i32` does not.
  EXPECT_EQ(type(vector, true), "__mlir_type.`vector<4xf32>`");
  EXPECT_EQ(type(vector), "vector<4xf32>");
  // A constant mutability chooses one of two names; when it is a parameter, the name is general
  // and the parameter follows in brackets.
  EXPECT_EQ(type(originType(true)), "LITMutOrigin");
  EXPECT_EQ(type(originType(false)), "LITImmutOrigin");
  EXPECT_EQ(type(LIT::OriginType::get(ref("m", boolean()))), "LITOrigin[m]");
  EXPECT_EQ(type(TypeType::get(ctx)), "__TypeOfAllTypes");

  auto traits = LIT::TraitType::get(
      ctx, {symbol("A"), symbol("B"), symbol("C")}, {});
  EXPECT_EQ(type(traits), "A & B & C");
  EXPECT_EQ(type(LIT::AnyTraitType::get(traits)), "AnyTrait[A & B & C]");

  auto empty = LIT::TypeSignatureType::getEmpty(ctx);
  auto structType = LIT::StructType::get(symbol("M", {"S"}), {}, empty);
  EXPECT_EQ(type(structType), "M::S");
  EXPECT_EQ(type(LIT::MetaType::get(structType)), "AnyStruct[M::S]");
  EXPECT_EQ(type(LIT::ModuleType::get(ctx, symbol("std", {"io"}))), "io");

  auto unbound = UnboundAttr::get(ctx, originType(true));
  auto space = mlir::IntegerAttr::get(index(), 1);
  // An unbound origin is left out, and so is address space 0. The brackets here therefore hold the
  // address space 1 alone, and the second type has no brackets.
  EXPECT_EQ(type(LIT::RefType::get(i32(), unbound, space)), "ref[1] i32");
  auto noSpace = LIT::RefType::getWithAddressSpace(i32(), unbound, 0);
  EXPECT_EQ(type(noSpace), "ref i32");

  // An MLIR type prints its symbols with `@`, which the identifier form replaces by an underscore:
  // `@M::@S` becomes `_M::_S`.
  mlir::Type withSymbol = LIT::REPLResultRefType::get(structType);
  EXPECT_EQ(printTypeAsIdentifier(withSymbol, nullptr),
            "!lit.replresultref<!lit.struct<_M::_S>>");
}

TEST_F(SourcePrinterTest, Origins) {
  TypedAttr a = ref("a", originType(true)), b = ref("b", originType(true));
  TypedAttr both = LIT::OriginUnionAttr::get(ctx, {a, b}, originType(true));
  std::string text;
  llvm::raw_string_ostream os(text);
  // On its own a union stands in braces; inside a reference type the brackets of `ref` take their
  // place.
  printOrigin({os, nullptr, {}}, both);
  EXPECT_EQ(text, "{a, b}");
  EXPECT_EQ(type(LIT::RefType::getWithAddressSpace(i32(), both, 0)),
            "ref[a, b] i32");

  TypedAttr implicit = LIT::ImplicitOriginRefAttr::get(ctx, 1, 0,
                                                       originType(true));
  // The cast from mutable to immutable is spelled out unscoped and left away in source form.
  TypedAttr toImmutable =
      LIT::OriginMutCastAttr::get(ctx, implicit, originType(false));
  EXPECT_EQ(printOriginToString(toImmutable, nullptr), "(muttoimm *[1,0])");
  EXPECT_EQ(printOriginToString(toImmutable, session()), "*[1,0]");

  auto someMutability = LIT::OriginType::get(ref("m", boolean()));
  // Here the mutability is a parameter, neither true nor false. printOriginToString gives a
  // general name, while printOriginValue writes the parameter as `mut=m`.
  TypedAttr any = LIT::AnyOriginAttr::get(someMutability);
  EXPECT_EQ(printOriginToString(any, nullptr), "SomeAnyOrigin");
  // The stream appends to the same string, so it has to be emptied before each further print.
  text.clear();
  printOriginValue({os, session(), {}}, any);
  EXPECT_EQ(text, "AnyOrigin[mut=m]");

  // The field `__constants__` of the static origin has a name of its own, and both printers use
  // it.
  TypedAttr constants = LIT::OriginFieldAttr::get(
      ctx, LIT::StaticOriginAttr::get(ctx, originType(false)),
      mlir::StringAttr::get(ctx, "__constants__"), originType(false));
  EXPECT_EQ(printOriginToString(constants, nullptr), "StaticConstantOrigin");
  text.clear();
  printOriginValue({os, session(), {}}, constants);
  EXPECT_EQ(text, "StaticConstantOrigin");
  text.clear();
  // A union of nothing refers to no origin; with a mutable type it prints as MutUntrackedOrigin.
  printOriginValue({os, session(), {}},
                   LIT::OriginUnionAttr::get(ctx, {}, originType(true)));
  EXPECT_EQ(text, "MutUntrackedOrigin");

  // Origins without a form of their own print as values, once.
  EXPECT_EQ(printOriginToString(
                LIT::StaticOriginAttr::get(ctx, originType(false)), nullptr),
            "StaticOrigin");
  EXPECT_FALSE(
      printOriginToString(UnknownAttr::get(ctx, originType(true)), session())
          .empty());
}

TEST_F(SourcePrinterTest, FunctionTypes) {
  auto pog = [&](llvm::StringRef name, PassingKind kind) {
    return PogMetadataAttr::get(ctx, mlir::StringAttr::get(ctx, name), kind,
                                VariadicKind::not_vararg, TypedAttr(), {});
  };
  // The four entries run parallel to the four inputs below. The last one has no name; its input is
  // the error slot, which is not printed as an argument.
  auto pogs = PogListAttr::get(
      ctx,
      {pog("a", PassingKind::pos_or_kw), pog("b", PassingKind::kw),
       pog("c", PassingKind::kw), pog("", PassingKind::pos_or_kw)},
      {}, 0);
  // The last three inputs are references in memory, yet they print as plain i32: the convention,
  // not the reference, chooses the keyword `mut` or `var`.
  mlir::Type inMemory = LIT::RefType::getWithMutability(i32(), true, 0);
  auto functionType = mlir::FunctionType::get(
      ctx, {i32(), inMemory, inMemory, inMemory}, {i32()});
  // Conventions: read, mut, owned-in-memory, by-reference error; an error
  // type other than the library `Error` follows "raises".
  auto function = FuncType::get(functionType, {0, 5, 3, 9},
                                FuncTypeFlags::Throws, {}, pogs);
  auto generator = GeneratorType::get(ctx, {}, function, PogListAttr());
  // The read argument gets no keyword, `*` comes before the keyword-only b, and the fourth input
  // moves behind `raises`.
  EXPECT_EQ(type(generator),
            "def(a: i32, *, mut b: i32, var c: i32) raises i32 -> i32");
}

//===----------------------------------------------------------------------===//
// Classification
//===----------------------------------------------------------------------===//

TEST_F(SourcePrinterTest, Classification) {
  auto empty = LIT::TypeSignatureType::getEmpty(ctx);
  auto s = LIT::StructType::get(symbol("M", {"S"}), {}, empty);
  EXPECT_TRUE(isStructMetaType(LIT::MetaType::get(s)));
  EXPECT_FALSE(isStructMetaType(s));
  EXPECT_TRUE(typesAreEquivalent(s, s));
  EXPECT_FALSE(typesAreEquivalent(s, i32()));
  EXPECT_TRUE(llvm::isa<NonStructTypeType>(getMetaTypeOfType(i32())));
  EXPECT_EQ(lookupDeclOfType(i32(), *session()), nullptr);
  EXPECT_TRUE(isTypeCheckErrorType(LIT::TypeCheckErrorType::get(ctx)));

  // Only a struct named exactly `Origin` with two values carries an origin.
  TypedAttr origin = ref("o", originType(true));
  // The two values are the mutability, then the origin; the query returns the second.
  TypedAttr mutability = mlir::IntegerAttr::get(i1(), 1);
  auto originStruct = [&](llvm::StringRef name) {
    return LIT::StructType::get(symbol("M", {name}), {mutability, origin},
                                empty);
  };
  EXPECT_EQ(getOriginOfOriginStruct(originStruct("Origin")), origin);
  // The name must match in full, and a mismatch gives a null attribute.
  EXPECT_EQ(getOriginOfOriginStruct(originStruct("Origins")), TypedAttr());
  EXPECT_EQ(asOriginValue(origin), origin);

  auto synthetic = llvm::cast<LIT::RefType>(
      makeRefToSyntheticOrigin(i32(), "self", /*isMutable=*/true));
  // The name gets a trailing backtick, and scoped printing cuts names there, so such a reference
  // reads as `self`.
  auto name = llvm::cast<ParamDeclRefAttr>(synthetic.getOrigin()).getName();
  EXPECT_EQ(name.getValue(), "self`");
  EXPECT_EQ(getDesugaredFirstParam(synthetic), i32());
}

} // namespace

//===----------------------------------------------------------------------===//
// Diagnostics that quote types
//===----------------------------------------------------------------------===//

namespace {

// Checks messages by building a diagnostic, letting it go out of scope and reading the text that
// the fixture has recorded. An error and its note are separate entries, in the order reported.
class TypeDiagnosticTest : public SourcePrinterTest {
protected:
  /// A generator of `def(x: arg) -> i32`, or of the same with the named
  /// argument replaced by an unnamed one.
  mlir::Type function(mlir::Type arg, llvm::StringRef name = "x") {
    auto pogs = PogListAttr::get(
        ctx,
        {PogMetadataAttr::get(ctx, mlir::StringAttr::get(ctx, name),
                              PassingKind::pos_or_kw, VariadicKind::not_vararg,
                              TypedAttr(), {})},
        {}, 0);
    auto type = FuncType::get(mlir::FunctionType::get(ctx, {arg}, {i32()}), {0},
                              FuncTypeFlags::None, {}, pogs);
    return GeneratorType::get(ctx, {}, type, PogListAttr());
  }
  void quote(mlir::Type a, mlir::Type b) {
    // The diagnostic is reported when it goes out of scope, so the messages can be read once this
    // function has returned.
    ParserDiagnostic diagnostic =
        session()->emitError(fixture.find("pass"), "mismatch ");
    diagnostic.appendType(a) << " and ";
    diagnostic.appendType(b);
  }
};

TEST_F(TypeDiagnosticTest, DifferenceNoteNamesThePath) {
  mlir::Type i64 = mlir::IntegerType::get(ctx, 64);
  // The two types are both functions and part at the argument's type, so the note gives the path
  // to that place, `.x`, and quotes the differing parts, while the error quotes both types in
  // full.
  quote(function(i32()), function(i64));
  ASSERT_EQ(fixture.diagnostics.size(), 2u);
  EXPECT_EQ(fixture.diagnostics[0],
            "1:1: error: mismatch 'def(x: __mlir_type.i32) -> "
            "__mlir_type.i32' and 'def(x: __mlir_type.i64) -> "
            "__mlir_type.i32'");
  EXPECT_EQ(fixture.diagnostics[1],
            "1:1: note: .x of the first type is '__mlir_type.i32' but the "
            "second type is '__mlir_type.i64'");

  // An unnamed argument is named by its position.
  fixture.diagnostics.clear();
  quote(function(i32(), ""), function(i64, ""));
  ASSERT_EQ(fixture.diagnostics.size(), 2u);
  EXPECT_EQ(fixture.diagnostics[1],
            "1:1: note: .arg0 of the first type is '__mlir_type.i32' but the "
            "second type is '__mlir_type.i64'");
}

TEST_F(TypeDiagnosticTest, NoNoteForShortOrTopLevelDifferences) {
  // Different at the top: nothing to point at.
  quote(i32(), mlir::IntegerType::get(ctx, 64));
  EXPECT_EQ(fixture.diagnostics.size(), 1u);
  // A null type is named, not quoted.
  fixture.diagnostics.clear();
  {
    ParserDiagnostic diagnostic =
        session()->emitError(fixture.find("pass"), "of ");
    diagnostic.appendType({});
  }
  ASSERT_EQ(fixture.diagnostics.size(), 1u);
  EXPECT_EQ(fixture.diagnostics[0], "1:1: error: of <<NULL TYPE>>");
  // A deactivated diagnostic reports nothing, notes included.
  fixture.diagnostics.clear();
  {
    ParserDiagnostic diagnostic =
        session()->emitError(fixture.find("pass"), "x");
    // These two types would lead to a note, as in the test above, so the check covers both the
    // error and the note.
    diagnostic.appendType(function(i32()));
    diagnostic.appendType(function(mlir::IntegerType::get(ctx, 64)));
    diagnostic.deactivate();
  }
  EXPECT_TRUE(fixture.diagnostics.empty());
}

TEST_F(TypeDiagnosticTest, AliasGetsOneAkaNote) {
  mlir::Type typeType = TypeType::get(ctx);
  TypedAttr expanded = TypeParamAttr::get(ctx, i32(), i32(), typeType);
  // An alias carries the name it is printed with, MyInt, and the type value it expands to, i32.
  TypedAttr alias =
      SugarAttr::get(ctx, SugarKind::alias, {}, ref("MyInt", typeType),
                     expanded, expanded);
  {
    ParserDiagnostic diagnostic =
        session()->emitError(fixture.find("pass"), "bad ");
    diagnostic.appendTypeValue(alias) << " twice ";
    diagnostic.appendTypeValue(alias);
  }
  // One error and one note: the alias is quoted twice, but its expansion is explained once.
  ASSERT_EQ(fixture.diagnostics.size(), 2u);
  EXPECT_EQ(fixture.diagnostics[0], "1:1: error: bad 'MyInt' twice 'MyInt'");
  EXPECT_EQ(fixture.diagnostics[1],
            "1:1: note: 'MyInt' is aka '__mlir_type.i32'");
}

} // namespace

//===----------------------------------------------------------------------===//
// Implicit conversion of compile-time values
//===----------------------------------------------------------------------===//

namespace {

using ImplicitConversionTest = TypeDiagnosticTest;

TEST_F(ImplicitConversionTest, TypesAndOrigins) {
  ParserSession &s = *session();
  auto empty = LIT::TypeSignatureType::getEmpty(ctx);
  auto structType = LIT::StructType::get(symbol("M", {"S"}), {}, empty);
  auto other = LIT::StructType::get(symbol("M", {"T"}), {}, empty);
  mlir::Type typeType = TypeType::get(ctx);
  EXPECT_TRUE(canImplicitlyConvertParam(structType, structType, s));
  // The type of types accepts a struct's metatype and a trait. index is refused, since its values
  // are numbers and not types.
  EXPECT_TRUE(canImplicitlyConvertParam(LIT::MetaType::get(structType),
                                        typeType, s));
  EXPECT_TRUE(canImplicitlyConvertParam(
      LIT::TraitType::get(ctx, {symbol("A")}, {}), typeType, s));
  EXPECT_FALSE(canImplicitlyConvertParam(index(), typeType, s));
  EXPECT_FALSE(canImplicitlyConvertParam(structType, other, s));

  // A mutable origin may stand for an immutable one, not the reverse.
  EXPECT_TRUE(canImplicitlyConvertParam(originType(true), originType(false), s));
  EXPECT_FALSE(
      canImplicitlyConvertParam(originType(false), originType(true), s));

  TypedAttr a = ref("a", originType(true)), b = ref("b", originType(true));
  // The union covers a and b. A reference into a may widen to it, while c is no member and its
  // reference is refused.
  TypedAttr both = LIT::OriginUnionAttr::getNormalized({a, b}, originType(true));
  auto refTo = [&](TypedAttr origin) {
    return LIT::RefType::getWithAddressSpace(i32(), origin, 0);
  };
  TypedAttr c = ref("c", originType(true));
  EXPECT_TRUE(canImplicitlyConvertParam(refTo(a), refTo(both), s));
  EXPECT_FALSE(canImplicitlyConvertParam(refTo(c), refTo(both), s));
  // A reference with the any-origin converts to one with a definite origin, here c.
  EXPECT_TRUE(canImplicitlyConvertParam(
      refTo(LIT::AnyOriginAttr::get(originType(true))), refTo(c), s));

  // Keyword-only arguments must agree on their names; positional ones not.
  auto named = [&](llvm::StringRef name, PassingKind kind) {
    // One argument and the same types for both kinds, so name and kind are what the checks vary.
    auto pogs = PogListAttr::get(
        ctx,
        {PogMetadataAttr::get(ctx, mlir::StringAttr::get(ctx, name), kind,
                              VariadicKind::not_vararg, TypedAttr(), {})},
        {}, 0);
    auto type = FuncType::get(mlir::FunctionType::get(ctx, {i32()}, {i32()}),
                              {0}, FuncTypeFlags::None, {}, pogs);
    return GeneratorType::get(ctx, {}, type, PogListAttr());
  };
  EXPECT_TRUE(canImplicitlyConvertParam(named("x", PassingKind::pos_or_kw),
                                        named("y", PassingKind::pos_or_kw), s));
  // Callers pass such an argument by name, so a type with another name would not accept the same
  // calls.
  EXPECT_FALSE(canImplicitlyConvertParam(named("x", PassingKind::kw),
                                         named("y", PassingKind::kw), s));

  TypedAttr value = ref("v", originType(true));
  // No conversion is needed when the type already fits, and the value comes back as it is.
  EXPECT_EQ(convertParamValue(value, originType(true)), value);
}

} // namespace
