"""Draws the sample as Blender shows it after the add-on's import (Cycles, on the CPU).

    blender -b --factory-startup --python render_sample.py -- ADDON_ZIP ZARNOK MODEL OUT.png

The camera looks from the front (the side a glTF viewer shows first), a little to the right and
above, so that a crate shows two faces and their edge.
"""

import math
import os
import sys

import bpy
from mathutils import Vector

zip_path, program, model, picture = sys.argv[sys.argv.index("--") + 1:]

for obj in list(bpy.data.objects):
    bpy.data.objects.remove(obj)
bpy.ops.preferences.addon_install(filepath=zip_path)
bpy.ops.preferences.addon_enable(module="zarnok_import")
bpy.context.preferences.addons["zarnok_import"].preferences.program = program
bpy.ops.import_scene.zarnok_model(filepath=model)

scene = bpy.context.scene
corners = [obj.matrix_world @ Vector(corner) for obj in scene.objects if obj.type == "MESH"
           for corner in obj.bound_box]
low = Vector(min(c[i] for c in corners) for i in range(3))
high = Vector(max(c[i] for c in corners) for i in range(3))
centre = (low + high) / 2
radius = (high - low).length / 2

# Blender is z-up; the glTF front (+z there) arrives as -y here.
azimuth, elevation = math.radians(25), math.radians(20)
direction = Vector((math.sin(azimuth) * math.cos(elevation),
                    -math.cos(azimuth) * math.cos(elevation), math.sin(elevation)))
camera = bpy.data.objects.new("Camera", bpy.data.cameras.new("Camera"))
camera.data.lens = 50
scene.collection.objects.link(camera)
distance = radius / math.sin(camera.data.angle / 2) * 1.05
camera.location = centre + direction * distance
camera.rotation_euler = (-direction).to_track_quat("-Z", "Y").to_euler()
scene.camera = camera

sun = bpy.data.objects.new("Sun", bpy.data.lights.new("Sun", "SUN"))
sun.data.energy = 3.0
sun.rotation_euler = (math.radians(50), math.radians(10), math.radians(-35))
scene.collection.objects.link(sun)
scene.world = scene.world or bpy.data.worlds.new("World")
scene.world.use_nodes = True
scene.world.node_tree.nodes["Background"].inputs["Color"].default_value = (0.3, 0.32, 0.36, 1)

scene.render.engine = "CYCLES"
scene.cycles.device = "CPU"
scene.cycles.samples = 48
scene.cycles.use_denoising = False  # Debian builds Cycles without a denoiser
scene.render.resolution_x, scene.render.resolution_y = 960, 600
scene.render.filepath = picture
scene.render.image_settings.file_format = "PNG"
bpy.ops.render.render(write_still=True)
print("written", os.path.abspath(picture))
