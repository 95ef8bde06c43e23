"""Prints what a .glb holds (nodes, meshes, materials, clips, size): python3 inspect_glb.py FILE..."""
import json
import struct
import sys

for path in sys.argv[1:]:
    data = open(path, "rb").read()
    n = struct.unpack("<I", data[12:16])[0]
    g = json.loads(data[20:20 + n])
    tris = 0
    for m in g.get("meshes", []):
        for p in m["primitives"]:
            acc = g["accessors"][p["indices"]] if "indices" in p else g["accessors"][p["attributes"]["POSITION"]]
            tris += acc["count"] // 3
    print(path, len(data), "bytes,", tris, "triangles")
    print("  nodes:", [x.get("name") for x in g.get("nodes", [])])
    print("  materials:", [x.get("name") for x in g.get("materials", [])])
    print("  clips:", [(a.get("name"), len(a["channels"])) for a in g.get("animations", [])])
    print("  skins:", [len(s["joints"]) for s in g.get("skins", [])])
