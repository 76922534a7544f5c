//===- AttributeVisits.cpp - An operation's attributes, unsorted ----------===//

#include "ZADO/support/ir/AttributeVisits.h"

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "mlir/Bytecode/BytecodeOpInterface.h"
#include "mlir/Bytecode/Encoding.h"

using namespace V;

namespace {
using BytecodeConcept =
    mlir::detail::BytecodeOpInterfaceInterfaceTraits::Concept;

/// Takes the inherent attributes of an operation as the writer of its
/// properties' bytecode meets them. The writer that ODS generates writes
/// each attribute an operation keeps in its properties with one
/// writeAttribute or writeOptionalAttribute of that very attribute, and
/// writes what is no attribute otherwise: the attributes come without a
/// lookup by name, which compares the name with each of the operation's
/// attribute names in turn (about 27 for a lit.fn).
class PropertyAttributeWriter final : public mlir::DialectBytecodeWriter {
public:
  explicit PropertyAttributeWriter(
      llvm::SmallVectorImpl<mlir::Attribute> &values)
      : values(values) {}

  void writeAttribute(mlir::Attribute attr) override {
    values.push_back(attr);
  }
  void writeOptionalAttribute(mlir::Attribute attr) override {
    values.push_back(attr);
  }
  // What a property that is no attribute writes.
  void writeType(mlir::Type) override {}
  void writeResourceHandle(const mlir::AsmDialectResourceHandle &) override {}
  void writeVarInt(uint64_t) override {}
  void writeSignedVarInt(int64_t) override {}
  void writeAPIntWithKnownWidth(const llvm::APInt &) override {}
  void writeAPFloatWithKnownSemantics(const llvm::APFloat &) override {}
  void writeOwnedString(llvm::StringRef) override {}
  void writeOwnedBlob(llvm::ArrayRef<char>) override {}
  void writeOwnedBool(bool) override {}
  int64_t getBytecodeVersion() const override {
    return mlir::bytecode::kVersion;
  }
  llvm::FailureOr<const mlir::DialectVersion *>
  getDialectVersion(llvm::StringRef) const override {
    askedForVersion = true;
    return mlir::failure();
  }

  mutable bool askedForVersion = false;

private:
  llvm::SmallVectorImpl<mlir::Attribute> &values;
};
} // namespace

/// Both callers have returned already for an operation without properties.
static bool readThroughWriter(mlir::Operation *op, const void *bytecode,
                              llvm::SmallVectorImpl<mlir::Attribute> &values) {
  values.clear();
  mlir::OperationName name = op->getName();
  if (!name.isRegistered() || !bytecode)
    return false;
  PropertyAttributeWriter writer(values);
  mlir::BytecodeOpInterface(
      op, static_cast<BytecodeConcept *>(const_cast<void *>(bytecode)))
      .writeProperties(writer);
  return !writer.askedForVersion &&
         values.size() == name.getAttributeNames().size();
}

static constexpr size_t kFewestNamesForWriter = 8;

static const void *getBytecodeModel(mlir::OperationName name) {
  return name.getInterface<mlir::BytecodeOpInterface>();
}

bool V::readInherentAttributes(mlir::Operation *op,
                               llvm::SmallVectorImpl<mlir::Attribute> &values) {
  if (op->getPropertiesStorageSize() == 0) {
    values.clear();
    return true;
  }
  // Without a table of the kinds' models, the interface is looked up in the
  // kind's list for each operation: with few names, asking for each by name
  // is cheaper than that and a pass through the writer (about 110
  // instructions for an operation).
  mlir::OperationName name = op->getName();
  if (name.getAttributeNames().size() < kFewestNamesForWriter)
    return false;
  return readThroughWriter(op, getBytecodeModel(name), values);
}

bool InherentAttributeReader::read(
    mlir::Operation *op, llvm::SmallVectorImpl<mlir::Attribute> &values) {
  if (op->getPropertiesStorageSize() == 0) {
    values.clear();
    return true;
  }
  mlir::OperationName name = op->getName();
  const void *bytecode =
      bytecodeModels.get(name, [&] { return getBytecodeModel(name); });
  return readThroughWriter(op, bytecode, values);
}
