//===- FuncOpsTest.cpp - Special method roles and function accessors ------===//

#include "LITTestBase.h"

#include "ZADO/dialects/lit/LITNesting.h"
#include "ZADO/dialects/lit/LITOps.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

namespace {

// Covers the table that gives special method names their numeric roles, the accessors and builders
// of lit functions and calls, and the control flow of try operations. The table tests need no
// context and call the lookup functions directly; the others parse or build a small module and
// question its operations. Kind 0 means no role throughout, both in the table and on a function.
TEST(LITSpecialFnsTest, NamesToKinds) {
  struct Case {
    const char *name;
    SpecialFnKind kind;
  } cases[] = {
      {"__init__", 2},      {"__del__", 5},       {"__ior__", 61},
      {"__rrshift__", 45},  {"__new__", 1},       {"__init__(*, copy)", 0},
      {"__init__(*, take)", 0}, {"__frob__", 0},  {"__INIT__", 0},
      {"_init__", 0},       {"__init_", 0},       {"__init__ ", 0},
      {"____", 0},          {"", 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(getSpecialFnKindForName(c.name), c.kind) << c.name;
  // Every named row is found by its own name, the display-only ones aside.
  for (SpecialFnKind kind = 1; kind < kNumSpecialFnKinds; ++kind)
    if (kind != 3 && kind != 4)
      EXPECT_EQ(getSpecialFnKindForName(getSpecialFnInfoForKind(kind).name),
                kind);
}

TEST(LITSpecialFnsTest, Rows) {
  // Row 0 is the row for functions without a role: its name is null, so check it before printing,
  // and -1 stands where other rows hold an operand limit.
  const SpecialFnInfo &none = getSpecialFnInfoForKind(0);
  EXPECT_EQ(none.name, nullptr);
  EXPECT_EQ(none.maxOperands, -1);
  EXPECT_TRUE(getSpecialFnInfoForKind(2).isInitializer());
  EXPECT_FALSE(getSpecialFnInfoForKind(1).isInitializer());
  EXPECT_EQ(getSpecialFnInfoForKind(30).maxOperands, 3);
  EXPECT_EQ(getSpecialFnInfoForKind(43).maxOperands, 2);
  EXPECT_EQ(getSpecialFnInfoForKind(56).flags, uint32_t(NoResult));
  // A kind from a damaged file plays no role.
  EXPECT_EQ(&getSpecialFnInfoForKind(200), &none);
}

TEST(LITSpecialFnsTest, OrderByRole) {
  struct Method {
    llvm::StringRef name;
    SpecialFnKind kind;
  };
  // __init__ with kind 2 goes before __add__ with kind 23, yet kind 0 goes last although it is the
  // smallest number. foo stays ahead of bar, which shows that methods without a role tie and are
  // not sorted by name.
  SmallVector<Method> methods = {
      {"foo", 0}, {"__add__", 23}, {"bar", 0}, {"__init__", 2}};
  // The sort has to be stable, since the order of tied methods is part of the expected result.
  llvm::stable_sort(methods, [](const Method &a, const Method &b) {
    return isBeforeBySpecialFnKind(a.name, a.kind, b.name, b.kind);
  });
  SmallVector<llvm::StringRef> names;
  for (const Method &m : methods)
    names.push_back(m.name);
  EXPECT_EQ(names, (SmallVector<llvm::StringRef>{"__init__", "__add__", "foo",
                                                 "bar"}));
}

class LITFuncOpsTest : public zelk_test::LITTestBase {
protected:
  // The result owns the module and is null when the text does not parse, so tests assert on it
  // before looking inside.
  OwningOpRef<ModuleOp> module(StringRef text) {
    return parseSourceString<ModuleOp>(text, &context);
  }
};

TEST_F(LITFuncOpsTest, ResultTypesAndSpecialKinds) {
  auto m = module(R"(
    lit.fn @plain(%a: i32) -> i64 { lit.end_fn }
    lit.fn @byref(%e: !lit.ref<i8, mut *[0,0]> byref_error,
                  %r: !lit.ref<i16, mut *[0,1]> byref_result) throws
        attributes {specialFnKind = 5 : i8} { lit.end_fn })");
  ASSERT_TRUE(m);
  auto fns = m->getOps<FnOp>();
  FnOp plain = *fns.begin(), byref = *std::next(fns.begin());
  EXPECT_EQ(plain.getResultType(), IntegerType::get(&context, 64));
  // The second function declares no result. Its result type is what the byref_result reference
  // points to, i16, and the i8 of the error argument must not be taken for it.
  EXPECT_EQ(byref.getResultType(), IntegerType::get(&context, 16));
  EXPECT_EQ(plain.getSpecialFnKindValue(), 0);
  EXPECT_EQ(plain.getSpecialFnInfo().name, nullptr);
  // Kind 5 comes from the attribute in the text; the function's own name, byref, plays no part.
  EXPECT_STREQ(byref.getSpecialFnInfo().name, "__del__");
}

TEST_F(LITFuncOpsTest, BuiltFromAGenerator) {
  OpBuilder builder(&context);
  auto generator = type<FuncTypeGeneratorType>(
      "!lit.generator<<> (\"x\": i32) -> ()>");
  FnOp fn = FnOp::createFromGenerator(builder, builder.getUnknownLoc(),
                                      builder.getStringAttr("f"),
                                      builder.getStringAttr("f"), generator);
  // The parameter name "x" belongs to the generator; the plain function type keeps just the input
  // i32 and no results.
  EXPECT_EQ(fn.getFunctionType(),
            FunctionType::get(&context, {builder.getI32Type()}, {}));
  EXPECT_TRUE(fn.getLLVMMetadataArray().empty());
  EXPECT_EQ(fn.getImplicitConversion(), ImplicitConversionKind::none);
  EXPECT_EQ(fn.getSpecialFnKindValue(), 0);
  // The body already has its entry block, so code can be inserted right away.
  EXPECT_EQ(fn.getBodyRegion().getBlocks().size(), 1u);
  // The function was never inserted into a block, so nothing else would free it.
  fn->erase();
}

} // namespace

TEST_F(LITFuncOpsTest, TrivialFinallyRegions) {
  // The cleanup operation belongs to no registered dialect, and the text would not parse without
  // this.
  context.allowUnregisteredDialects();
  auto m = module(R"(
    lit.fn @f() {
      lit.try {
        lit.try.yield
      } except {
        lit.try.yield
      } else {
        lit.try.yield
      } finally {
        lit.try.yield
      }
      lit.try {
        lit.try.yield
      } except {
        lit.try.yield
      } else {
        lit.try.yield
      } finally {
        "test.cleanup"() : () -> ()
        lit.try.yield
      }, {
        lit.try.yield
      }
      lit.end_fn
    })");
  ASSERT_TRUE(m);
  SmallVector<bool> trivial;
  // Both tries are visited in the order of the text. The second has real work in its first finally
  // region and only a yield in its second, and must still count as not trivial.
  m->walk([&](TryOp op) { trivial.push_back(hasTrivialFinally(op)); });
  // Only the first finally region counts.
  EXPECT_EQ(trivial, (SmallVector<bool>{true, false}));
}

// The end of the try region goes on to the else region, the ends of except
// and else leave the try with their values, and the end of any finally
// region goes nowhere the control-flow interface knows of.
TEST_F(LITFuncOpsTest, TryYieldSuccessorsByRegion) {
  auto m = module(R"(
    lit.fn @f(%v: i32) {
      %r = lit.try -> i32 {
        lit.try.yield
      } except {
        lit.try.yield %v : i32
      } else {
        lit.try.yield %v : i32
      } finally {
        lit.try.yield
      }, {
        lit.try.yield
      }
      lit.end_fn
    })");
  ASSERT_TRUE(m);
  SmallVector<std::string> answers;
  m->walk([&](TryYieldOp yield) {
    SmallVector<V::HLCF::ControlFlowSuccessor> successors;
    // The empty list says that no operand is known to be constant, so the answers rest on the
    // region of the yield alone.
    cast<V::HLCF::ControlFlowTerminator>(yield.getOperation())
        .getSuccessors({}, successors);
    std::string answer = "none";
    // No successor reads as "none", one with a region index as a branch into that region, and one
    // without an index as leaving the try.
    if (!successors.empty())
      answer = (successors[0].region
                    ? "region " + std::to_string(*successors[0].region)
                    : std::string("exit")) +
               " with " + std::to_string(successors[0].values.size());
    answers.push_back(answer);
  });
  // Regions are numbered from 0 in the order try, except, else, finally, so region 2 is else. The
  // try region passes it no values, while except and else each leave with the one value that
  // becomes %r.
  EXPECT_EQ(answers, (SmallVector<std::string>{"region 2 with 0", "exit with 1",
                                               "exit with 1", "none", "none"}));
}

TEST_F(LITFuncOpsTest, ErrorsGoToTheNearestHandler) {
  context.allowUnregisteredDialects();
  auto m = module(R"(
    lit.fn @raising() throws {
      "test.mark"() {n = 0 : i32} : () -> ()
      lit.try {
        "test.mark"() {n = 1 : i32} : () -> ()
        lit.try.yield
      } except {
        "test.mark"() {n = 2 : i32} : () -> ()
        lit.try.yield
      } else {
        lit.try.yield
      }
      lit.end_fn
    }
    lit.fn @quiet() {
      lit.try {
        "test.mark"() {n = 3 : i32} : () -> ()
        lit.try.yield
      } except {
        zado.unreachable
      } else {
        lit.try.yield
      }
      "test.mark"() {n = 4 : i32} : () -> ()
      lit.end_fn
    })");
  ASSERT_TRUE(m);
  // Each marked operation is stored under its number n, so the slots must cover the numbers used
  // in the text, 0 to 4.
  SmallVector<Operation *> marks(5);
  m->walk([&](Operation *op) {
    if (auto n = op->getAttrOfType<IntegerAttr>("n"))
      marks[n.getInt()] = op;
  });
  auto handlerOf = [&](int n) {
    // The search starts from the block that holds the mark and works outwards.
    return findEnclosingErrorHandler(marks[n]->getBlock());
  };
  Operation *raising = *m->getOps<FnOp>().begin();
  // The function itself, the try around its body, the function again from
  // the handler; a handler that is only unreachable catches nothing, and a
  // function that does not raise ends the search.
  EXPECT_EQ(handlerOf(0), raising);
  EXPECT_TRUE(isa_and_nonnull<TryOp>(handlerOf(1)));
  EXPECT_EQ(handlerOf(2), raising);
  EXPECT_EQ(handlerOf(3), nullptr);
  EXPECT_EQ(handlerOf(4), nullptr);
  // A null block is accepted, so the block of a detached operation can be passed without a check.
  EXPECT_EQ(findEnclosingErrorHandler(nullptr), nullptr);
}

TEST_F(LITFuncOpsTest, FunctionReferenceValues) {
  auto m = module(R"(
    lit.fn @f<T: type, n: index>(%x: i32) { lit.end_fn })");
  ASSERT_TRUE(m);
  FnOp f = *m->getOps<FnOp>().begin();
  // Parses each text into one value for a parameter, in the order in which the function declares
  // them.
  auto values = [&](llvm::ArrayRef<llvm::StringRef> texts) {
    SmallVector<TypedAttr> list;
    for (llvm::StringRef text : texts)
      list.push_back(attr(text));
    return ParameterExprArrayAttr::get(&context, list);
  };
  // A free function's reference is typed by its own generator; bound
  // values leave the generator of the parameters still open.
  auto plain = dyn_cast_or_null<SymbolConstantAttr>(
      buildFunctionRefAttr(f, nullptr, {}));
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain.getParamValues().empty());
  // Both sides are converted to Type so that the comparison is between plain type handles.
  EXPECT_EQ(Type(plain.getType()), Type(f.getFuncTypeGenerator()));
  auto bound = dyn_cast_or_null<SymbolConstantAttr>(
      buildFunctionRefAttr(f, nullptr, values({"#zado.type<i32> : !zado.type"})));
  ASSERT_TRUE(bound);
  EXPECT_EQ(bound.getParamValues().size(), 1u);
  // T is bound to i32 and leaves the generator, so n is the one parameter still open.
  EXPECT_EQ(bound.getType().getInputParams().size(), 1u);

  // As a generator: all-unbound values give the generator itself, one
  // bound value binds it.
  auto open = dyn_cast_or_null<GeneratorAttr>(buildGeneratorRefAttr(
      f, nullptr, values({"#zado.unbound : !zado.type", "#zado.unbound : index"}),
      nullptr));
  ASSERT_TRUE(open);
  EXPECT_EQ(open.getParams().size(), 2u);
  // The open parameters appear by position inside the type: *(0,0) is T and *(0,1) is n, both
  // handed on to the symbol @f.
  EXPECT_EQ(str(open.getType()),
            "!zado.generator<!lit.generator<<\"T\": type, \"n\": index>"
            "!zado.func.literal<:!lit.fn<(\"x\": i32) -> ()> "
            "#zado.func.symbol<@f<:type *(0,0), *(0,1)>>>>>");
  auto half = dyn_cast_or_null<GeneratorAttr>(buildGeneratorRefAttr(
      f, nullptr, values({"#zado.type<i32> : !zado.type", "#zado.unbound : index"}),
      nullptr));
  ASSERT_TRUE(half);
  // An unbound entry keeps its parameter open: T is fixed and n remains, so one is left of two.
  EXPECT_EQ(half.getParams().size(), 1u);
}

// Calls take their tail-call kind and their empty origins from attributes
// the dialect keeps; each kind must still come out as the one asked for.
TEST_F(LITFuncOpsTest, CallsKeepTheirTailKindAndOrigins) {
  OpBuilder builder(&context);
  OwningOpRef<ModuleOp> m = ModuleOp::create(builder.getUnknownLoc());
  // The calls are inserted into the module's body and are freed with it.
  builder.setInsertionPointToEnd(m->getBody());
  // Any typed attribute will do as callee or origin here, since the calls are built and read but
  // never verified.
  TypedAttr callee = attr("#zado.type<i32> : !zado.type");
  TypedAttr origin = attr("#zado.type<i64> : !zado.type");
  for (TailKind kind :
       {TailKind::none, TailKind::musttail, TailKind::notail, TailKind::tail}) {
    auto plain =
        CallOp::create(builder, builder.getUnknownLoc(), TypeRange(), callee,
                       ArrayRef<TypedAttr>(), ValueRange(), kind);
    EXPECT_EQ(plain.getTailKind(), kind);
    // The enumerator and the attribute are both compared, so handing out the kept attribute of
    // another kind would fail for that kind.
    EXPECT_EQ(plain.getTailKindAttr(), TailKindAttr::get(&context, kind));
    // A call built without origins must hold the empty array, equal to a freshly made one, and not
    // a null.
    EXPECT_EQ(plain.getImplicitOrigins(),
              ParameterExprArrayAttr::get(&context, {}));
    // A single attribute converts to a list of one, so this call takes the path with origins and
    // must not receive the shared empty array.
    auto withOrigin =
        CallOp::create(builder, builder.getUnknownLoc(), TypeRange(), callee,
                       origin, ValueRange(), kind);
    EXPECT_EQ(withOrigin.getTailKind(), kind);
    ASSERT_EQ(withOrigin.getImplicitOrigins().getValue().size(), 1u);
    EXPECT_EQ(withOrigin.getImplicitOrigins().getValue()[0], origin);
  }
}
