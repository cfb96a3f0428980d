"""The File > Import operator: each chosen file through the zarnok program, then into Blender."""

import os
import tempfile

import bpy
from bpy.props import BoolProperty, CollectionProperty, EnumProperty, StringProperty
from bpy_extras.io_utils import ImportHelper

from .gltf_compat import GltfUnavailable, ready_gltf_importer
from .program_runner import (ImportOptions, ProgramError, find_program, output_name,
                             run_import)

MENU_TEXT = "Zarnok Model (.model, .mesh)"


class ImportZarnokModel(bpy.types.Operator, ImportHelper):
    """Import Zarnok .model and .mesh files"""

    bl_idname = "import_scene.zarnok_model"
    bl_label = "Import Zarnok Model"
    bl_options = {"REGISTER", "UNDO"}

    filename_ext = ".model"
    filter_glob: StringProperty(default="*.model;*.mesh", options={"HIDDEN"})
    files: CollectionProperty(type=bpy.types.OperatorFileListElement,
                              options={"HIDDEN", "SKIP_SAVE"})
    directory: StringProperty(subtype="DIR_PATH", options={"HIDDEN", "SKIP_SAVE"})

    # The program's own options, named as its options dialog and command line name them.
    include_lods: BoolProperty(
        name="Include lods",
        description="Also import the level-of-detail meshes the files refer to",
        default=False,
    )
    alpha: EnumProperty(
        name="Alpha",
        description="How the alpha of textures is used",
        items=(
            ("AUTO", "Auto", "Cut-out where a texture has transparent texels, else opaque"),
            ("MASK", "Mask", "Cut-out: texels under half opacity are not drawn"),
            ("BLEND", "Blend", "Blended by the texture's alpha"),
            ("OPAQUE", "Opaque", "Alpha ignored"),
        ),
        default="AUTO",
    )
    smooth_normals: BoolProperty(
        name="Smooth normals",
        description="Smooth each mesh across all of its edges instead of keeping the file's "
        "hard edges",
        default=False,
    )

    def execute(self, context):
        try:
            program = find_program(context.preferences.addons[__package__].preferences.program)
            ready_gltf_importer()
        except (ProgramError, GltfUnavailable) as error:
            self.report({"ERROR"}, str(error))
            return {"CANCELLED"}

        options = ImportOptions(self.include_lods, self.alpha.lower(), self.smooth_normals)
        paths = self._chosen_paths()
        imported = 0
        progress = context.window_manager
        progress.progress_begin(0, len(paths))
        try:
            for done, path in enumerate(paths):
                imported += self._import_file(program, path, options)
                progress.progress_update(done + 1)
        finally:
            progress.progress_end()
        return {"FINISHED"} if imported else {"CANCELLED"}

    def _chosen_paths(self):
        names = [entry.name for entry in self.files if entry.name]
        if not names:
            return [self.filepath]
        folder = self.directory or os.path.dirname(self.filepath)
        return [os.path.join(folder, name) for name in names]

    def _import_file(self, program, path, options):
        """Reports what happened to one file; True when it reached the scene."""
        name = os.path.basename(path)
        # The temporary folder and the glTF file in it go as soon as Blender has read it:
        # the importer packs the textures into the .blend.
        with tempfile.TemporaryDirectory(prefix="zarnok-") as folder:
            output = os.path.join(folder, output_name(name))
            try:
                run = run_import(program, path, output, options)
            except ProgramError as error:
                self.report({"ERROR"}, str(error))
                return False
            for problem in run.texture_problems:
                self.report({"WARNING"}, problem)
            try:
                bpy.ops.import_scene.gltf(filepath=output, import_shading="NORMALS")
            except Exception as error:  # the importer's own failures arrive as any exception
                message = str(error).strip().splitlines()
                self.report({"ERROR"}, f"{name}: Blender's glTF importer failed: "
                            f"{message[-1] if message else type(error).__name__}")
                return False
        self.report({"INFO"}, f"{name}: {run.summary}")
        return True
