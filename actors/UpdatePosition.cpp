// The anchored follower.
#include "actors/UpdatePosition.h"

#include "core/Collider.h"
#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/IPhysicsWorld.h"
#include "core/Render.h"
#include "core/Transform.h"

// Copies the anchor's position every frame and, with IsYRotate set, turns the object once at each
// change of the model's visibility. IsOnce remembers which state was handled last, so the turn is
// not repeated every frame.
void UpdatePosition::Start() {
    // The follower sits inside its anchor; their colliders must not push each other apart.
    auto* physics = engine().GetService<IPhysicsWorld>();
    Collider* own = GetComponent<Collider>();
    Collider* anchor = Anchor ? Anchor->GetComponent<Collider>() : nullptr;
    if (physics && own && anchor) physics->IgnoreCollision(*own, *anchor);
}

void UpdatePosition::Update() {
    if (!Anchor) return;
    transform()->SetPosition(Anchor->position());
    if (!IsYRotate || !AnchorRotation) return;
    auto* model = gameObject()->GetComponentInChildren<SkinnedMeshRenderer>();
    if (!model) return;
    const float yaw = AnchorRotation->eulerAngles().y;
    // Rotate adds to the present rotation: with an anchor yaw of 30, showing the model turns the
    // object by 30 and hiding it by another 30. IsOnce is false by default, so a model visible
    // from the start counts as just shown.
    if (model->enabled() && !IsOnce) {
        transform()->Rotate(glm::vec3(0.0f, yaw, 0.0f));
        IsOnce = true;
    } else if (!model->enabled() && IsOnce) {
        transform()->Rotate(glm::vec3(0.0f, yaw, 0.0f));
        IsOnce = false;
    }
}

GAME_REGISTER_COMPONENT(UpdatePosition) {
    t.Field("pos", &UpdatePosition::pos)
        .Field("Anchor", &UpdatePosition::Anchor)
        .Field("AnchorRotation", &UpdatePosition::AnchorRotation)
        .Field("IsYRotate", &UpdatePosition::IsYRotate)
        .Field("IsOnce", &UpdatePosition::IsOnce);
}
