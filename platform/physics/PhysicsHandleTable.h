// The world's records by the handles their components hold. A handle names a slot and
// the slot's generation when it was handed out; removing a record moves the slot's
// generation on, so a handle kept past its record's removal is refused even after the
// slot holds a newer record.
#pragma once
#include <cstdint>
#include <vector>

#include "core/IPhysicsWorld.h"

template <class Record>
class PhysicsHandleTable {
public:
    PhysicsHandle Add(Record* record) {
        uint32_t slot = 0;
        if (free_.empty()) {
            slots_.push_back({record, 1});
            slot = static_cast<uint32_t>(slots_.size());
        } else {
            slot = free_.back();
            free_.pop_back();
            slots_[slot - 1].record = record;
        }
        return PhysicsHandle(slot, slots_[slot - 1].generation);
    }
    // The record a handle names, or null for an empty, unknown or stale handle.
    Record* Get(PhysicsHandle h) const {
        if (!h || h.slot() > slots_.size()) return nullptr;
        const Slot& s = slots_[h.slot() - 1];
        return s.generation == h.generation() ? s.record : nullptr;
    }
    // A handle that once named a record that has since been removed.
    bool IsStale(PhysicsHandle h) const { return h && h.slot() <= slots_.size() && !Get(h); }
    void Remove(PhysicsHandle h) {
        if (!Get(h)) return;
        Slot& s = slots_[h.slot() - 1];
        s.record = nullptr;
        // Generation 0 is never handed out, so a wrapped counter cannot revive a handle of 0.
        if (++s.generation == 0) s.generation = 1;
        free_.push_back(h.slot());
    }

private:
    struct Slot {
        Record* record;
        uint32_t generation;
    };
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
};
