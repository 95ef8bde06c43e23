// The engine's services by interface type: preferences, input, web, physics... Set once at
// start-up by app/, looked up by anyone, released newest first when the engine goes.
#pragma once
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

class ServiceRegistry {
public:
    ServiceRegistry() = default;
    ServiceRegistry(const ServiceRegistry&) = delete;
    ServiceRegistry& operator=(const ServiceRegistry&) = delete;
    ~ServiceRegistry() { ReleaseAll(); }

    template <class S>
    void Set(std::shared_ptr<S> service) {
        services_[typeid(S)] = std::static_pointer_cast<void>(std::move(service));
        order_.push_back(typeid(S));
    }
    template <class S>
    S* Get() const {
        auto it = services_.find(typeid(S));
        return it == services_.end() ? nullptr : static_cast<S*>(it->second.get());
    }
    // Newest first: a service set up later may use one set up before it until it goes.
    void ReleaseAll() {
        for (auto it = order_.rbegin(); it != order_.rend(); ++it) services_.erase(*it);
        order_.clear();
    }

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
    std::vector<std::type_index> order_;
};
