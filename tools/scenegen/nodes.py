"""The description language of the scenes: compact nodes that expand into scene objects.

A node is a JSON object whose kind key names it:

    {"node": "Camera", ...}      any object: its own "components" and "children"
    {"label": "Title", "text": "MISSION DRIVE", "fontSize": 48, "at": [0, 250], "size": [800, 90]}
    {"button": "PlayButton", "text": "PLAY", "at": [0, 90], "click": ["MainMenuController.mainToLevesNext"]}
    {"image": "Bar", "color": [0.9, 0.7, 0.1, 1], "fill": 0.0, "raycast": false, "at": [0, -40], "size": [600, 30]}
    {"image": "Arrow", "sprite": "ui/arrow.png", "color": [1, 0.8, 0.1, 1], "size": [56, 56]}   an icon (tools/make_ui_icons.py)
    {"dialog": "ExitPanel", "box": [600, 300], "children": [...]}   a dimmed screen with a box in its middle
    {"prefab": "RiderMount", "position": [0, 0.45, -0.4]}          a copy of assets/prefabs/RiderMount.json
    {"column": "Menu", "from": [0, 90], "step": [0, -90], "children": [...]}   children placed one after another

Keys every node takes: "off": true (starts switched off), "tag", "layer", "position", "rotation",
"scale", "components" (added after the kind's own) and "children" (after the kind's own).
UI placement: "at" (position from the anchor), "size", "anchor" (a name of ANCHORS or
[minX, minY, maxX, maxY]), "pivot". A "mesh" key ("Box", "Capsule", "Sphere") with an optional
"material" gives the object a mesh renderer.

Click bindings are texts: "Type.op" calls op on the component Type of the object the scene's
"owners" table names for Type; "/A/B.op" calls op on the object /A/B itself; "@Type.op" on the
live instance of a run-wide Type. An argument follows in brackets as JSON: "levelManager1.levelSetting(3)",
"playerStoreManager.YNButton(\"Yes\")", "/Hangar.SetActive(true)". A binding may also be given as the
scene file's own object form.
"""
import copy
import json
import os
import re

WHITE = [0.95, 0.95, 0.95, 1]
BUTTON = [0.15, 0.35, 0.65, 1]
DIM = [0, 0, 0, 0.6]
BOX = [0.05, 0.05, 0.1, 0.95]
ANCHORS = {
    "stretch": ([0, 0], [1, 1]),
    "top-left": ([0, 1], [0, 1]), "top": ([0.5, 1], [0.5, 1]), "top-right": ([1, 1], [1, 1]),
    "left": ([0, 0.5], [0, 0.5]), "center": ([0.5, 0.5], [0.5, 0.5]), "right": ([1, 0.5], [1, 0.5]),
    "bottom-left": ([0, 0], [0, 0]), "bottom": ([0.5, 0], [0.5, 0]), "bottom-right": ([1, 0], [1, 0]),
}
KINDS = ("node", "label", "button", "image", "dialog", "prefab", "column", "repeat", "stand")
OBJECT_KEYS = ("tag", "layer", "position", "rotation", "scale")
COMMON_KEYS = set(KINDS) | set(OBJECT_KEYS) | {"off", "components", "children", "at", "size", "anchor", "pivot",
                                               "mesh", "material", "name"}
KIND_KEYS = {
    "node": set(), "column": {"from", "step"}, "prefab": set(), "repeat": {"count", "from", "step", "each"}, "stand": set(),
    "label": {"text", "fontSize", "color", "align", "raycast"},
    "button": {"text", "fontSize", "color", "click", "textColor"},
    "image": {"color", "fill", "raycast", "sprite"},
    "dialog": {"box", "color", "boxColor"},
}
BINDING = re.compile(r"^(@?[A-Za-z_][A-Za-z0-9_]*|/[^.(]*)\.([A-Za-z_][A-Za-z0-9_]*)(?:\((.*)\))?$")


class DescriptionError(Exception):
    pass


class Expander:
    """Expands description nodes into scene objects for one scene."""

    def __init__(self, prefab_dir, owners=None, where="description", stands=None):
        self.prefab_dir = prefab_dir
        self.owners = owners or {}
        self.where = where
        self.stands = stands or {}

    # ---- bindings ----
    def binding(self, text):
        if isinstance(text, dict):
            return copy.deepcopy(text)
        m = BINDING.match(text)
        if not m:
            raise DescriptionError("%s: binding '%s' is not Type.op, /path.op or @Type.op" % (self.where, text))
        who, op, arg = m.group(1), m.group(2), m.group(3)
        if who.startswith("/") or who.startswith("@"):
            out = {"target": who, "op": op}
        else:
            if who not in self.owners:
                raise DescriptionError("%s: binding '%s': no owner of %s in the scene's owners" % (self.where, text, who))
            out = {"target": self.owners[who], "type": who, "op": op}
        if arg is not None:
            try:
                out["arg"] = json.loads(arg)
            except ValueError:
                raise DescriptionError("%s: binding '%s': the argument is not JSON" % (self.where, text))
        return out

    # ---- prefabs ----
    def prefab(self, name):
        path = os.path.join(self.prefab_dir, name + ".json")
        try:
            with open(path, encoding="utf-8") as f:
                return json.load(f)
        except OSError:
            raise DescriptionError("%s: no prefab '%s' (%s)" % (self.where, name, path))

    # ---- nodes ----
    def expand_all(self, nodes, parent_path=""):
        out = []
        for n in nodes:
            if "repeat" in n:
                out += [self.expand(c, parent_path) for c in self.repeat(n)]
            else:
                out.append(self.expand(n, parent_path))
        return out

    @staticmethod
    def repeat(node):
        """"each" copied "count" times: {n} in its texts becomes 1, 2, ...; placed from "from" by "step"."""
        def fill(value, n):
            if isinstance(value, str):
                return value.replace("{n}", str(n))
            if isinstance(value, list):
                return [fill(v, n) for v in value]
            if isinstance(value, dict):
                return {k: fill(v, n) for k, v in value.items()}
            return value
        at = node.get("from", [0, 0])
        step = node.get("step", [0, 0])
        copies = []
        for i in range(node["count"]):
            c = fill(copy.deepcopy(node["each"]), i + 1)
            c["at"] = [round(at[0] + i * step[0], 3), round(at[1] + i * step[1], 3)]
            copies.append(c)
        return copies

    def expand(self, node, parent_path=""):
        kinds = [k for k in KINDS if k in node]
        if len(kinds) != 1:
            raise DescriptionError("%s: under '%s' a node needs exactly one of %s: %s"
                                   % (self.where, parent_path or "/", ", ".join(KINDS), json.dumps(node)[:120]))
        kind = kinds[0]
        unknown = set(node) - COMMON_KEYS - KIND_KEYS[kind]
        if unknown:
            raise DescriptionError("%s: %s '%s' has unknown keys %s" % (self.where, kind, node[kind], sorted(unknown)))
        if kind == "prefab":
            return self.expand_prefab(node, parent_path)
        if kind == "stand":
            return self.expand_stand(node["stand"], parent_path)
        if kind == "repeat":
            raise DescriptionError("%s: a repeat stands among children, not at %s" % (self.where, parent_path))
        name = node[kind]
        path = parent_path + "/" + name
        obj = {"name": name}
        for key in ("tag", "layer"):
            if key in node:
                obj[key] = node[key]
        if node.get("off"):
            obj["active"] = False
        for key in ("position", "rotation", "scale"):
            if key in node:
                obj[key] = node[key]
        comps, kids = getattr(self, "kind_" + kind)(node, path)
        comps = comps + copy.deepcopy(node.get("components", []))
        if "mesh" in node:
            renderer = {"type": "MeshRenderer", "mesh": node["mesh"]}
            if "material" in node:
                renderer["material"] = copy.deepcopy(node["material"])
            comps.append(renderer)
        children = node.get("children", [])
        if kind == "column":
            children = self.place_column(node, children)
        # A button's label goes last, over whatever else the button holds.
        kids = (kids + self.expand_all(children, path)) if kind != "button" else (self.expand_all(children, path) + kids)
        if "components" in node or comps:
            obj["components"] = comps
        if "children" in node or kids:
            obj["children"] = kids
        return obj

    def expand_prefab(self, node, parent_path):
        tree = self.prefab(node["prefab"])
        old_root = "/" + tree["name"]
        if "name" in node:
            tree["name"] = node["name"]
        new_root = parent_path + "/" + tree["name"]
        tree = rebase(tree, old_root, new_root)
        if node.get("off"):
            tree["active"] = False
        for key in OBJECT_KEYS:
            if key in node:
                tree[key] = node[key]
        if "components" in node:
            tree["components"] = tree.get("components", []) + copy.deepcopy(node["components"])
        if "children" in node:
            tree["children"] = tree.get("children", []) + self.expand_all(node["children"], new_root)
        return tree

    def expand_stand(self, name, parent_path):
        """A store stand: its camera, then one model per item, set out from "from" by "step"."""
        if name not in self.stands:
            raise DescriptionError("%s: no stand '%s' in the stands" % (self.where, name))
        stand = self.stands[name]
        node = {"node": name}
        for key in ("off", "position", "rotation", "scale"):
            if key in stand:
                node[key] = stand[key]
        start, step = stand.get("from", [0, 0, 0]), stand.get("step", [0, 0, 0])
        items = []
        for i, item in enumerate(stand["items"]):
            model = dict(fill_item(copy.deepcopy(stand["model"]), item))
            model["node"] = item["name"]
            model["position"] = [round(start[k] + i * step[k], 3) for k in range(3)]
            items.append(model)
        node["children"] = ([stand["camera"]] if "camera" in stand else []) + items
        return self.expand(node, parent_path)

    @staticmethod
    def place_column(node, children):
        """Children without their own "at" go one after another from "from" by "step"."""
        at = list(node.get("from", [0, 0]))
        step = node.get("step", [0, 0])
        placed = []
        for child in children:
            child = dict(child)
            if "at" not in child:
                child["at"] = list(at)
                at = [round(at[0] + step[0], 3), round(at[1] + step[1], 3)]
            placed.append(child)
        return placed

    def rect(self, node):
        keys = ("at", "size", "anchor", "pivot")
        if not any(k in node for k in keys):
            return []
        r = {"type": "RectPlacement"}
        if "at" in node:
            r["anchoredPosition"] = node["at"]
        if "size" in node:
            r["size"] = node["size"]
        if "anchor" in node:
            a = node["anchor"]
            if isinstance(a, str):
                if a not in ANCHORS:
                    raise DescriptionError("%s: unknown anchor '%s' (%s)" % (self.where, a, ", ".join(ANCHORS)))
                r["anchorMin"], r["anchorMax"] = [list(v) for v in ANCHORS[a]]
            else:
                r["anchorMin"], r["anchorMax"] = [a[0], a[1]], [a[2], a[3]]
        if "pivot" in node:
            r["pivot"] = node["pivot"]
        return [r]

    def kind_node(self, node, path):
        return self.rect(node), []

    def kind_column(self, node, path):
        return self.rect(node), []

    @staticmethod
    def text(node, text, default_size=22, color_key="color"):
        t = {"type": "Text", "text": text, "fontSize": node.get("fontSize", default_size),
             "alignment": node.get("align", "Center"), "raycastTarget": node.get("raycast", False),
             "color": node.get(color_key, WHITE)}
        return t

    def kind_label(self, node, path):
        return self.rect(node) + [self.text(node, node.get("text", ""))], []

    def kind_button(self, node, path):
        comps = self.rect(node) + [{"type": "Image", "color": node.get("color", BUTTON)},
                                   {"type": "Button", "onClick": [self.binding(b) for b in node.get("click", [])]}]
        label = {"name": "Label", "components": [self.text(node, node.get("text", ""), color_key="textColor")]}
        return comps, [label]

    def kind_image(self, node, path):
        image = {"type": "Image", "color": node.get("color", WHITE)}
        if "fill" in node:
            image["fillAmount"] = node["fill"]
        if "raycast" in node:
            image["raycastTarget"] = node["raycast"]
        if "sprite" in node:
            image["sprite"] = node["sprite"]
        return self.rect(node) + [image], []

    def kind_dialog(self, node, path):
        box = {"name": "Box", "components": [
            {"type": "RectPlacement", "anchoredPosition": [0, 0], "size": node["box"]},
            {"type": "Image", "color": node.get("boxColor", BOX), "raycastTarget": False}]}
        return self.rect(node) + [{"type": "Image", "color": node.get("color", DIM)}], [box]


def fill_item(value, item):
    """"$key" in a stand's model stands for that key of the item."""
    if isinstance(value, str) and value.startswith("$"):
        return copy.deepcopy(item[value[1:]])
    if isinstance(value, list):
        return [fill_item(v, item) for v in value]
    if isinstance(value, dict):
        return {k: fill_item(v, item) for k, v in value.items()}
    return value


def rebase(value, old_root, new_root):
    """Moves the paths inside a copied tree from its own root to where the copy sits."""
    if isinstance(value, str):
        if value == old_root or value.startswith(old_root + "/"):
            return new_root + value[len(old_root):]
        return value
    if isinstance(value, list):
        return [rebase(v, old_root, new_root) for v in value]
    if isinstance(value, dict):
        return {k: rebase(v, old_root, new_root) for k, v in value.items()}
    return value


def find(objects, path):
    """The object at /A/B among a list of root objects, or None."""
    level, node = objects, None
    for part in path.strip("/").split("/"):
        node = next((o for o in level if o["name"] == part), None)
        if node is None:
            return None
        level = node.get("children", [])
    return node


def add_clicks(objects, path, bindings, where):
    node = find(objects, path)
    if node is None:
        raise DescriptionError("%s: no object at %s" % (where, path))
    button = next((c for c in node.get("components", []) if c["type"] == "Button"), None)
    if button is None:
        raise DescriptionError("%s: %s is not a button" % (where, path))
    button["onClick"] = button.get("onClick", []) + bindings
