"""The gameplay scene's levels from the level table: the city, each level's player, tasks,
camera, parked cars, obstacles, forbidden zones, traffic and enemies, and the checks on the table.

Component types that are not yet part of the game are left out of the scene (the table keeps
what they would do): the generator reads which types the sources register, so the scene always loads.
"""
import copy
import math
import os
import re

from scenegen.nodes import find

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SOURCE_DIRS = ["core", "platform", "saved", "level", "progress", "ads", "actors", "components"]

# ---- the city: a 3 by 3 grid of streets around four blocks; the north-east block is the lot ----
STREETS = [0.0, 60.0, 120.0]
STREET_WIDTH = 14.0
BLOCK = 46.0  # block interior between two streets
GROUND_MIN, GROUND_MAX = -20.0, 140.0
LOT_MIN, LOT_MAX = 67.0, 113.0
SPOT_PITCH = 3.2
SPOT_DEPTH = 5.6
SPOT_X0 = 72.0
SPOTS_PER_ROW = 11
# Rows of the lot: south row (0) and north row (1), with the aisle between them.
ROW_Z = [(70.0, 75.6), (91.6, 97.2)]
# Facing when parked nose first: row 0 is entered going south, row 1 going north.
ROW_FORWARD_HEADING = [180.0, 0.0]

CAR_SIZE = [1.8, 0.6, 4.0]
PARKED_SIZE = [1.8, 1.4, 4.2]
SPOT_WIDTH = {False: 3.0, True: 2.4}
CATCH_RADIUS = 9.0

GREY = [0.35, 0.35, 0.38, 1]
PAVEMENT = [0.55, 0.55, 0.52, 1]
BUILDING = [0.62, 0.58, 0.5, 1]
WHITE = [0.95, 0.95, 0.95, 1]
RED = [0.9, 0.15, 0.1, 0.45]
ORANGE = [1.0, 0.5, 0.0, 1]


def registered_types():
    """Component type names the sources register, so the scene names only types that load."""
    names = set()
    pattern = re.compile(r"GAME_REGISTER_COMPONENT\(\s*([A-Za-z_][A-Za-z0-9_]*)")
    for top in SOURCE_DIRS:
        for dirpath, _, files in os.walk(os.path.join(ROOT, top)):
            for f in files:
                if f.endswith(".cpp"):
                    with open(os.path.join(dirpath, f), encoding="utf-8") as src:
                        names.update(pattern.findall(src.read()))
    return names


def r3(v):
    return [round(float(x), 3) for x in v]


def obj(name, position=None, rotation=None, scale=None, components=None, children=None, tag=None, active=True):
    o = {"name": name}
    if tag:
        o["tag"] = tag
    if not active:
        o["active"] = False
    if position is not None:
        o["position"] = r3(position)
    if rotation is not None and any(rotation):
        o["rotation"] = r3(rotation)
    if scale is not None:
        o["scale"] = r3(scale)
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def mesh(color, shape="Box"):
    return {"type": "MeshRenderer", "mesh": shape, "material": {"color": color}}


def solid_box(name, center, size, color, nav=None, tag=None, heading=0.0):
    """A static box: collider, drawn mesh and, when nav is given, nav-mesh geometry."""
    comps = [{"type": "BoxCollider"}, mesh(color)]
    if nav is not None:
        comps.append({"type": "NavGeometry", "walkable": nav})
    return obj(name, position=center, rotation=[0, heading, 0], scale=size, components=comps, tag=tag)


class Scene:
    def __init__(self, table, frame, types, expander):
        self.table = table
        self.frame = frame
        self.types = types
        self.expander = expander
        self.left_out = set()

    def has(self, type_name):
        if type_name in self.types:
            return True
        self.left_out.add(type_name)
        return False

    # ---- the shared city ----
    def city(self):
        span = GROUND_MAX - GROUND_MIN
        mid = (GROUND_MAX + GROUND_MIN) / 2
        children = [obj("Ground", position=[mid, -0.5, mid], scale=[span, 1, span],
                        components=[{"type": "BoxCollider"}, mesh(GREY),
                                    {"type": "NavGeometry", "walkable": True}])]
        half = STREET_WIDTH / 2
        for i, a in enumerate(STREETS[:-1]):
            for j, b in enumerate(STREETS[:-1]):
                cx, cz = a + 30.0, b + 30.0
                if i == 1 and j == 1:
                    continue  # the parking lot
                block = "Block%d%d" % (i, j)
                # The raised pavement with its kerb, then the building on it.
                children.append(solid_box(block + "Kerb", [cx, 0.075, cz], [BLOCK, 0.15, BLOCK], PAVEMENT, nav=False))
                height = 12.0 + 6.0 * ((i * 2 + j) % 3)
                # No nav geometry of its own: the pavement under it already keeps paths off the block,
                # and a tall box costs the mesh build a column of cells for every metre of height.
                children.append(solid_box(block + "Building", [cx, height / 2, cz], [BLOCK - 12, height, BLOCK - 12],
                                          BUILDING, tag="Wall"))
        # Walls round the map keep cars on it.
        lo, hi = GROUND_MIN + 10 - half - 1, GROUND_MAX - 10 + half + 1
        c = (lo + hi) / 2
        length = hi - lo + 2
        for name, pos, size in [("WallWest", [lo, 1.5, c], [1, 3, length]), ("WallEast", [hi, 1.5, c], [1, 3, length]),
                                ("WallSouth", [c, 1.5, lo], [length, 3, 1]), ("WallNorth", [c, 1.5, hi], [length, 3, 1])]:
            children.append(solid_box(name, pos, size, BUILDING, nav=False, tag="Wall"))
        # Lot rows: off the nav mesh, so planned paths keep to the aisles; each car turns in by itself.
        for row, (z0, z1) in enumerate(ROW_Z):
            width = SPOT_PITCH * SPOTS_PER_ROW
            children.append(obj("LotRow%d" % row, position=[SPOT_X0 + width / 2, 0.01, (z0 + z1) / 2],
                                components=[{"type": "NavGeometry", "walkable": False, "size": [width, 0.02, z1 - z0]}]))
            for k in range(SPOTS_PER_ROW + 1):
                x = SPOT_X0 + k * SPOT_PITCH
                children.append(obj("LotLine%d_%d" % (row, k), position=[x, 0.01, (z0 + z1) / 2],
                                    scale=[0.12, 0.02, z1 - z0], components=[mesh(WHITE)]))
        for k, z in enumerate(STREETS):
            children.append(obj("MarkingX%d" % k, position=[mid, 0.01, z], scale=[span - 20, 0.02, 0.2],
                                components=[mesh(WHITE)]))
            children.append(obj("MarkingZ%d" % k, position=[z, 0.01, mid], scale=[0.2, 0.02, span - 20],
                                components=[mesh(WHITE)]))
        return obj("City", children=children)

    # ---- one level ----
    @staticmethod
    def spot_pose(row, gap, reverse):
        x = SPOT_X0 + SPOT_PITCH * (gap + 0.5)
        z = (ROW_Z[row][0] + ROW_Z[row][1]) / 2
        heading = ROW_FORWARD_HEADING[row] + (180.0 if reverse else 0.0)
        return [x, z], heading % 360.0

    def vehicle(self, k, level_path, start, park_count, chase, chase_first):
        v = self.table["vehicles"][k]
        # Tuning follows the store's ratings, so a better-rated car is the better drive.
        tuning = {
            "mass": 1200.0 + 2.0 * v["speed"],
            "engineForceMax": 3000.0 + 40.0 * v["engineRPM"],
            "maxSpeed": 70.0 + 0.6 * v["speed"],
            "steeringAngleMax": 28.0 + 0.05 * v["stability"],
            "frictionSlip": 1.8 + 0.01 * v["stability"],
            "brakeForce": 6000.0 + 60.0 * v["brakes"],
        }
        car = {"type": "VehicleController"}
        car.update({key: round(val, 3) for key, val in tuning.items()})
        car["wheels"] = [
            {"position": [-0.8, -0.2, 1.4], "front": True, "powered": False},
            {"position": [0.8, -0.2, 1.4], "front": True, "powered": False},
            {"position": [-0.8, -0.2, -1.4]},
            {"position": [0.8, -0.2, -1.4]},
        ]
        comps = [{"type": "BoxCollider", "size": CAR_SIZE}, {"type": "Rigidbody"}, car]
        if self.has("CheckTriggers"):
            # The body's own watcher counts hits and forbidden zones; parking is the sensors' job,
            # one per spot, because each watcher reports parking only once.
            comps.append({"type": "CheckTriggers", "IsOnce": True})
        children = [obj("Body", position=[0, 0.35, 0], scale=[1.8, 0.9, 4.0], components=[mesh(v["color"] + [1])])]
        if level_path.endswith("/Level1") and self.has("IKControl"):
            children.append(self.rider(level_path + "/Player"))
        for n in range(1, park_count + 1):
            sensor = [{"type": "BoxCollider", "isTrigger": True, "size": [1.2, 0.6, 1.6]}]
            if self.has("CheckTriggers"):
                sensor.append({"type": "CheckTriggers"})
            children.append(obj("ParkSensor%d" % n, position=[0, 0, 0], components=sensor, active=(n == 1)))
        if chase:
            zone = [{"type": "SphereCollider", "isTrigger": True, "radius": CATCH_RADIUS}]
            if self.has("CaughtBastard"):
                zone.append({"type": "CaughtBastard"})
            # On only while a chase is on: its wide reach must not brush forbidden zones on the
            # way to a spot (the body's watcher hears whatever the zone enters).
            children.append(obj("CatchZone", components=zone, active=chase_first))
        add_car_feedback(self.has, comps, children, level_path)
        return obj("Player", tag="Player", position=[start[0], 1.0, start[1]], rotation=[0, start[2], 0],
                   components=comps, children=children)

    def walker(self, start, park_count):
        """The on-foot character: a capsule that walks on the movement axes and enters trigger
        volumes as a car does; one watcher, as a walker parks in one spot."""
        comps = [{"type": "CharacterController", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0]},
                 {"type": "Controller", "moveSpeed": 6.0}]
        if self.has("CheckTriggers"):
            comps.append({"type": "CheckTriggers"})
        children = [obj("Body", position=[0, 0.9, 0], scale=[0.8, 0.9, 0.8], components=[mesh([0.2, 0.4, 0.9, 1], "Capsule")]),
                    obj("FXPos", position=[0, 1.0, 0])]
        return obj("Player", tag="Player", position=[start[0], 0.1, start[1]], rotation=[0, start[2], 0],
                   components=comps, children=children)

    def blinker(self):
        """Park spots blink so a player finds them: the mesh pulses between red and yellow."""
        return [{"type": "flasher", "speed": 1.5}] if self.has("flasher") else []

    def light_bar(self, base):
        """A police light bar with its siren on a chase target."""
        if not self.has("PoliceLights"):
            return []
        def lamp(name, x, colour):
            return obj(name, position=[x, 0.0, 0.0], components=[
                {"type": "Light", "lightType": "Point", "color": colour, "intensity": 2.0, "range": 8.0}])
        siren = {"type": "AudioSource", "playOnAwake": False, "loop": True, "volume": 0.4, "output": "SFX"}
        return [obj("LightBar", position=[0, 0.9, 0], children=[
            lamp("Red", -0.5, [1, 0.1, 0.1, 1]), lamp("Blue", 0.5, [0.1, 0.3, 1, 1])],
            components=[siren, {"type": "PoliceLights", "policeAudioSource": base + "/LightBar",
                                "policeAudioClips": ["synth:siren"], "RedLights": [base + "/LightBar/Red"],
                                "BlueLights": [base + "/LightBar/Blue"]}])]

    def rider(self, parent):
        """The rider rig, hands on the grips and feet on the pegs of the goals it carries, from
        its prefab; its paths are moved from the prefab's root to under the car."""
        return self.expander.expand({"prefab": "RiderMount", "position": [0, 0.45, -0.4]}, parent)

    def waypoint_mover(self, name, loop, speed, tag, size, color, trigger):
        points = [obj("P%d" % i, position=[p[0], 0.75, p[1]]) for i, p in enumerate(loop)]
        first, second = loop[0], loop[1 % len(loop)]
        heading = math.degrees(math.atan2(second[0] - first[0], second[1] - first[1]))
        comps = [{"type": "BoxCollider", "isTrigger": trigger, "size": size}, mesh(color)]
        mover = obj(name, tag=tag, position=[first[0], 0.75, first[1]], rotation=[0, heading, 0], components=comps)
        route = obj(name + "Route", children=points)
        return mover, route

    def level(self, index, entry):
        n = index + 1
        path = "/Levels/Level%d" % n
        vehicle = index // 3
        steps = entry["steps"]
        park_steps = [s for s in steps if "park" in s]
        chase = any("chase" in s for s in steps)
        on_foot = bool(entry.get("onfoot")) and self.has("Controller")
        if on_foot and (len(park_steps) != 1 or chase):
            raise SystemExit("levels.json: level %d is on foot, which takes exactly one parking step" % n)
        if on_foot:
            children = [self.walker(entry["start"], len(park_steps))]
        else:
            children = [self.vehicle(vehicle, path, entry["start"], len(park_steps), chase, "chase" in steps[0])]

        tasks = []
        park_no = 0
        for t, step in enumerate(steps):
            content = []
            comps = []
            if "park" in step:
                park_no += 1
                row, gap = step["park"]
                reverse = bool(step.get("reverse"))
                tight = bool(step.get("tight"))
                (x, z), heading = self.spot_pose(row, gap, reverse)
                marker = obj("Marker", position=[0, -0.98, 0], scale=[SPOT_WIDTH[tight], 0.02, SPOT_DEPTH],
                             components=[mesh([0.2, 0.9, 0.3, 1])] + self.blinker())
                content.append(obj("Spot", tag="Park", position=[x, 1.0, z], rotation=[0, heading, 0],
                                   components=[{"type": "BoxCollider", "isTrigger": True,
                                                "size": [SPOT_WIDTH[tight], 2.0, SPOT_DEPTH]}],
                                   children=[marker]))
                if park_no > 1 and not on_foot and self.has("AutoActiveObjects"):
                    comps.append({"type": "AutoActiveObjects", "Delay": 0.0,
                                  "ObjectsToActive": ["%s/Player/ParkSensor%d" % (path, park_no)]})
            catch_zone = path + "/Player/CatchZone"
            if "chase" in step and t > 0 and not on_foot and self.has("AutoActiveObjects"):
                comps.append({"type": "AutoActiveObjects", "Delay": 0.0, "ObjectsToActive": [catch_zone]})
            if t > 0 and "chase" in steps[t - 1] and "chase" not in step and self.has("AutoDeActiveObjects"):
                comps.append({"type": "AutoDeActiveObjects", "Delay": 0.0, "ObjectsToActive": [catch_zone]})
            if "chase" in step:
                target, route = self.waypoint_mover("Target", step["chase"], step["speed"], "Target",
                                                    [1.8, 1.4, 4.2], [0.1, 0.1, 0.1, 1], True)
                target["children"] = target.get("children", []) + self.light_bar(
                    "%s/Tasks/Task%d/Target" % (path, t + 1))
                if self.has("WayPoints"):
                    target["components"].append({"type": "WayPoints", "wayPointsRoot": "%s/Tasks/Task%d/TargetRoute" % (path, t + 1),
                                                 "Stop": 2.0, "speed": int(step["speed"])})
                content += [target, route]
            tasks.append(obj("Task%d" % (t + 1), components=comps or None, children=content, active=(t == 0)))
        finish = []
        if chase and "chase" in steps[-1] and self.has("AutoDeActiveObjects"):
            finish.append({"type": "AutoDeActiveObjects", "Delay": 0.0, "ObjectsToActive": [path + "/Player/CatchZone"]})
        if self.has("AutoLevelComplete"):
            finish.append({"type": "AutoLevelComplete", "Delay": 1.0})
        tasks.append(obj("Task%d" % (len(steps) + 1), components=finish or None, active=False))
        task_comps = [{"type": "TaskController"}] if self.has("TaskController") else None
        children.append(obj("Tasks", components=task_comps, children=tasks))

        # Each level brings its own chase camera: only the shown level's camera is the main one.
        sx, sz, heading = entry["start"]
        back = [sx - 9.0 * math.sin(math.radians(heading)), 4.0, sz - 9.0 * math.cos(math.radians(heading))]
        cam = [{"type": "Camera", "farClipPlane": 400.0}]
        if self.has("CameraFollowScript"):
            cam.append({"type": "CameraFollowScript", "target": path + "/Player", "distance": 9.0, "height": 4.0,
                        "rotationDamping": 3.0, "heightDamping": 2.0, "changeAngle": 1.0})
        cam += camera_feedback(self.has)
        children.append(obj("Camera", tag="MainCamera", position=back, rotation=[15, heading, 0], components=cam))

        parked = []
        for k, (row, gap) in enumerate(entry.get("parked", [])):
            (x, z), heading = self.spot_pose(row, gap, k % 2 == 1)
            parked.append(solid_box("Car%d" % k, [x, PARKED_SIZE[1] / 2, z], PARKED_SIZE, [0.5, 0.5, 0.6, 1],
                                    heading=heading))
        if parked:
            children.append(obj("Parked", children=parked))
        obstacles = [solid_box("Barrier%d" % k, [o[0], 0.5, o[1]], [o[2], 1.0, o[3]], ORANGE)
                     for k, o in enumerate(entry.get("obstacles", []))]
        if obstacles:
            children.append(obj("Obstacles", children=obstacles))
        fails = [obj("Zone%d" % k, tag="Fail", position=[f[0], 1.0, f[1]],
                     components=[{"type": "BoxCollider", "isTrigger": True, "size": [f[2], 2.0, f[3]]}],
                     children=[obj("Marker", position=[0, -0.97, 0], scale=[f[2], 0.03, f[3]], components=[mesh(RED)])])
                 for k, f in enumerate(entry.get("fail", []))]
        if fails:
            children.append(obj("FailZones", children=fails))
        if self.has("WayPoints"):
            movers = []
            for k, t in enumerate(entry.get("traffic", [])):
                car, route = self.waypoint_mover("Car%d" % k, t["loop"], t["speed"], None, PARKED_SIZE,
                                                 [0.3, 0.3, 0.8, 1], False)
                car["components"].append({"type": "WayPoints", "wayPointsRoot": "%s/Traffic/Car%dRoute" % (path, k),
                                          "Stop": 2.0, "speed": int(t["speed"])})
                movers += [car, route]
            if movers:
                children.append(obj("Traffic", children=movers))
        elif entry.get("traffic"):
            self.left_out.add("WayPoints")
        if entry.get("enemies"):
            if self.has("NavWayPoints"):
                enemies = []
                for k, patrol in enumerate(entry["enemies"]):
                    points = [obj("P%d" % i, position=[p[0], 0, p[1]]) for i, p in enumerate(patrol)]
                    enemies.append(obj("Enemy%d" % k, tag="Enemy", position=[patrol[0][0], 0.5, patrol[0][1]],
                                       components=[mesh([0.1, 0.1, 0.5, 1], "Capsule"),
                                                   {"type": "NavMeshAgent", "speed": 6.0},
                                                   {"type": "Animator", "controller": {
                                                       "parameters": {"Run": False, "Idle": True}, "default": "Idle",
                                                       "states": [{"name": "Idle"}, {"name": "Run"}],
                                                       "transitions": [{"from": "Idle", "to": "Run", "when": {"Run": True}},
                                                                       {"from": "Run", "to": "Idle", "when": {"Run": False}}]}},
                                                   {"type": "NavWayPoints", "wayPoints": ["%s/Enemies/Enemy%dPatrol/P%d" % (path, k, i) for i in range(len(patrol))]}]
                                       + enemy_look(self.has)))
                    enemies.append(obj("Enemy%dPatrol" % k, children=points))
                children.append(obj("Enemies", children=enemies))
        if entry.get("cutscene") and self.has("MissionController") and self.has("CutSceneDuringLevel"):
            show_controls = []
            if self.has("AutoActiveObjects"):
                show_controls = [{"type": "AutoActiveObjects", "Delay": 0.0, "ObjectsToActive": ["/Canvas/RccHud"]}]
            children.append(obj("Missions", components=[{"type": "MissionController"}], children=[
                obj("Intro", children=[obj("CutScene", components=[{"type": "CutSceneDuringLevel"}])]),
                obj("Drive", components=show_controls or None, active=False),
            ]))
        return obj("Level%d" % n, children=children, active=False)

    def build(self):
        """The level table's part of the gameplay scene, added to the described frame around it
        (the level controller, its dialogs and HUD): the controller's per-level records, the city,
        the levels and the turning sky."""
        levels = self.table["levels"]
        scene = copy.deepcopy(self.frame)
        gm = next(c for c in find(scene["objects"], "/GameManager")["components"] if c["type"] == "gameManager")
        gm["Player"] = ["/Levels/Level%d/Player" % (i + 1) for i in range(len(levels))]
        gm["AllLevelsData"] = [{"IfLevelConsistTime": lv["time"] is not None,
                                "LevelsTime": float(lv["time"] if lv["time"] is not None else 120)} for lv in levels]
        gm["CoinsData"] = [{"Coins01": lv["coins"][0], "Coins02": lv["coins"][1], "Coins03": lv["coins"][2]}
                           for lv in levels]
        scene["objects"].append(self.city())
        scene["objects"].append(obj("Levels", children=[self.level(i, lv) for i, lv in enumerate(levels)]))
        if self.has("SkyRotation"):
            # A slowly turning sky behind the city.
            scene["objects"].append(obj("Sky", components=[{"type": "SkyRotation", "offsetSpeed": 1.0}]))
        return scene


def add_car_feedback(has, comps, children, level_path):
    """What the player's car gives back as it drives: its engine, tyres and hits heard, marks
    and dust behind sliding wheels, and a hit felt in the level camera's shake."""
    for kind in ("VehicleSounds", "SkidMarks", "WheelDust", "HitShake"):
        if has(kind):
            comps.append({"type": kind})


def camera_feedback(has):
    """The level camera's part of the car's feedback: it shakes on the car's hits."""
    return [{"type": "CameraShake"}] if has("CameraShake") else []


def enemy_look(has):
    """The enemy's turn toward the player once it attacks: switched off until its patrol
    switches it on, so it searches the scene only when it needs to."""
    return [{"type": "AILook", "enabled": False, "TargetTag": ["Player"]}] if has("AILook") else []


def segment_distance(p, a, b):
    ax, az = a
    bx, bz = b
    dx, dz = bx - ax, bz - az
    length2 = dx * dx + dz * dz
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((p[0] - ax) * dx + (p[1] - az) * dz) / length2))
    return math.hypot(p[0] - (ax + t * dx), p[1] - (az + t * dz))


def check_table(table):
    levels = table["levels"]
    if len(levels) != 18:
        raise SystemExit("levels.json: expected 18 levels, found %d" % len(levels))
    if len(table["vehicles"]) != 6:
        raise SystemExit("levels.json: expected 6 vehicles, found %d" % len(table["vehicles"]))
    for i, lv in enumerate(levels):
        # The catch zone reaches CATCH_RADIUS round the car, which trails the target: a forbidden
        # zone that near the target's route would end the chase as a failure.
        routes = [s["chase"] for s in lv["steps"] if "chase" in s]
        for zone in lv.get("fail", []):
            for route in routes:
                for a, b in zip(route, route[1:] + route[:1]):
                    if segment_distance((zone[0], zone[1]), a, b) < CATCH_RADIUS + 3 + max(zone[2], zone[3]) / 2:
                        raise SystemExit("levels.json: level %d has a forbidden zone at %s too near its chase route"
                                         % (i + 1, zone[:2]))
        for step in lv["steps"]:
            if "park" in step:
                row, gap = step["park"]
                if row not in (0, 1) or not 0 <= gap < SPOTS_PER_ROW:
                    raise SystemExit("levels.json: level %d parks in row %d gap %d, outside the lot" % (i + 1, row, gap))
