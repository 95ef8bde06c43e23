// Cross-promotion against the bundled promotion server on a loopback port: the list,
// the filter, the icon downloads, the placements, the offline waits, the back key.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "ads/IconAd.h"
#include "ads/ServerIconAD.h"
#include "ads/TSIconAds.h"
#include "app/PromoServer.h"
#include "core/IAppServices.h"
#include "core/IWebClient.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/UI.h"
#include "platform/web/SystemReachability.h"
#include "support/TestEngine.h"

namespace fs = std::filesystem;

namespace {
// A promotion folder of our own per test: a list and a few icons.
class PromoFolder {
public:
    // The icons a to d are copies of one shipped picture, so an entry naming any of them gets a
    // download that decodes. The names broken and huge exist to be refused, and a name with no
    // file at all, such as missing, gives the 404 case.
    explicit PromoFolder(const std::string& list) {
        // The process id keeps test processes running side by side apart, and the counter
        // separates folders made within one process, as when a test builds a new Promo on each
        // pass of a loop.
        dir_ = fs::temp_directory_path() /
               ("promo-test-" + std::to_string(::getpid()) + "-" + std::to_string(next_++));
        fs::create_directories(dir_ / "icons");
        std::ofstream(dir_ / "apps.json") << list;
        for (const char* name : {"a", "b", "c", "d"})
            fs::copy_file(Shipped("boats"), dir_ / "icons" / (std::string(name) + ".png"));
        std::ofstream(dir_ / "icons" / "broken.png") << "not an image at all";
        WriteHugePng(dir_ / "icons" / "huge.png");
    }
    ~PromoFolder() {
        std::error_code ec;
        // The overload taking an error code does not report a failed removal by throwing, which
        // matters here because an exception leaving a destructor ends the program.
        fs::remove_all(dir_, ec);
    }
    std::string path() const { return dir_.string(); }

private:
    static fs::path Shipped(const char* name) {
        return fs::path(GAME_SOURCE_DIR) / "assets" / "promo" / "icons" / (std::string(name) + ".png");
    }
    // A valid PNG header declaring 100,000 x 100,000 pixels with almost no data behind it.
    static void WriteHugePng(const fs::path& path) {
        std::string bytes = "\x89PNG\r\n\x1a\n";
        const unsigned char ihdr[] = {0, 0,    0,    13, 'I', 'H', 'D', 'R', 0,    1,    0x86, 0xA0, 0,
                                      1, 0x86, 0xA0, 8,  6,   0,   0,   0,   0x00, 0x00, 0x00, 0x00};
        // The length is passed explicitly because the array holds zero bytes, and appending it as
        // a C string would stop at the first one.
        bytes.append(reinterpret_cast<const char*>(ihdr), sizeof ihdr);
        std::ofstream(path, std::ios::binary) << bytes;
    }
    fs::path dir_;
    static inline int next_ = 0;
};

// Builds one list entry as JSON text. The address stays a placeholder because the list is written
// to disk before the server has a port. The arguments go in unescaped, so a quote or backslash in
// them would break the JSON.
std::string Entry(int id, const std::string& bundle, bool active, const std::string& icon) {
    return R"({"id": )" + std::to_string(id) + R"(, "bundle_id": ")" + bundle + R"(", "active": )" +
           (active ? "true" : "false") + R"(, "image_link": "{{SERVER}}/promo/icons/)" + icon + R"(.png"})";
}

// The more-games canvas as our scenes hold it: panel, button and four placements.
std::string PromoScene(const std::string& url) {
    std::string placements;
    // Placement i is named Icon followed by i and carries the same i as its indexOfAd, so
    // placement 1 shows the second surviving entry. The names must match the iconsPlacements paths
    // below, and the comma goes before each object except the first.
    for (int i = 0; i < 4; ++i) {
        placements +=
            std::string(i ? ", " : "") + R"({"name": "Icon)" + std::to_string(i) +
            R"(", "components": [{"type": "Image"}, {"type": "Button"}, {"type": "TSIconAds", "indexOfAd": )" +
            std::to_string(i) + "}]}";
    }
    // The panel starts inactive, so the TSIconAds under it do not run until something opens the
    // panel. The button is its sibling rather than its child, which lets one be visible while the
    // other is hidden.
    return R"({"objects": [{"name": "Promo", "components": [{"type": "Canvas"}, {"type": "ServerIconAD",
        "fetchURL": ")" +
           url + R"(", "AdsPanel": "/Promo/Panel", "moreGamesButton": "/Promo/More",
        "iconsPlacements": ["/Promo/Panel/Icon0", "/Promo/Panel/Icon1", "/Promo/Panel/Icon2", "/Promo/Panel/Icon3"]}],
      "children": [{"name": "More", "components": [{"type": "Button"}]},
                   {"name": "Panel", "active": false, "children": [)" +
           placements + "]}]}]}";
}

// One promotion test's world: a folder with the given list, a server over that folder, and an
// engine to load the canvas into. Construction only starts the server; the scene waits for Load,
// so a test can change settings or begin capturing the log first.
class Promo {
public:
    explicit Promo(const std::string& list, EngineOptions options = TestEngine::MemoryOptions())
        : folder_(list), server_(folder_.path()), t_(options) {
        setenv("no_proxy", "127.0.0.1", 1);  // a proxy from the environment would bypass the loopback server
        std::string error;
        // Port 0 leaves the choice of a free port to the system, so tests running in parallel do
        // not collide. The check is an EXPECT because the fatal ASSERT macros return from the
        // function, which a constructor does not allow.
        EXPECT_GT(server_.Start(0, error), 0) << error;
    }
    TestEngine& t() { return t_; }
    std::string ListUrl() const { return server_.BaseAddress() + "/promo/apps.json"; }
    void Load(const std::string& url = {}) { t_.Load(PromoScene(url.empty() ? ListUrl() : url)); }
    // Dereferences the shared instance, so it may be called only after Load has brought the
    // controller to life.
    ServerIconAD& server() { return *ServerIconAD::serverAdInstance.Get(); }
    // Frames (with short real pauses so transfers can finish) until the condition holds.
    bool RunUntil(const std::function<bool()>& done, int maxFrames = 1200) {
        // The condition is tested before each frame, so one that already holds costs no frame. The
        // default 1200 frames are 20 seconds of game time at 60 frames a second, but may pass in
        // little more than a second of real time.
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            t_.Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Gives the last frame's work a chance to count before the wait is declared a failure.
        return done();
    }
    bool AllSettled() {
        auto& s = server();
        // Before the list arrives fetchedAds can be empty, and the loop below would then take an
        // empty list for a finished one.
        if (!s.adsFetched) return false;
        // With failed downloads expected, an icon that is not ready no longer holds the result
        // back, and the arrival of the list alone is enough.
        for (auto& ad : s.fetchedAds)
            if (!ad.ready && !downloadsFailed_) return false;
        return true;
    }
    TSIconAds* Icon(int i) { return t_.Get<TSIconAds>("/Promo/Panel/Icon" + std::to_string(i)); }
    void ExpectFailedDownloads() { downloadsFailed_ = true; }

private:
    // Declaration order matters: the server is built from the folder's path, and destruction runs
    // backwards, so the engine goes first, then the server, and the files are removed last.
    PromoFolder folder_;
    PromoServer server_;
    TestEngine t_;
    bool downloadsFailed_ = false;
};

TEST(IconAdTest, WireFormatCutsAtEveryClosingBrace) {
    struct Case {
        const char* body;
        size_t pieces;
    };
    // A piece ends at a closing brace, so text without one yields no pieces, whether it is an
    // empty array or nothing at all. White space before the first object does not add a piece.
    for (Case c : {Case{"[]", 0}, Case{"", 0}, Case{R"([{"id": 1},{"id": 2}])", 2},
                   Case{R"([{"id": 1}, {"id": 2}])", 2}, Case{R"([ {"id": 1}])", 1}}) {
        EXPECT_EQ(CutPromotionList(c.body).size(), c.pieces) << c.body;
    }
    const auto pieces = CutPromotionList(R"([{"id": 1}, {"id": 2}])");
    EXPECT_EQ(pieces[0], R"({"id": 1})");
    EXPECT_EQ(pieces[1], R"( {"id": 2})");  // white space after a comma stays and parses
    EXPECT_TRUE(IconAd::CreateIconFromJSON(pieces[1]));
    // White space before a comma is outside the format: that piece is not an object.
    EXPECT_FALSE(IconAd::CreateIconFromJSON(CutPromotionList(R"([{"id": 1} ,{"id": 2}])")[1]));
}

TEST(IconAdTest, EntriesParseByExactNameAndRefuseWrongTypes) {
    // The list ends with a second key that differs only in its capital letter. If names were
    // matched without regard to case, its false would overwrite the true checked below.
    auto ad = IconAd::CreateIconFromJSON(
        R"({"id": 7, "bundle_id": "org.x", "active": true, "image_link": "http://h/i.png", "Active": false})");
    ASSERT_TRUE(ad);
    EXPECT_EQ(ad->id, 7);
    EXPECT_EQ(ad->bundle_id, "org.x");
    EXPECT_TRUE(ad->active);
    EXPECT_FALSE(ad->ready);
    struct Case {
        const char* piece;
        const char* reason;
    };
    // Each reason is looked for as a part of the message, so wording around it may change. The
    // number 1e400 is beyond the range of a double; the reported column is that of its last
    // character, the 12th of the text, and the minus sign moves it to 13.
    for (Case c :
         {Case{R"({"active": "yes"})", "\"active\" has the wrong type"},
          Case{R"({"id": 1.5})", "\"id\" has the wrong type"},
          Case{R"({"bundle_id": 3})", "\"bundle_id\" has the wrong type"},
          Case{R"([1])", "not a JSON object"}, Case{R"({"id": )", "not valid JSON"},
          Case{R"({"id": 1e400})", "at line 1, column 12: not valid JSON: number overflow parsing '1e400'"},
          Case{R"({"id": -1e400, "bundle_id": "x"})",
               "at line 1, column 13: not valid JSON: number overflow parsing '-1e400'"}}) {
        std::string error;
        EXPECT_FALSE(IconAd::CreateIconFromJSON(c.piece, &error)) << c.piece;
        // The error string is new for each case, so a message left by an earlier case cannot
        // satisfy this check.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.piece << ": " << error;
    }
}

TEST(IconAdTest, StoreAddressKeepsServedIdsInsideTheIdQuery) {
    EXPECT_EQ(IconAd::StoreAddress("store.test", "com.example.game"),
              "https://store.test/store/apps/details?id=com.example.game");
    // Unencoded, the ampersand would begin another query parameter and the hash would begin a
    // fragment, cutting the id short. Encoded as %26, %3D and %23 they remain part of the id's
    // value.
    EXPECT_EQ(IconAd::StoreAddress("store.test", "a&x=1#y"),
              "https://store.test/store/apps/details?id=a%26x%3D1%23y");
    // Slashes and the colon are encoded too, so a served id cannot add path segments or a second
    // address; dots pass unchanged.
    EXPECT_EQ(IconAd::StoreAddress("store.test", "x y/../http://evil"),
              "https://store.test/store/apps/details?id=x%20y%2F..%2Fhttp%3A%2F%2Fevil");
}

TEST(ServerIconADTest, FilteredListRevealsPlacementsAndIconsShowAndOpenTheStore) {
    // Entry 2 is inactive and entry 3 carries the game's own id, so both are filtered out. Entries
    // 1 and 4 remain at indexes 0 and 1, which is why placement 1 later opens the store page of
    // entry 4.
    Promo p("[" + Entry(1, "org.one", true, "a") + "," + Entry(2, "org.off", false, "b") + "," +
            Entry(3, "com.missiondrive.game", true, "c") + "," + Entry(4, "a&x=1#y", true, "d") + "]");
    Settings::Of(p.t().engine()).Set<SettingId::PromoStoreHost>("store.test");
    // Capturing has to begin before the load, since the lines checked below are written while the
    // list and the icons arrive.
    LogCapture log;
    p.Load();
    p.server().ShowAdsPanel();  // placements come to life when the panel first shows
    // Tapping before the icon shows does nothing.
    p.t().Get<Button>("/Promo/Panel/Icon0")->onClick.Invoke();
    ASSERT_TRUE(p.RunUntil([&] { return p.AllSettled() && p.Icon(0)->showingAd && p.Icon(1)->showingAd; }));
    auto& s = p.server();
    ASSERT_EQ(s.fetchedAds.size(), 2u);
    EXPECT_EQ(s.fetchedAds[0].bundle_id, "org.one");
    EXPECT_EQ(s.fetchedAds[1].bundle_id, "a&x=1#y");  // moved up past the two removed entries
    EXPECT_TRUE(p.t().Obj("/Promo/Panel/Icon1")->activeSelf());
    EXPECT_FALSE(p.t().Obj("/Promo/Panel/Icon2")->activeSelf());
    EXPECT_TRUE(log.Contains("fetched 1"));
    EXPECT_FALSE(log.Contains("fetched 2"));
    auto* image = p.t().Get<Image>("/Promo/Panel/Icon0");
    EXPECT_TRUE(image->enabled());
    ASSERT_TRUE(image->sprite);
    EXPECT_EQ(image->sprite->width, 96.0f);

    // This is a reference to the live event list, so the tap a few lines down appears in it
    // without asking again.
    auto& events = p.t().engine().App()->Events();
    EXPECT_TRUE(events.empty()) << "the early tap opened something";
    p.t().Get<Button>("/Promo/Panel/Icon1")->onClick.Invoke();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].detail, "https://store.test/store/apps/details?id=a%26x%3D1%23y");

    // The more-games panel opens because entries survived; cancelling brings the button back.
    s.MoreGamesClicked();
    EXPECT_TRUE(p.t().Obj("/Promo/Panel")->activeSelf());
    EXPECT_FALSE(p.t().Obj("/Promo/More")->activeSelf());
    s.CancelMoreGames();
    EXPECT_FALSE(p.t().Obj("/Promo/Panel")->activeSelf());
    EXPECT_TRUE(p.t().Obj("/Promo/More")->activeSelf());
}

// The panel closed again within a second of its first opening, or first opened while the game
// is paused: the icons still show whenever it opens once the list has arrived.
TEST(ServerIconADTest, IconsShowWheneverThePanelOpensAfterTheListArrived) {
    for (bool paused : {false, true}) {
        Promo p("[" + Entry(1, "org.one", true, "a") + "]");
        p.Load();
        ASSERT_TRUE(p.RunUntil([&] {
            return p.AllSettled() && p.server().fetchedAds.size() == 1 && p.server().fetchedAds[0].ready;
        }));
        // A time scale of zero stops game time while frames go on running, so a wait counted in
        // game time makes no progress during this first opening.
        if (paused) p.t().engine().Clock().SetTimeScale(0.0f);
        p.server().ShowAdsPanel();
        p.t().Frames(20);  // a third of a second
        p.server().HideAdsPanel();
        p.t().engine().Clock().SetTimeScale(1.0f);
        // Two seconds of game time pass with the panel closed, longer than the second a placement
        // might have been waiting when it was hidden. The reopened panel then gets a single frame,
        // so the icon must show at once and not after another wait.
        p.t().Frames(120);
        p.server().ShowAdsPanel();
        p.t().Frames(1);
        EXPECT_TRUE(p.Icon(0)->showingAd) << "paused: " << paused;
        EXPECT_TRUE(p.t().Get<Image>("/Promo/Panel/Icon0")->enabled()) << "paused: " << paused;
    }
}

TEST(ServerIconADTest, EmptyListClosesThePanelAndPlacementsPastTheListStopPolling) {
    Promo p("[]");
    p.Load();
    // The panel is opened directly, not through the controller, so there is something for the
    // arriving empty list to close.
    p.t().Obj("/Promo/Panel")->SetActive(true);
    ASSERT_TRUE(p.RunUntil([&] { return p.server().adsFetched; }));
    EXPECT_TRUE(p.server().fetchedAds.empty());
    EXPECT_FALSE(p.t().Obj("/Promo/Panel")->activeSelf());
    // With no entries the click must leave the panel closed and the button visible, or the player
    // would face an empty panel.
    p.server().MoreGamesClicked();
    EXPECT_FALSE(p.t().Obj("/Promo/Panel")->activeSelf());
    EXPECT_TRUE(p.t().Obj("/Promo/More")->activeSelf());
}

TEST(ServerIconADTest, PlacementPastTheFilteredListNeverShowsAndStopsPolling) {
    Promo p("[" + Entry(1, "org.one", true, "a") + "]");
    p.Load();
    p.server().ShowAdsPanel();
    ASSERT_TRUE(p.RunUntil([&] { return p.AllSettled() && p.Icon(0)->showingAd; }));
    // Placement 1 has no entry: revealed by hand, it polls once, learns the list and stops.
    p.t().Obj("/Promo/Panel/Icon1")->SetActive(true);
    p.t().Seconds(3.0);
    EXPECT_FALSE(p.Icon(1)->showingAd);
    EXPECT_FALSE(p.t().Get<Image>("/Promo/Panel/Icon1")->enabled());
    // The count covers the whole engine, so it also shows that the list fetch and the icon
    // downloads have left no routine running.
    EXPECT_EQ(p.t().engine().RoutineCount(), 0u);
}

TEST(ServerIconADTest, BrokenPiecesAndBadIconsLeaveTheRestWorking) {
    // The malformed piece sits at index 1 of the served list and takes no place in fetchedAds. The
    // others close up: broken at 0, the good picture at 1, the missing file at 2 and the huge one
    // at 3.
    Promo p("[" + Entry(1, "org.one", true, "broken") + R"(,{"id": "two", "active": true},)" +
            Entry(3, "org.three", true, "a") + "," + Entry(4, "org.four", true, "missing") + "," +
            Entry(5, "org.five", true, "huge") + "]");
    p.ExpectFailedDownloads();
    LogCapture log;
    p.Load();
    p.server().ShowAdsPanel();
    // Waits on placement 1 because its entry is the only one whose picture can be shown.
    ASSERT_TRUE(p.RunUntil([&] { return p.server().adsFetched && p.Icon(1)->showingAd; }));
    p.t().Seconds(2.0);  // the failing downloads have their answers by now
    auto& ads = p.server().fetchedAds;
    ASSERT_EQ(ads.size(), 4u);  // the piece whose "id" is text is skipped, the others kept
    EXPECT_TRUE(log.Contains("promotion list entry 1 skipped: \"id\" has the wrong type"));
    EXPECT_FALSE(ads[0].ready);  // not an image
    EXPECT_TRUE(ads[1].ready);
    EXPECT_FALSE(ads[2].ready);  // 404
    EXPECT_FALSE(ads[3].ready);  // declares 100,000 x 100,000 pixels: refused before decoding
    EXPECT_TRUE(log.Contains("www.isNetworkError || www.isHttpError"));
    EXPECT_FALSE(p.Icon(0)->showingAd);
    EXPECT_FALSE(p.Icon(2)->showingAd);
}

TEST(ServerIconADTest, OfflineWaitsGrowToTenSecondsAndFailedAnswersBackOff) {
    EngineOptions o = TestEngine::MemoryOptions();
    o.networkReachable = false;
    Promo p("[" + Entry(1, "org.one", true, "a") + "]", o);
    p.Load();
    auto& s = p.server();
    // Waits 1, 2, ... 9 seconds: after 45 s of game time the tenth try has begun and waits 10.
    p.t().Seconds(44.9);
    // The waits 1 to 9 add up to 45 seconds, so at 44.9 the ninth is still running. At 45.1 the
    // tenth has begun, and at 55.1 an eleventh try has started with the wait still 10, which shows
    // the limit.
    EXPECT_EQ(s.waitTime, 9);
    p.t().Seconds(0.2);
    EXPECT_EQ(s.waitTime, 10);
    p.t().Seconds(10.0);
    EXPECT_EQ(s.waitTime, 10);
    EXPECT_FALSE(s.adsFetched);
    // Back online: the next try fetches.
    p.t().engine().GetService<SystemReachability>()->SetOverride(true);
    // About 9.9 seconds of the current wait, some 594 frames, remain when the network returns;
    // 2000 frames leave room for that and for the transfer.
    ASSERT_TRUE(p.RunUntil([&] { return s.adsFetched; }, 2000));
    EXPECT_EQ(s.fetchedAds.size(), 1u);
}

TEST(ServerIconADTest, ServerDownRetriesOnceAtOnceThenBacksOff) {
    // The argument is the number of failures in a row. The first is retried at once, then the
    // delay doubles: 1 second after the second failure, 2 after the third, 8 after the fifth. A
    // long run stays at 60 seconds.
    EXPECT_EQ(ServerIconAD::RetryDelay(1), 0.0);
    EXPECT_EQ(ServerIconAD::RetryDelay(2), 1.0);
    EXPECT_EQ(ServerIconAD::RetryDelay(3), 2.0);
    EXPECT_EQ(ServerIconAD::RetryDelay(5), 8.0);
    EXPECT_EQ(ServerIconAD::RetryDelay(40), 60.0);
    Promo p("[]");
    LogCapture log;
    p.Load(p.ListUrl() + ".missing");  // 404 on every try
    // The back-off is measured on the engine's own clock, so the pauses pass as frames are run and
    // can be counted in frames below.
    p.server().SetRetryClock([&] { return p.t().engine().Clock().realtimeSinceStartup(); });
    // The result is not used because the streak is checked right after, which reports the number
    // actually reached.
    p.RunUntil([&] { return p.server().failureStreak() >= 3; }, 600);
    const int streak = p.server().failureStreak();
    EXPECT_GE(streak, 3);
    p.t().Frames(30);  // half a second: inside the 2 s pause, no new request
    EXPECT_EQ(p.server().failureStreak(), streak);
    int reports = 0;
    // The whole text must match, and each match adds one to the count.
    for (auto& line : log.Lines()) reports += line.text == "webRequest.isNetworkError";
    EXPECT_EQ(reports, 1) << "a run of failures is reported once";
}

TEST(ServerIconADTest, ALongListIsCutToItsFirstEntriesAndIconsComeAFewAtATime) {
    std::string list = "[";
    // Each entry names the same picture but is a download of its own, so there are far more icons
    // to fetch than may be in flight together.
    for (int i = 0; i < 100; ++i)
        list += (i ? ", " : "") + Entry(i, "org.app" + std::to_string(i), true, "a");
    Promo p(list + "]");
    LogCapture log;
    p.Load();
    IWebClient* web = p.t().engine().Web();
    ASSERT_NE(web, nullptr);
    size_t mostInFlight = 0;
    ASSERT_TRUE(p.RunUntil(
        [&] {
            // The sample is taken between frames, each time the condition is tested. It counts all
            // of the client's transfers, the list request included.
            mostInFlight = std::max(mostInFlight, web->InFlight());
            return p.AllSettled();
        },
        4000));
    EXPECT_EQ(p.server().fetchedAds.size(), ServerIconAD::kMaxEntries);
    EXPECT_LE(mostInFlight, ServerIconAD::kParallelDownloads);
    // The numbers are spelled out: 100 served less the 64 kept leaves 36. A change to kMaxEntries
    // has to be carried into this text.
    EXPECT_TRUE(log.Contains("the list holds 100 entries; the 36 after the first 64 are ignored"));
}

TEST(ServerIconADTest, AnswersThatAreNotAListBackOffAndAnEmptyListSaysWhy) {
    struct Case {
        const char* name;
        std::string body;
        bool failure;
        const char* says;
    };
    // A failure is an answer that cannot be read as a list and is asked for again. The deep array
    // holds no closing brace, so it yields no pieces and counts as a list without entries; a fully
    // filtered list likewise counts as fetched. The page's line break serves the log check at the
    // end.
    const Case cases[] = {
        {"html page", "<html><body>Moved\r\nSet-Cookie: x</body></html>", true, "the answer is not a list"},
        {"empty", "", true, "the answer is empty, not a list"},
        {"deep array", std::string(2000, '[') + std::string(2000, ']'), false, "the list holds no entries"},
        {"all filtered", "[" + Entry(1, "org.one", false, "a") + "]", false,
         "all 1 entries of the list are inactive or this game's own"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Promo p(c.body);
        LogCapture log;
        p.Load();
        p.server().SetRetryClock([&] { return p.t().engine().Clock().realtimeSinceStartup(); });
        // Either outcome ends the wait. Two failures are enough because the retry after the first
        // comes without delay.
        ASSERT_TRUE(
            p.RunUntil([&] { return p.server().adsFetched || p.server().failureStreak() >= 2; }, 600));
        EXPECT_EQ(p.server().failureStreak() >= 2, c.failure);
        EXPECT_TRUE(log.Contains(c.says));
        for (const LogLine& l : log.Lines())
            EXPECT_EQ(l.text.find_first_of("\r\n"), std::string::npos)
                << "a server's line breaks reach the log";
    }
}

TEST(ServerIconADTest, BackKeySwitchesOncePerSecondAndNotInTheFirstSecond) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("promo-scenes-" + std::to_string(::getpid()));
    fs::create_directories(dir / "scenes");
    // The address is only there to fill the scene's field: the engine is told below that the
    // network is unreachable, so the controller keeps waiting instead of fetching.
    std::ofstream(dir / "scenes" / "First.json") << PromoScene("http://127.0.0.1:9/none");
    // The second scene has no controller of its own, so the press that leads back from it can only
    // be handled by the one kept alive from the first.
    std::ofstream(dir / "scenes" / "Second.json") << R"({"objects": [{"name": "Other"}]})";
    std::ofstream(dir / "build.json") << R"({"scenes": ["First", "Second"]})";
    EngineOptions o = TestEngine::MemoryOptions();
    o.assetsDir = dir.string();
    o.networkReachable = false;
    TestEngine t(o);
    ASSERT_EQ(t.engine().LoadSceneNow("First"), "");
    // The key is held for one frame and released for one, so the next call is a new press and not
    // a key still held down.
    auto press = [&] {
        t.input().SetKey(Key::Escape, true);
        t.Frames(1);
        t.input().SetKey(Key::Escape, false);
        t.Frames(1);
    };
    press();  // inside the first second of real time
    EXPECT_EQ(t.engine().ActiveScene(), "First");
    t.Seconds(1.0);
    press();
    EXPECT_EQ(t.engine().ActiveScene(), "Second");
    press();  // within a second of the last accepted press
    EXPECT_EQ(t.engine().ActiveScene(), "Second");
    t.Seconds(1.1);
    press();
    EXPECT_EQ(t.engine().ActiveScene(), "First");
    // The kept-alive controller came back with the first scene; its copy removed itself.
    EXPECT_EQ(t.engine().FindObjectsOfType<ServerIconAD>().size(), 1u);
    fs::remove_all(dir);
}
}  // namespace

namespace {
TEST(ServerIconADScenes, ShippedSplashBringsTheMoreGamesPanelWithTheBundledServersIcons) {
    setenv("no_proxy", "127.0.0.1", 1);
    PromoServer server(std::string(GAME_SOURCE_DIR) + "/assets/promo");
    std::string error;
    ASSERT_GT(server.Start(0, error), 0) << error;
    EngineOptions o = TestEngine::MemoryOptions();
    // The override names the port the server was given, so the server has to be running before the
    // options are filled in.
    o.settingOverrides = {"promo.fetchURL=" + server.BaseAddress() + "/promo/apps.json"};
    TestEngine t(o);
    t.prefs().SetInt("Privacy", 1);
    t.Start("Splash");
    ServerIconAD* promo = ServerIconAD::serverAdInstance.Get();
    ASSERT_NE(promo, nullptr);
    // The list and the icons come over loopback from another thread: wait on the wall clock, with
    // room for a machine loaded by parallel builds, rather than for a count of frames.
    const auto framesUntil = [&t](const auto& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            t.Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };
    ASSERT_TRUE(framesUntil([&] { return promo->adsFetched; }));
    // Six served, one inactive and one the game itself: four shown, in the server's order.
    ASSERT_EQ(promo->fetchedAds.size(), 4u);
    EXPECT_EQ(promo->fetchedAds[0].bundle_id, "org.example.paperboats");
    t.engine().LoadScene("MainMenu");
    // The scene change is requested, not carried out on the spot, so frames must run before the
    // instances are compared.
    t.Frames(2);
    // The raw pointer taken in the splash is used again below, which is valid only because that
    // same object outlives the scene change.
    EXPECT_EQ(ServerIconAD::serverAdInstance.Get(), promo)
        << "the splash's controller survives; the menu's copy left";
    EXPECT_EQ(t.engine().FindObjectsOfType<ServerIconAD>().size(), 1u);
    promo->MoreGamesClicked();
    EXPECT_TRUE(t.Obj("/ServerIconAD/MoreGamesPanel")->activeSelf());
    // The last placement has index 3 and needs the fourth surviving entry, so it can show only if
    // all four entries were kept and its own picture arrived.
    auto* icon = t.Get<TSIconAds>("/ServerIconAD/MoreGamesPanel/Icon3");
    EXPECT_TRUE(framesUntil([&] { return icon->showingAd; }));
}
}  // namespace
