// The preferences store: the game's saved ints and floats. Reads of absent
// keys give 0 / 0.0. Writes are seen by every later read at once; the engine
// brackets each frame so that all writes of a frame commit together.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct PrefEntry {
    enum class Type { Int, Float };
    std::string key;
    Type type = Type::Int;
    int32_t intValue = 0;
    float floatValue = 0.0f;
};

class IPreferences {
public:
    virtual ~IPreferences() = default;
    virtual int32_t GetInt(std::string_view key) = 0;
    virtual void SetInt(std::string_view key, int32_t value) = 0;
    virtual float GetFloat(std::string_view key) = 0;
    virtual void SetFloat(std::string_view key, float value) = 0;
    virtual bool HasKey(std::string_view key) = 0;

    // Frame bracketing: writes between BeginFrame and EndFrame are committed
    // in one transaction by EndFrame; writes outside a frame commit at once.
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;

    // Every entry, sorted by key (reports and debug dumps).
    virtual std::vector<PrefEntry> All() = 0;
};
