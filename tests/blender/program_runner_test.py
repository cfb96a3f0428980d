"""The add-on's program runner without Blender: the names it gives the files it has made, and
the program it finds in the add-on's folder on each system."""

import os
import runpy
import shutil
import sys
import tempfile
import types
import unittest
from unittest import mock

ADDON_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "blender")
sys.path.insert(0, ADDON_SOURCE)
from program_runner import ImportOptions, output_name, run_import  # noqa: E402


class OutputNames(unittest.TestCase):
    def test_names_of_every_length_fit_and_stay_recognisable(self):
        # Stems of ASCII and of 2-, 3- and 4-byte characters, with extensions shorter and
        # longer than ".glb" and none, up to the longest name a file may have.
        for filler in ("a", "\u00e9", "\u20ac", "\U0001F600"):
            for extension in ("", ".m", ".model"):
                for size in (10, 200, 240, 250, 251, 252, 253, 254, 255):
                    width = len(filler.encode())
                    stem = filler * ((size - len(extension)) // width)
                    stem += "x" * (size - len(extension) - len(stem.encode()))
                    model = stem + extension
                    with self.subTest(filler=filler, extension=extension, size=size):
                        self.assertEqual(len(os.fsencode(model)), size)
                        name = output_name(os.path.join("/some/folder", model))
                        encoded = os.fsencode(name)
                        self.assertLessEqual(len(encoded), 255)
                        self.assertTrue(name.endswith(".glb"))
                        # Whole characters of the stem, as many as fit.
                        kept = name[:-len(".glb")]
                        self.assertTrue(stem.startswith(kept))
                        if len(os.fsencode(stem)) <= 255 - len(".glb"):
                            self.assertEqual(kept, stem)
                        else:
                            self.assertGreater(len(encoded), 255 - width)
                        # A file of that name can be made.
                        with tempfile.TemporaryDirectory() as folder:
                            open(os.path.join(folder, name), "wb").close()


class ImportedFiles(unittest.TestCase):
    def test_the_programs_account_of_what_it_wrote_is_no_problem(self):
        with tempfile.TemporaryDirectory() as folder:
            program = os.path.join(folder, "zarnok")
            with open(program, "w") as script:
                script.write("#!/bin/sh\n"
                             "echo 'Imported objects : 1'\n"
                             "echo 'zarnok: texture t.dds (material m): not found' >&2\n"
                             "echo 'Wrote out.glb (1.2 kB)' >&2\n")
            os.chmod(program, 0o755)
            run = run_import(program, "a.model", os.path.join(folder, "out.glb"),
                             ImportOptions())
            self.assertEqual(run.summary, "Imported objects : 1")
            self.assertEqual(run.texture_problems,
                             ["zarnok: texture t.dds (material m): not found"])


class ProgramInTheAddonsFolder(unittest.TestCase):
    """The runner copied into an add-on folder as an archive unpacks it, loaded as on each
    system, finds the program there by the system's name for it, before PATH."""

    def load_runner(self, folder, system):
        shutil.copy(os.path.join(ADDON_SOURCE, "program_runner.py"), folder)
        with mock.patch("os.name", system):
            names = runpy.run_path(os.path.join(folder, "program_runner.py"),
                                   run_name="program_runner_" + system)
        return types.SimpleNamespace(**names)

    def test_the_program_beside_the_runner_by_the_systems_name(self):
        # (system, the file placed in the folder, whether it is the program found)
        cases = [("nt", "zarnok.exe", True), ("posix", "zarnok", True),
                 ("nt", "zarnok", False), ("posix", "zarnok.exe", False)]
        for system, placed, found in cases:
            with self.subTest(system=system, placed=placed), \
                    tempfile.TemporaryDirectory() as folder, \
                    mock.patch.dict(os.environ, {"PATH": os.path.join(folder, "nowhere")}):
                runner = self.load_runner(folder, system)
                program = os.path.join(folder, placed)
                with open(program, "w") as file:
                    file.write("#!/bin/sh\n")
                os.chmod(program, 0o755)
                if found:
                    self.assertEqual(runner.find_program(""), program)
                else:
                    with self.assertRaises(runner.ProgramError):
                        runner.find_program("")


if __name__ == "__main__":
    unittest.main()
