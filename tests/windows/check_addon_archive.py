#!/usr/bin/env python3
"""Whether the Windows Blender add-on archive is one that both kinds of Blender install.

As a legacy add-on (Blender before 4.2, Install from the preferences): one folder at the top,
the add-on's module, whose __init__.py holds bl_info. As a 4.2+ extension: the manifest in that
one folder, with every key schema 1.0.0 requires, the add-on's own manifest unchanged but for
`platforms`, which names 64-bit Windows alone (Blender refuses the archive elsewhere). And the
program where the add-on looks first on Windows: zarnok.exe, a 64-bit Windows program, beside
program_runner.py, with its plug-in in plugins\\.

    check_addon_archive.py ARCHIVE ADDON_SOURCE_DIR
"""
import ast
import os
import runpy
import struct
import sys
import tempfile
import tomllib
import zipfile
from unittest import mock

# What Blender 4.2's extension manifest requires, and the platforms it knows.
REQUIRED = ["schema_version", "id", "version", "name", "tagline", "maintainer", "type",
            "license", "blender_version_min"]
PLATFORMS = {"windows-x64", "windows-arm64", "linux-x64", "macos-x64", "macos-arm64"}


def fail(message):
    print(f"check_addon_archive: {message}", file=sys.stderr)
    sys.exit(1)


def machine_of(program):
    """The machine field of a Windows program's PE header, or None."""
    if program[:2] != b"MZ" or len(program) < 0x40:
        return None
    at = struct.unpack_from("<I", program, 0x3C)[0]
    if program[at:at + 4] != b"PE\0\0":
        return None
    return struct.unpack_from("<H", program, at + 4)[0]


def main():
    archive, source = sys.argv[1], sys.argv[2]
    with zipfile.ZipFile(archive) as zip_file, tempfile.TemporaryDirectory() as unpacked:
        names = [n for n in zip_file.namelist() if not n.endswith("/")]
        tops = {n.split("/", 1)[0] for n in names}
        if tops != {"zarnok_import"} or any("/" not in n for n in names):
            fail(f"not one folder named after the add-on's module at the top: {sorted(tops)}")
        zip_file.extractall(unpacked)
        folder = os.path.join(unpacked, "zarnok_import")

        with open(os.path.join(folder, "__init__.py"), encoding="utf-8") as file:
            tree = ast.parse(file.read())
        bl_info = next((ast.literal_eval(node.value) for node in tree.body
                        if isinstance(node, ast.Assign)
                        and any(getattr(t, "id", None) == "bl_info" for t in node.targets)),
                       None)
        if not bl_info or "name" not in bl_info or "blender" not in bl_info:
            fail("__init__.py has no bl_info with a name and a Blender version")

        with open(os.path.join(folder, "blender_manifest.toml"), "rb") as file:
            manifest = tomllib.load(file)
        with open(os.path.join(source, "blender_manifest.toml"), "rb") as file:
            own = tomllib.load(file)
        missing = [key for key in REQUIRED if key not in manifest]
        if missing:
            fail(f"the manifest lacks {missing}")
        if manifest.get("platforms") != ["windows-x64"] or not PLATFORMS >= set(
                manifest["platforms"]):
            fail(f"the manifest's platforms are {manifest.get('platforms')}, not windows-x64")
        if {k: v for k, v in manifest.items() if k != "platforms"} != own:
            fail("the manifest differs from the add-on's own in more than its platforms")

        # The name the add-on looks for on Windows, loaded as Windows' Python would.
        with mock.patch("os.name", "nt"):
            runner = runpy.run_path(os.path.join(folder, "program_runner.py"),
                                    run_name="archived_runner")
        program_file = runner["PROGRAM_FILE"]
        program = os.path.join(folder, program_file)
        if not os.path.isfile(program):
            fail(f"no {program_file} beside the add-on's program runner")
        with open(program, "rb") as file:
            if machine_of(file.read(4096)) != 0x8664:
                fail(f"{program_file} is not a 64-bit Windows program")
        if not os.path.isfile(os.path.join(folder, "plugins", "ZarnokMeshImport.dli")):
            fail("no plugins\\ZarnokMeshImport.dli beside the program")
    print(f"{os.path.basename(archive)}: a legacy add-on and a windows-x64 extension, "
          f"its program in the add-on's folder")


if __name__ == "__main__":
    main()
