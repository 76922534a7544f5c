//===- InterpBytecode.h - Bytecode interface of the interp dialect -*- C++ -*-===//

#ifndef ZADO_INTERPRETER_INTERPBYTECODE_H
#define ZADO_INTERPRETER_INTERPBYTECODE_H

namespace V {
class InterpreterDialect;

/// Adds the interface that writes and reads every interp attribute as a
/// numbered bytecode record.
void registerInterpreterBytecodeInterface(InterpreterDialect *dialect);
} // namespace V

#endif // ZADO_INTERPRETER_INTERPBYTECODE_H
