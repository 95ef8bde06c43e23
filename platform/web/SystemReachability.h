// Internet reachability from the machine's network interfaces, with an
// override so tests and the scenario runner can play offline or online.
#pragma once
#include <optional>

#include "core/IWebClient.h"

class SystemReachability : public IReachability {
public:
    // Reachable when some interface other than loopback is up and holds a
    // routable IPv4 or IPv6 address. Like the phone's own check this only
    // says a network is there, not that a given server answers.
    bool InternetReachable() override;
    // A set value is answered instead of looking at the interfaces; nullopt
    // goes back to the real answer.
    void SetOverride(std::optional<bool> reachable) { override_ = reachable; }
    std::optional<bool> Override() const { return override_; }

private:
    std::optional<bool> override_;
};
