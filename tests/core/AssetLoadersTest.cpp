// Clip and image loaders belong to their engine: a scene loads through its own engine's
// loaders and keeps its own clips, whichever engine is current.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/AudioSource.h"
#include "support/TestEngine.h"

namespace {

// A loader that names every clip after the engine it serves, counting its loads.
AudioClips::Loader NamingLoader(const std::string& owner, int& loads) {
    return [owner, &loads](const std::string& name, std::string&) {
        ++loads;
        auto clip = std::make_shared<AudioClip>();
        clip->name = owner + ":" + name;
        clip->samples.assign(64, 0.0f);
        return clip;
    };
}

constexpr const char* kScene = R"({"objects": [{"name": "Speaker", "components": [
    {"type": "AudioSource", "clip": "horn", "playOnAwake": false}]}]})";

TEST(AssetLoaders, EachEngineLoadsThroughItsOwnLoaderAndKeepsItsOwnClips) {
    int firstLoads = 0, secondLoads = 0;
    TestEngine first;
    AudioClips::SetLoader(first.engine(), NamingLoader("first", firstLoads));
    TestEngine second;  // the current engine from here on
    AudioClips::SetLoader(second.engine(), NamingLoader("second", secondLoads));

    first.Load(kScene);
    second.Load(kScene);
    auto* a = first.Get<AudioSource>("/Speaker");
    auto* b = second.Get<AudioSource>("/Speaker");
    ASSERT_TRUE(a && a->clip && b && b->clip);
    EXPECT_EQ(a->clip->name, "first:horn") << "the older engine's scene used its own loader";
    EXPECT_EQ(b->clip->name, "second:horn");

    // Kept per engine: loading again reuses each engine's own clip.
    first.Load(kScene);
    EXPECT_EQ(firstLoads, 1);
    EXPECT_EQ(secondLoads, 1);
    EXPECT_EQ(AudioClips::NameOf(&first.engine(), first.Get<AudioSource>("/Speaker")->clip), "horn");
    EXPECT_EQ(AudioClips::NameOf(&second.engine(), first.Get<AudioSource>("/Speaker")->clip), "first:horn")
        << "another engine does not know the clip by its load name";
}

}  // namespace
