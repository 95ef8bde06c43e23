// Dear ImGui inspector on the SDL2 and OpenGL 3 backends that Debian's libimgui carries.
#include "platform/render/SceneInspector.h"

#include <imgui/backends/imgui_impl_opengl3.h>
#include <imgui/backends/imgui_impl_sdl.h>
#include <imgui/imgui.h>

#include <algorithm>
#include <cstring>

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/Transform.h"
#include "core/TypeRegistry.h"
#include "platform/render/GlRenderer.h"

// Runs an ImGui overlay that shows the scene tree and edits the selected object live. Open creates
// the ImGui context on first use, and started_ records that it exists, while open_ says whether
// the overlay is showing. HandleEvent feeds input to ImGui and Draw builds and renders one frame;
// both return before touching ImGui while closed, as there may be no context yet. DrawTree sets
// the selection that DrawFields then edits.
SceneInspector::SceneInspector(SDL_Window* window, void* glContext)
    : window_(window), glContext_(glContext) {}

SceneInspector::~SceneInspector() {
    // Without a first opening there is nothing to tear down. The backends go before the context,
    // since their shutdown still uses it.
    if (!started_) return;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
}

void SceneInspector::Open() {
    // Set up on first opening, so a player who never presses F1 never pays for it.
    if (!started_) {
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        // With no ini file ImGui neither loads nor saves window layout, so the FirstUseEver places
        // in Draw apply afresh on each run.
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::StyleColorsDark();
        ImGui_ImplSDL2_InitForOpenGL(window_, glContext_);
        ImGui_ImplOpenGL3_Init("#version 330 core");
        started_ = true;
    }
    open_ = true;
}

bool SceneInspector::HandleEvent(const SDL_Event& event) {
    // Key repeats are ignored, or holding F1 would flick the inspector open and shut.
    if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_F1 && !event.key.repeat) {
        if (open_) {
            open_ = false;
        } else {
            Open();
        }
        return true;
    }
    if (!open_) return false;
    ImGui_ImplSDL2_ProcessEvent(&event);
    const ImGuiIO& io = ImGui::GetIO();
    const bool mouse = event.type == SDL_MOUSEMOTION || event.type == SDL_MOUSEBUTTONDOWN ||
                       event.type == SDL_MOUSEBUTTONUP || event.type == SDL_MOUSEWHEEL;
    const bool keys = event.type == SDL_KEYDOWN || event.type == SDL_KEYUP || event.type == SDL_TEXTINPUT;
    // ImGui works out these flags in NewFrame, so they reflect the last frame drawn. Events that
    // are neither mouse nor keyboard, such as quitting, are passed on to the game.
    return (mouse && io.WantCaptureMouse) || (keys && io.WantCaptureKeyboard);
}

void SceneInspector::DrawTree(GameObject& go) {
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
    if (go.transform()->children().empty()) flags |= ImGuiTreeNodeFlags_Leaf;
    if (selected_.Get() == &go) flags |= ImGuiTreeNodeFlags_Selected;
    if (!go.activeInHierarchy()) ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(140, 140, 140, 255));
    // The object's address is the node's id, so siblings of the same name open separately. The
    // "%s" keeps a percent sign in a name from being read as a format.
    const bool expanded = ImGui::TreeNodeEx(static_cast<void*>(&go), flags, "%s", go.name.c_str());
    if (!go.activeInHierarchy()) ImGui::PopStyleColor();
    // A click on the arrow only folds the node and leaves the selection alone.
    if (ImGui::IsItemClicked() && !ImGui::IsItemToggledOpen()) selected_ = &go;
    // TreePop may only follow a node that reported itself open; popping after a collapsed one
    // would unbalance ImGui's stack.
    if (!expanded) return;
    for (Transform* child : go.transform()->children()) DrawTree(*child->gameObject());
    ImGui::TreePop();
}

namespace {
// One field as an editor fitting its value; edits go through the field's own setter,
// so they are checked as a scene file's value would be.
void DrawField(const FieldInfo& field, void* self) {
    Cursor c = field.cursor(self);
    const Json value = field.dump(self);
    const char* label = field.name.c_str();
    auto write = [&](const Json& v) {
        if (c.set) c.set(v);
    };
    // A field without a setter is still shown, but greyed out and closed to input.
    if (!c.set) ImGui::BeginDisabled();
    if (value.is_boolean()) {
        bool b = value.get<bool>();
        // The widgets return true only in a frame where the value changed, so the setter does not
        // run on every draw.
        if (ImGui::Checkbox(label, &b)) write(b);
    } else if (value.is_number_integer()) {
        // Integers are tried before general numbers, because is_number is true for them too and
        // would give them the float editor.
        int i = value.get<int>();
        if (ImGui::InputInt(label, &i)) write(i);
    } else if (value.is_number()) {
        float f = value.get<float>();
        if (ImGui::DragFloat(label, &f, 0.05f)) write(f);
    } else if (value.is_string()) {
        char buf[256];
        std::strncpy(buf, value.get<std::string>().c_str(), sizeof buf - 1);
        // strncpy adds no terminator when the text fills the space it was given.
        buf[sizeof buf - 1] = '\0';
        if (ImGui::InputText(label, buf, sizeof buf)) write(std::string(buf));
    } else if (value.is_array() && value.size() >= 2 && value.size() <= 4 &&
               std::all_of(value.begin(), value.end(), [](const Json& e) { return e.is_number(); })) {
        float v[4] = {};
        for (size_t i = 0; i < value.size(); ++i) v[i] = value[i].get<float>();
        if (ImGui::DragScalarN(label, ImGuiDataType_Float, v, static_cast<int>(value.size()), 0.05f)) {
            // Changing one component writes the whole array back: dragging y of [1, 2, 3] to 2.5
            // sends [1, 2.5, 3].
            Json out = Json::array();
            for (size_t i = 0; i < value.size(); ++i) out.push_back(v[i]);
            write(out);
        }
    } else {
        ImGui::Text("%s: %s", label, value.dump().substr(0, 120).c_str());
    }
    if (!c.set) ImGui::EndDisabled();
}
}  // namespace

void SceneInspector::DrawFields(GameObject& go) {
    bool active = go.activeSelf();
    if (ImGui::Checkbox("active", &active)) go.SetActive(active);
    glm::vec3 p = go.transform()->localPosition();
    if (ImGui::DragFloat3("localPosition", &p.x, 0.05f)) go.transform()->SetLocalPosition(p);
    for (auto& owned : go.components()) {
        Component* comp = owned.get();
        if (!comp->IsAlive() || !comp->Type()) continue;
        // The component's address scopes the widget ids, so fields of the same name on two
        // components do not share state.
        ImGui::PushID(comp);
        if (ImGui::CollapsingHeader(comp->Type()->name.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
            for (const FieldInfo* f : comp->Type()->AllFields())
                if (!f->isStatic) DrawField(*f, comp);
        }
        ImGui::PopID();
    }
}

void SceneInspector::Draw(Engine& engine, const RenderStats& stats, double frameMs, double stepMs) {
    if (!open_) return;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(340, 520), ImGuiCond_FirstUseEver);
    ImGui::Begin("Scene");
    ImGui::Text("%s: %zu objects", engine.ActiveScene().c_str(), engine.ObjectCount());
    ImGui::Text("frame %.2f ms, game step %.2f ms", frameMs, stepMs);
    ImGui::Text("render: prepare %.2f ms, UI layout %.2f ms", stats.prepareMs, stats.uiLayoutMs);
    ImGui::Text("%d draw calls, %d state changes, %d triangles", stats.drawCalls, stats.stateChanges,
                stats.triangles);
    ImGui::Separator();
    for (GameObject* root : engine.Roots()) DrawTree(*root);
    ImGui::End();
    // Read after the tree is drawn, so an object clicked in this frame shows its fields at once.
    if (GameObject* go = selected_.Get()) {
        ImGui::SetNextWindowPos(ImVec2(360, 10), ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowSize(ImVec2(380, 520), ImGuiCond_FirstUseEver);
        ImGui::Begin("Object");
        ImGui::Text("%s", go->name.c_str());
        DrawFields(*go);
        ImGui::End();
    }
    // Render closes the frame and fills the draw data, so it must come before GetDrawData.
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}
