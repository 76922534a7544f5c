//===- EmissionOptions.cpp - LLVM options of one device compilation -------===//
//
// A kernel request may set LLVM command-line options ("option=value") for
// its device compilation, for example the denormal mode of 32-bit floats.
// The options are process-wide, so a guard applies them under one lock and
// resets them on every exit: two device compilations never run with each
// other's options, and a failed one leaves nothing behind. Each single write
// also holds LLVM's option lock, so that a pass reading an option meanwhile
// never sees it half written.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/object/Offload.h"

#include "ZADO/codegen/pipeline/LLVMOptionLock.h"

#include "llvm/ADT/StringSet.h"
#include "llvm/Support/CommandLine.h"

using namespace V;
using namespace V::ZADO;

/// Options whose value is taken as written even when it is neither a
/// boolean nor an integer.
static bool takesFreeText(llvm::StringRef name) {
  static const llvm::StringSet<> names = {"denormal-fp-math-f32"};
  return names.contains(name);
}

ErrorOrSuccess V::ZADO::parseEmissionOptions(
    CommandLineOptionRegistry &registry, llvm::StringRef option,
    bool reset) {
  size_t equals = option.find('=');
  if (equals == llvm::StringRef::npos)
    return ErrorOrSuccess::staticError(
        "emission option must be of the form `option=value`");
  llvm::StringRef name = option.take_front(equals);
  llvm::StringRef value = option.drop_front(equals + 1);

  std::string delivered;
  if (value.equals_insensitive("true") || value.equals_insensitive("false"))
    delivered = value.lower();
  else if (llvm::all_of(value, [](char c) { return c >= '0' && c <= '9'; }))
    delivered = value.str();
  else if (takesFreeText(name))
    delivered = value.str();
  else
    return ErrorOrSuccess("invalid emission option \"" + option +
                          "\" (only boolean and integer values are currently "
                          "supported)");

  auto found = registry.find(name);
  if (found == registry.end())
    return ErrorOrSuccess("emission option \"" + name + "\" is not found");
  llvm::cl::Option *target = found->second;
  // Passes of other compilations read these options (the denormal mode)
  // under the shared side of the same lock.
  std::unique_lock<std::shared_mutex> write(getLLVMOptionMutex());
  if (reset) {
    target->reset();
    return ErrorOrSuccess::success();
  }
  // The option's own parser decides what the value means; a value it
  // rejects leaves the option as it was.
  (void)target->addOccurrence(0, name, delivered);
  return ErrorOrSuccess::success();
}

static std::mutex &getEmissionOptionsMutex() {
  static std::mutex mutex;
  return mutex;
}

ScopedEmissionOptions::ScopedEmissionOptions() : lock(getEmissionOptionsMutex()) {}

ScopedEmissionOptions::~ScopedEmissionOptions() {
  CommandLineOptionRegistry &registry = llvm::cl::getRegisteredOptions();
  for (const std::string &option : applied)
    (void)parseEmissionOptions(registry, option, /*reset=*/true);
}

ErrorOrSuccess ScopedEmissionOptions::apply(llvm::StringRef options) {
  CommandLineOptionRegistry &registry = llvm::cl::getRegisteredOptions();
  llvm::SmallVector<llvm::StringRef> pieces;
  options.split(pieces, ',', /*MaxSplit=*/-1, /*KeepEmpty=*/false);
  for (llvm::StringRef piece : pieces) {
    ErrorOrSuccess result = parseEmissionOptions(registry, piece, /*reset=*/false);
    if (result.isError())
      return std::move(result);
    applied.push_back(piece.str());
  }
  return ErrorOrSuccess::success();
}
