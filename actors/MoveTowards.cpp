// The push toward the camera.
#include "actors/MoveTowards.h"

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/MathUtil.h"
#include "core/Render.h"
#include "core/Transform.h"

void MoveTowards::Start() {
    Rb = GetComponent<Rigidbody>();
}

void MoveTowards::Update() {
    Camera* camera = Camera::MainOf(engine());
    if (!Rb || !camera) return;
    forceDirection = camera->transform()->position() - transform()->position();
    // Once per rendered frame, sized by the physics step: a faster frame rate pushes harder.
    Rb->AddForce(MathUtil::Normalized(forceDirection) * force * engine().Clock().fixedDeltaTime(),
                 ForceMode::Impulse);
}

GAME_REGISTER_COMPONENT(MoveTowards) {
    t.Field("Rb", &MoveTowards::Rb)
        .Field("forceDirection", &MoveTowards::forceDirection)
        .Field("force", &MoveTowards::force);
}
