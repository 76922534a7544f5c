//===- LITLowering.h - State shared by the steps of lower-lit -*- C++ -*-===//
//
// `lower-lit` flattens the declarations of a lit module into zado generators
// in several steps that hand each other what they learned: the struct table
// (fields and layout facts of each lowered struct), the positions of origin
// parameters removed from each generator, and the test for origin-only
// types with the values that stand in for them. They live here, private to
// the lit passes.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TRANSFORMS_LIT_LITLOWERING_H
#define ZADO_TRANSFORMS_LIT_LITLOWERING_H

#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/support/ir/InlineWalk.h"
#include "ZADO/support/ir/KindSlots.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/BitVector.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/SmallPtrSet.h"

namespace V::ZADO::LIT {

/// What the lowering of one `lit.struct.decl` records for the conversion of
/// its types and values.
struct StructLoweringInfo {
  ::mlir::Attribute sourceName;
  /// The declaration's parameters, origin parameters included.
  ParamDeclArrayAttr params;
  /// An `i1` value: false for register-passable structs.
  ::mlir::TypedAttr memoryOnly;
  /// The declared minimum alignment, else the index 1.
  ::mlir::TypedAttr alignment;
  ::mlir::Location loc;
  ::llvm::SmallVector<std::pair<::mlir::StringAttr, ::mlir::Type>, 3> fields;
  /// The `zado.struct.generator` made for the struct.
  ::mlir::FlatSymbolRefAttr generator;
  bool inProgress = false;
  bool done = false;
};

/// The structs of one run, by mangled name, in the order they were lowered.
struct StructLoweringTable {
  ::llvm::DenseMap<std::pair<::mlir::StringAttr, ::mlir::StringAttr>, unsigned>
      fieldIndices;
  ::llvm::MapVector<::mlir::StringAttr, StructLoweringInfo> structs;

  const StructLoweringInfo *lookup(::mlir::StringAttr name) const {
    auto it = structs.find(name);
    return it == structs.end() ? nullptr : &it->second;
  }
};

/// Per generator name, the positions of its parameters that were removed
/// because they only carry origins; the vector's size is the parameter
/// count before removal.
using ErasedParamMap = ::llvm::DenseMap<::mlir::StringAttr, ::llvm::BitVector>;

/// A reference with nested parts as one flat reference whose name joins the
/// parts with "::"; a flat reference as it is.
::mlir::SymbolRefAttr flattenSymbolRef(::mlir::SymbolRefAttr ref);

/// A plain builtin element (V::isPlainBuiltinElement), or a reference to a
/// top-level symbol by a plain string: lower-lit's rewrites of attributes
/// and types give both back as they are, since no rule of theirs matches a
/// reference that needs no flattening, and each distinct reference (a call
/// of each function of a program) would miss in their memos.
bool isKeptByLITRewrites(::mlir::Attribute attr);

/// Tells which parameter types only carry origins, and the constants that
/// stand in for their values once such parameters are gone.
class OriginErasureInfo {
public:
  OriginErasureInfo(::mlir::ModuleOp module, const StructLoweringTable &table)
      : module(module), table(table) {}

  /// An origin, an origin set, or a struct made of those only.
  bool isErasedType(::mlir::Type type);
  /// The canonical value of an erased type; null for other types.
  ::mlir::TypedAttr getReplacementValue(::mlir::Type type);

private:
  /// The field values of a struct made of origins only; null when the
  /// struct has another field (or contains itself).
  const ::llvm::SmallVector<std::pair<::mlir::TypedAttr, ::mlir::StringAttr>>
      *getQualifyingFields(::mlir::Type type);

  ::mlir::ModuleOp module;
  const StructLoweringTable &table;
  /// The flattened reference each struct symbol asked about is known by:
  /// flattening joins the nested names into a new string each time.
  ::llvm::DenseMap<::mlir::Attribute, ::mlir::SymbolRefAttr> flatSymbols;
  ::llvm::DenseMap<::mlir::Attribute,
                   ::llvm::SmallVector<std::pair<::mlir::TypedAttr,
                                                 ::mlir::StringAttr>>>
      qualifying;
  ::llvm::DenseSet<::mlir::Attribute> notQualifying;
  ::llvm::DenseSet<::mlir::Attribute> underExamination;
};

/// Removes the declarations of erased types from `decls`, keeping the order
/// of the others; the result has one bit per entry before removal, set for
/// each removed one.
::llvm::BitVector eraseOriginParams(::llvm::SmallVectorImpl<ParamDeclAttr> &decls,
                                    OriginErasureInfo &info);

/// What the lowering of every function body and declaration makes again
/// and again, looked up in the context once for a run: the names of
/// `zado.call` and `zado.generator`, the empty dictionary and array, and
/// the tail kind of a call that has none. The workers that lower bodies
/// share it, only reading it.
struct LoweredOpParts {
  explicit LoweredOpParts(::mlir::MLIRContext *context);

  ::mlir::OperationName callName, generatorName;
  ::mlir::DictionaryAttr noAttributes;
  ::mlir::ArrayAttr noElements;
  /// A `TailKindAttr` of the default kind.
  ::mlir::Attribute noTailKind;
};

/// What the lowering of function bodies makes of each kind of operation
/// met lately (LowerLITFunctions.cpp); one for each thread that lowers
/// bodies.
using BodyKindSlots = ::V::KindSlots<uint8_t>;

/// The state of one run of lower-lit.
struct LITLoweringState {
  LITLoweringState(::mlir::ModuleOp module)
      : module(module), symbolTable(module), erasure(module, structs),
        parts(module.getContext()) {}

  ::mlir::ModuleOp module;
  ::mlir::SymbolTable symbolTable;
  StructLoweringTable structs;
  OriginErasureInfo erasure;
  ErasedParamMap erasedParams;
  /// The functions whose bodies were lowered ahead of their declarations.
  ::llvm::SmallPtrSet<::mlir::Operation *, 0> loweredBodies;
  const LoweredOpParts parts;
  BodyKindSlots bodyKinds;

  /// The substituter that puts `outer` in front of a method's generator,
  /// one list deeper; the methods of a declaration come one after another
  /// with the same list, and share what its memo holds.
  ParamSubstituter &getOuterParamSubstituter(
      ::llvm::ArrayRef<ParamDeclAttr> outer) {
    if (!outerSubstituter || !::llvm::equal(outer, outerParams)) {
      outerParams.assign(outer.begin(), outer.end());
      outerSubstituter.emplace(outer, outer.size());
    }
    return *outerSubstituter;
  }

private:
  ::llvm::SmallVector<ParamDeclAttr> outerParams;
  std::optional<ParamSubstituter> outerSubstituter;
};

/// Gives the operations of a `lit.fn`'s body their zado forms (calls,
/// closures, nested functions, returns of errors); what only the front end
/// and the lifetime checker needed goes. It touches nothing outside the
/// body but `erasure`'s answers and `kinds`, and reports nothing.
void lowerFunctionBody(OriginErasureInfo &erasure,
                       const LoweredOpParts &parts, BodyKindSlots &kinds,
                       ::mlir::Operation *fn);

/// Replaces the attributes of `op` with what `replace` makes of each, as
/// replaceAttributesInAnyOrder replaces them (its discardable attributes,
/// then its inherent ones; none changes when `replace` fails for one), for
/// the kinds most operations of a lowered module are (generators, calls,
/// constants, loads and stores), whose inherent attributes it reads and
/// sets in their properties rather than asking for each by name (a
/// generator has fourteen); nothing for an operation of another kind.
std::optional<::llvm::LogicalResult> replaceKnownAttributes(
    ::mlir::Operation *op,
    ::llvm::function_ref<::mlir::Attribute(::mlir::Attribute)> replace);

/// Inserts a lowered declaration (outside any block) into the module before
/// `anchor`, at the end when null; fails with an error when its name is
/// taken.
::llvm::LogicalResult insertLoweredSymbol(LITLoweringState &state,
                                          ::mlir::Operation *symbol,
                                          ::mlir::Operation *anchor);

/// Turns one `lit.fn` into a `zado.generator` named `name`, with `outer`
/// parameters in front of its own, inserted before `anchor`; fails only when
/// the name is taken.
::llvm::LogicalResult lowerFunction(LITLoweringState &state,
                                    ::mlir::Operation *fn,
                                    ::llvm::ArrayRef<ParamDeclAttr> outer,
                                    ::mlir::Operation *anchor,
                                    ::mlir::StringAttr name);

} // namespace V::ZADO::LIT

#endif // ZADO_TRANSFORMS_LIT_LITLOWERING_H
