//===- OwnershipTest.cpp - Tracked roots, packs and operation kinds -------===//

#include "LITTestBase.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITOwnership.h"
#include "ZADO/dialects/pop/POPDialect.h"

#include "mlir/IR/BuiltinOps.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

namespace {

// Checks ownership queries against small functions parsed from text. SSA names are not kept in the
// parsed IR, so tests that need particular values tag them with named `lit.ownership.use`
// operations, and parsing collects those values in a map. The other tests look up the function by
// its symbol and inspect its operations directly. The mapped values belong to the parsed module
// and are valid only while it lives.
class LITOwnershipTest : public zelk_test::LITTestBase {
protected:
  // The base fixture loads only the lit dialect by name, while the pack test also parses `pop`
  // types and operations.
  LITOwnershipTest() { context.loadDialect<POP::POPDialect>(); }

  /// Parses `text` and maps each `lit.ownership.use` operand to the
  /// string attribute `name` on it.
  void parse(StringRef text) {
    m = parseSourceString<ModuleOp>(text, &context);
    ASSERT_TRUE(m);
    m->walk([&](OwnershipUseOp use) {
      // A use without a `name` attribute is skipped, and if a name occurs twice the later use
      // wins.
      if (auto name = use->getAttrOfType<StringAttr>("name"))
        named[name.getValue()] = use.getValue();
    });
  }

  OwningOpRef<ModuleOp> m;
  llvm::StringMap<Value> named;
};

TEST_F(LITOwnershipTest, TrackedRootsLookThroughProjections) {
  parse(R"(
    lit.struct.decl @P {
      lit.struct.field x : i32
    }
    lit.fn @f(%read: !lit.ref<!lit.struct<@P>, mut a> read_mem,
              %own: !lit.ref<!lit.struct<@P>, mut b> owned, %i: i32) {
      %v = lit.var.decl "v" var : !lit.ref<!lit.struct<@P>, mut o>
      %vx = lit.ref.struct.ger %v[x] : <!lit.struct<@P>, mut o> -> i32
      %vi = lit.ref.immut %v : <!lit.struct<@P>, mut o>
      %rx = lit.ref.struct.ger %read[x] : <!lit.struct<@P>, mut a> -> i32
      %ox = lit.ref.struct.ger %own[x] : <!lit.struct<@P>, mut b> -> i32
      lit.ownership.use %vx : !lit.ref<i32, mut o->x> {name = "vx"}
      lit.ownership.use %vi : !lit.ref<!lit.struct<@P>, muttoimm o> {name = "vi"}
      lit.ownership.use %rx : !lit.ref<i32, mut a->x> {name = "rx"}
      lit.ownership.use %ox : !lit.ref<i32, mut b->x> {name = "ox"}
      lit.ownership.use %own : !lit.ref<!lit.struct<@P>, mut b> {name = "own"}
      lit.ownership.use %i : i32 {name = "i"}
      lit.ownership.use %v : !lit.ref<!lit.struct<@P>, mut o> {name = "v"}
      zado.return
    })");
  Value v = named["v"];
  EXPECT_EQ(getTrackedRoot(named["vx"]), v);
  EXPECT_EQ(getTrackedRoot(named["vi"]), v);
  // A borrowed argument is tracked as memory, so its fields are too.
  EXPECT_EQ(getTrackedRoot(named["rx"]), named["own"].getParentBlock()
                                             ->getArgument(0));
  // An owned argument is tracked as a value: itself, but not its fields.
  EXPECT_EQ(getTrackedRoot(named["own"]), named["own"]);
  EXPECT_FALSE(getTrackedRoot(named["ox"]));
  // A read argument is not tracked at all.
  EXPECT_FALSE(getTrackedRoot(named["i"]));
}

TEST_F(LITOwnershipTest, PackElementsOfTheShapesTheFrontEndEmits) {
  parse(R"(
    lit.fn @f(%a: si32, %b: si32, %r: !lit.ref<i32, mut a> read_mem,
              %s: !lit.ref<i64, mut a> read_mem,
              %arg: !lit.ref<!pop.array<2, si32>, mut a> read_mem) {
      %arr = pop.array.create [%a, %b] : !pop.array<2, si32>
      %v = lit.var.decl "args" var : !lit.ref<!pop.array<2, si32>, mut o>
      lit.ref.store %arr, %v : <!pop.array<2, si32>, mut o>
      %byValue = lit.load.consume %v : !lit.ref<!pop.array<2, si32>, mut o>
      %byRef = lit.ref.immut %v : <!pop.array<2, si32>, mut o>
      %pk = lit.ref.pack.create(%r, %s) : !lit.ref.pack<:!zado.param_list<!zado.type> [i32, i64], mut a>
      %fromArg = lit.load.consume %arg : !lit.ref<!pop.array<2, si32>, mut a>
      lit.ownership.use %byValue : !pop.array<2, si32> {name = "byValue"}
      lit.ownership.use %byRef : !lit.ref<!pop.array<2, si32>, muttoimm o> {name = "byRef"}
      lit.ownership.use %pk : !lit.ref.pack<:!zado.param_list<!zado.type> [i32, i64], mut a> {name = "pk"}
      lit.ownership.use %fromArg : !pop.array<2, si32> {name = "fromArg"}
      lit.ownership.use %a : si32 {name = "a"}
      lit.ownership.use %b : si32 {name = "b"}
      lit.ownership.use %r : !lit.ref<i32, mut a> {name = "r"}
      lit.ownership.use %s : !lit.ref<i64, mut a> {name = "s"}
      zado.return
    })");
  // One out parameter serves all the calls below, so each check of it must follow directly after
  // the call it concerns.
  TypedAttr origin;
  SmallVector<Value> elements = {named["a"], named["b"]};
  for (const char *operand : {"byValue", "byRef"}) {
    // Both operands reach the array only through the variable `%v`, once by a consuming load and
    // once by an immutable reference. The answer is still the two values given to
    // `pop.array.create`, in order.
    EXPECT_EQ(getPackElements(named[operand], origin), elements) << operand;
    // The variable's origin, seen immutably.
    ASSERT_TRUE(origin) << operand;
    EXPECT_TRUE(cast<OriginType>(origin.getType()).hasMutability(false));
  }
  EXPECT_EQ(getPackElements(named["pk"], origin),
            (SmallVector<Value>{named["r"], named["s"]}));
  // The loop above left an origin here, so finding null shows that the call resets it for a
  // reference pack.
  EXPECT_FALSE(origin);
  // An array that arrives as an argument has no elements to look at.
  EXPECT_TRUE(getPackElements(named["fromArg"], origin).empty());
  EXPECT_TRUE(getPackElements(named["a"], origin).empty());
}

TEST_F(LITOwnershipTest, OperationKinds) {
  parse(R"(
    lit.fn @f(%c: i1) {
      hlcf.loop {
        hlcf.break
      }
      zado.return
    })");
  // Each row pairs a predicate with its expected answer for the loop, the break and the return.
  // The last four predicates must reject all three.
  struct Case {
    const char *name;
    bool (*predicate)(Operation *);
    bool loop, brk, ret;
  } cases[] = {
      {"isLoop", isLoop, true, false, false},
      {"isJump", isJump, false, true, false},
      {"isFunctionExit", isFunctionExit, false, false, true},
      {"isYield", isYield, false, false, false},
      {"isIfLike", isIfLike, false, false, false},
      {"isTry", isTry, false, false, false},
      {"isCallLike", isCallLike, false, false, false},
  };
  Block &body = *m->lookupSymbol<FnOp>("f").getBody();
  Operation *loop = &body.front(), *ret = body.getTerminator();
  // The break is the first operation in the first block of the loop's region.
  Operation *brk = &loop->getRegion(0).front().front();
  for (const Case &c : cases) {
    EXPECT_EQ(c.predicate(loop), c.loop) << c.name;
    EXPECT_EQ(c.predicate(brk), c.brk) << c.name;
    EXPECT_EQ(c.predicate(ret), c.ret) << c.name;
    // Callers may pass null: each of these predicates answers false for it.
    EXPECT_FALSE(c.predicate(nullptr)) << c.name;
  }
  EXPECT_TRUE(isUntrackedType(IntegerType::get(&context, 32)));
  // The question is answered from the type alone, as the parsed module declares no `@P`.
  EXPECT_FALSE(isUntrackedType(type("!lit.struct<@P>")));
}

// Each operation's role and what it does to its operands and results, one
// operation per line of the function, in order.
TEST_F(LITOwnershipTest, ClassificationForLifetimes) {
  parse(R"(
    lit.fn @g() -> i32 { lit.end_fn }
    lit.fn @f(%p: !zado.pointer<i32>, %v: i32) {
      %r = lit.ref.from_pointer %p start_uninit end_uninit : <i32, mut o>
      %q = lit.ref.from_pointer %p start_uninit : <i32, mut o>
      %s = lit.ref.from_pointer %p end_uninit : <i32, mut o>
      %t = lit.ref.from_pointer %p : <i32, mut o>
      lit.ref.store %v, %r : <i32, mut o>
      %i = lit.call @g() : !zado.generator<!lit.generator<() -> i32>>
      lit.ownership.mark_destroyed %s : <i32, mut o>
      zado.return
    })");
  std::vector<std::string> rows;
  for (Operation &op : m->lookupSymbol<FnOp>("f").getBody()->getOperations()) {
    // Made anew for each operation, so effects recorded for an earlier one cannot leak into the
    // next row.
    OwnershipEffects effects;
    // A row is the role number, then `u` and a number for each operand effect, then `r` and a
    // number for each result. The store gives "0 u1 u3": role 0 and two operand effects.
    // Renumbering these enums changes the expected rows.
    std::string row = std::to_string(unsigned(classifyForLifetimes(&op, effects)));
    for (auto [value, use] : effects.operands)
      row += " u" + std::to_string(unsigned(use));
    for (ResultKind kind : effects.results)
      row += " r" + std::to_string(unsigned(kind));
    rows.push_back(row);
  }
  // The first four rows are the `from_pointer` forms with both flags, only the start flag, only
  // the end flag, and neither. The store, the call, the destroy mark and the return follow.
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "0 r3", "0 r2", "0 r5", "0 r4", "0 u1 u3",
                      // An integer result is untracked.
                      "0 r0", "0 u6", "2"}));
}

} // namespace
