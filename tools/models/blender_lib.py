"""Shared Blender helpers for the model scripts: a clean scene, materials, bevelled
blocks, extruded side profiles, wheels, and the export to binary glTF.

Models face -Y in Blender with +Z up (the exporter turns that into +Z forward, +Y up);
the driver's right hand is -X."""
import math
import os

import bmesh
import bpy
from mathutils import Vector

TEXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "models",
                        "textures")


def reset():
    bpy.ops.wm.read_factory_settings(use_empty=True)


def material(name, color, metallic=0.0, roughness=0.5, emission=None, image=None, alpha=1.0,
             normal_image=None, surface_image=None):
    """A metal-rough material; `emission` is the lit colour of lamps, `image` a file in
    the textures folder multiplied by nothing (the colour comes from the picture).
    `normal_image` is a tangent-space normal map, `surface_image` roughness in green and
    metallic in blue, the two scaled by the factors as glTF does."""
    m = bpy.data.materials.get(name)
    if m:
        return m
    m = bpy.data.materials.new(name)
    m.use_nodes = True
    nodes = m.node_tree.nodes
    bsdf = nodes["Principled BSDF"]
    bsdf.inputs["Base Color"].default_value = (*color, 1.0)
    bsdf.inputs["Metallic"].default_value = metallic
    bsdf.inputs["Roughness"].default_value = roughness
    if emission is not None:
        bsdf.inputs["Emission"].default_value = (*emission, 1.0)
        bsdf.inputs["Emission Strength"].default_value = 1.0
    if alpha < 1.0:
        bsdf.inputs["Alpha"].default_value = alpha
        m.blend_method = "BLEND"
    if image:
        tex = nodes.new("ShaderNodeTexImage")
        tex.image = bpy.data.images.load(os.path.join(TEXTURES, image), check_existing=True)
        m.node_tree.links.new(tex.outputs["Color"], bsdf.inputs["Base Color"])
    links = m.node_tree.links
    if normal_image:
        tex = nodes.new("ShaderNodeTexImage")
        tex.image = bpy.data.images.load(os.path.join(TEXTURES, normal_image), check_existing=True)
        tex.image.colorspace_settings.name = "Non-Color"
        nmap = nodes.new("ShaderNodeNormalMap")
        links.new(tex.outputs["Color"], nmap.inputs["Color"])
        links.new(nmap.outputs["Normal"], bsdf.inputs["Normal"])
    if surface_image:
        tex = nodes.new("ShaderNodeTexImage")
        tex.image = bpy.data.images.load(os.path.join(TEXTURES, surface_image), check_existing=True)
        tex.image.colorspace_settings.name = "Non-Color"
        split = nodes.new("ShaderNodeSeparateRGB")
        links.new(tex.outputs["Color"], split.inputs["Image"])
        # Linked straight through, the picture's channels are the values (the factors export as 1).
        links.new(split.outputs["G"], bsdf.inputs["Roughness"])
        links.new(split.outputs["B"], bsdf.inputs["Metallic"])
    return m


def _object(name, mesh, parent=None, location=(0, 0, 0)):
    obj = bpy.data.objects.new(name, mesh)
    bpy.context.scene.collection.objects.link(obj)
    obj.location = location
    if parent is not None:
        obj.parent = parent
    return obj


def empty(name, parent=None, location=(0, 0, 0)):
    """A named node with nothing drawn: a pivot, or a place the game looks up."""
    return _object(name, None, parent, location)


def _finish(obj, mats, bevel=0.0, segments=2, smooth=False):
    for m in mats:
        obj.data.materials.append(m)
    if bevel > 0:
        mod = obj.modifiers.new("Bevel", "BEVEL")
        mod.width = bevel
        mod.segments = segments
        mod.limit_method = "ANGLE"
        mod.angle_limit = math.radians(35)
    for poly in obj.data.polygons:
        poly.use_smooth = smooth
    if smooth:
        obj.data.use_auto_smooth = True
        obj.data.auto_smooth_angle = math.radians(40)
    return obj


def box(name, size, mat, location=(0, 0, 0), parent=None, bevel=0.02):
    """A block `size` across (x, y, z), centred on `location`."""
    mesh = bpy.data.meshes.new(name)
    bm = bmesh.new()
    bmesh.ops.create_cube(bm, size=1.0)
    for v in bm.verts:
        v.co = Vector((v.co.x * size[0], v.co.y * size[1], v.co.z * size[2]))
    bm.to_mesh(mesh)
    bm.free()
    return _finish(_object(name, mesh, parent, location), [mat], bevel)


def cylinder(name, radius, depth, mat, location=(0, 0, 0), parent=None, axis="Z", verts=16,
             radius_top=None, bevel=0.0, smooth=True):
    """A cylinder (or cone with `radius_top`) along `axis`, centred on `location`."""
    mesh = bpy.data.meshes.new(name)
    bm = bmesh.new()
    bmesh.ops.create_cone(bm, cap_ends=True, segments=verts, radius1=radius,
                          radius2=radius if radius_top is None else radius_top, depth=depth)
    _turn(bm, axis)
    bm.to_mesh(mesh)
    bm.free()
    return _finish(_object(name, mesh, parent, location), [mat], bevel, smooth=smooth)


def sphere(name, radius, mat, location=(0, 0, 0), parent=None, scale=(1, 1, 1), segments=12, rings=8):
    mesh = bpy.data.meshes.new(name)
    bm = bmesh.new()
    bmesh.ops.create_uvsphere(bm, u_segments=segments, v_segments=rings, radius=radius)
    for v in bm.verts:
        v.co = Vector((v.co.x * scale[0], v.co.y * scale[1], v.co.z * scale[2]))
    bm.to_mesh(mesh)
    bm.free()
    return _finish(_object(name, mesh, parent, location), [mat], smooth=True)


def _turn(bm, axis):
    if axis == "X":
        bmesh.ops.rotate(bm, verts=bm.verts, matrix=_rot(0, math.pi / 2, 0))
    elif axis == "Y":
        bmesh.ops.rotate(bm, verts=bm.verts, matrix=_rot(math.pi / 2, 0, 0))


def _rot(x, y, z):
    from mathutils import Euler
    return Euler((x, y, z)).to_matrix()


def profile(name, points, width, mat, location=(0, 0, 0), parent=None, bevel=0.04, segments=2,
            taper=0.0):
    """A side profile extruded across x: `points` are (y, z) pairs going round the outline
    (front is -y); `taper` narrows the top edge by that much on each side, for cabins."""
    mesh = bpy.data.meshes.new(name)
    bm = bmesh.new()
    half = width / 2
    top = max(p[1] for p in points)
    bottom = min(p[1] for p in points)

    def inset(z):
        return taper * (z - bottom) / max(1e-6, top - bottom)

    left = [bm.verts.new((half - inset(z), y, z)) for y, z in points]
    right = [bm.verts.new((-half + inset(z), y, z)) for y, z in points]
    bm.faces.new(left)
    bm.faces.new(list(reversed(right)))
    n = len(points)
    for i in range(n):
        j = (i + 1) % n
        bm.faces.new([left[j], left[i], right[i], right[j]])
    bmesh.ops.recalc_face_normals(bm, faces=bm.faces)
    bm.to_mesh(mesh)
    bm.free()
    return _finish(_object(name, mesh, parent, location), [mat], bevel, segments)


def _tread_uvs(bm, faces, radius, width, repeats=3):
    """Texture coordinates for the tyre about its z axis: u round the tread (the picture
    `repeats` times), v across it; the side walls take v beyond the tread's edges. Each face
    keeps its corners within half a turn of its centre so none spans the seam."""
    uv = bm.loops.layers.uv.verify()
    for f in faces:
        centre = f.calc_center_median()
        cu = math.atan2(centre.y, centre.x) / (2 * math.pi)
        for loop in f.loops:
            co = loop.vert.co
            u = math.atan2(co.y, co.x) / (2 * math.pi)
            u += round(cu - u)
            side = abs(f.normal.z) > 0.5
            v = co.z / width + 0.5
            if side:
                r = math.hypot(co.x, co.y) / radius
                v = 1.0 + (1.0 - r) if co.z > 0 else -(1.0 - r)
            loop[uv].uv = (u * repeats, v)


def wheel(name, radius, width, tyre, rim, parent, location, spokes=5, hub=None):
    """A wheel node at its hub, spinning about x: tyre, rim face and spokes in one mesh
    with the tyre and rim materials."""
    mesh = bpy.data.meshes.new(name)
    bm = bmesh.new()
    bmesh.ops.create_cone(bm, cap_ends=True, segments=20, radius1=radius, radius2=radius, depth=width)
    for f in bm.faces:
        f.material_index = 0
    rim_bm = bmesh.new()
    bmesh.ops.create_cone(rim_bm, cap_ends=True, segments=20, radius1=radius * 0.62,
                          radius2=radius * 0.62, depth=width * 1.04)
    bmesh.ops.create_cone(rim_bm, cap_ends=True, segments=10, radius1=radius * 0.16,
                          radius2=radius * 0.16, depth=width * 1.2)
    for k in range(spokes):
        a = 2 * math.pi * k / spokes
        ret = bmesh.ops.create_cube(rim_bm, size=1.0)
        for v in ret["verts"]:
            x, y, z = v.co.x * radius * 0.1, v.co.y * radius * 1.2, v.co.z * width * 1.12
            v.co = Vector((x * math.cos(a) - y * math.sin(a), x * math.sin(a) + y * math.cos(a), z))
    rim_mesh = bpy.data.meshes.new(name + "_rim")
    rim_bm.to_mesh(rim_mesh)
    rim_bm.free()
    tyre_faces = set(bm.faces)
    bm.from_mesh(rim_mesh)
    bpy.data.meshes.remove(rim_mesh)
    for f in bm.faces:
        f.material_index = 0 if f in tyre_faces else 1
    _tread_uvs(bm, tyre_faces, radius, width)
    bmesh.ops.rotate(bm, verts=bm.verts, matrix=_rot(0, math.pi / 2, 0))
    bm.to_mesh(mesh)
    bm.free()
    obj = _object(name, mesh, parent, location)
    obj.data.materials.append(tyre)
    obj.data.materials.append(rim)
    for poly in obj.data.polygons:
        poly.use_smooth = True
    obj.data.use_auto_smooth = True
    obj.data.auto_smooth_angle = math.radians(40)
    return obj


def export(path, animations=False):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    bpy.ops.export_scene.gltf(filepath=path, export_format="GLB", export_apply=True,
                              export_animations=animations, export_nla_strips=animations,
                              export_force_sampling=animations, export_yup=True,
                              export_texcoords=True, export_normals=True, export_colors=False,
                              export_cameras=False, export_lights=False, export_extras=False,
                              export_skins=True, export_materials="EXPORT", export_image_format="AUTO")


def plate(name, points, thickness, mat, location=(0, 0, 0), parent=None, bevel=0.02):
    """A flat outline in x/y (wings, fins lying down) given `thickness` along z."""
    mesh = bpy.data.meshes.new(name)
    bm = bmesh.new()
    lo = [bm.verts.new((x, y, -thickness / 2)) for x, y in points]
    hi = [bm.verts.new((x, y, thickness / 2)) for x, y in points]
    bm.faces.new(lo)
    bm.faces.new(list(reversed(hi)))
    n = len(points)
    for i in range(n):
        j = (i + 1) % n
        bm.faces.new([lo[i], lo[j], hi[j], hi[i]])
    bmesh.ops.recalc_face_normals(bm, faces=bm.faces)
    bm.to_mesh(mesh)
    bm.free()
    return _finish(_object(name, mesh, parent, location), [mat], bevel)


def uv_mesh(name, quads, mat, parent=None, location=(0, 0, 0)):
    """Quads with their own texture coordinates: `quads` is a list of
    ([four (x, y, z)], [four (u, v)])."""
    mesh = bpy.data.meshes.new(name)
    verts, faces, uvs = [], [], []
    for corners, tex in quads:
        base = len(verts)
        verts.extend(corners)
        faces.append([base, base + 1, base + 2, base + 3])
        uvs.extend(tex)
    mesh.from_pydata(verts, [], faces)
    layer = mesh.uv_layers.new(name="UVMap")
    for loop in mesh.loops:
        layer.data[loop.index].uv = uvs[loop.vertex_index]
    mesh.update()
    return _finish(_object(name, mesh, parent, location), [mat])


def walls(name, size, mat, tile, parent=None, location=(0, 0, 0)):
    """The four sides of a block (x, y across, z up from `location`), textured so one
    picture covers `tile` (width, height) metres."""
    sx, sy, sz = size[0] / 2, size[1] / 2, size[2]
    tu, tv = tile
    sides = [
        [(-sx, -sy, 0), (sx, -sy, 0), (sx, -sy, sz), (-sx, -sy, sz)],
        [(sx, -sy, 0), (sx, sy, 0), (sx, sy, sz), (sx, -sy, sz)],
        [(sx, sy, 0), (-sx, sy, 0), (-sx, sy, sz), (sx, sy, sz)],
        [(-sx, sy, 0), (-sx, -sy, 0), (-sx, -sy, sz), (-sx, sy, sz)],
    ]
    quads = []
    for side in sides:
        length = (Vector(side[1]) - Vector(side[0])).length
        u, v = round(length / tu) or 1, round(sz / tv) or 1
        quads.append((side, [(0, 0), (u, 0), (u, v), (0, v)]))
    return uv_mesh(name, quads, mat, parent, location)
