// Every setting of the game, one row each: the accessor on Settings, the name used in
// assets/settings.json and by --set, the type (Bool, Int, Number or Text), the default
// and one line of help for `game settings`. A new setting is one new row.
#pragma once

// clang-format off
#define GAME_SETTINGS(ROW) \
    ROW(MenuPrivacyPolicyURL,      "menu.privacyPolicyURL",      Text,   "https://missiondrive.example.org/privacy-policy.html", "Page the main menu's privacy-policy button opens") \
    ROW(PromoPort,                 "promo.port",                 Int,    47815,             "Loopback port of the bundled cross-promotion server (game promo-server); 0: no list") \
    ROW(PromoFetchURL,             "promo.fetchURL",             Text,   "",                "Address of the cross-promotion list; empty: the bundled server on promo.port") \
    ROW(PromoStoreHost,            "promo.storeHost",            Text,   "play.google.com", "Host of the store page a promoted app's icon opens") \
    ROW(AdsMinInterstitialSeconds, "ads.minInterstitialSeconds", Number, 0.0,               "Least real seconds between two interstitials on screen (0: no gap)") \
    ROW(AdsSandboxFill,            "ads.sandboxFill",            Bool,   true,              "Whether the sandbox ad network fills its ad requests") \
    ROW(AdsSandboxLatency,         "ads.sandboxLatency",         Number, 0.5,               "Seconds the sandbox ad network takes to load an ad") \
    ROW(RenderAntialias,           "render.antialias",           Bool,   true,              "Smoothed edges on the 3D view (one pass over the finished picture; its cost is in docs/benchmarks.md)") \
    ROW(RenderScale,               "render.scale",               Text,   "auto",            "Size of the 3D view against the window's, 0.25 to 1 (the UI stays sharp); auto: a window lowers it as far as 0.5 to hold 16 ms a frame; offscreen pictures stay at 1 unless a number is given") \
    ROW(RenderScreenWidth,         "render.screenWidth",         Int,    1280,              "Width in pixels a headless run lays out and draws its screens at (a window takes its own)") \
    ROW(RenderScreenHeight,        "render.screenHeight",        Int,    720,               "Height in pixels a headless run lays out and draws its screens at") \
    ROW(UiLanguage,                "ui.language",                Text,   "en",              "Language of the texts a player reads: a table of assets/text/ (en, de)")
// clang-format on
