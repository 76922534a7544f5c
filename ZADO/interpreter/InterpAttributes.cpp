//===- InterpAttributes.cpp - Attributes of the interp dialect ------------===//
//
// Storage of memory handles, the textual syntax of the attributes whose body
// is written by hand, and the two invariants checked when a snapshot is read
// from text. Snapshots produced by the interpreter or read from bytecode are
// trusted and never verified.
//
//===----------------------------------------------------------------------===//

#include "ZADO/interpreter/InterpDialect.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/TypeSwitch.h"
#include "llvm/ADT/bit.h"

#include <algorithm>
#include <cstring>

using namespace mlir;
using namespace V;

#define GET_ATTRDEF_CLASSES
#include "ZADO/interpreter/InterpAttributes.cpp.inc"

// The list section of the generated file expands to the class names passed as template arguments.
// The class definitions must come earlier in this same file, because addAttributes instantiates
// code that needs the complete storage classes.
void InterpreterDialect::registerAttributes() {
  addAttributes<
#define GET_ATTRDEF_LIST
#include "ZADO/interpreter/InterpAttributes.cpp.inc"
      >();
}

//===----------------------------------------------------------------------===//
// Memory kinds and handle storage
//===----------------------------------------------------------------------===//

StringRef V::stringifyMemoryKind(MemoryKind kind) {
  // There is no default case, so a compiler can warn when a new enumerator is left out. The return
  // after the switch covers a value outside the enumeration. These words are the textual syntax,
  // so a change here needs the same change in symbolizeMemoryKind.
  switch (kind) {
  case MemoryKind::heap:
    return "heap";
  case MemoryKind::stack:
    return "stack";
  case MemoryKind::const_global:
    return "const_global";
  case MemoryKind::persistent:
    return "persistent";
  }
  return "heap";
}

// Inverse of stringifyMemoryKind for the four kinds. "heap" has no test of its own: it takes the
// final return, as does a word that matches none of the three tests, and no diagnostic is raised
// here.
MemoryKind V::symbolizeMemoryKind(StringRef keyword) {
  if (keyword == "stack")
    return MemoryKind::stack;
  if (keyword == "const_global")
    return MemoryKind::const_global;
  if (keyword == "persistent")
    return MemoryKind::persistent;
  return MemoryKind::heap;
}

// Copies the handle by value, then moves its contents into memory owned by the allocator, so the
// result does not depend on how long the caller's buffer lives. The alignment and isString fields
// are carried over unchanged.
MemoryHandle
V::detail::copyMemoryHandle(StorageUniquer::StorageAllocator &allocator,
                            const MemoryHandle &handle) {
  MemoryHandle copy = handle;
  // With nothing to copy, the view is reset so that the stored handle keeps no pointer into the
  // caller's buffer, and no allocation is made.
  if (handle.bytes.empty()) {
    copy.bytes = {};
    return copy;
  }
  // The allocator needs a power of two, so the requested alignment is rounded down and then
  // capped: 24 gives 16, and 0 is first raised to 1. This affects just the placement of the stored
  // bytes; copy.alignment still holds the requested value, such as 24.
  uint64_t alignment = std::min<uint64_t>(
      llvm::bit_floor(std::max<uint64_t>(handle.alignment, 1)),
      kMaxMemoryHandleStorageAlignment);
  char *bytes = static_cast<char *>(
      allocator.allocate(handle.bytes.size(), alignment));
  std::memcpy(bytes, handle.bytes.data(), handle.bytes.size());
  copy.bytes = ArrayRef<char>(bytes, handle.bytes.size());
  return copy;
}

//===----------------------------------------------------------------------===//
// Memory handle
//===----------------------------------------------------------------------===//

MemoryHandleAttr MemoryHandleAttr::get(MLIRContext *context, StringRef text) {
  // Text gets an alignment of 16 and is marked as a string, which selects the quoted form in
  // print. The size is that of the text itself, so no terminating zero is added.
  return get(context, MemoryHandle{16, ArrayRef<char>(text.data(), text.size()),
                                   /*isString=*/true});
}

/// Reads the hexadecimal form "0x..." of a handle's contents; an odd number of
/// digits gives a first byte made of the first digit alone.
static bool decodeHexBlob(StringRef text, std::string &bytes) {
  if (!text.consume_front("0x"))
    return false;
  // All digits are checked before any is decoded, so the code below can use hexDigitValue without
  // testing its result. A bare "0x" passes and leaves bytes empty, which is how print writes an
  // empty non-string handle.
  if (!llvm::all_of(text, llvm::isHexDigit))
    return false;
  // For "0xABC" this stores 0x0A and leaves "BC", which the loop turns into 0xBC. Afterwards the
  // length is even, so reading text[i + 1] stays in range.
  if (text.size() % 2) {
    bytes.push_back(char(llvm::hexDigitValue(text.front())));
    text = text.drop_front();
  }
  for (size_t i = 0; i < text.size(); i += 2)
    bytes.push_back(char(llvm::hexDigitValue(text[i]) * 16 +
                         llvm::hexDigitValue(text[i + 1])));
  return true;
}

// Reads the form that print writes: <16, "hi" string> for text, or <16, "0x6869"> for the same two
// bytes as plain data.
Attribute MemoryHandleAttr::parse(AsmParser &parser, Type) {
  uint64_t alignment;
  if (parser.parseLess())
    return {};
  // Taken before the number is consumed, so that the error about a zero alignment points at the
  // number and not at what follows it.
  SMLoc alignmentLoc = parser.getCurrentLocation();
  if (parser.parseInteger(alignment) || parser.parseComma())
    return {};
  // An alignment of 0 has no power of two below it; the interpreter rounds
  // addresses up to the alignment and would divide by it.
  if (alignment == 0) {
    parser.emitError(alignmentLoc, "memory handle alignment must be at least 1");
    return {};
  }
  SMLoc contentsLoc = parser.getCurrentLocation();
  std::string literal;
  if (parser.parseString(&literal))
    return {};
  // The optional keyword decides how the literal is read. With it, the characters are the
  // contents, even if they begin with "0x"; without it, the literal must be a hexadecimal blob.
  bool isString = succeeded(parser.parseOptionalKeyword("string"));
  std::string bytes;
  if (isString) {
    bytes = std::move(literal);
  } else if (!decodeHexBlob(literal, bytes)) {
    parser.emitError(contentsLoc, "expected a hex string blob");
    return {};
  }
  if (parser.parseGreater())
    return {};
  // The handle passed here views the local buffer, which is gone once this function returns. The
  // attribute must therefore hold its own copy of the bytes.
  return get(parser.getContext(),
             MemoryHandle{alignment, ArrayRef<char>(bytes.data(), bytes.size()),
                          isString});
}

void MemoryHandleAttr::print(AsmPrinter &printer) const {
  const MemoryHandle &memory = getMemory();
  raw_ostream &os = printer.getStream();
  os << '<' << memory.alignment << ", \"";
  if (memory.isString) {
    for (char c : memory.bytes) {
      // The conversion to unsigned matters where char is signed: 0xE9 would otherwise be negative,
      // and both the range tests and the shift would go wrong. A newline is written as \0A, a
      // quote as \22 and 0xE9 as \E9, escapes that the MLIR lexer turns back into single bytes.
      unsigned char byte = c;
      if (byte == '\\')
        os << "\\\\";
      else if (byte < 0x20 || byte > 0x7E || byte == '"')
        os << '\\' << llvm::hexdigit(byte >> 4) << llvm::hexdigit(byte & 0xF);
      else
        os << c;
    }
  } else {
    os << "0x";
    for (char c : memory.bytes) {
      unsigned char byte = c;
      // Two digits are written for every byte, including leading zeros, so the output has an even
      // digit count and byte 0x05 becomes "05".
      os << llvm::hexdigit(byte >> 4) << llvm::hexdigit(byte & 0xF);
    }
  }
  os << '"';
  if (memory.isString)
    os << " string";
  os << '>';
}

//===----------------------------------------------------------------------===//
// Memory blob
//===----------------------------------------------------------------------===//

bool MemoryBlobAttr::isGlobal() const {
  // A const_global blob counts as global in any address space, while a persistent one does so only
  // in a non-zero space. Heap and stack blobs never do.
  return getKind() == MemoryKind::const_global ||
         (getKind() == MemoryKind::persistent && getAddressSpace() != 0);
}

// Reads (handle, kind, [pointer regions], [symbol offsets]) with an optional address space at the
// end. Both lists must be present, though either may be empty.
Attribute MemoryBlobAttr::parse(AsmParser &parser, Type) {
  MemoryHandleAttr memory;
  StringRef keyword;
  if (parser.parseLParen() || parser.parseAttribute(memory) ||
      parser.parseComma() || parser.parseKeyword(&keyword) ||
      parser.parseComma())
    return {};

  // A region (8, 1, 0) describes a pointer at offset 8 of this blob that refers to blob 1 at
  // offset 0. The index can't be checked here, since a blob does not know its neighbours;
  // MemorySpaceAttr::verify does that once the whole list is known.
  SmallVector<PointerRegion> pointers;
  if (parser.parseCommaSeparatedList(AsmParser::Delimiter::Square, [&] {
        PointerRegion region;
        if (parser.parseLParen() || parser.parseInteger(region.offset) ||
            parser.parseComma() || parser.parseInteger(region.blobIndex) ||
            parser.parseComma() || parser.parseInteger(region.targetOffset) ||
            parser.parseRParen())
          return failure();
        pointers.push_back(region);
        return success();
      }))
    return {};

  SmallVector<int64_t> symbolOffsets;
  if (parser.parseComma() ||
      parser.parseCommaSeparatedList(AsmParser::Delimiter::Square, [&] {
        int64_t offset;
        if (parser.parseInteger(offset))
          return failure();
        symbolOffsets.push_back(offset);
        return success();
      }))
    return {};

  // Zero stands for an omitted address space, matching print, which leaves it out when it is zero.
  // After a comma the number is required.
  uint32_t addressSpace = 0;
  if (succeeded(parser.parseOptionalComma()) &&
      parser.parseInteger(addressSpace))
    return {};
  if (parser.parseRParen())
    return {};
  return get(parser.getContext(), memory, symbolizeMemoryKind(keyword),
             pointers, symbolOffsets, addressSpace);
}

void MemoryBlobAttr::print(AsmPrinter &printer) const {
  printer << '(';
  printer.printAttribute(getMemory());
  printer << ", " << stringifyMemoryKind(getKind()) << ", [";
  llvm::interleaveComma(getPointers(), printer, [&](const PointerRegion &r) {
    printer << '(' << r.offset << ", " << r.blobIndex << ", " << r.targetOffset
            << ')';
  });
  printer << "], [";
  llvm::interleaveComma(getSymbolOffsets(), printer);
  printer << ']';
  if (getAddressSpace() != 0)
    printer << ", " << getAddressSpace();
  printer << ')';
}

//===----------------------------------------------------------------------===//
// Memory space
//===----------------------------------------------------------------------===//

LogicalResult
MemorySpaceAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                        ArrayRef<MemoryBlobAttr> value) {
  // Kept signed so that it compares directly with the signed blobIndex. With two blobs, indices 0
  // and 1 pass while -1 and 2 fail; a blob may refer to itself or to a later one. Offsets are not
  // compared with blob sizes.
  int64_t numBlobs = value.size();
  for (auto [position, blob] : llvm::enumerate(value)) {
    if (blob.getKind() == MemoryKind::const_global) {
      if (!blob.getPointers().empty())
        return emitError() << "const_global blob #" << uint64_t(position)
                           << " cannot have pointer regions";
      continue;
    }
    for (const PointerRegion &region : blob.getPointers())
      if (region.blobIndex < 0 || region.blobIndex >= numBlobs)
        return emitError() << "blob #" << uint64_t(position)
                           << " pointer at offset " << region.offset
                           << " has an out-of-bounds blob index: "
                           << region.blobIndex;
  }
  return success();
}

Attribute MemorySpaceAttr::parse(AsmParser &parser, Type) {
  SMLoc bodyLoc = parser.getCurrentLocation();
  SmallVector<MemoryBlobAttr> blobs;
  if (parser.parseCommaSeparatedList(AsmParser::Delimiter::Square, [&] {
        MemoryBlobAttr blob;
        if (parser.parseCustomAttributeWithFallback(blob))
          return failure();
        blobs.push_back(blob);
        return success();
      })) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse MemorySpaceAttr parameter 'value' which "
                     "is to be a `::llvm::ArrayRef<MemoryBlobAttr>`");
    return {};
  }
  // The check runs on the complete list and before the attribute is built, so a bad index gives a
  // diagnostic at the opening of the list and a null result.
  if (failed(verify([&] { return parser.emitError(bodyLoc); }, blobs)))
    return {};
  return get(parser.getContext(), blobs);
}

void MemorySpaceAttr::print(AsmPrinter &printer) const {
  printer << '[';
  llvm::interleaveComma(getValue(), printer, [&](MemoryBlobAttr blob) {
    // Printed without the dialect prefix, which parseCustomAttributeWithFallback in parse accepts.
    // The two calls have to stay paired.
    printer.printStrippedAttrOrType(blob);
  });
  printer << ']';
}

//===----------------------------------------------------------------------===//
// Symbol array
//===----------------------------------------------------------------------===//

Attribute SymbolArrayAttr::parse(AsmParser &parser, Type) {
  SmallVector<TypedAttr> values;
  if (parser.parseCommaSeparatedList(AsmParser::Delimiter::Square, [&] {
        TypedAttr value;
        // Elements use the full attribute syntax, unlike the blobs of a memory space, because they
        // may be of different attribute classes. One that is not a TypedAttr is rejected by this
        // call.
        if (parser.parseAttribute(value))
          return failure();
        values.push_back(value);
        return success();
      })) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse SymbolArrayAttr parameter 'value' which "
                     "is to be a `::llvm::ArrayRef<TypedAttr>`");
    return {};
  }
  return get(parser.getContext(), values);
}

void SymbolArrayAttr::print(AsmPrinter &printer) const {
  printer << '[';
  llvm::interleaveComma(getValue(), printer,
                        [&](TypedAttr value) { printer.printAttribute(value); });
  printer << ']';
}

//===----------------------------------------------------------------------===//
// Memory reference
//===----------------------------------------------------------------------===//

LogicalResult MemRefAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                                 MemoryModelAttr model, int64_t index,
                                 int64_t offset, Type type) {
  // The index selects a blob in the model's memory, so an empty memory admits no index at all. The
  // offset and the type take no part in the check.
  int64_t numBlobs = model.getMemory().getValue().size();
  if (index < 0 || index >= numBlobs)
    return emitError() << "memref blob index " << index << " is out-of-bounds";
  return success();
}

Attribute MemRefAttr::parse(AsmParser &parser, Type type) {
  SMLoc bodyLoc = parser.getCurrentLocation();
  // Adds which parameter was being read. Missing punctuation does not go through here, as the
  // parser reports that itself.
  auto fail = [&](StringRef message) -> Attribute {
    parser.emitError(parser.getCurrentLocation(), message);
    return {};
  };
  MemoryModelAttr model;
  int64_t index, offset;
  if (parser.parseLess())
    return {};
  if (parser.parseCustomAttributeWithFallback(model))
    return fail("failed to parse MemRefAttr parameter 'model' which is to be a "
                "`MemoryModelAttr`");
  if (parser.parseComma())
    return {};
  if (parser.parseInteger(index))
    return fail("failed to parse MemRefAttr parameter 'index' which is to be a "
                "`int64_t`");
  if (parser.parseComma())
    return {};
  if (parser.parseInteger(offset))
    return fail("failed to parse MemRefAttr parameter 'offset' which is to be "
                "a `int64_t`");
  if (parser.parseGreater())
    return {};
  // A null type means that the text gave none; NoneType takes its place, so the attribute is built
  // with a non-null type.
  if (!type)
    type = NoneType::get(parser.getContext());
  if (failed(verify([&] { return parser.emitError(bodyLoc); }, model, index,
                    offset, type)))
    return {};
  return get(parser.getContext(), model, index, offset, type);
}

// The type is not part of this body, just as parse receives it as an argument and does not read it
// between the angle brackets.
void MemRefAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printer.printStrippedAttrOrType(getModel());
  printer << ", " << getIndex() << ", " << getOffset() << '>';
}

//===----------------------------------------------------------------------===//
// Uninitialised memory
//===----------------------------------------------------------------------===//

Attribute UninitMemAttr::parse(AsmParser &parser, Type type) {
  // There is no body to read, so the type is the attribute's whole content, with NoneType standing
  // in when none was given. The empty print below is the counterpart.
  if (!type)
    type = NoneType::get(parser.getContext());
  return get(parser.getContext(), type);
}

void UninitMemAttr::print(AsmPrinter &printer) const {}
