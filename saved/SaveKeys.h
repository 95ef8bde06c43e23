// Every key the game saves in the preferences store, in one place, so that no
// screen spells an entry its own way. The odd spellings are the saved names. The
// header sits below every game folder, so the level, the menus and the ads all read it.
#pragma once
#include <string>
#include <string_view>

struct SaveKeys {
    // Progress.
    static constexpr std::string_view LevelNumber = "Level_Number";
    static constexpr std::string_view LevelCompleted = "Level_Completed";
    static constexpr std::string_view SceneNumber = "SceneNumber";
    static constexpr std::string_view Cash = "Cash";

    // Equipment: "EquipedItem" is shared by the vehicle store and the jet selection,
    // "EquipeItem" (and its echo "CurrentItem") belongs to the character store.
    static constexpr std::string_view EquipedItem = "EquipedItem";
    static constexpr std::string_view EquipeItem = "EquipeItem";
    static constexpr std::string_view CurrentItem = "CurrentItem";

    // Settings and consent.
    static constexpr std::string_view Sound = "Sound";
    static constexpr std::string_view Privacy = "Privacy";
    static constexpr std::string_view ConsentSet = "ConsentSet";
    static constexpr std::string_view GSound = "G_Sound";  // float
    static constexpr std::string_view GMusic = "G_Music";  // float

    // "levels_<scene>_<index>": 1 once the level with that 0-based index is unlocked.
    static std::string LevelUnlock(int sceneNumber, int levelIndex) {
        return "levels_" + std::to_string(sceneNumber) + "_" + std::to_string(levelIndex);
    }
    // "stars_<scene>_<index>": the most stars (1 to 3) won on that level, absent before a win.
    static std::string LevelStars(int sceneNumber, int levelIndex) {
        return "stars_" + std::to_string(sceneNumber) + "_" + std::to_string(levelIndex);
    }
    // "BuyItem_<index>": 1 once the item is owned; one key per index for all three stores.
    static std::string BuyItem(int index) { return "BuyItem_" + std::to_string(index); }
};
