//===- FuzzSupport.h - What the fuzz targets and their seeds share -*- C++ -*-===//
//
// The fuzz targets read outside data the way the compiler does: MLIR text and
// the bytecode records of each dialect, with every dialect of the compiler
// loaded.
//
// MLIR's own bytecode reader crashes or loops on some damaged files, so the
// record targets do not go through it: a record stream of their own (below)
// hands a dialect's bytecode interface the same primitive reads as MLIR's
// reader does, with references to other attributes and types written inline.
// That reaches every check of our readers without depending on MLIR's.
//
//===----------------------------------------------------------------------===//

#ifndef ZELK_TEST_FUZZ_FUZZSUPPORT_H
#define ZELK_TEST_FUZZ_FUZZSUPPORT_H

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "mlir/IR/MLIRContext.h"

#include <memory>
#include <string>
#include <vector>

namespace zelk::fuzz {

/// A context with every dialect of the compiler loaded, unregistered
/// dialects allowed and diagnostics dropped (unless ZELK_FUZZ_DIAGNOSTICS is
/// set). The context is made anew every
/// few hundred uses, so that values uniqued by earlier inputs do not pile up
/// over millions of them.
class FuzzContext {
public:
  mlir::MLIRContext &get();

private:
  std::unique_ptr<mlir::MLIRContext> context;
  unsigned uses = 0;
};

/// Whether \p text holds a form that crashes MLIR 22's own text parser (also
/// in mlir-opt), which the text targets leave out so that they go on
/// fuzzing our readers: a dense array of `index` elements (`array<index>`).
bool crashesMLIRParser(llvm::StringRef text);

/// The bytecode interface of the dialect named \p name, loaded into
/// \p context; null when the dialect has none.
const mlir::BytecodeDialectInterface *
getBytecodeInterface(mlir::MLIRContext &context, llvm::StringRef name);

/// How a reference is written in a record stream: a record of the fuzzed
/// dialect, nested; the printed form; an earlier reference again; nothing
/// (optional references only).
enum class ReferenceTag : uint8_t { Record = 0, Text = 1, Earlier = 2, Absent = 3 };

/// What the first byte of an input says it holds: an attribute or a type
/// record of the fuzzed dialect.
enum class RecordKind : uint8_t { Attribute = 0, Type = 1 };

/// Reads a record stream: varints as LEB128, signed varints zigzag-coded,
/// integers and floats as MLIR's reader reads them, strings and blobs with
/// their length first, references as a tag and their content.
class RecordReader : public mlir::DialectBytecodeReader {
public:
  RecordReader(mlir::MLIRContext &context,
               const mlir::BytecodeDialectInterface &dialect,
               llvm::ArrayRef<uint8_t> data)
      : context(context), dialect(dialect), data(data) {}

  mlir::InFlightDiagnostic emitError(const llvm::Twine &msg = {}) const override;
  mlir::FailureOr<const mlir::DialectVersion *>
  getDialectVersion(llvm::StringRef) const override {
    return mlir::failure();
  }
  mlir::MLIRContext *getContext() const override { return &context; }
  uint64_t getBytecodeVersion() const override { return 6; }

  llvm::LogicalResult readAttribute(mlir::Attribute &result) override;
  llvm::LogicalResult readOptionalAttribute(mlir::Attribute &result) override;
  llvm::LogicalResult readType(mlir::Type &result) override;
  llvm::LogicalResult readVarInt(uint64_t &result) override;
  llvm::LogicalResult readSignedVarInt(int64_t &result) override;
  mlir::FailureOr<llvm::APInt> readAPIntWithKnownWidth(unsigned width) override;
  mlir::FailureOr<llvm::APFloat>
  readAPFloatWithKnownSemantics(const llvm::fltSemantics &semantics) override;
  llvm::LogicalResult readString(llvm::StringRef &result) override;
  llvm::LogicalResult readBlob(llvm::ArrayRef<char> &result) override;
  llvm::LogicalResult readBool(bool &result) override;
  mlir::FailureOr<mlir::AsmDialectResourceHandle> readResourceHandle() override {
    return mlir::failure();
  }

  llvm::LogicalResult readByte(uint8_t &result);

private:
  template <typename T>
  llvm::LogicalResult readReference(T &result, bool optional);

  mlir::MLIRContext &context;
  const mlir::BytecodeDialectInterface &dialect;
  llvm::ArrayRef<uint8_t> data;
  std::vector<mlir::Attribute> attributes;
  std::vector<mlir::Type> types;
};

/// Writes the record stream that RecordReader reads; references into
/// \p dialect become nested records, all others their printed form.
class RecordWriter : public mlir::DialectBytecodeWriter {
public:
  RecordWriter(const mlir::BytecodeDialectInterface &dialect) : dialect(dialect) {}

  void writeAttribute(mlir::Attribute attr) override;
  void writeOptionalAttribute(mlir::Attribute attr) override;
  void writeType(mlir::Type type) override;
  void writeResourceHandle(const mlir::AsmDialectResourceHandle &) override {}
  void writeVarInt(uint64_t value) override;
  void writeSignedVarInt(int64_t value) override;
  void writeAPIntWithKnownWidth(const llvm::APInt &value) override;
  void writeAPFloatWithKnownSemantics(const llvm::APFloat &value) override;
  void writeOwnedString(llvm::StringRef str) override;
  void writeOwnedBlob(llvm::ArrayRef<char> blob) override;
  void writeOwnedBool(bool value) override { bytes.push_back(value); }
  int64_t getBytecodeVersion() const override { return 6; }
  mlir::FailureOr<const mlir::DialectVersion *>
  getDialectVersion(llvm::StringRef) const override {
    return mlir::failure();
  }

  /// One whole input of a record target: the kind byte and the record, or
  /// nothing when the dialect writes no record for the value.
  static std::string writeInput(const mlir::BytecodeDialectInterface &dialect,
                                mlir::Attribute attr);
  static std::string writeInput(const mlir::BytecodeDialectInterface &dialect,
                                mlir::Type type);

  std::string bytes;

private:
  template <typename T> void writeReference(T value);

  const mlir::BytecodeDialectInterface &dialect;
};

} // namespace zelk::fuzz

#endif // ZELK_TEST_FUZZ_FUZZSUPPORT_H
