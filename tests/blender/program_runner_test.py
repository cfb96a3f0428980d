"""The add-on's program runner without Blender: the names it gives the files it has made."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "blender"))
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


if __name__ == "__main__":
    unittest.main()
