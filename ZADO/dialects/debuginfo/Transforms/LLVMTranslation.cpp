//===- LLVMTranslation.cpp - debuginfo to LLVM debug attributes -----------===//
//
// Scopes, variables and types of the debuginfo dialect become the llvm
// dialect's debug attributes; conversion expressions become DWARF
// expressions. Translations are memoised for one run, so one compile unit or
// subprogram gets one distinct identity however often it is referred to.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/DebugInfoTypeConversion.h"
#include "ZADO/dialects/debuginfo/Transforms/LLVMTranslation.h"

#include "mlir/Conversion/LLVMCommon/TypeConverter.h"
#include "mlir/Dialect/LLVMIR/LLVMTypes.h"
#include "llvm/ADT/TypeSwitch.h"
#include "llvm/BinaryFormat/Dwarf.h"

using namespace mlir;
using namespace V::DebugInfo;

//===----------------------------------------------------------------------===//
// llvm types as debug-info types
//===----------------------------------------------------------------------===//

void V::DebugInfo::addLLVMTypeRules(AttrTypeReplacer &replacer,
                                    const LLVMTypeConverter &converter) {
  // The callbacks below are stored in the replacer and run later, so they hold raw pointers to it
  // and to the converter's data layout. Both must stay alive and in place while the replacer is in
  // use; in DebugInfoToLLVM they belong to locals of one function.
  AttrTypeReplacer *self = &replacer;
  const llvm::DataLayout *layout = &converter.getDataLayout();
  // Added last, tried first: pointer, struct, array, vector.
  replacer.addReplacement(
      [self](VectorType type) -> std::optional<std::pair<Type, WalkResult>> {
        // The element goes back through the same replacer, and so through these rules, before the
        // vector type is built. getNumElements multiplies all dimensions, so vector<2x4xf32> is
        // described as one run of 8 elements. The name stays null.
        return std::make_pair(
            Type(DIVectorType::get(type.getContext(),
                                   replaceDIType(*self, type.getElementType()),
                                   type.getNumElements(), StringAttr())),
            WalkResult::advance());
      });
  replacer.addReplacement(
      [self](LLVM::LLVMArrayType type)
          -> std::optional<std::pair<Type, WalkResult>> {
        // Nested arrays stay nested, unlike vectors: for [2 x [3 x i32]] the element reenters this
        // rule, giving an array of 2 whose element is an array of 3.
        return std::make_pair(
            Type(DIArrayType::get(type.getContext(),
                                  replaceDIType(*self, type.getElementType()),
                                  type.getNumElements())),
            WalkResult::advance());
      });
  replacer.addReplacement(
      [self](LLVM::LLVMStructType type)
          -> std::optional<std::pair<Type, WalkResult>> {
        MLIRContext *context = type.getContext();
        SmallVector<DIMemberType> members;
        // LLVM struct bodies carry no member names, so the position supplies one: {i8, i32} gets
        // field_0 and field_1. The order must be kept, because translateMembers derives offsets
        // from it and translateAggregate picks a member by index.
        for (auto [index, element] : llvm::enumerate(type.getBody()))
          members.push_back(DIMemberType::get(
              context, StringAttr::get(context, "field_" + Twine(index)),
              replaceDIType(*self, element)));
        // A literal struct has no identifier and getName asserts on one, so it gets the empty
        // string instead.
        StringRef name = type.isIdentified() ? type.getName() : "";
        return std::make_pair(
            Type(DIStructType::get(context, StringAttr::get(context, name),
                                   members)),
            WalkResult::advance());
      });
  replacer.addReplacement(
      [layout](LLVM::LLVMPointerType type)
          -> std::optional<std::pair<Type, WalkResult>> {
        MLIRContext *context = type.getContext();
        unsigned space = type.getAddressSpace();
        // An LLVM pointer does not say what it points to, so the pointee is an unspecified type.
        // This also ends the recursion: a struct that holds a pointer to itself is not entered a
        // second time.
        auto opaque = DIUnspecifiedType::get(context, "opaque");
        unsigned size = layout->getPointerSizeInBits(0);
        // The data layout answers in bytes while the debug types hold bits, so a preferred
        // alignment of 8 becomes 64.
        unsigned align = 8 * layout->getPointerPrefAlignment(space).value();
        return std::make_pair(
            Type(DIPointerType::get(context, opaque, size, align, space)),
            WalkResult::advance());
      });
}

//===----------------------------------------------------------------------===//
// Types
//===----------------------------------------------------------------------===//

LLVM::DITypeAttr DebugInfoLLVMTranslator::translateType(Type type) {
  if (!type)
    return {};
  // Results are stored under the debug-info form, so this lookup hits for types already in that
  // form. Other types are replaced first and may hit at the second lookup, which lets an LLVM type
  // and its debug-info equivalent share one entry.
  if (LLVM::DITypeAttr cached = typeMemo.lookup(type))
    return cached;
  DIType described = replaceDIType(typeReplacer, type);
  if (!described)
    return {};
  if (LLVM::DITypeAttr cached = typeMemo.lookup(described))
    return cached;
  LLVM::DITypeAttr result = translateUncached(described);
  // A failed translation is stored as null, which the lookups above cannot tell from a missing
  // entry, so it is tried again on the next request.
  typeMemo[described] = result;
  return result;
}

// LLVM models an unspecified type as a basic type with its own tag. Size and encoding are 0
// because nothing but the name is known.
static LLVM::DIBasicTypeAttr getUnspecified(MLIRContext *context,
                                            StringRef name) {
  return LLVM::DIBasicTypeAttr::get(context,
                                    llvm::dwarf::DW_TAG_unspecified_type,
                                    StringAttr::get(context, name), 0, 0);
}

// An alignment of 0 means unknown and must not reach alignTo, which needs a nonzero one; it is
// taken as 1 and leaves the value alone. roundUp(40, 32) is 64, roundUp(40, 0) is 40.
static uint64_t roundUp(uint64_t value, uint64_t alignment) {
  return llvm::alignTo(value, alignment ? alignment : 1);
}

// Builds the composite for both structs and variants. With laidOut, offsets, size and alignment
// are computed from the members and the two size arguments are overwritten; without it, each
// member sits at offset 0 and the caller's size and alignment are used. For members of 8, 32 and 8
// bits, each aligned to its size, the offsets are 0, 32 and 64, the end is 72, and the struct is
// 96 bits aligned to 32.
LLVM::DITypeAttr DebugInfoLLVMTranslator::translateMembers(
    ArrayRef<DIMemberType> members, unsigned tag, StringAttr name,
    bool laidOut, uint64_t sizeInBits, uint32_t alignInBits) {
  MLIRContext *context = name.getContext();
  SmallVector<LLVM::DINodeAttr> elements;
  uint64_t offset = 0;
  uint32_t structAlign = 0;
  for (DIMemberType member : members) {
    uint32_t align = member.getAlignInBits();
    uint64_t size = member.getSizeInBits();
    // Rounding must come before the member is recorded, and its size is added only afterwards, so
    // that the recorded offset is the member's start.
    if (laidOut)
      offset = roundUp(offset, align);
    elements.push_back(LLVM::DIDerivedTypeAttr::get(
        context, llvm::dwarf::DW_TAG_member, member.getName(),
        translateType(member.getType()), size, align, laidOut ? offset : 0,
        std::nullopt, LLVM::DINodeAttr()));
    if (laidOut) {
      offset += size;
      structAlign = std::max(structAlign, align);
    }
  }
  if (laidOut) {
    // Tail padding makes the size a multiple of the largest member alignment. With no members, or
    // none of known alignment, structAlign is 0 and the plain end offset is kept.
    sizeInBits = structAlign ? llvm::alignTo(offset, structAlign) : offset;
    alignInBits = structAlign;
  }
  return LLVM::DICompositeTypeAttr::get(
      context, tag, name, LLVM::DIFileAttr(), 0, LLVM::DIScopeAttr(),
      LLVM::DITypeAttr(), LLVM::DIFlags::Zero, sizeInBits, alignInBits,
      LLVM::DIExpressionAttr(), LLVM::DIExpressionAttr(),
      LLVM::DIExpressionAttr(), LLVM::DIExpressionAttr(), elements);
}

/// One subrange of \p count elements.
static LLVM::DINodeAttr getSubrange(MLIRContext *context, uint64_t count) {
  // The count is given and both bounds and the stride stay null, so a count of 4 means four
  // elements from the source language's default lower bound.
  return LLVM::DISubrangeAttr::get(
      context, IntegerAttr::get(IntegerType::get(context, 64), count),
      Attribute(), Attribute(), Attribute());
}

// Nested types are translated through translateType rather than by calling this again, so they use
// the memo as well.
LLVM::DITypeAttr DebugInfoLLVMTranslator::translateUncached(DIType type) {
  MLIRContext *context = type.getContext();
  StringAttr empty = StringAttr::get(context, "");
  return llvm::TypeSwitch<Type, LLVM::DITypeAttr>(type)
      .Case([&](DIBasicType basic) {
        return LLVM::DIBasicTypeAttr::get(context,
                                          llvm::dwarf::DW_TAG_base_type,
                                          basic.getName(),
                                          basic.getSizeInBits(),
                                          basic.getEncoding());
      })
      .Case([&](DIPointerType pointer) {
        // The address space is passed even when it is 0, whereas struct members pass none.
        return LLVM::DIDerivedTypeAttr::get(
            context, llvm::dwarf::DW_TAG_pointer_type, StringAttr(),
            translateType(pointer.getElementType()), pointer.getSizeInBits(),
            pointer.getAlignInBits(), 0, pointer.getAddressSpace(),
            LLVM::DINodeAttr());
      })
      .Case([&](DIStructType structType) {
        // The two zeros are placeholders that translateMembers replaces with the computed layout.
        return translateMembers(structType.getMembers(),
                                llvm::dwarf::DW_TAG_structure_type,
                                structType.getName(), /*laidOut=*/true, 0, 0);
      })
      .Case([&](DIVariantType variant) {
        // Alternatives share the same storage, so they are not laid out one after another, and the
        // size and alignment come from the variant itself.
        return translateMembers(variant.getVariants(),
                                llvm::dwarf::DW_TAG_variant_part, empty,
                                /*laidOut=*/false, variant.getSizeInBits(),
                                variant.getAlignInBits());
      })
      .Case([&](DIArrayType array) {
        return LLVM::DICompositeTypeAttr::get(
            context, llvm::dwarf::DW_TAG_array_type, empty, LLVM::DIFileAttr(),
            0, LLVM::DIScopeAttr(), translateType(array.getElementType()),
            LLVM::DIFlags::Zero, DIType(array).getSizeInBits(), 0,
            LLVM::DIExpressionAttr(), LLVM::DIExpressionAttr(),
            LLVM::DIExpressionAttr(), LLVM::DIExpressionAttr(),
            {getSubrange(context, array.getElementCount())});
      })
      .Case([&](DIVectorType vector) {
        // A vector uses the array tag too; the Vector flag is what tells it from an array.
        return LLVM::DICompositeTypeAttr::get(
            context, llvm::dwarf::DW_TAG_array_type, vector.getName(),
            LLVM::DIFileAttr(), 0, LLVM::DIScopeAttr(),
            translateType(vector.getElementType()), LLVM::DIFlags::Vector,
            DIType(vector).getSizeInBits(), 0, LLVM::DIExpressionAttr(),
            LLVM::DIExpressionAttr(), LLVM::DIExpressionAttr(),
            LLVM::DIExpressionAttr(),
            {getSubrange(context, vector.getElementCount())});
      })
      .Case([&](DISubroutineType subroutine) {
        SmallVector<LLVM::DITypeAttr> types;
        // The first entry of a subroutine type is its result, so the slot must be filled even
        // without a single result type; otherwise the first argument would be read as the result.
        // Zero or several results put the null type there.
        if (subroutine.getResultTypes().size() == 1)
          types.push_back(translateType(subroutine.getResultTypes().front()));
        else
          types.push_back(LLVM::DINullTypeAttr::get(context));
        for (DIType argument : subroutine.getArgumentTypes())
          types.push_back(translateType(argument));
        return LLVM::DISubroutineTypeAttr::get(
            context, subroutine.getCallingConvention(), types);
      })
      .Case([&](DIUnspecifiedType unspecified) {
        return getUnspecified(context, unspecified.getName().getValue());
      })
      .Case([&](DIUnresolvedMLIRType unresolved) {
        // The wrapped type has no debug layout, so its printed form becomes the name a debugger
        // can show.
        std::string name;
        llvm::raw_string_ostream os(name);
        unresolved.getType().print(os);
        return getUnspecified(context, name);
      })
      .Case([&](DIMemberType member) { return translateType(member.getType()); })
      .Default([&](Type other) {
        // A target-independent pointer should have been lowered already; it
        // is described by its text rather than dropped.
        std::string name;
        llvm::raw_string_ostream os(name);
        other.print(os);
        return getUnspecified(context, name);
      });
}

//===----------------------------------------------------------------------===//
// Attributes
//===----------------------------------------------------------------------===//

Attribute DebugInfoLLVMTranslator::translateAttribute(Attribute attr) {
  if (!attr)
    return {};
  if (Attribute cached = attributeMemo.lookup(attr))
    return cached;
  // The nodes an attribute refers to come back through this function while it is translated, so
  // scopes shared by several variables or blocks are found in the memo. A null result counts as a
  // miss and is computed again.
  Attribute result = translateUncached(attr);
  attributeMemo[attr] = result;
  return result;
}

/// The expression \p base followed by one operation without arguments.
static Attribute appendOperation(Attribute base, unsigned opcode) {
  // A null or foreign base gives null, so a failure deep in a nested expression reaches the
  // outermost one.
  auto expr = llvm::dyn_cast_if_present<LLVM::DIExpressionAttr>(base);
  if (!expr)
    return {};
  SmallVector<LLVM::DIExpressionElemAttr> elements(expr.getOperations());
  // DWARF operations run from left to right, so the inner expression's operations come first and
  // the new one goes last.
  elements.push_back(
      LLVM::DIExpressionElemAttr::get(expr.getContext(), opcode, {}));
  return LLVM::DIExpressionAttr::get(expr.getContext(), elements);
}

// Describes one field of an aggregate variable: the operand's operations followed by a fragment of
// bit offset and bit size. For members of 8, 32 and 8 bits, each aligned to its size, index 2
// gives offset 64 and size 8.
Attribute
DebugInfoLLVMTranslator::translateAggregate(DIAggregatesIntoExprAttr expr) {
  auto operand = llvm::dyn_cast_if_present<LLVM::DIExpressionAttr>(
      translateAttribute(expr.getFieldExpr()));
  if (!operand)
    return {};
  auto composite =
      llvm::dyn_cast_if_present<LLVM::DICompositeTypeAttr>(
          translateType(expr.getType()));
  if (!composite)
    return {};
  ArrayRef<LLVM::DINodeAttr> elements = composite.getElements();
  // A fragment must be smaller than its variable, since LLVM's verifier rejects one that covers it
  // whole. A sole element therefore needs no fragment, and neither does a field as large as the
  // composite, tested below.
  if (elements.size() == 1)
    return operand;
  unsigned index = expr.getFieldIndex();
  if (index >= elements.size())
    return {};
  auto field = llvm::dyn_cast<LLVM::DIDerivedTypeAttr>(elements[index]);
  if (!field)
    return {};
  if (field.getSizeInBits() == composite.getSizeInBits())
    return operand;
  uint64_t offset = 0;
  for (LLVM::DINodeAttr element : elements.take_front(index)) {
    auto member = llvm::dyn_cast<LLVM::DIDerivedTypeAttr>(element);
    if (!member)
      continue;
    // Repeats the rounding of translateMembers, so for a struct the fragment starts at the offset
    // recorded for the member. The two must change together.
    offset = roundUp(offset, member.getAlignInBits()) + member.getSizeInBits();
  }
  if (field.getAlignInBits())
    offset = llvm::alignTo(offset, field.getAlignInBits());
  SmallVector<LLVM::DIExpressionElemAttr> ops(operand.getOperations());
  // The fragment has to be the last operation of an expression, so it follows the operand's own.
  ops.push_back(LLVM::DIExpressionElemAttr::get(
      expr.getContext(), llvm::dwarf::DW_OP_LLVM_fragment,
      {offset, field.getSizeInBits()}));
  return LLVM::DIExpressionAttr::get(expr.getContext(), ops);
}

Attribute DebugInfoLLVMTranslator::translateUncached(Attribute attr) {
  MLIRContext *context = attr.getContext();
  // Each call makes a new identity, so compile units and subprograms must be reached through
  // translateAttribute; translating one here twice would give two different nodes.
  auto newId = [&] { return DistinctAttr::create(UnitAttr::get(context)); };
  auto file = [&](Attribute a) {
    return llvm::dyn_cast_if_present<LLVM::DIFileAttr>(translateAttribute(a));
  };
  auto scope = [&](Attribute a) {
    return llvm::dyn_cast_if_present<LLVM::DIScopeAttr>(translateAttribute(a));
  };
  return llvm::TypeSwitch<Attribute, Attribute>(attr)
      .Case([&](DIFileAttr f) {
        return LLVM::DIFileAttr::get(context, f.getName(), f.getDirectory());
      })
      .Case([&](DICompileUnitAttr unit) {
        // The enum casts carry the number over unchanged, so the enumerators on both sides have to
        // agree in value.
        return LLVM::DICompileUnitAttr::get(
            context, newId(), unit.getSourceLanguage(), file(unit.getFile()),
            unit.getProducer(), unit.getIsOptimized(),
            static_cast<LLVM::DIEmissionKind>(unit.getEmissionKind()),
            static_cast<LLVM::DINameTableKind>(unit.getNameTableKind()),
            StringAttr());
      })
      .Case([&](DISubprogramAttr sp) {
        auto annotation = LLVM::DIAnnotationAttr::get(
            context, StringAttr::get(context, "zelk_source_name"),
            sp.getSourceName().getQualifiedName());
        // The null DistinctAttr and false say that the node is not part of a recursive definition;
        // newId() is its real identity. The plain name goes in the name field, while the qualified
        // one travels in the annotation.
        return LLVM::DISubprogramAttr::get(
            context, DistinctAttr(), false, newId(),
            llvm::dyn_cast_if_present<LLVM::DICompileUnitAttr>(
                translateAttribute(sp.getCompileUnit())),
            scope(sp.getScope()), sp.getSourceName().getName(),
            sp.getLinkageName(), file(sp.getFile()), sp.getLine(),
            sp.getScopeLine(),
            static_cast<LLVM::DISubprogramFlags>(sp.getSubprogramFlags()),
            llvm::dyn_cast_if_present<LLVM::DISubroutineTypeAttr>(
                translateType(sp.getType())),
            {}, {annotation});
      })
      .Case([&](DILexicalBlockAttr block) {
        return LLVM::DILexicalBlockAttr::get(context, scope(block.getScope()),
                                             file(block.getFile()),
                                             block.getLine(),
                                             block.getColumn());
      })
      .Case([&](DILocalVariableAttr variable) {
        return LLVM::DILocalVariableAttr::get(
            context, scope(variable.getScope()), variable.getName(),
            file(variable.getFile()), variable.getLine(), variable.getArg(),
            variable.getAlignInBits(), translateType(variable.getType()),
            static_cast<LLVM::DIFlags>(variable.getFlags()));
      })
      .Case([&](DICallLocAttr call) -> Attribute { return call.getCallLoc(); })
      .Case([&](DIIRValueExprAttr) {
        // An empty expression denotes the value itself and is the base that the cases below
        // extend: a dereference of it becomes the single operation DW_OP_deref.
        return LLVM::DIExpressionAttr::get(context, {});
      })
      .Case([&](DIDerefExprAttr deref) {
        return appendOperation(translateAttribute(deref.getPtrExpr()),
                               llvm::dwarf::DW_OP_deref);
      })
      .Case([&](DIRefOfExprAttr ref) {
        // DebugInfoToLLVM erases the value operations whose expression contains a reference before
        // it converts, so their expressions do not arrive here from that pass.
        return appendOperation(translateAttribute(ref.getValueExpr()),
                               llvm::dwarf::DW_OP_LLVM_implicit_pointer);
      })
      .Case([&](DIAggregatesIntoExprAttr agg) { return translateAggregate(agg); })
      .Default([](Attribute) { return Attribute(); });
}
