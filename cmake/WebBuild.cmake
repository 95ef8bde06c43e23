# The browser build (emcmake): the same game sources with the web backends in place of the
# desktop ones, linked into one game.js + game.wasm with the assets packaged beside them.
# The C libraries come from scripts/web-libs.sh (GAME_WEB_PREFIX).
set(GAME_WEB_PREFIX "" CACHE PATH "Install prefix of the WebAssembly builds of the linked C libraries")
if(NOT EXISTS "${GAME_WEB_PREFIX}/lib/libBulletDynamics.a")
  message(FATAL_ERROR "GAME_WEB_PREFIX (${GAME_WEB_PREFIX}) holds no WebAssembly libraries: run scripts/web-libs.sh")
endif()

# Header-only libraries come from the machine's own packages, each folder on its own so the
# host's C library headers never mix with emscripten's. Of Recast/Detour only the headers are
# used here, for the baked mesh's plain structs and constants: Detour itself runs in the browser
# as the npm package's WebAssembly module (platform/navigation/WebNavigation.js).
set(GAME_WEB_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${GAME_WEB_HOST_HEADERS})
foreach(header nlohmann glm stb tiny_gltf.h recastnavigation)
  if(NOT EXISTS /usr/include/${header})
    message(FATAL_ERROR "/usr/include/${header} is missing: run scripts/install-deps.sh")
  endif()
  file(CREATE_LINK /usr/include/${header} ${GAME_WEB_HOST_HEADERS}/${header} SYMBOLIC)
endforeach()

# Desktop-only backends and tools stay out: SDL, libcurl, EGL, the ImGui inspector, the
# cross-promotion server, the Recast/Detour backend (the browser's is WebNavigation), and the
# command-line runners.
set(GAME_WEB_EXCLUDED
  platform/audio/SdlAudioDevice.cpp
  platform/input/SdlInput.cpp
  platform/render/EglContext.cpp
  platform/render/OffscreenRenderer.cpp
  platform/render/SceneInspector.cpp
  platform/web/CurlWebClient.cpp
  platform/web/SystemReachability.cpp
  platform/system/DesktopAppServices.cpp)
set(GAME_WEB_SOURCES)
foreach(dir core platform saved components actors ads level progress)
  file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  list(APPEND GAME_WEB_SOURCES ${dir_sources})
endforeach()
list(FILTER GAME_WEB_SOURCES EXCLUDE REGEX "/platform/navigation/(Recast|NavMeshBakeDetour)")
foreach(src IN LISTS GAME_WEB_EXCLUDED)
  list(REMOVE_ITEM GAME_WEB_SOURCES ${CMAKE_SOURCE_DIR}/${src})
endforeach()
list(APPEND GAME_WEB_SOURCES
  ${CMAKE_SOURCE_DIR}/app/EngineSetup.cpp
  ${CMAKE_SOURCE_DIR}/app/VehicleHud.cpp
  ${CMAKE_SOURCE_DIR}/app/WindowInput.cpp
  ${CMAKE_SOURCE_DIR}/app/WebRunner.cpp
  # The autopilot plays in the page as it does headless on the desktop (?autopilot=1-3).
  ${CMAKE_SOURCE_DIR}/app/Autopilot.cpp
  ${CMAKE_SOURCE_DIR}/app/AutopilotDriver.cpp
  ${CMAKE_SOURCE_DIR}/app/ScenarioRunner.cpp
  ${CMAKE_SOURCE_DIR}/app/ScenarioFile.cpp)

add_executable(game ${GAME_WEB_SOURCES})
target_include_directories(game PRIVATE ${CMAKE_SOURCE_DIR})
target_include_directories(game SYSTEM PRIVATE
  ${CMAKE_SOURCE_DIR}/cmake/web/include
  ${GAME_WEB_HOST_HEADERS} ${GAME_WEB_HOST_HEADERS}/stb ${GAME_WEB_HOST_HEADERS}/recastnavigation
  ${GAME_WEB_PREFIX}/include ${GAME_WEB_PREFIX}/include/bullet)
target_compile_definitions(game PRIVATE GAME_SOURCE_DIR="/game" GAME_VERSION="${PROJECT_VERSION}")
# clang 14 names std::experimental coroutines deprecated (the shim in cmake/web/include maps
# them into std); the other two are clang-only notes on code the desktop's GCC builds clean.
target_compile_options(game PRIVATE -Wall -Wextra -Wno-unused-parameter -Wno-deprecated-experimental-coroutine
  -Wno-potentially-evaluated-expression -Wno-inconsistent-missing-override $<$<BOOL:${GAME_WERROR}>:-Werror>)
target_link_libraries(game PRIVATE
  ${GAME_WEB_PREFIX}/lib/libBulletDynamics.a ${GAME_WEB_PREFIX}/lib/libBulletCollision.a
  ${GAME_WEB_PREFIX}/lib/libLinearMath.a ${GAME_WEB_PREFIX}/lib/libsqlite3.a
  ${GAME_WEB_PREFIX}/lib/libpng16.a ${GAME_WEB_PREFIX}/lib/libjpeg.a ${GAME_WEB_PREFIX}/lib/libz.a
  -lidbfs.js)
# Detour's calls, and the loader that fetches its module before the game starts.
set(GAME_WEB_NAV_JS ${CMAKE_SOURCE_DIR}/platform/navigation/WebNavigation.js)
set(GAME_WEB_NAV_LOAD_JS ${CMAKE_SOURCE_DIR}/platform/navigation/WebNavigationLoad.js)
target_link_options(game PRIVATE "SHELL:--js-library ${GAME_WEB_NAV_JS}" "SHELL:--pre-js ${GAME_WEB_NAV_LOAD_JS}")
set_property(TARGET game APPEND PROPERTY LINK_DEPENDS ${GAME_WEB_NAV_JS} ${GAME_WEB_NAV_LOAD_JS})

# No threads: everything, the ad sandbox's worker part included, runs on the page's main
# thread, so the page needs no cross-origin isolation and runs on any phone's browser.
target_link_options(game PRIVATE
  -sMAX_WEBGL_VERSION=2 -sMIN_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=268435456
  -sFETCH=0 -sEXIT_RUNTIME=0 -sENVIRONMENT=web,worker
  -sEXPORTED_RUNTIME_METHODS=['FS','ccall']
  -sEXPORTED_FUNCTIONS=['_main','_malloc','_free']
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/game/assets"
  "SHELL:--preload-file /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf@/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
  --exclude-file "*.blend")
set_target_properties(game PROPERTIES SUFFIX ".js")
