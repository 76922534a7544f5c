//===- JITRegistrationTest.cpp - JIT code seen by debuggers and perf ------===//
//
// With debugger support the JIT hands the objects it links, with their
// debug information, to the GDB JIT interface of this process, and takes
// them back when it shuts down; Mach-O objects are linked and registered
// here on Linux as they are on macOS.
// With perf support it writes a jitdump file that names the linked code.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/object/JIT.h"
#include "ZADO/codegen/object/ObjectCompiler.h"

#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/AsmParser/Parser.h"
#include "llvm/ExecutionEngine/Orc/TargetProcess/JITLoaderGDB.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/Process.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/TargetSelect.h"
#include "llvm/Target/TargetMachine.h"

#include "gtest/gtest.h"

#include <cstdlib>
#include <cstring>

extern "C" jit_descriptor __jit_debug_descriptor;

using namespace V;
using namespace V::ZADO;

namespace {

/// A `main` returning 0, with the debug information of a one-line source.
constexpr llvm::StringLiteral kProgram = R"ll(
define i32 @main(i32 %c, ptr %v) !dbg !4 {
  ret i32 0, !dbg !7
}

!llvm.dbg.cu = !{!0}
!llvm.module.flags = !{!2, !3}
!0 = distinct !DICompileUnit(language: DW_LANG_C, file: !1, producer: "zelk test", isOptimized: false, runtimeVersion: 0, emissionKind: FullDebug)
!1 = !DIFile(filename: "program.zelk", directory: "/src")
!2 = !{i32 2, !"Debug Info Version", i32 3}
!3 = !{i32 7, !"Dwarf Version", i32 4}
!4 = distinct !DISubprogram(name: "main", scope: !1, file: !1, line: 1, type: !5, scopeLine: 1, unit: !0)
!5 = !DISubroutineType(types: !6)
!6 = !{}
!7 = !DILocation(line: 1, column: 1, scope: !4)
)ll";

class JITRegistrationTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    llvm::InitializeNativeTarget();
    llvm::InitializeNativeTargetAsmPrinter();
    setenv("VANTREL_ZELK_QEB_COMPILERRT_PATH", ZELK_COMPILER_RT, 1);
  }

  static CompilationOptions options(llvm::StringRef triple) {
    CompilationOptions result = CompilationOptions::getHostDefaults("");
    result.targetTriple = triple.str();
    result.targetCPU = "x86-64";
    return result;
  }

  /// The object of kProgram for \p options' target.
  static RCRef<Buffer> compile(const CompilationOptions &options) {
    llvm::LLVMContext context;
    llvm::SMDiagnostic error;
    std::unique_ptr<llvm::Module> module =
        llvm::parseAssemblyString(kProgram, error, context);
    EXPECT_TRUE(module) << error.getMessage().str();
    ErrorOr<std::unique_ptr<llvm::TargetMachine>> machine =
        createTargetMachine(options, /*isJIT=*/true);
    EXPECT_TRUE(machine.hasValue());
    module->setTargetTriple((*machine)->getTargetTriple());
    module->setDataLayout((*machine)->createDataLayout());
    RCRef<BufferOutputStream> object = BufferOutputStream::create();
    EXPECT_TRUE(
        generateMachineCode(*module, **machine, *object, /*emitAssembly=*/false)
            .isSuccess());
    return object;
  }

  /// The entries registered with debuggers.
  static llvm::SmallPtrSet<jit_code_entry *, 8> registeredEntries() {
    llvm::SmallPtrSet<jit_code_entry *, 8> entries;
    for (jit_code_entry *entry = __jit_debug_descriptor.first_entry; entry;
         entry = entry->next_entry)
      entries.insert(entry);
    return entries;
  }
};

TEST_F(JITRegistrationTest, LinkedObjectsAreRegisteredWithDebuggers) {
  struct Case {
    const char *triple;
    std::string magic;
  } cases[] = {
      {"x86_64-unknown-linux-gnu", "\x7f" "ELF"},
      {"x86_64-apple-macosx11.0.0", "\xcf\xfa\xed\xfe"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.triple);
    CompilationOptions target = options(c.triple);
    JITOptions jitOptions;
    jitOptions.enableDebuggerSupport = true;
    ErrorOr<std::unique_ptr<ZADOJIT>> jit =
        createJITSessionForRun(target, std::move(jitOptions), /*isJIT=*/true);
    ASSERT_TRUE(jit.hasValue()) << jit.getMessage().str();
    llvm::SmallPtrSet<jit_code_entry *, 8> before = registeredEntries();
    ErrorOrSuccess ran = runMainInJIT(**jit, compile(target), {"p"});
    EXPECT_TRUE(ran.isSuccess()) << ran.getMessage().str();
    std::vector<std::string> added;
    for (jit_code_entry *entry : registeredEntries())
      if (!before.contains(entry) && entry->symfile_size >= 4)
        added.emplace_back(entry->symfile_addr, 4);
    EXPECT_EQ(added, std::vector<std::string>{c.magic});
    (*jit)->shutDownJITPlatform();
    // The objects were freed with the code: a debugger attaching now finds
    // none of them, and the list is whole in both directions.
    EXPECT_EQ(registeredEntries(), before);
    for (jit_code_entry *entry = __jit_debug_descriptor.first_entry; entry;
         entry = entry->next_entry)
      if (entry->next_entry)
        EXPECT_EQ(entry->next_entry->prev_entry, entry);
  }
}

TEST_F(JITRegistrationTest, PerfSupportWritesAJitdumpFile) {
  llvm::SmallString<128> folder;
  ASSERT_FALSE(llvm::sys::fs::createUniqueDirectory("zelk-jitdump", folder));
  setenv("JITDUMPDIR", folder.c_str(), 1);
  CompilationOptions target = options("x86_64-unknown-linux-gnu");
  {
    JITOptions jitOptions;
    jitOptions.enablePerfSupport = true;
    ErrorOr<std::unique_ptr<ZADOJIT>> jit =
        createJITSessionForRun(target, std::move(jitOptions), /*isJIT=*/true);
    ASSERT_TRUE(jit.hasValue()) << jit.getMessage().str();
    // LLVM's record writer reports each unwind record it writes on
    // standard error; a user's program shares that stream.
    testing::internal::CaptureStderr();
    ErrorOrSuccess ran = runMainInJIT(**jit, compile(target), {"p"});
    std::string written = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ran.isSuccess()) << ran.getMessage().str();
    EXPECT_EQ(written.find("Writing unwind record"), std::string::npos) << written;
  }
  unsetenv("JITDUMPDIR");

  // jit-<pid>.dump somewhere below the folder, naming the code it loaded.
  std::string expected =
      "jit-" + std::to_string(llvm::sys::Process::getProcessId()) + ".dump";
  std::string dump;
  std::error_code ec;
  for (llvm::sys::fs::recursive_directory_iterator it(folder, ec), end;
       it != end && !ec; it.increment(ec))
    if (llvm::sys::path::filename(it->path()) == expected)
      dump = it->path();
  ASSERT_FALSE(dump.empty()) << "no " << expected << " below " << folder.str().str();
  llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> bytes =
      llvm::MemoryBuffer::getFile(dump);
  ASSERT_TRUE(bytes);
  llvm::StringRef text = (*bytes)->getBuffer();
  EXPECT_TRUE(text.starts_with("JiTD") || text.starts_with("DTiJ"));
  EXPECT_NE(text.find(llvm::StringRef("main\0", 5)), llvm::StringRef::npos);
  EXPECT_NE(text.find("program.zelk"), llvm::StringRef::npos);
  llvm::sys::fs::remove_directories(folder);
}

} // namespace
