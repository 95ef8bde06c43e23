// Base of everything that lives in a scene: it owns the liveness handle that
// every Ref shares, so a Ref can tell a destroyed target from a live one.
#pragma once
#include <memory>

class Object;

struct ObjectHandle {
    Object* target = nullptr;
};

class Object {
public:
    Object() : handle_(std::make_shared<ObjectHandle>(ObjectHandle{this})) {}
    virtual ~Object() { handle_->target = nullptr; }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // False from the moment the object is destroyed, even though its memory
    // lives on until the end of the frame.
    bool IsAlive() const { return handle_->target != nullptr; }
    const std::shared_ptr<ObjectHandle>& Handle() const { return handle_; }

protected:
    void MarkDestroyed() { handle_->target = nullptr; }

private:
    std::shared_ptr<ObjectHandle> handle_;
};
