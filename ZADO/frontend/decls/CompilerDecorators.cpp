//===- CompilerDecorators.cpp - Decorators kept for later stages ----------===//
//
// A decorator that no declaration hook takes is evaluated once the
// declaration's body is resolved. It must name one of the compiler's own
// decorator functions; its value is kept on the declaration, where later
// stages of the compiler read it.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/signatures/Signatures.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/decls/DecoratorNames.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/session/ParserSession.h"

using namespace V;
using namespace V::ZADO;

/// The decorator functions of the compiler, by the name they are called.
static constexpr llvm::StringLiteral compilerDecoratorNames[] = {
    "doc_hidden",        "lldb_formatter_wrapping_type",
    "register_internal", "register_shape_function",
    "enforce_io_param",  "register",
    "elementwise",       "view_kernel",
    "mutable"};

/// Whether \p value names or calls, with at most two arguments, one of the
/// compiler's decorator functions.
static bool isCompilerDecorator(mlir::TypedAttr value) {
  std::optional<llvm::StringRef> name = getCalleeBaseName(value);
  if (!name || !llvm::is_contained(compilerDecoratorNames, *name))
    return false;
  auto call = llvm::dyn_cast<ParamOperatorAttr>(value);
  return !call ||
         (call.getOpcode() == POC::apply && call.getOperands().size() < 4);
}

void V::ZADO::applyCompilerDecorators(
    DeclNode *node, llvm::ArrayRef<const ASTNode *> decorators,
    llvm::function_ref<bool(const ASTNode *)> hook) {
  if (node->isInvalid())
    return;
  ParserSession &session = node->getSession();
  ExprEmitter emitter =
      ExprEmitter::withoutBuilder(node, ExprContextKind::InDecorator);
  llvm::SmallVector<mlir::TypedAttr, 3> values;
  for (const ASTNode *decorator : decorators) {
    if (hook(decorator))
      continue;
    UValue value = emitter.emitExpr(decorator, ExprContextKind::InDecorator);
    mlir::TypedAttr attr =
        value.is(UValue::Param) ? value.getAttr() : mlir::TypedAttr();
    // A bare name of one function is that function.
    if (OverloadSetRecord *set = value.getOverloadSet())
      if (DeclNode *single = set->getSingleCandidate())
        if (auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(single->getOp()))
          attr = SymbolConstantAttr::get(session.getContext(),
                                         LIT::getQualifiedSymbolRef(fn), {},
                                         fn.getFuncTypeGenerator());
    // A bare function name stands for its function.
    if (attr)
      if (auto generator = llvm::dyn_cast<GeneratorType>(attr.getType());
          generator && generator.isFuncLiteralGenerator())
        attr = generator.getFuncLiteralSymbolConstant();
    if (value.isEmpty())
      continue;
    if (!attr || !isCompilerDecorator(attr))
      session.emitError(decorator->getLoc(), "unsupported compiler decorator")
          << decorator->getSourceRange();
    if (attr)
      values.push_back(attr);
  }
  // No list stands for the empty one.
  if (values.empty())
    return;
  auto list = DecoratorsAttr::get(session.getContext(), values);
  if (auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(node->getOp()))
    fn.setDecoratorsAttr(list);
  else if (auto structOp =
               llvm::dyn_cast_or_null<LIT::StructDeclOp>(node->getOp()))
    structOp.setDecoratorsAttr(list);
}
