// The start of a run, the one way every runner and test begins a game: the run-wide objects
// first, then the first scene.
#pragma once
#include <string>

class Engine;

// Makes each prefab of the build list's "runWide" list once (they keep themselves alive across
// scene loads), then loads `scene`, or the build list's first scene when it is empty.
// Returns the error, empty on success; a run-wide prefab that does not build stops the start.
std::string StartRun(Engine& engine, const std::string& scene = "");
