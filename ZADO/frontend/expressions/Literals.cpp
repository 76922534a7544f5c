//===- Literals.cpp - Literal expressions as values of prelude structs ----===//
//
// A literal is never a bare MLIR constant: numbers and strings construct the
// prelude's `IntLiteral`, `FloatLiteral` and `StringLiteral`, whose one
// parameter holds the exact literal; `True` and `False` construct `Bool`;
// a t-string calls the library's `__make_tstring`. The library decides
// what each becomes.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/pop/POPDialect.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/parse/LiteralValues.h"
#include "ZADO/frontend/session/ParserListener.h"
#include "ZADO/frontend/session/ParserSession.h"

using namespace V;
using namespace V::ZADO;

// Each token is decoded by itself before joining, in source order, so a literal written as "ab"
// "cd" gives abcd and nothing in one token changes how the next is read. A node without tokens
// gives an empty string.
std::string V::ZADO::getStringLiteralValue(const StringLiteralExpr *node) {
  std::string text;
  for (llvm::StringRef token : node->tokens)
    text += stringLiteralValue(token);
  return text;
}

// The common last step for integer, float and string literals. The literal becomes the single
// parameter of the struct type, and the constructor is then called without operands, so the value
// travels in the type alone. On success \p dest has been moved into the call and must not be used
// again by the caller; the early returns leave it alone.
UValue V::ZADO::emitLiteralStruct(mlir::TypedAttr literal, mlir::Type type,
                                  const ASTNode *node, LValue &dest,
                                  ExprEmitter &emitter) {
  // The lookup has reported why the prelude has no such type.
  if (isTypeCheckErrorType(type))
    return {};
  ParserSession &session = emitter.getSession();
  // A type without a declaration, or one declared by something other than a struct, leaves
  // `structDecl` null and `params` empty. Such cases then end in the same "malformed" report
  // below.
  DeclNode *decl = lookupDeclOfType(type, session);
  auto structDecl = decl ? llvm::dyn_cast_or_null<LIT::StructDeclOp>(
                               decl->getOp())
                         : LIT::StructDeclOp();
  llvm::ArrayRef<ParamDeclAttr> params;
  if (structDecl && structDecl.getParams())
    params = structDecl.getParams().getValue();
  // Exactly one parameter is accepted; with none or several the type stays null and fails the next
  // check. Sugar is stripped so that a parameter type spelled through an alias is still
  // recognised.
  mlir::Type paramType =
      params.size() == 1
          ? stripSugarFromParamType(params.front().getType(),
                                    /*aliasesOnly=*/false)
          : mlir::Type();
  // This check also protects the code after it: a non-null `paramType` can only come from a
  // non-null `structDecl`, whose signature is read next without another test.
  if (!llvm::isa_and_nonnull<POP::IntLiteralType, POP::FloatLiteralType,
                             StringType>(paramType)) {
    session.emitError(node->getLoc(), "malformed Literal type");
    return {};
  }
  // Every literal of a value names the same type; binding the signature
  // to the value again for each would build what is already there.
  auto key = std::make_tuple(decl,
                             structDecl.getSignature().getAsOpaquePointer(),
                             literal.getAsOpaquePointer());
  // MLIR attributes are uniqued within a context, so equal literals have equal pointers: the
  // second `7` in a source finds the struct type made for the first. The signature is part of the
  // key, so a type bound under one signature is not handed out for another. A null result means no
  // entry yet.
  mlir::Type structType = session.literalStructTypes.lookup(key);
  if (!structType) {
    structType = structDecl.getStructType({literal});
    session.literalStructTypes[key] = structType;
  }
  CallOperands operands(CallKind::TypeCall, node, std::move(dest));
  return emitConstructorCall(emitter, structType, operands);
}

// Takes text that is already decoded, not a source token, which lets the compiler's own strings,
// such as a function name, become a `StringLiteral` too. A failed prelude lookup needs no check
// here because `emitLiteralStruct` returns early on the error type.
UValue V::ZADO::emitStringLiteralValue(llvm::StringRef text,
                                       const ASTNode *node, LValue &dest,
                                       ExprEmitter &emitter) {
  mlir::MLIRContext *context = emitter.getContext();
  auto value = mlir::StringAttr::get(text, StringType::get(context));
  mlir::Type type = emitter.getSession().lookupPreludeType(
      "StringLiteral", emitter.getOwner(), node->getLoc());
  return emitLiteralStruct(value, type, node, dest, emitter);
}

// Unlike the number and string literals, this one does not go through `emitLiteralStruct`: the
// scalar 1 or 0 is handed to `wrapInBool`, the same route `conforms_to` takes for its answer.
static UValue emitBoolLiteral(const BoolLiteralExpr *node, LValue &dest,
                              ExprEmitter &emitter) {
  return emitter.wrapInBool(SIMDAttr::getScalar(emitter.getContext(),
                                                node->value ? 1 : 0),
                            node, dest);
}

static UValue emitIntLiteral(const IntLiteralExpr *node, LValue &dest,
                             ExprEmitter &emitter) {
  // The sign bit decides whether a widening is needed. An 8-bit 255 has its top bit set and would
  // read as -1 when taken as signed; extended with a zero to 9 bits it stays 255. A value such as
  // 127 keeps its width.
  llvm::APInt value = integerLiteralValue(node->text);
  // The magnitude reads as a non-negative signed number.
  if (value.isSignBitSet())
    value = value.zext(value.getBitWidth() + 1);
  auto literal = POP::IntLiteralAttr::getMinimal(emitter.getContext(), value);
  mlir::Type type = emitter.getSession().lookupPreludeType(
      "IntLiteral", emitter.getOwner(), node->getLoc());
  return emitLiteralStruct(literal, type, node, dest, emitter);
}

// The source text goes straight to `floatLiteralValue` and its result into the attribute; no
// rounding to a host floating-point type is done in between here.
static UValue emitFloatLiteral(const FloatLiteralExpr *node, LValue &dest,
                               ExprEmitter &emitter) {
  auto literal = POP::FloatLiteralAttr::get(emitter.getContext(),
                                            floatLiteralValue(node->text));
  mlir::Type type = emitter.getSession().lookupPreludeType(
      "FloatLiteral", emitter.getOwner(), node->getLoc());
  return emitLiteralStruct(literal, type, node, dest, emitter);
}

/// A t-string calls `__make_tstring` with the format text bound as its
/// parameter and the interpolated values as its arguments.
static UValue emitTStringLiteral(const TStringLiteralExpr *node, LValue &dest,
                                 ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  llvm::SmallString<128> format;
  llvm::SmallVector<std::pair<UValue, const ASTNode *>, 4> values;
  // Each interpolation adds one `{}` to the format and one entry to `values`, so the nth
  // placeholder belongs to the nth value. The parts `x=`, a, ` y=`, b give the format `x={} y={}`
  // with the values a and b. Keep the two in step when adding another kind of part.
  for (const TStringPart &part : node->parts) {
    if (part.kind == TStringPart::Literal) {
      format += decodeTStringPiece(part.text, part.raw);
      continue;
    }
    format += "{}";
    // The value gets a destination of its own, as \p dest is meant for the result of the whole
    // call. One interpolation that fails to emit gives up the t-string.
    LValue argumentDest(ExprContextKind::InOperatorArgument);
    UValue value = emitter.emitExprIntoDest(part.expr, argumentDest);
    if (!value)
      return {};
    values.emplace_back(std::move(value), part.expr);
  }
  mlir::MLIRContext *context = session.getContext();
  auto text = mlir::StringAttr::get(format, StringType::get(context));
  llvm::SmallVector<DeclNode *, 4> candidates = session.lookupBuiltinFunctionIn(
      "std.format.tstring", "__make_tstring", node->getLoc());
  if (candidates.empty())
    return {};
  auto set = llvm::makeIntrusiveRefCnt<OverloadSetRecord>(
      mlir::StringAttr::get(context, "__make_tstring"), candidates,
      emitter.getOwner(), node);
  // The format is a compile-time parameter, so it is bound only now that the loop has gathered all
  // of its pieces. The values, in contrast, go in as ordinary call operands below.
  set->paramBindings.addOperand({}, UValue::param(text), node,
                                PassKind::Positional);
  CallOperands operands(CallKind::DirectCall, node, std::move(dest), values);
  return emitOverloadedCall(*set, operands, emitter);
}

// Walks outwards from the owner and stops at the nearest struct, trait or extension, so inside a
// nested type `Self` means the inner one. Scopes without an operation are passed over.
static UValue emitSelfLiteral(const ASTNode *node, LValue &dest,
                              ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  DeclNode *scope = emitter.getOwner();
  for (; scope; scope = scope->getParent())
    if (llvm::isa_and_nonnull<LIT::StructDeclOp, LIT::TraitDeclOp,
                              LIT::ExtensionDeclOp>(scope->getOp()))
      break;
  if (!scope) {
    session.emitError(node->getLoc(), "'Self' type may only be used inside "
                                      "a struct, trait, or extension");
    return {};
  }
  // Finding the scope is not enough: its self type can still be null, which gets a message of its
  // own.
  mlir::Type self = scope->getSelfType();
  if (!self) {
    session.emitError(node->getLoc(),
                      "'Self' type is not available in this context");
    return {};
  }
  // The listener is told only after both checks, so it hears of no `Self` that failed to resolve.
  notifyNamedReference(session, "Self", llvm::ArrayRef(scope), node,
                       node->getLoc());
  return emitter.emitIntoDest(makeTypeValue(self), node, dest);
}

// Picks the emission by node kind. The caller must pass a literal node, since a kind not listed
// here is treated as unreachable and not reported.
UValue V::ZADO::emitLiteral(const ASTNode *node, LValue &dest,
                            ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  switch (node->getKind()) {
  case ExprKind::BoolLiteral:
    return emitBoolLiteral(llvm::cast<BoolLiteralExpr>(node), dest, emitter);
  case ExprKind::IntLiteral:
    return emitIntLiteral(llvm::cast<IntLiteralExpr>(node), dest, emitter);
  case ExprKind::FloatLiteral:
    return emitFloatLiteral(llvm::cast<FloatLiteralExpr>(node), dest,
                            emitter);
  case ExprKind::StringLiteral:
    return emitStringLiteralValue(
        getStringLiteralValue(llvm::cast<StringLiteralExpr>(node)), node, dest,
        emitter);
  case ExprKind::TStringLiteral:
    return emitTStringLiteral(llvm::cast<TStringLiteralExpr>(node), dest,
                              emitter);
  case ExprKind::EllipsisLiteral:
    return emitter.emitIntoDest(
        UValue::param(LIT::EllipsisAttr::get(session.getContext())), node,
        dest);
  case ExprKind::NoneLiteral:
    return emitter.emitIntoDest(
        UValue::param(
            llvm::cast<mlir::TypedAttr>(session.getNoneAttr())),
        node, dest);
  // `_` is valid only as something to store into. The destination must be an initializer that
  // already knows the stored type, because the discarding target is made for that type; elsewhere
  // `_` would have to yield a value, which is the error below.
  case ExprKind::DiscardLiteral:
    if (dest.is(LValue::InitializerType) && dest.getStoredType())
      return emitter.emitIntoDest(
          UValue::dynamicLValue(
              makeDiscardPatternLValue(dest.getStoredType(), node)),
          node, dest);
    session.emitError(node->getLoc(), "cannot read from discard pattern '_'");
    return {};
  case ExprKind::SelfLiteral:
    return emitSelfLiteral(node, dest, emitter);
  default:
    llvm_unreachable("not a literal");
  }
}
