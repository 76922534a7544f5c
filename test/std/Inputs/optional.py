# The lines optional.zelk prints, computed in Python (None for an empty
# Optional, the value itself otherwise).


def find(words, word):
    for i, w in enumerate(words):
        if w == word:
            return i
    return None


def describe(o):
    if o is None:
        return "none"
    return "some " + str(o)


def main():
    words = ["a", "b", "c"]
    print(describe(find(words, "b")))
    print(describe(find(words, "z")))
    o = None
    print(o)
    print(o is None)
    print(o is not None)
    print(True if o is not None else False)
    print(7 if o is None else o)
    o = 5
    print(o)
    print(o)
    print(o is None)
    print(True if o is not None else False)
    print(7 if o is None else o)
    o += 1
    print(o)
    taken, o = o, None
    print(taken)
    print(o)
    text = "hi"
    print(text)
    copy = text + "!"
    print(text + " " + copy)
    print(text == copy)
    print(text == "hi")
    print(True)
    print([1, None])
    print(len("four"))
    print(len(words))
    print(len({1: 2}))
    print(len({1, 2, 3}))
    print(len((1, "a", True)))
    print(12)


main()
