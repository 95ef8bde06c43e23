// Slide-in and slide-out of a panel; screen sizes come from the render settings.
#include "components/UI_SlideIn.h"

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/MathUtil.h"
#include "core/Render.h"

// Slides a panel by easing startingPosition, which is the panel's present position, towards
// anchoredPosition, the target. Awake must run first, since it takes both from the panel's layout;
// OnEnable then moves startingPosition one screen away and Update brings it back along the slide's
// axis.
void UI_SlideIn::Awake() {
    rectObject = GetComponent<RectPlacement>();
    if (rectObject) startingPosition = anchoredPosition = rectObject->anchoredPosition;
}

void UI_SlideIn::OnEnable() {
    OpenWindow();
}

void UI_SlideIn::OpenWindow() {
    const glm::vec2 screen = RenderSettings::Of(engine()).screenSize();
    switch (slideType) {
        case SlideType::FromBottom:
            // A panel resting at y 100 on a screen 1080 high starts at -980 and rises.
            startingPosition.y -= screen.y;
            break;
        case SlideType::FromTop:
            startingPosition.y += screen.y;
            break;
        case SlideType::FromLeft:
            startingPosition.x -= screen.x;
            break;
        case SlideType::FromRight:
            startingPosition.x += screen.x;
            break;
    }
    // Written at once, so the panel does not show in its resting place before the next Update.
    if (rectObject) rectObject->anchoredPosition = startingPosition;
}

void UI_SlideIn::CloseWindow() {
    // Only the target changes here, to 1350 on a screen 1080 high; for a vertical slide Update
    // then does the moving.
    anchoredPosition.y = static_cast<float>(RenderSettings::Of(engine()).screenSize().y) * 1.25f;
}

void UI_SlideIn::Update() {
    if (slideType == SlideType::FromLeft || slideType == SlideType::FromRight) {
        // The last result is the next start, so with smooth between 0 and 1 the steps shrink near
        // the target.
        startingPosition.x = MathUtil::SmoothStep(startingPosition.x, anchoredPosition.x, smooth);
    } else {
        startingPosition.y = MathUtil::SmoothStep(startingPosition.y, anchoredPosition.y, smooth);
    }
    if (rectObject) rectObject->anchoredPosition = startingPosition;
}

GAME_REGISTER_ENUM(UI_SlideIn::SlideType,
                   {{"FromBottom", 0}, {"FromTop", 1}, {"FromLeft", 2}, {"FromRight", 3}});
GAME_REGISTER_COMPONENT(UI_SlideIn) {
    t.Field("slideType", &UI_SlideIn::slideType)
        .Field("rectObject", &UI_SlideIn::rectObject)
        .Field("anchoredPosition", &UI_SlideIn::anchoredPosition)
        .Field("startingPosition", &UI_SlideIn::startingPosition)
        .Field("smooth", &UI_SlideIn::smooth)
        .Field("tempPosition", &UI_SlideIn::tempPosition)
        .Op("OpenWindow", &UI_SlideIn::OpenWindow)
        .Op("CloseWindow", &UI_SlideIn::CloseWindow);
}
