//===- CommandRegistry.cpp - Subcommand lookup with suggestions ----------===//

#include "ZADO/support/cli/CommandRegistry.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/raw_ostream.h"

#include <algorithm>

using namespace V;

// Maps names to handlers; an exact match is tried first, and only a miss measures the edit
// distance to every registered name.
void CommandRegistry::add(llvm::StringRef name, CommandHandler handler,
                          llvm::StringRef replacement, bool deprecated) {
  entries.try_emplace(name, CommandEntry{std::move(handler),
                                         replacement.str(), deprecated});
}

/// Levenshtein distance with unit costs and no upper bound.
static unsigned editDistance(llvm::StringRef from, llvm::StringRef to) {
  // One row serves the whole table: after pass i, row[j] is the distance from the first i
  // characters of from to the first j of to.
  llvm::SmallVector<unsigned, 32> row(to.size() + 1);
  for (unsigned j = 0; j <= to.size(); ++j)
    row[j] = j;
  for (unsigned i = 1; i <= from.size(); ++i) {
    // Keeps the previous pass's row[j - 1], which the inner loop has overwritten by the time it is
    // needed.
    unsigned diagonal = row[0];
    row[0] = i;
    for (unsigned j = 1; j <= to.size(); ++j) {
      unsigned above = row[j];
      unsigned replace = diagonal + (from[i - 1] == to[j - 1] ? 0 : 1);
      row[j] = std::min({row[j - 1] + 1, above + 1, replace});
      diagonal = above;
    }
  }
  return row[to.size()];
}

ErrorOr<CommandHandler> CommandRegistry::find(llvm::StringRef name) const {
  auto it = entries.find(name);
  if (it != entries.end()) {
    const CommandEntry &entry = it->second;
    // The replacement is only text for the warning; the handler that runs is the entry's own.
    if (entry.deprecated)
      llvm::errs() << "warning: '" << name << "' is deprecated; use '"
                   << entry.replacement << "' instead\n";
    return CommandHandler(entry.handler);
  }

  std::string message = ("no such command '" + name + "'").str();
  llvm::StringRef closest;
  unsigned closestDistance = ~0u;
  for (const auto &candidate : entries) {
    unsigned distance = editDistance(name, candidate.getKey());
    if (distance < closestDistance) {
      closestDistance = distance;
      closest = candidate.getKey();
    }
  }
  // Only distances up to 2 earn a suggestion: "biuld" for "build" is two substitutions, so it
  // does.
  if (!entries.empty() && closestDistance < 3)
    message += (". Did you mean '" + closest + "'?").str();
  return ErrorOrSuccess(message);
}
