//===- BytecodeRecords.h - Dialect bytecode records in memory ---*- C++ -*-===//
//
// Drives a dialect's bytecode interface through an in-memory record stream,
// so that tests can inspect and corrupt records field by field.
//
//===----------------------------------------------------------------------===//

#ifndef ZELK_TEST_UNIT_DIALECTS_BYTECODERECORDS_H
#define ZELK_TEST_UNIT_DIALECTS_BYTECODERECORDS_H

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace zelk_test {
using namespace mlir;

/// One field of a record.
using Field = std::variant<uint64_t, Attribute, Type, llvm::APInt, bool>;

// Collects what a dialect writes as a plain vector, one Field per value in call order, which a
// test can edit before RecordReader plays it back. BytecodeRecordTest connects both ends to the
// interface that a dialect registered. The variant alternative records a field's kind, so reading
// a field as another kind fails. Resource handles, strings and blobs add no field here, and the
// reader fails when asked for one.
class RecordWriter : public DialectBytecodeWriter {
public:
  std::vector<Field> fields;

  void writeAttribute(Attribute attr) override { fields.push_back(attr); }
  void writeOptionalAttribute(Attribute attr) override {
    fields.push_back(attr);
  }
  void writeType(Type type) override { fields.push_back(type); }
  void writeResourceHandle(const AsmDialectResourceHandle &) override {}
  void writeVarInt(uint64_t value) override { fields.push_back(value); }
  // Field has no signed alternative, so the value is kept as its 64-bit pattern: -1 is stored as
  // 18446744073709551615, and readSignedVarInt casts it back to -1.
  void writeSignedVarInt(int64_t value) override {
    fields.push_back(uint64_t(value));
  }
  void writeAPIntWithKnownWidth(const llvm::APInt &value) override {
    fields.push_back(value);
  }
  // Keeps the bits without the semantics, so the field looks the same as one from
  // writeAPIntWithKnownWidth.
  void writeAPFloatWithKnownSemantics(const llvm::APFloat &value) override {
    fields.push_back(value.bitcastToAPInt());
  }
  void writeOwnedString(StringRef) override {}
  void writeOwnedBlob(ArrayRef<char>) override {}
  void writeOwnedBool(bool value) override { fields.push_back(value); }
  int64_t getBytecodeVersion() const override { return 6; }
  FailureOr<const DialectVersion *>
  getDialectVersion(StringRef) const override {
    return failure();
  }
};

class RecordReader : public DialectBytecodeReader {
public:
  RecordReader(MLIRContext *context, std::vector<Field> fields)
      : context(context), fields(std::move(fields)) {}

  InFlightDiagnostic emitError(const Twine &msg = {}) const override {
    return mlir::emitError(UnknownLoc::get(context), msg);
  }
  FailureOr<const DialectVersion *>
  getDialectVersion(StringRef) const override {
    return failure();
  }
  MLIRContext *getContext() const override { return context; }
  uint64_t getBytecodeVersion() const override { return 6; }

  // Takes the next field if it holds exactly a T. At the end of the record, or on a field of
  // another kind, it fails, leaves `value` alone and does not advance, so a removed or retyped
  // field shows up as a read failure.
  template <typename T>
  LogicalResult next(T &value) {
    if (pos >= fields.size() || !std::holds_alternative<T>(fields[pos]))
      return failure();
    value = std::get<T>(fields[pos++]);
    return success();
  }

  // A null attribute is a failure here, although its field has been consumed. Null is accepted by
  // readOptionalAttribute, which matches how writeOptionalAttribute stores an absent attribute.
  LogicalResult readAttribute(Attribute &result) override {
    return failure(failed(next(result)) || !result);
  }
  LogicalResult readOptionalAttribute(Attribute &result) override {
    return next(result);
  }
  LogicalResult readType(Type &result) override { return next(result); }
  LogicalResult readVarInt(uint64_t &result) override { return next(result); }
  LogicalResult readSignedVarInt(int64_t &result) override {
    uint64_t value;
    if (failed(next(value)))
      return failure();
    result = int64_t(value);
    return success();
  }
  FailureOr<llvm::APInt> readAPIntWithKnownWidth(unsigned width) override {
    llvm::APInt value;
    if (failed(next(value)))
      return failure();
    // The caller's width wins over the stored one: an 8-bit 255 reads as 255 at width 16 and as 15
    // at width 4.
    return value.zextOrTrunc(width);
  }
  FailureOr<llvm::APFloat>
  readAPFloatWithKnownSemantics(const llvm::fltSemantics &) override {
    return failure();
  }
  LogicalResult readString(StringRef &) override { return failure(); }
  LogicalResult readBlob(ArrayRef<char> &) override { return failure(); }
  LogicalResult readBool(bool &result) override { return next(result); }
  FailureOr<AsmDialectResourceHandle> readResourceHandle() override {
    return failure();
  }

private:
  MLIRContext *context;
  std::vector<Field> fields;
  size_t pos = 0;
};

/// Reads a type's record each of whose type references is the record
/// again, as in a damaged file whose references form a cycle: every such
/// reference reads the record one level deeper, until the dialect's reader
/// stops it.
class SelfNestedTypeReader : public RecordReader {
public:
  // The base class is initialised first and copies `fields`; only then is the vector moved into
  // `record`. The base consumes its copy field by field, while `record` stays whole for the nested
  // readers.
  SelfNestedTypeReader(MLIRContext *context, std::vector<Field> fields,
                       const BytecodeDialectInterface &iface)
      : RecordReader(context, fields), record(std::move(fields)),
        iface(iface) {}

  // Consumes the type field at this level, so a missing or mistyped field still fails, then
  // discards its value and reads the whole record from the start through a new reader. That reader
  // nests in the same way, so nothing here bounds the depth.
  LogicalResult readType(Type &result) override {
    if (failed(RecordReader::readType(result)))
      return failure();
    SelfNestedTypeReader inner(getContext(), record, iface);
    result = iface.readType(inner);
    return failure(!result);
  }

private:
  std::vector<Field> record;
  const BytecodeDialectInterface &iface;
};

/// The bytecode interface of dialect `DialectT`, with the diagnostics that
/// reading records reports.
template <typename DialectT>
class BytecodeRecordTest : public ::testing::Test {
protected:
  BytecodeRecordTest() {
    context.loadDialect<DialectT>();
    // The dialect must have registered a bytecode interface, because the other methods use `iface`
    // without a null check. The context owns the dialect and with it the interface.
    iface = context.getLoadedDialect<DialectT>()
                ->template getRegisteredInterface<BytecodeDialectInterface>();
  }

  std::vector<Field> write(Attribute attr) {
    RecordWriter writer;
    // A failed write is reported but does not end the function, since gtest's ASSERT macros cannot
    // be used in a function that returns a value.
    EXPECT_TRUE(succeeded(iface->writeAttribute(attr, writer)));
    return writer.fields;
  }
  std::vector<Field> write(Type type) {
    RecordWriter writer;
    EXPECT_TRUE(succeeded(iface->writeType(type, writer)));
    return writer.fields;
  }

  /// Reads an attribute record, collecting the diagnostics it reports.
  Attribute readAttr(std::vector<Field> fields) {
    // Returning success marks a diagnostic as handled, so it goes no further than `messages`. The
    // handler is removed when the method returns.
    ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
      messages.push_back(diag.str());
      return success();
    });
    RecordReader reader(&context, std::move(fields));
    return iface->readAttribute(reader);
  }
  Type readType(std::vector<Field> fields) {
    ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
      messages.push_back(diag.str());
      return success();
    });
    RecordReader reader(&context, std::move(fields));
    return iface->readType(reader);
  }

  /// Reads the record of `type` with each of its type references the
  /// record itself (see SelfNestedTypeReader).
  Type readSelfNested(Type type) {
    ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
      messages.push_back(diag.str());
      return success();
    });
    // The record is written while the handler is active, so diagnostics from writing are collected
    // as well.
    SelfNestedTypeReader reader(&context, write(type), *iface);
    return iface->readType(reader);
  }

  MLIRContext context;
  const BytecodeDialectInterface *iface;
  // Grows across reads and is not cleared between them, so the newest diagnostic is at the back.
  std::vector<std::string> messages;
};

} // namespace zelk_test

#endif // ZELK_TEST_UNIT_DIALECTS_BYTECODERECORDS_H
