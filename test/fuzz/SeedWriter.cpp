//===- SeedWriter.cpp - Seeds of the fuzz targets from the lit tests ------===//
//
// zelk-fuzz-seeds text <out> <files...>
//   every split of every file (at "// -----"), one seed each;
// zelk-fuzz-seeds records <dialect> <out> <files...>
//   a record input (FuzzSupport.h) for each attribute and type of the
//   dialect found in the parsed splits;
// zelk-fuzz-seeds zelkc <out> <files...>
//   each parsed split written as a precompiled file of this build;
// zelk-fuzz-seeds named-payload <out> <files...>
//   the stem of each precompiled file's name and a line break, the program
//   beside it (the same stem with `.zelk`, when there is one), a NUL and the
//   MLIR bytecode the file holds;
// zelk-fuzz-seeds cache <out> <files...>
//   each parsed split as the payload of a transform cache entry: the split's
//   operations in a module, printed, an error with a note at the first one's
//   location, and the module's length.
//
// The folder is emptied first; seeds are named by their content's hash, so
// repeated values give one seed.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "ZADO/support/diagnostics/CachedDiagnostics.h"
#include "ZADO/support/packages/PrecompiledFile.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Block.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Operation.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Parser/Parser.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/Endian.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"
#include "llvm/Support/xxhash.h"

using namespace mlir;
using namespace zelk::fuzz;

static int fail(const llvm::Twine &message) {
  llvm::errs() << "zelk-fuzz-seeds: " << message << "\n";
  return 1;
}

/// The splits of a lit test file.
static SmallVector<std::string> splitsOf(StringRef path) {
  SmallVector<std::string> splits;
  auto buffer = llvm::MemoryBuffer::getFile(path, /*IsText=*/true);
  if (!buffer)
    return splits;
  SmallVector<StringRef> pieces;
  (*buffer)->getBuffer().split(pieces, "// -----");
  for (StringRef piece : pieces)
    splits.push_back(piece.str());
  return splits;
}

static bool writeSeed(StringRef folder, StringRef content) {
  if (content.empty())
    return true;
  SmallString<128> path(folder);
  llvm::sys::path::append(path, llvm::utohexstr(llvm::xxh3_64bits(content)));
  std::error_code ec;
  llvm::raw_fd_ostream os(path, ec);
  if (ec)
    return false;
  os << content;
  return true;
}

/// The operations of \p block in a module, as a transform cache entry's
/// payload; empty when the module does not verify.
static std::string writeCachePayload(Block &block) {
  if (block.empty())
    return {};
  Location loc = block.front().getLoc();
  OwningOpRef<ModuleOp> module = ModuleOp::create(UnknownLoc::get(loc->getContext()));
  module->getBody()->getOperations().splice(module->getBody()->end(),
                                            block.getOperations());
  if (failed(verify(*module)))
    return {};
  std::string bytes;
  llvm::raw_string_ostream os(bytes);
  module->print(os);
  uint64_t length = bytes.size();
  V::CachedDiagnostic note{loc, DiagnosticSeverity::Note, "a note", {}};
  V::writeCachedDiagnostics(
      os, {{loc, DiagnosticSeverity::Error, "an error", {note}}});
  char trailer[8];
  llvm::support::endian::write64le(trailer, length);
  os.write(trailer, 8);
  return bytes;
}

int main(int argc, char **argv) {
  SmallVector<StringRef> args(argv + 1, argv + argc);
  if (args.size() < 2)
    return fail("usage: zelk-fuzz-seeds text|records <dialect>|zelkc|named-payload|cache "
                "<out> <files...>");
  StringRef mode = args.front();
  args.erase(args.begin());
  StringRef dialectName;
  if (mode == "records") {
    dialectName = args.front();
    args.erase(args.begin());
  } else if (mode != "text" && mode != "zelkc" && mode != "named-payload" &&
             mode != "cache") {
    return fail("unknown mode '" + mode + "'");
  }
  if (args.empty())
    return fail("no output folder");
  StringRef folder = args.front();
  args.erase(args.begin());
  if (std::error_code ec = llvm::sys::fs::remove_directories(folder))
    return fail("cannot empty " + folder + ": " + ec.message());
  if (std::error_code ec = llvm::sys::fs::create_directories(folder))
    return fail("cannot create " + folder + ": " + ec.message());

  FuzzContext fuzzContext;
  MLIRContext &context = fuzzContext.get();
  const BytecodeDialectInterface *dialect = nullptr;
  if (mode == "records" && !(dialect = getBytecodeInterface(context, dialectName)))
    return fail("no bytecode interface for dialect '" + dialectName + "'");
  ParserConfig config(&context, /*verifyAfterParse=*/false);

  unsigned written = 0;
  for (StringRef file : args) {
    if (mode == "named-payload") {
      auto buffer = llvm::MemoryBuffer::getFile(file, /*IsText=*/false,
                                                /*RequiresNullTerminator=*/false);
      if (!buffer)
        return fail("cannot read " + file);
      V::ErrorOr<V::PrecompiledFile> opened =
          V::openPrecompiledFile((*buffer)->getMemBufferRef());
      if (opened.isError())
        return fail(opened.getMessage());
      SmallString<128> programPath(file);
      llvm::sys::path::replace_extension(programPath, ".zelk");
      std::string program;
      if (auto text = llvm::MemoryBuffer::getFile(programPath, /*IsText=*/true))
        program = (*text)->getBuffer().str();
      written += writeSeed(folder, (llvm::sys::path::stem(file) + "\n" +
                                    program + llvm::StringRef("\0", 1) +
                                    opened->payload)
                                       .str());
      continue;
    }
    for (const std::string &split : splitsOf(file)) {
      if (mode == "text") {
        written += writeSeed(folder, split);
        continue;
      }
      Block block;
      if (failed(parseSourceString(split, &block, config)))
        continue;
      if (mode == "zelkc") {
        // Only IR that verifies is ever written.
        for (Operation &op : block) {
          if (failed(verify(&op)))
            continue;
          std::string bytes;
          llvm::raw_string_ostream os(bytes);
          if (succeeded(V::writePrecompiledPackage(&op, os)))
            written += writeSeed(folder, bytes);
        }
        continue;
      }
      if (mode == "cache") {
        written += writeSeed(folder, writeCachePayload(block));
        continue;
      }
      AttrTypeWalker walker;
      walker.addWalk([&](Attribute attr) {
        if (&attr.getDialect() == dialect->getDialect())
          written += writeSeed(folder, RecordWriter::writeInput(*dialect, attr));
      });
      walker.addWalk([&](Type type) {
        if (&type.getDialect() == dialect->getDialect())
          written += writeSeed(folder, RecordWriter::writeInput(*dialect, type));
      });
      block.walk([&](Operation *op) {
        walker.walk(op->getAttrDictionary());
        if (Attribute properties = op->getPropertiesAsAttribute())
          walker.walk(properties);
        for (Type type : op->getResultTypes())
          walker.walk(type);
        for (Region &region : op->getRegions())
          for (Block &inner : region)
            for (BlockArgument argument : inner.getArguments())
              walker.walk(argument.getType());
      });
    }
  }
  if (!written)
    return fail("no seeds written to " + folder);
  return 0;
}
