"""Readies Blender's own glTF importer, which turns the program's output into Blender data."""

import bpy


class GltfUnavailable(Exception):
    """A one-line message saying why Blender's glTF importer cannot run."""


def ready_gltf_importer():
    if not hasattr(bpy.types, "IMPORT_SCENE_OT_gltf"):
        raise GltfUnavailable(
            "Blender's glTF importer is off: enable the add-on \"Import-Export: glTF 2.0 "
            "format\" in Edit > Preferences > Add-ons")
    try:
        import numpy
    except ImportError as error:
        raise GltfUnavailable(
            "Blender's glTF importer needs numpy, which this Blender's Python lacks "
            "(on Debian: apt install python3-numpy)") from error
    # Blender 3.4's glTF importer asks numpy for `bool`, an alias of the built-in that numpy
    # 1.24 removed (and 2.0 brought back as its own type); give older importers the alias.
    # Looked up in the module's own names: numpy 1.24 warns when asked for it as an attribute.
    if "bool" not in vars(numpy):
        numpy.bool = bool
