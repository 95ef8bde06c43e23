#!/usr/bin/env python3
"""Writes every shipped scene, and the store's economy, from the game's source data.

    python3 tools/generate_scenes.py            # writes assets/scenes/*.json and assets/economy.json
    python3 tools/generate_scenes.py --check    # exit 1 when a written file is out of date, or when
                                                # assets/scenes/ holds a file this does not write
                                                # (other than what the game bakes from a written
                                                # scene beside it, as GamePlay.navmesh)
    python3 tools/generate_scenes.py --stdout SCENE   # prints one scene instead

A scene with a "navmesh" section also gets its baked nav meshes beside it (<Scene>.navmesh), made
by the built game (`game bake-navmesh`; $GAME_BINARY, else build/debug or build/release). The
check needs no game: a bake records a digest of the scene text it was made from.

Sources (docs/scenes.md tells their format):
  tools/scenes/<Scene>.json  one description per scene: its objects as compact nodes (screens,
                             panels, widgets, anchors, sizes, order, click bindings)
  tools/stands.json          the models on the stores' 3D stands
  tools/sounds.json          which sound each button plays
  tools/levels.json          the 18 levels and six vehicles (the gameplay scene's levels, the economy)
  assets/prefabs/*.json      object trees several scenes or the whole run share
A scene file is never edited by hand: change its source and run this.
"""
import argparse
import json
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from scenegen import backdrop, gameplay, look  # noqa: E402
from scenegen.nodes import DescriptionError  # noqa: E402
from scenegen.scenes import Described, level_selection, load  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCENES = os.path.join(ROOT, "assets", "scenes")
TABLE = os.path.join(ROOT, "tools", "levels.json")
ECONOMY = os.path.join(ROOT, "assets", "economy.json")


def economy(table, current):
    """The store's view of the table: what each level pays and what each vehicle costs."""
    out = dict(current)
    out["levels"] = [{"Coins01": lv["coins"][0], "Coins02": lv["coins"][1], "Coins03": lv["coins"][2]}
                     for lv in table["levels"]]
    out["vehicles"] = [{"name": v["name"], "price": v["price"]} for v in table["vehicles"]]
    return out


def render_economy(data):
    lines = ["{"]
    items = list(data.items())
    for i, (key, value) in enumerate(items):
        end = "," if i + 1 < len(items) else ""
        if isinstance(value, list) and value and isinstance(value[0], dict):
            rows = ",\n".join("    " + json.dumps(v) for v in value)
            lines.append('  "%s": [\n%s\n  ]%s' % (key, rows, end))
        else:
            lines.append('  "%s": %s%s' % (key, json.dumps(value), end))
    lines.append("}")
    return "\n".join(lines) + "\n"


def render(scene):
    return json.dumps(scene, indent=1) + "\n"


def build_all(scenes_dir):
    """Every written file: (path, text), and the component types the levels left out."""
    table = load(TABLE)
    gameplay.check_table(table)
    described = Described()
    described.check_stands(table)
    scenes = {}
    left_out = set()
    for name in described.names():
        scene, expander = described.build(name)
        if name == "GamePlay":
            levels = gameplay.Scene(table, scene, gameplay.registered_types(), expander)
            scene = levels.build()
            left_out = levels.left_out
        if name == "MainMenu":
            backdrop.add_menu_backdrop(scene)
        if name in look.SUNLIT:
            look.add_sun(scene)
        scenes[name] = scene
    if "MainMenu" in scenes:
        scenes["LevelSelection"] = level_selection(scenes["MainMenu"])
    outputs = [(os.path.join(scenes_dir, name + ".json"), render(scene)) for name, scene in sorted(scenes.items())]
    outputs.append((ECONOMY, render_economy(economy(table, load(ECONOMY)))))
    return outputs, left_out


def fnv64(data):
    """FNV-1a, 64 bits: the digest a bake keeps of the scene text it was made from."""
    h = 1469598103934665603
    for b in data:
        h = ((h ^ b) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    return h


def bake_digest(path):
    """The scene digest a bake file records, or None when there is no readable bake."""
    try:
        with open(path, "rb") as f:
            head = f.read(16)
    except OSError:
        return None
    if len(head) < 16 or head[:4] != b"BVAN" or struct.unpack("<I", head[4:8])[0] != 1:
        return None
    return struct.unpack("<Q", head[8:16])[0]


def game_binary():
    """The built game that bakes nav meshes, or None."""
    candidates = [os.environ.get("GAME_BINARY", "")] + [os.path.join(ROOT, "build", b, "game")
                                                         for b in ("debug", "release")]
    return next((c for c in candidates if c and os.access(c, os.X_OK)), None)


def shown(path):
    """A path as a message shows it: from the repository root when it lies inside it."""
    rel = os.path.relpath(path, ROOT)
    return path if rel.startswith("..") else rel


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--check", action="store_true", help="compare with the committed files instead of writing")
    ap.add_argument("--stdout", metavar="SCENE", help="print one scene")
    ap.add_argument("--scenes", metavar="DIR", default=SCENES,
                    help="the folder of the scene files to write or check (default: assets/scenes)")
    args = ap.parse_args()
    scenes_dir = os.path.abspath(args.scenes)
    try:
        outputs, left_out = build_all(scenes_dir)
    except DescriptionError as e:
        print("error: %s" % e, file=sys.stderr)
        return 2
    if left_out:
        print("note: not yet in the game, left out of the scene: " + ", ".join(sorted(left_out)), file=sys.stderr)
    if args.stdout:
        path = os.path.join(scenes_dir, args.stdout + ".json")
        text = dict(outputs).get(path)
        if text is None:
            print("error: no scene '%s' is written" % args.stdout, file=sys.stderr)
            return 2
        sys.stdout.write(text)
        return 0
    stale = 0
    for path, content in outputs:
        try:
            with open(path, encoding="utf-8") as f:
                current = f.read()
        except OSError:
            current = None
        if current == content:
            continue
        if args.check:
            what = "is missing" if current is None else "is out of date"
            print("%s %s: run python3 tools/generate_scenes.py" % (shown(path), what), file=sys.stderr)
            stale += 1
        else:
            with open(path, "w", encoding="utf-8") as f:
                f.write(content)
    written = {path for path, _ in outputs}
    # Baked nav meshes: one beside every scene that asks for a nav mesh.
    stale_bakes = []
    for path, content in outputs:
        if not path.endswith(".json") or os.path.dirname(path) != scenes_dir:
            continue
        if "navmesh" not in json.loads(content):
            continue
        bake = path[:-len(".json")] + ".navmesh"
        written.add(bake)
        current = bake_digest(bake)
        if current != fnv64(content.encode("utf-8")):
            stale_bakes.append((bake, current))
    for bake, current in stale_bakes:
        if args.check:
            what = "is missing" if current is None else "is out of date"
            print("%s %s: run python3 tools/generate_scenes.py" % (shown(bake), what), file=sys.stderr)
            stale += 1
    if stale_bakes and not args.check:
        game = game_binary()
        if game is None:
            print("error: baking the nav meshes needs the built game: build it, or set GAME_BINARY", file=sys.stderr)
            return 2
        if subprocess.run([game, "bake-navmesh", scenes_dir]).returncode != 0:
            print("error: the nav-mesh bake failed", file=sys.stderr)
            return 2
    for f in sorted(os.listdir(scenes_dir)):
        path = os.path.join(scenes_dir, f)
        stem, ext = os.path.splitext(path)
        if ext != ".json" and stem + ".json" in written:
            continue  # baked from a written scene (its navigation mesh), beside it
        if path not in written:
            # Scenes come from their sources only; a test's own scene lives with the tests.
            print("%s is not written by the generator: give it a description in tools/scenes/, or move "
                  "a test's fixture to tests/fixtures/" % shown(path), file=sys.stderr)
            stale += 1
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
