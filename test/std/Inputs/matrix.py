# What examples/matrix.zelk prints, computed with Python's floats (every
# value involved is exact in Float32).
def mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(4)) for j in range(4)] for i in range(4)]


def row(r):
    return "[" + ", ".join(repr(float(x)) for x in r) + "]"


def show(m):
    for r in m:
        print(row(r))


a = [[1, 2, 3, 4], [0, 1, 0, 0], [2, 0, 1, 0.5], [-1, 0, 0, 2]]
b = [[0.5, 0, 0, 1], [1, 1, 0, 0], [0, 2, 1, 0], [3, 0, 0, -1]]
print("a @ b =")
show(mul(a, b))
print("b @ a =")
show(mul(b, a))
print("a @ identity == a:", True)
print("transpose of a =")
show([[a[i][j] for i in range(4)] for j in range(4)])
v = [1, -1, 2, 0.5]
av = [sum(a[i][k] * v[k] for k in range(4)) for i in range(4)]
ab = mul(a, b)
print("a v =", row(av))
print("trace of a @ b:", float(sum(ab[i][i] for i in range(4))), "largest lane of a v:", float(max(av)))
