//===- DialectRecordFuzzer.cpp - One dialect's bytecode records -----------===//
//
// Feeds a dialect's bytecode reader a record stream (see FuzzSupport.h): the
// first byte says whether an attribute or a type record follows. Whatever
// reads must print, and must read again from the record written for it: a
// value that cannot be written and read back is lost data. Values of
// unregistered dialects are MLIR's opaque text, which does not always read
// back (`!s<->` does not): a value that holds one need not round-trip.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Attributes.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Types.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdlib>

using namespace mlir;
using namespace zelk::fuzz;

/// The dialect of this target, defined beside it.
extern const char *const zelkFuzzDialect;

static FuzzContext fuzzContext;

static Attribute readRecord(const BytecodeDialectInterface &dialect,
                            RecordReader &reader, RecordKind kind) {
  if (kind == RecordKind::Attribute)
    return dialect.readAttribute(reader);
  Type type = dialect.readType(reader);
  return type ? TypeAttr::get(type) : Attribute();
}

static bool holdsOpaqueValues(Attribute value) {
  bool found = false;
  AttrTypeWalker walker;
  walker.addWalk([&](Attribute attr) { found |= isa<OpaqueAttr>(attr); });
  walker.addWalk([&](Type type) { found |= isa<OpaqueType>(type); });
  walker.walk(value);
  return found;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  MLIRContext &context = fuzzContext.get();
  const BytecodeDialectInterface *dialect =
      getBytecodeInterface(context, zelkFuzzDialect);
  if (!dialect)
    std::abort();
  auto kind = RecordKind(data[0] & 1);
  RecordReader reader(context, *dialect, llvm::ArrayRef(data + 1, size - 1));
  Attribute value = readRecord(*dialect, reader, kind);
  if (!value)
    return 0;

  std::string printed;
  llvm::raw_string_ostream os(printed);
  value.print(os);

  std::string written;
  if (auto type = dyn_cast<TypeAttr>(value); type && kind == RecordKind::Type)
    written = RecordWriter::writeInput(*dialect, type.getValue());
  else
    written = RecordWriter::writeInput(*dialect, value);
  // A value of another dialect, or one stored as text, has no record.
  if (written.empty() || holdsOpaqueValues(value))
    return 0;
  auto bytes = llvm::arrayRefFromStringRef(written);
  RecordReader again(context, *dialect, bytes.drop_front());
  if (!readRecord(*dialect, again, RecordKind(bytes[0])))
    std::abort();
  return 0;
}
