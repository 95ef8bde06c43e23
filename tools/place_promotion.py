#!/usr/bin/env python3
# Run from the repository root: python3 tools/place_promotion.py
"""Puts the cross-promotion controller (its canvas, more-games button, panel and four icon
placements) into the first scenes; the copy in "Splash" survives, later copies remove themselves."""
import json, sys
root = sys.argv[1] if len(sys.argv) > 1 else "."
WHITE = [0.95, 0.95, 0.95, 1]
P = "/ServerIconAD"

def rect(pos, size):
    return {"type": "RectPlacement", "anchoredPosition": list(pos), "size": list(size)}

def label(t, font=20):
    return {"name": "Label", "components": [{"type": "Text", "text": t, "fontSize": font, "alignment": "Center",
                                             "raycastTarget": False, "color": WHITE}]}

def placement(i):
    x = -300 + i * 200
    return {"name": f"Icon{i}", "active": False, "components": [rect((x, -20), (150, 150)), {"type": "Image"},
            {"type": "Button"}, {"type": "TSIconAds", "indexOfAd": i}]}

promo = {"name": "ServerIconAD", "components": [{"type": "Canvas", "sortingOrder": 15}, {"type": "ServerIconAD",
    "AdsPanel": P + "/MoreGamesPanel", "moreGamesButton": P + "/MoreGamesButton",
    "iconsPlacements": [f"{P}/MoreGamesPanel/Icon{i}" for i in range(4)]}],
    "children": [
        {"name": "MoreGamesButton", "components": [rect((-560, 220), (180, 56)), {"type": "Image", "color": [0.55, 0.2, 0.6, 1]},
            {"type": "Button", "onClick": [{"target": P, "type": "ServerIconAD", "op": "MoreGamesClicked"}]}],
         "children": [label("MORE GAMES")]},
        {"name": "MoreGamesPanel", "active": False, "components": [rect((0, 0), (900, 420)), {"type": "Image", "color": [0.05, 0.05, 0.1, 0.95]}],
         "children": [
            {"name": "Title", "components": [rect((0, 160), (600, 60)), {"type": "Text", "text": "MORE GAMES", "fontSize": 30,
                                                                          "alignment": "Center", "raycastTarget": False, "color": WHITE}]}]
            + [placement(i) for i in range(4)] + [
            {"name": "CloseButton", "components": [rect((0, -165), (200, 60)), {"type": "Image", "color": [0.15, 0.35, 0.65, 1]},
                {"type": "Button", "onClick": [{"target": P, "type": "ServerIconAD", "op": "CancelMoreGames"}]}],
             "children": [label("CLOSE")]}]}]}

def put(objs, obj):
    for i, o in enumerate(objs):
        if o["name"] == obj["name"]:
            objs[i] = obj; return
    objs.append(obj)

json.dump(promo, open(f"{root}/assets/objects/ServerIconAD.json", "w"), indent=1)
for scene in ["Splash", "MainMenu"]:
    path = f"{root}/assets/scenes/{scene}.json"
    d = json.load(open(path))
    put(d["objects"], promo)
    json.dump(d, open(path, "w"), indent=1)
