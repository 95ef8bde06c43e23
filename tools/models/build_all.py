#!/usr/bin/env python3
"""Rebuilds every model and texture under assets/models with Blender run headless.

  python3 tools/models/build_all.py [NAME...]

The outputs are committed, so the game, its tests and CI never need Blender."""
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
OUT = os.path.join(ROOT, "assets", "models")


def main():
    blender = shutil.which("blender")
    if not blender:
        sys.exit("blender is not installed (apt-get install blender python3-numpy)")
    cmd = [blender, "-b", "--factory-startup", "-noaudio", "-P", os.path.join(HERE, "make_assets.py"), "--",
           OUT] + sys.argv[1:]
    # Blender embeds the system's Python; a Python manager earlier on PATH (pyenv) would
    # hand it a prefix without numpy, which its glTF exporter needs.
    env = {k: v for k, v in os.environ.items() if not k.startswith(("PYENV", "PYTHON"))}
    env["PATH"] = os.pathsep.join(p for p in env.get("PATH", "").split(os.pathsep) if ".pyenv" not in p)
    run = subprocess.run(cmd, capture_output=True, text=True, env=env)
    built = [line.split()[1] for line in run.stdout.splitlines() if line.startswith("built ")]
    if run.returncode != 0 or "Traceback" in run.stdout + run.stderr:
        sys.stdout.write(run.stdout[-4000:] + run.stderr[-4000:])
        sys.exit("blender failed")
    sys.path.insert(0, HERE)
    import placement  # noqa: E402  (reads the models just built)
    placement.build()
    total = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(OUT) for f in fs)
    print("built %d models into %s (%.1f MB with textures)" % (len(built), OUT, total / 1e6))


if __name__ == "__main__":
    main()
