// Hands the saved-data folder to its mirror once per frame that changed an entry.
#include "platform/storage/MirroredPreferences.h"

#include <cmath>
#include <utility>

MirroredPreferences::MirroredPreferences(std::shared_ptr<IPreferences> store, std::function<void()> mirror)
    : store_(std::move(store)), mirror_(std::move(mirror)) {}

void MirroredPreferences::SetInt(std::string_view key, int32_t value) {
    const bool same = store_->HasKey(key) && store_->GetInt(key) == value;
    store_->SetInt(key, value);
    if (!same) Changed();
}

void MirroredPreferences::SetFloat(std::string_view key, float value) {
    const float old = store_->HasKey(key) ? store_->GetFloat(key) : NAN;
    store_->SetFloat(key, value);
    // Compared as the store keeps them: bit for bit, so -0 and NaN still count as changes.
    if (!(std::signbit(old) == std::signbit(value) && old == value)) Changed();
}

void MirroredPreferences::BeginFrame() {
    store_->BeginFrame();
    inFrame_ = true;
}

void MirroredPreferences::EndFrame() {
    store_->EndFrame();  // the frame's transaction is on the file before the copy starts
    inFrame_ = false;
    if (changed_) Mirror();
}

void MirroredPreferences::Changed() {
    changed_ = true;
    if (!inFrame_) Mirror();  // a write outside a frame commits at once, so it is copied at once
}

void MirroredPreferences::Mirror() {
    changed_ = false;
    ++mirrors_;
    mirror_();
}
