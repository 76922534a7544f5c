# lit configuration of zelk's command-line and IR tests.
import os
import platform
import shutil

import lit.formats
import lit.util
from lit.llvm import llvm_config

config.name = "zelk"
config.test_format = lit.formats.ShTest(not llvm_config.use_lit_shell)
config.suffixes = [".mlir", ".test", ".zelk", ".ll"]
config.excludes = ["unit", "lib", "Inputs", "CMakeLists.txt", "lit.cfg.py", "lit.site.cfg.py"]
config.test_source_root = os.path.dirname(__file__)
config.test_exec_root = os.path.join(config.zelk_obj_root, "test")

# Every test runs with a private home and XDG folders (set per test through
# %t by the tests that need files there), no crash reporting and no telemetry.
config.environment["VANTREL_CRASH_REPORTING_ENABLED"] = "0"
config.environment["VANTREL_TELEMETRY_ENABLED"] = "0"
for name in list(config.environment):
    if name.startswith("VANTREL_") and name not in (
        "VANTREL_CRASH_REPORTING_ENABLED", "VANTREL_TELEMETRY_ENABLED"):
        del config.environment[name]
# No standard library is found unless a test names one (a build tree's
# driver would otherwise find the real one through its configuration).
config.environment["VANTREL_ZELK_QEB_IMPORT_PATH"] = ""
# No compiler plug-in is loaded unless a test names one.
config.environment["VANTREL_COMPILER_PLUGINS"] = ""
config.substitutions.append(("%zelk_obj_root", config.zelk_obj_root))
config.substitutions.append(("%zelk_test_plugin_dir", os.path.join(config.zelk_obj_root, "lib")))
config.environment["HOME"] = os.path.join(config.test_exec_root, "home")
for xdg in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
    config.environment[xdg] = os.path.join(config.test_exec_root, "home", xdg.lower())

# The sanitizer build's settings reach the tools the tests run.
for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
    if name in os.environ:
        config.environment[name] = os.environ[name]
# The sanitizer build: every tool runs under AddressSanitizer, whose shadow
# memory no limit on the address space leaves room for.
# %{memory-limit} caps a command's address space where that is possible, so
# that a test of an input that must be refused before any large allocation
# cannot take the machine's memory if it regresses; under the sanitizer it
# limits nothing.
if lit.util.pythonize_bool(getattr(config, "zelk_sanitized", "")):
    config.available_features.add("zelk-sanitized")
    config.substitutions.append(("%{memory-limit}", "true"))
else:
    config.substitutions.append(("%{memory-limit}", "ulimit -v 4000000"))

llvm_config.use_default_substitutions()
tool_dirs = [os.path.join(config.zelk_obj_root, "bin"), config.llvm_tools_dir]
llvm_config.add_tool_substitutions(["zelk", "zado-opt", "zado-llvm-opt", "zelk-parse", "zado-translate", "zado-emit-archive", "zelk-cache-entry"], tool_dirs)
llvm_config.with_environment("PATH", config.llvm_tools_dir, append_path=True)

# Tests that run code compiled for the host name its architecture.
if platform.machine() in ("x86_64", "AMD64"):
    config.available_features.add("host-x86_64")
    # The front end and the back end carry the example programs from source
    # to a running program on this host.
    config.available_features.add("zelk-compiles-examples")

# Executables built with --sanitize address link the C driver's
# AddressSanitizer runtime: their tests run where the driver has one and a
# program built with it runs.
def _c_driver_runs_asan():
    import subprocess
    import tempfile
    driver = shutil.which("cc")
    if not driver:
        return False
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "probe.c")
        program = os.path.join(folder, "probe")
        with open(source, "w") as f:
            f.write("int main(void) { return 0; }\n")
        try:
            built = subprocess.run([driver, "-fsanitize=address", source, "-o", program],
                                   capture_output=True, timeout=120)
            return built.returncode == 0 and subprocess.run(
                [program], capture_output=True, timeout=60).returncode == 0
        except (OSError, subprocess.SubprocessError):
            return False

if _c_driver_runs_asan():
    config.available_features.add("zelk-sanitize-address")

# Programs that the object compiler emits are linked with the build's runtime
# test libraries.
config.substitutions.append(("%zelk_lib", os.path.join(config.zelk_obj_root, "lib")))

# The debugger tests run the real LLDB with the test plug-in, where both
# exist.
lldb = shutil.which("lldb-22") or shutil.which("lldb", path=config.llvm_tools_dir)
if lldb and getattr(config, "zelk_lldb_test_plugin", ""):
    config.available_features.add("lldb")
    config.substitutions.append(("%lldb", lldb))
    config.substitutions.append(("%zelk_lldb_plugin", config.zelk_lldb_test_plugin))
# Tests that start a process as another user.
if hasattr(os, "geteuid") and os.geteuid() == 0:
    config.available_features.add("root")

# Tests that fill a small file system of their own, mounted in a mount
# namespace of the test's process only (root, where the machine allows it).
def can_mount_private_tmpfs():
    import subprocess, tempfile
    unshare = shutil.which("unshare")
    if not unshare:
        return False
    with tempfile.TemporaryDirectory() as folder:
        try:
            return subprocess.run([unshare, "-m", "sh", "-c",
                                   "mount -t tmpfs -o size=4k tmpfs " + folder],
                                  stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL,
                                  timeout=10).returncode == 0
        except (OSError, subprocess.SubprocessError):
            return False
if can_mount_private_tmpfs():
    config.available_features.add("private-tmpfs")

# The build tree's std.zelkc is made from the sources of std by the build.
# Tests run against it; after an edit of std without a build they would test
# the std that was, so they stop and say so.
def stale_precompiled_std():
    precompiled = os.path.join(config.zelk_obj_root, "lib", "zelk", "precompiled", "std.zelkc")
    if not os.path.exists(precompiled):
        return "it does not exist"
    made = os.path.getmtime(precompiled)
    for folder, _, files in os.walk(os.path.join(config.zelk_src_root, "std")):
        for name in files:
            path = os.path.join(folder, name)
            if name.endswith(".zelk") and os.path.getmtime(path) > made:
                return "%s is newer" % os.path.relpath(path, config.zelk_src_root)
    return None
stale = stale_precompiled_std()
if stale:
    lit_config.fatal("the build's precompiled std (lib/zelk/precompiled/std.zelkc) is "
                     "out of date: %s; build again (scripts/build.sh) before testing" % stale)

# A build does not keep its warm record when a file it read (the
# precompiled std, the runtime library it links) changed within two seconds
# before it began: the file's status might not show a later change. Right
# after the compiler was built, the warm-build tests' first builds would be
# left unkept and their rebuilds miss, so the suite starts once the build's
# own files are that old.
def wait_for_settled_build(window=2.2, longest=5.0):
    import time
    newest = 0.0
    for top in ("bin", "lib"):
        for folder, _, files in os.walk(os.path.join(config.zelk_obj_root, top)):
            for name in files:
                try:
                    info = os.lstat(os.path.join(folder, name))
                except OSError:
                    continue
                newest = max(newest, info.st_mtime, info.st_ctime)
    delay = newest + window - time.time()
    if delay > 0:
        time.sleep(min(delay, longest))
wait_for_settled_build()
