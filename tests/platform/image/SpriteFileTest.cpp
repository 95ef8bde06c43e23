// Image files named in scene data load into sprites, from inside the assets folder only.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/Json.h"
#include "core/UI.h"
#include "support/TestEngine.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {
namespace fs = std::filesystem;

// Loads scenes that name image files through a running TestEngine and checks the resulting sprites
// or the error text. Before a test, the fixture writes a small valid PNG and a damaged one into a
// temporary folder, then starts the engine with that folder as its assets folder. Scene wraps one
// sprite path in a canvas with a single image. The budget test builds its own scenes, because it
// needs several sprites in one file.
class SpriteFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running side by side out of each other's folder.
        // Tests of one process share the name, so TearDown has to remove it.
        dir = fs::temp_directory_path() / ("sprite-files-" + std::to_string(::getpid()));
        fs::create_directories(dir / "sprites");
        std::vector<uint8_t> px(6 * 3 * 4, 200);
        ASSERT_TRUE(stbi_write_png((dir / "sprites/icon.png").c_str(), 6, 3, 4, px.data(), 6 * 4));
        // Begins like a PNG and then goes wrong, so the file is found but cannot be decoded. The
        // temporary stream closes at the end of the statement, before the engine starts.
        std::ofstream(dir / "sprites/broken.png", std::ios::binary) << "\x89PNG not really";
        EngineOptions o = TestEngine::MemoryOptions();
        o.assetsDir = dir.string();
        t = std::make_unique<TestEngine>(o);
    }
    void TearDown() override {
        t.reset();
        fs::remove_all(dir);
    }
    std::string Scene(const std::string& sprite) {
        // The path is pasted into the JSON unescaped, so it must hold no quote or backslash.
        return R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}],
                   "children": [{"name": "Icon", "components": [{"type": "Image", "sprite": ")" +
               sprite + R"("}]}]}]})";
    }
    fs::path dir;
    std::unique_ptr<TestEngine> t;
};

TEST_F(SpriteFileTest, APngInsideTheAssetsFolderBecomesASpriteOfItsSize) {
    t->Load(Scene("sprites/icon.png"));
    auto* image = t->Get<Image>("/Canvas/Icon");
    ASSERT_TRUE(image && image->sprite && image->sprite->texture);
    EXPECT_EQ(image->sprite->texture->width, 6);
    EXPECT_EQ(image->sprite->texture->height, 3);
    EXPECT_FLOAT_EQ(image->sprite->width, 6.0f);
}

TEST_F(SpriteFileTest, PathsOutOfTheFolderAndBrokenImagesAreLoadErrors) {
    struct Case {
        const char* sprite;
        const char* message;
    };
    for (Case c : {Case{"../outside.png", "an image file is a path inside the assets folder"},
                   Case{"/etc/passwd.png", "an image file is a path inside the assets folder"},
                   Case{"sprites/missing.png", "missing.png: no such file"},
                   Case{"sprites/broken.png", "broken.png"}}) {
        const std::string err = t->engine().LoadSceneFromText(Scene(c.sprite), "Menu");
        EXPECT_NE(err.find("Menu.json: at /objects/0/children/0/components/0/sprite"), std::string::npos)
            << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.sprite << ": " << err;
    }
}
// Generated and loaded sprites of one file share a budget of twice the largest sprite's
// pixels; a file used twice is counted once, and the one past the budget is the error.
TEST_F(SpriteFileTest, TheSpritesOfOneFileKeepToAPixelBudget) {
    // Each entry is JSON text: a file name brings its own quotes, a generated sprite is an object.
    auto scene = [](const std::vector<std::string>& sprites) {
        Json icons = Json::array();
        for (size_t i = 0; i < sprites.size(); ++i)
            icons.push_back({{"name", "Icon" + std::to_string(i)},
                             {"components", {{{"type", "Image"}, {"sprite", Json::parse(sprites[i])}}}}});
        return Json{
            {"objects", {{{"name", "Canvas"}, {"components", {{{"type", "Canvas"}}}}, {"children", icons}}}}}
            .dump();
    };
    const std::string large = R"({"color": [1, 0, 0, 1], "size": [4096, 4096]})";
    // 16777216 + 16773120 pixels leave 4096 of the 33554432 free. The 6 x 3 icon takes 18 of
    // those, so a 64 x 64 sprite, exactly 4096, goes over by 18.
    const std::string almost = R"({"color": [0, 1, 0, 1], "size": [4096, 4095]})";
    const std::string file = R"("sprites/icon.png")";
    EXPECT_EQ(t->engine().LoadSceneFromText(scene({large, almost, file, file}), "Fits"), "");

    const std::string err =
        t->engine().LoadSceneFromText(scene({large, almost, file, R"({"size": [64, 64]})"}), "Over");
    EXPECT_EQ(
        err,
        "Over.json: at /objects/0/children/3/components/0/sprite: the sprites of this file come to more than "
        "33554432 pixels; this one brings them to 33554450");
    // The refused scene leaves the earlier one active.
    EXPECT_EQ(t->engine().ActiveScene(), "Fits");
}
}  // namespace
