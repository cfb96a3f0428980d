"""Finding the zarnok program and running one import with it; knows nothing of Blender."""

import functools
import os
import shutil
import subprocess
from dataclasses import dataclass, field

PROGRAM_NAME = "zarnok"
# Its file's name in the add-on's folder: Windows names programs with .exe, PATH finds them
# without it.
PROGRAM_FILE = PROGRAM_NAME + (".exe" if os.name == "nt" else "")

# The program's texture report: one line on standard error per texture it could not use.
_TEXTURE_LINE = "zarnok: texture "
# The program's account of each file it wrote; the add-on reads the file itself.
_WROTE_LINE = "Wrote "


class ProgramError(Exception):
    """A one-line message saying why a file could not be imported."""


@dataclass
class ImportOptions:
    include_lods: bool = False
    alpha: str = "auto"  # auto, mask, blend or opaque, as the program's --alpha takes them
    smooth_normals: bool = False


@dataclass
class ImportRun:
    summary: str  # the program's summary message, as it printed it
    texture_problems: list = field(default_factory=list)  # one line per texture not used


def find_program(preferred):
    """The program to run: the preference when set, else one beside the add-on, else PATH."""
    if preferred:
        path = os.path.abspath(os.path.expanduser(preferred))
        if not _is_program(path):
            raise ProgramError(
                f"The zarnok program set in the add-on's preferences cannot be run: {path}")
        return path
    beside = os.path.join(os.path.dirname(os.path.abspath(__file__)), PROGRAM_FILE)
    if _is_program(beside):
        return beside
    on_path = shutil.which(PROGRAM_NAME)
    if on_path:
        return on_path
    raise ProgramError(
        "The zarnok program was not found: set its path in the add-on's preferences "
        "(Edit > Preferences > Add-ons > Zarnok Model Import) or put it on PATH")


# The most bytes a file name may have on the file systems in use.
_LONGEST_NAME = 255


def output_name(model):
    """The name of the glTF binary made of `model` (a path): its stem and ".glb", the stem cut
    between characters where the name would pass the longest a file name may be."""
    stem = os.fsencode(os.path.splitext(os.path.basename(model))[0])
    cut = _LONGEST_NAME - len(b".glb")
    if len(stem) > cut:
        # Not inside a UTF-8 sequence: continuation bytes are 10xxxxxx.
        while cut > 0 and stem[cut] & 0xC0 == 0x80:
            cut -= 1
        stem = stem[:cut]
    return os.fsdecode(stem + b".glb")


def run_import(program, model, output, options):
    """Imports `model` and exports it as the glTF binary `output`; raises ProgramError."""
    command = [program, "import", "--yes", model, "-o", output, "--alpha", options.alpha]
    if options.include_lods:
        command.append("--include-lods")
    # A program older than --smooth-normals always exports the smooth normals it asks for.
    if options.smooth_normals and _knows_import_option(program, _modified(program),
                                                       "--smooth-normals"):
        command.append("--smooth-normals")
    done = _run(command)
    lines = [line for line in done.stderr.splitlines()
             if line.strip() and not line.startswith(_WROTE_LINE)]
    if done.returncode == 0:
        return ImportRun(done.stdout.strip(), lines)
    if done.returncode < 0:
        raise ProgramError(f"{model}: the zarnok program was ended by signal {-done.returncode}")
    # The program names the failure in one line; texture lines may come before it.
    failures = [line for line in lines if not line.startswith(_TEXTURE_LINE)]
    raise ProgramError(failures[0] if failures else
                       f"{model}: the zarnok program failed (exit status {done.returncode})")


def _run(command):
    try:
        return subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                              encoding="utf-8", errors="replace", check=False)
    except OSError as error:
        raise ProgramError(f"The zarnok program could not be started ({command[0]}): "
                           f"{error.strerror}") from error


def _is_program(path):
    return os.path.isfile(path) and os.access(path, os.X_OK)


def _modified(path):
    try:
        return os.stat(path).st_mtime_ns
    except OSError:
        return 0


# Asked once per program file (a rebuilt program is asked again: its time changes).
@functools.lru_cache(maxsize=8)
def _knows_import_option(program, _modified_ns, option):
    try:
        done = _run([program, "import", "--help"])
    except ProgramError:
        return False
    return option in done.stdout.split()
