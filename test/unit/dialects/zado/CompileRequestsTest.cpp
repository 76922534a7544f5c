//===- CompileRequestsTest.cpp - Compile requests and their operands ------===//

#include "ZADO/dialects/zado/ZADOCompileRequests.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::ZADO;

namespace {

// Exercises the linkage-name, field-offset and compile-assembly attributes together with the type
// predicates used on their operands, working on attributes built directly in C++ and not on parsed
// IR. Each test owns an MLIRContext and loads ZADODialect before it builds a dialect type or
// attribute, because their storage must be registered first. Expected types are compared by
// equality, which works because types and attributes are uniqued in their context. The last test
// calls the verifier itself and captures its diagnostic, so a rejected operand shows up as a
// message to compare.
TEST(ZADOCompileRequestsTest, LinkageNames) {
  MLIRContext context;
  context.loadDialect<ZADODialect>();
  LinkageNameAttr mangled = LinkageNameAttr::getFromString(&context, "f", true);
  auto name = dyn_cast<StringAttr>(mangled.getName());
  ASSERT_TRUE(name);
  EXPECT_EQ(name.getValue(), "f");
  EXPECT_EQ(name.getType(), StringType::get(&context));
  EXPECT_TRUE(mangled.getMangle().getValue());
  // Holds only if the name made from plain text already carries the dialect's string type, since a
  // StringAttr with another type would be a different attribute.
  EXPECT_EQ(LinkageNameAttr::getFromValue(name, true), mangled);
  EXPECT_NE(LinkageNameAttr::getFromString(&context, "f", false), mangled);
  EXPECT_EQ(getStringType(mangled), StringType::get(&context));
}

TEST(ZADOCompileRequestsTest, OperandTests) {
  MLIRContext context;
  context.loadDialect<ZADODialect>();
  Type string = StringType::get(&context), index = IndexType::get(&context);
  // The first and third rows are both StringAttr; only the type differs, because a StringAttr made
  // from a context and text has NoneType. The predicate must therefore look at the type and not at
  // the attribute class.
  struct Case {
    TypedAttr value;
    bool isString;
  } cases[] = {
      {StringAttr::get("s", string), true},
      {IntegerAttr::get(index, 1), false},
      {StringAttr::get(&context, "plain"), false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(isStringTyped(c.value), c.isString);
    EXPECT_FALSE(isTargetTyped(c.value.getType()));
  }
  EXPECT_TRUE(isTargetTyped(TargetType::get(&context)));
  // A null Type is a legal argument and counts as not a target.
  EXPECT_FALSE(isTargetTyped(Type()));
}

TEST(ZADOCompileRequestsTest, FieldOffsetsAreIndexTyped) {
  MLIRContext context;
  context.loadDialect<ZADODialect>();
  // Whatever the type value and field operands are.
  TypedAttr any = IntegerAttr::get(IntegerType::get(&context, 8), 1);
  // The target is a parameter reference, so no offset can be computed here; only the attribute's
  // own type is checked.
  TypedAttr target = ParamDeclRefAttr::get(
      &context, StringAttr::get(&context, "T"), TargetType::get(&context));
  Type index = IndexType::get(&context);
  EXPECT_EQ(
      StructFieldOffsetByIndexAttr::get(&context, any, any, target).getType(),
      index);
  EXPECT_EQ(
      StructFieldOffsetByNameAttr::get(&context, any, any, target).getType(),
      index);
}

TEST(ZADOCompileRequestsTest, CompileAssemblyOperandChecks) {
  MLIRContext context;
  context.loadDialect<ZADODialect>();
  std::string reported;
  // Returning success marks the diagnostic as handled, so it goes no further. The string is
  // declared before the handler and thus outlives the reference captured here.
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diagnostic) {
    reported = diagnostic.str();
    return success();
  });
  auto ref = [&](StringRef name, Type type) -> TypedAttr {
    return ParamDeclRefAttr::get(&context, StringAttr::get(&context, name),
                                 type);
  };
  Type index = IndexType::get(&context), string = StringType::get(&context);
  TypedAttr target = ref("T", TargetType::get(&context));
  TypedAttr options = StringAttr::get("-O2", string);
  TypedAttr func = ref("F", index);
  // An empty expected message means that verification must succeed. Constant kinds 0 and 5 pass
  // the range check while 6 and -1 fail, and a symbolic kind is accepted because its value cannot
  // be checked yet. The last row has three bad operands, and its single message fixes that the
  // target is checked first.
  struct Case {
    const char *what;
    TypedAttr target, kind, options;
    const char *expected;
  } cases[] = {
      {"valid", target, IntegerAttr::get(index, 5), options, ""},
      {"kind not yet known", target, ref("K", index), options, ""},
      {"kind out of range", target, IntegerAttr::get(index, 6), options,
       "emissionKind operand should evaluate to either 'asm', 'llvm', "
       "'llvm-opt', 'object', 'llvm-bitcode', or 'llvm-opt-bitcode'"},
      {"negative kind", target, IntegerAttr::get(index, -1), options,
       "emissionKind operand should evaluate to either 'asm', 'llvm', "
       "'llvm-opt', 'object', 'llvm-bitcode', or 'llvm-opt-bitcode'"},
      {"kind not index", target,
       IntegerAttr::get(IntegerType::get(&context, 64), 0), options,
       "emissionKind operand should have index type"},
      {"options not a string", target, IntegerAttr::get(index, 0),
       IntegerAttr::get(index, 0),
       "emissionOptions operand must be of `!zado.string` type"},
      {"string target checked first", options, IntegerAttr::get(index, 9),
       IntegerAttr::get(index, 0),
       "target operand must be of `!zado.target` type"},
  };
  for (const Case &c : cases) {
    // A successful verify emits nothing, so without this reset a valid row would still see the
    // message of an earlier one.
    reported.clear();
    LogicalResult result = CompileAssemblyAttr::verify(
        [&] { return emitError(UnknownLoc::get(&context)); }, c.target, c.kind,
        c.options, BoolAttr::get(&context, false), func, index);
    EXPECT_EQ(succeeded(result), std::string(c.expected).empty()) << c.what;
    EXPECT_EQ(reported, c.expected) << c.what;
  }
}

} // namespace
