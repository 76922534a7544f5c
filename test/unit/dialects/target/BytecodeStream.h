//===- BytecodeStream.h - A scripted dialect bytecode stream ----*- C++ -*-===//
//
// A dialect bytecode reader and writer over a list of typed items, so tests can
// see the exact codes and fields an encoding writes and feed a reader damaged
// or hostile streams without building whole bytecode files.
//
//===----------------------------------------------------------------------===//

#ifndef ZELK_TEST_UNIT_DIALECTS_TARGET_BYTECODESTREAM_H
#define ZELK_TEST_UNIT_DIALECTS_TARGET_BYTECODESTREAM_H

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/Location.h"

#include <deque>
#include <string>
#include <variant>
#include <vector>

namespace zelk::test {

// Stands in for MLIR's dialect bytecode streams with a plain list of typed items. The writer
// appends one item per recorded field, and the reader takes items from the front, checking that
// the kind matches what the caller asked for. Since both use the same variant, a recorded list can
// be fed straight back to a reader or compared with an expected list. The small wrapper structs
// keep signed integers and flags apart from unsigned ones, so mixing up the field kinds makes a
// read fail instead of converting silently.
struct Signed {
  int64_t value;
  bool operator==(const Signed &other) const { return value == other.value; }
};
struct Flag {
  bool value;
  bool operator==(const Flag &other) const { return value == other.value; }
};
using BytecodeItem = std::variant<uint64_t, Signed, Flag, std::string,
                                  std::vector<char>, mlir::Attribute, mlir::Type>;

/// Reads the items in order; reading an item of another kind, or past the
/// end, fails as a damaged stream would.
class ScriptedReader : public mlir::DialectBytecodeReader {
public:
  // Copies the items into a deque, because reading removes them from the front.
  ScriptedReader(mlir::MLIRContext *context, std::vector<BytecodeItem> items)
      : context(context), items(items.begin(), items.end()) {}

  // A scripted stream has no source position, so errors carry an unknown location and still reach
  // the context's diagnostic handlers.
  mlir::InFlightDiagnostic emitError(const llvm::Twine &msg) const override {
    return mlir::emitError(mlir::UnknownLoc::get(context), msg);
  }
  mlir::FailureOr<const mlir::DialectVersion *>
  getDialectVersion(llvm::StringRef) const override {
    return mlir::failure();
  }
  mlir::MLIRContext *getContext() const override { return context; }
  uint64_t getBytecodeVersion() const override { return 6; }
  llvm::LogicalResult readAttribute(mlir::Attribute &result) override {
    return pop(result);
  }
  // Takes the same kind of item as a required attribute; an absent one is represented by a null
  // attribute in the list, not by a missing item.
  llvm::LogicalResult readOptionalAttribute(mlir::Attribute &result) override {
    return pop(result);
  }
  llvm::LogicalResult readType(mlir::Type &result) override { return pop(result); }
  llvm::LogicalResult readVarInt(uint64_t &result) override { return pop(result); }
  llvm::LogicalResult readSignedVarInt(int64_t &result) override {
    Signed value;
    if (llvm::failed(pop(value)))
      return llvm::failure();
    result = value.value;
    return llvm::success();
  }
  // Flags are one-bit integers in this model. Another width fails before anything is popped, so
  // the item stays in the list.
  mlir::FailureOr<llvm::APInt> readAPIntWithKnownWidth(unsigned width) override {
    Flag flag;
    if (width != 1 || llvm::failed(pop(flag)))
      return mlir::failure();
    return llvm::APInt(1, flag.value);
  }
  mlir::FailureOr<llvm::APFloat>
  readAPFloatWithKnownSemantics(const llvm::fltSemantics &) override {
    return mlir::failure();
  }
  llvm::LogicalResult readString(llvm::StringRef &result) override {
    std::string value;
    if (llvm::failed(pop(value)))
      return llvm::failure();
    // The caller receives a view, so the text must live as long as the reader. Appending to a
    // deque does not move existing elements, which keeps earlier views valid, even those of short
    // strings stored inside the string object.
    strings.push_back(std::move(value));
    result = strings.back();
    return llvm::success();
  }
  llvm::LogicalResult readBlob(llvm::ArrayRef<char> &result) override {
    std::vector<char> value;
    if (llvm::failed(pop(value)))
      return llvm::failure();
    // Kept for the same reason as strings: the returned array points into this storage.
    blobs.push_back(std::move(value));
    result = blobs.back();
    return llvm::success();
  }
  llvm::LogicalResult readBool(bool &result) override {
    Flag flag;
    if (llvm::failed(pop(flag)))
      return llvm::failure();
    result = flag.value;
    return llvm::success();
  }
  mlir::FailureOr<mlir::AsmDialectResourceHandle> readResourceHandle() override {
    return mlir::failure();
  }

  // True once the whole list has been consumed, which lets a test detect trailing fields that a
  // successful read would leave unnoticed.
  bool exhausted() const { return items.empty(); }

private:
  // Succeeds only if the front item holds exactly type T. On a mismatch or an empty list, neither
  // the result nor the list is changed. For example, asking for a string when the front is
  // uint64_t 6 fails and leaves the 6 in place.
  template <typename T> llvm::LogicalResult pop(T &result) {
    if (items.empty() || !std::holds_alternative<T>(items.front()))
      return llvm::failure();
    result = std::get<T>(items.front());
    items.pop_front();
    return llvm::success();
  }

  mlir::MLIRContext *context;
  std::deque<BytecodeItem> items;
  std::deque<std::string> strings;
  std::deque<std::vector<char>> blobs;
};

/// Records every field written, in order.
class RecordingWriter : public mlir::DialectBytecodeWriter {
public:
  void writeAttribute(mlir::Attribute attr) override { items.push_back(attr); }
  void writeOptionalAttribute(mlir::Attribute attr) override { items.push_back(attr); }
  void writeType(mlir::Type type) override { items.push_back(type); }
  void writeResourceHandle(const mlir::AsmDialectResourceHandle &) override {}
  void writeVarInt(uint64_t value) override { items.push_back(value); }
  void writeSignedVarInt(int64_t value) override { items.push_back(Signed{value}); }
  // Records a flag that is true for a nonzero value, the counterpart of the one-bit read above.
  void writeAPIntWithKnownWidth(const llvm::APInt &value) override {
    items.push_back(Flag{value.getBoolValue()});
  }
  void writeAPFloatWithKnownSemantics(const llvm::APFloat &) override {}
  // Copies the characters, so the recorded item does not depend on the caller's buffer.
  void writeOwnedString(llvm::StringRef str) override { items.push_back(str.str()); }
  void writeOwnedBlob(llvm::ArrayRef<char> blob) override {
    items.push_back(std::vector<char>(blob.begin(), blob.end()));
  }
  void writeOwnedBool(bool value) override { items.push_back(Flag{value}); }
  int64_t getBytecodeVersion() const override { return 6; }
  mlir::FailureOr<const mlir::DialectVersion *>
  getDialectVersion(llvm::StringRef) const override {
    return mlir::failure();
  }

  std::vector<BytecodeItem> items;
};

} // namespace zelk::test

#endif // ZELK_TEST_UNIT_DIALECTS_TARGET_BYTECODESTREAM_H
