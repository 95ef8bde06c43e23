// Conversions between the game's GLM values and Bullet's, for the physics backend and the
// platform pieces that ride on its bodies (the vehicle).
#pragma once
#include <LinearMath/btQuaternion.h>
#include <LinearMath/btTransform.h>
#include <LinearMath/btVector3.h>

#include <algorithm>
#include <cmath>
#include <glm/common.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "core/Transform.h"

inline btVector3 ToBt(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}
inline glm::vec3 ToGlm(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion ToBt(const glm::quat& q) {
    return {q.x, q.y, q.z, q.w};
}
inline glm::quat ToGlm(const btQuaternion& q) {
    return {q.w(), q.x(), q.y(), q.z()};
}
inline btTransform Pose(const Transform& t) {
    return btTransform(ToBt(glm::normalize(t.rotation())), ToBt(t.position()));
}

inline bool SameScale(const glm::vec3& a, const glm::vec3& b) {
    const glm::vec3 d = glm::abs(a - b);
    return d.x <= 1e-5f * std::max(1.0f, std::abs(a.x)) && d.y <= 1e-5f * std::max(1.0f, std::abs(a.y)) &&
           d.z <= 1e-5f * std::max(1.0f, std::abs(a.z));
}
