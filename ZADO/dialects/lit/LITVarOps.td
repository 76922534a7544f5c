//===- LITVarOps.td - Local variables ---------------------*- tablegen -*-===//
//
// A local variable yields a reference to its storage whose origin is a
// compile-time parameter the variable declares; the lifetime checker marks
// where that storage's lifetime starts and ends.
//
//===----------------------------------------------------------------------===//

#ifndef LIT_VAR_OPS_TD
#define LIT_VAR_OPS_TD

include "ZADO/dialects/lit/LITOpBase.td"

def LIT_VarDeclOp : LIT_Op<"var.decl", [
    LIT_ASTDeclInterface,
    DeclareOpInterfaceMethods<OpAsmOpInterface, ["getAsmResultNames"]>,
    DeclareOpInterfaceMethods<ZADO_ParamOpInterface,
                              ["walkParamDecls", "walkParamDefinitions",
                               "setParamDecls"]>]> {
  let summary = "a named local variable and the reference to its storage";
  let arguments = (ins
    StrAttr:$name,
    LIT_VarDeclKindAttrConstraint:$kind,
    ZADO_ParamDeclAttrConstraint:$paramDecl);
  let results = (outs LIT_RefTypeConstraint:$result);
  let assemblyFormat = [{
    $name `` $kind `:` custom<VarRefType>(type($result), $paramDecl) attr-dict
  }];
  let builders = [
    OpBuilder<(ins "::mlir::Type":$resultType, "::llvm::StringRef":$name,
                   "::V::ZADO::LIT::VarDeclKind":$kind,
                   "::V::ZADO::ParamDeclAttr":$paramDecl), [{
      build($_builder, $_state, resultType, $_builder.getStringAttr(name),
            ::V::ZADO::LIT::VarDeclKindAttr::get($_builder.getContext(), kind),
            paramDecl);
    }]>,
    // Declares a mutable origin of the given name for the storage.
    OpBuilder<(ins "::mlir::Type":$elementType, "::llvm::StringRef":$name,
                   "::V::ZADO::LIT::VarDeclKind":$kind,
                   "::llvm::StringRef":$originName)>
  ];
  let extraClassDeclaration = [{
    ::mlir::StringAttr getDeclName() { return getNameAttr(); }
    bool isSynthetic() { return getKind() == ::V::ZADO::LIT::VarDeclKind::synth; }
    /// Unused variables are reported unless the compiler made them or their
    /// name starts with an underscore.
    bool shouldWarnIfUnused();
    /// The same reference to storage of `elementType`.
    void setElementType(::mlir::Type elementType);
  }];
}

class LIT_VarLifetimeOp<string mnemonic, string summaryText>
    : LIT_Op<"var.lifetime." # mnemonic> {
  let summary = summaryText;
  let arguments = (ins LIT_RefTypeConstraint:$ref);
  let assemblyFormat = "$ref attr-dict `:` type($ref)";
}

def LIT_VarLifetimeStartOp
    : LIT_VarLifetimeOp<"start", "the lifetime of the storage begins here">;
def LIT_VarLifetimeEndOp
    : LIT_VarLifetimeOp<"end", "the lifetime of the storage ends here">;

#endif // LIT_VAR_OPS_TD
