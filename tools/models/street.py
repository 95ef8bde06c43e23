"""Street pieces: a road tile with lane markings, kerb and pavement, three buildings
with window facades, a street lamp, a tree, a barrier, a cone, the parking bay (paint on
the ground and a glowing frame, material "BayGlow") and the objective's light column
(material "Beacon"). Sizes are in metres; ground pieces lie on z = 0 (the game's y = 0)."""
import math

import blender_lib as L


def road():
    """8 m wide (two lanes), 8 m long; one texture length per tile so tiles chain."""
    m = L.material("Asphalt", (1, 1, 1), roughness=0.9, image="asphalt.png")
    root = L.empty("Road")
    L.uv_mesh("RoadSurface", [([(-4, -4, 0), (4, -4, 0), (4, 4, 0), (-4, 4, 0)],
                               [(0, 0), (1, 0), (1, 1), (0, 1)])], m, root)
    return root


def kerb_pavement():
    """A kerb stone along x = 0 and 3 m of pavement beside it (toward +x), 8 m long."""
    slabs = L.material("Pavement", (1, 1, 1), roughness=0.85, image="pavement.png")
    kerb = L.material("Kerb", (0.75, 0.75, 0.72), roughness=0.8)
    root = L.empty("KerbPavement")
    L.box("Kerb", (0.3, 8.0, 0.18), kerb, (0.15, 0, 0.09), root, bevel=0.03)
    L.uv_mesh("Pavement", [([(0.3, -4, 0.15), (3.3, -4, 0.15), (3.3, 4, 0.15), (0.3, 4, 0.15)],
                            [(0, 0), (3 / 2.0, 0), (3 / 2.0, 4), (0, 4)])], slabs, root)
    L.box("PavementEdge", (0.1, 8.0, 0.15), kerb, (3.25, 0, 0.075), root, bevel=0.0)
    return root


def building(name, size, facade, roof_colour, door_colour):
    def build():
        wall = L.material("Facade", (1, 1, 1), roughness=0.8, image=facade)
        roof = L.material("Roof", roof_colour, roughness=0.7)
        door = L.material("Door", door_colour, roughness=0.5)
        root = L.empty(name)
        w, d, h = size
        L.walls("Walls", (w, d, h), wall, (3.0, 3.0), root)
        L.box("RoofSlab", (w, d, 0.3), roof, (0, 0, h + 0.15), root, bevel=0.0)
        L.box("Parapet", (w + 0.3, d + 0.3, 0.3), roof, (0, 0, h + 0.35), root, bevel=0.05)
        L.box("Cornice", (w + 0.2, d + 0.2, 0.25), roof, (0, 0, 3.0), root, bevel=0.04)
        L.box("Door", (1.4, 0.12, 2.3), door, (0, -d / 2 - 0.04, 1.15), root, bevel=0.03)
        L.box("Awning", (2.2, 0.9, 0.1), roof, (0, -d / 2 - 0.45, 2.6), root, bevel=0.03)
        L.box("RoofBox", (2.0, 1.6, 1.0), roof, (w * 0.2, d * 0.1, h + 0.8), root, bevel=0.05)
        return root
    return build


def street_lamp():
    pole = L.material("LampPole", (0.25, 0.27, 0.3), metallic=0.8, roughness=0.4)
    glow = L.material("LampGlow", (1.0, 0.95, 0.75), emission=(1.0, 0.9, 0.6))
    root = L.empty("StreetLamp")
    L.cylinder("Base", 0.2, 0.5, pole, (0, 0, 0.25), root, verts=10)
    L.cylinder("Pole", 0.08, 5.6, pole, (0, 0, 3.0), root, verts=10)
    L.box("Arm", (1.4, 0.12, 0.1), pole, (0.65, 0, 5.75), root, bevel=0.03)
    L.box("Head", (0.6, 0.3, 0.16), pole, (1.3, 0, 5.7), root, bevel=0.05)
    L.box("Lamp", (0.5, 0.22, 0.05), glow, (1.3, 0, 5.6), root, bevel=0.02)
    return root


def tree():
    bark = L.material("Bark", (0.4, 0.26, 0.15), roughness=0.9)
    leaves = L.material("Leaves", (0.25, 0.6, 0.22), roughness=0.8)
    leaves2 = L.material("LeavesLight", (0.4, 0.72, 0.25), roughness=0.8)
    root = L.empty("Tree")
    L.cylinder("Trunk", 0.18, 2.4, bark, (0, 0, 1.2), root, verts=8, radius_top=0.12, smooth=False)
    for i, (x, y, z, r, m) in enumerate([(0, 0, 3.0, 1.3, leaves), (0.6, 0.3, 3.6, 0.9, leaves2),
                                         (-0.5, -0.3, 3.7, 0.85, leaves2), (0, 0, 4.3, 0.7, leaves)]):
        s = L.sphere("Crown%d" % i, r, m, (x, y, z), root, segments=7, rings=5)
        for p in s.data.polygons:
            p.use_smooth = False
    return root


def barrier():
    red = L.material("BarrierRed", (0.9, 0.1, 0.08), roughness=0.5)
    white = L.material("BarrierWhite", (0.95, 0.95, 0.95), roughness=0.5)
    root = L.empty("Barrier")
    for x in (-1.3, 1.3):
        L.box("Leg", (0.1, 0.5, 0.05), white, (x, 0, 0.025), root, bevel=0.01)
        L.box("Post", (0.08, 0.08, 1.0), white, (x, 0, 0.5), root, bevel=0.01)
    for k in range(6):
        L.box("Panel%d" % k, (0.5, 0.06, 0.3), red if k % 2 == 0 else white,
              (-1.25 + 0.5 * k, 0, 0.8), root, bevel=0.01)
    return root


def cone():
    orange = L.material("ConeOrange", (1.0, 0.42, 0.05), roughness=0.5)
    white = L.material("ConeWhite", (0.95, 0.95, 0.95), roughness=0.5)
    root = L.empty("Cone")
    L.box("ConeBase", (0.45, 0.45, 0.05), orange, (0, 0, 0.025), root, bevel=0.02)
    L.cylinder("ConeBody", 0.18, 0.7, orange, (0, 0, 0.4), root, verts=14, radius_top=0.03)
    L.cylinder("ConeBand", 0.125, 0.12, white, (0, 0, 0.42), root, verts=14, radius_top=0.105)
    return root


def parking_bay():
    """A 3 m by 5.5 m bay: painted lines and a P on the ground, and a glowing frame."""
    paint = L.material("BayPaint", (0.95, 0.95, 0.95), roughness=0.6)
    fill = L.material("BayFill", (0.2, 0.45, 0.85), roughness=0.7)
    glow = L.material("BayGlow", (0.3, 1.0, 0.45), emission=(0.2, 1.0, 0.4))
    root = L.empty("ParkingBay")
    L.box("BayFill", (3.0, 5.5, 0.01), fill, (0, 0, 0.005), root, bevel=0.0)
    for x in (-1.5, 1.5):
        L.box("BayLine", (0.12, 5.5, 0.02), paint, (x, 0, 0.01), root, bevel=0.0)
    L.box("BayLineEnd", (3.12, 0.12, 0.02), paint, (0, 2.75, 0.01), root, bevel=0.0)
    # A P for parking, from three bars and a bowl.
    L.box("P_Stem", (0.22, 1.4, 0.025), paint, (-0.3, 0, 0.012), root, bevel=0.0)
    L.box("P_Top", (0.7, 0.22, 0.025), paint, (0.0, -0.6, 0.012), root, bevel=0.0)
    L.box("P_Mid", (0.7, 0.22, 0.025), paint, (0.0, -0.05, 0.012), root, bevel=0.0)
    L.box("P_Side", (0.22, 0.6, 0.025), paint, (0.3, -0.33, 0.012), root, bevel=0.0)
    frame = L.empty("Frame", root)
    for x in (-1.6, 1.6):
        L.box("FrameSide", (0.08, 5.7, 0.08), glow, (x, 0, 0.25), frame, bevel=0.02)
    for y in (-2.85, 2.85):
        L.box("FrameEnd", (3.28, 0.08, 0.08), glow, (0, y, 0.25), frame, bevel=0.02)
    for x in (-1.6, 1.6):
        for y in (-2.85, 2.85):
            L.box("FramePost", (0.1, 0.1, 0.5), glow, (x, y, 0.25), frame, bevel=0.02)
    return root


def objective_column():
    """A 40 m beam of light with a bright ring at its foot, to read from far away."""
    beam = L.material("Beacon", (1.0, 0.85, 0.2), emission=(1.0, 0.8, 0.15), alpha=0.45)
    ring = L.material("BeaconRing", (1.0, 0.9, 0.3), emission=(1.0, 0.9, 0.3))
    root = L.empty("ObjectiveColumn")
    L.cylinder("Beam", 1.6, 40.0, beam, (0, 0, 20.0), root, verts=16, radius_top=1.2)
    outer = L.cylinder("Ring", 2.2, 0.15, ring, (0, 0, 0.08), root, verts=24)
    for p in outer.data.polygons:
        p.use_smooth = False
    L.cylinder("Arrow", 0.9, 1.4, ring, (0, 0, 4.0), root, verts=4, radius_top=0.0, smooth=False).rotation_euler \
        = (math.pi, 0, 0)
    return root


ASSETS = {
    "road": road,
    "kerb_pavement": kerb_pavement,
    "building_sand": building("BuildingSand", (10, 8, 12), "facade_sand.png", (0.55, 0.45, 0.35),
                              (0.35, 0.2, 0.1)),
    "building_brick": building("BuildingBrick", (8, 8, 18), "facade_brick.png", (0.35, 0.33, 0.33),
                               (0.15, 0.3, 0.5)),
    "building_white": building("BuildingWhite", (12, 10, 24), "facade_white.png", (0.3, 0.5, 0.7),
                               (0.7, 0.2, 0.15)),
    "street_lamp": street_lamp,
    "tree": tree,
    "barrier": barrier,
    "cone": cone,
    "parking_bay": parking_bay,
    "objective_column": objective_column,
}
