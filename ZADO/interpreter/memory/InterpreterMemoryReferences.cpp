//===- InterpreterMemoryReferences.cpp - Pointers across evaluations ------===//
//
// Interpreter memory is dropped after every evaluation, but the values an
// evaluation gives may still point into it. Export turns such pointers into
// references to an attribute snapshot of the whole memory; import re-creates
// a snapshot's blobs in a fresh memory and turns the references back into
// pointers. Snapshots come from IR the compiler reads back, so import checks
// every index and offset of one before it places anything.
//
//===----------------------------------------------------------------------===//

#include "ZADO/interpreter/memory/InterpreterMemory.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "llvm/ADT/DenseSet.h"

#include <cstring>
#include <functional>

using namespace mlir;
using namespace V;
using namespace V::InterpreterMemory;

static constexpr MemoryKind kSnapshotOrder[] = {
    MemoryKind::heap, MemoryKind::stack, MemoryKind::const_global,
    MemoryKind::persistent};

//===----------------------------------------------------------------------===//
// Export
//===----------------------------------------------------------------------===//

namespace {
/// Numbers the live blobs in snapshot order and builds the snapshot, each at
/// most once per export.
class MemoryExporter {
public:
  explicit MemoryExporter(InterpreterBase &interpreter) : interpreter(interpreter) {}

  /// The snapshot index of the blob \p address lies in, and the offset in it;
  /// nothing for null, dangling and released addresses.
  std::optional<std::pair<int64_t, int64_t>> resolve(int64_t address) {
    ErrorOr<BlobOffset> found = lookupAddress(interpreter, address, 0);
    if (found.isError())
      return std::nullopt;
    numberBlobs();
    return std::make_pair(indices.lookup(found->blob), int64_t(found->offset));
  }

  MemoryModelAttr getModel() {
    if (!model)
      model = buildModel();
    return model;
  }

private:
  void numberBlobs();
  MemoryModelAttr buildModel();
  MemoryBlobAttr exportBlob(const Blob &blob, MemoryKind kind);

  InterpreterBase &interpreter;
  llvm::DenseMap<const Blob *, int64_t> indices;
  bool numbered = false;
  MemoryModelAttr model;
};
} // namespace

void MemoryExporter::numberBlobs() {
  if (numbered)
    return;
  numbered = true;
  int64_t next = 0;
  for (MemoryKind kind : kSnapshotOrder)
    for (const Blob &blob : interpreter.getSpace(kind).blobs)
      if (!blob.isReleased())
        indices[&blob] = next++;
}

MemoryBlobAttr MemoryExporter::exportBlob(const Blob &blob, MemoryKind kind) {
  MLIRContext *context = interpreter.getContext();
  unsigned pointerBytes = interpreter.getPointerByteSize();
  SmallVector<PointerRegion> pointers;
  // Constant blobs are frozen: their stored pointers cannot be patched on
  // import, and the snapshot format holds no pointer regions for them.
  if (blob.pointerRegions && kind != MemoryKind::const_global) {
    const OffsetBitSet &marks = *blob.pointerRegions;
    for (uint64_t offset = marks.findNext(0); offset < marks.size();
         offset = marks.findNext(offset + 1)) {
      if (offset + pointerBytes > blob.size)
        continue;
      if (auto target = resolve(loadStoredPointer(interpreter, blob.bytes + offset)))
        pointers.push_back({int64_t(offset), target->first, target->second});
    }
  }
  SmallVector<int64_t> symbolOffsets;
  if (blob.symbolReferences) {
    const OffsetBitSet &marks = *blob.symbolReferences;
    for (uint64_t offset = marks.findNext(0); offset < marks.size();
         offset = marks.findNext(offset + 1))
      symbolOffsets.push_back(int64_t(offset));
  }
  MemoryHandleAttr memory = blob.handle;
  if (blob.isOwned())
    memory = MemoryHandleAttr::get(
        context, MemoryHandle{blob.alignment,
                              ArrayRef<char>(reinterpret_cast<const char *>(blob.bytes),
                                             blob.size),
                              false});
  return MemoryBlobAttr::get(memory, kind, pointers, symbolOffsets, blob.addressSpace);
}

MemoryModelAttr MemoryExporter::buildModel() {
  numberBlobs();
  SmallVector<MemoryBlobAttr> blobs;
  for (MemoryKind kind : kSnapshotOrder)
    for (const Blob &blob : interpreter.getSpace(kind).blobs)
      if (!blob.isReleased())
        blobs.push_back(exportBlob(blob, kind));
  MLIRContext *context = interpreter.getContext();
  return MemoryModelAttr::get(context, MemorySpaceAttr::get(context, blobs),
                              SymbolArrayAttr::get(context, interpreter.getSymbolicSlots()));
}

void V::InterpreterMemory::exportMemoryReferences(InterpreterBase &interpreter,
                                                  MutableArrayRef<Attribute> values) {
  MemoryExporter exporter(interpreter);

  // Pointers inside symbolic slots become coordinates first: the slots are
  // part of the snapshot that the values' references name.
  AttrTypeReplacer slotReplacer;
  slotReplacer.addReplacement([&](PointerAttr pointer) -> std::optional<Attribute> {
    auto target = exporter.resolve(pointer.getAddr());
    if (!target)
      return std::nullopt;
    return CoordinateAttr::get(interpreter.getContext(), uint64_t(target->second),
                               uint64_t(target->first), pointer.getType());
  });
  for (TypedAttr &slot : interpreter.getSymbolicSlots())
    if (auto replaced = dyn_cast_or_null<TypedAttr>(slotReplacer.replace(slot)))
      slot = replaced;

  AttrTypeReplacer valueReplacer;
  valueReplacer.addReplacement([&](PointerAttr pointer) -> std::optional<Attribute> {
    auto target = exporter.resolve(pointer.getAddr());
    if (!target)
      return std::nullopt;
    return MemRefAttr::get(interpreter.getContext(), exporter.getModel(), target->first,
                           target->second, pointer.getType());
  });
  for (Attribute &value : values)
    if (value)
      value = valueReplacer.replace(value);
}

//===----------------------------------------------------------------------===//
// Import
//===----------------------------------------------------------------------===//

namespace {
/// Where the blobs of one snapshot were re-created, in snapshot order.
struct LoadedModel {
  SmallVector<std::pair<MemoryKind, size_t>> blobs;
};

class MemoryImporter {
public:
  explicit MemoryImporter(InterpreterBase &interpreter) : interpreter(interpreter) {}

  /// Loads the snapshot of \p reference (once per import) and counts the
  /// references it adds to the blobs it reaches.
  ErrorOrSuccess loadAndMark(MemRefAttr reference);
  /// The pointer a loaded reference stands for.
  PointerAttr toPointer(MemRefAttr reference) {
    const LoadedModel &loaded = models.find(reference.getModel())->second;
    return PointerAttr::get(interpreter.getContext(),
                            startOf(loaded, reference.getIndex()) + reference.getOffset(),
                            reference.getType());
  }

private:
  ErrorOrSuccess checkModel(MemoryModelAttr model);
  ErrorOr<LoadedModel *> load(MemoryModelAttr model);
  ErrorOrSuccess placeBlobs(MemoryModelAttr model, LoadedModel &loaded);
  void patchBlob(const LoadedModel &loaded, MemoryBlobAttr source, Blob &blob,
                 ArrayRef<uint64_t> slotOfSymbol);
  void mark(MemoryModelAttr model, const LoadedModel &loaded, int64_t index);

  Blob &blobOf(const LoadedModel &loaded, int64_t index) {
    auto [kind, position] = loaded.blobs[index];
    return interpreter.getSpace(kind).blobs[position];
  }
  int64_t startOf(const LoadedModel &loaded, int64_t index) {
    return blobOf(loaded, index).start;
  }

  InterpreterBase &interpreter;
  /// Keyed by the whole model: two models may share their blobs but number
  /// their symbols differently.
  llvm::DenseMap<MemoryModelAttr, LoadedModel> models;
};
} // namespace

static ErrorOrSuccess invalidSnapshot(const llvm::Twine &what) {
  return ErrorOrSuccess(llvm::Twine("invalid memory snapshot: ") + what);
}

/// Whether [offset, offset + size) lies inside \p blobSize bytes.
static bool fitsIn(int64_t offset, uint64_t size, uint64_t blobSize) {
  return offset >= 0 && uint64_t(offset) <= blobSize && size <= blobSize - uint64_t(offset);
}

ErrorOrSuccess MemoryImporter::checkModel(MemoryModelAttr model) {
  ArrayRef<MemoryBlobAttr> blobs = model.getMemory().getValue();
  uint64_t numSymbols = model.getSymbols().getValue().size();
  unsigned pointerBytes = interpreter.getPointerByteSize();
  auto sizeOf = [&](int64_t index) {
    return uint64_t(blobs[index].getMemory().getMemory().bytes.size());
  };
  auto isBlob = [&](int64_t index) { return index >= 0 && uint64_t(index) < blobs.size(); };

  for (auto [position, blob] : llvm::enumerate(blobs)) {
    std::string name = "blob #" + std::to_string(position);
    uint64_t size = sizeOf(position);
    if ((!blob.getPointers().empty() || !blob.getSymbolOffsets().empty()) &&
        pointerBytes == 0)
      return ErrorOrSuccess::staticError(
          "importing stored pointers requires a target model");
    for (const PointerRegion &region : blob.getPointers()) {
      if (!fitsIn(region.offset, pointerBytes, size))
        return invalidSnapshot(name + " has a pointer outside its bytes");
      if (!isBlob(region.blobIndex))
        return invalidSnapshot(name + " points to blob #" + llvm::Twine(region.blobIndex) +
                               " of " + llvm::Twine(blobs.size()));
      if (!fitsIn(region.targetOffset, 0, sizeOf(region.blobIndex)))
        return invalidSnapshot(name + " points outside blob #" +
                               llvm::Twine(region.blobIndex));
    }
    const char *bytes = blob.getMemory().getMemory().bytes.data();
    for (int64_t offset : blob.getSymbolOffsets()) {
      if (!fitsIn(offset, pointerBytes, size))
        return invalidSnapshot(name + " has a symbol reference outside its bytes");
      uint64_t symbol = loadLittleEndian(reinterpret_cast<const uint8_t *>(bytes) + offset,
                                         pointerBytes)
                            .getLimitedValue();
      if (symbol >= numSymbols)
        return invalidSnapshot(name + " refers to symbol " + llvm::Twine(symbol) + " of " +
                               llvm::Twine(numSymbols));
    }
  }

  ErrorOrSuccess symbolsChecked;
  for (TypedAttr symbol : model.getSymbols().getValue())
    symbol.walk([&](CoordinateAttr coordinate) {
      if (symbolsChecked.isError())
        return;
      int64_t index = int64_t(coordinate.getRefSlot());
      if (!isBlob(index) || !fitsIn(int64_t(coordinate.getOffset()), 0, sizeOf(index)))
        symbolsChecked = invalidSnapshot("a symbol points outside the snapshot's blobs");
    });
  return symbolsChecked;
}

ErrorOrSuccess MemoryImporter::placeBlobs(MemoryModelAttr model, LoadedModel &loaded) {
  for (MemoryBlobAttr source : model.getMemory().getValue()) {
    MemoryHandle memory = source.getMemory().getMemory();
    Space &space = interpreter.getSpace(source.getKind());
    // A constant blob is backed by its handle unless stored pointers or
    // symbol indices must be patched: then a patched copy is frozen later.
    bool sharesHandle = source.getKind() == MemoryKind::const_global &&
                        source.getPointers().empty() && source.getSymbolOffsets().empty();
    ErrorOr<Blob *> placed =
        placeBlob(interpreter, space, memory.bytes.size(), memory.alignment,
                  source.getAddressSpace(), sharesHandle ? source.getMemory() : nullptr);
    if (placed.isError())
      return placed.takeError();
    Blob &blob = **placed;
    if (blob.isOwned() && !memory.bytes.empty())
      std::memcpy(blob.bytes, memory.bytes.data(), memory.bytes.size());
    blob.referenceCount = 0;
    loaded.blobs.push_back({source.getKind(), space.blobs.size() - 1});
  }
  return ErrorOrSuccess::success();
}

void MemoryImporter::patchBlob(const LoadedModel &loaded, MemoryBlobAttr source,
                               Blob &blob, ArrayRef<uint64_t> slotOfSymbol) {
  unsigned pointerBytes = interpreter.getPointerByteSize();
  for (const PointerRegion &region : source.getPointers()) {
    int64_t address = startOf(loaded, region.blobIndex) + region.targetOffset;
    storeLittleEndian(llvm::APInt(64, uint64_t(address)), blob.bytes + region.offset,
                      pointerBytes);
    if (!blob.pointerRegions)
      blob.pointerRegions.emplace(blob.size);
    blob.pointerRegions->set(uint64_t(region.offset));
  }
  for (int64_t offset : source.getSymbolOffsets()) {
    uint64_t symbol = loadLittleEndian(blob.bytes + offset, pointerBytes).getLimitedValue();
    storeLittleEndian(llvm::APInt(64, slotOfSymbol[symbol]), blob.bytes + offset,
                      pointerBytes);
    // Marked again, so that a later export lists the reference.
    if (!blob.symbolReferences)
      blob.symbolReferences.emplace(blob.size);
    blob.symbolReferences->set(uint64_t(offset));
  }
  if (source.getKind() != MemoryKind::const_global || blob.storage != Blob::Storage::Owned)
    return;
  // The patched constant becomes read-only again.
  MemoryHandle memory = source.getMemory().getMemory();
  blob.handle = MemoryHandleAttr::get(
      interpreter.getContext(),
      MemoryHandle{memory.alignment,
                   ArrayRef<char>(reinterpret_cast<const char *>(blob.bytes), blob.size),
                   memory.isString});
  blob.storage = Blob::Storage::Handle;
  blob.bytes = reinterpret_cast<uint8_t *>(
      const_cast<char *>(blob.handle.getMemory().bytes.data()));
}

ErrorOr<LoadedModel *> MemoryImporter::load(MemoryModelAttr model) {
  auto found = models.find(model);
  if (found != models.end())
    return &found->second;
  ErrorOrSuccess checked = checkModel(model);
  if (checked.isError())
    return std::move(checked);
  LoadedModel loaded;
  ErrorOrSuccess placed = placeBlobs(model, loaded);
  if (placed.isError())
    return std::move(placed);

  // Symbols name slots of this interpreter from now on.
  AttrTypeReplacer coordinates;
  coordinates.addReplacement([&](CoordinateAttr coordinate) -> Attribute {
    return PointerAttr::get(interpreter.getContext(),
                            startOf(loaded, int64_t(coordinate.getRefSlot())) +
                                int64_t(coordinate.getOffset()),
                            coordinate.getType());
  });
  SmallVector<uint64_t> slotOfSymbol;
  for (TypedAttr symbol : model.getSymbols().getValue()) {
    auto replaced = dyn_cast_or_null<TypedAttr>(coordinates.replace(symbol));
    slotOfSymbol.push_back(getOrAddSymbolicSlot(interpreter, replaced ? replaced : symbol));
  }

  for (auto [index, source] : llvm::enumerate(model.getMemory().getValue()))
    patchBlob(loaded, source, blobOf(loaded, int64_t(index)), slotOfSymbol);
  return &models.try_emplace(model, std::move(loaded)).first->second;
}

void MemoryImporter::mark(MemoryModelAttr model, const LoadedModel &loaded,
                          int64_t index) {
  // Pointers may form cycles: each blob is counted once per reference.
  ArrayRef<MemoryBlobAttr> sources = model.getMemory().getValue();
  llvm::DenseSet<int64_t> visited;
  SmallVector<int64_t> worklist{index};
  while (!worklist.empty()) {
    int64_t current = worklist.pop_back_val();
    if (!visited.insert(current).second || sources[current].isGlobal())
      continue;
    if (sources[current].getKind() == MemoryKind::heap)
      ++blobOf(loaded, current).referenceCount;
    for (const PointerRegion &region : sources[current].getPointers())
      worklist.push_back(region.blobIndex);
  }
}

ErrorOrSuccess MemoryImporter::loadAndMark(MemRefAttr reference) {
  ErrorOr<LoadedModel *> loaded = load(reference.getModel());
  if (loaded.isError())
    return loaded.takeError();
  int64_t index = reference.getIndex();
  ArrayRef<MemoryBlobAttr> blobs = reference.getModel().getMemory().getValue();
  if (index < 0 || uint64_t(index) >= blobs.size() ||
      !fitsIn(reference.getOffset(), 0, blobs[index].getMemory().getMemory().bytes.size()))
    return ErrorOrSuccess::staticError("invalid memory reference: it points outside its "
                                       "snapshot's blobs");
  mark(reference.getModel(), **loaded, index);
  return ErrorOrSuccess::success();
}

ErrorOrSuccess V::InterpreterMemory::importMemoryReferences(
    InterpreterBase &interpreter, MutableArrayRef<Attribute> values) {
  MemoryImporter importer(interpreter);
  ErrorOrSuccess error;

  // Load every snapshot first, so that the references' blobs are counted
  // before any of them is turned into a pointer. The walk visits each
  // distinct reference once: the same pointer passed twice still stands for
  // one allocation, freed once.
  AttrTypeWalker walker;
  walker.addWalk([&](MemRefAttr reference) {
    if (error.isSuccess())
      error = importer.loadAndMark(reference);
    return WalkResult::skip();
  });
  for (Attribute value : values)
    if (value && error.isSuccess())
      walker.walk<WalkOrder::PreOrder>(value);
  if (error.isError())
    return error;

  // A stored value may itself hold stores (an array of references to
  // values placed in memory): the inner ones are placed first, so that the
  // outer value holds their pointers when it is written.
  std::function<Attribute(Attribute)> placeStores = [&](Attribute value) {
    AttrTypeReplacer stores;
    stores.addReplacement([&](MemRefAttr reference) {
      return std::make_pair(Attribute(importer.toPointer(reference)), WalkResult::skip());
    });
    stores.addReplacement([&](StoreToMemAttr store) -> std::pair<Attribute, WalkResult> {
      if (error.isError())
        return {store, WalkResult::skip()};
      StoreToMemAttr rewritten = store;
      if (TypedAttr inner = store.getValue()) {
        auto replaced = dyn_cast_or_null<TypedAttr>(placeStores(inner));
        if (error.isError())
          return {store, WalkResult::skip()};
        if (replaced && replaced != inner)
          rewritten = StoreToMemAttr::get(interpreter.getContext(), replaced, store.getType());
      }
      ErrorOr<PointerAttr> slot = resolveStoreToMem(interpreter, rewritten);
      if (slot.isError()) {
        error = slot.takeError();
        return {store, WalkResult::skip()};
      }
      return {*slot, WalkResult::skip()};
    });
    return stores.replace(value);
  };
  for (Attribute &value : values) {
    if (!value)
      continue;
    Attribute replaced = placeStores(value);
    if (error.isError())
      return error;
    value = replaced;
  }
  return ErrorOrSuccess::success();
}
