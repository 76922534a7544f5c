//===- DebugInfoBytecode.cpp - Bytecode of debuginfo ----------------------===//
//
// The dialect's own encoding of its attributes and types in MLIR bytecode:
// a varint code, then the fields. Call locations, conversion expressions,
// target-independent pointers and variants are left to MLIR's textual
// fallback. Bytecode comes from files, so every count, width and enumeration
// value is checked against the data before it is used.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h"

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "llvm/ADT/TypeSwitch.h"
#include "ZADO/support/BytecodeLists.h"

using namespace mlir;
using namespace V::DebugInfo;
using V::readBoundedList;

namespace {
enum AttributeCode : uint64_t {
  SourceNameCode = 0,
  CompileUnitCode = 1,
  FileCode = 2,
  LexicalBlockCode = 3,
  LocalVariableCode = 4,
  SubprogramCode = 5,
};

enum TypeCode : uint64_t {
  ArrayCode = 0,
  BasicCode = 1,
  MemberCode = 2,
  PointerCode = 3,
  StructCode = 4,
  SubroutineCode = 5,
  UnresolvedCode = 6,
  UnspecifiedCode = 7,
  VectorCode = 8,
};

/// A varint that must be one of the enumeration's values.
template <typename EnumT>
LogicalResult readEnum(DialectBytecodeReader &reader, EnumT &result,
                       StringRef name,
                       std::optional<EnumT> (*symbolize)(uint64_t)) {
  uint64_t value;
  if (failed(reader.readVarInt(value)))
    return failure();
  std::optional<EnumT> parsed = symbolize(value);
  if (!parsed)
    return reader.emitError() << "invalid " << name << " value: " << value;
  result = *parsed;
  return success();
}

struct DebugInfoBytecodeInterface : public BytecodeDialectInterface {
  DebugInfoBytecodeInterface(Dialect *dialect)
      : BytecodeDialectInterface(dialect) {}

  //===--------------------------------------------------------------------===//
  // Attributes
  //===--------------------------------------------------------------------===//

  Attribute readAttribute(DialectBytecodeReader &reader) const override {
    V::BytecodeNestingGuard nesting(reader);
    if (!nesting)
      return {};
    uint64_t code;
    if (failed(reader.readVarInt(code)))
      return {};
    MLIRContext *context = getContext();
    auto readSourceName = [&](SourceNameAttr &attr) {
      return reader.readAttribute(attr);
    };
    switch (code) {
    case SourceNameCode: {
      StringAttr name;
      SmallVector<SourceNameAttr> paramTypes, argTypes, decorators;
      SmallVector<StringAttr> paramValues;
      SourceNameAttr parent;
      SourceNameKind kind;
      if (failed(reader.readAttribute(name)) ||
          failed(readBoundedList(reader, paramTypes, readSourceName)) ||
          failed(readBoundedList(reader, argTypes, readSourceName)) ||
          failed(readBoundedList(reader, paramValues,
                                 [&](StringAttr &value) {
                                   return reader.readAttribute(value);
                                 })) ||
          failed(reader.readOptionalAttribute(parent)) ||
          failed(readEnum<SourceNameKind>(reader, kind, "SourceName kind",
                                          symbolizeSourceNameKind)) ||
          failed(readBoundedList(reader, decorators, readSourceName)))
        return {};
      return SourceNameAttr::get(context, name, paramTypes, argTypes,
                                 paramValues, parent, kind, decorators);
    }
    case CompileUnitCode: {
      unsigned language;
      DIFileAttr file;
      StringAttr producer;
      bool isOptimized;
      EmissionKind emissionKind;
      NameTableKind nameTableKind;
      if (failed(V::readFixedWidthVarInt(reader, language)) ||
          failed(reader.readAttribute(file)) ||
          failed(reader.readAttribute(producer)) ||
          failed(reader.readBool(isOptimized)) ||
          failed(readEnum<EmissionKind>(reader, emissionKind,
                                        "emission kind",
                                        symbolizeEmissionKind)) ||
          failed(readEnum<NameTableKind>(reader, nameTableKind,
                                         "name table kind",
                                         symbolizeNameTableKind)))
        return {};
      return DICompileUnitAttr::get(language, file, producer.getValue(),
                                    isOptimized, emissionKind, nameTableKind);
    }
    case FileCode: {
      StringAttr name, directory;
      if (failed(reader.readAttribute(name)) ||
          failed(reader.readAttribute(directory)))
        return {};
      return DIFileAttr::get(context, name, directory);
    }
    case LexicalBlockCode: {
      DILocalScopeAttr scope;
      DIFileAttr file;
      unsigned line, column;
      if (failed(reader.readAttribute(scope)) ||
          failed(reader.readAttribute(file)) ||
          failed(V::readFixedWidthVarInt(reader, line)) ||
          failed(V::readFixedWidthVarInt(reader, column)))
        return {};
      return DILexicalBlockAttr::get(context, scope, file, line, column);
    }
    case LocalVariableCode: {
      DILocalScopeAttr scope;
      StringAttr name;
      DIFileAttr file;
      unsigned line, arg, alignInBits, flags;
      DIType type;
      if (failed(reader.readAttribute(scope)) ||
          failed(reader.readAttribute(name)) ||
          failed(reader.readOptionalAttribute(file)) ||
          failed(V::readFixedWidthVarInt(reader, line)) ||
          failed(V::readFixedWidthVarInt(reader, arg)) ||
          failed(V::readFixedWidthVarInt(reader, alignInBits)) ||
          failed(reader.readType(type)) || failed(V::readFixedWidthVarInt(reader, flags)))
        return {};
      return DILocalVariableAttr::get(scope, name, file, line, arg,
                                      alignInBits, type,
                                      static_cast<DIFlags>(flags));
    }
    case SubprogramCode: {
      DICompileUnitAttr compileUnit;
      DIScopeAttr scope;
      SourceNameAttr sourceName;
      StringAttr linkageName;
      DIFileAttr file;
      unsigned line, scopeLine, flags;
      DISubroutineType type;
      if (failed(reader.readOptionalAttribute(compileUnit)) ||
          failed(reader.readOptionalAttribute(scope)) ||
          failed(reader.readAttribute(sourceName)) ||
          failed(reader.readOptionalAttribute(linkageName)) ||
          failed(reader.readOptionalAttribute(file)) ||
          failed(V::readFixedWidthVarInt(reader, line)) ||
          failed(V::readFixedWidthVarInt(reader, scopeLine)) ||
          failed(V::readFixedWidthVarInt(reader, flags)) || failed(reader.readType(type)))
        return {};
      return DISubprogramAttr::get(compileUnit, scope, sourceName, linkageName,
                                   file, line, scopeLine,
                                   static_cast<SubprogramFlags>(flags), type);
    }
    default:
      reader.emitError() << "unknown attribute code: " << code;
      return {};
    }
  }

  LogicalResult writeAttribute(Attribute attr,
                               DialectBytecodeWriter &writer) const override {
    return llvm::TypeSwitch<Attribute, LogicalResult>(attr)
        .Case([&](SourceNameAttr name) {
          writer.writeVarInt(SourceNameCode);
          writer.writeAttribute(name.getName());
          writer.writeList(name.getParamTypes(),
                           [&](Attribute a) { writer.writeAttribute(a); });
          writer.writeList(name.getArgTypes(),
                           [&](Attribute a) { writer.writeAttribute(a); });
          writer.writeList(name.getParamValues(),
                           [&](Attribute a) { writer.writeAttribute(a); });
          writer.writeOptionalAttribute(name.getParent());
          writer.writeVarInt(static_cast<uint64_t>(name.getKind()));
          writer.writeList(name.getDecorators(),
                           [&](Attribute a) { writer.writeAttribute(a); });
          return success();
        })
        .Case([&](DICompileUnitAttr unit) {
          writer.writeVarInt(CompileUnitCode);
          writer.writeVarInt(unit.getSourceLanguage());
          writer.writeAttribute(unit.getFile());
          writer.writeAttribute(unit.getProducer());
          writer.writeOwnedBool(unit.getIsOptimized());
          writer.writeVarInt(static_cast<uint64_t>(unit.getEmissionKind()));
          writer.writeVarInt(static_cast<uint64_t>(unit.getNameTableKind()));
          return success();
        })
        .Case([&](DIFileAttr file) {
          writer.writeVarInt(FileCode);
          writer.writeAttribute(file.getName());
          writer.writeAttribute(file.getDirectory());
          return success();
        })
        .Case([&](DILexicalBlockAttr block) {
          writer.writeVarInt(LexicalBlockCode);
          writer.writeAttribute(block.getScope());
          writer.writeAttribute(block.getFile());
          writer.writeVarInt(block.getLine());
          writer.writeVarInt(block.getColumn());
          return success();
        })
        .Case([&](DILocalVariableAttr variable) {
          writer.writeVarInt(LocalVariableCode);
          writer.writeAttribute(variable.getScope());
          writer.writeAttribute(variable.getName());
          writer.writeOptionalAttribute(variable.getFile());
          writer.writeVarInt(variable.getLine());
          writer.writeVarInt(variable.getArg());
          writer.writeVarInt(variable.getAlignInBits());
          writer.writeType(variable.getType());
          writer.writeVarInt(static_cast<uint32_t>(variable.getFlags()));
          return success();
        })
        .Case([&](DISubprogramAttr subprogram) {
          writer.writeVarInt(SubprogramCode);
          writer.writeOptionalAttribute(subprogram.getCompileUnit());
          writer.writeOptionalAttribute(subprogram.getScope());
          writer.writeAttribute(subprogram.getSourceName());
          writer.writeOptionalAttribute(subprogram.getLinkageName());
          writer.writeOptionalAttribute(subprogram.getFile());
          writer.writeVarInt(subprogram.getLine());
          writer.writeVarInt(subprogram.getScopeLine());
          writer.writeVarInt(
              static_cast<uint32_t>(subprogram.getSubprogramFlags()));
          writer.writeType(subprogram.getType());
          return success();
        })
        .Default([](Attribute) { return failure(); });
  }

  //===--------------------------------------------------------------------===//
  // Types
  //===--------------------------------------------------------------------===//

  Type readType(DialectBytecodeReader &reader) const override {
    V::BytecodeNestingGuard nesting(reader);
    if (!nesting)
      return {};
    uint64_t code;
    if (failed(reader.readVarInt(code)))
      return {};
    MLIRContext *context = getContext();
    auto readMember = [&](DIMemberType &member) {
      return reader.readType(member);
    };
    auto readDIType = [&](DIType &type) { return reader.readType(type); };
    switch (code) {
    case ArrayCode:
    case VectorCode: {
      DIType elementType;
      uint64_t count;
      if (failed(reader.readType(elementType)) ||
          failed(reader.readVarInt(count)))
        return {};
      if (code == ArrayCode)
        return DIArrayType::get(context, elementType, count);
      return DIVectorType::get(context, elementType, count, StringAttr());
    }
    case BasicCode: {
      StringAttr name;
      uint64_t sizeInBits;
      unsigned alignInBits, encoding;
      if (failed(reader.readAttribute(name)) ||
          failed(reader.readVarInt(sizeInBits)) ||
          failed(V::readFixedWidthVarInt(reader, alignInBits)) ||
          failed(V::readFixedWidthVarInt(reader, encoding)))
        return {};
      return DIBasicType::get(context, name, sizeInBits, alignInBits,
                              encoding);
    }
    case MemberCode: {
      StringAttr name;
      DIType type;
      if (failed(reader.readAttribute(name)) || failed(reader.readType(type)))
        return {};
      return DIMemberType::get(context, name, type);
    }
    case PointerCode: {
      DIType elementType;
      unsigned sizeInBits, alignInBits;
      uint64_t encodedSpace;
      if (failed(reader.readType(elementType)) ||
          failed(V::readFixedWidthVarInt(reader, sizeInBits)) ||
          failed(V::readFixedWidthVarInt(reader, alignInBits)) ||
          failed(reader.readVarInt(encodedSpace)))
        return {};
      std::optional<unsigned> addressSpace;
      if (encodedSpace != 0) {
        if ((encodedSpace & 1) == 0 ||
            (encodedSpace >> 1) > std::numeric_limits<uint32_t>::max()) {
          reader.emitError() << "invalid address space encoding: "
                             << encodedSpace;
          return {};
        }
        addressSpace = static_cast<unsigned>(encodedSpace >> 1);
      }
      return DIPointerType::get(context, elementType, sizeInBits, alignInBits,
                                addressSpace);
    }
    case StructCode: {
      StringAttr name;
      SmallVector<DIMemberType> members;
      if (failed(reader.readAttribute(name)) ||
          failed(readBoundedList(reader, members, readMember)))
        return {};
      return DIStructType::get(context, name, members);
    }
    case SubroutineCode: {
      unsigned callingConvention;
      SmallVector<DIType> arguments, results;
      if (failed(V::readFixedWidthVarInt(reader, callingConvention)) ||
          failed(readBoundedList(reader, arguments, readDIType)) ||
          failed(readBoundedList(reader, results, readDIType)))
        return {};
      return DISubroutineType::get(context, callingConvention, arguments,
                                   results);
    }
    case UnresolvedCode: {
      Type wrapped;
      if (failed(reader.readType(wrapped)))
        return {};
      return DIUnresolvedMLIRType::getChecked(
          [&] { return reader.emitError(); }, wrapped);
    }
    case UnspecifiedCode: {
      StringAttr name;
      if (failed(reader.readAttribute(name)))
        return {};
      return DIUnspecifiedType::get(name);
    }
    default:
      reader.emitError() << "unknown attribute code: " << code;
      return {};
    }
  }

  LogicalResult writeType(Type type,
                          DialectBytecodeWriter &writer) const override {
    auto writeTypes = [&](auto types) {
      writer.writeList(types, [&](Type t) { writer.writeType(t); });
    };
    return llvm::TypeSwitch<Type, LogicalResult>(type)
        .Case([&](DIArrayType array) {
          writer.writeVarInt(ArrayCode);
          writer.writeType(array.getElementType());
          writer.writeVarInt(array.getElementCount());
          return success();
        })
        .Case([&](DIBasicType basic) {
          writer.writeVarInt(BasicCode);
          writer.writeAttribute(basic.getName());
          writer.writeVarInt(basic.getSizeInBits());
          writer.writeVarInt(basic.getAlignInBits());
          writer.writeVarInt(basic.getEncoding());
          return success();
        })
        .Case([&](DIMemberType member) {
          writer.writeVarInt(MemberCode);
          writer.writeAttribute(member.getName());
          writer.writeType(member.getType());
          return success();
        })
        .Case([&](DIPointerType pointer) {
          writer.writeVarInt(PointerCode);
          writer.writeType(pointer.getElementType());
          writer.writeVarInt(pointer.getSizeInBits());
          writer.writeVarInt(pointer.getAlignInBits());
          std::optional<unsigned> space = pointer.getAddressSpace();
          writer.writeVarInt(space ? uint64_t(*space) * 2 + 1 : 0);
          return success();
        })
        .Case([&](DIStructType structType) {
          writer.writeVarInt(StructCode);
          writer.writeAttribute(structType.getName());
          writeTypes(structType.getMembers());
          return success();
        })
        .Case([&](DISubroutineType subroutine) {
          writer.writeVarInt(SubroutineCode);
          writer.writeVarInt(subroutine.getCallingConvention());
          writeTypes(subroutine.getArgumentTypes());
          writeTypes(subroutine.getResultTypes());
          return success();
        })
        .Case([&](DIUnresolvedMLIRType unresolved) {
          writer.writeVarInt(UnresolvedCode);
          writer.writeType(unresolved.getType());
          return success();
        })
        .Case([&](DIUnspecifiedType unspecified) {
          writer.writeVarInt(UnspecifiedCode);
          writer.writeAttribute(unspecified.getName());
          return success();
        })
        .Case([&](DIVectorType vector) {
          writer.writeVarInt(VectorCode);
          writer.writeType(vector.getElementType());
          writer.writeVarInt(vector.getElementCount());
          return success();
        })
        .Default([](Type) { return failure(); });
  }
};
} // namespace

namespace V::DebugInfo {
void registerBytecodeInterface(DebugInfoDialect *dialect) {
  dialect->addInterfaces<DebugInfoBytecodeInterface>();
}
} // namespace V::DebugInfo
