# Prints a module whose main calls two long bodies (as many calls as the
# argument says), each of which waits for a compile-time application, and
# the short functions they call.
import sys

count = int(sys.argv[1])
print('module attributes {V.target_info = #V.target<triple = '
      '"x86_64-unknown-linux-gnu", arch = "", '
      'data_layout = "e-p:64:64-i64:64">} {')
for i in range(count):
    print('  zado.generator @leaf%d() {\n    zado.return\n  }' % i)
print('''  zado.generator @addone(%a: index) -> index {
    %one = index.constant 1
    %r = index.add %a, %one
    zado.return %r : index
  }''')
calls = ''.join('    zado.call @leaf%d() : () -> ()\n' % i for i in range(count))
for name, value in (('first', 4), ('second', 41)):
    print('  zado.generator @%s() -> index {' % name)
    print(calls + '    zado.param.apply R = [(index) -> index: @addone](%d)' % value)
    print('    %c = zado.param.constant = <R>')
    print('    zado.return %c : index\n  }')
print('''  zado.generator export @main() {
    %a = zado.call @first() : () -> index
    %b = zado.call @second() : () -> index
    zado.return
  }''')
print('}')
