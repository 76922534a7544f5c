# Prints two modules of a main that calls as many functions as the argument
# says: in the first it also instantiates a false `zado.codegen.reachable`,
# in the second a function asks whether it runs in the interpreter.
import sys

count = int(sys.argv[1])
header = ('module attributes {V.target_info = #V.target<triple = '
          '"x86_64-unknown-linux-gnu", arch = "", '
          'data_layout = "e-p:64:64-i64:64">} {')
leaves = ''.join('  zado.generator @leaf%d() {\n    zado.return\n  }\n' % i
                 for i in range(count))
calls = ''.join('    zado.call @leaf%d() : () -> ()\n' % i for i in range(count))
print(header)
print('  zado.generator @guarded<N: i1>() {')
print('    // expected-note @+1 {{codegen unreachable: never with 0}}')
print('    zado.codegen.reachable <N>, "never with 0"')
print('    zado.return')
print('  }')
print(leaves + '  zado.generator export @main() {')
print('    // expected-error @+1 {{call expansion failed}}')
print('    zado.call @guarded<:i1 0>() : <i1>() -> ()')
print(calls + '    zado.return')
print('  }')
print('}')
print('// -----')
print(header)
print('  zado.generator @probe() -> !zado.scalar<bool> {')
print('    %b = zado.is_run_in_comptime_interpreter : !zado.scalar<bool>')
print('    zado.return %b : !zado.scalar<bool>')
print('  }')
print(leaves + '  zado.generator export @main() -> !zado.scalar<bool> {')
print('    %b = zado.call @probe() : () -> !zado.scalar<bool>')
print(calls + '    zado.return %b : !zado.scalar<bool>')
print('  }')
print('}')
