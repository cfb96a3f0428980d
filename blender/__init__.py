"""File > Import > Zarnok Model: imports the game's .model and .mesh files into Blender.

The zarnok program reads each file and writes it as a temporary glTF binary, which Blender's
own glTF importer then brings into the scene. Blender 4.2 and later read the add-on's details
from blender_manifest.toml; earlier versions read bl_info below.
"""

bl_info = {
    "name": "Zarnok Model Import",
    "author": "zarnok developers",
    "version": (0, 1, 0),
    "blender": (3, 4, 0),
    "location": "File > Import > Zarnok Model (.model, .mesh)",
    "description": "Imports Zarnok .model and .mesh files through the zarnok program",
    "category": "Import-Export",
}

import bpy

from .addon_preferences import ZarnokPreferences
from .import_operator import ImportZarnokModel, MENU_TEXT

_classes = (ZarnokPreferences, ImportZarnokModel)


def _draw_menu_entry(menu, _context):
    menu.layout.operator(ImportZarnokModel.bl_idname, text=MENU_TEXT)


def register():
    for cls in _classes:
        bpy.utils.register_class(cls)
    bpy.types.TOPBAR_MT_file_import.append(_draw_menu_entry)


def unregister():
    bpy.types.TOPBAR_MT_file_import.remove(_draw_menu_entry)
    for cls in reversed(_classes):
        bpy.utils.unregister_class(cls)
