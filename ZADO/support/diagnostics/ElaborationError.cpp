//===- ElaborationError.cpp - Folding and printing elaboration errors -----===//

#include "ZADO/support/diagnostics/ElaborationError.h"

#include "ZADO/support/diagnostics/CallSiteFrames.h"

#include "mlir/IR/MLIRContext.h"
#include "llvm/ADT/DenseMap.h"

using namespace V;

static ErrorOrSuccess copyMessage(const ErrorOrSuccess &message) {
  switch (message.getState()) {
  case ErrorOrSuccess::Success:
    return ErrorOrSuccess::success();
  case ErrorOrSuccess::StaticError:
    return ErrorOrSuccess::staticError(message.getMessagePointer());
  case ErrorOrSuccess::OwnedError:
    return ErrorOrSuccess(llvm::Twine(message.getMessage()));
  }
  return ErrorOrSuccess::success();
}

/// Copies the notes of \p source into \p target, which has none. Chains of
/// single notes are followed in a loop; only a note with siblings recurses,
/// through the copy constructor.
static void copyNotes(ElaborationError &target, const ElaborationError &source) {
  ElaborationError *into = &target;
  const ElaborationError *from = &source;
  while (from->notes.size() == 1) {
    const ElaborationError &note = from->notes.front();
    into->notes.emplace_back(note.location, copyMessage(note.message));
    into = &into->notes.back();
    from = &note;
  }
  into->notes = from->notes;
}

ElaborationError::ElaborationError(const ElaborationError &other)
    : location(other.location), message(copyMessage(other.message)) {
  copyNotes(*this, other);
}

ElaborationError &ElaborationError::operator=(const ElaborationError &other) {
  if (this != &other) {
    ElaborationError copy(other);
    *this = std::move(copy);
  }
  return *this;
}

ElaborationError::~ElaborationError() {
  // Unlinks a chain of single notes one link at a time: each detached note
  // is destroyed with no notes left, so the chain's length costs no stack.
  while (notes.size() == 1) {
    std::vector<ElaborationError> below = std::move(notes.front().notes);
    notes = std::move(below);
  }
}

//===----------------------------------------------------------------------===//
// Folding repeated errors
//===----------------------------------------------------------------------===//

namespace {
/// Errors are the same when their locations are the same (locations are
/// uniqued) and their texts are equal.
using ErrorKey = std::pair<const void *, llvm::StringRef>;

ErrorKey keyOf(const ElaborationError &error) {
  return {error.location.getAsOpaquePointer(), error.getMessageText()};
}

/// The walk along one chain of single notes.
class ChainFolder {
public:
  /// Folds the chain that starts at note \p index of \p parent. Returns how
  /// many of \p parent's notes the chain occupies afterwards: 2 when its head
  /// was replaced by a recursion summary and the rest.
  size_t run(ElaborationError *parent, size_t index);

private:
  /// Replaces the repeated run by the summary and "remaining errors after:";
  /// returns the latter, and its holder in \p holder.
  ElaborationError *fold(ElaborationError *&holder);
  void reset() {
    path.clear();
    firstSeen.clear();
    start.reset();
  }

  std::vector<ElaborationError *> path;
  llvm::DenseMap<ErrorKey, ElaborationError *> firstSeen;
  std::optional<size_t> start;
  size_t expected = 0;
  size_t detectedAt = 0;
};
} // namespace

/// Folds every note of \p node, each chain with fresh state.
static void foldNotes(ElaborationError &node) {
  for (size_t i = 0; i < node.notes.size();)
    i += ChainFolder().run(&node, i);
}

size_t ChainFolder::run(ElaborationError *initialParent, size_t index) {
  size_t occupied = 1;
  ElaborationError *parent = initialParent;
  ElaborationError *node = &initialParent->notes[index];
  while (true) {
    ErrorKey key = keyOf(*node);
    if (!start) {
      auto [it, inserted] = firstSeen.try_emplace(key, parent);
      if (!inserted) {
        for (size_t j = path.size(); j-- > 0;) {
          if (keyOf(*path[j]) == key) {
            start = j;
            expected = j;
            detectedAt = path.size();
            break;
          }
        }
      }
    }
    path.push_back(node);
    if (start) {
      if (keyOf(*path[expected]) == key) {
        ++expected;
      } else {
        ElaborationError *holder = nullptr;
        node = fold(holder);
        if (holder == initialParent)
          occupied = 2;
        parent = holder;
      }
    }

    if (node->notes.size() == 1) {
      parent = node;
      node = &node->notes.front();
      continue;
    }
    foldNotes(*node);
    return occupied;
  }
}

ElaborationError *ChainFolder::fold(ElaborationError *&holder) {
  size_t s = *start, c = detectedAt, b = expected;
  size_t length = c - s;
  size_t occurrences = (b + c - 2 * s) / length;
  ElaborationError *first = path[s];
  ElaborationError *after = path[s + length * occurrences];
  holder = firstSeen.lookup(keyOf(*first));
  mlir::Location location = first->location;
  if (!holder || first < holder->notes.data() ||
      first >= holder->notes.data() + holder->notes.size()) {
    // Not reachable while the path and the map stay in step; leave the chain
    // as it is rather than guess.
    ElaborationError *current = path.back();
    holder = path.size() > 1 ? path[path.size() - 2] : nullptr;
    reset();
    return current;
  }

  // `after` lies below the end of the first occurrence: take it out before
  // that occurrence is cut.
  ElaborationError rest = std::move(*after);
  ElaborationError *cut = first;
  for (size_t i = 1; i < length; ++i)
    cut = &cut->notes.front();
  cut->notes.clear();

  size_t position = first - holder->notes.data();
  ElaborationError summary(
      location,
      ErrorOrSuccess("error recurses " + llvm::Twine(occurrences) + " times:"),
      std::move(*first));
  ElaborationError remaining(
      location, ErrorOrSuccess::staticError("remaining errors after:"),
      std::move(rest));
  // The summary takes the place of the repeated error; sibling notes stay.
  holder->notes[position] = std::move(summary);
  holder->notes.insert(holder->notes.begin() + position + 1,
                       std::move(remaining));
  reset();
  return &holder->notes[position + 1];
}

void V::foldRecursiveErrors(ElaborationError &root) { foldNotes(root); }

//===----------------------------------------------------------------------===//
// Emitting frames
//===----------------------------------------------------------------------===//

/// Calls \p frame for every call site of \p node's location, outermost
/// first, with the headline, then for the location itself with its message.
static void emitLocationFrames(const ElaborationError &node,
                               CallSiteFrameFn frame,
                               CallSiteFrameContext &context,
                               llvm::StringRef headline) {
  std::vector<mlir::Location> frames{node.location};
  mlir::Location current = node.location;
  while (true) {
    auto [callSite, found] = findCallSiteLoc(current);
    if (!found)
      break;
    auto site = llvm::cast<mlir::CallSiteLoc>(callSite);
    frames.push_back(site.getCaller());
    current = site.getCallee();
  }
  for (mlir::Location location : llvm::drop_begin(frames))
    frame(context, location, headline);
  frame(context, frames.front(), node.getMessageText());
}

static void emitNoteTree(const ElaborationError &node,
                         CallSiteFrameContext &context,
                         llvm::StringRef headline) {
  // A chain of single notes is walked in a loop; siblings recurse.
  const ElaborationError *current = &node;
  while (current->notes.size() == 1) {
    current = &current->notes.front();
    emitLocationFrames(*current, emitNoteFrame, context, headline);
  }
  for (const ElaborationError &note : current->notes) {
    emitLocationFrames(note, emitNoteFrame, context, headline);
    emitNoteTree(note, context, headline);
  }
}

mlir::InFlightDiagnostic V::emitElaborationError(
    ElaborationError &error,
    llvm::function_ref<mlir::InFlightDiagnostic(mlir::Location)> emit,
    llvm::StringRef headline, bool includePrelude,
    std::optional<uint64_t> metadata) {
  foldRecursiveErrors(error);

  CallSiteFrameContext context;
  context.includePrelude = includePrelude;
  context.emit = emit;
  emitLocationFrames(error, emitRootFrame, context, headline);
  if (metadata && context.diagnostic)
    if (mlir::Diagnostic *diagnostic =
            context.diagnostic->getUnderlyingDiagnostic())
      diagnostic->getMetadata().push_back(mlir::DiagnosticArgument(*metadata));
  emitNoteTree(error, context, headline);

  if (!context.diagnostic) {
    context.diagnostic.emplace(
        emit(mlir::UnknownLoc::get(error.location.getContext())));
    *context.diagnostic
        << "error happened but nothing is emitted with the diagnostics, "
           "please use -elaboration-error-include-prelude to include prelude "
           "errors";
  }
  return std::move(*context.diagnostic);
}
