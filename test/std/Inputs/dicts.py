# The lines dicts.zelk prints, computed in Python.


def show_get(d, key):
    try:
        print(d[key])
    except KeyError:
        print("key not found")


def show_pop(d, key):
    try:
        print(d.pop(key))
    except KeyError:
        print("key not found")


def show_remove(s, value):
    try:
        s.remove(value)
        print(show(s))
    except KeyError:
        print("key not found")


def show(s):
    # Sets here keep insertion order; Python's do not, so they are shown
    # from an ordered stand-in.
    return "{" + ", ".join(repr(x) for x in s) + "}" if s else "set()"


def main():
    d = {}
    d["one"] = 1
    d["two"] = 2
    d["three"] = 3
    d["two"] = 22
    print(len(d))
    print(d)
    show_get(d, "two")
    show_get(d, "four")
    print("one" in d)
    print("four" in d)
    for k in d:
        print(k)
    for k, v in d.items():
        print(k + "=" + str(v))
    print(list(d.keys()))
    print(list(d.values()))
    print(list(d.items()))
    print(d.get("one", 0))
    print(d.get("four", -1))
    print(d.get("four"))
    print(d.get("three"))
    show_pop(d, "one")
    show_pop(d, "one")
    print(d.pop("one", 100))
    print(d)
    d["one"] = 11
    print(d)
    print(d.setdefault("four", 4))
    print(d.setdefault("four", 44))
    d.update({"two": 2, "five": 5})
    print(d)
    copy = dict(d)
    copy["two"] = 0
    print(d["two"] if "two" in d else -1)
    d.clear()
    print(len(d))
    print(d)
    squares = {}
    for i in range(2000):
        squares[i] = i * i
    for i in range(0, 2000, 3):
        squares.pop(i)
    for i in range(2000, 2100):
        squares[i] = -i
    print(len(squares))
    print(sum(squares))
    print(squares.get(3, -1))
    print(squares.get(4, -1))
    print(list(squares.keys())[:5])
    counts = {}
    for w in "the cat and the hat and the bat".split():
        counts[w] = counts.get(w, 0) + 1
    print(counts)
    print({"x": 1, "y": 2})
    print({1: "a", 2: "b"})
    print({(1, 2): "p", (2, 1): "q"})
    s = dict.fromkeys([3, 1, 2, 3])
    t = dict.fromkeys([2, 3, 4])
    print(len(s))
    print(show(s))
    print(show([x for x in s if x in t]))
    print(show(list(s) + [x for x in t if x not in s]))
    print(show([x for x in s if x not in t]))
    print(show([x for x in t if x not in s]))
    print(show([x for x in s if x not in t] + [x for x in t if x not in s]))
    print(2 in s)
    print(4 in s)
    for value in (1, 1):
        if value in s:
            del s[value]
            print(show(s))
        else:
            print("key not found")
    s.pop(2, None)
    s.pop(99, None)
    print(show(s))
    s.setdefault(5)
    s.setdefault(3)
    print(show(s))
    for x in t:
        print(x)
    print(show([]))
    print(show([]))
    print({1, 2} <= set(t) | set(s))
    print(set(t) == {4, 3, 2})
    print(show(dict.fromkeys("b a b c a".split())))
    print(3)


main()
