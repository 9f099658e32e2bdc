#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own, or of a
sibling layer: base <- platform <- format, media <- library <- app <- host, tools.
Usage: check_layers.py SRC_DIR"""
import pathlib
import re
import sys

# Each layer and the layers it may include (besides its own).
ALLOWED = {
    "base": set(),
    "platform": {"base"},
    "format": {"base", "platform"},
    "media": {"base", "platform"},
    "library": {"base", "platform", "format", "media"},
    "app": {"base", "platform", "format", "media", "library"},
    "host": {"base", "platform", "format", "media", "library", "app"},
    "tools": {"base", "platform", "format", "media", "library", "app"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/', re.MULTILINE)


def main():
    src = pathlib.Path(sys.argv[1])
    wrong = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp", ".c"):
            continue
        layer = path.relative_to(src).parts[0]
        if layer not in ALLOWED:
            wrong.append(f"{path}: {layer}/ is not a layer")
            continue
        for target in INCLUDE.findall(path.read_text(encoding="utf-8")):
            if target in ALLOWED and target != layer and target not in ALLOWED[layer]:
                wrong.append(f"{path}: {layer} may not include {target}/")
    for line in wrong:
        print(line, file=sys.stderr)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
