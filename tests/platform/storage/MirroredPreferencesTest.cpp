// The mirrored store copies its folder out after each frame that changed an entry, only then,
// and only once the store itself has committed.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "platform/storage/MirroredPreferences.h"
#include "platform/storage/SqlitePreferences.h"

namespace fs = std::filesystem;

namespace {

// Counts the copies a mirrored store makes and notes which level number was on file at each one.
// Each test gets a fresh SQLite store in its own temporary folder, wrapped in the mirrored store.
// The callback opens a second connection, so seenLevel_ shows what had been committed by then, not
// what the writing store holds in memory.
class MirroredPreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "mirrored-prefs-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        prefs_ = std::make_unique<MirroredPreferences>(SqlitePreferences::OpenInDir(dir_.string()), [this] {
            // What the copy would see: the store's file as committed so far.
            auto reader = SqlitePreferences::Open((dir_ / SqlitePreferences::FileName).string());
            seenLevel_ = reader ? reader->GetInt("Level_Number") : -1;
            ++mirrors_;
        });
    }
    void TearDown() override {
        // Closes the store before its folder goes away.
        prefs_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    fs::path dir_;
    std::unique_ptr<MirroredPreferences> prefs_;
    int mirrors_ = 0;
    int seenLevel_ = 0;
};

TEST_F(MirroredPreferencesTest, OneCopyPerFrameThatChangedAnEntryAfterItsCommit) {
    prefs_->BeginFrame();
    prefs_->SetInt("Level_Number", 2);
    prefs_->SetInt("Cash", 500);
    prefs_->SetFloat("G_Music", 0.5f);
    EXPECT_EQ(mirrors_, 0) << "nothing is copied before the frame's commit";
    prefs_->EndFrame();
    EXPECT_EQ(mirrors_, 1);
    EXPECT_EQ(seenLevel_, 2) << "the copy starts after the frame's transaction is on the file";

    prefs_->BeginFrame();
    EXPECT_EQ(prefs_->GetInt("Cash"), 500);
    prefs_->EndFrame();
    EXPECT_EQ(mirrors_, 1) << "a frame that only read copies nothing";
}

TEST_F(MirroredPreferencesTest, RewritingTheSameValuesCopiesNothing) {
    prefs_->SetInt("Level_Number", 3);
    prefs_->SetFloat("G_Sound", 0.25f);
    // The writes above happened outside a frame and have been copied already, so counting starts
    // after them.
    const int before = mirrors_;
    prefs_->BeginFrame();
    prefs_->SetInt("Level_Number", 3);
    prefs_->SetFloat("G_Sound", 0.25f);
    prefs_->EndFrame();
    EXPECT_EQ(mirrors_, before);

    // A float that only changes sign is still a change.
    prefs_->BeginFrame();
    prefs_->SetFloat("G_Sound", 0.0f);
    prefs_->EndFrame();
    prefs_->BeginFrame();
    prefs_->SetFloat("G_Sound", -0.0f);
    prefs_->EndFrame();
    // One copy for 0.25 to 0.0 and one for 0.0 to -0.0. The two zeros compare equal as floats, so
    // a plain comparison would miss the second change.
    EXPECT_EQ(mirrors_, before + 2);
    EXPECT_TRUE(std::signbit(prefs_->GetFloat("G_Sound")));
}

TEST_F(MirroredPreferencesTest, AWriteOutsideAFrameIsCopiedAtOnce) {
    prefs_->SetInt("Level_Number", 7);
    EXPECT_EQ(mirrors_, 1);
    EXPECT_EQ(seenLevel_, 7);
    // The value is already stored, so the count stays at 1.
    prefs_->SetInt("Level_Number", 7);
    EXPECT_EQ(mirrors_, 1);
}
}  // namespace
