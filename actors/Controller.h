// The on-foot character: walks on the input axes, jumps while "Jump" is held,
// falls with its own gravity, slides off slopes steeper than its controller
// allows, and starts a short heal effect when it brushes the "Step3" wall piece.
#pragma once
#include <glm/vec3.hpp>

#include "core/CharacterController.h"
#include "core/Component.h"
#include "core/TypeRegistry.h"

class Controller : public Behaviour {
public:
    float moveSpeed = 6.0f;
    float slideSpeed = 3.0f;
    TemplateRef healFX;
    Ref<CharacterController> con;
    glm::vec3 moveDirection{0.0f};
    float jumpSpeed = 8.0f;
    float gravity = 20.0f;
    bool isHealing = false;
    Ref<GameObject> fx;
    bool isOnSlope = false;
    glm::vec3 hitNormal{0.0f};
    glm::vec3 hitPoint{0.0f};

    static constexpr float kHealSeconds = 1.9f;

    void Start() override;
    void Update() override;
    void OnControllerColliderHit(const ControllerColliderHit& hit) override;
    void RemoveHealFX();

private:
    glm::vec3 SlideVector() const;
    void StartHealing();
    // Authoring faults are reported once each, so a broken scene does not flood the log.
    void ReportOnce(bool& reported, const char* what);
    bool reportedNoController_ = false;
    bool reportedNoHealFX_ = false;
    bool reportedNoFXPos_ = false;
};
