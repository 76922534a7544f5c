//===- CachedTransform.cpp - The compile step through the cache -----------===//
//
// Payload of a transform entry: the module as bytecode (L bytes), the
// recorded diagnostics, then L as 8 little-endian bytes.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/cache/CachedTransform.h"

#include "ZADO/support/async/CPUDevice.h"
#include "ZADO/support/cache/CacheKey.h"
#include "ZADO/support/cache/CacheLog.h"
#include "ZADO/support/diagnostics/CachedDiagnostics.h"
#include "ZADO/support/ir/BytecodeReading.h"
#include "ZADO/support/ir/ParallelWork.h"
#include "ZADO/support/config/CompilerIdentity.h"
#include "ZADO/support/packages/BytecodeBounds.h"
#include "ZADO/support/profiling/Profiler.h"

#include "mlir/Bytecode/BytecodeReader.h"
#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/IRMapping.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/PassManager.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/Endian.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdlib>
#include <cstring>

using namespace V;

//===----------------------------------------------------------------------===//
// Errors
//===----------------------------------------------------------------------===//

AsyncErrorContext::Description
MLIRLocationResolver::describe(const AsyncErrorRecord &record) {
  mlir::Location location = mlir::Location::getFromOpaquePointer(
      reinterpret_cast<const void *>(record.extra));
  if (auto file = llvm::dyn_cast<mlir::FileLineColRange>(location))
    return {file.getFilename().str(),
            (uint64_t(file.getStartLine()) << 32) | file.getStartColumn()};
  std::string text;
  llvm::raw_string_ostream out(text);
  location.print(out);
  return {text, ~uint64_t(0)};
}

AsyncErrorRecord V::makeStepError(const llvm::Twine &message,
                                  mlir::Location location) {
  AsyncErrorRecord record = makeAsyncErrorRecord(ErrorOrSuccess(message));
  record.context->release();
  record.context = new MLIRLocationResolver();
  record.extra = reinterpret_cast<uint64_t>(location.getAsOpaquePointer());
  return record;
}

CacheErrorContext V::makeErrorContext(mlir::Location location) {
  return CacheErrorContext(reinterpret_cast<uint64_t>(location.getAsOpaquePointer()),
                           new MLIRLocationResolver());
}

/// A copy of \p from's error record, for another value.
static AsyncErrorRecord copyErrorRecord(AsyncValue *from) {
  AsyncErrorRecord *record = from->getErrorIfAny();
  AsyncErrorRecord copy = makeAsyncErrorRecord(ErrorOrSuccess(record->getMessage()));
  if (record->context) {
    copy.context->release();
    copy.context = record->context;
    copy.context->retain();
  }
  copy.extra = record->extra;
  return copy;
}

//===----------------------------------------------------------------------===//
// Cache operations
//===----------------------------------------------------------------------===//

ErrorOrValue<RCRef<CacheBackend>>
V::createTransformCache(llvm::StringRef extraPathComponent) {
  return createCacheBackendChain(getTransformCacheBasePath(extraPathComponent),
                                 getCompilationCacheVersion());
}

AsyncValueRef V::cacheFind(CacheChainHolder &holder, VLRT::CPUDevice *device,
                           const RCRef<Buffer> &keyMaterial,
                           std::optional<CacheErrorContext> where,
                           std::string *keyText) {
  std::string key = computeCacheKey(keyMaterial);
  if (keyText)
    *keyText = key;
  return findAsyncThroughChain(holder.chain.get(), device, Buffer::createCopy(key),
                               std::move(where));
}

AsyncValueRef V::cacheInsertWithKey(CacheChainHolder &holder,
                                    VLRT::CPUDevice *device, llvm::StringRef keyText,
                                    RCRef<Buffer> value,
                                    std::optional<CacheErrorContext> where) {
  return insertAsyncThroughChain(holder.chain.get(), device,
                                 Buffer::createCopy(keyText), std::move(value),
                                 std::move(where));
}

AsyncValueRef V::cacheInsert(CacheChainHolder &holder, VLRT::CPUDevice *device,
                             const RCRef<Buffer> &keyMaterial, RCRef<Buffer> value,
                             std::optional<CacheErrorContext> where) {
  std::string key = computeCacheKey(keyMaterial);
  AsyncValueRef inserted =
      cacheInsertWithKey(holder, device, key, std::move(value), std::move(where));
  AsyncValueRef result =
      makeAsyncValue<std::string>(VLRT::getCPUDeviceIndex(device));
  AsyncValue *producer = AsyncValueRef(result).take();
  AsyncValue *insertedValue = inserted.get();
  insertedValue->andThen([inserted = std::move(inserted), producer,
                          key = std::move(key)]() mutable {
    if (inserted->isError())
      producer->setError(copyErrorRecord(inserted.get()));
    else
      producer->emplace<std::string>(std::move(key));
  });
  return result;
}

mlir::Operation *V::parseSingleTopLevelOp(llvm::MemoryBufferRef buffer,
                                          const mlir::ParserConfig &config) {
  std::unique_ptr<llvm::MemoryBuffer> copy = llvm::MemoryBuffer::getMemBufferCopy(
      buffer.getBuffer(), buffer.getBufferIdentifier());
  // A digest says only that the entry is the one written: bytecode whose
  // counts its bytes cannot hold would make MLIR's reader allocate for them.
  // The walk reads the copy, whose alignment the reader's padding follows.
  if (mlir::isBytecode(*copy)) {
    if (std::optional<std::string> reason =
            verifyBytecodeBounds(llvm::arrayRefFromStringRef(copy->getBuffer()))) {
      mlir::emitError(mlir::UnknownLoc::get(config.getContext()))
          << "'" << buffer.getBufferIdentifier() << "' is damaged: " << *reason;
      return nullptr;
    }
  }
  auto sourceMgr = std::make_shared<llvm::SourceMgr>();
  sourceMgr->AddNewSourceBuffer(std::move(copy), llvm::SMLoc());
  mlir::Block block;
  if (mlir::failed(mlir::parseSourceFile(sourceMgr, &block, config)))
    return nullptr;
  return takeSingleOperation(block);
}

//===----------------------------------------------------------------------===//
// The step
//===----------------------------------------------------------------------===//

static bool isSingleFusedLocation(mlir::FusedLoc fused) {
  return fused.getLocations().size() == 1 && !fused.getMetadata();
}

namespace {
/// Finds a fused location that unwrapSingleFusedLocations replaces among
/// the locations it is shown. The replacer would rebuild every operation's
/// location through its cache; most modules hold none to replace, and
/// neighbouring operations mostly share a location, so looking first (each
/// distinct location once) costs far less.
class SingleFusedLocationFinder {
public:
  explicit SingleFusedLocationFinder(bool looking = true) : looking(looking) {
    walker.addWalk([](mlir::FusedLoc fused) {
      return isSingleFusedLocation(fused) ? mlir::WalkResult::interrupt()
                                          : mlir::WalkResult::advance();
    });
  }
  /// Whether \p loc holds one.
  bool holds(mlir::Location loc) {
    // A file position holds nothing but its file's name.
    const void *address = loc.getAsOpaquePointer();
    if (!looking || address == last || llvm::isa<mlir::FileLineColRange>(loc))
      return false;
    last = address;
    found = walker.walk(mlir::LocationAttr(loc)).wasInterrupted();
    return found;
  }
  /// Whether one was found.
  bool hasFound() const { return found; }
  /// Whether the location of \p op, of an operation in it or of a block
  /// argument in it holds one.
  bool holdsIn(mlir::Operation *root) {
    return root
        ->walk([&](mlir::Operation *op) {
          if (holds(op->getLoc()))
            return mlir::WalkResult::interrupt();
          for (mlir::Region &region : op->getRegions())
            for (mlir::Block &block : region)
              for (mlir::BlockArgument argument : block.getArguments())
                if (holds(argument.getLoc()))
                  return mlir::WalkResult::interrupt();
          return mlir::WalkResult::advance();
        })
        .wasInterrupted();
  }

private:
  mlir::AttrTypeWalker walker;
  const void *last = nullptr;
  bool looking, found = false;
};
} // namespace

/// Whether a location of \p root or of a block argument in it holds a fused
/// location that unwrapSingleFusedLocations replaces.
static bool hasSingleFusedLocations(mlir::Operation *root) {
  return SingleFusedLocationFinder().holdsIn(root);
}

/// Replaces every fused location of exactly one location and no metadata by
/// that location, so that a miss leaves the module a later hit restores.
static void unwrapSingleFusedLocations(mlir::Operation *root) {
  if (!hasSingleFusedLocations(root))
    return;
  mlir::AttrTypeReplacer replacer;
  replacer.addReplacement([](mlir::FusedLoc fused) -> std::optional<mlir::Location> {
    if (isSingleFusedLocation(fused))
      return fused.getLocations().front();
    return std::nullopt;
  });
  replacer.recursivelyReplaceElementsIn(root, /*replaceAttrs=*/false,
                                        /*replaceLocs=*/true, /*replaceTypes=*/false);
}

namespace {
/// The state shared by the continuations of one run; one of them works on the
/// module at a time.
struct TransformStep : std::enable_shared_from_this<TransformStep> {
  mlir::ModuleOp module;
  RCRef<CacheChainHolder> holder;
  mlir::PassManager *pm;
  TransformHook missHook, hitHook;
  VLRT::CPUDevice *device;
  CacheErrorContext where;
  std::string key;
  /// The producer reference of the output.
  AsyncValue *output;
  TransformStepRecord *record = nullptr;
  /// The profile region of the caller: the continuations run on workers.
  ProfileRegionPath phase;

  void find();
  void onFound(AsyncValue *found);
  /// Applies a hit; false when the entry is damaged.
  bool restore(const RCRef<Buffer> &payload);
  void compile();
  /// Writes and stores \p copy, the result's copy, on a worker, for the
  /// record's holder to wait for, and finishes the step at once.
  void storeInBackground(mlir::OwningOpRef<mlir::ModuleOp> copy,
                         CachedDiagnosticList captured);
  /// Writes the payload of \p module's entry into \p result; false when the
  /// module cannot be written.
  static bool writePayload(mlir::ModuleOp module, const CachedDiagnosticList &captured,
                           BufferOutputStream &result, uint64_t &moduleLength);
  static void reportInsertion(AsyncValue *inserted);
  void fail(AsyncErrorRecord record) { output->setError(std::move(record)); }
  void finish() { output->emplace<VLRT::Chain>(); }
};
} // namespace

void TransformStep::find() {
  AsyncValueRef found = findAsyncThroughChain(holder->chain.get(), device,
                                              Buffer::createCopy(key), where);
  AsyncValue *value = found.get();
  value->andThen([self = shared_from_this(), found = std::move(found)] {
    self->onFound(found.get());
  });
}

void TransformStep::onFound(AsyncValue *found) {
  // A cache that cannot be read (an entry that is no file, a mapping that
  // fails) costs this build a compilation, never the build itself.
  if (AsyncErrorRecord *error = found->getErrorIfAny()) {
    llvm::errs() << "warning: the compilation cache could not be read: "
                 << error->getMessage() << "\n";
    cacheLog("fs") << "runCachedTransform: lookup failed, recompiling: "
                   << error->getMessage() << "\n";
    return compile();
  }
  const OptionalBuffer &hit = found->get<OptionalBuffer>();
  if (!hit)
    return compile();
  if (restore(*hit)) {
    if (record)
      record->hit = true;
    return finish();
  }
  // A damaged entry whose digest still matched: drop it and recompile.
  cacheLog("fs") << "runCachedTransform: damaged entry, recompiling: " << key << "\n";
  holder->chain->removeThroughChain(key);
  compile();
}

bool TransformStep::restore(const RCRef<Buffer> &payload) {
  ProfileRegion region("Restore from cache", {}, phase);
  hitHook(module);
  llvm::StringRef moduleBytes;
  if (!restoreCachedTransform(module, payload->getBytes(), &moduleBytes,
                              record ? &record->input : nullptr))
    return false;
  // The module is what these bytes say, so the object code's key can take
  // them as a miss takes the bytes it wrote: the key of the object code the
  // build that stored this entry made, where writing the restored module
  // again can give other bytes.
  if (record && mlir::isBytecode(llvm::MemoryBufferRef(moduleBytes, "")))
    record->storedModule =
        Buffer::createView(moduleBytes, RCRef<RCObject>(payload));
  return true;
}

bool V::restoreCachedTransform(mlir::ModuleOp module, llvm::StringRef bytes,
                               llvm::StringRef *moduleBytes,
                               mlir::OwningOpRef<mlir::Operation *> *replaced) {
  if (bytes.size() < 8)
    return false;
  llvm::StringRef body = bytes.drop_back(8);
  uint64_t moduleLength = llvm::support::endian::read64le(bytes.end() - 8);
  moduleLength = std::min<uint64_t>(moduleLength, body.size());

  mlir::MLIRContext *context = module->getContext();
  CachedDiagnosticList diagnostics;
  const char *cursor = body.data() + moduleLength;
  ErrorOrSuccess read = readCachedDiagnostics(cursor, body.end(), context, diagnostics);
  if (read.isError()) {
    cacheLog("fs") << "runCachedTransform: " << read.getMessage() << "\n";
    return false;
  }

  mlir::Operation *parsed;
  {
    // A module part that does not parse is a damaged entry, not an error of
    // the user's program.
    mlir::ScopedDiagnosticHandler silence(
        context, [](mlir::Diagnostic &) { return mlir::success(); });
    mlir::ParserConfig config(context);
    parsed = parseSingleTopLevelOp(
        llvm::MemoryBufferRef(body.take_front(moduleLength), "cached module"), config);
  }
  if (!parsed || parsed->getName() != module->getName() ||
      parsed->getNumRegions() != module->getNumRegions()) {
    if (parsed)
      parsed->destroy();
    return false;
  }
  {
    // Nothing from an entry reaches the compiler unverified: its digest
    // says only that it is the file that was written.
    mlir::ScopedDiagnosticHandler silence(
        context, [](mlir::Diagnostic &) { return mlir::success(); });
    if (mlir::failed(mlir::verify(parsed))) {
      parsed->destroy();
      return false;
    }
  }

  for (const CachedDiagnostic &diagnostic : diagnostics)
    emitCachedDiagnostic(context, diagnostic);
  // The parsed operation takes the module's old body and attributes in
  // exchange, and keeps them for the caller or takes them away.
  for (unsigned i = 0, e = module->getNumRegions(); i != e; ++i) {
    mlir::Region old;
    old.takeBody(module->getRegion(i));
    module->getRegion(i).takeBody(parsed->getRegion(i));
    parsed->getRegion(i).takeBody(old);
  }
  mlir::DictionaryAttr oldAttributes = module->getAttrDictionary();
  module->setAttrs(parsed->getAttrDictionary());
  parsed->setAttrs(oldAttributes);
  parsed->setLoc(module->getLoc());
  if (replaced)
    *replaced = mlir::OwningOpRef<mlir::Operation *>(parsed);
  else
    parsed->destroy();
  if (moduleBytes)
    *moduleBytes = body.take_front(moduleLength);
  return true;
}

static mlir::OwningOpRef<mlir::ModuleOp> copyModule(mlir::ModuleOp module,
                                                    bool unwrapped);

void TransformStep::compile() {
  missHook(module);
  mlir::MLIRContext *context = module->getContext();
  CachedDiagnosticList captured;
  mlir::DiagnosticEngine &engine = context->getDiagEngine();
  mlir::DiagnosticEngine::HandlerID handler = engine.registerHandler(
      [&captured](mlir::Diagnostic &diagnostic) {
        return captureDiagnostic(captured, diagnostic);
      });
  mlir::LogicalResult ran = pm->run(module);
  engine.eraseHandler(handler);
  if (mlir::failed(ran))
    return fail(makeStepError("failed to run the pass manager", module.getLoc()));

  if (record && record->storeInBackground) {
    // The copy's region ends before the step is finished: the caller then
    // ends the main pipeline's region, which holds it.
    mlir::OwningOpRef<mlir::ModuleOp> copy;
    {
      ProfileRegion region("Copy for cache", {}, phase);
      // The copy looks for the locations to unwrap as it goes: it reads
      // every location anyway, on the workers.
      copy = copyModule(module, /*unwrapped=*/false);
      if (!copy) {
        unwrapSingleFusedLocations(module);
        copy = copyModule(module, /*unwrapped=*/true);
      }
    }
    return storeInBackground(std::move(copy), std::move(captured));
  }
  // As above, the region ends before the step can be finished.
  AsyncValueRef inserted;
  {
    ProfileRegion region("Store in cache", {}, phase);
    unwrapSingleFusedLocations(module);
    RCRef<BufferOutputStream> result = BufferOutputStream::create();
    uint64_t moduleLength;
    if (writePayload(module, captured, *result, moduleLength)) {
      // Taken once the payload is whole: writing moves its bytes.
      if (record)
        record->storedModule = Buffer::createView(
            result->getBytes().take_front(moduleLength),
            RCRef<RCObject>(result));
      inserted = cacheInsertWithKey(*holder, device, key,
                                    RCRef<Buffer>(std::move(result)),
                                    std::nullopt);
    }
  }
  if (!inserted)
    return fail(makeStepError("failed to write bytecode file", module.getLoc()));
  AsyncValue *value = inserted.get();
  value->andThen([self = shared_from_this(), inserted = std::move(inserted)] {
    reportInsertion(inserted.get());
    self->finish();
  });
}

bool TransformStep::writePayload(mlir::ModuleOp module,
                                 const CachedDiagnosticList &captured,
                                 BufferOutputStream &result,
                                 uint64_t &moduleLength) {
  if (mlir::failed(writeModuleBytecode(module, result)))
    return false;
  moduleLength = result.tell();
  writeCachedDiagnostics(result, captured);
  char trailer[8];
  llvm::support::endian::write64le(trailer, moduleLength);
  result.write(trailer, 8);
  return true;
}

void TransformStep::reportInsertion(AsyncValue *inserted) {
  // The module already holds the result: a cache that cannot keep it costs
  // the next run a recompilation, never this build.
  if (AsyncErrorRecord *error = inserted->getErrorIfAny()) {
    llvm::errs() << "warning: the compilation result could not be stored in "
                    "the compilation cache: "
                 << error->getMessage() << "\n";
    cacheLog("fs") << "runCachedTransform: insertion failed: "
                   << error->getMessage() << "\n";
  }
}

namespace {
/// Gives values of a clone the use-list orders of the original's: cloning
/// adds each use as it meets it, and the bytecode holds every order that
/// differs from that.
class UseListOrderCopier {
public:
  explicit UseListOrderCopier(mlir::IRMapping &mapper) : mapper(mapper) {}
  /// Gives \p to, the copy of \p from, the order of \p from's uses.
  void copy(mlir::Value from, mlir::Value to);

private:
  mlir::IRMapping &mapper;
  llvm::SmallVector<mlir::OpOperand *> wanted;
  llvm::SmallDenseMap<mlir::OpOperand *, unsigned, 8> places;
  llvm::SmallVector<unsigned> indices;
};
} // namespace

void UseListOrderCopier::copy(mlir::Value from, mlir::Value to) {
  wanted.clear();
  bool same = true;
  auto uses = to.use_begin();
  for (mlir::OpOperand &use : from.getUses()) {
    mlir::OpOperand *operand = &mapper.lookup(use.getOwner())
                                    ->getOpOperand(use.getOperandNumber());
    same &= operand == &*uses;
    ++uses;
    wanted.push_back(operand);
  }
  if (same)
    return;
  places.clear();
  for (auto [place, operand] : llvm::enumerate(wanted))
    places[operand] = place;
  indices.clear();
  for (mlir::OpOperand &use : to.getUses())
    indices.push_back(places.lookup(&use));
  to.shuffleUseList(indices);
}

/// Whether the order of \p value's uses can differ from its copy's.
static bool hasSeveralUses(mlir::Value value) {
  return !value.use_empty() && !value.hasOneUse();
}

/// Gives the values of the clone of \p original that \p mapper maps to the
/// use-list orders of the original's.
static void copyUseListOrders(mlir::Operation *original, mlir::IRMapping &mapper) {
  UseListOrderCopier copier(mapper);
  auto copyOrder = [&](mlir::Value from) {
    if (hasSeveralUses(from))
      copier.copy(from, mapper.lookup(from));
  };
  original->walk([&](mlir::Operation *op) {
    for (mlir::Value result : op->getResults())
      copyOrder(result);
    for (mlir::Region &region : op->getRegions())
      for (mlir::Block &block : region)
        for (mlir::BlockArgument argument : block.getArguments())
          copyOrder(argument);
  });
}

namespace {
/// What the one-pass copy of a function keeps as it goes.
struct OnePassCopy {
  mlir::IRMapping mapper;
  SingleFusedLocationFinder finder;
  /// The values of several uses and their copies, whose use-list orders
  /// are copied once every use exists: found on the way, they need no
  /// second walk.
  llvm::SmallVector<std::pair<mlir::Value, mlir::Value>> severalUses;

  explicit OnePassCopy(bool looking) : finder(looking) {}
  void map(mlir::Value from, mlir::Value to) {
    mapper.map(from, to);
    if (hasSeveralUses(from))
      severalUses.push_back({from, to});
  }
};
} // namespace

static bool cloneRegionInOnePass(mlir::Region &from, mlir::Region &into,
                                 OnePassCopy &state);

/// A copy of \p op as MLIR's clone makes it, but with each operation created
/// whole: the clone creates operations without their operands and sets them
/// afterwards, which allocates every operand list a second time (a quarter
/// of a copy's cost). Nothing when an operand or a successor is met before
/// its copy exists (a block using a value of a block after it), which only
/// the clone's second pass can map; nothing too when a location to unwrap
/// is met, as the state's finder says.
static mlir::Operation *cloneInOnePass(mlir::Operation *op, OnePassCopy &state) {
  mlir::IRMapping &mapper = state.mapper;
  if (state.finder.holds(op->getLoc()))
    return nullptr;
  llvm::SmallVector<mlir::Value, 8> operands;
  operands.reserve(op->getNumOperands());
  for (mlir::Value operand : op->getOperands()) {
    mlir::Value copy = mapper.lookupOrNull(operand);
    if (!copy)
      return nullptr;
    operands.push_back(copy);
  }
  llvm::SmallVector<mlir::Block *, 2> successors;
  for (mlir::Block *successor : op->getSuccessors()) {
    mlir::Block *copy = mapper.lookupOrNull(successor);
    if (!copy)
      return nullptr;
    successors.push_back(copy);
  }
  mlir::Operation *copy = mlir::Operation::create(
      op->getLoc(), op->getName(), op->getResultTypes(), operands,
      op->getRawDictionaryAttrs(), op->getPropertiesStorage(), successors,
      op->getNumRegions());
  mapper.map(op, copy);
  for (unsigned i = 0, e = op->getNumResults(); i != e; ++i)
    state.map(op->getResult(i), copy->getResult(i));
  for (unsigned i = 0, e = op->getNumRegions(); i != e; ++i) {
    if (!cloneRegionInOnePass(op->getRegion(i), copy->getRegion(i), state)) {
      copy->dropAllReferences();
      copy->destroy();
      return nullptr;
    }
  }
  return copy;
}

static bool cloneRegionInOnePass(mlir::Region &from, mlir::Region &into,
                                 OnePassCopy &state) {
  // Every block first, as the clone has them, so that branches can name
  // the blocks after them.
  for (mlir::Block &block : from) {
    auto *copy = new mlir::Block();
    into.push_back(copy);
    state.mapper.map(&block, copy);
    for (mlir::BlockArgument argument : block.getArguments()) {
      if (state.finder.holds(argument.getLoc()))
        return false;
      state.map(argument, copy->addArgument(argument.getType(), argument.getLoc()));
    }
  }
  for (auto [block, copy] : llvm::zip_equal(from, into)) {
    for (mlir::Operation &op : block) {
      mlir::Operation *opCopy = cloneInOnePass(&op, state);
      if (!opCopy)
        return false;
      copy.push_back(opCopy);
    }
  }
  return true;
}

/// A copy of \p op as MLIR's clone makes it, with the use-list orders of the
/// original; nothing when \p op holds a location to unwrap first, unless
/// they are \p unwrapped.
static mlir::Operation *cloneWithUseListOrders(mlir::Operation *op, bool unwrapped) {
  OnePassCopy state(!unwrapped);
  if (mlir::Operation *copy = cloneInOnePass(op, state)) {
    UseListOrderCopier copier(state.mapper);
    for (auto [from, to] : state.severalUses)
      copier.copy(from, to);
    return copy;
  }
  // Stopped by a location to unwrap, or by a use ahead of its definition
  // before the rest was looked at.
  if (!unwrapped && (state.finder.hasFound() || state.finder.holdsIn(op)))
    return nullptr;
  mlir::IRMapping mapper;
  mlir::Operation *copy = op->clone(mapper);
  copyUseListOrders(op, mapper);
  return copy;
}

/// A copy of \p module that writes as the same bytes. The operations of its
/// body hold no value another one uses (functions name each other only by
/// symbol), so each is copied on its own, in parallel. Nothing when the
/// module holds a location that unwrapSingleFusedLocations replaces, unless
/// they are \p unwrapped: the copy is then made once they are.
static mlir::OwningOpRef<mlir::ModuleOp> copyModule(mlir::ModuleOp module,
                                                    bool unwrapped) {
  mlir::Block *body = module.getBody();
  llvm::SmallVector<mlir::Operation *> ops;
  bool independent = module->getNumRegions() == 1 && body->getNumArguments() == 0 &&
                     llvm::hasSingleElement(module->getRegion(0));
  for (mlir::Operation &op : *body) {
    independent &= op.use_empty();
    ops.push_back(&op);
  }
  if (!independent) {
    if (!unwrapped && hasSingleFusedLocations(module))
      return nullptr;
    mlir::IRMapping mapper;
    mlir::OwningOpRef<mlir::ModuleOp> copy(
        llvm::cast<mlir::ModuleOp>(module->clone(mapper)));
    copyUseListOrders(module, mapper);
    return copy;
  }
  if (!unwrapped && SingleFusedLocationFinder().holds(module->getLoc()))
    return nullptr;
  mlir::OwningOpRef<mlir::ModuleOp> copy(
      llvm::cast<mlir::ModuleOp>(module->cloneWithoutRegions()));
  (*copy)->getRegion(0).push_back(new mlir::Block());
  llvm::SmallVector<mlir::Operation *> copies(ops.size());
  // The largest operations are copied first: one function much larger than
  // the others (a program's main, which calls all of them) otherwise starts
  // when the others are done, and the copy waits for it alone.
  V::forEachOperationLargeFirst(module->getContext(), ops, [&](size_t i) {
    copies[i] = cloneWithUseListOrders(ops[i], unwrapped);
  });
  if (llvm::is_contained(copies, nullptr)) {
    for (mlir::Operation *op : copies)
      if (op)
        op->destroy();
    return nullptr;
  }
  mlir::Block *copyBody = copy->getBody();
  for (mlir::Operation *op : copies)
    copyBody->push_back(op);
  return copy;
}

void TransformStep::storeInBackground(mlir::OwningOpRef<mlir::ModuleOp> copy,
                                      CachedDiagnosticList captured) {
  // The object code starts on the module while its copy, which writes as the
  // same bytes, is written and stored on a worker. The writer only reads the
  // copy; the context it shares with the lowering is thread-safe.
  uint8_t deviceIndex = output->getDeviceIndex();
  AsyncValueRef bytes = makeAsyncValue<RCRef<Buffer>>(deviceIndex);
  AsyncValueRef stored = makeAsyncValue<VLRT::Chain>(deviceIndex);
  record->pendingModule = bytes;
  record->pendingStore = stored;
  auto store = [self = shared_from_this(), copy = std::move(copy),
                captured = std::move(captured), bytes = bytes.take(),
                stored = stored.take()]() mutable {
    // Beside the phases that follow the main pipeline, not inside it.
    ProfileRegion region("Store in cache");
    RCRef<BufferOutputStream> result = BufferOutputStream::create();
    uint64_t moduleLength;
    bool written = writePayload(*copy, captured, *result, moduleLength);
    mlir::Location location = copy->getLoc();
    copy = nullptr;
    if (!written) {
      bytes->setError(makeStepError("failed to write bytecode file", location));
      stored->setError(makeStepError("failed to write bytecode file", location));
      return;
    }
    // Taken once the payload is whole: writing moves its bytes.
    RCRef<Buffer> moduleBytes = Buffer::createView(
        result->getBytes().take_front(moduleLength), RCRef<RCObject>(result));
    AsyncValueRef inserted =
        cacheInsertWithKey(*self->holder, self->device, self->key,
                           RCRef<Buffer>(std::move(result)), std::nullopt);
    AsyncValue *value = inserted.get();
    // The bytes come once the store is done, so that its warning precedes
    // whatever the next step's key leads to.
    value->andThen([inserted = std::move(inserted), bytes, stored,
                    moduleBytes = std::move(moduleBytes)]() mutable {
      reportInsertion(inserted.get());
      bytes->emplace<RCRef<Buffer>>(std::move(moduleBytes));
      stored->emplace<VLRT::Chain>();
    });
  };
  // Finished first: the caller's wake-up must not queue behind the store.
  finish();
  device->enqueue(std::move(store));
}

AsyncValueRef V::runCachedTransform(mlir::ModuleOp module,
                                    RCRef<CacheChainHolder> holder,
                                    AsyncValue *inputChain, mlir::PassManager &pm,
                                    TransformHook missHook, TransformHook hitHook,
                                    TransformStepRecord *record) {
  uint8_t deviceIndex = inputChain->getDeviceIndex();
  // The key material is hashed as it is written: only the key is looked up
  // and stored, and a hit keeps the input itself for a caller to go back to.
  std::string key;
  {
    ProfileRegion region("Cache key");
    XXH3HashingOStream keyMaterial;
    pm.printAsTextualPipeline(keyMaterial);
    if (mlir::failed(writeModuleKey(module, keyMaterial)))
      return AsyncValueRef::adopt(makeErrorAsyncValue(
          deviceIndex,
          makeStepError("failed to write bytecode file", module.getLoc())));
    key = formatCacheKeyDigest(keyMaterial);
  }

  AsyncValueRef output = makeAsyncValue<VLRT::Chain>(deviceIndex);
  auto step = std::make_shared<TransformStep>();
  step->module = module;
  step->holder = std::move(holder);
  step->pm = &pm;
  step->missHook = std::move(missHook);
  step->hitHook = std::move(hitHook);
  step->device = VLRT::Detail::getCPUDeviceTable().getDevice(deviceIndex);
  step->key = key;
  step->where = makeErrorContext(module.getLoc());
  step->record = record;
  if (record) {
    record->key = std::move(key);
    record->hit = false;
    record->input = nullptr;
    record->storedModule.reset();
    record->pendingModule.reset();
    record->pendingStore.reset();
  }
  step->output = AsyncValueRef(output).take();
  step->phase = ProfileRegion::current();
  inputChain->andThen([step] { step->find(); });
  return output;
}
