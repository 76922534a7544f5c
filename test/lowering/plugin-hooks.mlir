// Without plug-ins (the tests' default) the marker operations stay.
// RUN: zado-opt %s --allow-unregistered-dialect --pass-pipeline='builtin.module(lower-global-pop-to-llvm,llvm.func(lower-pop-to-llvm),plugin-specific-llvm-lowering)' | FileCheck %s --check-prefix=NONE
// With the test plug-ins, the serving one adds patterns to both pattern
// hooks, and both are asked for late passes.
// RUN: env VANTREL_COMPILER_PLUGINS="%zelk_test_plugin_dir/libzelk-test-plugin-serving.so;%zelk_test_plugin_dir/libzelk-test-plugin-silent.so" \
// RUN:   zado-opt %s --allow-unregistered-dialect --pass-pipeline='builtin.module(lower-global-pop-to-llvm,llvm.func(lower-pop-to-llvm),plugin-specific-llvm-lowering)' | FileCheck %s
// A target no plug-in serves gets neither patterns nor late passes.
// RUN: sed -e 's/-zelktest-/-unknown-/' %s | env VANTREL_COMPILER_PLUGINS="%zelk_test_plugin_dir/libzelk-test-plugin-serving.so" \
// RUN:   zado-opt --allow-unregistered-dialect --pass-pipeline='builtin.module(lower-global-pop-to-llvm,llvm.func(lower-pop-to-llvm),plugin-specific-llvm-lowering)' | FileCheck %s --check-prefix=NONE
// A late pass that fails makes the pipeline fail.
// RUN: sed -e 's/zelk.test_plugin.keep/zelk.test_plugin.fail/' %s | env VANTREL_COMPILER_PLUGINS="%zelk_test_plugin_dir/libzelk-test-plugin-serving.so" \
// RUN:   not zado-opt --allow-unregistered-dialect --pass-pipeline='builtin.module(plugin-specific-llvm-lowering)' 2>&1 | FileCheck %s --check-prefix=FAIL

// NONE-NOT: zelk.test_plugin.serving
// NONE-NOT: zelk.test_plugin.silent
// NONE: "test.plugin_global"
// NONE: "test.plugin_pop"
// CHECK: module attributes {{{.*}}zelk.test_plugin.serving, zelk.test_plugin.silent
// CHECK: llvm.mlir.constant(2 : i32) : i32
// CHECK: llvm.mlir.constant(1 : i32) : i32
// CHECK-NOT: test.plugin
// FAIL: error: the test plug-in's late pass failed
module attributes {V.target_info = #V.target<triple = "x86_64-zelktest-linux-gnu", arch = "x86-64", simd_bit_width = 256>, zelk.test_plugin.keep} {
  llvm.func @user() -> i32 {
    %0 = "test.plugin_global"() : () -> i32
    %1 = "test.plugin_pop"() : () -> i32
    %2 = llvm.add %0, %1 : i32
    llvm.return %2 : i32
  }
}
