//===- CacheKey.cpp - Keys of the compilation cache -----------------------===//
//
// The key of the main pipeline's step has to tell apart any two input
// modules, but nobody reads it back. Writing the module as bytecode for it
// numbers every value, attribute and type, sorts them into sections and runs
// the dialects' encoders twice; the digest here walks the module once and
// stands for each attribute and type by the digest of its own encoding (the
// dialects' bytecode encoders, so it tells apart what bytecode tells apart),
// made once per attribute.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/cache/CacheKey.h"
#include "ZADO/support/ir/KindSlots.h"

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "mlir/Bytecode/BytecodeOpInterface.h"
#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/Bytecode/Encoding.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Operation.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/Endian.h"

#include <array>
#include <utility>
#include <vector>

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

using namespace V;

std::string V::computeCacheKey(const RCRef<Buffer> &material) {
  return computeCacheKey(material->getBytes());
}

llvm::LogicalResult V::writeModuleBytecode(mlir::Operation *op,
                                           llvm::raw_ostream &out) {
  mlir::BytecodeWriterConfig config("MLIR23.0.0git");
  return mlir::writeBytecodeToFile(op, out, config);
}

namespace {
struct Digest {
  uint64_t low = 0, high = 0;
};

/// Opens the interface's own lookup, which also asks the operation's
/// dialect, as a cast does.
struct EncoderLookup : mlir::BytecodeOpInterface {
  using mlir::BytecodeOpInterface::getInterfaceFor;
};

/// The stream of one operation's digest. Every record starts with a tag
/// byte, and every string with its length, so that the bytes say where each
/// part ends: two streams are equal only when the operations are.
class ModuleKeyWriter final : public mlir::DialectBytecodeWriter {
public:
  ModuleKeyWriter() {
    out = &stream;
    // Room for a small program's module (hello's holds about 3,600
    // attributes and types and 500 values) without growing. Every page of
    // the tables is touched as they are cleared, and a table sized for the
    // largest modules cost a small one more page faults than its walk.
    memoIndices.reserve(4096);
    memos.reserve(4096);
    valueIDs.reserve(4096);
  }
  /// Set when something was met that the digest cannot stand for.
  bool unsupported = false;

  void writeOperation(mlir::Operation *op);
  /// For each value of more than one use, its uses in the order of its use
  /// list, as their places in the walk.
  void writeUseListOrders();
  /// The digest of all written.
  Digest finish();

  //===--------------------------------------------------------------------===//
  // The dialects' encoders write through these.
  //===--------------------------------------------------------------------===//

  void writeAttribute(mlir::Attribute attr) override { writeDigest(digestOf(attr)); }
  void writeOptionalAttribute(mlir::Attribute attr) override {
    writeByte(attr ? 1 : 0);
    if (attr)
      writeDigest(digestOf(attr));
  }
  void writeType(mlir::Type type) override { writeDigest(digestOf(type)); }
  // A resource's bytes are not in the handle: bytecode keeps them in a
  // section of their own.
  void writeResourceHandle(const mlir::AsmDialectResourceHandle &) override {
    unsupported = true;
  }
  void writeVarInt(uint64_t value) override { writeFixed(value); }
  void writeSignedVarInt(int64_t value) override { writeFixed(uint64_t(value)); }
  void writeAPIntWithKnownWidth(const llvm::APInt &value) override {
    writeFixed(value.getBitWidth());
    for (unsigned i = 0, e = value.getNumWords(); i != e; ++i)
      writeFixed(value.getRawData()[i]);
  }
  void writeAPFloatWithKnownSemantics(const llvm::APFloat &value) override {
    writeFixed(uint64_t(llvm::APFloat::SemanticsToEnum(value.getSemantics())));
    writeAPIntWithKnownWidth(value.bitcastToAPInt());
  }
  void writeOwnedString(llvm::StringRef text) override { writeString(text); }
  void writeOwnedBlob(llvm::ArrayRef<char> blob) override {
    writeString(llvm::StringRef(blob.data(), blob.size()));
  }
  void writeOwnedBool(bool value) override { writeByte(value); }
  // What the bytecode writer gives with its default settings, so that the
  // encoders choose the encodings the bytecode has.
  int64_t getBytecodeVersion() const override { return mlir::bytecode::kVersion; }
  llvm::FailureOr<const mlir::DialectVersion *>
  getDialectVersion(llvm::StringRef) const override {
    return llvm::failure();
  }

private:
  /// The memo of the elements met last, by a few bits of their address: most
  /// references are to a few types and attributes met again and again. A
  /// slot holds the digest itself, so that a hit reads nothing else.
  struct Recent {
    const void *address = nullptr;
    Digest digest;
  };
  std::array<Recent, 1024> recent;
  Recent &recentSlotOf(const void *address) {
    return recent[(reinterpret_cast<uintptr_t>(address) >> 4) % recent.size()];
  }

  // The bytes go to the end of a plain vector: the writes are many and
  // small, and a stream's buffering and virtual calls cost more than the
  // bytes.
  void writeByte(uint8_t value) { out->push_back(char(value)); }
  void writeFixed(uint64_t value) {
    size_t size = out->size();
    out->resize_for_overwrite(size + 8);
    llvm::support::endian::write64le(out->data() + size, value);
  }
  void writeFixed32(uint32_t value) {
    size_t size = out->size();
    out->resize_for_overwrite(size + 4);
    llvm::support::endian::write32le(out->data() + size, value);
  }
  void writeString(llvm::StringRef text) {
    writeFixed(text.size());
    out->append(text.begin(), text.end());
  }
  /// Hands the operations' stream to the digest now and then.
  void drain() {
    if (stream.size() < (1u << 16))
      return;
    hasher.write(stream.data(), stream.size());
    stream.clear();
  }
  /// A module's elements come from a handful of dialects, met in turn: each
  /// one's encoder is looked up once.
  mlir::BytecodeDialectInterface *getEncoder(mlir::Dialect &dialect) {
    for (unsigned i = 0; i != knownDialectCount; ++i)
      if (dialectEncoders[i].first == &dialect)
        return dialectEncoders[i].second;
    auto *encoder = dialect.getRegisteredInterface<mlir::BytecodeDialectInterface>();
    if (knownDialectCount != dialectEncoders.size())
      dialectEncoders[knownDialectCount++] = {&dialect, encoder};
    return encoder;
  }
  /// The operation's encoder of properties, if it has one. Which it is
  /// depends on the operation's name alone, a few names make up most
  /// operations, and looking the interface up is a search.
  const mlir::BytecodeOpInterface::Concept *
  getPropertiesEncoder(mlir::Operation *op) {
    return encoders.get(op->getName(),
                        [&] { return EncoderLookup::getInterfaceFor(op); });
  }
  void writeDigest(Digest digest) {
    writeFixed(digest.low);
    writeFixed(digest.high);
  }

  /// The digest of \p element: from its slot among the elements met last
  /// when it is there, which is most of the time and so is kept inline.
  template <typename AttrOrType> Digest digestOf(AttrOrType element) {
    const void *address = element.getAsOpaquePointer();
    Recent &slot = recentSlotOf(address);
    if (slot.address == address && address)
      return slot.digest;
    return digestOfUnmet(element, slot);
  }
  template <typename AttrOrType>
  LLVM_ATTRIBUTE_NOINLINE Digest digestOfUnmet(AttrOrType element, Recent &slot);
  void writeLocation(mlir::Location loc);
  void writeRange(mlir::FileLineColRange range);
  void writeRegion(mlir::Region &region);
  void defineValue(mlir::Value value);
  void useValue(mlir::OpOperand &operand);

  /// Where the bytes go: the operations' stream, or the encoding of the
  /// attribute or type being digested.
  llvm::SmallVectorImpl<char> *out;
  llvm::SmallVector<char, 0> stream;
  XXH3HashingOStream hasher;
  KindSlots<const mlir::BytecodeOpInterface::Concept *, 64> encoders;
  std::array<std::pair<mlir::Dialect *, mlir::BytecodeDialectInterface *>, 8>
      dialectEncoders;
  unsigned knownDialectCount = 0;
  struct Memo {
    Digest digest;
    bool pending = true;
  };
  /// Storage objects come from the context's bump allocators, close to one
  /// another and in the same alignment: the default hash of a pointer,
  /// a few of its bits, crowds them into neighbouring buckets.
  struct AddressInfo : llvm::DenseMapInfo<const void *> {
    static unsigned getHashValue(const void *address) {
      uint64_t bits = reinterpret_cast<uintptr_t>(address);
      return unsigned((bits * 0x9e3779b97f4a7c15ull) >> 32);
    }
  };
  /// Attributes and types (their storage objects are distinct) by address,
  /// numbered in the order met; the numbers stay while the encoders nest.
  llvm::DenseMap<const void *, uint32_t, AddressInfo> memoIndices;
  std::vector<Memo> memos;
  /// Values by the order the walk first met them in, as a definition or,
  /// ahead of it, as an operand.
  llvm::DenseMap<mlir::Value, uint32_t> valueIDs;
  llvm::SmallVector<mlir::Value> multiUseValues;
  /// The place in the walk of each use of a value of several uses.
  llvm::DenseMap<mlir::OpOperand *, uint32_t> usePlaces;
  uint32_t nextUsePlace = 0;
  uint64_t distinctCount = 0;
  /// The index of each block of a region of several blocks in its region:
  /// successors name blocks by it (an entry block is never a successor).
  llvm::DenseMap<mlir::Block *, uint32_t> blockIndices;
};
} // namespace

template <typename AttrOrType>
Digest ModuleKeyWriter::digestOfUnmet(AttrOrType element, Recent &slot) {
  if (!element)
    return Digest{};
  const void *address = element.getAsOpaquePointer();
  // Only elements whose digest is made stand in a slot.
  auto [known, fresh] = memoIndices.try_emplace(address, uint32_t(memos.size()));
  uint32_t index = known->second;
  if (!fresh) {
    // An element that holds itself (a recursive type) has no digest of its
    // own encoding.
    if (memos[index].pending)
      unsupported = true;
    else
      slot = Recent{address, memos[index].digest};
    return memos[index].digest;
  }
  memos.emplace_back();

  llvm::SmallVector<char, 128> encoding;
  llvm::SmallVectorImpl<char> *outer = std::exchange(out, &encoding);
  mlir::Dialect &dialect = element.getDialect();
  writeByte(std::is_same_v<AttrOrType, mlir::Type> ? 'T' : 'A');
  writeString(dialect.getNamespace());
  size_t start = encoding.size();
  writeByte('e');
  bool encoded = false;
  if constexpr (std::is_same_v<AttrOrType, mlir::Attribute>) {
    // A distinct attribute is itself and not its contents: it stands as the
    // order in which the walk met it.
    if (auto distinct = llvm::dyn_cast<mlir::DistinctAttr>(element)) {
      encoding.truncate(start);
      writeByte('d');
      writeFixed(distinctCount++);
      writeAttribute(distinct.getReferencedAttr());
      encoded = true;
    }
  }
  if (!encoded) {
    if (auto *encoder = getEncoder(dialect)) {
      if constexpr (std::is_same_v<AttrOrType, mlir::Type>)
        encoded = mlir::succeeded(encoder->writeType(element, *this));
      else
        encoded = mlir::succeeded(encoder->writeAttribute(element, *this));
    }
  }
  if (!encoded) {
    // As bytecode does for an element without an encoding: its text, in
    // place of whatever the encoder wrote before it gave up.
    encoding.truncate(start);
    writeByte('p');
    llvm::raw_svector_ostream text(encoding);
    element.print(text);
  }
  out = outer;

  XXH128_hash_t hash = XXH3_128bits(encoding.data(), encoding.size());
  Digest digest{hash.low64, hash.high64};
  memos[index] = Memo{digest, false};
  slot = Recent{address, digest};
  return digest;
}

void ModuleKeyWriter::writeRange(mlir::FileLineColRange range) {
  writeByte(mlir::isStrictFileLineColLoc(range) ? 'l' : 'r');
  writeAttribute(range.getFilename());
  writeFixed32(range.getStartLine());
  writeFixed32(range.getStartColumn());
  writeFixed32(range.getEndLine());
  writeFixed32(range.getEndColumn());
}

void ModuleKeyWriter::writeLocation(mlir::Location loc) {
  // Nearly every operation has a file range of its own, met once: written
  // in place, it costs no memo and no digest of its own. The fields are all
  // that the builtin encoder writes of it, and whether it is a plain
  // line-and-column location, which picks that encoder's form.
  if (auto range = llvm::dyn_cast<mlir::FileLineColRange>(loc))
    return writeRange(range);
  // Until debug information is stripped, most ranges come fused with the
  // debug scope they lie in, one fused location per operation as well: the
  // scope, shared by many, is digested once, the range written in place.
  if (auto fused = llvm::dyn_cast<mlir::FusedLoc>(loc)) {
    llvm::ArrayRef<mlir::Location> locations = fused.getLocations();
    if (locations.size() == 1)
      if (auto range = llvm::dyn_cast<mlir::FileLineColRange>(locations[0])) {
        writeByte('f');
        writeOptionalAttribute(fused.getMetadata());
        return writeRange(range);
      }
  }
  writeByte('a');
  writeAttribute(loc);
}

void ModuleKeyWriter::defineValue(mlir::Value value) {
  auto [entry, fresh] = valueIDs.try_emplace(value, uint32_t(valueIDs.size()));
  writeFixed32(entry->second);
  if (!value.use_empty() && !value.hasOneUse())
    multiUseValues.push_back(value);
}

void ModuleKeyWriter::useValue(mlir::OpOperand &operand) {
  mlir::Value value = operand.get();
  auto [entry, fresh] = valueIDs.try_emplace(value, uint32_t(valueIDs.size()));
  writeFixed32(entry->second);
  uint32_t place = nextUsePlace++;
  if (!value.hasOneUse())
    usePlaces[&operand] = place;
}

void ModuleKeyWriter::writeOperation(mlir::Operation *op) {
  writeByte('O');
  writeString(op->getName().getStringRef());
  writeLocation(op->getLoc());
  // With the native encoding of properties, as bytecode has it: the
  // discardable attributes here, the inherent ones among the properties.
  writeAttribute(op->getRawDictionaryAttrs());
  if (op->getPropertiesStorageSize()) {
    writeByte('P');
    if (auto *encoder = getPropertiesEncoder(op))
      mlir::BytecodeOpInterface(op, encoder).writeProperties(*this);
    else
      writeAttribute(op->getPropertiesAsAttribute());
  }
  writeFixed32(op->getNumResults());
  for (mlir::OpResult result : op->getResults()) {
    defineValue(result);
    writeType(result.getType());
  }
  writeFixed32(op->getNumOperands());
  for (mlir::OpOperand &operand : op->getOpOperands())
    useValue(operand);
  writeFixed32(op->getNumSuccessors());
  for (mlir::Block *successor : op->getSuccessors()) {
    auto index = blockIndices.find(successor);
    writeFixed32(index == blockIndices.end() ? ~uint32_t(0) : index->second);
  }
  writeFixed32(op->getNumRegions());
  for (mlir::Region &region : op->getRegions())
    writeRegion(region);
  drain();
}

void ModuleKeyWriter::writeRegion(mlir::Region &region) {
  if (!region.empty() && !region.hasOneBlock()) {
    uint32_t index = 0;
    for (mlir::Block &block : region)
      blockIndices[&block] = index++;
  }
  for (mlir::Block &block : region) {
    writeByte('B');
    writeFixed32(block.getNumArguments());
    for (mlir::BlockArgument argument : block.getArguments()) {
      defineValue(argument);
      writeType(argument.getType());
      writeLocation(argument.getLoc());
    }
    for (mlir::Operation &op : block)
      writeOperation(&op);
    writeByte('b');
  }
  writeByte('R');
}

void ModuleKeyWriter::writeUseListOrders() {
  writeByte('U');
  for (mlir::Value value : multiUseValues) {
    writeFixed32(valueIDs.lookup(value));
    for (mlir::OpOperand &use : value.getUses()) {
      auto place = usePlaces.find(&use);
      writeFixed32(place == usePlaces.end() ? ~uint32_t(0) : place->second);
    }
    writeByte('u');
  }
}

Digest ModuleKeyWriter::finish() {
  hasher.write(stream.data(), stream.size());
  stream.clear();
  Digest digest;
  hasher.digest(digest.low, digest.high);
  return digest;
}

llvm::LogicalResult V::writeModuleKey(mlir::Operation *op, llvm::raw_ostream &out) {
  ModuleKeyWriter writer;
  writer.writeOperation(op);
  writer.writeUseListOrders();
  if (writer.unsupported) {
    out << "bytecode:";
    return writeModuleBytecode(op, out);
  }
  Digest digest = writer.finish();
  char bytes[16];
  llvm::support::endian::write64le(bytes, digest.low);
  llvm::support::endian::write64le(bytes + 8, digest.high);
  out << "ir digest 4:";
  out.write(bytes, 16);
  return llvm::success();
}
