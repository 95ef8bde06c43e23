// The autopilot's driving: a nav-mesh path to the objective with detours round
// the obstacles and forbidden zones in sight, followed by pure pursuit, with the
// speed held by throttle and brake and a back-off when the car is stuck.
#include "app/AutopilotDriver.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/Collider.h"
#include "core/Engine.h"
#include "core/GameObject.h"
#include "core/INavigation.h"
#include "core/Transform.h"
#include "level/LevelHud.h"
#include "platform/input/ScriptedInput.h"
#include "platform/physics/VehicleController.h"

namespace {

glm::vec2 Flat(const glm::vec3& v) {
    return {v.x, v.z};
}
glm::vec3 Up(const glm::vec2& v, float y = 0.0f) {
    return {v.x, y, v.y};
}

struct Rect {
    glm::vec2 min{0.0f}, max{0.0f};
    Rect Grown(float by) const { return {min - glm::vec2(by), max + glm::vec2(by)}; }
    bool Contains(glm::vec2 p) const { return p.x > min.x && p.x < max.x && p.y > min.y && p.y < max.y; }
    glm::vec2 Centre() const { return (min + max) * 0.5f; }
};

// Whether the segment a-b passes through the rectangle (slab test).
bool SegmentHits(glm::vec2 a, glm::vec2 b, const Rect& r) {
    float t0 = 0.0f, t1 = 1.0f;
    const glm::vec2 d = b - a;
    for (int axis = 0; axis < 2; ++axis) {
        if (std::abs(d[axis]) < 1e-6f) {
            if (a[axis] <= r.min[axis] || a[axis] >= r.max[axis]) return false;
            continue;
        }
        float lo = (r.min[axis] - a[axis]) / d[axis];
        float hi = (r.max[axis] - a[axis]) / d[axis];
        if (lo > hi) std::swap(lo, hi);
        t0 = std::max(t0, lo);
        t1 = std::min(t1, hi);
        if (t0 >= t1) return false;
    }
    return true;
}

// The ground footprint of a box collider, as an axis-aligned rectangle.
Rect Footprint(const BoxCollider& box) {
    const Transform* t = box.transform();
    const glm::vec3 half = box.size * glm::abs(t->lossyScale()) * 0.5f;
    const glm::vec3 centre = t->TransformPoint(box.center);
    const glm::quat q = t->rotation();
    Rect r{glm::vec2(1e9f), glm::vec2(-1e9f)};
    for (float sx : {-1.0f, 1.0f})
        for (float sz : {-1.0f, 1.0f}) {
            const glm::vec2 p = Flat(centre + q * glm::vec3(sx * half.x, 0.0f, sz * half.z));
            r.min = glm::min(r.min, p);
            r.max = glm::max(r.max, p);
        }
    return r;
}

bool IsUnder(const Transform* t, const Transform* root) {
    for (; t; t = t->parent())
        if (t == root) return true;
    return false;
}

}  // namespace

class AutopilotDriver::Pilot {
public:
    using Goal = AutopilotDriver::Goal;

    Pilot(Engine& engine, GameObject& level, VehicleController& car)
        : engine_(engine), level_(level), car_(car) {
        car_.useInput = false;
    }

    // One frame: reads the goal, replans when due, and writes the driver input.
    void Drive(const Goal& goal, float dt) {
        if (goal.object != goalObject_) {
            goalObject_ = goal.object;
            path_.clear();
            replanIn_ = 0.0f;
            parked_ = false;
            finalApproach_ = false;
        }
        DriverInput in;
        switch (goal.kind) {
            case Goal::Kind::None:
                in = Hold();
                break;
            case Goal::Kind::Park:
                in = Park(*goal.object, dt);
                break;
            case Goal::Kind::Chase:
                in = Chase(*goal.object, dt);
                break;
        }
        in = Unstick(in, dt);
        car_.input = in;
    }

    bool Parked() const { return parked_; }

private:
    static constexpr float kCruise = 38.0f;   // km/h on open road
    static constexpr float kApproach = 9.0f;  // km/h into a spot
    static constexpr float kObstacleMargin = 2.4f;

    glm::vec2 Position() const { return Flat(car_.transform()->position()); }
    glm::vec2 Forward() const {
        const glm::vec3 f = car_.transform()->forward();
        const glm::vec2 flat(f.x, f.z);
        const float len = glm::length(flat);
        return len > 1e-4f ? flat / len : glm::vec2(0, 1);
    }

    DriverInput Hold() const {
        DriverInput in;
        in.brake = 1.0f;
        in.handbrake = std::abs(car_.speed) < 3.0f;
        return in;
    }

    // Rectangles the car must keep out of: parked cars, barriers and forbidden zones of the
    // level, minus the goal itself and anything that moves through the level.
    std::vector<Rect> Obstacles() const {
        std::vector<Rect> out;
        const Transform* player = car_.transform();
        for (BoxCollider* box : level_.GetComponentsInChildren<BoxCollider>()) {
            GameObject* go = box->gameObject();
            if (IsUnder(box->transform(), player) || go == goalObject_) continue;
            const std::string& tag = go->tag();
            if (tag == "Park" || tag == "Target") continue;
            if (box->isTrigger && tag != "Fail") continue;
            out.push_back(Footprint(*box));
        }
        return out;
    }

    // A nav-mesh path with detours round every obstacle rectangle it would cross.
    std::vector<glm::vec2> Plan(glm::vec2 to) const {
        std::vector<glm::vec2> path;
        INavigation* nav = engine_.GetService<INavigation>();
        std::vector<glm::vec3> corners;
        if (nav && nav->HasNavMesh() && nav->CalculatePath(Up(Position()), Up(to), corners) &&
            !corners.empty()) {
            for (const glm::vec3& c : corners) path.push_back(Flat(c));
        } else {
            path = {Position(), to};
        }
        path.front() = Position();
        const std::vector<Rect> rects = Obstacles();
        for (int guard = 0; guard < 24; ++guard) {
            bool changed = false;
            for (size_t i = 0; i + 1 < path.size() && !changed; ++i) {
                for (const Rect& raw : rects) {
                    const Rect r = raw.Grown(kObstacleMargin);
                    if (r.Contains(path[i]) || r.Contains(path[i + 1]) ||
                        !SegmentHits(path[i], path[i + 1], r))
                        continue;
                    if (auto detour = Detour(path[i], path[i + 1], raw, rects)) {
                        path.insert(path.begin() + static_cast<long>(i) + 1, *detour);
                        changed = true;
                    }
                    break;
                }
            }
            if (!changed) break;
        }
        return path;
    }

    // The corner of the rectangle that makes the shortest way round it and stands clear of the rest.
    std::optional<glm::vec2> Detour(glm::vec2 a, glm::vec2 b, const Rect& raw,
                                    const std::vector<Rect>& all) const {
        const Rect wide = raw.Grown(kObstacleMargin + 1.2f);
        const glm::vec2 corners[] = {wide.min, {wide.max.x, wide.min.y}, wide.max, {wide.min.x, wide.max.y}};
        INavigation* nav = engine_.GetService<INavigation>();
        std::optional<glm::vec2> best;
        float bestCost = 1e9f;
        for (glm::vec2 c : corners) {
            bool clear = true;
            for (const Rect& other : all)
                if (other.Grown(kObstacleMargin).Contains(c)) clear = false;
            glm::vec3 onMesh;
            if (nav && nav->HasNavMesh() &&
                (!nav->SamplePosition(Up(c), onMesh) || glm::distance(Flat(onMesh), c) > 0.8f))
                clear = false;
            if (!clear) continue;
            const float cost = glm::distance(a, c) + glm::distance(c, b);
            if (cost < bestCost) {
                bestCost = cost;
                best = c;
            }
        }
        return best;
    }

    // Pure pursuit: steer toward the point `lookahead` metres along the path.
    float SteerToward(glm::vec2 point) const {
        const glm::vec2 d = point - Position();
        const glm::vec2 f = Forward();
        const glm::vec2 right(f.y, -f.x);
        const float lateral = glm::dot(d, right);
        const float dist2 = std::max(glm::dot(d, d), 1.0f);
        const float curvature = 2.0f * lateral / dist2;
        const float angle = std::atan(2.8f * curvature);
        const float maxAngle = car_.steeringAngleMax * 3.14159265f / 180.0f;
        float steer = std::clamp(angle / std::max(maxAngle, 0.1f), -1.0f, 1.0f);
        if (glm::dot(d, f) < 0.0f) steer = lateral >= 0.0f ? 1.0f : -1.0f;  // behind: full lock round
        return steer;
    }

    // Farther ahead the faster the car goes, so the steering stays calm.
    float Lookahead() const { return std::clamp(3.0f + std::abs(car_.speed) / 3.6f * 0.5f, 4.0f, 8.0f); }

    // Drops the corners already passed and returns the point to aim at.
    glm::vec2 Pursue(std::vector<glm::vec2>& path, float lookahead) const {
        const glm::vec2 p = Position();
        while (path.size() > 2 && glm::distance(p, path[1]) < lookahead * 0.6f) path.erase(path.begin() + 1);
        float left = lookahead;
        glm::vec2 from = p;
        for (size_t i = 1; i < path.size(); ++i) {
            const float seg = glm::distance(from, path[i]);
            if (seg >= left) return from + (path[i] - from) * (left / std::max(seg, 1e-4f));
            left -= seg;
            from = path[i];
        }
        return path.back();
    }

    float PathLeft(const std::vector<glm::vec2>& path) const {
        float total = 0.0f;
        glm::vec2 from = Position();
        for (size_t i = 1; i < path.size(); ++i) {
            total += glm::distance(from, path[i]);
            from = path[i];
        }
        return total;
    }

    // The speed to hold now so that the car can still take the next corner of the path:
    // slow through a right angle, and braking in time at a few metres per second squared.
    float CornerLimit(const std::vector<glm::vec2>& path) const {
        float limit = kCruise;
        glm::vec2 from = Position();
        float ahead = 0.0f;
        for (size_t i = 1; i + 1 < path.size() && ahead < 60.0f; ++i) {
            const glm::vec2 in = path[i] - from, out = path[i + 1] - path[i];
            ahead += glm::length(in);
            from = path[i];
            if (glm::length(in) < 1e-3f || glm::length(out) < 1e-3f) continue;
            const float cosTurn = glm::dot(glm::normalize(in), glm::normalize(out));
            const float cornerKmh = cosTurn < 0.5f ? 14.0f : cosTurn < 0.87f ? 22.0f : kCruise;
            const float v = cornerKmh / 3.6f;
            limit = std::min(limit, std::sqrt(v * v + 2.0f * 2.5f * ahead) * 3.6f);
        }
        return limit;
    }

    DriverInput Toward(glm::vec2 aim, float targetSpeed) {
        DriverInput in;
        // Facing away from where the car must go: back round on opposite lock rather than
        // swing a full circle into the kerbs, until it roughly faces the way.
        const glm::vec2 d = aim - Position();
        const float along = glm::length(d) > 1e-3f ? glm::dot(glm::normalize(d), Forward()) : 1.0f;
        turningBack_ = turningBack_ ? along < 0.5f : along < -0.2f;
        if (turningBack_) {
            const glm::vec2 f = Forward();
            const float lateral = glm::dot(d, glm::vec2(f.y, -f.x));
            in.steer = lateral >= 0.0f ? -1.0f : 1.0f;
            if (car_.speed > 2.0f) {
                in.brake = 1.0f;
            } else if (car_.speed > -8.0f) {
                in.throttle = -0.6f;
            }
            return in;
        }
        in.steer = SteerToward(aim);
        // Slow for sharp turns the way a driver lifts off before a corner.
        const float sharp = std::abs(in.steer);
        targetSpeed = std::min(targetSpeed, kCruise * (1.0f - 0.6f * sharp));
        const float err = targetSpeed - car_.speed;
        if (err > 0.0f) {
            in.throttle = std::clamp(err / 8.0f, 0.15f, 1.0f);
        } else if (err < -2.0f) {
            in.brake = std::clamp(-err / 6.0f, 0.1f, 1.0f);
        }
        if (targetSpeed <= 0.0f) in.brake = std::max(in.brake, 0.6f);
        return in;
    }

    // Drive to the aisle in front of the spot, turn square to it and roll in.
    DriverInput Park(GameObject& spot, float dt) {
        const Transform* st = spot.transform();
        const glm::vec2 centre = Flat(st->position());
        glm::vec2 axis = Flat(st->forward());
        axis = glm::length(axis) > 1e-4f ? glm::normalize(axis) : glm::vec2(0, 1);
        auto* box = spot.GetComponent<BoxCollider>();
        const glm::vec2 half = box ? glm::vec2(box->size.x, box->size.z) * 0.5f : glm::vec2(1.5f, 2.8f);
        const glm::vec2 local = centre - Position();
        const bool inside = std::abs(glm::dot(local, glm::vec2(axis.y, -axis.x))) < half.x * 0.8f &&
                            std::abs(glm::dot(local, axis)) < half.y * 0.6f;
        if (inside) parked_ = true;
        if (parked_) return Hold();
        if (finalApproach_) {
            // Square to the spot: no more planning, roll straight in.
            const float speed = glm::distance(Position(), centre) < 8.0f ? kApproach : kApproach + 4.0f;
            return Toward(Pursue(path_, 4.0f), speed);
        }
        replanIn_ -= dt;
        if (path_.empty() || replanIn_ <= 0.0f) {
            // Either end of the spot may be the open one; take the shorter way in.
            std::vector<glm::vec2> best;
            float bestLen = 1e9f;
            for (float side : {1.0f, -1.0f}) {
                const glm::vec2 out = axis * side;
                const glm::vec2 far = centre + out * 13.0f;
                std::vector<glm::vec2> p = Plan(far);
                if (glm::distance(p.back(), far) > 1.5f) continue;
                const float len = PathLeft(p);
                if (len < bestLen) {
                    bestLen = len;
                    entry_ = out;
                    best = std::move(p);
                }
            }
            if (best.empty()) {
                entry_ = glm::normalize(Position() - centre);
                best = {Position(), centre + entry_ * 13.0f};
            }
            path_ = std::move(best);
            replanIn_ = 1.5f;
        }
        const glm::vec2 far = centre + entry_ * 13.0f;
        if (glm::distance(Position(), far) < 3.5f) {
            finalApproach_ = true;
            path_ = {Position(), centre + entry_ * 7.0f, centre - entry_ * 2.0f};
            return Toward(Pursue(path_, 4.0f), kApproach + 4.0f);
        }
        const float left = PathLeft(path_);
        const float speed = std::min({kCruise, kApproach + 4.0f + left * 1.2f, CornerLimit(path_)});
        return Toward(Pursue(path_, Lookahead()), speed);
    }

    // Follow a few car lengths behind the target, matching its pace.
    DriverInput Chase(GameObject& target, float dt) {
        const glm::vec2 pos = Flat(target.transform()->position());
        if (lastTarget_) targetVelocity_ = (pos - *lastTarget_) / std::max(dt, 1e-4f);
        lastTarget_ = pos;
        glm::vec2 heading = glm::length(targetVelocity_) > 0.5f ? glm::normalize(targetVelocity_)
                                                                : Flat(target.transform()->forward());
        const glm::vec2 follow = pos - heading * 5.0f;
        replanIn_ -= dt;
        if (path_.empty() || replanIn_ <= 0.0f) {
            path_ = Plan(follow);
            replanIn_ = 0.5f;
        }
        const float dist = glm::distance(Position(), pos);
        const float targetKmh = glm::length(targetVelocity_) * 3.6f;
        float speed = targetKmh + 2.0f * (dist - 6.0f);
        speed = std::clamp(speed, 0.0f, std::min(kCruise + 10.0f, CornerLimit(path_)));
        if (dist < 4.5f) speed = 0.0f;
        return Toward(Pursue(path_, Lookahead()), speed);
    }

    // A car that pushes and does not move is stuck against something: back off, then plan again.
    DriverInput Unstick(DriverInput in, float dt) {
        if (reversing_ > 0.0f) {
            reversing_ -= dt;
            DriverInput back;
            back.throttle = -0.7f;
            back.steer = -lastSteer_;
            if (reversing_ <= 0.0f) {
                path_.clear();
                finalApproach_ = false;
            }
            return back;
        }
        if (in.throttle > 0.3f && std::abs(car_.speed) < 1.5f) {
            stuckFor_ += dt;
        } else {
            stuckFor_ = 0.0f;
        }
        lastSteer_ = in.steer;
        if (stuckFor_ > 1.5f) {
            stuckFor_ = 0.0f;
            reversing_ = 1.6f;
        }
        return in;
    }

    Engine& engine_;
    GameObject& level_;
    VehicleController& car_;
    GameObject* goalObject_ = nullptr;
    std::vector<glm::vec2> path_;
    float replanIn_ = 0.0f;
    bool parked_ = false;
    bool finalApproach_ = false;
    glm::vec2 entry_{0.0f, 1.0f};  // from the spot toward the side the car comes in from
    std::optional<glm::vec2> lastTarget_;
    glm::vec2 targetVelocity_{0.0f};
    float stuckFor_ = 0.0f;
    float reversing_ = 0.0f;
    float lastSteer_ = 0.0f;
    bool turningBack_ = false;
};

// On foot: walk the nav-mesh path with the movement axes, which move the character in world
// directions, and stand still once inside the spot or beside the target.
class AutopilotDriver::Walker {
public:
    Walker(Engine& engine, GameObject& player) : engine_(engine), player_(player) {}

    void Drive(const Goal& goal, float dt) {
        glm::vec2 axes(0.0f);
        if (goal.object != goalObject_) {
            goalObject_ = goal.object;
            path_.clear();
            parked_ = false;
        }
        if (goal.kind != Goal::Kind::None && !parked_) {
            const glm::vec2 target = Flat(goal.object->transform()->position());
            replanIn_ -= dt;
            if (path_.empty() || replanIn_ <= 0.0f) {
                path_.clear();
                std::vector<glm::vec3> corners;
                INavigation* nav = engine_.GetService<INavigation>();
                if (nav && nav->HasNavMesh() &&
                    nav->CalculatePath(player_.transform()->position(), Up(target), corners))
                    for (const glm::vec3& c : corners) path_.push_back(Flat(c));
                path_.push_back(target);  // the spot itself lies off the mesh, between the cars
                replanIn_ = 1.0f;
            }
            const glm::vec2 here = Flat(player_.transform()->position());
            while (path_.size() > 1 && glm::distance(here, path_.front()) < 0.8f) path_.erase(path_.begin());
            const float close = goal.kind == Goal::Kind::Park ? 0.5f : 4.0f;
            if (glm::distance(here, target) < close) {
                parked_ = goal.kind == Goal::Kind::Park;
            } else {
                const glm::vec2 d = path_.front() - here;
                if (glm::length(d) > 1e-3f) axes = glm::normalize(d);
            }
        }
        if (auto* input = engine_.GetService<ScriptedInput>()) {
            input->SetAxis("Horizontal", axes.x);
            input->SetAxis("Vertical", axes.y);
        }
    }
    bool Parked() const { return parked_; }

private:
    Engine& engine_;
    GameObject& player_;
    GameObject* goalObject_ = nullptr;
    std::vector<glm::vec2> path_;
    float replanIn_ = 0.0f;
    bool parked_ = false;
};

AutopilotDriver::AutopilotDriver(Engine& engine, GameObject& level, GameObject& player) {
    if (auto* car = player.GetComponent<VehicleController>())
        pilot_ = std::make_unique<Pilot>(engine, level, *car);
    else
        walker_ = std::make_unique<Walker>(engine, player);
}

AutopilotDriver::~AutopilotDriver() = default;

void AutopilotDriver::Drive(const Goal& goal, float dt) {
    if (pilot_) pilot_->Drive(goal, dt);
    if (walker_) walker_->Drive(goal, dt);
}

bool AutopilotDriver::Parked() const {
    return pilot_ ? pilot_->Parked() : walker_->Parked();
}

AutopilotDriver::Goal AutopilotDriver::CurrentGoal() {
    // The same target the HUD points the player to.
    const LevelHud::Target target = LevelHud::CurrentTarget();
    if (!target.object) return {};
    return {target.chase ? Goal::Kind::Chase : Goal::Kind::Park, target.object};
}
