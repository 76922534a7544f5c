# The lines lists.zelk prints, computed in Python.


def show_remove(xs, value):
    try:
        xs.remove(value)
        print(xs)
    except ValueError:
        print("value is not in the list")


def show_index(xs, value):
    try:
        print(xs.index(value))
    except ValueError:
        print("value is not in the list")


def main():
    xs = [5, 3, 8, 1]
    print(xs)
    print(len(xs))
    print(xs[0])
    print(xs[-1])
    print(xs[-4])
    xs[-2] = 80
    print(xs)
    xs.append(7)
    print(xs.pop())
    print(xs.pop(0))
    print(xs.pop(-2))
    print(xs)
    xs.insert(0, 10)
    xs.insert(100, 20)
    xs.insert(-1, 30)
    xs.insert(-100, 40)
    print(xs)
    show_remove(xs, 10)
    show_remove(xs, 99)
    xs.reverse()
    print(xs)
    xs.sort()
    print(xs)
    ys = list(range(10))
    print(ys[2:5])
    print(ys[7:])
    print(ys[:3])
    print(ys[-3:])
    print(ys[:-8])
    print(ys[5:2])
    print(ys[::3])
    print(ys[::-1])
    print(ys[8:1:-3])
    print(ys[-2::-4])
    print(ys[100:])
    print(ys[:2] + ys[8:])
    zs = ys[:3]
    zs += [7, 7]
    print(zs)
    print(zs.count(7))
    print(7 in zs)
    print(42 in zs)
    print(zs == [0, 1, 2, 7, 7])
    print(zs != [0, 1, 2, 7])
    print(len([]))
    print([])
    zs.clear()
    print(len(zs))
    many = [(i * 7919) % 211 - 100 for i in range(200)]
    many.sort()
    print(all(many[i] <= many[i + 1] for i in range(len(many) - 1)))
    print(many[:5])
    print(sorted(ys[::-1])[:4])
    names = ["pear", "apple", "fig"]
    names.sort()
    print(names)
    show_index(names, "fig")
    show_index(names, "kiwi")
    print(names + ["it's"])
    pairs = [("b", 2), ("a", 2), ("a", 1)]
    first = pairs[0]
    print(first[0])
    print(pairs)
    pairs.sort()
    print(pairs)
    print(pairs[0] == ("a", 1))
    print(pairs[0] < pairs[1])
    grid = [[1, 2], [3]]
    grid[1].append(4)
    grid.append([5])
    print(len(grid))
    print(grid)
    print(len(grid[0]))
    print([0] * 3, [1, 2] * 2, [5] * 0, [7] * -1)
    rows = [[0] * 2 for _ in range(2)]
    rows[1][0] = 4
    print(rows)
    print(0 + 10)
    for i in range(3):
        print(i)
    print(6)


main()
