#!/usr/bin/env python3
# Run from the repository root: python3 tools/place_menu_stores.py
"""Adds the jet selection, the character store, the mode-selection buttons that open them
and the run-long sound manager to the menu scenes. Re-runnable: replaces what it added."""
import json, sys
root = sys.argv[1] if len(sys.argv) > 1 else "."
BLUE = [0.15, 0.35, 0.65, 1]
PANEL = [0.05, 0.05, 0.1, 0.92]

def rect(pos, size, **kw):
    d = {"type": "RectPlacement", "anchoredPosition": list(pos), "size": list(size)}
    d.update(kw); return d

def text(name, pos, size, t, font=22, active=True):
    o = {"name": name, "components": [rect(pos, size), {"type": "Text", "text": t, "fontSize": font, "alignment": "Center", "raycastTarget": False, "color": [0.95, 0.95, 0.95, 1]}]}
    if not active: o["active"] = False
    return o

def call(target, typ, op, arg=None):
    b = {"target": target, "type": typ, "op": op}
    if arg is not None: b["arg"] = arg
    return b

def activate(target, on):
    return {"target": target, "op": "SetActive", "arg": on}

def button(name, pos, label, calls, size=(220, 70), active=True, color=BLUE):
    o = {"name": name, "components": [rect(pos, size), {"type": "Image", "color": color}, {"type": "Button", "onClick": calls}],
         "children": [{"name": "Label", "components": [{"type": "Text", "text": label, "fontSize": 22, "alignment": "Center", "raycastTarget": False, "color": [0.95, 0.95, 0.95, 1]}]}]}
    if not active: o["active"] = False
    return o

def panel(name, pos, size, children, active=True, color=PANEL, extra=()):
    o = {"name": name, "components": [rect(pos, size), {"type": "Image", "color": color}] + list(extra), "children": children}
    if not active: o["active"] = False
    return o

def source(name, clip, group, loop=False):
    return {"name": name, "components": [{"type": "AudioSource", "clip": "synth:" + clip, "playOnAwake": False, "loop": loop, "output": group}]}

def find(objs, path):
    parts = path.strip("/").split("/")
    level = objs
    node = None
    for p in parts:
        node = next((o for o in level if o["name"] == p), None)
        if node is None: return None
        level = node.setdefault("children", [])
    return node

def put(children, obj):
    for i, o in enumerate(children):
        if o["name"] == obj["name"]:
            children[i] = obj; return
    children.append(obj)

economy = json.load(open(f"{root}/assets/economy.json"))
prices = [v["price"] for v in economy["vehicles"]]
NAMES = ["ROOKIE", "COURIER", "MECHANIC", "RACER", "STUNT PRO", "LEGEND"]

# ---- jet selection ----
J = "/Canvas/JetSelection"
JT = "JetSelection"
jets = panel("JetSelection", (0, 0), (1280, 720), [
    text("Title", (0, 300), (600, 70), "JET HANGAR", 32),
    {"name": "Hud", "children": [
        button("PreviousButton", (-520, 0), "<", [call(J, JT, "Previous")], (90, 90)),
        button("NextButton", (520, 0), ">", [call(J, JT, "Next")], (90, 90)),
        button("BuyButton", (0, -250), "UNLOCK", [call(J, JT, "Buy")]),
        button("SelectButton", (0, -250), "SELECT", [call(J, JT, "Select")], active=False),
        text("Selected", (0, -180), (300, 50), "SELECTED", 24, active=False),
        button("BackButton", (-520, 300), "BACK", [activate(J, False), activate("/Hangar", False),
                                                  activate("/Canvas/ModeSelection", True)], (160, 60)),
        button("PlayButton", (520, -300), "PLAY", [], (160, 60), active=False)]},
    panel("NotYet", (0, 0), (600, 280), [
        text("Message", (0, 60), (560, 60), "JETS OPEN AFTER LEVEL 4", 26),
        button("OKButton", (0, -70), "OK", [call(J, JT, "OKButton")])], active=False),
    panel("ConfirmBuy", (0, 0), (600, 280), [
        text("Message", (0, 60), (560, 60), "UNLOCK THIS JET?", 26),
        button("YesButton", (-130, -70), "YES", [call(J, JT, "Yes")]),
        button("NoButton", (130, -70), "NO", [call(J, JT, "No")])], active=False),
], active=False, color=[0, 0, 0, 0])
jets["components"].append({"type": "JetSelection", "buyButton": J + "/Hud/BuyButton", "selectButton": J + "/Hud/SelectButton",
    "selectedButton": J + "/Hud/Selected", "NECMessage": J + "/NotYet", "ConfirmBuy": J + "/ConfirmBuy",
    "nextButton": J + "/Hud/NextButton", "previousButton": J + "/Hud/PreviousButton", "hud": J + "/Hud",
    "StoreCamera": "/Hangar/HangarCamera", "Items": 6, "Play": J + "/Hud/PlayButton",
    "ModelSpecs": [{"itemPos": [i * 14.0, 1, 0]} for i in range(6)]})

def jet(i):
    colours = [[0.8, 0.8, 0.85, 1], [0.3, 0.5, 0.8, 1], [0.7, 0.2, 0.2, 1], [0.2, 0.6, 0.3, 1], [0.9, 0.6, 0.1, 1], [0.2, 0.2, 0.25, 1]]
    mat = {"name": f"Jet{i}", "color": colours[i]}
    return {"name": f"Jet{i}", "position": [i * 14.0, 1, 0], "children": [
        {"name": "Fuselage", "rotation": [90, 0, 0], "scale": [1.2, 3, 1.2], "components": [{"type": "MeshRenderer", "mesh": "Capsule", "material": mat}]},
        {"name": "Wings", "scale": [9, 0.2, 2], "components": [{"type": "MeshRenderer", "mesh": "Box", "material": mat}]},
        {"name": "Tail", "position": [0, 1, -2.6], "scale": [0.2, 2, 1.2], "components": [{"type": "MeshRenderer", "mesh": "Box", "material": mat}]}]}

hangar = {"name": "Hangar", "active": False, "children": [
    {"name": "HangarCamera", "position": [0, 2.5, -15], "components": [{"type": "Camera", "depth": 1}]}] + [jet(i) for i in range(6)]}

# ---- character store ----
C = "/Canvas/CharacterStore"
PT = "playerStoreManager"
def ctl(name): return [call(C, PT, "BtnController", name)]
cards = [panel(f"Card{i}", (0, 170), (420, 80), [text("Name", (0, 0), (400, 60), NAMES[i], 28)], color=[0.1, 0.2, 0.35, 0.9]) for i in range(6)]
def slider(name, y):
    return {"name": name, "components": [rect((-380, y), (300, 30)), {"type": "Image", "color": [0.2, 0.2, 0.3, 1]},
                                         {"type": "Slider", "minValue": 0, "maxValue": 100, "interactable": False}],
            "children": [text("Label", (-220, 0), (140, 30), name.upper(), 18)]}
ratings = [[40, 55, 65, 75, 85, 95], [50, 55, 70, 80, 85, 95], [60, 65, 60, 75, 90, 95]]
store = panel("CharacterStore", (0, 0), (1280, 720), [
    text("Title", (0, 300), (600, 70), "CHARACTERS", 32),
    text("Cash", (480, 300), (260, 50), "0", 26),
    {"name": "Cards", "children": cards},
    {"name": "Ratings", "children": [slider("Driving", 40), slider("Nerve", -10), slider("Luck", -60)]},
    {"name": "Prices", "children": [text(f"Price{i}", (380, 40), (220, 50), str(prices[i]), 26) for i in range(6)]},
    {"name": "Badges", "children": [{"name": f"Badge{i}", "components": [rect((380, 90), (60, 40)), {"type": "Image", "color": [1, 0.84, 0, 1]}]} for i in range(6)]},
    button("PrevButton", (-520, 170), "<", ctl("Previous"), (90, 90)),
    button("NextButton", (520, 170), ">", ctl("Next"), (90, 90)),
    button("BuyButton", (0, -200), "BUY", ctl("Buy")),
    button("EquipButton", (0, -200), "EQUIP", ctl("Equipe")),
    text("Equipped", (0, -130), (300, 50), "EQUIPPED", 24),
    button("BackButton", (-400, -300), "BACK", ctl("Back"), (180, 60)),
    button("ProceedButton", (400, -300), "PROCEED", ctl("Proceed"), (180, 60)),
    button("VideoButton", (0, -300), "FREE CASH", [], (180, 60)),
    panel("NoCash", (0, 0), (600, 280), [
        text("Message", (0, 60), (560, 60), "NOT ENOUGH CASH", 26),
        button("OKButton", (0, -70), "OK", [call(C, PT, "OKButton")])], active=False),
    panel("ConfirmBuy", (0, 0), (600, 280), [
        text("Message", (0, 60), (560, 60), "BUY THIS CHARACTER?", 26),
        button("YesButton", (-130, -70), "YES", [call(C, PT, "YNButton", "Yes")]),
        button("NoButton", (130, -70), "NO", [call(C, PT, "YNButton", "No")])], active=False),
    source("Click", "button", "SFX"),
], active=False, color=[0, 0, 0, 0])
store["components"].append({"type": "playerStoreManager",
    "itemSwipe": [f"{C}/Cards/Card{i}" for i in range(6)], "ModelSwipe": [f"/Wardrobe/Character{i}" for i in range(6)],
    "VideoButton": C + "/VideoButton", "buy_button": C + "/BuyButton", "select_button": C + "/EquipButton",
    "selected_button": C + "/Equipped", "NECMessage": C + "/NoCash", "ConfirmBuy": C + "/ConfirmBuy",
    "FirstProperty": C + "/Ratings/Driving", "SecondProperty": C + "/Ratings/Nerve", "ThirdProperty": C + "/Ratings/Luck",
    "FirstValues": ratings[0], "SecondValues": ratings[1], "ThirdValues": ratings[2],
    "ItemPrices": [f"{C}/Prices/Price{i}" for i in range(6)], "ItemPricesImages": [f"{C}/Badges/Badge{i}" for i in range(6)],
    "next_button": C + "/NextButton", "prev_button": C + "/PrevButton", "totalCashText": C + "/Cash",
    "BtnClickSound": C + "/Click"})

def character(i):
    shirts = [[0.2, 0.4, 0.8, 1], [0.8, 0.5, 0.1, 1], [0.3, 0.3, 0.3, 1], [0.8, 0.1, 0.1, 1], [0.1, 0.6, 0.4, 1], [0.9, 0.8, 0.2, 1]]
    return {"name": f"Character{i}", "position": [0, 0, 0], "children": [
        {"name": "Body", "position": [0, 1, 0], "components": [{"type": "MeshRenderer", "mesh": "Capsule", "material": {"name": "Shirt", "color": shirts[i]}}]},
        {"name": "Head", "position": [0, 2.3, 0], "scale": [0.6, 0.6, 0.6], "components": [{"type": "MeshRenderer", "mesh": "Sphere", "material": {"name": "Skin", "color": [0.9, 0.75, 0.6, 1]}}]}]}
wardrobe = {"name": "Wardrobe", "active": False, "position": [200, 0, 0], "children": [
    {"name": "WardrobeCamera", "position": [-1.5, 1.6, -5], "components": [{"type": "Camera", "depth": 1}]}] + [character(i) for i in range(6)]}

# ---- the sound manager: survives scene loads with its settings panel ----
S = "/SoundsManager"
ST = "SoundsManager"
def volume_slider(name, op, y):
    return {"name": name, "components": [rect((60, y), (360, 30)), {"type": "Image", "color": [0.2, 0.2, 0.3, 1]},
            {"type": "Slider", "minValue": -80, "maxValue": 0, "value": 0, "onValueChanged": [call(S, ST, op)]}],
            "children": [text("Label", (-280, 0), (180, 30), name.upper(), 20)]}
sounds = {"name": "SoundsManager", "components": [{"type": "Canvas", "sortingOrder": 20}, {"type": "SoundsManager",
    "Settings": S + "/SettingsPanel", "SoundsSlider": S + "/SettingsPanel/Effects", "MusicSlider": S + "/SettingsPanel/Music",
    "Audio_Mixer": "GameMixer", "MainMenuSounds": S + "/Ambience", "MainMenuMusic": S + "/MenuMusic",
    "GamePlayMusic": S + "/GamePlayMusic", "LevelSelectionMusic": S + "/LevelSelectionMusic", "StoreMusic": S + "/StoreMusic",
    "ButtonSound": S + "/ButtonSound", "Pause_DS": S + "/PauseSound", "LevelComplete_DS": S + "/CompleteSound",
    "LevelFail_DS": S + "/FailSound", "PickupSound": S + "/PickupSound"}],
    "children": [
        panel("SettingsPanel", (0, 0), (640, 320), [
            text("Title", (0, 110), (500, 50), "SOUND (dB)", 28),
            volume_slider("Effects", "SetSoundsLevel", 30),
            volume_slider("Music", "SetMusicLevel", -40),
            button("OKButton", (0, -110), "OK", [call(S, ST, "SettingsPanelOk")])], active=False),
        source("Ambience", "ambience", "SFX", True), source("MenuMusic", "music_menu", "Music", True),
        source("GamePlayMusic", "music_gameplay", "Music", True), source("LevelSelectionMusic", "music_levels", "Music", True),
        source("StoreMusic", "music_store", "Music", True), source("ButtonSound", "button", "SFX"),
        source("PauseSound", "pause", "SFX"), source("CompleteSound", "levelcomplete", "SFX"),
        source("FailSound", "levelfail", "SFX"), source("PickupSound", "pickup", "SFX")]}
json.dump(sounds, open(f"{root}/assets/objects/SoundsManager.json", "w"), indent=1)

menu_path = f"{root}/assets/scenes/MainMenu.json"
menu = json.load(open(menu_path))
objs = menu["objects"]
canvas = find(objs, "/Canvas")
put(canvas["children"], jets)
put(canvas["children"], store)
put(objs, hangar)
put(objs, wardrobe)
put(objs, sounds)
mode_panel = find(objs, "/Canvas/ModeSelection/Panel")
put(mode_panel["children"], button("JetsButton", (-240, -110), "JETS", [
    activate("/Canvas/ModeSelection", False), activate(J, True), activate("/Hangar", True)]))
put(mode_panel["children"], button("CharactersButton", (240, -110), "CHARACTERS", [
    activate("/Canvas/ModeSelection", False), activate(C, True), activate("/Wardrobe", True)]))

def play_sound(place):
    return {"target": "@SoundsManager", "op": "Play_Sound", "arg": place}
def add_calls(path, calls):
    node = find(objs, path)
    btn = next(c for c in node["components"] if c["type"] == "Button")
    btn["onClick"] = [b for b in btn.get("onClick", []) if b.get("target") != "@SoundsManager"] + calls
for path, place in [("/Canvas/Menu/PlayButton", "LevelSelection"), ("/Canvas/Menu/GarageButton", "Store"),
                    ("/Canvas/LevelSelection/BackButton", "MainMenu"), ("/Canvas/LevelSelection/PlayButton", "GamePlayMusic"),
                    ("/Canvas/Store/BackButton", "MainMenu"), ("/Canvas/Store/PlayButton", "MainMenu"),
                    ("/Canvas/ModeSelection/Panel/CareerButton", "GamePlayMusic"),
                    ("/Canvas/ModeSelection/Panel/JetsButton", "Store"), ("/Canvas/ModeSelection/Panel/CharactersButton", "Store"),
                    ("/Canvas/JetSelection/Hud/BackButton", "MainMenu"), ("/Canvas/CharacterStore/BackButton", "MainMenu"),
                    ("/Canvas/CharacterStore/ProceedButton", "LevelSelection")]:
    add_calls(path, [play_sound(place)])
menu_panel = find(objs, "/Canvas/Menu")
put(menu_panel["children"], button("SoundButton", (540, 300), "SOUND", [{"target": "@SoundsManager", "op": "SettingsPanel"}], (160, 60)))
json.dump(menu, open(menu_path, "w"), indent=1)

splash_path = f"{root}/assets/scenes/Splash.json"
splash = json.load(open(splash_path))
put(splash["objects"], sounds)
json.dump(splash, open(splash_path, "w"), indent=1)
