"""The scene generator's parts: the description language (nodes), the described scenes
(scenes) and the gameplay scene's levels from the level table (gameplay)."""
