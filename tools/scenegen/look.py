"""The light every 3D scene is lit by: one sun, where the sky draws its disc (the sky follows the
scene's directional light), warm and strong for the game's bright midday look."""
import math

# Where the sun stands: towards it is up 38 degrees, over the north-east of the map.
SUN_TOWARDS = (0.45, 0.62, 0.64)
SUN_COLOUR = [1.0, 0.96, 0.88, 1]
# The 3D scenes; the rest are screens of widgets only.
SUNLIT = ("GamePlay", "MainMenu", "OnFoot")


def sun_rotation():
    """The Euler angles (degrees) that turn an object's forward axis away from the sun."""
    x, y, z = SUN_TOWARDS
    length = math.sqrt(x * x + y * y + z * z)
    fx, fy, fz = -x / length, -y / length, -z / length
    pitch = math.degrees(math.asin(-fy))
    heading = math.degrees(math.atan2(fx, fz)) % 360.0
    return [round(pitch, 2), round(heading, 2), 0]


def add_sun(scene):
    """Puts the sun into a scene, as its own root object."""
    scene["objects"].append({"name": "Sun", "rotation": sun_rotation(), "components": [
        {"type": "Light", "lightType": "Directional", "color": SUN_COLOUR, "intensity": 1.0}]})
