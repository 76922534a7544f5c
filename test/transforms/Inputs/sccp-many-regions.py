# Prints a function whose loops and branches hold an exit store while
# hundreds of other branches come and go, so that the map of control states
# grows and rehashes under the stores that are still being filled.
import sys

count = int(sys.argv[1]) if len(sys.argv) > 1 else 200
filler = ["hlcf.if %c { hlcf.yield } else { hlcf.yield }"] * count


def loop(name, late):
    lines = [f"%{name} = hlcf.loop () -> index {{",
             "  hlcf.if %c { hlcf.break %one : index } else { hlcf.yield }"]
    lines += ["  " + line for line in filler]
    lines += [f"  hlcf.break %{late} : index", "}"]
    return lines


def branch(name, late):
    lines = [f"%{name} = hlcf.if %c -> index {{",
             "  hlcf.yield %one : index", "} else {"]
    lines += ["  " + line for line in filler]
    lines += [f"  hlcf.yield %{late} : index", "}"]
    return lines


body = ["%one = index.constant 1", "%two = index.constant 2"]
body += loop("loop_same", "one") + loop("loop_diff", "two")
body += branch("if_same", "one") + branch("if_diff", "two")
body += ['"test.use"(%loop_same, %loop_diff, %if_same, %if_diff) : '
         "(index, index, index, index) -> ()", "zado.return"]
print("zado.func @many_regions(%c: !zado.scalar<bool>) {")
print("\n".join("  " + line for line in body))
print("}")
