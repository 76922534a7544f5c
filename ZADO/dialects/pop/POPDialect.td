//===- POPDialect.td - The pop dialect definition ----------*- tablegen -*-===//
//
// The dialect of primitive operations: arithmetic, SIMD, pointers, memory,
// atomics and calls, with the exact literals and expression attributes that
// compile-time evaluation computes with.
//
//===----------------------------------------------------------------------===//

#ifndef POP_DIALECT_TD
#define POP_DIALECT_TD

include "mlir/IR/DialectBase.td"

def POP_Dialect : Dialect {
  let name = "pop";
  let cppNamespace = "::V::ZADO::POP";
  let summary = "Primitive operations on scalars, SIMD values, pointers and memory";
  let useDefaultAttributePrinterParser = 0;
  let useDefaultTypePrinterParser = 0;
  let hasConstantMaterializer = 1;
  let dependentDialects = ["::V::ZADO::ZADODialect"];
  let extraClassDeclaration = [{
    /// Lets each attribute family and operation family register its classes
    /// from the translation unit that defines them.
    template <typename... Attrs>
    void addAttributeFamily() { addAttributes<Attrs...>(); }
    template <typename... Ops>
    void addOperationFamily() { addOperations<Ops...>(); }

    /// The handle under which interpreter memory stores an integer or float
    /// literal: a number handed out by this table, never a host address, so
    /// that memory contents cannot name arbitrary host memory. The same
    /// literal always gets the same handle, from 1 on.
    uint64_t getLiteralHandle(::mlir::TypedAttr literal);
    /// The literal of a handle; null for 0 and for handles never given out.
    ::mlir::TypedAttr lookupLiteralHandle(uint64_t handle) const;

    ::mlir::Attribute parseAttribute(::mlir::DialectAsmParser &parser,
                                     ::mlir::Type type) const override;
    void printAttribute(::mlir::Attribute attr,
                        ::mlir::DialectAsmPrinter &printer) const override;
    ::mlir::Type parseType(::mlir::DialectAsmParser &parser) const override;
    void printType(::mlir::Type type,
                   ::mlir::DialectAsmPrinter &printer) const override;

  private:
    void registerAttributes();
    void registerTypes();
    void registerOperations();

    ::V::AttrHandleTable literalHandles;
  }];
}

#endif // POP_DIALECT_TD
