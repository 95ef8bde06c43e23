"""Writes assets/models/placement.json: for each car model, where its wheels, seat,
steering wheel and pedals sit and its wheel radius, in the game's axes (+x right, +y up,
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
POINTS = ["Wheel_FL", "Wheel_FR", "Wheel_RL", "Wheel_RR", "Seat", "SteeringWheel", "Pedals", "TailLights",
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


def build():
    out = {}
    for name in CARS:
        g = gltf(os.path.join(MODELS, name + ".glb"))
        p = positions(g)
        entry = {k: p[k] for k in POINTS if k in p}
        entry["wheelRadius"] = p["Wheel_FL"][1]
        out[name] = entry
    with open(os.path.join(MODELS, "placement.json"), "w", encoding="utf-8") as f:
        json.dump(out, f, indent=1, sort_keys=True)
        f.write("\n")
    return out


if __name__ == "__main__":
    print(json.dumps(build()["vehicle_sedan"]))
