"""The rigged low-poly person: one skeleton, body parts each bound whole to their bone,
and the clips Idle, Walk, Run, Jump and Seated. Variants differ in clothes, skin, hair
and headwear: the on-foot hero, the rider and six store characters.

Bones: Hips > Spine > Chest > Neck > Head; Chest > LeftShoulder > LeftElbow > LeftHand (and
Right...); Hips > LeftThigh > LeftKnee > LeftFoot (and Right...). Left is the person's left, +x
in Blender. Each limb joint is named after where it bends, the names the game's IK solver looks
for, so a rider's hands and feet reach for its goals on the very model that is drawn."""
import math

import bmesh
import bpy
from mathutils import Vector

import blender_lib as L

# name, head, tail, parent
BONES = [
    ("Hips", (0, 0, 0.95), (0, 0, 1.08), None),
    ("Spine", (0, 0, 1.08), (0, 0, 1.25), "Hips"),
    ("Chest", (0, 0, 1.25), (0, 0, 1.45), "Spine"),
    ("Neck", (0, 0, 1.45), (0, 0, 1.55), "Chest"),
    ("Head", (0, 0, 1.55), (0, 0, 1.8), "Neck"),
]
for s, x in (("Left", 1), ("Right", -1)):
    BONES += [
        (s + "Shoulder", (x * 0.21, 0, 1.43), (x * 0.24, 0, 1.16), "Chest"),
        (s + "Elbow", (x * 0.24, 0, 1.16), (x * 0.25, 0, 0.92), s + "Shoulder"),
        (s + "Hand", (x * 0.25, 0, 0.92), (x * 0.25, 0, 0.82), s + "Elbow"),
        (s + "Thigh", (x * 0.1, 0, 0.93), (x * 0.1, 0, 0.5), "Hips"),
        (s + "Knee", (x * 0.1, 0, 0.5), (x * 0.1, 0, 0.09), s + "Thigh"),
        (s + "Foot", (x * 0.1, 0, 0.09), (x * 0.1, -0.16, 0.04), s + "Knee"),
    ]

VARIANTS = {
    # name: shirt, trousers, skin, hair, shoes, headwear
    "person_hero": ((0.15, 0.45, 0.9), (0.2, 0.22, 0.3), (0.93, 0.74, 0.6), (0.25, 0.15, 0.08),
                    (0.9, 0.9, 0.9), "none"),
    "person_rider": ((0.9, 0.2, 0.15), (0.15, 0.15, 0.18), (0.85, 0.65, 0.5), (0.1, 0.08, 0.06),
                     (0.1, 0.1, 0.1), "helmet"),
    "character_1": ((0.95, 0.75, 0.1), (0.25, 0.35, 0.6), (0.95, 0.78, 0.65), (0.55, 0.3, 0.1),
                    (0.85, 0.2, 0.2), "cap"),
    "character_2": ((0.2, 0.7, 0.35), (0.3, 0.25, 0.2), (0.55, 0.38, 0.26), (0.05, 0.05, 0.05),
                    (0.95, 0.95, 0.95), "none"),
    "character_3": ((0.85, 0.3, 0.6), (0.15, 0.15, 0.2), (0.98, 0.84, 0.72), (0.95, 0.8, 0.35),
                    (0.2, 0.2, 0.25), "long"),
    "character_4": ((0.1, 0.1, 0.12), (0.1, 0.1, 0.12), (0.75, 0.55, 0.42), (0.15, 0.1, 0.05),
                    (0.6, 0.1, 0.1), "helmet"),
    "character_5": ((0.95, 0.95, 0.95), (0.9, 0.45, 0.1), (0.4, 0.27, 0.18), (0.08, 0.06, 0.05),
                    (0.2, 0.45, 0.9), "cap"),
    "character_6": ((0.5, 0.25, 0.75), (0.3, 0.3, 0.32), (0.9, 0.7, 0.55), (0.7, 0.1, 0.1),
                    (0.1, 0.1, 0.1), "long"),
}


def _armature():
    arm = bpy.data.armatures.new("Rig")
    rig = bpy.data.objects.new("Rig", arm)
    bpy.context.scene.collection.objects.link(rig)
    bpy.context.view_layer.objects.active = rig
    bpy.ops.object.mode_set(mode="EDIT")
    for name, head, tail, parent in BONES:
        b = arm.edit_bones.new(name)
        b.head, b.tail, b.roll = head, tail, 0.0
        if parent:
            b.parent = arm.edit_bones[parent]
            b.use_connect = False
    bpy.ops.object.mode_set(mode="OBJECT")
    return rig


def _parts(mats, headwear):
    """(bone, builder) pairs; each builder adds geometry to a bmesh."""
    def block(size, centre, mat, bevel_segments=1):
        def make(bm):
            ret = bmesh.ops.create_cube(bm, size=1.0)
            for v in ret["verts"]:
                v.co = Vector((v.co.x * size[0] + centre[0], v.co.y * size[1] + centre[1],
                               v.co.z * size[2] + centre[2]))
            for f in {f for v in ret["verts"] for f in v.link_faces}:
                f.material_index = mat
            return ret["verts"]
        return make

    def ball(radius, centre, mat, scale=(1, 1, 1)):
        def make(bm):
            ret = bmesh.ops.create_uvsphere(bm, u_segments=10, v_segments=7, radius=radius)
            for v in ret["verts"]:
                v.co = Vector((v.co.x * scale[0] + centre[0], v.co.y * scale[1] + centre[1],
                               v.co.z * scale[2] + centre[2]))
            for f in {f for v in ret["verts"] for f in v.link_faces}:
                f.material_index = mat
            return ret["verts"]
        return make

    SHIRT, PANTS, SKIN, HAIR, SHOES, DARK = range(6)
    parts = [
        ("Hips", block((0.34, 0.2, 0.2), (0, 0, 0.98), PANTS)),
        ("Spine", block((0.34, 0.2, 0.2), (0, 0, 1.16), SHIRT)),
        ("Chest", block((0.42, 0.24, 0.24), (0, 0, 1.34), SHIRT)),
        ("Neck", block((0.1, 0.1, 0.1), (0, 0, 1.5), SKIN)),
        ("Head", ball(0.13, (0, 0, 1.65), SKIN, (1.0, 1.05, 1.15))),
        ("Head", block((0.03, 0.02, 0.035), (0.045, -0.125, 1.67), DARK)),
        ("Head", block((0.03, 0.02, 0.035), (-0.045, -0.125, 1.67), DARK)),
    ]
    if headwear == "cap":
        parts += [("Head", ball(0.14, (0, 0.0, 1.71), HAIR, (1.0, 1.0, 0.55))),
                  ("Head", block((0.22, 0.14, 0.03), (0, -0.14, 1.73), HAIR))]
    elif headwear == "helmet":
        parts += [("Head", ball(0.165, (0, 0.01, 1.68), HAIR, (1.0, 1.05, 1.05))),
                  ("Head", block((0.2, 0.04, 0.07), (0, -0.16, 1.68), DARK))]
    elif headwear == "long":
        parts += [("Head", ball(0.145, (0, 0.02, 1.69), HAIR, (1.0, 1.0, 0.85))),
                  ("Head", block((0.26, 0.1, 0.28), (0, 0.09, 1.56), HAIR))]
    else:
        parts += [("Head", ball(0.14, (0, 0.02, 1.7), HAIR, (1.0, 1.0, 0.7)))]
    for s, x in (("Left", 1), ("Right", -1)):
        parts += [
            (s + "Shoulder", block((0.11, 0.12, 0.28), (x * 0.25, 0, 1.3), SHIRT)),
            (s + "Elbow", block((0.09, 0.1, 0.25), (x * 0.26, 0, 1.04), SKIN)),
            (s + "Hand", block((0.08, 0.09, 0.1), (x * 0.26, 0, 0.87), SKIN)),
            (s + "Thigh", block((0.15, 0.17, 0.44), (x * 0.1, 0, 0.72), PANTS)),
            (s + "Knee", block((0.13, 0.14, 0.42), (x * 0.1, 0, 0.3), PANTS)),
            (s + "Foot", block((0.13, 0.28, 0.09), (x * 0.1, -0.05, 0.045), SHOES)),
        ]
    return parts


def _body(rig, name, colours):
    shirt, pants, skin, hair, shoes, headwear = colours
    mats = [L.material("Shirt", shirt, roughness=0.7), L.material("Trousers", pants, roughness=0.8),
            L.material("Skin", skin, roughness=0.6), L.material("Hair", hair, roughness=0.6),
            L.material("Shoes", shoes, roughness=0.5), L.material("Eyes", (0.05, 0.05, 0.07), roughness=0.3)]
    mesh = bpy.data.meshes.new(name)
    bm = bmesh.new()
    groups = {}
    for bone, make in _parts(mats, headwear):
        groups.setdefault(bone, []).extend(v.index if v.is_valid else None for v in [])
        verts = make(bm)
        bm.verts.index_update()
        groups[bone].extend(v.index for v in verts)
    bm.to_mesh(mesh)
    bm.free()
    body = bpy.data.objects.new(name, mesh)
    bpy.context.scene.collection.objects.link(body)
    for m in mats:
        mesh.materials.append(m)
    for bone, indices in groups.items():
        vg = body.vertex_groups.new(name=bone)
        vg.add(indices, 1.0, "REPLACE")
    body.parent = rig
    mod = body.modifiers.new("Bevel", "BEVEL")
    mod.width, mod.segments, mod.limit_method = 0.015, 1, "ANGLE"
    arm_mod = body.modifiers.new("Rig", "ARMATURE")
    arm_mod.object = rig
    return body


# Clip poses: bone -> (x, y, z) degrees, keyed at frames; the clip loops where it returns
# to its first pose. Positive x on a leg swings it back, on an arm too.
def _key(rig, frame, pose):
    for pb in rig.pose.bones:
        pb.rotation_mode = "XYZ"
        rot = pose.get(pb.name, (0, 0, 0))
        pb.rotation_euler = tuple(math.radians(a) for a in rot)
        pb.keyframe_insert("rotation_euler", frame=frame)
    hips = rig.pose.bones["Hips"]
    hips.location = pose.get("_lift", (0, 0, 0))
    hips.keyframe_insert("location", frame=frame)


def _mirror(bone):
    """The same bone on the other side."""
    if bone.startswith("Left"):
        return "Right" + bone[4:]
    return "Left" + bone[5:] if bone.startswith("Right") else bone


def _stride(swing, knee, arm, elbow, lift):
    a = {"LeftThigh": (-swing, 0, 0), "LeftKnee": (knee * 0.3, 0, 0), "RightThigh": (swing, 0, 0),
         "RightKnee": (knee, 0, 0), "LeftShoulder": (arm, 0, 0), "RightShoulder": (-arm, 0, 0),
         "LeftElbow": (-elbow, 0, 0), "RightElbow": (-elbow, 0, 0), "_lift": (0, lift, 0)}
    b = {_mirror(k): v for k, v in a.items()}
    return a, b


def _clips(rig):
    rest_arms = {"LeftShoulder": (0, 0, 6), "RightShoulder": (0, 0, -6)}
    clips = {}
    clips["Idle"] = [(1, {**rest_arms, "Chest": (0, 0, 0)}),
                     (30, {**rest_arms, "Chest": (-3, 0, 0), "Head": (3, 4, 0), "_lift": (0, -0.01, 0)}),
                     (60, {**rest_arms, "Chest": (0, 0, 0)})]
    wa, wb = _stride(28, 35, 25, 15, 0.0)
    clips["Walk"] = [(1, wa), (16, wb), (31, wa)]
    ra, rb = _stride(45, 80, 50, 70, 0.0)
    ra["Spine"] = rb["Spine"] = (-12, 0, 0)
    clips["Run"] = [(1, ra), (10, rb), (19, ra)]
    crouch = {"LeftThigh": (-50, 0, 0), "RightThigh": (-50, 0, 0), "LeftKnee": (90, 0, 0),
              "RightKnee": (90, 0, 0), "LeftFoot": (-35, 0, 0), "RightFoot": (-35, 0, 0), "_lift": (0, 0, -0.18)}
    air = {"LeftShoulder": (-150, 0, 15), "RightShoulder": (-150, 0, -15), "LeftThigh": (-30, 0, 0),
           "RightThigh": (-10, 0, 0), "LeftKnee": (50, 0, 0), "RightKnee": (30, 0, 0)}
    clips["Jump"] = [(1, {}), (6, crouch), (14, air), (26, air), (32, {})]
    seated = {"LeftThigh": (-85, 0, 0), "RightThigh": (-85, 0, 0), "LeftKnee": (80, 0, 0),
              "RightKnee": (80, 0, 0), "LeftShoulder": (-55, 0, 0), "RightShoulder": (-55, 0, 0),
              "LeftElbow": (-25, 0, 0), "RightElbow": (-25, 0, 0)}
    clips["Seated"] = [(1, seated), (30, seated)]
    rig.animation_data_create()
    for name, keys in clips.items():
        action = bpy.data.actions.new(name)
        rig.animation_data.action = action
        for frame, pose in keys:
            _key(rig, frame, pose)
        track = rig.animation_data.nla_tracks.new()
        track.name = name
        track.strips.new(name, int(keys[0][0]), action)
        rig.animation_data.action = None


def build_variant(name):
    def build():
        rig = _armature()
        rig.name = "Rig"
        _body(rig, "Body", VARIANTS[name])
        _clips(rig)
        bpy.context.scene.render.fps = 30
        return True  # exported with its clips
    return build


ASSETS = {name: build_variant(name) for name in VARIANTS}
