//===- LITDialect.td - The lit dialect definition ----------*- tablegen -*-===//
//
// The front end's dialect: a resolved Zelk program as declarations, modules,
// calls, references with origins and ownership operations, and the form in
// which precompiled packages store it.
//
//===----------------------------------------------------------------------===//

#ifndef LIT_DIALECT_TD
#define LIT_DIALECT_TD

include "mlir/IR/DialectBase.td"

def LIT_Dialect : Dialect {
  let name = "lit";
  let cppNamespace = "::V::ZADO::LIT";
  let summary = "The resolved Zelk program as the front end hands it on";
  let useDefaultAttributePrinterParser = 0;
  let useDefaultTypePrinterParser = 0;
  let hasConstantMaterializer = 1;
  let hasOperationAttrVerify = 1;
  // Loaded first, so that lit registration can refer to their entities.
  let dependentDialects = ["::V::ZADO::ZADODialect",
                           "::V::ZADO::POP::POPDialect",
                           "::V::ZADO::CO::CODialect",
                           "::V::HLCF::HLCFDialect",
                           "::V::DebugInfo::DebugInfoDialect"];
  let extraClassDeclaration = [{
    ::mlir::Attribute parseAttribute(::mlir::DialectAsmParser &parser,
                                     ::mlir::Type type) const override;
    void printAttribute(::mlir::Attribute attr,
                        ::mlir::DialectAsmPrinter &printer) const override;
    ::mlir::Type parseType(::mlir::DialectAsmParser &parser) const override;
    void printType(::mlir::Type type,
                   ::mlir::DialectAsmPrinter &printer) const override;

    /// Lets each operation family register its operations from the
    /// translation unit that defines them.
    template <typename... Ops>
    void addOperationFamily() { addOperations<Ops...>(); }

    FullGeneratorMemo &getFullGeneratorMemo() { return fullGeneratorMemo; }
    /// The signatures bindImplicitOrigins made, by function type and origins.
    FullGeneratorMemo &getBoundSignatureMemo() { return boundSignatureMemo; }
    QualifiedSymbolMemo &getQualifiedSymbolMemo() {
      return qualifiedSymbolMemo;
    }
    const UnnamedValueNames &getUnnamedValueNames() const {
      return unnamedValueNames;
    }
    /// The tail-call kind attribute of each kind, and the empty list of
    /// implicit origins: every call operation built takes one of each, and
    /// uniquing them again in the context costs a lock and a hash.
    ::mlir::Attribute getTailKindAttr(unsigned kind) const {
      return tailKindAttrs[kind];
    }
    ::mlir::Attribute getNoOriginsAttr() const { return noOriginsAttr; }

  private:
    FullGeneratorMemo fullGeneratorMemo;
    FullGeneratorMemo boundSignatureMemo;
    QualifiedSymbolMemo qualifiedSymbolMemo;
    UnnamedValueNames unnamedValueNames;
    std::array<::mlir::Attribute, ::V::ZADO::getMaxEnumValForTailKind() + 1>
        tailKindAttrs;
    ::mlir::Attribute noOriginsAttr;

    void registerAttributes();
    void registerTypes();
    void registerOperations();
  }];
}

#endif // LIT_DIALECT_TD
