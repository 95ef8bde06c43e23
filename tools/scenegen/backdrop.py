"""The street corner behind the main menu: a lit street with houses, lamps, trees and two parked
cars, made of the levels' own models, in front of the menu's camera and beyond the store stands.
It is shown with the menu's own panel and hidden with it, so the stores and the level strip,
which the same camera shows, look as they did; the menu's tinted panel over it keeps the
buttons readable."""
from scenegen.gameplay import (ASPHALT, HOUSE_SIZE, HOUSES, KERB_PIECE, PAVEMENT, ROAD_TILE, STREET_WIDTH,
                               mesh, model_mesh, obj, prop)

PATH = "/MainMenu/Backdrop"
# The corner sits this far below the camera's eye, so the camera (level, at head height) looks
# over it as from a first-floor window.
DROP = -4.0
STREET_Z = 12.0  # the street runs across the view; its far kerb is half a street further
ROAD_X = (-48.0, 48.0)


def _find(objects, name):
    return next((o for o in objects if o.get("name") == name), None)


def _street():
    parts = [obj("Ground", position=[0, -0.5, 30], scale=[200, 1, 100], components=[mesh(ASPHALT)])]
    for n in range(int((ROAD_X[1] - ROAD_X[0]) / ROAD_TILE)):
        x = ROAD_X[0] + ROAD_TILE * (n + 0.5)
        parts.append(obj("Road%d" % n, position=[x, 0.01, STREET_Z], rotation=[0, 90, 0],
                         scale=[STREET_WIDTH / ROAD_TILE, 1, 1], components=[model_mesh("models/road.glb")]))
    kerb = STREET_Z + STREET_WIDTH / 2
    for n in range(int((ROAD_X[1] - ROAD_X[0]) / KERB_PIECE)):
        x = ROAD_X[0] + KERB_PIECE * (n + 0.5)
        parts.append(obj("Kerb%d" % n, position=[x, 0.005, kerb], rotation=[0, -90, 0],
                         components=[model_mesh("models/kerb_pavement.glb")]))
    # The raised pavements: from the far kerb back to the houses, and the near one below the camera.
    near = STREET_Z - STREET_WIDTH / 2
    parts.append(obj("Pavement", position=[0, 0.075, kerb + 9], scale=[ROAD_X[1] - ROAD_X[0], 0.15, 14],
                     components=[mesh(PAVEMENT)]))
    parts.append(obj("NearPavement", position=[0, 0.075, near - 6], scale=[ROAD_X[1] - ROAD_X[0], 0.15, 12],
                     components=[mesh(PAVEMENT)]))
    return parts, kerb


def _houses(kerb):
    """A row of houses along the far pavement, their fronts to the street."""
    parts, x, n = [], ROAD_X[0], 0
    while x < ROAD_X[1]:
        kind = HOUSES[n % len(HOUSES)]
        w, d, _ = HOUSE_SIZE[kind]
        parts.append(obj("House%d" % n, position=[x + w / 2, 0.15, kerb + 6 + d / 2], rotation=[0, 180, 0],
                         scale=[1, 1.0 + 0.25 * (n % 3), 1], components=[model_mesh("models/%s.glb" % kind)]))
        x += w
        n += 1
    return parts


def _dressing(kerb):
    parts = [prop("Lamp%d" % n, "street_lamp", [x, 0.15, kerb + 1], -90.0) for n, x in enumerate((-14.0, 10.0))]
    parts += [prop("Tree%d" % n, "tree", [x, 0.15, kerb + 2.2], 50.0 * n) for n, x in enumerate((-24.0, -2.0, 20.0))]
    # Two cars parked along the far kerb, either side of the buttons, and cones beside them.
    parts.append(prop("ParkedSedan", "vehicle_sedan", [9.5, 0, kerb - 1.3], 90.0))
    parts.append(prop("ParkedRally", "vehicle_rally", [-8.5, 0, kerb - 1.3], -90.0))
    parts += [prop("Cone%d" % n, "cone", [x, 0, kerb - 2.6]) for n, x in enumerate((5.6, -4.4))]
    return parts


def add_menu_backdrop(scene):
    """Puts the street corner under the menu's root and into the group the menu shows and hides
    with its own panel."""
    menu = _find(scene["objects"], "MainMenu")
    controller = _find(menu.get("children", []), "Controller") if menu else None
    comp = next((c for c in (controller or {}).get("components", []) if c["type"] == "MainMenuController"), None)
    if comp is None or not isinstance(comp.get("MainMenu"), list):
        raise SystemExit("MainMenu: no /MainMenu/Controller with a MainMenu group to show the backdrop with")
    street, kerb = _street()
    menu.setdefault("children", []).append(
        obj("Backdrop", position=[0, DROP, 0], children=street + _houses(kerb) + _dressing(kerb)))
    comp["MainMenu"].append(PATH)
