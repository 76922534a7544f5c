//===- OffloadCallbacksTest.cpp - Offload compilation during elaboration --===//

#include "ObjectCompilerTestSupport.h"

#include "ZADO/codegen/object/OffloadCallbacks.h"
#include "ZADO/dialects/target/TargetInfo.h"
#include "ZADO/dialects/zado/ZADOCallOps.h"
#include "ZADO/dialects/zado/ZADOFuncOps.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/SymbolTable.h"


using namespace V;
using namespace V::ZADO;

namespace {

// Runs the offload callbacks on small host modules parsed from text and checks the artefacts,
// names, digests, errors and diagnostics that come back. A test builds a symbol table over its
// host, fills a request that points to that table, and calls the callback, which writes its
// results into the request. The host and the table therefore have to outlive the request. Some
// tests compile one function, while the bundle test compiles grouped kernels and also checks which
// attributes end up on the host.
TEST(OffloadDigests, LowHalfFirstEachFromItsLeastSignificantByte) {
  // XXH3-128 of no bytes is 0x99aa06d3014798d8'6001c324468d497f.
  EXPECT_EQ(getArtefactDigest(""), "7f498d4624c30160d8984701d306aa99");
  // A 128-bit digest is 16 bytes at two hex digits each, hence 32 characters; the search finds
  // nothing only if they are all lowercase hex digits.
  std::string digest = getArtefactDigest("kernel bytes");
  EXPECT_EQ(digest.size(), 32u);
  EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
}

/// A host with a generic kernel, a kernel without parameters and the
/// instance `main` asks for; the cache lives in a private folder.
class OffloadCallbacksTest : public PrivateCacheTest {
protected:
  // The base SetUp goes first, so the cache folder is in place before anything is compiled.
  void SetUp() override {
    PrivateCacheTest::SetUp();
    host = parse(R"mlir(
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128", simd_bit_width = 256>} {
  zado.generator @k<N: !zado.scalar<si32>>(%x: !zado.scalar<si32>) -> !zado.scalar<si32> {
    %c = zado.param.constant: !zado.scalar<si32> = <N>
    %r = pop.add %x, %c : !zado.scalar<si32>
    zado.return %r : !zado.scalar<si32>
  }
  zado.generator @plain(%x: !zado.scalar<si32>) -> !zado.scalar<si32> {
    zado.return %x : !zado.scalar<si32>
  }
  zado.generator export @main(%x: !zado.scalar<si32>) -> !zado.scalar<si32> {
    %r = zado.call @k<:!zado.scalar<si32> #zado<simd 5>>(%x) : <!zado.scalar<si32>>(!zado.scalar<si32>) -> !zado.scalar<si32>
    zado.return %r : !zado.scalar<si32>
  }
}
)mlir");
    // Stops here if the text did not parse, since the next lines dereference `host`.
    ASSERT_TRUE(host);
    symbols.emplace(*host);
    target = getModuleTargetInfo(*host);
    // `main` holds a single call, so `instance` ends up as `k` with its parameter bound to 5.
    // Taking it from the parsed call avoids building the parameter value by hand.
    main().walk([&](CallOp call) { instance = call.getCallee(); });
  }
  static std::string print(mlir::Attribute attr) {
    std::string text;
    llvm::raw_string_ostream os(text);
    attr.print(os);
    return text;
  }
  // The cast asserts when the name is missing or belongs to another kind of operation, so use it
  // only for generators declared in the host text.
  GeneratorOp lookup(llvm::StringRef name) {
    return cast<GeneratorOp>(symbols->lookup(name));
  }
  GeneratorOp main() { return lookup("main"); }
  // Nothing in the host calls `plain`, so its symbol is built here, with an empty value list
  // because it has no parameters.
  SymbolConstantAttr plainSymbol() {
    GeneratorOp plain = lookup("plain");
    return SymbolConstantAttr::get(&context,
                                   mlir::FlatSymbolRefAttr::get(plain.getSymNameAttr()),
                                   {}, cast<FuncTypeGeneratorType>(plain.getFuncTypeGenerator()));
  }

  // `generic` picks the generator and the symbol together; the two must name the same function.
  // The request keeps a pointer into the fixture's symbol table, and its requested name is
  // "compiled" in both cases.
  OffloadFunctionsRequest functionsRequest(EmitAs kind, bool generic) {
    OffloadFunctionsRequest request(hostOptions());
    request.generator = lookup(generic ? "k" : "plain");
    request.symbol = generic ? instance : plainSymbol();
    request.symbolName = mlir::StringAttr::get(&context, "compiled");
    request.hostSymbols = &*symbols;
    request.target = target;
    request.emitAs = kind;
    return request;
  }

  // The module is declared before the table over it, so the table is destroyed first.
  mlir::OwningOpRef<mlir::ModuleOp> host;
  std::optional<mlir::SymbolTable> symbols;
  TargetInfoAttr target;
  SymbolConstantAttr instance;
};

TEST_F(OffloadCallbacksTest, CompileAssemblyByKind) {
  // Without values the function's own clone is compiled; with values its
  // entry generator, under the requested name.
  OffloadFunctionsRequest plain = functionsRequest(EmitAs::LLVM, false);
  ASSERT_TRUE(compileOffloadFunctionsCallback(plain).isSuccess());
  EXPECT_NE(plain.artefact.getValue().find("define"), llvm::StringRef::npos);
  EXPECT_TRUE(isa<StringType>(plain.artefact.getType()));
  ASSERT_TRUE(plain.populateFunction);
  // The name comes from the function itself, "plain", although the request asked for "compiled";
  // the generic case below uses the requested name instead.
  EXPECT_EQ(cast<FuncOp>(*plain.populateFunction).getSymName(),
            "plain_populate_captures");
  EXPECT_EQ(plain.captureCount, 0u);

  OffloadFunctionsRequest generic = functionsRequest(EmitAs::Asm, true);
  ASSERT_TRUE(compileOffloadFunctionsCallback(generic).isSuccess());
  // The colon makes this match the label that defines the function, not just a mention of its
  // name.
  EXPECT_NE(generic.artefact.getValue().find("compiled:"), llvm::StringRef::npos)
      << generic.artefact.getValue().str();
  EXPECT_EQ(cast<FuncOp>(*generic.populateFunction).getSymName(),
            "compiled_populate_captures");

  // An object is a linked shared object.
  OffloadFunctionsRequest object = functionsRequest(EmitAs::Object, true);
  ASSERT_TRUE(compileOffloadFunctionsCallback(object).isSuccess());
  llvm::StringRef bytes = object.artefact.getValue();
  // Guards the read of bytes[16] below, which would be out of range in a shorter artefact.
  ASSERT_GT(bytes.size(), 17u);
  // The literal is split because E is a hex digit: written as one string, the \x escape would
  // swallow it.
  EXPECT_TRUE(bytes.starts_with("\x7f" "ELF"));
  // The ELF identification takes bytes 0 to 15, so the file type starts at byte 16. x86-64 is
  // little-endian, so its low byte comes first and holds the 3.
  EXPECT_EQ(bytes[16], 3) << "ET_DYN";

  // A kind beyond the known ones emits nothing and succeeds.
  OffloadFunctionsRequest unknown = functionsRequest(EmitAs(7), false);
  ASSERT_TRUE(compileOffloadFunctionsCallback(unknown).isSuccess());
  EXPECT_TRUE(unknown.artefact.getValue().empty());
}

TEST_F(OffloadCallbacksTest, BundleGroupsCompileEachKernelIdOnce) {
  OffloadRequests requests;
  // Requests are nested: target, then emission option text, then group. This is a reference, so
  // the groups added below land in `requests`.
  auto &groups = requests[target];
  // The order matters: the group with the bad option is added last, so pop_back can later remove
  // it and leave the good one.
  for (llvm::StringRef text : {"", "zelk-nonexistent-option=1"}) {
    OffloadRequestGroup &group = groups[mlir::StringAttr::get(&context, text)];
    group.emissionOptions = text.str();
    group.rootSymbols.insert({mlir::FlatSymbolRefAttr::get(&context, "k"), 1});
    group.rootSymbols.insert({mlir::FlatSymbolRefAttr::get(&context, "plain"), 1});
    OffloadKernelInstance generic{instance, mlir::StringAttr::get(&context, "k_5"), 1,
                                  {}};
    generic.emitKinds.insert(EmitAs::LLVM);
    // The copy keeps id 1 but gets another name and another kind, so the results show which of the
    // two instances was compiled.
    OffloadKernelInstance again = generic;
    again.name = mlir::StringAttr::get(&context, "k_5_again");
    // Drops the copied LLVM kind, leaving assembly as the only kind this instance asks for.
    again.emitKinds = {};
    again.emitKinds.insert(EmitAs::Asm);
    group.kernels[lookup("k")].instances = {generic, again};
    OffloadKernelInstance plain{plainSymbol(), mlir::StringAttr::get(&context, "plain"),
                                2, {}};
    plain.emitKinds.insert(EmitAs::Asm);
    group.kernels[lookup("plain")].instances = {plain};
  }

  // The second group's option does not exist: the bundle fails after its
  // module was elaborated, and the host keeps its attributes.
  mlir::DictionaryAttr before = (*host)->getAttrDictionary();
  OffloadBundleRequest failing{*host, &requests, &*symbols, hostOptions(), {}};
  ErrorOrSuccess failed = compileOffloadBundleCallback(failing);
  ASSERT_TRUE(failed.isError());
  EXPECT_EQ(failed.getMessage(),
            "emission option \"zelk-nonexistent-option\" is not found");
  EXPECT_EQ((*host)->getAttrDictionary(), before);

  // Removes the group with the unknown option; the same `requests` object then serves the runs
  // that must succeed.
  groups.pop_back();
  OffloadBundleRequest request{*host, &requests, &*symbols, hostOptions(), {}};
  ErrorOrSuccess compiled = compileOffloadBundleCallback(request);
  ASSERT_TRUE(compiled.isSuccess()) << compiled.getMessage().str();
  OffloadKernelResults &kernels =
      request.results[target][mlir::StringAttr::get(&context, "")];
  // Three instances went in, with ids 1, 1 and 2, so two results come out. Checking the size first
  // matters because operator[] would quietly create a missing entry.
  ASSERT_EQ(kernels.size(), 2u);

  // Id 1 keeps the first instance's kinds: LLVM IR only.
  OffloadKernelResult &generic = kernels[1];
  ASSERT_EQ(generic.artefacts.size(), 1u);
  llvm::StringRef ir = generic.artefacts[EmitAs::LLVM].getValue();
  // The opening parenthesis keeps longer names such as `k_5_again` and `k_5_populate_captures`
  // from matching.
  EXPECT_NE(ir.find("@k_5("), llvm::StringRef::npos) << ir.str();
  // Recomputing the digest from the artefact shows that it covers exactly the emitted text.
  EXPECT_EQ(generic.digests[EmitAs::LLVM].getValue(), getArtefactDigest(ir));
  EXPECT_EQ(generic.captureCount.getInt(), 0);
  ASSERT_TRUE(generic.populateFunction);
  EXPECT_EQ(generic.populateSymbol.getSymbol().getRootReference(),
            "k_5_populate_captures");

  OffloadKernelResult &plain = kernels[2];
  ASSERT_EQ(plain.artefacts.size(), 1u);
  EXPECT_NE(plain.artefacts[EmitAs::Asm].getValue().find("plain:"),
            llvm::StringRef::npos);
  // No bitcode libraries and no debug files: the host is unchanged.
  EXPECT_EQ((*host)->getAttrDictionary(), before);

  // With a save-temps prefix every kernel is also emitted as the debug kind
  // (assembly), recorded on the host under the kernel function's name.
  CompilationOptions saving = hostOptions();
  // The prefix lies inside the private folder, so whatever is written under it goes away in
  // TearDown.
  saving.intermediateOutputPrefix = (folder + "/dbg").str();
  // This run comes last because it adds an attribute to the host, which would break the
  // comparisons with `before` above.
  OffloadBundleRequest debug{*host, &requests, &*symbols, saving, {}};
  ASSERT_TRUE(compileOffloadBundleCallback(debug).isSuccess());
  OffloadKernelResult &withAsm =
      debug.results[target][mlir::StringAttr::get(&context, "")][1];
  // Id 1 asked for LLVM IR only; the debug kind adds assembly, which makes two.
  EXPECT_EQ(withAsm.artefacts.size(), 2u);
  auto files = (*host)->getAttrOfType<mlir::DictionaryAttr>("zado.offload_debug_files");
  ASSERT_TRUE(files);
  // One file for each kernel id, `k_5` and `plain`. `plain` had asked for assembly itself and
  // still gets its file recorded.
  EXPECT_EQ(files.size(), 2u);
  // The key is the prefix, an underscore, the kernel's name and ".s": "dbg" and "k_5" give
  // "dbg_k_5.s".
  std::string path = (folder + "/dbg_k_5.s").str();
  auto file = files.getAs<mlir::StringAttr>(path);
  ASSERT_TRUE(file) << print(files);
  EXPECT_EQ(file.getValue(), withAsm.artefacts[EmitAs::Asm].getValue());
}

/// Hosts of their own, compiled for a target by compile_assembly.
class DeviceModuleTest : public PrivateCacheTest {
protected:
  /// Compiles \p name of \p hostText, with \p values, for \p targetText.
  ErrorOrSuccess compile(llvm::StringRef hostText, llvm::StringRef name,
                         llvm::ArrayRef<llvm::StringRef> valueNames,
                         llvm::StringRef targetText, EmitAs kind,
                         ElaborateGeneratorsOptions settings, std::string &artefact) {
    // A second call in the same test replaces the host, which destroys the previous module. The
    // table must then be rebuilt, as the old one refers to operations that are gone.
    host = parse(hostText);
    EXPECT_TRUE(host);
    symbols.emplace(*host);
    // Makes a symbol constant for a generator of the host. The compiled function gets the given
    // values; the functions passed as those values get none of their own.
    auto symbolOf = [&](llvm::StringRef symbol,
                        llvm::ArrayRef<mlir::TypedAttr> values) {
      auto generator = cast<GeneratorOp>(symbols->lookup(symbol));
      return SymbolConstantAttr::get(
          &context, mlir::FlatSymbolRefAttr::get(generator.getSymNameAttr()), values,
          cast<FuncTypeGeneratorType>(generator.getFuncTypeGenerator()));
    };
    llvm::SmallVector<mlir::TypedAttr> values;
    for (llvm::StringRef value : valueNames)
      values.push_back(symbolOf(value, {}));

    CompilationOptions options = hostOptions();
    options.sanitizers = sanitizers;
    OffloadFunctionsRequest request(options);
    request.generator = symbols->lookup(name);
    request.symbol = symbolOf(name, values);
    request.symbolName = mlir::StringAttr::get(&context, "compiled");
    request.hostSymbols = &*symbols;
    // A target text that does not parse gives a null attribute, and the cast asserts on it.
    request.target = cast<TargetInfoAttr>(mlir::parseAttribute(targetText, &context));
    request.emitAs = kind;
    request.settings = settings;
    ErrorOrSuccess compiled = compileOffloadFunctionsCallback(request);
    // The artefact is handed out only on success; after an error the caller's string keeps what it
    // had.
    if (compiled.isSuccess())
      artefact = request.artefact.getValue().str();
    return compiled;
  }

  mlir::OwningOpRef<mlir::ModuleOp> host;
  std::optional<mlir::SymbolTable> symbols;
  // Read by compile() when it builds the options, so a test has to set it before that call.
  uint32_t sanitizers = 0;
};

constexpr llvm::StringLiteral kHostTarget =
    "#V.target<triple = \"x86_64-unknown-linux-gnu\", arch = \"x86-64\", "
    "data_layout = \"e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-"
    "f80:128-n8:16:32:64-S128\", simd_bit_width = 256>";
constexpr llvm::StringLiteral kNVPTXTarget =
    "#V.target<triple = \"nvptx64-nvidia-cuda\", arch = \"sm_80\", "
    "data_layout = \"e-p:64:64-i64:64-i128:128-v16:16-v32:32-n16:32:64\">";

TEST_F(DeviceModuleTest, OnGPUsOnlyTheCompiledFunctionIsAKernel) {
  // `helper` is exported by the host and reaches the device module only as
  // the compile-time value of the compiled function's parameter.
  constexpr llvm::StringLiteral kHost = R"mlir(
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  zado.generator export @helper() {
    zado.return
  }
  zado.generator @launch<F: !zado.generator<() -> ()>>() {
    zado.return
  }
}
)mlir";
  struct Case {
    const char *name;
    llvm::StringRef target;
    llvm::StringRef entry;
    size_t entries;
  } cases[] = {
      // An exported function of a GPU module is a kernel entry point.
      {"GPU", kNVPTXTarget, ".entry ", 1},
      // On a CPU the host's export stays: it is a visible symbol there.
      {"CPU", kHostTarget, ".globl\t", 2},
  };
  // Both cases compile the same host and differ only in target, so a different count comes from
  // the target alone.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string code;
    ErrorOrSuccess compiled = compile(kHost, "launch", {"helper"}, c.target,
                                      EmitAs::Asm, ElaborateGeneratorsOptions(), code);
    ASSERT_TRUE(compiled.isSuccess()) << compiled.getMessage().str();
    size_t entries = 0;
    // Counts the occurrences of the directive, resuming one character after the previous match so
    // that the search moves on.
    for (size_t at = code.find(c.entry); at != std::string::npos;
         at = code.find(c.entry, at + 1))
      ++entries;
    EXPECT_EQ(entries, c.entries) << code;
    // Ties the count to a name. On the GPU the single entry must be `compiled`, so `helper` cannot
    // be one; on the CPU `compiled` is one of the two visible symbols.
    EXPECT_NE(code.find(c.entry.str() + "compiled"), std::string::npos) << code;
  }
}

TEST_F(DeviceModuleTest, OptimisedIRNamesOnlyTheLibraryStepThatFailed) {
  // With the address sanitizer an AMD GPU module needs the ROCm sanitizer
  // runtime, which this machine does not have.
  if (llvm::sys::fs::exists(kROCmToolkitPath + "/amdgcn/bitcode/asanrtl.bc"))
    GTEST_SKIP() << "ROCm is installed here";
  constexpr llvm::StringLiteral kHost = R"mlir(
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  zado.generator @kernel() {
    zado.return
  }
}
)mlir";
  // Returning success marks a diagnostic as handled, so the errors this test provokes are not
  // printed.
  mlir::ScopedDiagnosticHandler quiet(&context, [](mlir::Diagnostic &) {
    return mlir::success();
  });
  ElaborateGeneratorsOptions settings;
  std::string code;
  sanitizers = SanitizeAddress;
  ErrorOrSuccess compiled =
      compile(kHost, "kernel", {}, "#V.target<triple = \"amdgcn-amd-amdhsa\", arch = \"gfx90a\">",
              EmitAs::LLVMOpt, settings, code);
  ASSERT_TRUE(compiled.isError());
  // Compares the whole message, so text from another step added around it would fail the test.
  EXPECT_EQ(compiled.getMessage(), "failed to link bitcode libraries");
}

TEST_F(DeviceModuleTest, TheDeviceElaborationHasTheSettingsOfTheOneThatAsked) {
  // Three advances of a compile-time loop: with a threshold of 2 the
  // device's elaboration warns and stops the loop as it crosses it; with the
  // threshold off the loop is unrolled in silence.
  constexpr llvm::StringLiteral kHost = R"mlir(
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  zado.generator @below<N>(%i: index) -> i1 {
    %n = zado.param.constant = <N>
    %c = index.cmp slt(%i, %n)
    zado.return %c : i1
  }
  zado.generator @next(%p: !zado.pointer<index> read_mem, %r: !zado.pointer<index> byref_result) {
    %i = pop.load %p : !zado.pointer<index>
    %one = index.constant 1
    %j = index.add %i, %one
    pop.store %j, %r : !zado.pointer<index>
    zado.return
  }
  zado.generator @unrolled() {
    zado.param.for i: index in :index 0
        has_next :!zado.generator<(index) -> i1> @below<3>
        get_next_iter :!zado.generator<(!zado.pointer<index> read_mem, !zado.pointer<index> byref_result) -> ()> @next {
      zado.param.for.continue
    } else {
      zado.param.for.break
    }
    zado.return
  }
}
)mlir";
  // The loop starts at 0, `below` tests i < 3 and `next` adds 1, so i goes 0, 1, 2, 3 and the loop
  // ends after three advances. That is more than the threshold of 2, while 0 turns the check off.
  for (uint32_t threshold : {2u, 0u}) {
    SCOPED_TRACE(threshold);
    std::vector<std::string> warnings;
    // Installed anew for each threshold, with its own empty list. It is declared after `warnings`,
    // which it captures by reference, so it is removed before that list is destroyed.
    mlir::ScopedDiagnosticHandler handler(&context, [&](mlir::Diagnostic &d) {
      if (d.getSeverity() == mlir::DiagnosticSeverity::Warning)
        warnings.push_back(d.str());
      // Errors are swallowed here too but not collected, so the count below covers warnings alone.
      return mlir::success();
    });
    ElaborateGeneratorsOptions settings;
    settings.loopUnrollingWarnThreshold = threshold;
    std::string code;
    ErrorOrSuccess compiled =
        compile(kHost, "unrolled", {}, kHostTarget, EmitAs::LLVM, settings, code);
    if (threshold) {
      ASSERT_TRUE(compiled.isError());
      // The returned error only says that the pipeline failed; the reason, with the threshold in
      // it, is in the warning.
      EXPECT_EQ(compiled.getMessage(), "failed to run the pass manager");
      // Has to be a fatal check, because warnings[0] is read next.
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_TRUE(llvm::StringRef(warnings[0]).starts_with(
          "comptime for unrolling loop more than 2 times"))
          << warnings[0];
    } else {
      ASSERT_TRUE(compiled.isSuccess()) << compiled.getMessage().str();
      EXPECT_TRUE(warnings.empty());
      EXPECT_NE(code.find("define"), std::string::npos);
    }
  }
}

} // namespace
