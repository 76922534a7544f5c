//===- IRUtilsTest.cpp - Symbol names, walks and checks -------------------===//

#include "ZADO/support/ir/IRUtils.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/DialectResourceBlobManager.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

using namespace V;
using namespace mlir;

namespace {
// Checks the MLIR helpers on small modules, most of them parsed from text: symbol names, walks
// that skip, stop or erase, operand checks, erasing nests, byte resources, and replacing
// attributes and locations. The tests share one pattern: build a module in the fixture's context,
// run a helper, then compare names, attributes or messages. MLIR keeps one instance of equal
// attributes and locations per context, so a plain == compares their contents. The context is a
// fixture member and the modules are locals of the tests, so modules are destroyed before the
// context they depend on.
struct IRUtilsTest : ::testing::Test {
  MLIRContext context;
  // The "test." operations belong to no registered dialect; without this the parser would reject
  // them.
  IRUtilsTest() { context.allowUnregisteredDialects(); }

  // Yields null when the text doesn't parse, hence the ASSERT_TRUE on the module before it is
  // used.
  OwningOpRef<ModuleOp> parse(llvm::StringRef text) {
    return parseSourceString<ModuleOp>(text, &context);
  }
};
} // namespace

TEST_F(IRUtilsTest, SymbolTexts) {
  auto flat = SymbolRefAttr::get(&context, "a");
  EXPECT_EQ(stringifySymbolRef(flat), "a");
  auto nested = SymbolRefAttr::get(StringAttr::get(&context, "a"),
                                   {FlatSymbolRefAttr::get(&context, "b"),
                                    FlatSymbolRefAttr::get(&context, "c")});
  EXPECT_EQ(stringifySymbolRef(nested), "a::b::c");

  OwningOpRef<ModuleOp> module = parse(R"(
    "test.sym"() {sym_name = "init"} : () -> ()
    "test.sym"() {sym_name = "init_0"} : () -> ()
  )");
  ASSERT_TRUE(module);
  SymbolTable table(*module);
  unsigned counter = 0;
  // "init" and "init_0" are taken, so suffix 1 is the first free one. The counter is left at 2,
  // the next suffix to try, which spares later calls the ones already tested.
  EXPECT_EQ(uniqueSymbolName("init", table, counter), "init_1");
  EXPECT_EQ(counter, 2u);
  // A free name comes back without a suffix and leaves the counter alone.
  EXPECT_EQ(uniqueSymbolName("other", table, counter), "other");
  EXPECT_EQ(counter, 2u);

  // Covers an empty name, a leading digit, two forbidden punctuation marks and letters outside
  // ASCII.
  for (const char *bad : {"", "1x", "a-b", "a.b", "\xC3\xA9t\xC3\xA9"})
    EXPECT_FALSE(isValidCIdentifier(bad)) << bad;
  for (const char *good : {"_", "_x1", "main", "Z9"})
    EXPECT_TRUE(isValidCIdentifier(good)) << good;
}

TEST_F(IRUtilsTest, WalkSkipsAndInterrupts) {
  OwningOpRef<ModuleOp> module = parse(R"(
    "test.outer"() ({
      "test.inner"() : () -> ()
    }) : () -> ()
    "test.next"() : () -> ()
  )");
  ASSERT_TRUE(module);
  std::vector<std::string> seen;
  IRWalker walker;
  walker.onOperation = [&](Operation *op) {
    seen.push_back(op->getName().getStringRef().str());
    // Skipping leaves out the operation's regions but not its siblings: "test.inner" is never seen
    // while "test.next" is.
    return op->getName().getStringRef() == "test.outer" ? WalkResult::skip()
                                                        : WalkResult::advance();
  };
  unsigned regions = 0;
  walker.onRegion = [&](Region *) {
    ++regions;
    return WalkResult::advance();
  };
  EXPECT_FALSE(walker.walk(module->getBodyRegion()).wasInterrupted());
  EXPECT_EQ(seen, (std::vector<std::string>{"test.outer", "test.next"}));
  // The one region counted is the body handed to walk(); the region of "test.outer" fell to the
  // skip.
  EXPECT_EQ(regions, 1u);

  // Erasing the visited operation is allowed.
  IRWalker eraser;
  eraser.onOperation = [&](Operation *op) {
    op->erase();
    // After erase() the operation is gone, so the callback has to return skip: advancing would
    // lead the walk into regions that no longer exist.
    return WalkResult::skip();
  };
  EXPECT_FALSE(eraser.walk(module->getBodyRegion()).wasInterrupted());
  EXPECT_TRUE(module->getBody()->empty());

  OwningOpRef<ModuleOp> again = parse(R"(
    "test.a"() : () -> ()
    "test.b"() : () -> ()
  )");
  // The names from the first walk are still in the list and would spoil the count below.
  seen.clear();
  IRWalker stopper;
  stopper.onOperation = [&](Operation *op) {
    seen.push_back(op->getName().getStringRef().str());
    return WalkResult::interrupt();
  };
  // An interrupt ends the walk at once and is reported to the caller, so "test.b" is never
  // visited. A skip, as above, doesn't count as an interruption.
  EXPECT_TRUE(stopper.walk(again->getBodyRegion()).wasInterrupted());
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(IRUtilsTest, OperandTypeMessages) {
  OwningOpRef<ModuleOp> module = parse(R"(
    %0 = "test.make"() : () -> i32
    %1 = "test.make"() : () -> f32
    "test.use"(%0, %1) : (i32, f32) -> ()
  )");
  ASSERT_TRUE(module);
  // A module body has no terminator, so its last operation is "test.use" itself.
  Operation *use = &module->getBody()->back();
  std::vector<std::string> messages;
  // Returning success marks a diagnostic as handled, so it is collected here and not passed on to
  // another handler.
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
    messages.push_back(diag.str());
    return success();
  });
  Builder b(&context);
  // With three types for two operands just the count is reported; no operand is compared, even
  // though the first two types would fit.
  EXPECT_TRUE(failed(verifyOperandTypes(
      use, {b.getI32Type(), b.getF32Type(), b.getI64Type()})));
  // Operand numbers start at 0: i32 matches operand 0, and f32 against i64 is reported as operand
  // #1.
  EXPECT_TRUE(failed(verifyOperandTypes(use, {b.getI32Type(), b.getI64Type()})));
  EXPECT_TRUE(succeeded(verifyOperandTypes(use, {b.getI32Type(), b.getF32Type()})));
  // Two failing calls gave one message each, and the succeeding one gave none.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "'test.use' op expected 3 operands, but given 2");
  EXPECT_EQ(messages[1], "'test.use' op operand #1 has type 'f32' but expected 'i64'");
}

TEST_F(IRUtilsTest, EraseInnermostFirstLeavesNoUse) {
  // Values of the nest used later in their block, in other blocks and in
  // deeper regions, block successors, and a value from outside used at
  // every depth: none of their uses may outlive the nest.
  OwningOpRef<ModuleOp> module = parse(R"(
    %v = "test.make"() : () -> i32
    "test.nest"() ({
      %a = "test.make"(%v) : (i32) -> i32
      "test.br"(%a)[^next] : (i32) -> ()
    ^next:
      "test.nest"() ({
        %b = "test.make"(%a, %v) : (i32, i32) -> i32
        "test.nest"() ({
          "test.use"(%a, %b, %v) : (i32, i32, i32) -> ()
        }) : () -> ()
        "test.use"(%b) : (i32) -> ()
      }) : () -> ()
      "test.use"(%a) : (i32) -> ()
    }) : () -> ()
    "test.use"(%v) : (i32) -> ()
  )");
  ASSERT_TRUE(module);
  Block *body = module->getBody();
  Operation *made = &body->front();
  // The operation after %v is the outer "test.nest". Erasing a value that still has uses trips an
  // assertion in MLIR, so the order inside the nest matters: users must go before what they use.
  eraseInnermostFirst(made->getNextNode());
  ASSERT_EQ(body->getOperations().size(), 2u);
  EXPECT_EQ(body->back().getName().getStringRef(), "test.use");
  // %v had four uses, three of them at different depths of the nest. The one left is the
  // "test.use" after it, so no erased operation is still in the use list.
  EXPECT_TRUE(made->getResult(0).hasOneUse());
  EXPECT_TRUE(succeeded(verify(*module)));
}

TEST_F(IRUtilsTest, BytesResource) {
  const char bytes[] = {1, 2, 3};
  auto first = llvm::cast<DenseResourceElementsAttr>(
      createBytesResourceAttr(&context, bytes, 3, "llvm_bitcode_x"));
  auto second = llvm::cast<DenseResourceElementsAttr>(
      createBytesResourceAttr(&context, bytes, 3, "llvm_bitcode_x"));
  EXPECT_EQ(first.getType().getNumElements(), 3);
  // Both calls asked for the same name. The keys must differ, or the second blob would take the
  // place of the first or be confused with it.
  EXPECT_NE(first.getRawHandle().getKey(), second.getRawHandle().getKey());
  AsmResourceBlob *blob = first.getRawHandle().getBlob();
  ASSERT_TRUE(blob);
  EXPECT_EQ(blob->getData().size(), 3u);
  EXPECT_EQ(blob->getData()[2], 3);
  // The stored data has to start at a multiple of 8, which a plain char array such as the source
  // doesn't promise.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(blob->getData().data()) % 8, 0u);
}

// The ordered attributes are the attribute dictionary's, whatever mix of
// inherent and discardable names an operation has and wherever the
// discardable names fall among the inherent ones; replacing them touches
// only those that change, and a failed replacement changes nothing.
TEST_F(IRUtilsTest, OrderedAttributesMatchTheDictionary) {
  // The names are chosen for their order: "sym_o.x" is discardable but sorts between the inherent
  // "sym_name" and "sym_visibility". Listing one kind after the other would therefore give the
  // wrong order.
  OwningOpRef<ModuleOp> module = parse(R"(
    module @outer attributes {a.first = 1 : i32, sym_o.x = 2 : i32, z.last = 3 : i32} {
      module @named {
      }
      module attributes {sym_o.x = 4 : i32} {
      }
      module @hidden attributes {sym_visibility = "private", b.mid = 5 : i32} {
      }
      "test.plain"() {z = 1 : i32, a = 2 : i32, m = 3 : i32} : () -> ()
      "test.bare"() : () -> ()
    }
  )");
  ASSERT_TRUE(module);
  // Inherent attributes live in the properties. If a module had none, the mix of both kinds would
  // not be tested at all.
  ASSERT_NE(module->getOperation()->getPropertiesStorageSize(), 0u);
  int checked = 0;
  module->walk([&](Operation *op) {
    SmallVector<NamedAttribute> ordered;
    getOrderedAttributes(op, ordered);
    EXPECT_EQ(ArrayRef<NamedAttribute>(ordered),
              op->getAttrDictionary().getValue())
        << op->getName().getStringRef().str();
    ++checked;
  });
  // The parsed text is itself a module, so no wrapper is added: @outer, its three inner modules
  // and two "test." operations make 6.
  EXPECT_EQ(checked, 6);

  Operation *outer = module->getOperation();
  Attribute seven = IntegerAttr::get(IntegerType::get(&context, 32), 7);
  DictionaryAttr before = outer->getAttrDictionary();
  // A null result means failure. The integer a.first is asked before the string sym_name, so a
  // helper that wrote each answer at once would already have changed a.first when it failed.
  EXPECT_TRUE(failed(replaceAttributesOf(outer, [&](Attribute attr) {
    return isa<StringAttr>(attr) ? Attribute() : seven;
  })));
  EXPECT_EQ(outer->getAttrDictionary(), before);
  std::vector<std::string> asked;
  EXPECT_TRUE(succeeded(replaceAttributesOf(outer, [&](Attribute attr) {
    asked.push_back(isa<StringAttr>(attr) ? "name" : "int");
    return isa<StringAttr>(attr) ? attr : seven;
  })));
  // Asked in the dictionary's order: a.first, sym_name, sym_o.x, z.last.
  EXPECT_EQ(asked, (std::vector<std::string>{"int", "name", "int", "int"}));
  // Both integers became 7, while the symbol name, answered with itself, stays as it was.
  EXPECT_EQ(outer->getAttr("sym_o.x"), seven);
  EXPECT_EQ(outer->getAttr("z.last"), seven);
  EXPECT_EQ(module->getSymName(), "outer");
}

// Replacing the attributes as an operation holds them ends where replacing
// them in the dictionary's order does, for inherent and discardable names,
// a changed symbol name and the properties of an unregistered operation; a
// failed replacement still changes nothing.
TEST_F(IRUtilsTest, AttributesReplacedInAnyOrderEndAsInOrder) {
  OwningOpRef<ModuleOp> module = parse(R"(
    module @outer attributes {a.first = 1 : i32, sym_o.x = 2 : i32, z.last = "s"} {
      module @hidden attributes {sym_visibility = "private", b.mid = 5 : i32} {
      }
      "test.plain"() {z = 1 : i32, a = "t", m = 3 : i32} : () -> ()
      "test.props"() <{p = 1 : i32, q = "u"}> {d = 2 : i32} : () -> ()
      "test.bare"() : () -> ()
    }
  )");
  ASSERT_TRUE(module);
  Attribute seven = IntegerAttr::get(IntegerType::get(&context, 32), 7);
  Attribute renamed = StringAttr::get(&context, "renamed");
  // Integers become 7 and strings "renamed". "private" is spared because MLIR knows a fixed set of
  // visibility words.
  auto replace = [&](Attribute attr) -> Attribute {
    if (isa<IntegerAttr>(attr))
      return seven;
    if (auto text = dyn_cast<StringAttr>(attr);
        text && text.getValue() != "private")
      return renamed;
    return attr;
  };
  // Null for an operation without properties, so two such operations compare equal.
  auto props = [](Operation *op) {
    Attribute properties = op->getPropertiesAsAttribute();
    return properties ? properties : Attribute();
  };
  SmallVector<Operation *> ops;
  // The operations are gathered first, so the loop below can change attributes without a walk in
  // progress.
  module->walk([&](Operation *op) { ops.push_back(op); });
  ASSERT_EQ(ops.size(), 5u);
  for (Operation *op : ops) {
    // Two clones start from the same attributes, one for each way of replacing, and leave the
    // operation itself untouched for the failing round. Regions aren't needed, since nested
    // operations have their own turn in the list.
    OwningOpRef<Operation *> inOrder = op->cloneWithoutRegions();
    OwningOpRef<Operation *> anyOrder = op->cloneWithoutRegions();
    std::string name = op->getName().getStringRef().str();
    EXPECT_TRUE(succeeded(replaceAttributesOf(inOrder.get(), replace))) << name;
    EXPECT_TRUE(succeeded(replaceAttributesInAnyOrder(anyOrder.get(), replace)))
        << name;
    EXPECT_EQ(anyOrder.get()->getAttrDictionary(),
              inOrder.get()->getAttrDictionary())
        << name;
    EXPECT_EQ(props(anyOrder.get()), props(inOrder.get())) << name;

    DictionaryAttr before = op->getAttrDictionary();
    Attribute propertiesBefore = props(op);
    SmallVector<NamedAttribute> held;
    getOrderedAttributes(op, held);
    bool hasString = llvm::any_of(held, [](NamedAttribute attr) {
      return isa<StringAttr>(attr.getValue());
    });
    // Now strings are answered with null, so an operation fails if it holds one. "test.bare" holds
    // nothing and must succeed.
    LogicalResult result = replaceAttributesInAnyOrder(op, [&](Attribute attr) {
      return isa<StringAttr>(attr) ? Attribute() : seven;
    });
    EXPECT_EQ(failed(result), hasString) << name;
    // Integers may have been asked and answered before the string failed; neither the dictionary
    // nor the properties may show it.
    if (failed(result)) {
      EXPECT_EQ(op->getAttrDictionary(), before) << name;
      EXPECT_EQ(props(op), propertiesBefore) << name;
    }
  }
  // @outer holds strings, so its replacement failed as a whole and z.last keeps its value.
  EXPECT_EQ(module->getOperation()->getAttr("z.last"),
            StringAttr::get(&context, "s"));
}

// A walk that replaces elements lets an operation whose properties equal
// those of one whose inherent attributes stayed keep its own without asking
// (its discardable ones are still replaced, all or none); one whose inherent
// attribute changed is no model for the next, even with the properties it
// ended with, and neither is a position that changed.
TEST_F(IRUtilsTest, ReplacementKeepsInherentAttributesOfKeptProperties) {
  OpBuilder b(&context);
  Location loc = b.getUnknownLoc();
  OwningOpRef<ModuleOp> parent = ModuleOp::create(loc);
  b.setInsertionPointToEnd(parent->getBody());
  // Adds an empty module at the end of the parent, so the modules are visited in the order they
  // are created. The tags aren't names a module defines, so they are discardable.
  auto addModule = [&](std::optional<StringRef> name,
                       ArrayRef<std::pair<StringRef, StringRef>> tags) {
    ModuleOp module = ModuleOp::create(b, loc, name);
    for (auto [key, value] : tags)
      module->setAttr(key, b.getStringAttr(value));
    return module;
  };
  ModuleOp first = addModule(std::nullopt, {{"z.tag", "old"}});
  ModuleOp alike = addModule(std::nullopt, {{"z.tag", "old"}});
  Location named = NameLoc::get(b.getStringAttr("old"), loc);
  // Both modules get the same location named "old", so a position that was replaced is met a
  // second time.
  first->setLoc(named);
  alike->setLoc(named);
  // The first module goes from "a" to "b" and so ends with the properties the second one starts
  // with. If those were remembered as needing no change, the second would wrongly stay "b" instead
  // of becoming "c".
  ModuleOp renamed = addModule(StringRef("a"), {});
  ModuleOp renamedTwice = addModule(StringRef("b"), {});
  ModuleOp failing =
      addModule(std::nullopt, {{"z.tag", "old"}, {"z.bad", "fail"}});

  AttrTypeReplacer replacer;
  // Each string moves one step: "a" becomes "b" and isn't replaced again to "c". "fail" interrupts
  // with a null result, which makes the replacement of its operation fail.
  replacer.addReplacement(
      [](StringAttr text) -> std::optional<std::pair<Attribute, WalkResult>> {
        MLIRContext *context = text.getContext();
        StringRef value = text.getValue();
        if (value == "fail")
          return std::make_pair(Attribute(), WalkResult::interrupt());
        StringRef to = value == "a"     ? "b"
                       : value == "b"   ? "c"
                       : value == "old" ? "new"
                                        : value;
        return std::make_pair(StringAttr::get(context, to),
                              WalkResult::advance());
      });
  recursivelyReplaceElementsIn(replacer, parent->getOperation(),
                               /*replaceAttrs=*/true, /*replaceLocs=*/true,
                               /*replaceTypes=*/false, {},
                               /*anyAttributeOrder=*/true);
  Location renamedLoc = NameLoc::get(b.getStringAttr("new"), loc);
  for (ModuleOp module : {first, alike}) {
    EXPECT_EQ(module->getAttr("z.tag"), b.getStringAttr("new"));
    EXPECT_EQ(module->getLoc(), renamedLoc);
  }
  EXPECT_EQ(renamed.getSymName(), "b");
  EXPECT_EQ(renamedTwice.getSymName(), "c");
  // "old" alone could have become "new", but z.bad failed and the discardable attributes change
  // together or not at all.
  EXPECT_EQ(failing->getAttr("z.tag"), b.getStringAttr("old"));
  EXPECT_FALSE(failing.getSymName());
}

TEST_F(IRUtilsTest, PlainSourcePositions) {
  Builder b(&context);
  Location file = FileLineColLoc::get(&context, "f.zelk", 2, 3);
  Location other = FileLineColLoc::get(&context, "std.zelk", 40, 1);
  Location site = CallSiteLoc::get(other, file);
  // The metadata matters: MLIR reduces a fused location of one position without metadata to that
  // position, and the "call site in fused" case below would then test a bare call site.
  Location fused = FusedLoc::get(&context, {file, other}, b.getUnitAttr());
  // A string with a type of its own is no plain element, nor a name of one.
  auto typedName = StringAttr::get("n", b.getI32Type());
  // A call site is plain if both its callee and its caller are, and a named location if its name
  // and its child are. One fused location at any depth makes the whole position not plain.
  struct Case {
    const char *what;
    Location loc;
    bool plain;
  } cases[] = {
      {"file", file, true},
      {"unknown", UnknownLoc::get(&context), true},
      {"call site", site, true},
      {"nested call site", CallSiteLoc::get(site, CallSiteLoc::get(file, other)),
       true},
      {"named", NameLoc::get(b.getStringAttr("n"), site), true},
      {"named, typed name", NameLoc::get(typedName, file), false},
      {"fused", fused, false},
      {"call site in fused", FusedLoc::get(&context, {site}, b.getUnitAttr()),
       false},
      {"fused callee", CallSiteLoc::get(fused, file), false},
      {"fused caller", CallSiteLoc::get(file, fused), false},
      {"named fused", NameLoc::get(b.getStringAttr("n"), fused), false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(isPlainSourcePosition(c.loc), c.plain) << c.what;
  // The check takes attributes that aren't locations too: an integer passes, while an array fails
  // even when empty.
  EXPECT_TRUE(isPlainSourcePosition(b.getI64IntegerAttr(1)));
  EXPECT_FALSE(isPlainSourcePosition(b.getArrayAttr({})));
}
