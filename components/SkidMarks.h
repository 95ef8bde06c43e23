// Dark tyre marks left on the road under wheels that slide: a fixed pool of flat strips laid
// end to end behind each sliding wheel, the oldest reused first, so a long drift costs no more.
#pragma once
#include <memory>
#include <vector>

#include "core/Component.h"
#include "core/Render.h"

class VehicleController;

class SkidMarks : public Behaviour {
public:
    int maxMarks = 160;        // strips in the pool, shared by all wheels
    float slipToMark = 0.35f;  // wheel slip from which a wheel marks the road
    float minSpacing = 0.35f;  // metres a wheel travels before the next strip
    float width = 0.22f;       // metres
    float lift = 0.015f;       // above the road, so the strips never flicker into it
    glm::vec4 color{0.1f, 0.1f, 0.105f, 1.0f};

    int MarksLaid() const { return laid_; }

    void Start() override;
    void OnDisable() override;
    void LateUpdate() override;

private:
    struct Track {
        bool marking = false;
        glm::vec3 last{0.0f};
    };
    GameObject* NextStrip();
    void Lay(const glm::vec3& from, const glm::vec3& to);

    Ref<VehicleController> car_;
    Ref<GameObject> root_;
    std::vector<Ref<GameObject>> strips_;
    std::vector<Track> tracks_;
    std::shared_ptr<Material> material_;
    int next_ = 0;
    int laid_ = 0;
};
