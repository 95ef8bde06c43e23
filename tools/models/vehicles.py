"""The six player vehicles, the traffic cars and the police car.

Every car has the same named nodes below its root: Body (everything fixed), Wheel_FL, Wheel_FR,
Wheel_RL, Wheel_RR (pivots at the hubs, spinning about x), HeadLights, TailLights
(material "TailLight": its emissive colour is the lit brake light, which the game dims
when not braking), and for the rider: Seat, SteeringWheel and Pedals. The police car
adds LightBar with LightBar_Red and LightBar_Blue."""
import bpy

import blender_lib as L

GLASS = dict(color=(0.15, 0.22, 0.3), metallic=0.2, roughness=0.05)


def _mats(paint):
    return {
        "paint": L.material("Paint", paint, metallic=0.3, roughness=0.3),
        "glass": L.material("Glass", **GLASS),
        "trim": L.material("Trim", (0.08, 0.08, 0.09), roughness=0.6),
        "chrome": L.material("Chrome", (0.8, 0.8, 0.82), metallic=1.0, roughness=0.2),
        "tyre": L.material("Tyre", (0.16, 0.16, 0.17), roughness=1.0, normal_image="tyre_normal.png",
                           surface_image="tyre_surface.png"),
        "rim": L.material("Rim", (0.75, 0.76, 0.78), metallic=0.9, roughness=0.25),
        "head": L.material("HeadLight", (1.0, 0.97, 0.85), emission=(1.0, 0.95, 0.8)),
        "tail": L.material("TailLight", (0.6, 0.02, 0.02), emission=(1.0, 0.05, 0.03)),
        "seat": L.material("Seat", (0.15, 0.12, 0.11), roughness=0.8),
    }


def _lights(root, shell, m, front_y, rear_y, z_head, z_tail, half_w, size=(0.34, 0.06, 0.14)):
    heads = L.empty("HeadLights", shell)
    tails = L.empty("TailLights", root)
    for side in (1, -1):
        L.box("HeadLight_" + ("L" if side > 0 else "R"), size, m["head"],
              (side * (half_w - 0.28), front_y, z_head), heads, bevel=0.02)
        L.box("TailLight_" + ("L" if side > 0 else "R"), (size[0] * 0.9, size[1], size[2] * 1.1), m["tail"],
              (side * (half_w - 0.25), rear_y, z_tail), tails, bevel=0.02)


def _wheels(root, m, half_track, front_y, rear_y, radius, width=0.24):
    for name, x, y in (("Wheel_FL", half_track, front_y), ("Wheel_FR", -half_track, front_y),
                       ("Wheel_RL", half_track, rear_y), ("Wheel_RR", -half_track, rear_y)):
        L.wheel(name, radius, width, m["tyre"], m["rim"], root, (x, y, radius))


def _interior(root, m, seat_y, seat_z, wheel_y, wheel_z, half_w):
    """Seat, steering wheel and pedals on the driver's side (left, +x), where the rider's
    hips, hands and feet go."""
    x = half_w * 0.4
    seat = L.empty("Seat", root, (x, seat_y, seat_z))
    L.box("SeatBase", (0.5, 0.5, 0.12), m["seat"], (0, 0, -0.06), seat, bevel=0.03)
    L.box("SeatBack", (0.5, 0.12, 0.6), m["seat"], (0, 0.28, 0.25), seat, bevel=0.03)
    steer = L.empty("SteeringWheel", root, (x, wheel_y, wheel_z))
    L.cylinder("SteeringRim", 0.18, 0.04, m["trim"], (0, 0, 0), steer, axis="Y", verts=14)
    L.empty("Pedals", root, (x, wheel_y - 0.45, seat_z - 0.3))


def _bumpers(root, m, front_y, rear_y, z, width):
    L.box("BumperFront", (width, 0.16, 0.16), m["trim"], (0, front_y, z), root, bevel=0.04)
    L.box("BumperRear", (width, 0.16, 0.16), m["trim"], (0, rear_y, z), root, bevel=0.04)


def car(name, paint, body, cabin, roof, width, wheelbase, radius, lights, extras=None,
        cabin_taper=0.14, seat=(0.0, 0.55), steer=(-0.45, 0.95)):
    """A car from its side outlines: `body` (paint), `cabin` (glass) and `roof` (paint),
    each a list of (y, z) points with the front at -y."""
    m = _mats(paint)
    root = L.empty(name)
    # What turns, steers or lights up hangs off the root beside Body, so the game can
    # draw and move each on its own.
    shell = L.empty("Body", root)
    L.profile("Shell", body, width, m["paint"], parent=shell, bevel=0.05)
    if cabin:
        L.profile("Cabin", cabin, width - 0.12, m["glass"], parent=shell, bevel=0.03, taper=cabin_taper)
    if roof:
        L.profile("Roof", roof, width - 0.12 - 2 * cabin_taper + 0.04, m["paint"], parent=shell, bevel=0.03)
    front = min(p[0] for p in body)
    rear = max(p[0] for p in body)
    _wheels(root, m, width / 2 - 0.08, -wheelbase / 2, wheelbase / 2, radius)
    _lights(root, shell, m, front - 0.01, rear + 0.01, lights[0], lights[1], width / 2)
    _bumpers(shell, m, front - 0.04, rear + 0.04, radius * 0.9, width * 0.96)
    _interior(shell, m, seat[0], seat[1], steer[0], steer[1], width / 2)
    if extras:
        extras(shell, m)
    return root


def hatchback(paint=(0.85, 0.2, 0.15), name="Hatchback"):
    return car(name, paint,
               body=[(-1.9, 0.28), (-1.95, 0.62), (-1.25, 0.86), (1.8, 0.92), (1.9, 0.7), (1.9, 0.28)],
               cabin=[(-1.2, 0.85), (-0.4, 1.4), (1.5, 1.42), (1.82, 0.9)],
               roof=[(-0.42, 1.36), (-0.36, 1.46), (1.5, 1.48), (1.56, 1.37)],
               width=1.72, wheelbase=2.45, radius=0.32, lights=(0.66, 0.76))


def pickup(paint=(0.95, 0.6, 0.1), name="Pickup"):
    def bed(root, m):
        for x in (0.86, -0.86):
            L.box("BedSide", (0.08, 2.0, 0.34), m["paint"], (x, 1.55, 1.17), root, bevel=0.02)
        L.box("Tailgate", (1.8, 0.08, 0.34), m["paint"], (0, 2.55, 1.17), root, bevel=0.02)
        L.box("BedFloor", (1.66, 2.0, 0.05), m["trim"], (0, 1.55, 1.02), root, bevel=0.0)
        L.box("RollBar", (1.7, 0.08, 0.08), m["chrome"], (0, 0.62, 1.85), root, bevel=0.02)
        for x in (0.8, -0.8):
            L.box("RollBarPost", (0.08, 0.08, 0.5), m["chrome"], (x, 0.62, 1.6), root, bevel=0.02)

    return car(name, paint,
               body=[(-2.55, 0.4), (-2.6, 0.95), (-1.55, 1.15), (2.6, 1.0), (2.6, 0.4)],
               cabin=[(-1.5, 1.14), (-0.95, 1.85), (0.5, 1.88), (0.55, 1.12)],
               roof=[(-0.97, 1.8), (-0.92, 1.92), (0.5, 1.94), (0.55, 1.82)],
               width=1.9, wheelbase=3.3, radius=0.44, lights=(0.95, 0.85), extras=bed, cabin_taper=0.1,
               seat=(-0.1, 0.95), steer=(-0.6, 1.35))


def sedan(paint=(0.2, 0.5, 0.9), name="Sedan"):
    return car(name, paint,
               body=[(-2.3, 0.3), (-2.35, 0.68), (-1.3, 0.86), (1.55, 0.9), (2.3, 0.86), (2.35, 0.6),
                     (2.3, 0.3)],
               cabin=[(-1.25, 0.85), (-0.45, 1.38), (0.9, 1.4), (1.6, 0.89)],
               roof=[(-0.47, 1.34), (-0.42, 1.44), (0.9, 1.46), (1.0, 1.35)],
               width=1.8, wheelbase=2.75, radius=0.33, lights=(0.7, 0.78))


def coupe(paint=(0.3, 0.7, 0.3), name="Coupe"):
    def vents(root, m):
        L.box("BonnetScoop", (0.5, 0.5, 0.08), m["trim"], (0, -1.35, 0.86), root, bevel=0.03)

    return car(name, paint,
               body=[(-2.2, 0.26), (-2.3, 0.5), (-1.0, 0.8), (1.9, 0.8), (2.2, 0.7), (2.2, 0.26)],
               cabin=[(-0.95, 0.79), (-0.1, 1.2), (0.7, 1.2), (1.85, 0.8)],
               roof=[(-0.12, 1.16), (-0.08, 1.25), (0.7, 1.26), (0.9, 1.15)],
               width=1.86, wheelbase=2.6, radius=0.33, lights=(0.52, 0.68), extras=vents, cabin_taper=0.16,
               seat=(0.2, 0.45), steer=(-0.3, 0.82))


def rally(paint=(0.9, 0.9, 0.2), name="Rally"):
    def kit(root, m):
        L.box("Spoiler", (1.7, 0.32, 0.05), m["trim"], (0, 1.85, 1.55), root, bevel=0.02)
        for x in (0.7, -0.7):
            L.box("SpoilerPost", (0.05, 0.1, 0.2), m["trim"], (x, 1.85, 1.45), root, bevel=0.01)
            L.box("MudFlap", (0.26, 0.03, 0.25), m["trim"], (x * 1.15, 1.6, 0.2), root, bevel=0.0)
        L.box("RoofScoop", (0.35, 0.5, 0.12), m["trim"], (0, 0.0, 1.58), root, bevel=0.04)
        for x in (0.93, -0.93):
            L.box("DoorNumber", (0.02, 0.7, 0.4), m["trim"], (x, -0.1, 0.68), root, bevel=0.0)
        pod = L.material("LampPod", (1.0, 1.0, 0.9), emission=(1.0, 1.0, 0.85))
        for x in (0.45, 0.15, -0.15, -0.45):
            L.cylinder("LampPod", 0.11, 0.1, pod, (x, -2.12, 0.85), root, axis="Y", verts=12)

    return car(name, paint,
               body=[(-2.0, 0.38), (-2.05, 0.75), (-1.3, 0.98), (1.85, 1.02), (2.0, 0.8), (2.0, 0.38)],
               cabin=[(-1.25, 0.97), (-0.45, 1.5), (1.5, 1.5), (1.88, 1.0)],
               roof=[(-0.47, 1.46), (-0.42, 1.55), (1.5, 1.56), (1.58, 1.46)],
               width=1.84, wheelbase=2.5, radius=0.38, lights=(0.78, 0.88), extras=kit,
               seat=(0.0, 0.7), steer=(-0.45, 1.05))


def roadster(paint=(0.6, 0.2, 0.8), name="Roadster"):
    def open_top(root, m):
        L.profile("Windscreen", [(-0.6, 0.8), (-0.35, 1.2), (-0.3, 1.2), (-0.55, 0.8)], 1.5, m["glass"],
                  parent=root, bevel=0.01)
        for x in (0.4, -0.4):
            L.box("RollHoop", (0.34, 0.3, 0.32), m["paint"], (x, 0.75, 0.95), root, bevel=0.1)
        L.box("Dash", (1.5, 0.25, 0.1), m["trim"], (0, -0.45, 0.78), root, bevel=0.03)

    return car(name, paint,
               body=[(-2.0, 0.25), (-2.08, 0.45), (-0.7, 0.76), (0.5, 0.74), (1.95, 0.75), (2.05, 0.5),
                     (2.0, 0.25)],
               cabin=None, roof=None,
               width=1.78, wheelbase=2.45, radius=0.33, lights=(0.5, 0.6), extras=open_top,
               seat=(0.2, 0.42), steer=(-0.2, 0.85))


def police():
    def gear(root, m):
        stripe = L.material("PoliceStripe", (0.05, 0.12, 0.45), roughness=0.4)
        for x in (0.905, -0.905):
            L.box("Stripe", (0.02, 3.2, 0.22), stripe, (x, 0.0, 0.62), root, bevel=0.0)
        bar = L.empty("LightBar", root, (0, 0.2, 1.5))
        L.box("LightBarBase", (1.2, 0.3, 0.06), m["trim"], (0, 0, 0.0), bar, bevel=0.02)
        red = L.material("LightRed", (0.8, 0.05, 0.05), emission=(1.0, 0.05, 0.05))
        blue = L.material("LightBlue", (0.05, 0.15, 0.9), emission=(0.1, 0.3, 1.0))
        L.box("LightBar_Red", (0.55, 0.26, 0.14), red, (0.3, 0, 0.1), bar, bevel=0.04)
        L.box("LightBar_Blue", (0.55, 0.26, 0.14), blue, (-0.3, 0, 0.1), bar, bevel=0.04)

    root = sedan(paint=(0.95, 0.95, 0.97), name="Police")
    gear(root, _mats((0.95, 0.95, 0.97)))
    # The stripes belong to the body; the light bar stays on the root for the lights effect.
    for obj in list(root.children):
        if obj.name.startswith("Stripe"):
            obj.parent = bpy.data.objects["Body"]
    return root


def traffic_van():
    return car("TrafficVan", (0.95, 0.95, 0.92),
               body=[(-2.3, 0.35), (-2.35, 0.85), (-1.9, 1.1), (2.3, 1.1), (2.3, 0.35)],
               cabin=[(-1.95, 1.08), (-1.45, 1.75), (2.25, 1.8), (2.25, 1.08)],
               roof=[(-1.47, 1.7), (-1.42, 2.05), (2.28, 2.08), (2.28, 1.72)],
               width=1.95, wheelbase=3.0, radius=0.36, lights=(0.85, 0.9), cabin_taper=0.04,
               seat=(-1.1, 0.9), steer=(-1.5, 1.3))


def traffic_taxi():
    def sign(root, m):
        lit = L.material("TaxiSign", (1.0, 0.9, 0.4), emission=(0.9, 0.75, 0.2))
        L.box("TaxiSign", (0.6, 0.25, 0.18), lit, (0, 0.2, 1.55), root, bevel=0.05)

    root = sedan(paint=(1.0, 0.78, 0.05), name="TrafficTaxi")
    sign(bpy.data.objects["Body"], None)
    return root


def traffic_compact():
    return hatchback(paint=(0.3, 0.75, 0.85), name="TrafficCompact")


ASSETS = {
    "vehicle_hatchback": hatchback,
    "vehicle_pickup": pickup,
    "vehicle_sedan": sedan,
    "vehicle_coupe": coupe,
    "vehicle_rally": rally,
    "vehicle_roadster": roadster,
    "police_car": police,
    "traffic_van": traffic_van,
    "traffic_taxi": traffic_taxi,
    "traffic_compact": traffic_compact,
}
