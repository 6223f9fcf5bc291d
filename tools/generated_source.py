"""What every generator of a committed source shares: write the file, or
check that the committed one is what it would write."""


def check_or_write(argv, render, script, usage):
    """argv: [script, FILE] writes render() to FILE; [script, --check FILE]
    returns 1 when FILE differs from it. Returns the exit status."""
    if len(argv) == 3 and argv[1] == "--check":
        with open(argv[2], encoding="ascii") as f:
            current = f.read()
        if current != render():
            print("%s differs from what %s generates" % (argv[2], script))
            return 1
        return 0
    if len(argv) == 2:
        with open(argv[1], "w", encoding="ascii", newline="\n") as f:
            f.write(render())
        return 0
    print(usage)
    return 2
