"""Six jets, each with its own planform: a straight-winged trainer, a twin-tailed
fighter, a tailless delta, a flying-wing stealth jet, a canard jet and a twin-boom
racer. Nodes: Fuselage, Canopy, Wings, Tail, and Exhaust (material "Afterburner",
emissive, which the game may pulse)."""
import blender_lib as L


def _mats(paint, accent):
    return {
        "paint": L.material("Paint", paint, metallic=0.4, roughness=0.35),
        "accent": L.material("Accent", accent, metallic=0.3, roughness=0.4),
        "glass": L.material("Canopy", (0.2, 0.35, 0.5), metallic=0.3, roughness=0.05),
        "dark": L.material("Trim", (0.1, 0.1, 0.12), roughness=0.5),
        "burn": L.material("Afterburner", (1.0, 0.5, 0.1), emission=(1.0, 0.55, 0.15)),
    }


def _fuselage(root, m, length, radius, nose=1.6):
    body = L.cylinder("Fuselage", radius, length, m["paint"], (0, 0, 0), root, axis="Y", verts=14)
    L.cylinder("Nose", radius, nose, m["paint"], (0, -length / 2 - nose / 2, 0), body, axis="Y", verts=14,
               radius_top=0.02)
    # create_cone points radius_top toward +z before turning, which is -y (forward) after.
    L.sphere("Canopy", radius * 0.75, m["glass"], (0, -length / 2 + 0.9, radius * 0.65), root,
             scale=(0.8, 2.2, 0.7))
    ex = L.cylinder("Exhaust", radius * 0.7, 0.3, m["burn"], (0, length / 2 + 0.1, 0), root, axis="Y", verts=12)
    return body, ex


def _wings(root, m, outline, z=0.0, y=0.0, mirror=True, name="Wings", mat="paint", thickness=0.12):
    wings = L.empty(name, root, (0, y, z))
    L.plate(name + "_L", outline, thickness, m[mat], (0, 0, 0), wings)
    if mirror:
        L.plate(name + "_R", [(-x, yy) for x, yy in reversed(outline)], thickness, m[mat], (0, 0, 0), wings)
    return wings


def _fin(root, m, name, base_y, height, chord, sweep, x=0.0, lean=0.0, mat="accent"):
    """A vertical fin: an outline in the y/z plane extruded across x."""
    pts = [(base_y, 0.0), (base_y + sweep, height), (base_y + sweep + chord * 0.5, height),
           (base_y + chord, 0.0)]
    fin = L.profile(name, pts, 0.1, m[mat], (x, 0, 0.3), root, bevel=0.02)
    fin.rotation_euler = (0, lean, 0)
    return fin


def trainer():
    m = _mats((0.95, 0.95, 0.95), (0.9, 0.15, 0.1))
    root = L.empty("Trainer")
    _fuselage(root, m, 5.5, 0.45)
    _wings(root, m, [(0.3, -0.6), (3.6, -0.2), (3.6, 0.5), (0.3, 0.9)], mat="accent")
    _wings(root, m, [(0.2, 2.2), (1.5, 2.5), (1.5, 2.9), (0.2, 2.9)], name="Tail")
    _fin(root, m, "Fin", 2.0, 1.3, 0.9, 0.6)
    return root


def fighter():
    m = _mats((0.55, 0.6, 0.65), (0.25, 0.28, 0.32))
    root = L.empty("Fighter")
    _fuselage(root, m, 6.5, 0.5, nose=2.0)
    _wings(root, m, [(0.4, -1.0), (3.4, 1.0), (3.4, 1.5), (0.4, 1.9)])
    _wings(root, m, [(0.4, 2.6), (1.8, 3.3), (1.8, 3.6), (0.4, 3.5)], name="Tail")
    for x, lean in ((0.6, -0.35), (-0.6, 0.35)):
        _fin(root, m, "Fin", 2.0, 1.3, 1.2, 0.9, x=x, lean=lean)
    return root


def delta():
    m = _mats((0.15, 0.4, 0.85), (0.95, 0.95, 0.95))
    root = L.empty("Delta")
    _fuselage(root, m, 6.0, 0.5, nose=2.2)
    _wings(root, m, [(0.4, -1.8), (3.2, 2.6), (3.2, 2.9), (0.4, 2.9)])
    _fin(root, m, "Fin", 1.0, 1.8, 2.0, 1.6)
    return root


def stealth():
    m = _mats((0.18, 0.19, 0.22), (0.3, 0.32, 0.36))
    root = L.empty("Stealth")
    body = L.profile("Fuselage", [(-3.4, 0.0), (-1.0, 0.55), (2.2, 0.45), (2.6, 0.0), (2.2, -0.25),
                                  (-1.0, -0.3)], 1.6, m["paint"], parent=root, bevel=0.05)
    body.name = "Fuselage"
    L.sphere("Canopy", 0.38, m["glass"], (0, -1.2, 0.5), root, scale=(0.9, 2.0, 0.55))
    L.cylinder("Exhaust", 0.25, 0.2, m["burn"], (0.4, 2.6, 0.05), root, axis="Y", verts=10)
    L.cylinder("Exhaust2", 0.25, 0.2, m["burn"], (-0.4, 2.6, 0.05), root, axis="Y", verts=10)
    _wings(root, m, [(0.6, -2.0), (5.0, 1.9), (4.6, 2.6), (3.2, 1.9), (1.8, 2.7), (0.6, 2.3)], z=0.05,
           thickness=0.16)
    for x, lean in ((0.8, -0.6), (-0.8, 0.6)):
        _fin(root, m, "Fin", 1.5, 0.8, 0.9, 0.6, x=x, lean=lean)
    return root


def canard():
    m = _mats((0.35, 0.55, 0.3), (0.9, 0.85, 0.2))
    root = L.empty("Canard")
    _fuselage(root, m, 6.4, 0.5, nose=1.8)
    _wings(root, m, [(0.4, 0.2), (3.0, 1.8), (3.0, 2.5), (0.4, 2.7)])
    _wings(root, m, [(0.35, -2.3), (1.5, -1.7), (1.5, -1.4), (0.35, -1.5)], name="Canards", mat="accent")
    _fin(root, m, "Fin", 1.6, 1.6, 1.5, 1.1)
    return root


def racer():
    m = _mats((1.0, 0.45, 0.05), (0.1, 0.1, 0.12))
    root = L.empty("Racer")
    _fuselage(root, m, 7.0, 0.42, nose=2.4)
    _wings(root, m, [(0.3, 0.0), (4.2, 0.3), (4.2, 0.9), (0.3, 1.2)])
    for x in (1.8, -1.8):
        L.cylinder("EnginePod", 0.38, 2.4, m["accent"], (x, 0.6, 0.0), root, axis="Y", verts=12)
        L.cylinder("PodExhaust", 0.28, 0.2, m["burn"], (x, 1.85, 0.0), root, axis="Y", verts=10)
    _wings(root, m, [(0.2, 2.9), (1.9, 3.3), (1.9, 3.7), (0.2, 3.7)], name="Tail", mat="accent")
    _fin(root, m, "Fin", 2.6, 1.5, 1.1, 0.8)
    return root


ASSETS = {
    "jet_trainer": trainer,
    "jet_fighter": fighter,
    "jet_delta": delta,
    "jet_stealth": stealth,
    "jet_canard": canard,
    "jet_racer": racer,
}
