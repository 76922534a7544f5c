//===- CompilerLibraries.cpp - Libraries of the compiler loaded on use ----===//

#include "ZADO/support/config/CompilerLibraries.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"

#include <dlfcn.h>

using namespace V;

std::string V::getCompilerLibraryPath(llvm::StringRef fileName) {
  std::string executable = llvm::sys::fs::getMainExecutable(
      nullptr, reinterpret_cast<void *>(&getCompilerLibraryPath));
  llvm::SmallString<256> path(
      llvm::sys::path::parent_path(llvm::sys::path::parent_path(executable)));
  llvm::sys::path::append(path, "lib", fileName);
  return std::string(path);
}

void *V::loadCompilerLibraryEntry(llvm::StringRef fileName, const char *entry,
                                  std::string &error) {
  std::string path = getCompilerLibraryPath(fileName);
  // A path with a slash is never searched for on the loader's path.
  void *handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char *reason = ::dlerror();
    error = "cannot load " + path + ": " + (reason ? reason : "unknown error");
    return nullptr;
  }
  ::dlerror();
  void *address = ::dlsym(handle, entry);
  if (!address) {
    error = path + " has no entry point " + entry;
    return nullptr;
  }
  return address;
}
