#!/usr/bin/env python3
"""Writes each level task's objective line into the text tables.

Input: tools/levels.json (the level table: each level's steps, park or chase, with their
kind). Output: the keys "objective.<level>.<task>" (both 1-based) of every table in
assets/text/, made from that table's own words for each kind of step ("objective.park",
"objective.reverse", "objective.tight", "objective.chase", and "objective.step" for levels
of more than one step). The last task object of a level is its completion step, which
reads "objective.done". --check fails when a table is out of date.
"""
import argparse
import json
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def kind_of(step):
    if "chase" in step:
        return "objective.chase"
    if step.get("reverse"):
        return "objective.reverse"
    if step.get("tight"):
        return "objective.tight"
    return "objective.park"


def objective_texts(levels, words):
    out = {}
    for number, level in enumerate(levels, start=1):
        steps = level["steps"]
        for task, step in enumerate(steps, start=1):
            text = words[kind_of(step)]
            if len(steps) > 1:
                text = (words["objective.step"].replace("{n}", str(task))
                        .replace("{of}", str(len(steps))).replace("{task}", text))
            out["objective.%d.%d" % (number, task)] = text
        out["objective.%d.%d" % (number, len(steps) + 1)] = words["objective.done"]
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="fail when a table is out of date")
    args = parser.parse_args()
    with open(os.path.join(ROOT, "tools", "levels.json"), encoding="utf-8") as f:
        levels = json.load(f)["levels"]
    folder = os.path.join(ROOT, "assets", "text")
    stale = []
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".json"):
            continue
        path = os.path.join(folder, name)
        with open(path, encoding="utf-8") as f:
            before = f.read()
        table = json.loads(before)
        kept = {k: v for k, v in table.items() if not k.startswith("objective.") or not k[10:11].isdigit()}
        kept.update(objective_texts(levels, table))
        after = json.dumps(kept, indent=2, ensure_ascii=False) + "\n"
        if after != before:
            stale.append(name)
            if not args.check:
                with open(path, "w", encoding="utf-8") as f:
                    f.write(after)
    if args.check and stale:
        print("out of date: " + ", ".join(stale) + " (run python3 tools/make_objective_texts.py)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
