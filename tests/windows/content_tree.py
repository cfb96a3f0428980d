#!/usr/bin/env python3
"""Lays out a stored content tree (tests/regress/NAME.hex) as files, for the programs to import.

The hex text holds the model file, then mesh files, each introduced by the bytes "@ZF@"; '#'
lines are comments. The model becomes DIR/content/meshes/m.model and the i-th mesh file
DIR/content/meshes/f<i>.mesh, the names the model's references use.

    content_tree.py NAME.hex DIR    (prints the model's path)
"""
import os
import re
import sys

SEPARATOR = b'@ZF@'


def main():
    source, target = sys.argv[1:3]
    digits = ''.join(re.sub(r'[^0-9A-Fa-f]', '', line)
                     for line in open(source) if not line.startswith('#'))
    segments = bytes.fromhex(digits).split(SEPARATOR)
    meshes = os.path.join(target, 'content', 'meshes')
    os.makedirs(meshes, exist_ok=True)
    names = ['m.model'] + [f'f{i}.mesh' for i in range(len(segments) - 1)]
    for name, data in zip(names, segments):
        with open(os.path.join(meshes, name), 'wb') as out:
            out.write(data)
    print(os.path.join(meshes, names[0]))


if __name__ == '__main__':
    main()
