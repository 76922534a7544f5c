//===- MainInJITTest.cpp - Programs run in the JIT over the runtime -------===//
//
// `zelk run` calls a program's `main` in the JIT, whose external symbols
// resolve through the compiler runtime and the libraries it depends on.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/object/JIT.h"
#include "ZADO/codegen/object/ObjectCompiler.h"

#include "llvm/AsmParser/Parser.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/LegacyPassManager.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/TargetSelect.h"
#include "llvm/Target/TargetMachine.h"

#include "gtest/gtest.h"

#include <cstdlib>

using namespace V;
using namespace V::ZADO;

namespace {

class MainInJITTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    llvm::InitializeNativeTarget();
    llvm::InitializeNativeTargetAsmPrinter();
    setenv("VANTREL_ZELK_QEB_COMPILERRT_PATH", ZELK_COMPILER_RT, 1);
  }

  static CompilationOptions options() {
    CompilationOptions result = CompilationOptions::getHostDefaults("");
    result.targetTriple = "x86_64-unknown-linux-gnu";
    result.targetCPU = "x86-64";
    return result;
  }

  /// Runs the `main` of the LLVM IR \p text with \p arguments.
  ErrorOrSuccess run(llvm::StringRef text,
                     llvm::ArrayRef<std::string> arguments) {
    llvm::LLVMContext context;
    llvm::SMDiagnostic error;
    std::unique_ptr<llvm::Module> module =
        llvm::parseAssemblyString(text, error, context);
    EXPECT_TRUE(module) << error.getMessage().str();
    ErrorOr<std::unique_ptr<llvm::TargetMachine>> machine =
        createTargetMachine(options(), /*isJIT=*/true);
    EXPECT_TRUE(machine.hasValue());
    module->setDataLayout((*machine)->createDataLayout());
    RCRef<BufferOutputStream> object = BufferOutputStream::create();
    EXPECT_TRUE(
        generateMachineCode(*module, **machine, *object, /*emitAssembly=*/false)
            .isSuccess());
    ErrorOr<std::unique_ptr<ZADOJIT>> jit =
        createJITSessionForRun(options(), JITOptions(), /*isJIT=*/true);
    EXPECT_TRUE(jit.hasValue()) << jit.getMessage().str();
    ErrorOrSuccess result = runMainInJIT(**jit, object, arguments);
    (*jit)->shutDownJITPlatform();
    return result;
  }
};

TEST_F(MainInJITTest, MainSeesItsArgumentsEndedByNull) {
  // Returns 0 only when argc is 3, argv[2] begins with 'b' and argv[3] is
  // null, as C requires of a program's argument vector.
  constexpr llvm::StringLiteral kProgram = R"ll(
define i32 @main(i32 %argc, ptr %argv) {
  %count = icmp eq i32 %argc, 3
  %lastSlot = getelementptr ptr, ptr %argv, i64 2
  %last = load ptr, ptr %lastSlot
  %first = load i8, ptr %last
  %isB = icmp eq i8 %first, 98
  %endSlot = getelementptr ptr, ptr %argv, i64 3
  %end = load ptr, ptr %endSlot
  %isNull = icmp eq ptr %end, null
  %both = and i1 %count, %isB
  %all = and i1 %both, %isNull
  %result = select i1 %all, i32 0, i32 1
  ret i32 %result
}
)ll";
  ErrorOrSuccess result = run(kProgram, {"prog.zelk", "a", "b"});
  EXPECT_TRUE(result.isSuccess()) << result.getMessage().str();
}

TEST_F(MainInJITTest, ANonZeroResultOrACrashIsAnError) {
  ErrorOrSuccess negative =
      run("define i32 @main(i32 %c, ptr %v) {\n  ret i32 -1\n}\n", {"p"});
  ASSERT_TRUE(negative.isError());
  EXPECT_EQ(negative.getMessage(), "execution exited with a non-zero result: -1");

  ErrorOrSuccess crashed = run(R"ll(
define i32 @main(i32 %c, ptr %v) {
  store volatile i32 1, ptr null
  ret i32 0
}
)ll",
                               {"p"});
  ASSERT_TRUE(crashed.isError());
  EXPECT_EQ(crashed.getMessage(),
            "execution crashed\nTo get a symbolicated stack trace, compile "
            "your program using `zelk build` with debug info enabled (e.g., "
            "`-debug-level=line-tables`) and execute it separately.");
}

TEST_F(MainInJITTest, AStackOverflowIsACrash) {
  // Each frame hands its own slot to the next, so the recursion cannot
  // become a loop; it ends when the stack does.
  ErrorOrSuccess overflowed = run(R"ll(
define i32 @deep(ptr %up) {
  %slot = alloca i64
  store volatile i64 0, ptr %slot
  %r = call i32 @deep(ptr %slot)
  %v = load volatile i64, ptr %up
  %t = trunc i64 %v to i32
  %s = add i32 %r, %t
  ret i32 %s
}

define i32 @main(i32 %c, ptr %v) {
  %slot = alloca i64
  store volatile i64 0, ptr %slot
  %r = call i32 @deep(ptr %slot)
  ret i32 %r
}
)ll",
                                  {"p"});
  ASSERT_TRUE(overflowed.isError());
  EXPECT_TRUE(overflowed.getMessage().starts_with("execution crashed\n"))
      << overflowed.getMessage().str();
}

TEST_F(MainInJITTest, TheRuntimeAndItsDependenciesResolveTheProgram) {
  // The runtime's own allocator and bf16 conversion, a math function of
  // libm and a 128-bit division of libgcc_s, all found through the runtime.
  constexpr llvm::StringLiteral kProgram = R"ll(
declare ptr @ZADO_CompilerRT_AlignedAlloc(i64, i64)
declare void @ZADO_CompilerRT_AlignedFree(ptr)
declare bfloat @__truncsfbf2(float)
declare double @fmod(double, double)
declare i128 @__udivti3(i128, i128)

define i32 @main(i32 %c, ptr %v) {
  %p = call ptr @ZADO_CompilerRT_AlignedAlloc(i64 256, i64 64)
  %address = ptrtoint ptr %p to i64
  %low = and i64 %address, 255
  %aligned = icmp eq i64 %low, 0
  call void @ZADO_CompilerRT_AlignedFree(ptr %p)
  %b = call bfloat @__truncsfbf2(float 1.0)
  %bits = bitcast bfloat %b to i16
  %isOne = icmp eq i16 %bits, 16256
  %m = call double @fmod(double 7.0, double 4.0)
  %isThree = fcmp oeq double %m, 3.0
  %q = call i128 @__udivti3(i128 36893488147419103232, i128 2)
  %isHalf = icmp eq i128 %q, 18446744073709551616
  %r1 = and i1 %aligned, %isOne
  %r2 = and i1 %isThree, %isHalf
  %all = and i1 %r1, %r2
  %result = select i1 %all, i32 0, i32 1
  ret i32 %result
}
)ll";
  ErrorOrSuccess result = run(kProgram, {"p"});
  EXPECT_TRUE(result.isSuccess()) << result.getMessage().str();
}

} // namespace
