#!/usr/bin/env python3
"""Whether two scene JSON files, one written on Linux and one on Windows (under Wine), are the
same byte for byte once the paths in them are spelled alike.

Paths are absolute and so differ by platform alone: a Windows host path starts with the drive
(Z:, where Wine shows the Linux root), and the texture report names the file it read in the
platform's own convention ('/' separators and the file's real case on Linux, the requested path
on Windows). Each string that is an absolute path is compared without drive, separators or case;
every other byte exactly.

    same_scene.py LINUX_JSON WINDOWS_JSON
"""
import re
import sys

STRING = re.compile(rb'"(?:[^"\\]|\\.)*"')
PATH = re.compile(rb'^"(?:[A-Za-z]:)?(?:\\\\|/)')


def spelled_alike(text):
    def one(match):
        token = match.group(0)
        if not PATH.match(token):
            return token
        token = re.sub(rb'^"[A-Za-z]:', b'"', token)
        return token.replace(b'\\\\', b'/').lower()
    return STRING.sub(one, text)


def main():
    linux, windows = (spelled_alike(open(path, 'rb').read()) for path in sys.argv[1:3])
    if linux == windows:
        return 0
    at = next((i for i, (x, y) in enumerate(zip(linux, windows)) if x != y),
              min(len(linux), len(windows)))
    print(f'scenes differ at byte {at}:\n  linux:   {linux[max(0, at - 80):at + 80]!r}\n'
          f'  windows: {windows[max(0, at - 80):at + 80]!r}', file=sys.stderr)
    return 1


if __name__ == '__main__':
    sys.exit(main())
