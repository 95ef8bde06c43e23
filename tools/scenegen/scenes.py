"""The described scenes: each tools/scenes/<Scene>.json expanded into its scene file, with the
store stands of tools/stands.json and the sound bindings of tools/sounds.json added; and the
stand-alone level-selection scene cut from the menu."""
import copy
import json
import os

from scenegen.nodes import DescriptionError, Expander, add_clicks, find

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DESCRIPTIONS = os.path.join(ROOT, "tools", "scenes")
PREFABS = os.path.join(ROOT, "assets", "prefabs")
STANDS = os.path.join(ROOT, "tools", "stands.json")
SOUNDS = os.path.join(ROOT, "tools", "sounds.json")
# What a description holds besides the scene's own sections.
DESCRIPTION_KEYS = ("comment", "owners", "objects")


def load(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except OSError as e:
        raise DescriptionError("%s: cannot be read: %s" % (os.path.relpath(path, ROOT), e.strerror))
    except ValueError as e:
        raise DescriptionError("%s: not JSON: %s" % (os.path.relpath(path, ROOT), e))


def play_sound(place):
    return {"target": "@SoundsManager", "op": "Play_Sound", "arg": place}


def add_show_calls(objects, path, bindings, where):
    node = find(objects, path)
    if node is None:
        raise DescriptionError("%s: no object at %s" % (where, path))
    node.setdefault("components", []).append({"type": "ShowCalls", "onShow": bindings})


class Described:
    def __init__(self):
        self.stands = {k: v for k, v in load(STANDS).items() if k != "comment"}
        sounds = load(SOUNDS)
        self.sounds = {k: v for k, v in sounds.items() if k not in ("comment", "shown")}
        self.shown = sounds.get("shown", {})

    def names(self):
        return sorted(f[:-5] for f in os.listdir(DESCRIPTIONS) if f.endswith(".json"))

    def expander(self, name):
        desc = load(os.path.join(DESCRIPTIONS, name + ".json"))
        where = "tools/scenes/%s.json" % name
        return desc, Expander(PREFABS, desc.get("owners"), where, self.stands)

    def build(self, name):
        """The scene from its description; also its expander, for what a generator adds to it."""
        desc, ex = self.expander(name)
        if not isinstance(desc.get("objects"), list):
            raise DescriptionError("%s: a description holds a list of \"objects\"" % ex.where)
        scene = {"objects": ex.expand_all(desc["objects"])}
        for key, value in desc.items():
            if key not in DESCRIPTION_KEYS:
                scene[key] = copy.deepcopy(value)
        for path, places in self.sounds.get(name, {}).items():
            add_clicks(scene["objects"], path, [play_sound(p) for p in places], "tools/sounds.json: " + name)
        for path, places in self.shown.get(name, {}).items():
            add_show_calls(scene["objects"], path, [play_sound(p) for p in places], "tools/sounds.json: shown: " + name)
        return scene, ex

    def check_stands(self, table):
        vehicles = [v["name"] for v in table["vehicles"]]
        garage = [i["name"] for i in self.stands.get("Garage", {}).get("items", [])]
        if garage != vehicles:
            raise DescriptionError("tools/stands.json: the garage shows %s, the level table's vehicles are %s"
                                   % (garage, vehicles))


def level_selection(menu):
    """The main menu's level-selection screen as a scene of its own (where the character store's
    Proceed leads): the same strip, buttons and loader, at the same object paths, with the way
    back to the menu through the loader instead of the menu controller."""
    roots = {o["name"]: o for o in menu["objects"]}
    canvas = copy.deepcopy(roots["Canvas"])
    panel = next(c for c in canvas["children"] if c["name"] == "LevelSelection")
    panel.pop("active", None)
    kept = []
    for child in panel.get("children", []):
        calls = [b for c in child.get("components", []) if c["type"] == "Button" for b in c.get("onClick", [])]
        if any(b.get("type") == "MainMenuController" and b["op"] == "LevelsToModeBack" for b in calls):
            continue  # mode selection lives in the menu only
        for c in child.get("components", []):
            if c["type"] != "Button":
                continue
            bindings = c.get("onClick", [])
            if any(b.get("type") == "MainMenuController" for b in bindings):
                c["onClick"] = [b for b in bindings if b.get("type") != "MainMenuController"] + [
                    {"target": "/MainMenu/Loader", "type": "LoadingScreenLoader", "op": "LoadScene", "arg": "MainMenu"}]
        kept.append(child)
    panel["children"] = kept
    canvas["children"] = [panel]
    menu_root = copy.deepcopy(roots["MainMenu"])
    menu_root["children"] = [c for c in menu_root.get("children", [])
                             if any(k["type"] in ("LoadingScreenLoader", "Camera") for k in c.get("components", []))
                             or c.get("tag") == "MainCamera"]
    overlay = copy.deepcopy(roots["Overlay"])
    overlay["children"] = [c for c in overlay.get("children", []) if c["name"] == "Loading"]
    scene = {"objects": [menu_root, canvas, overlay]}
    for key in menu:
        if key not in ("objects", "templates"):
            scene[key] = copy.deepcopy(menu[key])
    return scene


