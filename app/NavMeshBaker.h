// Bakes the nav meshes of every scene that asks for one, level by level, into the file
// beside each scene that the game then loads instead of building the mesh.
#pragma once
#include <string>

// Scenes are the .json files of sceneFolder with a "navmesh" section; each is loaded once
// per level number (1 to levels) and every distinct mesh is kept. With check set nothing
// is written: the result is 0 only if every bake file is present and the same as a fresh bake.
int BakeNavMeshes(const std::string& sceneFolder, int levels, bool check);
