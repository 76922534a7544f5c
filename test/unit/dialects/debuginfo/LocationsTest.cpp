//===- LocationsTest.cpp - Debug scopes in locations ----------------------===//
//
// Location walks and rewrites, the verification of function-like operations
// (through an external model on func.func), the debug-info builder and the
// renaming of subprograms.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/DebugInfoBuilder.h"
#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"
#include "ZADO/dialects/debuginfo/DebugInfoOps.h"

#include "mlir/Dialect/Arith/IR/Arith.h"
#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::DebugInfo;

namespace {
/// func.func answers the debug-scope interfaces from its location.
struct FuncScopedLocation
    : public ScopedLocation::ExternalModel<FuncScopedLocation, func::FuncOp> {
  // Uses the dialect's own lookup, so the interface and the helper tested in DebugScopeRegions
  // give the same answer.
  DIScopeAttr getDebugScope(Operation *op) const {
    return getFunctionSubprogram(op);
  }
};
struct FuncSubprogramScoped
    : public SubprogramScoped::ExternalModel<FuncSubprogramScoped,
                                             func::FuncOp> {
  // Looks at the outermost location only: a fused location whose metadata is a subprogram gives
  // that subprogram. Any other location, a fused one without metadata or one with another kind of
  // scope, gives null.
  DISubprogramAttr getSubprogram(Operation *op) const {
    auto fused = llvm::dyn_cast<FusedLoc>(op->getLoc());
    return fused ? llvm::dyn_cast_if_present<DISubprogramAttr>(
                       fused.getMetadata())
                 : DISubprogramAttr();
  }
};

// Holds a context with the interfaces attached and a small set of scopes shared by the tests. The
// attributes live in the context and are uniqued, so tests can compare them with ==.
class DebugLocationsTest : public ::testing::Test {
protected:
  DebugLocationsTest() {
    // Loading comes first: an interface can be attached only to a registered operation, and the
    // debug-info attributes below need their dialect in the context.
    context.loadDialect<DebugInfoDialect, func::FuncDialect,
                        arith::ArithDialect>();
    // The tests create and parse "test.op" and "test.region", which no dialect defines.
    context.allowUnregisteredDialects();
    func::FuncOp::attachInterface<FuncScopedLocation, FuncSubprogramScoped>(
        context);
    // Folds a diagnostic and its notes into one string, so that one failed check gives one entry.
    // The "see current operation" note, which MLIR may attach to operation errors, is dropped
    // because it would depend on how the operation prints.
    context.getDiagEngine().registerHandler([this](Diagnostic &diag) {
      std::string text = diag.str();
      for (Diagnostic &note : diag.getNotes())
        if (!StringRef(note.str()).starts_with("see current operation"))
          text += " | note: " + note.str();
      messages.push_back(text);
    });
    file = DIFileAttr::getFromStrings(&context, "a.zelk", "");
    unit = DICompileUnitAttr::get(DW_LANG_Zelk, file, "Zelk", false,
                                  EmissionKind::Full, NameTableKind::None);
    // The two subprograms differ only in their name, which is enough to make them distinct
    // attributes for the scope mismatch cases.
    sp = makeSubprogram("f");
    sp2 = makeSubprogram("g");
  }

  // The name serves both as source name and as linkage name. RenameFunctionSubprogram relies on
  // the two being separate fields, as only the second may change.
  DISubprogramAttr makeSubprogram(StringRef name) {
    return DISubprogramAttr::get(
        unit, file,
        SourceNameAttr::getWithoutLists(StringAttr::get(&context, name),
                                        SourceNameKind::fn, {}),
        StringAttr::get(&context, name), file, 1, 1,
        SubprogramFlags::Definition, DISubroutineType::get(&context, {}, {}));
  }
  Location line(unsigned l) {
    return FileLineColLoc::get(&context, "a.zelk", l, 1);
  }
  // The metadata keeps the fused location alive even around a single child; without metadata,
  // FusedLoc::get would return the child itself.
  Location scoped(Attribute scope, Location loc) {
    return FusedLoc::get(&context, {loc}, scope);
  }
  // Has the same shape as scoped(), but the metadata records a call location and not a scope. Code
  // that reads fused metadata has to tell the two apart by the attribute's kind.
  Location callMarker(Location call, Location loc) {
    return FusedLoc::get(&context, {loc}, DICallLocAttr::get(&context, call));
  }

  /// Parses a module whose text refers to #sp, #sp2 and #lb.
  OwningOpRef<ModuleOp> parse(StringRef body) {
    // The subprograms are printed into the text and parsed back. Uniquing turns them into the very
    // attributes held by the fixture, so tests can compare parsed scopes with sp and sp2.
    std::string text;
    llvm::raw_string_ostream os(text);
    os << "#file = #debuginfo.file<\"a.zelk\" in \"\">\n"
       << "#sp = " << Attribute(sp) << "\n#sp2 = " << Attribute(sp2) << "\n"
       << "#lb = #debuginfo.lexical_block<scope = #sp, file = #file, line = 2, "
          "column = 1>\n"
       << body;
    return parseSourceString<ModuleOp>(text, &context);
  }

  /// Verifies the first function of the module with the scope rules.
  LogicalResult verifyFirstFunction(ModuleOp module) {
    // Drops whatever parsing may have reported, so that the caller sees only messages of the scope
    // check.
    messages.clear();
    // The module must contain at least one function, since the iterator is dereferenced without a
    // check.
    auto function = *module.getOps<func::FuncOp>().begin();
    return verifySubprogramScopedLocation(function);
  }

  MLIRContext context;
  std::vector<std::string> messages;
  DIFileAttr file;
  DICompileUnitAttr unit;
  DISubprogramAttr sp, sp2;
};
} // namespace

TEST_F(DebugLocationsTest, FindFileLineColLoc) {
  Location f1 = line(1), f2 = line(2);
  // Of a call site, the callee's position is taken and not the caller's.
  EXPECT_EQ(Location(findFileLineColLoc(CallSiteLoc::get(f1, f2))), f1);
  Location named = NameLoc::get(StringAttr::get(&context, "n"), f1);
  // Children of a fused location are searched in order and names are looked through, so the result
  // is f1 inside the name and not f2. The scope metadata plays no part.
  EXPECT_EQ(Location(findFileLineColLoc(
                FusedLoc::get(&context, {named, f2}, sp))),
            f1);
  EXPECT_FALSE(findFileLineColLoc(UnknownLoc::get(&context)));

  // Skipping at the root leaves out both of its children, hence a single visit, and does not count
  // as an interruption.
  unsigned visits = 0;
  WalkResult result = walkLocationTree(
      CallSiteLoc::get(f1, f2), LocationWalkOrder::CallerFirst,
      [&](Location) {
        ++visits;
        return WalkResult::skip();
      });
  EXPECT_FALSE(result.wasInterrupted());
  EXPECT_EQ(visits, 1u);

  SmallVector<Location> order;
  walkLocationTree(CallSiteLoc::get(f1, f2), LocationWalkOrder::CallerFirst,
                   [&](Location l) {
                     order.push_back(l);
                     return WalkResult::advance();
                   });
  // The call site itself comes first as order[0], then the caller f2, then the callee f1.
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[1], f2);
  EXPECT_EQ(order[2], f1);
}

TEST_F(DebugLocationsTest, CallSiteMarkers) {
  OpBuilder builder(&context);
  Location a = line(1), b = line(2), c1 = line(10), c2 = line(20);
  OperationState state(FusedLoc::get(&context, {a, b},
                                     DICallLocAttr::get(&context, c1)),
                       "test.op");
  Operation *op = Operation::create(state);
  // The marker holds two locations here, and removing it leaves the first of them, not a fused
  // pair.
  EXPECT_EQ(getLocationWithoutCallLoc(op), a);
  op->setLoc(scoped(sp, callMarker(c1, a)));
  // A marker nested under a scope is taken out from the inside, and the scope around it is kept.
  EXPECT_EQ(getLocationWithoutCallLoc(op), scoped(sp, a));
  EXPECT_EQ(Location(getInlinedCallLoc(op)), c1);
  setInlinedCallLoc(op, c2);
  // Setting a new call location replaces the one in the existing marker: the scope stays outermost
  // and no second marker is added.
  EXPECT_EQ(op->getLoc(), scoped(sp, callMarker(c2, a)));
  op->setLoc(a);
  // Without a marker the location comes back as it is, and the call location is null.
  EXPECT_EQ(getLocationWithoutCallLoc(op), a);
  EXPECT_FALSE(getInlinedCallLoc(op));

  // An ordinary operation records the call site around its location; a
  // constant loses its debug scope instead.
  op->setLoc(scoped(sp, a));
  applyInlinedCallSite(op, c1);
  EXPECT_EQ(op->getLoc(), Location(CallSiteLoc::get(scoped(sp, a), c1)));
  // The operation was created outside any block, so nothing else owns it and it has to be
  // destroyed by hand. The same holds for the constant below, as the builder has no insertion
  // point.
  op->destroy();

  auto constant = arith::ConstantIntOp::create(builder, scoped(sp, a), 1, 32);
  applyInlinedCallSite(constant, c1);
  EXPECT_EQ(constant->getLoc(), a);
  constant->destroy();
}

TEST_F(DebugLocationsTest, StripDebugInfoFromLocation) {
  Location f = line(1), g = line(2), c = line(3);
  // Both wrappers disappear, the scope and the call marker, because only one location is left
  // inside them.
  EXPECT_EQ(stripDebugInfoFromLocation(scoped(sp, callMarker(c, f))), f);
  // Two children cannot collapse into one, so the fused location stays and loses only its
  // metadata.
  EXPECT_EQ(stripDebugInfoFromLocation(FusedLoc::get(&context, {f, g}, sp)),
            FusedLoc::get(&context, {f, g}));
  // The call site is kept as a structure, and the caller and callee sides are stripped separately.
  EXPECT_EQ(stripDebugInfoFromLocation(
                CallSiteLoc::get(scoped(sp, f), scoped(sp2, g))),
            Location(CallSiteLoc::get(f, g)));
}

TEST_F(DebugLocationsTest, VerifyFunctionLocations) {
  struct Case {
    const char *body;
    const char *message; // null for success
  };
  // The accepted cases mark the limits of the rules. An operation may sit in a lexical block of
  // the function's subprogram, a constant or an unknown location needs no scope, and a function
  // without a scope asks for none in its body. Inlined code may carry another subprogram such as
  // #sp2, provided the caller side of its call site has the function's own.
  Case cases[] = {
      {"func.func @f() { return loc(fused<#lb>[\"a.zelk\":2:1]) } "
       "loc(fused<#sp>[\"a.zelk\":1:1])",
       nullptr},
      {"func.func @f() { %c = arith.constant 1 : i32 loc(\"a.zelk\":3:1)\n"
       "return loc(unknown) } loc(fused<#sp>[\"a.zelk\":1:1])",
       nullptr},
      {"func.func @f() { return } loc(\"a.zelk\":1:1)", nullptr},
      {"func.func @f() { return loc(\"a.zelk\":2:1) } "
       "loc(fused<#sp>[\"a.zelk\":1:1])",
       "'func.return' op missing source location scope | note: function "
       "scope: "},
      {"func.func @f() { return loc(fused<#sp2>[\"a.zelk\":2:1]) } "
       "loc(fused<#sp>[\"a.zelk\":1:1])",
       "'func.return' op location scope does not match scope of parent func "
       "location: "},
      {"func.func @f() { return } loc(fused<#lb>[\"a.zelk\":1:1])",
       "'func.func' op must have subprogram scope in location, but got "
       "#debuginfo.lexical_block<"},
      {"func.func @f() { return } loc(fused<#sp>[\"a.zelk\":1:1, "
       "\"a.zelk\":1:2])",
       "'func.func' op must contain exactly one location"},
      {"func.func @f() { return } loc(fused<#sp>[\"n\"(\"a.zelk\":1:1)])",
       "'func.func' op must contain only file/line/col location, but got "},
      {"func.func @f() { return } loc(callsite(fused<#sp>[\"a.zelk\":1:1] at "
       "\"a.zelk\":2:1))",
       "'func.func' op without debuginfo scope must contain only "
       "file/line/col location but it is "},
      {"func.func @f() { return loc(fused[fused<#sp>[\"a.zelk\":2:1], "
       "fused<#sp2>[\"a.zelk\":2:2]]) } loc(fused<#sp>[\"a.zelk\":1:1])",
       "'func.return' op contains inconsistent scopes in fused location"},
      {"func.func @f() { return loc(callsite(fused<#sp2>[\"a.zelk\":2:1] at "
       "fused<#sp>[\"a.zelk\":3:1])) } loc(fused<#sp>[\"a.zelk\":1:1])",
       nullptr},
  };
  for (const Case &c : cases) {
    // Adds the case's text to any failure below, which would otherwise not tell which entry of the
    // table failed.
    SCOPED_TRACE(c.body);
    OwningOpRef<ModuleOp> module = parse(c.body);
    ASSERT_TRUE(module);
    LogicalResult result = verifyFirstFunction(*module);
    if (!c.message) {
      EXPECT_TRUE(succeeded(result));
      EXPECT_TRUE(messages.empty());
      continue;
    }
    EXPECT_TRUE(failed(result));
    ASSERT_EQ(messages.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test. The table can
    // therefore leave out the long printed attributes and locations that end many of the messages.
    EXPECT_EQ(messages[0].rfind(c.message, 0), 0u) << messages[0];
  }
}

TEST_F(DebugLocationsTest, DebugScopeRegions) {
  OwningOpRef<ModuleOp> module =
      parse("func.func @f() { return } loc(fused<#sp>[\"a.zelk\":1:1])\n"
            "func.func @g() { return } loc(\"a.zelk\":1:1)");
  ASSERT_TRUE(module);
  auto functions = llvm::to_vector(module->getOps<func::FuncOp>());
  // The answer depends on the function that owns the region: its body is a debug scope only if the
  // function's location carries a subprogram.
  EXPECT_TRUE(isDebugScopeRegion(&functions[0].getBody()));
  EXPECT_FALSE(isDebugScopeRegion(&functions[1].getBody()));
  EXPECT_EQ(getFunctionSubprogram(functions[0]), sp);
  EXPECT_FALSE(getFunctionSubprogram(functions[1]));
}

TEST_F(DebugLocationsTest, BuilderScopes) {
  DebugInfoBuilder builder(&context);
  Location f = line(4);
  // With nothing on the scope stack, locations pass through unchanged.
  EXPECT_EQ(builder.getScopedLoc(f), f);
  builder.pushScope(sp);
  Location once = builder.getScopedLoc(f);
  EXPECT_EQ(once, scoped(sp, f));
  // Asking again is harmless: a location already in the current scope is not wrapped a second
  // time. One in a different scope, as in the next check, is wrapped and keeps its old scope
  // inside.
  EXPECT_EQ(builder.getScopedLoc(once), once);
  EXPECT_EQ(builder.getScopedLoc(scoped(sp2, f)), scoped(sp, scoped(sp2, f)));
  DILexicalBlockAttr block = builder.getLexicalBlock(file, 5, 6);
  ASSERT_TRUE(block);
  // The parent of a new block is the scope on top of the stack.
  EXPECT_EQ(block.getScope(), DILocalScopeAttr(sp));
  // A null scope hides the one below it: locations stay unscoped and no lexical block can be made
  // until it is popped. It takes a stack entry like any other, so the two pushes need two pops.
  builder.pushScope(DIScopeAttr());
  EXPECT_EQ(builder.getScopedLoc(f), f);
  EXPECT_FALSE(builder.getLexicalBlock(file, 5, 6));
  builder.popScope();
  builder.popScope();

  auto subroutine = DISubroutineType::get(&context, {}, {});
  auto name = SourceNameAttr::getWithoutLists(StringAttr::get(&context, "h"),
                                              SourceNameKind::fn, {});
  // The builder remembers this unit, and getSubprogram() attaches it to some of the subprograms it
  // makes.
  builder.createCompileUnit(DW_LANG_Zelk, file, "Zelk", false,
                            EmissionKind::Full, NameTableKind::None);
  // Flags decide whether the unit is attached. 24 is 16 + 8 and gets the unit, while 0 and 16 do
  // not, so adding 8 to 16 makes the difference.
  DISubprogramAttr defined = builder.getSubprogram(
      name, {}, file, 1, 1, static_cast<SubprogramFlags>(24), subroutine);
  EXPECT_EQ(defined.getCompileUnit(), builder.getCompileUnit());
  EXPECT_EQ(defined.getScope(), DIScopeAttr(file));
  for (unsigned flags : {0u, 16u})
    EXPECT_FALSE(builder
                     .getSubprogram(name, {}, file, 1, 1,
                                    static_cast<SubprogramFlags>(flags),
                                    subroutine)
                     .getCompileUnit());
  EXPECT_EQ(builder.getFileOfLoc(llvm::cast<FileLineColRange>(f)),
            DIFileAttr::getFromStrings(&context, "a.zelk", ""));
}

TEST_F(DebugLocationsTest, ScopeRegion) {
  OwningOpRef<ModuleOp> module = parse(
      "func.func @f() {\n"
      "  \"test.region\"() ({ \"test.op\"() : () -> () loc(\"a.zelk\":9:1) })"
      " : () -> () loc(\"a.zelk\":7:3)\n"
      "  \"test.op\"() : () -> () loc(fused<#lb>[\"a.zelk\":8:1])\n"
      "  return loc(\"a.zelk\":10:1)\n"
      "} loc(fused<#sp>[\"a.zelk\":1:1])");
  ASSERT_TRUE(module);
  auto function = *module->getOps<func::FuncOp>().begin();
  DebugInfoBuilder builder(&context);
  builder.createCompileUnit(DW_LANG_Zelk, file, "Zelk", false,
                            EmissionKind::Full, NameTableKind::None);
  // scopeRegion() puts operations into the scope on top of the stack, so the function's subprogram
  // has to be pushed first.
  builder.pushScope(sp);
  ASSERT_TRUE(succeeded(builder.scopeRegion(function.getBody())));
  Block &entry = function.getBody().front();
  Operation &region = entry.front();
  EXPECT_EQ(region.getLoc(), scoped(sp, FileLineColLoc::get(&context, "a.zelk", 7, 3)));
  // A lexical block at the region owner's position scopes the nested code.
  Operation &nested = region.getRegion(0).front().front();
  auto nestedScope = llvm::cast<FusedLoc>(nested.getLoc()).getMetadata();
  auto block = llvm::cast<DILexicalBlockAttr>(nestedScope);
  // 7:3 is the position of "test.region". The nested operation's own position is 9:1, so a block
  // built from that would show here.
  EXPECT_EQ(block.getLine(), 7u);
  EXPECT_EQ(block.getColumn(), 3u);
  // With full debug information an operation already in a block of the same
  // function keeps its scope.
  Operation &inBlock = *std::next(entry.begin());
  auto kept = llvm::dyn_cast<DILexicalBlockAttr>(
      llvm::cast<FusedLoc>(inBlock.getLoc()).getMetadata());
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept.getLine(), 2u);
  builder.popScope();

  // An operation with a region but no file/line/column location fails.
  OwningOpRef<ModuleOp> bad = parse(
      "func.func @f() {\n"
      "  \"test.region\"() ({ \"test.op\"() : () -> () }) : () -> () loc(\"n\")\n"
      "  return\n"
      "} loc(fused<#sp>[\"a.zelk\":1:1])");
  ASSERT_TRUE(bad);
  // The messages are cleared so that the count below covers the failing call alone.
  messages.clear();
  // A name without a position gives no line and column for the lexical block that the nested
  // region needs, so the whole call fails.
  builder.pushScope(sp);
  EXPECT_TRUE(failed(builder.scopeRegion(
      (*bad->getOps<func::FuncOp>().begin()).getBody())));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "did not find a FileLineColLoc");
}

TEST_F(DebugLocationsTest, RenameFunctionSubprogram) {
  OwningOpRef<ModuleOp> module = parse(
      "#v = #debuginfo.local_variable<scope = #lb, name = \"x\"> : "
      "!debuginfo.unresolved<i32>\n"
      "func.func @f(%a: i32) attributes {keep = #sp} {\n"
      "  debuginfo.value #v = %a : i32 loc(fused<#lb>[\"a.zelk\":2:1])\n"
      "  return loc(fused<#sp>[\"a.zelk\":3:1])\n"
      "} loc(fused<#sp>[\"a.zelk\":1:1])");
  ASSERT_TRUE(module);
  auto function = *module->getOps<func::FuncOp>().begin();
  renameFunctionSubprogram(function, StringAttr::get(&context, "_renamed"));
  DISubprogramAttr renamed = getFunctionSubprogram(function);
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed.getLinkageName().getValue(), "_renamed");
  // Only the linkage name changes; the source name and line are carried over to the new
  // subprogram.
  EXPECT_EQ(renamed.getSourceName(), sp.getSourceName());
  EXPECT_EQ(renamed.getLine(), sp.getLine());
  // Nothing inside refers to the old subprogram, except the attribute of an
  // operation of another dialect.
  bool mentionsOld = false;
  function.walk([&](Operation *op) {
    // The function itself is left out because its "keep" attribute still holds the old subprogram,
    // which is checked separately below.
    if (op == function.getOperation())
      return;
    // The walk goes into nested attributes, so the old subprogram is also found when it is merely
    // the parent of a lexical block in a location.
    Attribute(op->getLoc()).walk([&](Attribute attr) {
      mentionsOld |= attr == Attribute(sp);
    });
    for (NamedAttribute attr : op->getAttrs())
      attr.getValue().walk([&](Attribute inner) {
        mentionsOld |= inner == Attribute(sp);
      });
  });
  EXPECT_FALSE(mentionsOld);
  EXPECT_EQ(function->getAttr("keep"), Attribute(sp));
  auto value = *function.getOps<ValueOp>().begin();
  // Attributes are immutable, so a renamed subprogram means new versions of everything that refers
  // to it. The chain here is variable, lexical block, subprogram: both the block and the variable
  // must have been rebuilt.
  auto block = llvm::cast<DILexicalBlockAttr>(value.getValueInfo().getScope());
  EXPECT_EQ(block.getScope(), DILocalScopeAttr(renamed));
}
