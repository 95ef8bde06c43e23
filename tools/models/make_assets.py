"""Blender entry point: builds every model and exports each as binary glTF.

  blender -b --factory-startup -noaudio -P tools/models/make_assets.py -- OUT_DIR [NAME...]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import blender_lib as L  # noqa: E402
import textures  # noqa: E402

MODULES = ["vehicles", "jets", "person", "street"]


def main():
    args = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    out_dir = args[0] if args else "assets/models"
    only = set(args[1:])
    textures.build(L.TEXTURES)
    for module_name in MODULES:
        try:
            module = __import__(module_name)
        except ImportError as e:
            print("skipping", module_name, e)
            continue
        for name, build in module.ASSETS.items():
            if only and name not in only:
                continue
            L.reset()
            animated = build() is True
            L.export(os.path.join(out_dir, name + ".glb"), animations=animated)
            print("built", name)


main()
