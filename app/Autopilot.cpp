// The autopilot: a headless player. It clicks the buttons the screens show,
// plans each drive on the level's nav mesh around the obstacles and forbidden
// zones it can see, steers the car through its driver input, and notes how
// every level ended.
#include "app/Autopilot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <optional>
#include <random>

#include "app/ScenarioRunner.h"
#include "core/Collider.h"
#include "core/Engine.h"
#include "core/GameObject.h"
#include "core/INavigation.h"
#include "core/Transform.h"
#include "core/UI.h"
#include "core/UISystem.h"
#include "level/TaskController.h"
#include "level/gameManager.h"
#include "platform/physics/VehicleController.h"
#include "progress/SaveKeys.h"

namespace {

constexpr const char* kGamePlay = "GamePlay";
constexpr int kLevels = 18;

// ---------------------------------------------------------------- geometry on the ground plane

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

// ---------------------------------------------------------------- the driver

// What the car is asked to reach this moment.
struct Goal {
    enum class Kind { None, Park, Chase } kind = Kind::None;
    GameObject* object = nullptr;  // the spot or the target
};

class Driver {
public:
    Driver(Engine& engine, GameObject& level, VehicleController& car)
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

    // The car stands in the spot it was sent to.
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

    DriverInput Toward(glm::vec2 aim, float targetSpeed) const {
        DriverInput in;
        in.steer = SteerToward(aim);
        // Slow for sharp turns the way a driver lifts off before a corner.
        const float sharp = std::abs(in.steer);
        targetSpeed = std::min(targetSpeed, kCruise * (1.0f - 0.6f * sharp));
        targetSpeed = std::max(targetSpeed, std::min(targetSpeed, 6.0f));
        const float err = targetSpeed - car_.speed;
        if (err > 0.0f) {
            in.throttle = std::clamp(err / 8.0f, 0.15f, 1.0f);
        } else if (err < -2.0f) {
            in.brake = std::clamp(-err / 10.0f, 0.1f, 1.0f);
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
        return Toward(Pursue(path_, 6.0f), std::min(kCruise, kApproach + 4.0f + left * 1.2f));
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
        speed = std::clamp(speed, 0.0f, kCruise + 10.0f);
        if (dist < 4.5f) speed = 0.0f;
        return Toward(Pursue(path_, 6.0f), speed);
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
};

// ---------------------------------------------------------------- the player

class Player {
public:
    Player(const AutopilotOptions& options, std::FILE* out)
        : options_(options), out_(out), rng_(options.seed) {}

    AutopilotReport Run() {
        ScenarioOptions so;
        so.dataDir = options_.dataDir;
        so.assetsDir = options_.assetsDir;
        so.settingOverrides = options_.settingOverrides;
        so.network = false;  // the bundled cross-promotion server is not running
        scenario_ = std::make_unique<Scenario>(so);
        if (!scenario_->StartError().empty()) {
            report_.error = scenario_->StartError();
            return report_;
        }
        Engine& engine = scenario_->engine();
        nextLevel_ = options_.firstLevel;
        const double limit =
            (options_.lastLevel - options_.firstLevel + 1) * (options_.levelSecondsLimit + 60.0);
        while (!done_ && report_.error.empty()) {
            if (scenario_->QuitRequested()) {
                report_.error = "the game quit";
                break;
            }
            scenario_->Frames(1);
            ++report_.frames;
            report_.gameSeconds += Scenario::kFrameTime;
            if (engine.ActiveScene() == kGamePlay)
                PlayLevel(engine);
            else
                GetIntoLevel(engine);
            if (report_.gameSeconds > limit && !done_)
                report_.error = "the run took too long (" + std::to_string(report_.gameSeconds) +
                                " s, limit " + std::to_string(limit) + ")";
        }
        return report_;
    }

private:
    // A person takes a moment over every button.
    float ThinkingTime() { return std::uniform_real_distribution<float>(0.3f, 0.8f)(rng_); }

    bool Wait(float dt) {
        if (waitLeft_ < 0.0f) waitLeft_ = ThinkingTime();
        waitLeft_ -= dt;
        if (waitLeft_ > 0.0f) return true;
        waitLeft_ = -1.0f;
        return false;
    }

    bool PressBound(const char* type, const char* op) { return PressBound(type, op, nullptr); }

    bool PressBound(const char* type, const char* op, const Json& arg) {
        const bool pressed = scenario_->Press(std::string(type) + "." + op, arg).empty();
        if (pressed && trace_) std::fprintf(stderr, "autopilot: pressed %s.%s\n", type, op);
        return pressed;
    }

    int ReadInt(const std::string& path, int fallback) {
        Scenario::Resolved r = scenario_->Resolve(path);
        return r.ok && r.value.is_number_integer() ? r.value.get<int>() : fallback;
    }

    // The vehicle that may enter the level: vehicle k drives levels 1 to 3 (k + 1).
    static int VehicleFor(int level) { return (level - 1) / 3; }

    // Outside the gameplay scene: press what the screens offer on the way to the next level,
    // after a moment's thought for each button, as a person would.
    void GetIntoLevel(Engine& engine) {
        driver_.reset();
        currentManager_ = nullptr;
        if (engine.ActiveScene() != lastMenuScene_) {
            lastMenuScene_ = engine.ActiveScene();
            idleSeconds_ = 0.0f;
        }
        if (Wait(engine.Clock().unscaledDeltaTime())) return;
        NoteSpending(engine);
        if (PressMenuButton(engine)) {
            idleSeconds_ = 0.0f;
            return;
        }
        idleSeconds_ += ThinkingTime();
        if (idleSeconds_ < 5.0f) return;
        // No button leads on from here: start the level the way level selection does.
        if (out_ && !saidDirect_)
            std::fprintf(out_, "autopilot: no button leads on from scene '%s'; starting level %d directly\n",
                         engine.ActiveScene().c_str(), nextLevel_);
        saidDirect_ = true;
        idleSeconds_ = 0.0f;
        engine.Prefs().SetInt(SaveKeys::LevelNumber, nextLevel_);
        engine.LoadScene(kGamePlay);
    }

    // A purchase shows as a drop of the saved cash after the buy button.
    void NoteSpending(Engine& engine) {
        if (!cashBeforeBuy_) return;
        const int now = engine.Prefs().GetInt(SaveKeys::Cash);
        if (now < *cashBeforeBuy_) {
            ++report_.vehiclesBought;
            report_.cashSpent += *cashBeforeBuy_ - now;
        }
        cashBeforeBuy_.reset();
    }

    bool PressMenuButton(Engine& engine) {
        if (PressBound("MainMenuController", "PolicyAccept")) return true;
        const int wanted = VehicleFor(nextLevel_);
        const int equipped = engine.Prefs().GetInt(SaveKeys::EquipedItem);
        const bool mayEnter = equipped >= wanted;
        // The vehicle store: browse to the car the next level needs, buy it, drive it.
        if (!scenario_->engine().GetService<UISystem>()->ButtonsBoundTo("StoreManager", "Next").empty() ||
            !scenario_->engine().GetService<UISystem>()->ButtonsBoundTo("StoreManager", "Previous").empty()) {
            if (PressBound("StoreManager", "OKButton")) return true;
            if (mayEnter) return PressBound("MainMenuController", "StoreToMain");
            const int shown = ReadInt("StoreManager.arrayIndex", wanted);
            if (shown < wanted) return PressBound("StoreManager", "Next");
            if (shown > wanted) return PressBound("StoreManager", "Previous");
            if (engine.Prefs().GetInt(SaveKeys::BuyItem(wanted)) != 1) {
                cashBeforeBuy_ = engine.Prefs().GetInt(SaveKeys::Cash);
                if (PressBound("StoreManager", "Buy")) return true;
                cashBeforeBuy_.reset();
                return PressBound("StoreManager", "Yes");
            }
            return PressBound("StoreManager", "Select");
        }
        // Level selection: the level's button, then play; the vehicle panel sends us to the garage.
        if (PressBound("levelManager1", "Cross")) {
            needGarage_ = true;
            return true;
        }
        if (!mayEnter && PressBound("MainMenuController", "LSToMain")) {
            needGarage_ = true;
            return true;
        }
        if (mayEnter && engine.Prefs().GetInt(SaveKeys::LevelNumber) != nextLevel_ &&
            PressBound("levelManager1", "levelSetting", nextLevel_))
            return true;
        if (mayEnter && engine.Prefs().GetInt(SaveKeys::LevelNumber) == nextLevel_ &&
            PressBound("levelManager1", "Next"))
            return true;
        if (mayEnter && PressBound("levelManager1", "ForwardBtn")) return true;
        if (PressBound("MainMenuController", "levelsToGamePlay")) return true;
        if ((needGarage_ || !mayEnter) && PressBound("MainMenuController", "MainToGarage")) {
            needGarage_ = false;
            return true;
        }
        return PressBound("MainMenuController", "mainToLevesNext");
    }

    void PlayLevel(Engine& engine) {
        gameManager* gm = gameManager::instance.Get();
        if (!gm) return;
        if (gm != currentManager_) {
            // Its first frame has not run yet: the level is not laid out.
            if (!gm->IsGameStart) return;
            StartLevel(engine, *gm);
        }
        const float dt = engine.Clock().deltaTime();
        levelSeconds_ += Scenario::kFrameTime;
        auto shown = [&](size_t i) {
            return i < gm->Dialogs.size() && gm->Dialogs[i] && gm->Dialogs[i]->activeInHierarchy();
        };
        if (!resultNoted_ && (shown(1) || shown(2))) NoteWin(engine, *gm);
        if (!resultNoted_ && gm->isGameOver) NoteLoss(*gm, LossReason(*gm));
        if (!resultNoted_ && levelSeconds_ > options_.levelSecondsLimit)
            NoteLoss(*gm,
                     "no result after " + std::to_string(static_cast<int>(levelSeconds_)) + " s of play");
        if (resultNoted_) {
            if (driver_ && car_) car_->input = DriverInput{0.0f, 0.0f, 1.0f, true, false};
            AfterResult(engine, *gm);
            return;
        }
        if (driver_ && car_) driver_->Drive(CurrentGoal(), dt);
        if (trace_ && report_.frames % 30 == 0 && car_) {
            const glm::vec3 p = car_->transform()->position();
            std::fprintf(stderr,
                         "t=%.1f car %.1f %.1f %.1f speed %.1f in thr %.2f st %.2f br %.2f goal %d dt %.3f\n",
                         levelSeconds_, p.x, p.y, p.z, car_->speed, car_->input.throttle, car_->input.steer,
                         car_->input.brake, (int)CurrentGoal().kind, dt);
        }
    }

    void StartLevel(Engine& engine, gameManager& gm) {
        currentManager_ = &gm;
        resultNoted_ = false;
        levelSeconds_ = 0.0;
        level_ = gm.LevelNumber + 1;
        driver_.reset();
        car_ = nullptr;
        GameObject* player = gm.SelectedPlayer.Get();
        GameObject* root = gm.LevelNumber >= 0 && gm.LevelNumber < static_cast<int>(gm.AllLevelsData.size())
                               ? gm.AllLevelsData[static_cast<size_t>(gm.LevelNumber)].Levels.Get()
                               : nullptr;
        if (player && root) car_ = player->GetComponent<VehicleController>();
        if (car_) driver_ = std::make_unique<Driver>(engine, *root, *car_);
    }

    Goal CurrentGoal() const {
        Goal goal;
        TaskController* tasks = TaskController::instance.Get();
        if (!tasks) return goal;
        for (Transform* child : tasks->transform()->children()) {
            GameObject* step = child->gameObject();
            if (!step->activeInHierarchy()) continue;
            for (Collider* c : step->GetComponentsInChildren<Collider>()) {
                GameObject* go = c->gameObject();
                if (go->tag() == "Park") return {Goal::Kind::Park, go};
                if (go->tag() == "Target") return {Goal::Kind::Chase, go};
            }
        }
        return goal;
    }

    std::string LossReason(const gameManager& gm) {
        const auto& data = gm.AllLevelsData[static_cast<size_t>(gm.LevelNumber)];
        if (data.IfLevelConsistTime && gm.gameTime <= 0.0f) return "the countdown ran out";
        Scenario::Resolved hits = scenario_->Resolve("gameManager.HitCount");
        if (hits.ok && hits.value.is_number() && hits.value.get<int>() >= 3)
            return "the car was hit three times";
        return "the car drove into a forbidden zone";
    }

    void NoteWin(Engine& engine, const gameManager& gm) {
        AutopilotLevel r;
        r.level = level_;
        r.won = true;
        r.timed = gm.AllLevelsData[static_cast<size_t>(gm.LevelNumber)].IfLevelConsistTime;
        r.timeLeft = gm.gameTime;
        r.tier = gm.GetCoinsTxt ? gm.GetCoinsTxt->text : "";
        r.cashAfter = engine.Prefs().GetInt(SaveKeys::Cash);
        r.gameSeconds = levelSeconds_;
        Finish(r);
    }

    void NoteLoss(const gameManager& gm, std::string reason) {
        AutopilotLevel r;
        r.level = level_;
        r.timed = gm.AllLevelsData[static_cast<size_t>(gm.LevelNumber)].IfLevelConsistTime;
        r.timeLeft = gm.gameTime;
        r.cashAfter = scenario_->engine().Prefs().GetInt(SaveKeys::Cash);
        r.reason = std::move(reason);
        r.gameSeconds = levelSeconds_;
        Finish(r);
    }

    void Finish(const AutopilotLevel& r) {
        resultNoted_ = true;
        report_.levels.push_back(r);
        if (out_) {
            if (r.won) {
                std::fprintf(out_, "level %2d  won   time left %s  reward %-3s  cash %d\n", r.level,
                             r.timed ? Seconds(r.timeLeft).c_str() : "  none", r.tier.c_str(), r.cashAfter);
            } else {
                std::fprintf(out_, "level %2d  lost  time left %s  reward -    cash %d  (%s)\n", r.level,
                             r.timed ? Seconds(r.timeLeft).c_str() : "  none", r.cashAfter, r.reason.c_str());
            }
            std::fflush(out_);
        }
        if (!r.won || r.level >= options_.lastLevel) done_ = true;
        nextLevel_ = r.level + 1;
    }

    static std::string Seconds(float s) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%5.1fs", std::max(0.0f, s));
        return buf;
    }

    // After a win: Next when the dialog offers it, the garage when the next car must be bought.
    void AfterResult(Engine& engine, gameManager& gm) {
        if (done_) return;
        if (Wait(engine.Clock().unscaledDeltaTime())) return;
        if (gm.NextLevelBtn && gm.NextLevelBtn->activeInHierarchy() && PressBound("gameManager", "Next"))
            return;
        if (gm.UnclockNextVehicle && gm.UnclockNextVehicle->activeInHierarchy() &&
            PressBound("gameManager", "GoingToGarag"))
            return;
    }

    AutopilotOptions options_;
    std::FILE* out_;
    std::mt19937 rng_;
    std::unique_ptr<Scenario> scenario_;
    AutopilotReport report_;
    bool done_ = false;
    int nextLevel_ = 1;
    int level_ = 0;
    float waitLeft_ = -1.0f;
    std::string lastMenuScene_;
    float idleSeconds_ = 0.0f;
    bool saidDirect_ = false;
    bool needGarage_ = false;
    std::optional<int> cashBeforeBuy_;
    // AUTOPILOT_TRACE in the environment: every press and, twice a second, the car's state.
    const bool trace_ = std::getenv("AUTOPILOT_TRACE") != nullptr;
    gameManager* currentManager_ = nullptr;
    bool resultNoted_ = false;
    double levelSeconds_ = 0.0;
    VehicleController* car_ = nullptr;
    std::unique_ptr<Driver> driver_;
};

}  // namespace

bool AutopilotReport::AllWon(int expected) const {
    if (!error.empty() || static_cast<int>(levels.size()) != expected) return false;
    return std::all_of(levels.begin(), levels.end(), [](const AutopilotLevel& l) { return l.won; });
}

bool ParseLevelRange(const std::string& text, int& first, int& last) {
    int a = 0, b = 0;
    char dash = 0, extra = 0;
    const int n = std::sscanf(text.c_str(), "%d%c%d%c", &a, &dash, &b, &extra);
    if (n == 1) {
        b = a;
    } else if (!(n == 3 && dash == '-')) {
        return false;
    }
    if (a < 1 || b > kLevels || a > b) return false;
    first = a;
    last = b;
    return true;
}

AutopilotReport RunAutopilot(const AutopilotOptions& options, std::FILE* out) {
    Player player(options, out);
    return player.Run();
}

int RunAutopilotCommand(const AutopilotOptions& options, std::FILE* out, std::FILE* err) {
    const AutopilotReport report = RunAutopilot(options, out);
    const int expected = options.lastLevel - options.firstLevel + 1;
    if (report.AllWon(expected)) {
        std::fprintf(out, "autopilot: won %d of %d levels in %.0f s of game time\n", expected, expected,
                     report.gameSeconds);
        return 0;
    }
    int won = 0;
    for (const AutopilotLevel& l : report.levels) won += l.won ? 1 : 0;
    std::string why = report.error;
    if (why.empty() && !report.levels.empty() && !report.levels.back().won)
        why = "level " + std::to_string(report.levels.back().level) +
              " was lost: " + report.levels.back().reason;
    if (why.empty()) why = "the run ended early";
    std::fprintf(err, "autopilot: won %d of %d levels; %s\n", won, expected, why.c_str());
    return 1;
}
