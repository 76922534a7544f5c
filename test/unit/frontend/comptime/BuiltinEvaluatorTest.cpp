// Bodies of builtin functions run at compile time: calls over constants
// fold, local variables and conditionals are followed on values, and what a
// body cannot hold is reported once with its own text.

#include "FrontendTestSupport.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/frontend/comptime/BuiltinEvaluator.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/interpreter/DialectRegistry.h"
#include "ZADO/support/config/Version.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

using namespace V;
using namespace V::ZADO;

namespace {

// The functions under test, written as IR text. The loc markers are part of the expectations: an
// op marked "test.zelk":4:5 yields a diagnostic starting with 4:5, so moving a marker means
// changing the expected text as well. Function names must stay unique, because fn() finds them by
// bare name and calls inside the text refer to them as @m::@name.
constexpr llvm::StringLiteral kModule = R"(
  lit.file_module @m {
    lit.fn @add(%a: index, %b: index) -> index always_inline_builtin {
      %0 = index.add %a, %b
      lit.return %0 : index
      lit.end_fn
    }
    lit.fn @sub(%a: index, %b: index) -> index always_inline_builtin {
      %0 = index.sub %a, %b
      lit.return %0 : index
      lit.end_fn
    }
    // A nested call, a comparison and a conditional whose branches both
    // evaluate.
    lit.fn @clamp(%a: index) -> index always_inline_builtin {
      %0 = lit.call @m::@add(%a, %a) : !zado.generator<!lit.generator<("a": index, "b": index) -> index>>
      %lim = index.constant 10
      %c = index.cmp slt(%0, %lim)
      %s = pop.cast_from_builtin %c : i1 to !zado.scalar<bool>
      %r = hlcf.if %s -> index {
        hlcf.yield %0 : index
      } else {
        hlcf.yield %lim : index
      }
      lit.return %r : index
      lit.end_fn
    }
    // A local variable written after a read of its unknown start value.
    lit.fn @local(%a: index) -> index always_inline_builtin {
      %v = lit.var.decl "v" var : !lit.ref<index, mut o>
      %first = lit.ref.load %v : !lit.ref<index, mut o>
      lit.ref.store %a, %v : !lit.ref<index, mut o>
      %second = lit.ref.load %v : !lit.ref<index, mut o>
      %sum = index.add %second, %second
      lit.return %sum : index
      lit.end_fn
    }
    lit.fn @unread(%a: index) -> index always_inline_builtin {
      %v = lit.var.decl "v" var : !lit.ref<index, mut o>
      %first = lit.ref.load %v : !lit.ref<index, mut o>
      lit.return %first : index
      lit.end_fn
    }
    lit.fn @major() -> !zado.scalar<index> always_inline_builtin {
      %0 = "lit.zelk.version.major"() : () -> !zado.scalar<index>
      lit.return %0 : !zado.scalar<index>
      lit.end_fn
    }
    lit.fn @inlined(%a: index) -> index always_inline {
      lit.return %a : index
      lit.end_fn
    }
    lit.fn @calls_inlined(%a: index) -> index always_inline_builtin {
      %0 = lit.call @m::@inlined(%a) : !zado.generator<!lit.generator<("a": index) -> index>> loc("test.zelk":3:5)
      lit.return %0 : index
      lit.end_fn
    }
    lit.fn @unsigned(%a: index) -> i1 always_inline_builtin {
      %0 = index.cmp ult(%a, %a) loc("test.zelk":4:5)
      lit.return %0 : i1
      lit.end_fn
    }
    lit.fn @shru(%a: index) -> index always_inline_builtin {
      %0 = index.shru %a, %a loc("test.zelk":4:5)
      lit.return %0 : index
      lit.end_fn
    }
    lit.fn @no_value(%a: index) always_inline_builtin {
      lit.return loc("test.zelk":4:5)
      lit.end_fn
    }
    lit.fn @two_results(%a: index) -> index always_inline_builtin {
      %c = pop.cast_from_builtin %a : index to !zado.scalar<index>
      %t = zado.param.constant: !zado.scalar<bool> = <true>
      %r:2 = hlcf.if %t -> index, index {
        hlcf.yield %a, %a : index, index loc("test.zelk":4:5)
      } else {
        hlcf.yield %a, %a : index, index
      }
      lit.return %r#0 : index
      lit.end_fn
    }
    lit.fn @self_call(%a: index) -> index always_inline_builtin {
      %0 = lit.call @m::@self_call(%a) : !zado.generator<!lit.generator<("a": index) -> index>> loc("test.zelk":3:5)
      lit.return %0 : index
      lit.end_fn
    }
    lit.fn @typed(%a: index loc("test.zelk":2:5)) -> index always_inline_builtin {
      lit.return %a : index
      lit.end_fn
    }
  }
)";

// Parses kModule into the session's own context and gives the file and each of its functions a
// resolved declaration under its qualified symbol, so a call can be evaluated from nothing but a
// symbol constant and argument values. The tests go through call(), or pass an op from fn() to the
// definition check.
class BuiltinEvaluatorTest : public ::testing::Test {
protected:
  BuiltinEvaluatorTest()
      : source("line 1\nline 2 with an argument\nline 3 call\nline 4 op\n",
               "test.zelk", /*prelude=*/false) {
    // Dialects have to be loaded before parsing, since the parser rejects operations and types of
    // dialects the context does not know.
    loadCompilerDialects(source.context);
    module = mlir::parseSourceString<mlir::ModuleOp>(kModule, &source.context);
    EXPECT_TRUE(module);
    mlir::Operation *file = &module->getBody()->front();
    // The file's declaration is created first because each function's declaration below takes it
    // as its parent.
    DeclResolver &resolver = source.session->getDeclResolver();
    DeclNode *fileDecl = resolver.createResolvedDecl(
        file, {}, {}, source.find("line 1"), nullptr);
    for (auto fn : file->getRegion(0).front().getOps<LIT::FnOp>())
      resolver.createResolvedDeclForSymbol(
          fn, LIT::getQualifiedSymbolRef(fn), source.find("line 1"), fileDecl);
  }

  // Walks the whole module and compares bare symbol names. A name that kModule does not contain
  // gives a null op, which the callers use without a further look, so pass names that exist.
  LIT::FnOp fn(llvm::StringRef name) {
    LIT::FnOp found;
    module->walk([&](LIT::FnOp op) {
      if (op.getSymName() == name)
        found = op;
    });
    return found;
  }
  // Builds the callee operand: a constant that holds the function's qualified symbol, no parameter
  // values, and its full type as a generator.
  mlir::TypedAttr callee(llvm::StringRef name) {
    LIT::FnOp op = fn(name);
    return SymbolConstantAttr::get(&source.context,
                                   LIT::getQualifiedSymbolRef(op), {},
                                   op.getFullFuncTypeGenerator());
  }
  // The type is index, not i64. Attributes are uniqued in the context, so comparing a result with
  // index(7) compares both type and value.
  mlir::TypedAttr index(int64_t value) {
    return mlir::IntegerAttr::get(mlir::IndexType::get(&source.context),
                                  value);
  }
  // Position of the call itself, 3:8 in the source text. Errors about the call as such carry it,
  // while errors about the body carry the position of the op or argument concerned.
  mlir::Location callLoc() {
    return source.session->getLocation(source.find("call"));
  }
  // Evaluates one call. Operand 0 is the callee and the arguments follow in order, which is the
  // layout evaluateBuiltinCall expects. A failed evaluation gives a null attribute, so tests can
  // use the result as a condition.
  mlir::TypedAttr call(llvm::StringRef name,
                       llvm::ArrayRef<mlir::TypedAttr> arguments,
                       bool emitDiagnostics = true) {
    llvm::SmallVector<mlir::TypedAttr> operands{callee(name)};
    operands.append(arguments.begin(), arguments.end());
    return evaluateBuiltinCall(*source.session, operands, callLoc(),
                               emitDiagnostics);
  }

  test::SourceFixture source;
  mlir::OwningOpRef<mlir::ModuleOp> module;
};

TEST_F(BuiltinEvaluatorTest, CallsOverConstantsFold) {
  EXPECT_EQ(call("add", {index(3), index(4)}), index(7));
  // Subtraction is an addition of the negated operand, folded all the same.
  EXPECT_EQ(call("sub", {index(3), index(5)}), index(-2));
  // The nested call doubles, the conditional picks the smaller value; both
  // branches are evaluated whatever the condition.
  EXPECT_EQ(call("clamp", {index(3)}), index(6));
  // 7 + 7 is 14, the comparison 14 < 10 is false, and the else branch yields the limit 10. With 3
  // above, 6 < 10 holds and the doubled value comes back.
  EXPECT_EQ(call("clamp", {index(7)}), index(10));
  // The first load happens before the store and its result is unused, so its unknown value must
  // not spoil the call. The second load sees the stored 4, and 4 + 4 gives 8.
  EXPECT_EQ(call("local", {index(4)}), index(8));
  EXPECT_TRUE(source.diagnostics.empty())
      << source.diagnostics.front();
}

TEST_F(BuiltinEvaluatorTest, SymbolicAndUnknownValuesStaySymbolic) {
  mlir::TypedAttr unknown =
      UnknownAttr::get(&source.context, mlir::IndexType::get(&source.context));
  // A variable read before any store holds the unknown value of its type.
  EXPECT_EQ(call("unread", {index(1)}), unknown);
  // A reference to a parameter named n that has no value, so an addition over it has nothing to
  // fold to.
  mlir::TypedAttr n = ParamDeclRefAttr::get(
      &source.context, mlir::StringAttr::get(&source.context, "n"),
      mlir::IndexType::get(&source.context));
  mlir::TypedAttr sum = call("add", {n, index(1)});
  ASSERT_TRUE(sum);
  // The exact symbolic form is left open here; the test requires that the result exists, is no
  // integer constant and still has index type.
  EXPECT_FALSE(llvm::isa<mlir::IntegerAttr>(sum));
  EXPECT_TRUE(sum.getType().isIndex());
}

TEST_F(BuiltinEvaluatorTest, VersionOperationsGiveIntScalars) {
  // The null-tolerant cast turns a failed evaluation into a test failure on the next line instead
  // of a crash.
  auto value = llvm::dyn_cast_or_null<SIMDAttr>(call("major", {}));
  ASSERT_TRUE(value);
  // Fatal on mismatch, because front() below needs an element to read.
  ASSERT_EQ(value.getElements().size(), 1u);
  EXPECT_EQ(value.getElements().front().payload.getSExtValue(),
            int64_t(getLanguageVersion().major));
  EXPECT_EQ(value.getType().getConstantDType(), DTypeCodes::Index);
}

TEST_F(BuiltinEvaluatorTest, WhatABodyCannotHoldIsReported) {
  // Shared start of the expected messages. It stands after the position and severity, as in 4:5:
  // error: followed by this text.
  const std::string prefix = "'@always_inline(\"builtin\")' ";
  // One failing call: the function, its arguments and the single diagnostic it must produce. For
  // the cases with index(1) the argument fits the declared type, so the failure comes from the
  // body; the two "typed" cases fail on the arguments themselves and are reported at the
  // argument's position, 2:5.
  struct Case {
    const char *function;
    std::vector<mlir::TypedAttr> arguments;
    std::string diagnostic;
  } cases[] = {
      {"calls_inlined", {index(1)},
       "3:5: error: " + prefix +
           "only supports calls to other '@always_inline(\"builtin\")' "
           "functions"},
      {"unsigned", {index(1)},
       "4:5: error: " + prefix + "does not support MLIR operation index.cmp"},
      {"shru", {index(1)},
       "4:5: error: " + prefix + "does not support MLIR operation index.shru"},
      {"no_value", {index(1)},
       "4:5: error: " + prefix + "does not support MLIR operation lit.return"},
      {"two_results", {index(1)},
       "4:5: error: " + prefix + "can only handle single-result if"},
      // Compared by identity: an i64 is not an index.
      {"typed",
       {mlir::IntegerAttr::get(mlir::IntegerType::get(&source.context, 64),
                               1)},
       "2:5: error: " + prefix + "argument type mismatch"},
      // Too few arguments leave a block argument without a value.
      {"typed", {}, "2:5: error: " + prefix + "could not resolve operand value"},
      // Outside a definition check recursion is caught by the evaluations
      // in flight, never by an exhausted stack.
      {"self_call", {index(1)},
       "3:5: error: " + prefix + "does not support recursion"},
  };
  for (const Case &c : cases) {
    // Cleared for each case, so that the comparison with a one-element list below also proves that
    // the failure is reported once and not again by an outer evaluation.
    source.diagnostics.clear();
    EXPECT_FALSE(call(c.function, c.arguments)) << c.function;
    EXPECT_EQ(source.diagnostics, std::vector<std::string>{c.diagnostic})
        << c.function;
  }

  // A callee value that names no function directly.
  source.diagnostics.clear();
  // Operand 0 is an integer here, so there is no body to blame and the error carries the location
  // of the call, 3:8.
  EXPECT_FALSE(evaluateBuiltinCall(*source.session, {index(1)}, callLoc(),
                                   /*emitDiagnostics=*/true));
  EXPECT_EQ(source.diagnostics,
            std::vector<std::string>{"3:8: error: " + prefix +
                                     "only supports direct calls"});

  // Silent evaluations report nothing of their own; nested calls still do.
  source.diagnostics.clear();
  EXPECT_FALSE(call("shru", {index(1)}, /*emitDiagnostics=*/false));
  EXPECT_TRUE(source.diagnostics.empty());
  EXPECT_FALSE(call("calls_inlined", {index(1)}, /*emitDiagnostics=*/false));
  // Uses the text of the first table entry, so calls_inlined has to stay at index 0.
  EXPECT_EQ(source.diagnostics, std::vector<std::string>{cases[0].diagnostic});
}

TEST_F(BuiltinEvaluatorTest, DefinitionCheckDemotesWhatFails) {
  // The body of clamp can be evaluated, so the check succeeds and leaves the function's inline
  // level untouched.
  EXPECT_TRUE(checkBuiltinFunctionDefinition(*source.session, fn("clamp")));
  EXPECT_EQ(fn("clamp").getInlineLevel(), InlineLevel::always_inline_builtin);
  EXPECT_TRUE(source.diagnostics.empty());

  EXPECT_FALSE(checkBuiltinFunctionDefinition(*source.session, fn("shru")));
  // The function is looked up again and its level read from the op, which shows that the check
  // changed the declaration itself and did not merely return false.
  EXPECT_EQ(fn("shru").getInlineLevel(), InlineLevel::always_inline_no_debug);
  ASSERT_EQ(source.diagnostics.size(), 1u);
  // A later call does not run the body again.
  source.diagnostics.clear();
  EXPECT_FALSE(call("shru", {index(1)}, /*emitDiagnostics=*/false));
  EXPECT_TRUE(source.diagnostics.empty());
}

} // namespace
