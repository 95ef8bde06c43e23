// A kinematic mover that loops through the children of a root object, always
// facing the waypoint it drives to.
#pragma once
#include <vector>

#include "core/Component.h"
#include "core/Transform.h"

class WayPoints : public Behaviour {
public:
    std::vector<Ref<GameObject>> wayPoints;  // rebuilt from wayPointsRoot before the first frame
    Ref<GameObject> wayPointsRoot;
    Ref<Transform> thisTransform;
    float Stop = 0.0f;
    int wayPointIndex = 0;
    float rotationSpeed = 0.0f;  // authored; the mover faces its waypoint at once
    int speed = 10;

    void Start() override;
    void Update() override;
};
