"""The add-on's preferences: where the zarnok program is."""

import bpy
from bpy.props import StringProperty


class ZarnokPreferences(bpy.types.AddonPreferences):
    # The add-on's module name: "zarnok_import" as an add-on, longer as a 4.2+ extension.
    bl_idname = __package__

    program: StringProperty(
        name="zarnok program",
        description=(
            "The zarnok program that reads the files. When empty, a zarnok beside the add-on "
            "is used, else the one on PATH"
        ),
        subtype="FILE_PATH",
        default="",
    )

    def draw(self, _context):
        self.layout.prop(self, "program")
