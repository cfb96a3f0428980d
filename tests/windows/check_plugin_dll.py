#!/usr/bin/env python3
"""Checks the 32-bit plug-in library without running it.

    check_plugin_dll.py ZarnokMeshImport.dli

It must be a PE32 DLL for i386 that exports the six entry points by their ordinals and nothing
else, imports from system libraries only, and carries the options dialog, the string table and
the activation context's manifest with the values the host and the importer rely on. Prints one
line per failed check and exits 1 when there is any, 0 otherwise.
"""

import struct
import sys
import xml.etree.ElementTree as ElementTree

EXPORTS = {1: "LibDescription", 2: "LibNumberClasses", 3: "LibClassDesc", 4: "LibVersion",
           6: "LibInitialize", 7: "LibShutdown"}
# Libraries every Windows system has; the compiler's runtime libraries are not among them.
SYSTEM_LIBRARIES = {"kernel32.dll", "user32.dll", "gdi32.dll", "shlwapi.dll", "msvcrt.dll",
                    "advapi32.dll", "comctl32.dll", "ntdll.dll"}

RT_DIALOG, RT_STRING, RT_MANIFEST = 5, 6, 24
US_ENGLISH = 0x0409
BUTTON_ATOM, STATIC_ATOM = 0x0080, 0x0082

DIALOG = {"id": 101, "style": 0x90C800C0, "exStyle": 0x80, "box": (0, 0, 131, 156),
          "caption": "Zarnok Models Importer", "font": (8, 0, 0, 1, "MS Sans Serif")}
# id, class atom, style, box, text
CONTROLS = [
    (-1, STATIC_ATOM, 0x50020001, (7, 7, 117, 30),
     "Warning! You may not use this plugin for stealing models, especially for commercial use."),
    (-1, BUTTON_ATOM, 0x50000007, (7, 49, 117, 78), "Import settings"),
    (1001, BUTTON_ATOM, 0x50010003, (8, 70, 116, 10), "Include lods"),
    (1002, BUTTON_ATOM, 0x50010000, (7, 135, 117, 14), "Lets GO !"),
]
STRINGS = {1: "Zarnok Mesh Import plugin by Pelmor", 2: "import", 3: "MeshImport"}


class Image:
    """The parts of a PE file the checks read, addressed by relative virtual address."""

    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("not an executable image (no MZ header)")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE image")
        (self.machine, sections, _, _, _, optional_size,
         self.characteristics) = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        self.magic = struct.unpack_from("<H", data, optional)[0]
        # The data directories follow the PE32 optional header's 96 bytes (112 in PE32+).
        directories = optional + (96 if self.magic == 0x10B else 112)
        count = struct.unpack_from("<I", data, directories - 4)[0]
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i)
                            for i in range(count)]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            virtual_size, address, raw_size, raw_offset = struct.unpack_from(
                "<IIII", data, table + 40 * i + 8)
            self.sections.append((address, max(virtual_size, raw_size), raw_offset))

    def offset(self, rva):
        for address, size, raw_offset in self.sections:
            if address <= rva < address + size:
                return raw_offset + rva - address
        raise ValueError(f"address {rva:#x} is in no section")

    def u16(self, rva):
        return struct.unpack_from("<H", self.data, self.offset(rva))[0]

    def u32(self, rva):
        return struct.unpack_from("<I", self.data, self.offset(rva))[0]

    def ascii(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    def directory(self, index):
        return self.directories[index] if index < len(self.directories) else (0, 0)


def check_header(image, problems):
    if image.magic != 0x10B:
        problems.append(f"optional header magic {image.magic:#x}, not PE32 (0x10b)")
    if image.machine != 0x14C:
        problems.append(f"machine {image.machine:#x}, not i386 (0x14c)")
    if not image.characteristics & 0x2000:
        problems.append("not a DLL")


def check_exports(image, problems):
    rva, size = image.directory(0)
    if rva == 0:
        problems.append("no export table")
        return
    base, functions, names, functions_at, names_at, ordinals_at = struct.unpack_from(
        "<IIIIII", image.data, image.offset(rva) + 16)
    exported = {}
    for i in range(names):
        name = image.ascii(image.u32(names_at + 4 * i))
        exported[name] = base + image.u16(ordinals_at + 2 * i)
    expected = {name: ordinal for ordinal, name in EXPORTS.items()}
    if exported != expected:
        problems.append(f"exports {sorted(exported.items(), key=lambda e: e[1])}, "
                        f"expected {sorted(expected.items(), key=lambda e: e[1])}")
    for i in range(functions):
        target = image.u32(functions_at + 4 * i)
        ordinal = base + i
        if ordinal not in EXPORTS and target != 0:
            problems.append(f"ordinal {ordinal} is exported without being one of the six")
        if ordinal in EXPORTS and rva <= target < rva + size:
            problems.append(f"ordinal {ordinal} is forwarded to another library")


def check_imports(image, problems):
    rva, _ = image.directory(1)
    libraries = []
    while rva != 0:
        name = image.u32(rva + 12)
        if name == 0:
            break
        libraries.append(image.ascii(name))
        rva += 20
    foreign = [name for name in libraries if name.lower() not in SYSTEM_LIBRARIES]
    if foreign:
        problems.append(f"imports from libraries beside the system's: {', '.join(foreign)}")
    delay_rva, _ = image.directory(13)
    if delay_rva != 0:
        problems.append("has delay-loaded imports")


def resources(image):
    """{(type, name, language): bytes} of every resource with a numeric type and name."""
    root, _ = image.directory(2)
    found = {}

    def entries(directory):
        named, numbered = struct.unpack_from("<HH", image.data, image.offset(root + directory) + 12)
        for i in range(named + numbered):
            key, target = struct.unpack_from(
                "<II", image.data, image.offset(root + directory) + 16 + 8 * i)
            yield key, target

    if root == 0:
        return found
    for kind, kinds in entries(0):
        for name, names in entries(kinds & 0x7FFFFFFF):
            for language, leaf in entries(names & 0x7FFFFFFF):
                data_rva, size = struct.unpack_from("<II", image.data, image.offset(root + leaf))
                start = image.offset(data_rva)
                found[(kind, name, language)] = image.data[start:start + size]
    return found


class Reader:
    """Reads a dialog template's words, zero-terminated UTF-16 texts and alignment."""

    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, layout):
        values = struct.unpack_from(layout, self.data, self.at)
        self.at += struct.calcsize(layout)
        return values

    def text(self):
        end = self.at
        while self.data[end:end + 2] != b"\0\0":
            end += 2
        value = self.data[self.at:end].decode("utf-16-le")
        self.at = end + 2
        return value

    def ordinal_or_text(self):
        if self.data[self.at:self.at + 2] == b"\xff\xff":
            return self.take("<HH")[1]
        return self.text()

    def align(self):
        self.at = (self.at + 3) & ~3


def check_dialog(data, problems):
    read = Reader(data)
    version, signature, _, ex_style, style, items, x, y, cx, cy = read.take("<HHIIIHhhhh")
    if (version, signature) != (1, 0xFFFF):
        problems.append("dialog 101 is not an extended template")
        return
    menu, window_class, caption = read.ordinal_or_text(), read.ordinal_or_text(), read.text()
    point, weight, italic, charset = read.take("<HHBB")
    font = (point, weight, italic, charset, read.text())
    actual = {"id": DIALOG["id"], "style": style, "exStyle": ex_style, "box": (x, y, cx, cy),
              "caption": caption, "font": font}
    if actual != DIALOG or menu not in ("", 0) or window_class not in ("", 0):
        problems.append(f"dialog 101 is {actual}, menu {menu!r}, class {window_class!r}; "
                        f"expected {DIALOG}")
    controls = []
    for _ in range(items):
        read.align()
        _, _, style, x, y, cx, cy, control_id = read.take("<IIIhhhhi")
        atom, text = read.ordinal_or_text(), read.ordinal_or_text()
        extra = read.take("<H")[0]
        read.at += extra
        controls.append((control_id, atom, style, (x, y, cx, cy), text))
    for index, (got, expected) in enumerate(zip(controls, CONTROLS)):
        if got != expected:
            problems.append(f"dialog control {index} is {got}, expected {expected}")
    if len(controls) != len(CONTROLS):
        problems.append(f"dialog has {len(controls)} controls, expected {len(CONTROLS)}")


def check_strings(found, problems):
    # String id n is entry n % 16 of block n // 16 + 1: sixteen length-prefixed UTF-16 texts.
    blocks = {}
    for (kind, block, language), data in found.items():
        if kind != RT_STRING:
            continue
        if language != US_ENGLISH:
            problems.append(f"string block {block} is in language {language:#x}")
        at = 0
        for entry in range(16):
            length = struct.unpack_from("<H", data, at)[0]
            text = data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
            at += 2 + 2 * length
            if length:
                blocks[(block - 1) * 16 + entry] = text
    if blocks != STRINGS:
        problems.append(f"string table {blocks}, expected {STRINGS}")


def check_manifest(data, problems):
    try:
        root = ElementTree.fromstring(data)
    except ElementTree.ParseError as error:
        problems.append(f"manifest 2 is not XML: {error}")
        return
    if not root.tag.endswith("assembly"):
        problems.append(f"manifest 2's root is {root.tag}, not an assembly")


def check_resources(image, problems):
    found = resources(image)
    dialog = found.get((RT_DIALOG, DIALOG["id"], US_ENGLISH))
    if dialog is None:
        problems.append("no US English dialog 101")
    else:
        check_dialog(dialog, problems)
    check_strings(found, problems)
    manifests = [data for (kind, name, _), data in found.items() if (kind, name) == (RT_MANIFEST, 2)]
    if len(manifests) != 1:
        problems.append(f"{len(manifests)} manifests with id 2, expected one")
    else:
        check_manifest(manifests[0], problems)


def main(arguments):
    if len(arguments) != 2:
        print("usage: check_plugin_dll.py LIBRARY", file=sys.stderr)
        return 2
    with open(arguments[1], "rb") as file:
        data = file.read()
    problems = []
    try:
        image = Image(data)
        check_header(image, problems)
        check_exports(image, problems)
        check_imports(image, problems)
        check_resources(image, problems)
    except (ValueError, struct.error, IndexError, UnicodeDecodeError) as error:
        problems.append(f"unreadable: {error}")
    for problem in problems:
        print(f"{arguments[1]}: {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
