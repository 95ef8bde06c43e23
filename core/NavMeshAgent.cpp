// NavMeshAgent: hands its requests to the navigation service, which keeps its
// state up to date.
#include "core/NavMeshAgent.h"

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/INavigation.h"
#include "core/Log.h"

// Passes an agent's requests to the engine's navigation service, which is looked up on each call
// and may be absent. Enabling registers the agent there; disabling takes it out and clears the
// state that the getters read. SetDestination and Warp return false when the agent cannot take the
// request, and share one flag that keeps the log to a single line.
GAME_REGISTER_COMPONENT(NavMeshAgent) {
    t.Field("speed", &NavMeshAgent::speed)
        .Field("acceleration", &NavMeshAgent::acceleration)
        .Field("angularSpeed", &NavMeshAgent::angularSpeed)
        .Field("stoppingDistance", &NavMeshAgent::stoppingDistance)
        .Field("radius", &NavMeshAgent::radius)
        .Field("height", &NavMeshAgent::height)
        .Field("updateRotation", &NavMeshAgent::updateRotation)
        .Field("isStopped", &NavMeshAgent::isStopped)
        .Property("destination", &NavMeshAgent::destination)
        .Property("hasPath", &NavMeshAgent::hasPath)
        .Property("pathPartial", &NavMeshAgent::pathPartial)
        .Property("remainingDistance", &NavMeshAgent::remainingDistance)
        .Property("velocity", &NavMeshAgent::velocity)
        .Property("isOnNavMesh", &NavMeshAgent::isOnNavMesh)
        .Op("ResetPath", &NavMeshAgent::ResetPath);
}

INavigation* NavMeshAgent::Navigation() const {
    return engine().GetService<INavigation>();
}

void NavMeshAgent::OnEnable() {
    if (auto* nav = Navigation()) nav->AddAgent(*this);
}

void NavMeshAgent::OnDisable() {
    if (auto* nav = Navigation()) nav->RemoveAgent(*this);
    // Clears onMesh as well, so SetDestination refuses until the service reports the agent on a
    // mesh again.
    state_ = State{};
}

// Movers ask for a destination every frame; one line per agent is enough to
// say why it stands still.
void NavMeshAgent::ReportNoMesh(const char* what) {
    if (reportedNoMesh_) return;
    reportedNoMesh_ = true;
    Log::Error(std::string("NavMeshAgent on '") + gameObject()->Path() + "': " + what);
}

bool NavMeshAgent::SetDestination(const glm::vec3& target) {
    auto* nav = Navigation();
    // Being on the mesh is required here but not in Warp, which can place an agent there.
    if (!nav || !isActiveAndEnabled() || !state_.onMesh) {
        ReportNoMesh("SetDestination needs an active agent placed on a nav mesh");
        return false;
    }
    // A request that passes the checks re-arms the report, so a later failure is logged again.
    reportedNoMesh_ = false;
    return nav->SetDestination(*this, target);
}

bool NavMeshAgent::Warp(const glm::vec3& position) {
    auto* nav = Navigation();
    if (!nav || !isActiveAndEnabled()) {
        ReportNoMesh("Warp needs an active agent and a navigation service");
        return false;
    }
    return nav->Warp(*this, position);
}

void NavMeshAgent::ResetPath() {
    // Without a service or while inactive this does nothing and logs nothing.
    if (auto* nav = Navigation(); nav && isActiveAndEnabled()) nav->ResetPath(*this);
}
