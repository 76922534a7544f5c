//===- RegistrationTest.cpp - What every lit operation's registration answers -===//

#include "LITTestBase.h"

#include "ZADO/dialects/lit/LITOps.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/Verifier.h"

#include <set>

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

namespace {

// Asks the "lit" dialect's registration about its operations without parsing a module. Operations
// are found through the context's registry or created bare from a name and a location, and the
// tests then probe their properties, attribute names and traits. Tests that provoke errors run the
// failing call inside a helper that collects the diagnostics, then compare the collected text. The
// context comes from the base fixture, so the attributes, operations and diagnostic handler of a
// test all belong to it.
class LITRegistrationTest : public zelk_test::LITTestBase {
protected:
  /// Runs `body` and returns the messages it reported.
  std::vector<std::string> diagnose(llvm::function_ref<void()> body) {
    std::vector<std::string> messages;
    // Returning success marks the diagnostic as handled, so it goes no further than this list. The
    // handler is unregistered when the function returns, so messages emitted outside `body` are
    // not collected.
    ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diagnostic) {
      messages.push_back(diagnostic.str());
      return success();
    });
    body();
    return messages;
  }

  // Initialized after the base class is built, so the context it refers to already exists.
  Location loc = UnknownLoc::get(&context);
};

// Exactly the operations without inherent attributes have empty properties,
// and the attribute names are sorted, without the plain-value convention.
TEST_F(LITRegistrationTest, PropertiesKinds) {
  // Entries are looked up by full name, dialect prefix included. An operation that gains its first
  // inherent attribute has to leave this set, or the size check below fails for it.
  const std::set<std::string> empty = {
      "lit.break", "lit.continue", "lit.error_return", "lit.load.consume",
      "lit.loop.break.else", "lit.loop.continue", "lit.loop",
      "lit.loop.yield", "lit.memcpy", "lit.zelk.version.major",
      "lit.zelk.version.minor", "lit.zelk.version.patch",
      "lit.ownership.mark_consumed", "lit.ownership.mark_destroyed",
      "lit.ownership.mark_initialized", "lit.ownership.use", "lit.raise",
      "lit.ref.from_zado_ptr", "lit.ref.immut", "lit.ref.load",
      "lit.ref.pack.create", "lit.ref.pack.from_pointer_pack",
      "lit.ref.store", "lit.ref.to_zado_ptr", "lit.ref.to_pointer",
      "lit.return", "lit.try.yield", "lit.unbound_region",
      "lit.var.lifetime.end", "lit.var.lifetime.start"};
  unsigned count = 0;
  for (RegisteredOperationName name : context.getRegisteredOperations()) {
    if (name.getDialectNamespace() != "lit")
      continue;
    ++count;
    std::string text = name.getStringRef().str();
    // Comparing the two truths tests both directions: a listed operation with stored properties
    // fails, and so does an unlisted one whose property size is zero.
    EXPECT_EQ(name.getOpPropertyByteSize() == 0, empty.count(text) == 1)
        << text;
    ArrayRef<StringAttr> names = name.getAttributeNames();
    // The order is that of the text. A strict less-than lets equal neighbours pass, so this checks
    // order and not uniqueness.
    EXPECT_TRUE(llvm::is_sorted(names, [](StringAttr a, StringAttr b) {
      return a.getValue() < b.getValue();
    })) << text;
    EXPECT_FALSE(llvm::is_contained(names, StringAttr::get(&context,
                                                           "convention")))
        << text;
  }
  // Guards the loop itself: if no lit operation were registered, every check inside it would pass
  // by never running. Registering or removing an operation means changing this number.
  EXPECT_EQ(count, 56u);
}

TEST_F(LITRegistrationTest, PropertyConversionFailures) {
  OpBuilder builder(&context);
  // Created in no block, so the owning reference is what destroys it at the end of the test.
  OwningOpRef<Operation *> fn = Operation::create(
      OperationState(loc, "lit.fn"));
  // The name is one the operation knows and the value is of the wrong kind, so the failure comes
  // from converting the value.
  auto dictionary = builder.getDictionaryAttr(builder.getNamedAttr(
      "exportKind", builder.getStringAttr("exported")));
  // The setter calls this to start its diagnostic. The error goes through the context's handlers,
  // which is how `diagnose` sees it.
  auto report = [&] { return emitError(loc); };
  // The inner check covers the returned failure and the outer one the text. Comparing whole
  // vectors also proves that exactly one message was reported.
  EXPECT_EQ(diagnose([&] {
              EXPECT_TRUE(failed(
                  (*fn)->setPropertiesFromAttribute(dictionary, report)));
            }),
            (std::vector<std::string>{
                "Invalid attribute `exportKind` in property conversion: "
                "\"exported\""}));
  EXPECT_EQ(diagnose([&] {
              EXPECT_TRUE(failed((*fn)->setPropertiesFromAttribute(
                  builder.getI32IntegerAttr(1), report)));
            }),
            (std::vector<std::string>{"expected DictionaryAttr to set properties"}));
  // A convention must be given as an integer.
  OwningOpRef<Operation *> trait = Operation::create(
      OperationState(loc, "lit.trait.decl"));
  // The message is matched by a fragment here, so the wording around it can change without
  // breaking the test.
  std::vector<std::string> convention = diagnose([&] {
    EXPECT_TRUE(failed((*trait)->setPropertiesFromAttribute(
        builder.getDictionaryAttr(builder.getNamedAttr(
            "convention", builder.getStringAttr("unspecified"))),
        report)));
  });
  // This must stop the test on failure, because the next check indexes the first message.
  ASSERT_EQ(convention.size(), 1u);
  EXPECT_NE(convention[0].find("for `convention`: "), std::string::npos)
      << convention[0];
}

// A record whose required properties are missing is still a record: it
// compares and hashes, and only verification refuses it.
TEST_F(LITRegistrationTest, MissingRequiredPropertiesFailOnlyVerification) {
  // Two operations give two separate property storages, so the comparison below cannot succeed
  // just because both sides are the same object.
  OwningOpRef<Operation *> first =
      Operation::create(OperationState(loc, "lit.try.raise"));
  OwningOpRef<Operation *> second =
      Operation::create(OperationState(loc, "lit.try.raise"));
  OperationName name = (*first)->getName();
  EXPECT_TRUE(name.compareOpProperties((*first)->getPropertiesStorage(),
                                       (*second)->getPropertiesStorage()));
  // Equal properties must hash equally, or a hash-based lookup would miss operations that compare
  // as equal.
  EXPECT_EQ(name.hashOpProperties((*first)->getPropertiesStorage()),
            name.hashOpProperties((*second)->getPropertiesStorage()));
  std::vector<std::string> messages =
      diagnose([&] { EXPECT_TRUE(failed(verify(first.get()))); });
  // Further messages after the first are allowed; the missing label has to be the one reported
  // first.
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0], "'lit.try.raise' op requires attribute 'label'");
}

// Interface traits count as traits; others do not.
TEST_F(LITRegistrationTest, InterfaceTraitsAreTraits) {
  // A name is enough for these queries, and no operation has to be created.
  auto name = OperationName("lit.trait.decl", &context);
  EXPECT_TRUE(name.hasTrait<SymbolOpInterface::Trait>());
  EXPECT_TRUE(name.hasTrait<OpTrait::SymbolTable>());
  // Shows that the query does not simply say yes to everything; the next check asks for the same
  // trait on an operation that has it.
  EXPECT_FALSE(name.hasTrait<OpTrait::IsTerminator>());
  EXPECT_TRUE(OperationName("lit.try.yield", &context)
                  .hasTrait<OpTrait::IsTerminator>());
}

} // namespace
