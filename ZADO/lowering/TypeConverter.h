//===- TypeConverter.h - The program's types in the LLVM dialect -*- C++ -*-===//
//
// The one type converter of every lowering pass to the LLVM dialect: MLIR's
// LLVM type converter with the zado, pop and co types that survive
// elaboration. ZADO structs are laid out by the target's ZADO layout, so their
// LLVM form may hold padding members; the converter remembers where each ZADO
// field landed.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_LOWERING_TYPECONVERTER_H
#define ZADO_LOWERING_TYPECONVERTER_H

#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/lowering/LLVMOperationMaker.h"

#include "mlir/Conversion/LLVMCommon/TypeConverter.h"
#include "llvm/ADT/DenseMap.h"

#include <optional>

namespace V::ZADO {

class StructType;

class ZADOToLLVMTypeConverter : public mlir::LLVMTypeConverter {
public:
  /// Without \p lifetimeMarkers the patterns bracket no stack slot with
  /// llvm lifetime markers (see the `lifetime-markers` pass options).
  explicit ZADOToLLVMTypeConverter(TargetInfoAttr targetInfo,
                                   bool lifetimeMarkers = true);
  ~ZADOToLLVMTypeConverter() override;

  TargetInfoAttr getTargetInfo() const { return targetInfo; }

  /// Whether stack slots get llvm lifetime markers.
  bool makesLifetimeMarkers() const { return lifetimeMarkers; }

  /// The LLVM element index of field \p field of \p type in its converted
  /// struct. Patterns convert the struct type before they ask; a type not
  /// converted yet is converted here first.
  unsigned getLLVMFieldIndex(StructType type, unsigned field) const;
  /// As getLLVMFieldIndex, or nullopt when \p type has no field \p field.
  std::optional<unsigned> findLLVMFieldIndex(StructType type,
                                             unsigned field) const;

  /// \p value, a constant of type index, as an integer of the lowered
  /// index width. The same constants recur all over a module (a literal in
  /// many calls, sizes, bounds), and looking one up here costs a fraction of
  /// uniquing its lowered attribute again.
  mlir::IntegerAttr getLoweredIndexAttr(mlir::IntegerAttr value) const;

  /// What the patterns make their calls, loads, stores and constants with;
  /// made on first use, as most converters never need it.
  const LLVMOperationMaker &getOperationMaker() const {
    if (!operationMaker)
      operationMaker.emplace(&getContext());
    return *operationMaker;
  }

private:
  mlir::Type convertStruct(StructType type) const;

  TargetInfoAttr targetInfo;
  bool lifetimeMarkers;
  /// (ZADO struct type, field index) -> LLVM element index. Written by the
  /// struct conversion, which the converter's own cache runs once per type.
  mutable llvm::DenseMap<std::pair<mlir::Type, unsigned>, unsigned>
      fieldIndexMap;
  /// Index constant -> its lowered attribute (getLoweredIndexAttr).
  mutable llvm::DenseMap<mlir::Attribute, mlir::IntegerAttr> loweredIndexAttrs;
  mutable std::optional<LLVMOperationMaker> operationMaker;
};

} // namespace V::ZADO

#endif // ZADO_LOWERING_TYPECONVERTER_H
