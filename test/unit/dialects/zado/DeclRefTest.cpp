//===- DeclRefTest.cpp - Symbol checks of values that name declarations ---===//
//
// The declaration-reference interface of symbol constants, function symbols
// and struct generator references, asked as the parameter-scope verifier
// asks it: with a symbol table and the operation holding the value.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOSymbolUses.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::ZADO;

namespace {

// Builds a small module, asks attributes that name declarations to verify themselves against it,
// and compares the first error text. The constructor places a using operation in the module,
// addOp() adds declarations beside it, and check() runs the interface call under a diagnostic
// handler. Declarations must be added before check() is called, since the lookup starts from the
// module.
class ZADODeclRefTest : public ::testing::Test {
protected:
  ZADODeclRefTest() {
    // The "test.user" and "test.other" operations belong to no registered dialect, and MLIR
    // refuses to create them without this.
    context.allowUnregisteredDialects();
    context.loadDialect<ZADODialect>();
    module = ModuleOp::create(UnknownLoc::get(&context));
    // Only this operation carries userLoc(); the module and the added declarations have unknown
    // locations, so an error reported at a declaration would fail the location check.
    user = Operation::create(OperationState(userLoc(), "test.user"));
    module->getBody()->push_back(user);
  }

  Location userLoc() {
    return FileLineColLoc::get(&context, "use.zelk", 3, 7);
  }
  Type index() { return IndexType::get(&context); }
  TypedAttr idx(int64_t value) { return IntegerAttr::get(index(), value); }
  StringAttr str(StringRef text) { return StringAttr::get(&context, text); }
  /// `!zado.simd<size, si32>` with `size` a value.
  Type simdOf(TypedAttr size) {
    // The one-lane type is built only to get the attribute for its element type.
    SIMDType si32 = SIMDType::getForDType(&context, 1, 0x8b);
    return SIMDType::get(&context, size, si32.getDType());
  }

  // Operation::create does not run the verifier, so a bare operation with an empty region is
  // enough. A null metaType leaves that attribute out.
  void addOp(StringRef opName, StringRef name, ArrayRef<ParamDeclAttr> params,
             Type metaType = {}) {
    OperationState state(UnknownLoc::get(&context), opName);
    state.addAttribute(SymbolTable::getSymbolAttrName(), str(name));
    state.addAttribute("inputParams", ParamDeclArrayAttr::get(&context, params));
    if (metaType)
      state.addAttribute("metaType", TypeAttr::get(metaType));
    state.addRegion();
    module->getBody()->push_back(Operation::create(state));
  }

  /// Runs the value's check; the message of the first error, or "" on
  /// success. Every error must be at the using operation.
  std::string check(Attribute value) {
    std::string message;
    ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
      if (message.empty()) {
        message = diag.str();
        EXPECT_EQ(diag.getLocation(), userLoc()) << message;
      }
      // Success marks the diagnostic as handled, which keeps expected errors from reaching the
      // default handler.
      return success();
    });
    // Symbol tables are cached on first use, so a new collection for each call sees the operations
    // added since the last one.
    SymbolTableCollection tables;
    SymbolLookupContext lookup{module->getOperation(), tables};
    LogicalResult result =
        cast<DeclRefAttrInterface>(value).verifySymbolUse(lookup, user);
    // Catches both a failure without a message and a message followed by success.
    EXPECT_EQ(failed(result), !message.empty()) << message;
    return message;
  }

  MLIRContext context;
  // Declared after the context so that it is destroyed first; the operations must not outlive the
  // context. It also owns `user`.
  OwningOpRef<ModuleOp> module;
  Operation *user = nullptr;
};

TEST_F(ZADODeclRefTest, SymbolConstantsAndFunctionSymbolsNameFunctions) {
  auto funcType = FuncType::get(FunctionType::get(&context, {}, {}), {},
                                FuncTypeFlags::None);
  auto genType = cast<FuncTypeGeneratorType>(
      GeneratorType::get(&context, {}, funcType, {}));
  auto missing = FlatSymbolRefAttr::get(str("f"));
  EXPECT_EQ(check(SymbolConstantAttr::get(&context, missing, {}, genType)),
            "@f does not reference a ZADO declaration");
  EXPECT_EQ(check(FuncSymbolAttr::get(&context, missing, {}, funcType)),
            "@f does not reference a ZADO declaration");
}

TEST_F(ZADODeclRefTest, StructGeneratorReferences) {
  // struct S[N: index] whose meta type is a SIMD type of N lanes.
  ParamDeclAttr n = ParamDeclAttr::get(&context, str("N"), index());
  TypedAttr nRef = ParamDeclRefAttr::get(&context, str("N"), index());
  addOp("zado.struct.generator", "S", {n}, simdOf(nRef));
  // Has the same parameters and metaType as S, so only the operation name sets it apart.
  addOp("test.other", "O", {n}, simdOf(nRef));
  auto ref = [&](StringRef symbol, ArrayRef<TypedAttr> values, Type type) {
    return TypeGeneratorRefAttr::get(
        &context, FlatSymbolRefAttr::get(str(symbol)), values, type);
  };
  // This is the metaType of S with N replaced by 4. The value 8 gives 8 lanes instead, and with no
  // value N stays a name, so neither equals it.
  Type four = simdOf(idx(4));

  // A reference that finds no struct generator is accepted without an error, unlike the symbol
  // constants and function symbols above.
  struct Case {
    const char *what;
    Attribute value;
    const char *message; // "" for success; else the start of the message.
  } cases[] = {
      {"specialised type matches", ref("S", {idx(4)}, four), ""},
      {"names nothing", ref("missing", {idx(4)}, index()), ""},
      {"names something else", ref("O", {idx(4)}, index()), ""},
      {"too many values", ref("S", {idx(4), idx(5)}, four),
       "!zado.struct.generator symbol use has 2 input parameters but @S "
       "expects 1"},
      {"value of the wrong type",
       ref("S", {IntegerAttr::get(IntegerType::get(&context, 32), 4)}, four),
       "!zado.struct.generator symbol use input parameter #0 has type"},
      {"fewer values: only the result type is left to differ",
       ref("S", {}, four), " result type mismatch. Reference has type "},
      {"other specialisation", ref("S", {idx(8)}, four),
       " result type mismatch. Reference has type "},
  };
  for (const Case &c : cases) {
    std::string message = check(c.value);
    EXPECT_TRUE(StringRef(message).starts_with(c.message))
        << c.what << ": " << message;
    // Every string starts with "", so the prefix test alone would let an unexpected error pass in
    // the success cases.
    EXPECT_EQ(message.empty(), StringRef(c.message).empty()) << c.what;
  }
}

} // namespace
