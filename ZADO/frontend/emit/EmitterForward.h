//===- EmitterForward.h - The emitter's classes, declared -------*- C++ -*-===//
//
// For headers that only pass the expression emitter's values, nodes and
// destinations along; the definitions stay in their own heavy headers.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_EMITTERFORWARD_H
#define ZADO_FRONTEND_EMITTERFORWARD_H

namespace V::ZADO {

class ASTNode;
class DeclNode;
class ExprEmitter;
class LValue;
class UValue;

} // namespace V::ZADO

#endif // ZADO_FRONTEND_EMITTERFORWARD_H
