//===- main.cpp - The zelk executable -------------------------------------===//
//
// Answers the top-level options that need nothing of the compiler (the
// version and the manual) itself, and a build whose stored output holds
// (StoredBuild.h), and hands every other command line to the compiler
// library, with the settings it read for a build, which the library then
// does not read again. The library links MLIR and LLVM, whose loading and
// relocation cost more than these answers: only commands that compile, or
// read settings, pay for it. Nothing here links MLIR or the shared LLVM.
//
//===----------------------------------------------------------------------===//

#include "CompilerMain.h"
#include "StoredBuild.h"
#include "TopLevelManual.h"

#include "ZADO/support/config/Version.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef ZELK_JEMALLOC
/// The settings of jemalloc, the process's allocator, read at its first
/// allocation: one arena, which the threads share through their own caches.
/// An arena per processor, its default, made a large build slower and gave
/// it a larger peak. A setting in MALLOC_CONF still applies over these.
extern "C" const char *malloc_conf = "narenas:1";
#endif

namespace {

/// The spellings of one top-level flag: the first argument must be one of
/// them exactly, as the option table of the compiler's dispatch matches
/// flags (a flag with a value, such as "--version=1", is not the flag).
bool isOneOf(const char *argument, std::initializer_list<const char *> spellings) {
  for (const char *spelling : spellings)
    if (std::strcmp(argument, spelling) == 0)
      return true;
  return false;
}

/// Writes \p text to standard output; a failed write is an error, as it is
/// for the compiler's own output streams.
int print(const std::string &text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
      std::fflush(stdout) != 0) {
    std::fprintf(stderr, "zelk: error: cannot write to standard output: %s\n",
                 std::strerror(errno));
    return 1;
  }
  return 0;
}

/// The compiler library of this installation: "lib" beside the folder of the
/// running executable (never searched for on the loader's path).
std::string getCompilerLibraryPath() {
  char executable[PATH_MAX];
  ssize_t size = ::readlink("/proc/self/exe", executable, sizeof(executable) - 1);
  if (size <= 0)
    return "";
  std::string path(executable, size);
  for (int level = 0; level < 2; ++level) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
      return "";
    path.resize(slash);
  }
  return path + "/lib/" ZELK_COMPILER_LIBRARY;
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||     \
    __has_feature(memory_sanitizer)
#define ZELK_SANITIZED
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZELK_SANITIZED
#endif
/// Whether this executable runs a sanitizer's runtime.
#ifdef ZELK_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

/// Whether the loader was asked to load libraries ahead of this executable's
/// own (LD_PRELOAD, LD_AUDIT, /etc/ld.so.preload): another allocator,
/// valgrind, fakeroot or a sanitizer's runtime, whose definitions must reach
/// the compiler's calls too.
bool hasPreloadedLibraries() {
  for (const char *variable : {"LD_PRELOAD", "LD_AUDIT"})
    if (const char *value = std::getenv(variable); value && *value)
      return true;
  struct stat status;
  return ::stat("/etc/ld.so.preload", &status) == 0 && status.st_size > 0;
}

/// How the compiler library is loaded. Global, so that compiler plug-ins and
/// programs run in the JIT resolve against the compiler's symbols (the MLIR
/// C API among them); lazy, so that only the functions a command calls are
/// bound; and with its own search order ahead of this executable's
/// (RTLD_DEEPBIND): about 47,000 references of MLIR and LLVM to their own
/// symbols are bound as the library is loaded, and each lookup went through
/// every library of this executable first, none of which defines them.
/// Those libraries are in the compiler's search order too. This executable
/// exports no data and has no copy relocations, so no reference can be
/// bound to another object than the one that defines it; a function defined
/// twice (an instance of a template) is the same code in each copy. A
/// preloaded library is the exception: it comes before them all and stands
/// in for their functions (malloc and free among them), and the compiler's
/// own order would go past it, so then the library is loaded as before. The
/// sanitizers' runtimes refuse a library loaded so: a checked build loads it
/// without.
int getCompilerLoadFlags() {
  int flags = RTLD_LAZY | RTLD_GLOBAL;
  if (kSanitized || hasPreloadedLibraries())
    return flags;
  return flags | RTLD_DEEPBIND;
}

/// Hands the compiler the settings read here, when it takes them: reading
/// them again costs their search and a lock file made and removed beside
/// each file.
void handOverSettings(void *library, const V::Config &settings) {
  auto adopt = reinterpret_cast<void (*)(const ZelkCompilerText *, uint64_t)>(
      ::dlsym(library, ZELK_COMPILER_SETTINGS_ENTRY));
  if (!adopt)
    return;
  std::vector<ZelkCompilerText> texts;
  texts.reserve(2 * settings.size());
  for (const auto &entry : settings) {
    texts.push_back({entry.getKey().data(), entry.getKey().size()});
    texts.push_back({entry.getValue().data(), entry.getValue().size()});
  }
  adopt(texts.data(), settings.size());
}

/// Ends a `zelk build` whose compiler has returned \p status, without the
/// exit handlers. By then the build has written, renamed and closed its
/// outputs, retired its contexts (telemetry flushed, the time trace written,
/// the workers stopped) and flushed the compiler's output streams; the
/// handlers left destroy the static objects of LLVM, MLIR and the compiler
/// (option and pass registries, dialect tables) and run the loader's
/// finalisers, which the kernel's release of the address space makes moot.
/// A build runs no program of the user in this process, whose exit handlers
/// would be its own. Under a sanitizer or a preloaded library (a leak check, a
/// profiler) the process ends as usual, for those report at exit.
[[noreturn]] void endBuild(int status) {
  std::fflush(nullptr);
  ::_exit(status);
}

} // namespace

int main(int argc, char **argv) {
  if (argc >= 2) {
    if (isOneOf(argv[1], {"--version", "-version", "-v"}))
      return print(V::getVersionLine());
    if (isOneOf(argv[1], {"--help", "-help", "-h", "--help-hidden",
                          "-help-hidden"}))
      return print(V::getTopLevelManual());
  }

  std::string path = getCompilerLibraryPath();
  if (path.empty()) {
    std::fprintf(stderr, "zelk: error: cannot locate the running executable\n");
    return 1;
  }
  std::optional<V::Config> settings;
  if (V::runStoredBuild(argc, argv, path.c_str(), settings))
    return 0;
  void *library = ::dlopen(path.c_str(), getCompilerLoadFlags());
  if (!library) {
    const char *reason = ::dlerror();
    std::fprintf(stderr, "zelk: error: cannot load %s\n",
                 reason ? reason : path.c_str());
    return 1;
  }
  auto entry =
      reinterpret_cast<int (*)(int, char **)>(::dlsym(library, ZELK_COMPILER_ENTRY));
  if (!entry) {
    std::fprintf(stderr, "zelk: error: %s has no entry point %s\n", path.c_str(),
                 ZELK_COMPILER_ENTRY);
    return 1;
  }
  if (settings)
    handOverSettings(library, *settings);
  int status = entry(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "build") == 0 && !kSanitized &&
      !hasPreloadedLibraries())
    endBuild(status);
  return status;
}
