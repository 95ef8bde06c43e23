"""The gameplay scene's levels from the level table: the city, each level's player, tasks,
camera, parked cars, obstacles, forbidden zones, traffic and enemies, and the checks on the table.

Component types that are not yet part of the game are left out of the scene (the table keeps
what they would do): the generator reads which types the sources register, so the scene always loads.
"""
import copy
import json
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

# Where each car model's wheels, seat and lights sit (tools/models/placement.py writes it).
PLACEMENT = os.path.join(ROOT, "assets", "models", "placement.json")
# A model of a car that is not driven is drawn at most this much longer than its collider, so
# it never sinks far into what it touches; longer models are drawn smaller.
CAR_OVERHANG = 0.5
# The drawn car sits where the tuned ride height puts the body: the wheels hang from WHEEL_TOP
# below the body's centre on springs of SPRING_REST that settle by SPRING_SAG under the car's
# weight (stiffness 20 per kilogram, four wheels), on wheels of OLD_RADIUS.
WHEEL_TOP, SPRING_REST, SPRING_SAG, OLD_RADIUS = -0.2, 0.5, 9.81 / 80.0, 0.4
RIDE_HEIGHT = -WHEEL_TOP + SPRING_REST - SPRING_SAG + OLD_RADIUS  # body centre above the ground
MOVER_HEIGHT = 0.75  # a waypoint mover's centre above the ground
POLICE = "models/police_car.glb"
CAR_MODELS = ["traffic_compact", "traffic_taxi", "traffic_van", "vehicle_sedan"]  # parked cars and traffic
ENEMY_TINT = [0.55, 0.35, 0.35, 1]
BAY_SIZE = (3.0, 5.5)  # models/parking_bay.glb: the painted bay inside its frame
BARRIER_LENGTH = 3.0  # models/barrier.glb
WHEEL_BASE = (0.8, 1.4)  # the wheels' track and wheelbase (half of each), which the tuning is for
WHEELS = [("Wheel_FL", "WheelFL", True), ("Wheel_FR", "WheelFR", True), ("Wheel_RL", "WheelRL", False),
          ("Wheel_RR", "WheelRR", False)]

ASPHALT = [0.24, 0.24, 0.26, 1]
WALL = [0.8, 0.78, 0.72, 1]
ROAD_TILE = 8.0  # models/road.glb: one lane-marking length, two lanes wide
ROAD_TILES = 6  # tiles between two crossings
KERB_PIECE = 8.0  # models/kerb_pavement.glb
HOUSES = ["building_sand", "building_brick", "building_white"]
# Footprint (across its front, deep) and height of each house model.
HOUSE_SIZE = {"building_sand": (10.0, 8.0, 12.0), "building_brick": (8.0, 8.0, 18.0),
              "building_white": (12.0, 10.0, 24.0)}
PAVEMENT = [0.55, 0.55, 0.52, 1]
WHITE = [0.95, 0.95, 0.95, 1]
RED = [0.9, 0.15, 0.1, 0.45]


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


# How high the hips of the seated clip are above the person's origin (on the ground when standing).
SEATED_HIPS = 0.93
# The driver's goals, in the car model's metres. Hands (wrists) a little in front of the rim at
# a quarter to three, the rim being 0.18 across from its hub; the person's left is -x.
GRIPS = [("LeftGrip", -1), ("RightGrip", 1)]
GRIP_SPREAD, GRIP_RISE, GRIP_BACK = 0.16, 0.04, 0.1
# Feet (ankles) just above and behind the pedals, as far apart as the hips; legs reach 0.84
# from hip to ankle, and a foot goal is kept a little inside that so the knee stays bent.
FEET = [("LeftPedal", -1), ("RightPedal", 1)]
FOOT_SPREAD, FOOT_RISE, FOOT_BACK = 0.12, 0.08, 0.12
HIP_SPREAD = 0.1
LEG_REACH = 0.8


def model_mesh(model_file, node=None, color=None):
    """A mesh renderer drawing a model file, or the part of it from `node` down."""
    r = {"type": "MeshRenderer", "model": model_file}
    if node:
        r["node"] = node
    if color is not None:
        r["material"] = {"color": color}
    return r


def prop(name, model, position, heading=0.0):
    """Street furniture: seen, not hit."""
    return obj(name, position=position, rotation=[0, heading, 0], components=[model_mesh("models/%s.glb" % model)])


def moving_person():
    """The animation controller of a person that walks about: a state and its clip for each
    way of moving, entered from any other as soon as its boolean is the one that is true."""
    moves = ["Idle", "Walk", "Run", "Jump"]
    return {"parameters": {m: m == "Idle" for m in moves}, "default": "Idle",
            "states": [{"name": m, "clip": m} for m in moves],
            "transitions": [{"from": "*", "to": m, "when": {m: True}, "duration": 0.15} for m in moves]}


def mesh(color, shape="Box"):
    return {"type": "MeshRenderer", "mesh": shape, "material": {"color": color}}


def solid_box(name, center, size, color, nav=None, tag=None, heading=0.0):
    """A static box: collider, drawn mesh (none without a colour) and, when nav is given, nav-mesh geometry."""
    comps = [{"type": "BoxCollider"}] + ([mesh(color)] if color else [])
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
                        components=[{"type": "BoxCollider"}, mesh(ASPHALT),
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
                # The box is what cars hit; the houses drawn over it are what a player sees.
                children.append(solid_box(block + "Building", [cx, height / 2, cz], [BLOCK - 12, height, BLOCK - 12],
                                          None, tag="Wall"))
                children.append(obj(block + "Street", children=self.block_dressing(cx, cz, height, i * 2 + j)))
        # Walls round the map keep cars on it.
        lo, hi = GROUND_MIN + 10 - half - 1, GROUND_MAX - 10 + half + 1
        c = (lo + hi) / 2
        length = hi - lo + 2
        for name, pos, size in [("WallWest", [lo, 1.5, c], [1, 3, length]), ("WallEast", [hi, 1.5, c], [1, 3, length]),
                                ("WallSouth", [c, 1.5, lo], [length, 3, 1]), ("WallNorth", [c, 1.5, hi], [length, 3, 1])]:
            children.append(solid_box(name, pos, size, WALL, nav=False, tag="Wall"))
        # Lot rows: off the nav mesh, so planned paths keep to the aisles; each car turns in by itself.
        for row, (z0, z1) in enumerate(ROW_Z):
            width = SPOT_PITCH * SPOTS_PER_ROW
            children.append(obj("LotRow%d" % row, position=[SPOT_X0 + width / 2, 0.01, (z0 + z1) / 2],
                                components=[{"type": "NavGeometry", "walkable": False, "size": [width, 0.02, z1 - z0]}]))
            for k in range(SPOTS_PER_ROW + 1):
                x = SPOT_X0 + k * SPOT_PITCH
                children.append(obj("LotLine%d_%d" % (row, k), position=[x, 0.02, (z0 + z1) / 2],
                                    scale=[0.12, 0.02, z1 - z0], components=[mesh(WHITE)]))
        children.append(obj("Roads", children=self.roads()))
        children.append(obj("LotTrees", children=[
            prop("Tree%d" % k, "tree", [x, 0, z], 40.0 * k) for k, (x, z) in
            enumerate([(LOT_MIN + 1.5, LOT_MIN + 1.5), (LOT_MAX - 1.5, LOT_MIN + 1.5),
                       (LOT_MIN + 1.5, LOT_MAX - 1.5), (LOT_MAX - 1.5, LOT_MAX - 1.5)])]))
        return obj("City", children=children)

    @staticmethod
    def roads():
        """Asphalt with its lane markings on every street between two crossings; the crossings
        themselves are the plain asphalt of the ground."""
        tiles = []
        half = STREET_WIDTH / 2
        for k, street in enumerate(STREETS):
            for a, b in zip(STREETS, STREETS[1:]):
                start, end = a + half, b - half
                length = (end - start) / ROAD_TILES
                for t in range(ROAD_TILES):
                    along = start + length * (t + 0.5)
                    scale = [STREET_WIDTH / ROAD_TILE, 1, length / ROAD_TILE]
                    tiles.append(obj("X%d_%d" % (k, len(tiles)), position=[along, 0.01, street], rotation=[0, 90, 0],
                                     scale=scale, components=[model_mesh("models/road.glb")]))
                    tiles.append(obj("Z%d_%d" % (k, len(tiles)), position=[street, 0.01, along], scale=scale,
                                     components=[model_mesh("models/road.glb")]))
        return tiles

    @staticmethod
    def block_dressing(cx, cz, height, seed):
        """What stands on one block: kerb stones and paving round its edge, three rows of houses
        over its building box (their fronts to the street), and street lamps and trees."""
        parts = []
        edge = BLOCK / 2
        pieces = int(math.ceil(BLOCK / KERB_PIECE))
        piece = BLOCK / pieces
        # Each edge: where its kerb runs, which way the paving goes in, and the turn that does it.
        edges = [("W", lambda u: [cx - edge, u], 0.0), ("E", lambda u: [cx + edge, u], 180.0),
                 ("S", lambda u: [u, cz - edge], -90.0), ("N", lambda u: [u, cz + edge], 90.0)]
        for name, at, turn in edges:
            centre = cz if name in "WE" else cx
            for n in range(pieces):
                x, z = at(centre - edge + piece * (n + 0.5))
                parts.append(obj("Kerb%s%d" % (name, n), position=[x, 0.005, z], rotation=[0, turn, 0],
                                 scale=[1, 1, piece / KERB_PIECE], components=[model_mesh("models/kerb_pavement.glb")]))
            # Lamps a metre in from the kerb with their arms over the road, a tree between them.
            inward = {"W": [1, 0], "E": [-1, 0], "S": [0, 1], "N": [0, -1]}[name]
            for n, u in enumerate((-0.25, 0.25)):
                x, z = at(centre + u * BLOCK)
                parts.append(prop("Lamp%s%d" % (name, n), "street_lamp", [x + inward[0], 0.15, z + inward[1]], turn))
            x, z = at(centre)
            parts.append(prop("Tree%s" % name, "tree", [x + 2.2 * inward[0], 0.15, z + 2.2 * inward[1]],
                              (seed * 70 + len(parts) * 23) % 360))
        # Houses: a 3 by 3 grid over the building box, the outer ones facing out.
        cell = (BLOCK - 12) / 3
        for gx in range(3):
            for gz in range(3):
                kind = HOUSES[(seed + gx * 2 + gz) % len(HOUSES)]
                w, d, h = HOUSE_SIZE[kind]
                turn = 180.0 if gz == 0 else 0.0 if gz == 2 else -90.0 if gx == 0 else 90.0
                tall = height * (0.8 + 0.2 * ((gx + 2 * gz + seed) % 3))
                x = cx + (gx - 1) * cell
                z = cz + (gz - 1) * cell
                parts.append(obj("House%d%d" % (gx, gz), position=[x, 0.15, z], rotation=[0, turn, 0],
                                 scale=[cell / w, tall / h, cell / d],
                                 components=[model_mesh("models/%s.glb" % kind)]))
        return parts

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
        look = self.car_model(v)
        car["wheelRadius"] = look["radius"]
        car["wheels"] = [{"position": w["top"], "front": w["front"], "powered": not w["front"],
                          "model": "%s/Player/%s" % (level_path, w["name"])} for w in look["wheels"]]
        car["brakeLights"] = level_path + "/Player/TailLights"
        comps = [{"type": "BoxCollider", "size": CAR_SIZE}, {"type": "Rigidbody"}, car]
        if self.has("CheckTriggers"):
            # The body's own watcher counts hits and forbidden zones; parking is the sensors' job,
            # one per spot, because each watcher reports parking only once.
            comps.append({"type": "CheckTriggers", "IsOnce": True})
        children = self.car_parts(look, level_path + "/Player")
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

    # ---- the drawn cars ----
    def placement(self, model):
        if not hasattr(self, "_placement"):
            with open(PLACEMENT, encoding="utf-8") as f:
                self._placement = json.load(f)
        if model not in self._placement:
            raise SystemExit("assets/models/placement.json: no car '%s' (run tools/models/placement.py)" % model)
        return self._placement[model]

    def fit(self, model, length):
        """The scale at which a car model is at most CAR_OVERHANG longer than its collider."""
        p = self.placement(model)
        return min(1.0, (length + CAR_OVERHANG) / (p["max"][2] - p["min"][2]))

    def car_model(self, vehicle):
        """A player's car model: its file, its scale, and the vehicle controller's wheels. The
        wheels keep the one wheelbase and track every car was tuned on; the body is drawn
        stretched (or shrunk) along its length so its wheel arches sit over them, and the car
        rides as high as it always did."""
        model = "vehicle_" + vehicle["name"].lower()
        p = self.placement(model)
        along = WHEEL_BASE[1] / p["Wheel_FL"][2]
        s = min(max(along, 0.9), 1.05)
        # The wheels keep their tuned size too; the drawn ones are sized to match.
        radius = OLD_RADIUS
        top = WHEEL_TOP
        wheels = [{"node": node, "name": name, "front": front,
                   "top": r3([math.copysign(WHEEL_BASE[0], p[node][0]), top, math.copysign(WHEEL_BASE[1], p[node][2])])}
                  for node, name, front in WHEELS]
        return {"model": model, "file": "models/%s.glb" % model, "scale": [s, s, round(along, 3)],
                "radius": round(radius, 3), "ground": -RIDE_HEIGHT, "place": p, "wheels": wheels}

    def car_parts(self, look, car_path):
        """The drawn body, brake lights, driver and wheels of a player's car; the wheels are
        turned and steered by the vehicle controller, which places them after every step."""
        at = [0, look["ground"], 0]
        body_path = car_path + "/Body"
        body = obj("Body", position=at, scale=look["scale"], components=[model_mesh(look["file"], "Body")],
                   children=self.driver_goals(look, car_path, body_path) + [self.seated_rider(look, body_path)])
        parts = [body, obj("TailLights", position=at, scale=look["scale"],
                           components=[model_mesh(look["file"], "TailLights")])]
        for w in look["wheels"]:
            hub = [w["top"][0], look["ground"] + look["radius"], w["top"][2]]
            parts.append(obj(w["name"], position=hub, scale=[look["radius"] / look["place"]["wheelRadius"]] * 3,
                             components=[model_mesh(look["file"], w["node"])]))
        return parts

    def driver_goals(self, look, car_path, body_path):
        """Where the driver's hands and feet go, on the model's own steering wheel and pedals
        (children of the drawn body, so they sit where it draws them): the hands at a quarter
        to three on the rim, turning with the steering, the feet on the pedals, or as near to
        them as the legs reach from the seat."""
        place = look["place"]
        wheel = place["SteeringWheel"]
        grips = [obj(name, position=[x * GRIP_SPREAD, GRIP_RISE, -GRIP_BACK]) for name, x in GRIPS]
        turn = [{"type": "SteeringWheelTurn", "vehicle": car_path}] if self.has("SteeringWheelTurn") else []
        steering = obj("SteeringGoals", position=wheel, components=turn, children=grips)
        hips = self.driver_place(look)
        sx, sy, sz = look["scale"]
        feet = []
        for name, x in FEET:
            pedal = [place["Pedals"][0] + x * FOOT_SPREAD, place["Pedals"][1] + FOOT_RISE,
                     place["Pedals"][2] - FOOT_BACK]
            hip = [hips[0] + x * HIP_SPREAD, hips[1] + SEATED_HIPS, hips[2]]
            # The body is drawn stretched along its length: measure the reach as it is drawn.
            d = [(pedal[k] - hip[k]) * (sx, sy, sz)[k] for k in range(3)]
            far = math.sqrt(sum(v * v for v in d)) / sx
            if far > LEG_REACH:
                pedal = [hip[k] + (pedal[k] - hip[k]) * LEG_REACH / far for k in range(3)]
            feet.append(obj(name, position=pedal))
        return [steering] + feet

    @staticmethod
    def driver_place(look):
        seat = look["place"]["Seat"]
        return [seat[0], seat[1] - SEATED_HIPS, seat[2] - 0.05]

    def seated_rider(self, look, body_path):
        """The driver in the driving seat: the rigged person in its seated pose, its bones built
        from the model so the IK pass puts its hands and feet on the goals beside it; a child of
        the drawn body, so the model's seat places it (the body's stretch is undone, so the
        driver keeps its shape)."""
        sx, _, sz = look["scale"]
        path = body_path + "/Driver"
        comps = [{"type": "SkinnedMeshRenderer", "model": "models/person_rider.glb", "clip": "Seated"}]
        if self.has("ModelRig") and self.has("IKControl"):
            comps += [{"type": "Animator", "controller": {"states": [{"name": "Seated", "clip": "Seated"}]}},
                      {"type": "ModelRig", "pose": "Seated"},
                      {"type": "IKControl", "player": path, "ikActive": True,
                       "IKPoints": {"rightHand": body_path + "/SteeringGoals/RightGrip",
                                    "leftHand": body_path + "/SteeringGoals/LeftGrip",
                                    "rightFoot": body_path + "/RightPedal", "leftFoot": body_path + "/LeftPedal"}}]
        return obj("Driver", position=self.driver_place(look), scale=[1, 1, sx / sz], components=comps)

    def parked_model(self, model):
        """A parked car's model inside its collider box (a unit box scaled to PARKED_SIZE)."""
        s = self.fit(model, PARKED_SIZE[2])
        return obj("Model", position=[0, -0.5, 0], scale=[s / PARKED_SIZE[0], s / PARKED_SIZE[1], s / PARKED_SIZE[2]],
                   components=[model_mesh("models/%s.glb" % model)])

    def mover_model(self, model):
        """A moving car's model on the ground below its mover."""
        s = self.fit(model, PARKED_SIZE[2])
        return obj("Model", position=[0, -MOVER_HEIGHT, 0], scale=[s] * 3, components=[model_mesh("models/%s.glb" % model)])

    @staticmethod
    def barrier_model(width, depth):
        """A road barrier across the long side of an obstacle box (a unit box scaled to width by depth)."""
        if width >= depth:
            return obj("Model", position=[0, -0.5, 0], scale=[1 / BARRIER_LENGTH, 1, 1 / depth],
                       components=[model_mesh("models/barrier.glb")])
        return obj("Model", position=[0, -0.5, 0], rotation=[0, 90, 0], scale=[1 / BARRIER_LENGTH, 1, 1 / width],
                   components=[model_mesh("models/barrier.glb")])

    @staticmethod
    def cones(width, depth):
        """Traffic cones at the corners of a forbidden zone (seen, not hit)."""
        return [prop("Cone%d" % n, "cone", [sx * (width / 2 + 0.3), -1.0, sz * (depth / 2 + 0.3)])
                for n, (sx, sz) in enumerate([(-1, -1), (1, -1), (-1, 1), (1, 1)])]

    def walker(self, start, park_count, path):
        """The on-foot character: a capsule that walks on the movement axes and enters trigger
        volumes as a car does (one watcher, as a walker parks in one spot), drawn as the rigged
        hero that idles, walks, runs and jumps as it moves."""
        comps = [{"type": "CharacterController", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0]},
                 {"type": "Controller", "moveSpeed": 6.0}]
        if self.has("CheckTriggers"):
            comps.append({"type": "CheckTriggers"})
        body = [{"type": "SkinnedMeshRenderer", "model": "models/person_hero.glb", "clip": "Idle"}]
        if self.has("CharacterAnimation"):
            body += [{"type": "Animator", "controller": moving_person()},
                     {"type": "CharacterAnimation", "character": path + "/Player"}]
        children = [obj("Body", components=body), obj("FXPos", position=[0, 1.0, 0])]
        return obj("Player", tag="Player", position=[start[0], 0.1, start[1]], rotation=[0, start[2], 0],
                   components=comps, children=children)

    def bay(self, width):
        """What marks a parking spot: the painted bay with its glowing frame on the ground, and
        the pulsing column of light over it that a player finds from across the map."""
        marker = obj("Marker", position=[0, -0.99, 0], scale=[width / BAY_SIZE[0], 1, SPOT_DEPTH / BAY_SIZE[1]],
                     components=[model_mesh("models/parking_bay.glb")])
        return [marker, self.beacon(-1.0)]

    def beacon(self, ground):
        """The objective's column of light, standing on the ground `ground` below its parent."""
        return obj("Beacon", position=[0, ground, 0], scale=[0.7, 1, 0.7],
                   components=[model_mesh("models/objective_column.glb")] + self.blinker())

    def blinker(self):
        """Objectives blink so a player finds them: the mesh pulses between red and yellow."""
        return [{"type": "flasher", "speed": 1.5}] if self.has("flasher") else []

    def police_car(self, size, height):
        """The police car's body and wheels; its light bar comes with the lights that flash it."""
        s = self.fit("police_car", size[2])
        p = self.placement("police_car")
        parts = [obj("Model", position=[0, -height, 0], scale=[s] * 3, components=[model_mesh(POLICE, "Body")])]
        for node, name, _ in WHEELS:
            hub = p[node]
            parts.append(obj(name, position=[hub[0] * s, hub[1] * s - height, hub[2] * s], scale=[s] * 3,
                             components=[model_mesh(POLICE, node)]))
        return parts

    def light_bar(self, base):
        """A police light bar with its siren on a chase target: the car model's bar, each lamp
        glowing while the light beside it is on."""
        if not self.has("PoliceLights"):
            return []
        p = self.placement("police_car")
        s = self.fit("police_car", PARKED_SIZE[2])
        bar = p["LightBar"]

        def lamp(name, node, colour):
            at = [p[node][k] - bar[k] for k in range(3)]
            return obj(name, position=at, components=[
                {"type": "Light", "lightType": "Point", "color": colour, "intensity": 2.0, "range": 8.0},
                model_mesh(POLICE, node)])
        siren = {"type": "AudioSource", "playOnAwake": False, "loop": True, "volume": 0.4, "output": "SFX"}
        return [obj("LightBar", position=[bar[0] * s, bar[1] * s - MOVER_HEIGHT, bar[2] * s], scale=[s] * 3, children=[
            lamp("Red", "LightBar_Red", [1, 0.1, 0.1, 1]), lamp("Blue", "LightBar_Blue", [0.1, 0.3, 1, 1])],
            components=[siren, model_mesh(POLICE, "LightBarBase"), {"type": "PoliceLights", "policeAudioSource": base + "/LightBar",
                                "policeAudioClips": ["synth:siren"], "RedLights": [base + "/LightBar/Red"],
                                "BlueLights": [base + "/LightBar/Blue"]}])]

    def waypoint_mover(self, name, loop, speed, tag, size, trigger):
        points = [obj("P%d" % i, position=[p[0], MOVER_HEIGHT, p[1]]) for i, p in enumerate(loop)]
        first, second = loop[0], loop[1 % len(loop)]
        heading = math.degrees(math.atan2(second[0] - first[0], second[1] - first[1]))
        comps = [{"type": "BoxCollider", "isTrigger": trigger, "size": size}]
        mover = obj(name, tag=tag, position=[first[0], MOVER_HEIGHT, first[1]], rotation=[0, heading, 0],
                    components=comps)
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
            children = [self.walker(entry["start"], len(park_steps), path)]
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
                content.append(obj("Spot", tag="Park", position=[x, 1.0, z], rotation=[0, heading, 0],
                                   components=[{"type": "BoxCollider", "isTrigger": True,
                                                "size": [SPOT_WIDTH[tight], 2.0, SPOT_DEPTH]}],
                                   children=self.bay(SPOT_WIDTH[tight])))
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
                                                    PARKED_SIZE, True)
                target["children"] = (self.police_car(PARKED_SIZE, MOVER_HEIGHT) +
                                      self.light_bar("%s/Tasks/Task%d/Target" % (path, t + 1)) +
                                      [self.beacon(-MOVER_HEIGHT)])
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
            car = solid_box("Car%d" % k, [x, PARKED_SIZE[1] / 2, z], PARKED_SIZE, None, heading=heading)
            car["children"] = [self.parked_model(CAR_MODELS[(index + k) % len(CAR_MODELS)])]
            parked.append(car)
        if parked:
            children.append(obj("Parked", children=parked))
        obstacles = []
        for k, o in enumerate(entry.get("obstacles", [])):
            barrier = solid_box("Barrier%d" % k, [o[0], 0.5, o[1]], [o[2], 1.0, o[3]], None)
            barrier["children"] = [self.barrier_model(o[2], o[3])]
            obstacles.append(barrier)
        if obstacles:
            children.append(obj("Obstacles", children=obstacles))
        fails = [obj("Zone%d" % k, tag="Fail", position=[f[0], 1.0, f[1]],
                     components=[{"type": "BoxCollider", "isTrigger": True, "size": [f[2], 2.0, f[3]]}],
                     children=[obj("Marker", position=[0, -0.97, 0], scale=[f[2], 0.03, f[3]], components=[mesh(RED)])] +
                     self.cones(f[2], f[3]))
                 for k, f in enumerate(entry.get("fail", []))]
        if fails:
            children.append(obj("FailZones", children=fails))
        if self.has("WayPoints"):
            movers = []
            for k, t in enumerate(entry.get("traffic", [])):
                car, route = self.waypoint_mover("Car%d" % k, t["loop"], t["speed"], None, PARKED_SIZE, False)
                car["children"] = [self.mover_model(CAR_MODELS[(index + k + 1) % len(CAR_MODELS)])]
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
                                       components=[{"type": "SkinnedMeshRenderer", "model": "models/person_hero.glb",
                                                    "material": {"color": ENEMY_TINT}},
                                                   {"type": "NavMeshAgent", "speed": 6.0},
                                                   {"type": "Animator", "controller": {
                                                       "parameters": {"Run": False, "Idle": True}, "default": "Idle",
                                                       "states": [{"name": "Idle", "clip": "Idle"},
                                                                  {"name": "Run", "clip": "Run"}],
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
