//===- AIREncoding.h - Field encodings of AIR records -----------*- C++ -*-===//
//
// The small encodings that the AIR record writers share: operation flags,
// operator codes, integers and ranges, attribute kinds and the encoded
// forms of linkage, orderings and the like.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_CODEGEN_AIR_AIRENCODING_H
#define ZADO_CODEGEN_AIR_AIRENCODING_H

#include "llvm/ADT/SmallVector.h"
#include "llvm/IR/Attributes.h"
#include "llvm/IR/Instructions.h"
#include "llvm/Support/Alignment.h"

namespace llvm {
class APInt;
class BitstreamWriter;
class ConstantRange;
class GlobalValue;
class Comdat;
} // namespace llvm

namespace V::ZADO {

/// The flags word of an instruction or constant expression; 0 for none.
/// Comparisons never carry flags, and floating-point operations carry their
/// fast-math flags only when their type is floating point.
uint64_t getOptimizationFlags(const llvm::Value *V);
unsigned getEncodedCastOpcode(unsigned Opcode);
unsigned getEncodedBinaryOpcode(unsigned Opcode);
unsigned getEncodedUnaryOpcode(unsigned Opcode);
void emitSignedInt64(llvm::SmallVectorImpl<uint64_t> &Vals, uint64_t V);
void emitWideAPInt(llvm::SmallVectorImpl<uint64_t> &Vals, const llvm::APInt &A);
void emitConstantRange(llvm::SmallVectorImpl<uint64_t> &Record,
                       const llvm::ConstantRange &CR, bool EmitBitWidth);

/// The bitcode code of an attribute kind; 0 for the kinds AIR leaves out.
uint64_t getAttrKindEncoding(llvm::Attribute::AttrKind Kind);

unsigned getEncodedAlign(llvm::MaybeAlign A);
unsigned getEncodedOrdering(llvm::AtomicOrdering Ordering);
unsigned getEncodedRMWOperation(llvm::AtomicRMWInst::BinOp Op);
unsigned getEncodedLinkage(const llvm::GlobalValue &GV);
unsigned getEncodedVisibility(const llvm::GlobalValue &GV);
unsigned getEncodedDLLStorageClass(const llvm::GlobalValue &GV);
unsigned getEncodedThreadLocalMode(const llvm::GlobalValue &GV);
unsigned getEncodedUnnamedAddr(const llvm::GlobalValue &GV);
unsigned getEncodedComdatSelectionKind(const llvm::Comdat &C);

/// How the characters of a string can be written: as Char6, as 7-bit or as
/// 8-bit values.
enum class StringEncoding { Char6, Fixed7, Fixed8 };
StringEncoding getStringEncoding(llvm::StringRef Str);

/// Writes a record of \p Str's characters, through \p Abbrev when every
/// character is a Char6 one.
void writeStringRecord(llvm::BitstreamWriter &Stream, unsigned Code,
                       llvm::StringRef Str, unsigned Abbrev);

} // namespace V::ZADO

#endif // ZADO_CODEGEN_AIR_AIRENCODING_H
