//===- ZADODialect.td - The zado dialect definition --------*- tablegen -*-===//
//
// The core dialect of the compiler: every compile-time value is a zado
// attribute and every value type of the elaborated program a zado type.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECT_TD
#define ZADO_DIALECT_TD

include "mlir/IR/DialectBase.td"

def ZADO_Dialect : Dialect {
  let name = "zado";
  let cppNamespace = "::V::ZADO";
  let summary = "Compile-time values, parameter expressions and types of zelk";
  let useDefaultAttributePrinterParser = 0;
  let useDefaultTypePrinterParser = 0;
  let hasConstantMaterializer = 1;
  let dependentDialects = ["::V::VDialect", "::V::InterpreterDialect"];
  let extraClassDeclaration = [{
    using PrettyTypeParseFn = std::function<::mlir::Type(::mlir::AsmParser &)>;
    using PrettyTypePrintFn =
        std::function<void(::mlir::AsmPrinter &, ::mlir::Type)>;
    using TypeFromAttrHook = std::function<::mlir::FailureOr<::mlir::Type>(
        ::mlir::AsmParser &, ::mlir::Attribute)>;

    /// Makes `keyword` readable inside parameter expressions and after
    /// "!zado.", and lets `print` write every type of `typeID`.
    void registerPrettyType(::llvm::StringRef keyword, PrettyTypeParseFn parse,
                            ::mlir::TypeID typeID, PrettyTypePrintFn print);
    /// Adds a keyword that is only read, never printed.
    void registerPrettyTypeKeyword(::llvm::StringRef keyword,
                                   PrettyTypeParseFn parse);
    std::optional<::llvm::StringRef>
    lookupPrettyTypeKeyword(::mlir::TypeID typeID) const;
    const PrettyTypeParseFn *lookupPrettyTypeParser(::llvm::StringRef keyword) const;
    const PrettyTypePrintFn *lookupPrettyTypePrinter(::mlir::TypeID typeID) const;
    const ::llvm::StringMap<PrettyTypeParseFn> &getPrettyTypeParsers() const {
      return prettyTypeParsers;
    }
    void setTypeFromAttrHook(TypeFromAttrHook hook) {
      typeFromAttrHook = std::move(hook);
    }
    const TypeFromAttrHook &getTypeFromAttrHook() const {
      return typeFromAttrHook;
    }

    /// Lets each attribute family register its classes from the translation
    /// unit that defines their storage.
    template <typename... Attrs>
    void addAttributeFamily() { addAttributes<Attrs...>(); }
    /// The same for each operation family.
    template <typename... Ops>
    void addOperationFamily() { addOperations<Ops...>(); }

    /// The handle under which interpreter memory stores a type value: a
    /// number, never a host pointer, so that memory contents cannot name
    /// arbitrary host memory. The same value always gets the same handle,
    /// from 1 on, for the life of the context.
    uint64_t getTypeValueHandle(::mlir::TypedAttr value);
    /// The value of a handle; null for 0 and for handles never given out.
    ::mlir::TypedAttr lookupTypeValueHandle(uint64_t handle) const;

    /// What stripping all sugar makes of an attribute or a type (by opaque
    /// pointer), which depends on the element alone; null when not known.
    /// The results stay for the life of the context, as the elements do.
    const void *lookupDesugared(const void *element) const;
    void rememberDesugared(
        ::llvm::ArrayRef<std::pair<const void *, const void *>> results);

    /// Whether substituting parameter values can change an attribute or a
    /// type (by opaque pointer), which depends on the element alone; absent
    /// when not known yet. Kept for the life of the context, as desugaring
    /// is.
    std::optional<bool> lookupSubstitutable(const void *element) const;
    void rememberSubstitutable(
        ::llvm::ArrayRef<std::pair<const void *, bool>> results);

    /// Whether a symbol constant occurs in an attribute or a type (by opaque
    /// pointer), its types included, which depends on the element alone.
    ::V::ElementMemo<bool> &getSymbolConstantHolders() {
      return symbolConstantHolders;
    }

    /// Notes a flat symbol that a symbol constant made in this context
    /// names.
    void noteConstantSymbol(::mlir::SymbolRefAttr symbol) {
      std::lock_guard<std::mutex> lock(constantSymbolsMutex);
      constantSymbols.insert(symbol);
    }
    /// Whether some symbol constant made in this context names the flat
    /// `symbol`, whether or not that constant is still held: no attribute
    /// can hold a symbol constant of a symbol never noted. Kept for the
    /// life of the context, as the constants are.
    bool isConstantSymbol(::mlir::SymbolRefAttr symbol) const {
      std::lock_guard<std::mutex> lock(constantSymbolsMutex);
      return constantSymbols.contains(symbol);
    }

    /// Whether an attribute or a type (by opaque pointer) holds no
    /// positional parameter reference, of any dialect, reaching outside the
    /// scopes it opens, so that no depth shift changes it; this depends on
    /// the element alone.
    enum class ShiftClosure : uint8_t { Open, Closed };
    ::V::ElementMemo<ShiftClosure> &getShiftClosures() { return shiftClosures; }

    /// The list of pointers that a pointer map makes of a list of types (by
    /// opaque pointer), with the address space it was made for: every use
    /// of a pack asks it again, each time of the same whole pack.
    using PointerMapResult = std::pair<const void *, const void *>;
    ::V::ElementMemo<PointerMapResult> &getPointerMaps() { return pointerMaps; }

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

    ::llvm::StringMap<PrettyTypeParseFn> prettyTypeParsers;
    ::llvm::DenseMap<::mlir::TypeID, PrettyTypePrintFn> prettyTypePrinters;
    ::llvm::DenseMap<::mlir::TypeID, std::string> prettyTypeKeywords;
    TypeFromAttrHook typeFromAttrHook;
    ::V::AttrHandleTable typeValueHandles;
    ::V::ElementMemo<const void *> desugared;
    ::V::ElementMemo<bool> substitutable;
    ::V::ElementMemo<bool> symbolConstantHolders;
    mutable std::mutex constantSymbolsMutex;
    ::llvm::DenseSet<::mlir::SymbolRefAttr> constantSymbols;
    // Of its own type, so that its recent answers (a table per type of
    // answer) do not push out those of the memos above.
    ::V::ElementMemo<ShiftClosure> shiftClosures;
    ::V::ElementMemo<PointerMapResult> pointerMaps;
  }];
}

#endif // ZADO_DIALECT_TD
