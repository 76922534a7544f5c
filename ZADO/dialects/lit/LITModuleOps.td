//===- LITModuleOps.td - Modules, packages and imports ---*- tablegen -*-===//
//
// The module structure of a program: packages, the modules of source files,
// resolved imports, and the placeholders of imports that name lookup has not
// resolved yet.
//
//===----------------------------------------------------------------------===//

#ifndef LIT_MODULE_OPS_TD
#define LIT_MODULE_OPS_TD

include "ZADO/dialects/lit/LITOpBase.td"

// A named symbol table whose one block holds declarations in no order.
class LIT_ModuleLikeOp<string mnemonic, list<Trait> traits = []>
    : LIT_Op<mnemonic, !listconcat([
        NoRegionArguments, GraphRegionNoTerminator, SymbolTable, Symbol],
        traits)> {
  let regions = (region SizedRegion<1>:$bodyRegion);
}

// A file module or a package: a declaration of the source program, which
// declares no compile-time parameters.
class LIT_SourceModuleOp<string mnemonic>
    : LIT_ModuleLikeOp<mnemonic, [IsolatedFromAbove, ZADO_DeclInterface,
                                  LIT_ASTDeclInterface]> {
  let extraClassDeclaration = [{
    ::llvm::ArrayRef<::V::ZADO::ParamDeclAttr> getParamDecls() { return {}; }
    ::mlir::StringAttr getDeclName() { return getSymNameAttr(); }
  }];
}

def LIT_FileModuleOp : LIT_SourceModuleOp<"file_module"> {
  let summary = "the module of one source file";
  let arguments = (ins SymbolNameAttr:$sym_name,
                       OptionalAttr<LIT_DocStringAttrConstraint>:$docString);
  let assemblyFormat = "$sym_name attr-dict-with-keyword $bodyRegion";
  let builders = [
    OpBuilder<(ins "::mlir::StringAttr":$symName), [{
      build($_builder, $_state, symName, {});
      $_state.regions.front()->emplaceBlock();
    }]>
  ];
}

def LIT_PackageOp : LIT_SourceModuleOp<"package"> {
  let summary = "a package of the source program";
  let arguments = (ins
    SymbolNameAttr:$sym_name,
    OptionalAttr<LIT_DocStringAttrConstraint>:$docString,
    OptionalAttr<LIT_LinkDependencyArrayAttrConstraint>:$dependencies,
    OptionalAttr<LIT_DenseResourceElementsArrayAttrConstraint>:$externLLVMBitcodeModules);
  let assemblyFormat = "$sym_name attr-dict-with-keyword $bodyRegion";
  let hasVerifier = 1;
  let builders = [
    OpBuilder<(ins "::mlir::StringAttr":$symName), [{
      build($_builder, $_state, symName, {}, {}, {});
      $_state.regions.front()->emplaceBlock();
    }]>
  ];
}

def LIT_ImportOp : LIT_ModuleLikeOp<"import"> {
  let summary = "a resolved import of a module";
  let arguments = (ins SymbolNameAttr:$sym_name,
                       SymbolNameAttr:$realModuleName,
                       UnitAttr:$allowAll);
  let assemblyFormat = [{
    $sym_name `real` $realModuleName (`allowAll` $allowAll^)?
    attr-dict-with-keyword $bodyRegion
  }];
  let builders = [
    OpBuilder<(ins "::mlir::StringAttr":$symName,
                   "::mlir::StringAttr":$realModuleName, "bool":$allowAll), [{
      build($_builder, $_state, symName, realModuleName,
            allowAll ? $_builder.getUnitAttr() : ::mlir::UnitAttr());
      $_state.regions.front()->emplaceBlock();
    }]>
  ];
}

def LIT_UnresolvedImportOp : LIT_Op<"unresolved_import"> {
  let summary = "an import of one name that lookup has not resolved yet";
  let arguments = (ins
    SymbolNameAttr:$moduleName,
    SymbolNameAttr:$importName,
    OptionalAttr<SymbolNameAttr>:$declName,
    OptionalAttr<LIT_LocationAttrConstraint>:$importNameLoc,
    OptionalAttr<LIT_LocationAttrConstraint>:$declNameLoc,
    DefaultValuedAttr<BoolAttr, "false">:$isLeafBinding);
  let assemblyFormat = [{
    $moduleName (`->` $declName^)? `as` $importName
    (`declNameLoc` `(` $declNameLoc^ `)`)?
    (`importNameLoc` `(` $importNameLoc^ `)`)? attr-dict
  }];
  let hasVerifier = 1;
}

def LIT_UnresolvedWildcardImportOp : LIT_Op<"unresolved_wildcard_import"> {
  let summary = "an import of all names of a module, not resolved yet";
  let arguments = (ins SymbolNameAttr:$moduleName, UnitAttr:$fullImport);
  let assemblyFormat = "`from` $moduleName attr-dict";
}

#endif // LIT_MODULE_OPS_TD
