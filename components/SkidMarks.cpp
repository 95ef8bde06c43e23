// SkidMarks: the strips hang under one object of the scene, not the car, so they stay where
// they were laid; one shared material keeps them a single batch for the renderer.
#include "components/SkidMarks.h"

#include <algorithm>

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/GameObject.h"
#include "core/MathUtil.h"
#include "core/Transform.h"
#include "platform/physics/VehicleController.h"

void SkidMarks::Start() {
    car_ = GetComponent<VehicleController>();
    material_ = std::make_shared<Material>();
    material_->name = "SkidMark";
    material_->color = color;
    root_ = engine().CreateGameObject(gameObject()->name + "SkidMarks");
}

void SkidMarks::OnDisable() {
    // A hidden car lifts its wheels off the road: its next slide starts a fresh line.
    for (Track& t : tracks_) t.marking = false;
}

GameObject* SkidMarks::NextStrip() {
    if (!root_ || maxMarks <= 0) return nullptr;
    if (static_cast<int>(strips_.size()) < maxMarks) {
        GameObject* strip = engine().CreateGameObject("Mark", root_->transform());
        auto* renderer = strip->AddComponent<MeshRenderer>();
        renderer->mesh = PrimitiveMesh::Plane;
        renderer->sharedMaterial = material_;
        strips_.emplace_back(strip);
        return strip;
    }
    GameObject* strip = strips_[static_cast<size_t>(next_)].Get();
    next_ = (next_ + 1) % maxMarks;
    return strip;
}

void SkidMarks::Lay(const glm::vec3& from, const glm::vec3& to) {
    GameObject* strip = NextStrip();
    if (!strip) return;
    const glm::vec3 along = to - from;
    const float length = glm::length(glm::vec2(along.x, along.z));
    if (length < 1e-3f) return;
    Transform* t = strip->transform();
    t->SetPosition((from + to) * 0.5f);
    t->SetRotation(MathUtil::LookRotation(glm::vec3(along.x, 0.0f, along.z)));
    // The plane is 10 m square: scaled down to the strip's width and the distance covered.
    t->SetLocalScale({width / 10.0f, 1.0f, (length + width * 0.5f) / 10.0f});
    ++laid_;
}

void SkidMarks::LateUpdate() {
    VehicleController* car = car_.Get();
    if (!car) return;
    tracks_.resize(static_cast<size_t>(car->WheelCount()));
    for (int w = 0; w < car->WheelCount(); ++w) {
        Track& track = tracks_[static_cast<size_t>(w)];
        if (!car->WheelOnGround(w) || car->WheelSlip(w) < slipToMark) {
            track.marking = false;
            continue;
        }
        glm::vec3 contact = car->WheelPosition(w);
        contact.y += lift - car->wheelRadius;
        if (!track.marking) {
            track.marking = true;
            track.last = contact;
            continue;
        }
        if (glm::distance(track.last, contact) < minSpacing) continue;
        Lay(track.last, contact);
        track.last = contact;
    }
}

GAME_REGISTER_COMPONENT(SkidMarks) {
    t.Field("maxMarks", &SkidMarks::maxMarks)
        .Field("slipToMark", &SkidMarks::slipToMark)
        .Field("minSpacing", &SkidMarks::minSpacing)
        .Field("width", &SkidMarks::width)
        .Field("lift", &SkidMarks::lift)
        .Field("color", &SkidMarks::color);
}
