// A UI panel that slides in from a screen edge each time it is enabled, easing by a
// fixed fraction of the remaining distance per frame.
#pragma once
#include <glm/vec2.hpp>

#include "core/Component.h"
#include "core/UI.h"

class UI_SlideIn : public Behaviour {
public:
    enum class SlideType { FromBottom = 0, FromTop = 1, FromLeft = 2, FromRight = 3 };

    SlideType slideType = SlideType::FromBottom;
    Ref<RectPlacement> rectObject;
    glm::vec2 anchoredPosition{0.0f};
    glm::vec2 startingPosition{0.0f};
    float smooth = 0.0f;
    glm::vec2 tempPosition{0.0f};

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OpenWindow();
    void CloseWindow();
};
