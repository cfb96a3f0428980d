"""The Blender add-on as users meet it, inside a real Blender (run by blender_addon_test.sh).

Installs the add-on from its zip, enables it, points it at the built program and imports
through File > Import's operator. What Blender should hold is taken from the program's own
scene JSON of the same file: node names, material names, texture sizes and alpha.

    blender -b --factory-startup --python-exit-code 1 --python addon_in_blender.py --
            ADDON_ZIP ZARNOK SOURCE_DIR WORK_DIR
"""

import contextlib
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import tomllib
import unittest

import addon_utils
import bpy

ADDON = "zarnok_import"
MENU_TEXT = "Zarnok Model (.model, .mesh)"
OPERATOR = "import_scene.zarnok_model"
REPORT_START = re.compile(r"^(Info|Warning|Error): ", re.MULTILINE)

zip_path, program, source, work = sys.argv[sys.argv.index("--") + 1:]
content = os.path.join(work, "content")
meshes = os.path.join(content, "meshes")
# The add-on's temporary files are made here, so the test sees what it leaves behind.
temporaries = os.path.join(work, "tmp")


def scene_of(path, *options):
    """The host scene the program builds of `path`, as its scene JSON says."""
    json_path = os.path.join(work, "scene.json")
    subprocess.run([program, "import", "--yes", path, "--scene-json", json_path, *options],
                   check=True, stdout=subprocess.DEVNULL)
    with open(json_path, encoding="utf-8") as file:
        return json.load(file)


def program_errors(path):
    """The problems the program itself reports on standard error when it imports `path`."""
    done = subprocess.run([program, "import", "--yes", "--quiet", path, "-o",
                           os.path.join(work, "x.glb")], capture_output=True, text=True)
    return done.returncode, [line for line in done.stderr.splitlines() if line]


def import_through_addon(paths, **options):
    """Runs the operator as the file browser does; returns its result and its reports."""
    folder = os.path.dirname(paths[0])
    printed = io.StringIO()
    result = error = None
    with contextlib.redirect_stdout(printed):
        try:
            result = bpy.ops.import_scene.zarnok_model(
                filepath=paths[0], directory=folder,
                files=[{"name": os.path.basename(path)} for path in paths], **options)
        except RuntimeError as raised:  # an ERROR report raises once the operator returns
            error = str(raised)
    text = printed.getvalue()
    starts = [match.start() for match in REPORT_START.finditer(text)]
    reports = []
    for begin, end in zip(starts, starts[1:] + [len(text)]):
        level, message = text[begin:end].split(": ", 1)
        reports.append((level.upper(), message.strip()))
    return result, reports, error


def mesh_objects():
    return [obj for obj in bpy.context.scene.objects if obj.type == "MESH"]


def base_name(name):
    """A name without the .001 Blender adds when it is taken."""
    return re.sub(r"\.\d{3}$", "", name)


def image_of(material):
    images = [node.image for node in material.node_tree.nodes
              if node.type == "TEX_IMAGE" and node.image]
    return images[0] if images else None


def corner_normals(obj):
    mesh = obj.data
    mesh.calc_normals_split()
    return mesh


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def setUpModule():
    shutil.copytree(os.path.join(source, "examples", "content"), content)
    os.makedirs(temporaries)
    tempfile.tempdir = temporaries
    with open(os.path.join(meshes, "broken.model"), "wb") as file:
        file.write(b"not a model file, only some text")
    bpy.ops.preferences.addon_install(filepath=zip_path)
    bpy.ops.preferences.addon_enable(module=ADDON)


def preferences():
    return bpy.context.preferences.addons[ADDON].preferences


def clear_scene():
    for collection in (bpy.data.objects, bpy.data.meshes, bpy.data.materials, bpy.data.images):
        for item in list(collection):
            collection.remove(item)
    preferences().program = program


class BlenderCase(unittest.TestCase):
    def tearDown(self):
        left = os.listdir(temporaries)
        for name in left:  # so that the next test starts clean
            shutil.rmtree(os.path.join(temporaries, name), ignore_errors=True)
            with contextlib.suppress(FileNotFoundError, IsADirectoryError):
                os.remove(os.path.join(temporaries, name))
        self.assertEqual(left, [], "temporary files left behind")

    def import_files(self, names, **options):
        """Imports files of the sample that must succeed; returns the reports."""
        result, reports, error = import_through_addon(
            [os.path.join(meshes, name) for name in names], **options)
        self.assertEqual((result, error), ({"FINISHED"}, None), reports)
        return reports


class ImportedSample(BlenderCase):
    """The sample imported once with the default options, as a new user first sees it."""

    @classmethod
    def setUpClass(cls):
        clear_scene()
        cls.camp = scene_of(os.path.join(meshes, "camp.model"))
        cls.reports = import_through_addon([os.path.join(meshes, "camp.model")])

    def test_it_imported(self):
        result, reports, error = self.reports
        self.assertEqual((result, error), ({"FINISHED"}, None), reports)

    def test_objects_materials_and_textures_are_the_scenes(self):
        nodes = self.camp["nodes"]
        self.assertEqual(sorted(obj.name for obj in mesh_objects()),
                         sorted(node["name"] for node in nodes))
        textures = {texture["material"]: texture for texture in self.camp["textures"]}
        for node in nodes:
            with self.subTest(node=node["name"]):
                material = bpy.context.scene.objects[node["name"]].active_material
                self.assertEqual(material.name, node["material"]["name"])
                texture = textures[node["material"]["name"]]
                image = image_of(material)
                self.assertIsNotNone(image)
                # Packed into the .blend: the temporary file it came from is gone.
                self.assertIsNotNone(image.packed_file)
                self.assertEqual(tuple(image.size), (texture["width"], texture["height"]))
                self.assertEqual(material.blend_method,
                                 "CLIP" if texture["transparent"] else "OPAQUE")

    def test_the_programs_summary_is_an_info_report(self):
        _, reports, _ = self.reports
        summaries = [text for level, text in reports if level == "INFO"]
        self.assertEqual(len(summaries), 1, reports)
        self.assertTrue(summaries[0].startswith("camp.model: "), summaries)
        counted = re.search(r"Imported objects : (\d+)", summaries[0])
        self.assertIsNotNone(counted, summaries)
        self.assertEqual(int(counted.group(1)), len(self.camp["nodes"]))

    def test_crate_faces_are_flat_and_barrel_sides_smooth(self):
        crate = corner_normals(bpy.context.scene.objects["crate_mat"])
        for polygon in crate.polygons:
            for loop in polygon.loop_indices:
                self.assertGreater(dot(crate.loops[loop].normal, polygon.normal), 0.9999,
                                   f"crate corner {loop} is not flat")
        barrel = corner_normals(bpy.context.scene.objects["barrel_mat"])
        # Edges between neighbouring sides (faces apart by less than 60 degrees) are smooth:
        # both faces have the same normal at each end of the edge.
        faces_of_edge = {}
        for polygon in barrel.polygons:
            for key in polygon.edge_keys:
                faces_of_edge.setdefault(key, []).append(polygon)
        smooth_edges = 0
        for key, faces in faces_of_edge.items():
            if len(faces) != 2 or not 0.5 < dot(faces[0].normal, faces[1].normal) < 0.9999:
                continue
            smooth_edges += 1
            for vertex in key:
                normals = [barrel.loops[loop].normal for face in faces
                           for loop in face.loop_indices
                           if barrel.loops[loop].vertex_index == vertex]
                self.assertGreater(dot(normals[0], normals[1]), 0.9999,
                                   f"barrel edge {key} is hard")
        self.assertGreater(smooth_edges, 0)


class AddonBehaviour(BlenderCase):
    def setUp(self):
        clear_scene()

    def test_file_import_menu_lists_the_operator(self):
        shown = []

        class Layout:
            def operator(self, idname, text="", **_):
                shown.append((idname, text))

            def __getattr__(self, _name):
                return lambda *args, **kwargs: Layout()

        class Menu:
            layout = Layout()

        for draw in bpy.types.TOPBAR_MT_file_import.draw._draw_funcs:
            draw(Menu(), bpy.context)
        self.assertIn((OPERATOR, MENU_TEXT), shown)

    def test_manifest_agrees_with_bl_info(self):
        module = sys.modules[ADDON]
        with open(os.path.join(os.path.dirname(module.__file__), "blender_manifest.toml"),
                  "rb") as file:
            manifest = tomllib.load(file)
        info = addon_utils.module_bl_info(module)
        self.assertEqual(manifest["id"], ADDON)
        self.assertEqual(manifest["name"], info["name"])
        self.assertEqual(manifest["version"], ".".join(map(str, info["version"])))
        self.assertEqual(manifest["type"], "add-on")

    def test_two_files_import_at_once_with_their_lods(self):
        names = ["camp.model", "figure.mesh"]
        expected = [node["name"] for name in names
                    for node in scene_of(os.path.join(meshes, name), "--include-lods")["nodes"]]
        without_lods = scene_of(os.path.join(meshes, "camp.model"))["nodes"]
        self.assertGreater(len(expected), len(without_lods) + 1)  # the lods are there to see
        reports = self.import_files(names, include_lods=True)
        self.assertEqual(sorted(base_name(obj.name) for obj in mesh_objects()), sorted(expected))
        summaries = [text.split(":")[0] for level, text in reports if level == "INFO"]
        self.assertEqual(summaries, names)

    def test_damaged_file_fails_with_the_programs_message_and_the_others_import(self):
        broken = os.path.join(meshes, "broken.model")
        status, said = program_errors(broken)
        self.assertEqual((status, len(said)), (1, 1), said)
        result, reports, error = import_through_addon([broken,
                                                       os.path.join(meshes, "figure.mesh")])
        self.assertEqual(result, None)  # Blender raises for an ERROR report
        self.assertIn(said[0], error)
        self.assertIn(("ERROR", said[0]), reports)
        figure = scene_of(os.path.join(meshes, "figure.mesh"))
        self.assertEqual(sorted(obj.name for obj in mesh_objects()),
                         sorted(node["name"] for node in figure["nodes"]))

    def test_missing_program_is_an_error(self):
        nowhere = os.path.join(work, "nowhere", "zarnok")
        cases = [(nowhere, nowhere), ("", "was not found")]
        path = os.environ["PATH"]
        for preference, said in cases:
            with self.subTest(preference=preference):
                preferences().program = preference
                os.environ["PATH"] = os.path.join(work, "nowhere")
                try:
                    result, reports, error = import_through_addon(
                        [os.path.join(meshes, "figure.mesh")])
                finally:
                    os.environ["PATH"] = path
                self.assertIsNotNone(error)
                self.assertIn(said, error)
                self.assertEqual([level for level, _ in reports], ["ERROR"])
                self.assertEqual(mesh_objects(), [])

    def test_program_is_found_beside_the_addon_else_on_path(self):
        folder = os.path.dirname(sys.modules[ADDON].__file__)
        built = os.path.dirname(program)
        # What the program runs with, copied into the add-on's folder as the Windows archive
        # packs zarnok.exe: the program, the libraries beside it and its plugins folder.
        carried = ["zarnok", "plugins"] + [name for name in os.listdir(built)
                                           if name.startswith("libzarnok_")]
        nowhere = os.path.join(work, "nowhere")
        path = os.environ["PATH"]
        # With no preference: a zarnok in the add-on's folder, else the one on PATH.
        for with_beside, search in ((True, nowhere), (False, built)):
            with self.subTest(beside=with_beside):
                clear_scene()
                preferences().program = ""
                if with_beside:
                    for name in carried:
                        copy = shutil.copytree if name == "plugins" else shutil.copy2
                        copy(os.path.join(built, name), os.path.join(folder, name))
                os.environ["PATH"] = search
                try:
                    reports = self.import_files(["figure.mesh"])
                finally:
                    os.environ["PATH"] = path
                    if with_beside:
                        for name in carried:
                            remove = shutil.rmtree if name == "plugins" else os.remove
                            remove(os.path.join(folder, name))
                self.assertTrue(mesh_objects(), reports)

    def test_missing_texture_is_a_warning_and_its_materials_stay(self):
        folder = os.path.join(content, "textures", "characters")
        moved = os.path.join(work, "moved")
        os.rename(folder, moved)
        try:
            status, said = program_errors(os.path.join(meshes, "figure.mesh"))
            self.assertEqual(status, 0)
            self.assertTrue(said)
            reports = self.import_files(["figure.mesh"])
        finally:
            os.rename(moved, folder)
        self.assertEqual([text for level, text in reports if level == "WARNING"], said)
        figure = scene_of(os.path.join(meshes, "figure.mesh"))
        for node in figure["nodes"]:
            material = bpy.context.scene.objects[node["name"]].active_material
            self.assertEqual(material.name, node["material"]["name"])
            self.assertIsNone(image_of(material))

    def test_alpha_reaches_the_program(self):
        # The figure's texture has transparent texels: a cut-out unless told otherwise.
        for choice, blend_method in (("BLEND", "BLEND"), ("OPAQUE", "OPAQUE")):
            with self.subTest(alpha=choice):
                clear_scene()
                self.import_files(["figure.mesh"], alpha=choice)
                methods = {obj.active_material.blend_method for obj in mesh_objects()}
                self.assertEqual(methods, {blend_method})

    def test_smooth_normals_reaches_the_program(self):
        self.import_files(["camp.model"], smooth_normals=True)
        crate = corner_normals(bpy.context.scene.objects["crate_mat"])
        bent = [loop for polygon in crate.polygons for loop in polygon.loop_indices
                if dot(crate.loops[loop].normal, polygon.normal) < 0.99]
        self.assertTrue(bent, "smooth normals asked for, but the crate's corners are flat")

    def test_a_program_without_smooth_normals_still_imports(self):
        # A program from before --smooth-normals: its help does not list the option, and it
        # refuses it as an unknown argument.
        older = os.path.join(work, "older", "zarnok")
        os.makedirs(os.path.dirname(older))
        with open(older, "w", encoding="utf-8") as script:
            script.write(f"""#!/bin/sh
for argument; do
    if [ "$argument" = --smooth-normals ]; then
        echo "The following argument was not expected: --smooth-normals" >&2; exit 2
    fi
done
if [ "$2" = --help ]; then "{program}" "$@" | grep -v -- --smooth-normals; exit 0; fi
exec "{program}" "$@"
""")
        os.chmod(older, 0o755)
        preferences().program = older
        self.import_files(["figure.mesh"], smooth_normals=True)
        figure = scene_of(os.path.join(meshes, "figure.mesh"))
        self.assertEqual(len(mesh_objects()), len(figure["nodes"]))


if __name__ == "__main__":
    outcome = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
    if not outcome.wasSuccessful():
        raise SystemExit(1)
