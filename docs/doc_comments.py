#!/usr/bin/env python3
"""Doxygen input filter: presents a public header's plain // comments as documentation comments.

The headers document each declaration in the comment above it, the file in its opening comment, and
members and enumerators in a comment at the end of their line. This filter hands Doxygen the same text
with those comments marked (/// above, ///< after, \\file for the opening comment), and the indented
example lines of a comment as code blocks. It adds no line, so Doxygen's line numbers are the header's.

  doc_comments.py HEADER   # writes the filtered header to standard output
"""

import re
import sys

FULL_LINE = re.compile(r"^(\s*)//(?!/)(.*)$")
TRAILING = re.compile(r"^(\s*\S.*?\S)(\s+)//(?!/)\s?(.*)$")
EXAMPLE = re.compile(r"^ {3,}\S")  # the text after "//" of an example line: indented further


def Filter(lines):
    out = []
    in_code = False
    opening = True  # the comment block at the top of the file, before any code
    for line in lines:
        full = FULL_LINE.match(line)
        if full:
            indent, text = full.groups()
            if "NOLINT" in text:
                out.append(line)
                continue
            if EXAMPLE.match(text) and not in_code:
                text = r"\code{.cpp}" + text
                in_code = True
            elif in_code and not EXAMPLE.match(text):
                text = r" \endcode" + text
                in_code = False
            if opening and not out:
                text += r" \file"
            out.append(indent + "///" + text)
            continue
        if in_code:
            out[-1] += r" \endcode"
            in_code = False
        opening = False
        trailing = TRAILING.match(line)
        if trailing and "NOLINT" not in trailing.group(3) and not trailing.group(1).lstrip().startswith("#"):
            code, space, text = trailing.groups()
            out.append(code + space + "///< " + text)
        else:
            out.append(line)
    return out


def main():
    with open(sys.argv[1], encoding="utf-8") as header:
        lines = header.read().split("\n")
    sys.stdout.write("\n".join(Filter(lines)))


if __name__ == "__main__":
    main()
