"""Writes assets/models/placement.json: for each car model, where its wheels, seat,
steering wheel and pedals sit, its wheel radius and the box round it, in the game's axes (+x right, +y up,
+z forward, metres from the model's root), so the scene generator places wheel objects,
the vehicle controller's wheels and the rider's IK goals on the model it draws.

    python3 tools/models/placement.py"""
import json
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
MODELS = os.path.normpath(os.path.join(HERE, "..", "..", "assets", "models"))
CARS = ["vehicle_hatchback", "vehicle_pickup", "vehicle_sedan", "vehicle_coupe", "vehicle_rally",
        "vehicle_roadster", "police_car", "traffic_van", "traffic_taxi", "traffic_compact"]
POINTS = ["Wheel_FL", "Wheel_FR", "Wheel_RL", "Wheel_RR", "Seat", "SteeringWheel", "Pedals", "TailLights", "LightBar_Red", "LightBar_Blue",
          "LightBar"]


def gltf(path):
    data = open(path, "rb").read()
    n = struct.unpack("<I", data[12:16])[0]
    return json.loads(data[20:20 + n])


def _qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz)


def _rotate(q, v):
    x, y, z, w = _qmul(_qmul(q, (v[0], v[1], v[2], 0.0)), (-q[0], -q[1], -q[2], q[3]))
    return (x, y, z)


def positions(g):
    """World position of every named node (translation and rotation; the cars use no scale)."""
    nodes = g["nodes"]
    parent = {c: i for i, n in enumerate(nodes) for c in n.get("children", [])}

    def world(i):
        n = nodes[i]
        t = n.get("translation", [0, 0, 0])
        if i not in parent:
            return tuple(t), tuple(n.get("rotation", [0, 0, 0, 1]))
        pt, pr = world(parent[i])
        off = _rotate(pr, t)
        return (pt[0] + off[0], pt[1] + off[1], pt[2] + off[2]), _qmul(pr, tuple(n.get("rotation", [0, 0, 0, 1])))

    # Mirrored on x into the game's axes, as the game's reader does.
    return {n.get("name"): [round(-world(i)[0][0], 3), round(world(i)[0][1], 3), round(world(i)[0][2], 3)]
            for i, n in enumerate(nodes)}


def bounds(g):
    """The box round every mesh, from the accessors' extents moved by their nodes (the cars'
    nodes only translate and turn about the vertical, so this is near enough for fitting)."""
    p = positions(g)
    lo, hi = [1e9] * 3, [-1e9] * 3
    for n in g["nodes"]:
        if "mesh" not in n:
            continue
        at = p[n.get("name")]
        for prim in g["meshes"][n["mesh"]]["primitives"]:
            a = g["accessors"][prim["attributes"]["POSITION"]]
            # Mirrored on x like the positions.
            mins = [-a["max"][0], a["min"][1], a["min"][2]]
            maxs = [-a["min"][0], a["max"][1], a["max"][2]]
            for k in range(3):
                lo[k] = min(lo[k], at[k] + mins[k])
                hi[k] = max(hi[k], at[k] + maxs[k])
    return [round(v, 3) for v in lo], [round(v, 3) for v in hi]


def build():
    out = {}
    for name in CARS:
        g = gltf(os.path.join(MODELS, name + ".glb"))
        p = positions(g)
        entry = {k: p[k] for k in POINTS if k in p}
        entry["wheelRadius"] = p["Wheel_FL"][1]
        entry["min"], entry["max"] = bounds(g)
        out[name] = entry
    with open(os.path.join(MODELS, "placement.json"), "w", encoding="utf-8") as f:
        json.dump(out, f, indent=1, sort_keys=True)
        f.write("\n")
    return out


if __name__ == "__main__":
    print(json.dumps(build()["vehicle_sedan"]))
