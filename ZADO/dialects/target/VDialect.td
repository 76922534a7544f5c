//===- VDialect.td - The target description dialect -----------------------===//
//
// The V dialect says what code is compiled for and carries the data-carrying
// attributes and types that the other dialects of the compiler share.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_TARGET_VDIALECT_TD
#define ZADO_DIALECTS_TARGET_VDIALECT_TD

include "mlir/IR/DialectBase.td"

def V_Dialect : Dialect {
  let name = "V";
  let cppNamespace = "::V";
  let summary = "Target descriptions and shared data-carrying attributes";
  let useDefaultAttributePrinterParser = 1;
  let useDefaultTypePrinterParser = 1;
  let hasConstantMaterializer = 1;
  let extraClassDeclaration = [{
    /// The process context attached to this MLIR context, or null.
    const RuntimeContextRef &getRuntimeContext() const { return runtimeContext; }
    /// Replaces the attached process context, releasing the previous one.
    void setRuntimeContext(RuntimeContextRef context) {
      runtimeContext = std::move(context);
    }

  private:
    void registerAttributes();
    void registerTypes();
    void registerInterfaceModels();

    RuntimeContextRef runtimeContext;

  public:
  }];
}

#endif // ZADO_DIALECTS_TARGET_VDIALECT_TD
