# The lines strings.zelk prints, computed in Python: byte positions are the
# same as characters for the ASCII cases.


def show_int(text):
    stripped = text.strip()
    body = stripped[1:] if stripped[:1] in ("+", "-") else stripped
    if not body or not body.isdigit() or not body.isascii():
        print("invalid literal for Int(): " + repr(text))
        return
    value = int(stripped)
    if not -2**63 <= value < 2**63:
        print("integer too large: " + repr(text))
        return
    print(value)


def main():
    s = "Hello, World"
    empty = ""
    print(len(s))
    print(len(empty))
    print(s[0])
    print(s[-1])
    print(s[4])
    print(s[1:5])
    print(s[7:])
    print(s[:5])
    print(s[-5:])
    print(s[:-7])
    print(s[3:100])
    print(s[8:2] + "|")
    print(s[::-1])
    print(s[::2])
    print(s[1:10:3])
    print(s[10:1:-2])
    print(s[:] == s)
    print(s.find("o"))
    print(s.find("o", 5))
    print(s.find("o", -3))
    print(s.find("xyz"))
    print(s.find(""))
    print(s.rfind("o"))
    print(s.rfind("q"))
    print(s.count("l"))
    print("aaaa".count("aa"))
    print(s.count(""))
    print("World" in s)
    print("world" in s)
    print(s.startswith("Hell"))
    print(s.startswith(""))
    print(s.startswith("Hello, World!"))
    print(s.endswith("World"))
    print(s.endswith("x"))
    print(s.upper())
    print(s.lower())
    print("  pad me \t\n".strip() + "|")
    print("  pad me  ".lstrip() + "|")
    print("  pad me  ".rstrip() + "|")
    print("   ".strip() + "|")
    print("xxhixx".strip("x"))
    print("abcba".strip("ab"))
    print(s.replace("l", "L"))
    print(s.replace("World", "there"))
    print("ab".replace("", "-"))
    print("ab" * 3)
    print("ab" * 0 + "|")
    print("a" + "b" + "c")
    print(",".join("  the quick  brown fox ".split()))
    print(len("".split()))
    print(len("   ".split()))
    print("|".join("a,b,,c,".split(",")))
    print(len("".split(",")))
    print("|".join("a b c d".split(" ", 2)))
    print("|".join("one\ntwo\r\nthree\n".splitlines()))
    print("-".join([]) + "|")
    print("-".join(["x"]))
    print("abc" < "abd")
    print("ab" < "abc")
    print("b" > "abc")
    print("abc" <= "abc")
    print("abc" >= "abd")
    print("B" < "a")
    print("abc" == "abc")
    print("abc" != "abd")
    print(empty < "a")
    print(str(42))
    print(str(-7))
    print(str(0))
    print(str(True))
    print(str(False))
    for case in ["42", "  -17 ", "+5", "007", "-9223372036854775808",
                 "9223372036854775807", "9223372036854775808", "4x2", "",
                 "-", " ", "-9223372036854775809", "-9223372036854775810",
                 "-9223372036854775817", "-9223372036854775818",
                 "9223372036854775809", "-92233720368547758080"]:
        show_int(case)
    print("123".isdigit())
    print("12a".isdigit())
    print(empty.isdigit())
    print("abC".isalpha())
    print("ab1".isalnum())
    print(" \t".isspace())
    text = "añ€😀"
    for c in text:
        print(c)
    print(len(text))
    print(len(text.encode()))
    built = ""
    for i in range(1000):
        built += str(i % 10)
    print(len(built))
    print(built[995:])
    print(repr(s))
    print(repr("it's"))
    print(repr("say \"hi\" it's"))
    print(repr("tab\there\\"))
    print(True)


main()
