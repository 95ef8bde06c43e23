# Fails when an #include crosses the layers the wrong way:
#   core/ includes only core/ (and the standard library, GLM, JSON);
#   platform/ includes core/ and platform/, never a game folder or app/;
#   a game folder includes core/, itself, the game folders below it (see game_ranks) and only
#   the platform headers listed in VISIBLE, and never a backend header;
#   app/ may include anything;
#   the headers that every component sees (declaration_headers) never bring the JSON library.
# Usage: cmake -DROOT=<source tree> -DVISIBLE=<platform/a.h,platform/b.h> -P CheckLayerIncludes.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
  message(FATAL_ERROR "CheckLayerIncludes: pass -DROOT=<source tree>")
endif()
string(REPLACE "," ";" visible_headers "${VISIBLE}")
# The game folders from the bottom up. A folder includes only folders on a lower rank;
# the folders of one rank ("components actors") do not include one another. The saved-entry
# keys sit lowest because every game folder reads or writes entries; the ads are asked for
# advertising by the level and the menus and answer through what the asker hands them; the
# menus start levels.
set(game_ranks "saved" "components actors" "ads" "level" "progress")
set(game_dirs)
set(rank 0)
foreach(folders IN LISTS game_ranks)
  string(REPLACE " " ";" folders "${folders}")
  foreach(folder IN LISTS folders)
    list(APPEND game_dirs ${folder})
    set(game_rank_${folder} ${rank})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()
# Headers of the third-party libraries that only platform/ and app/ may use.
set(backend_regex
    "^(bullet/|Bullet[A-Za-z]*/|LinearMath/|bt[A-Z][A-Za-z0-9]*\\.h|SDL|sqlite3|curl/|Recast|Detour|recastnavigation/|GL/|GLES|EGL/|KHR/|epoxy/|stb|png\\.h|pngconf|jpeglib|jerror|jconfig|httplib|imgui|ft2build|freetype|tiny_gltf)")

# The headers every component includes declare only: they name the JSON type through
# core/JsonFwd.h, and the library itself is paid for only by the units that register fields or
# load scene data (core/FieldCodec.h, core/Json.h).
set(declaration_headers core/Object.h core/Ref.h core/Routine.h core/Component.h core/GameObject.h
    core/TypeRegistry.h)
set(json_library_regex "^nlohmann/json\\.hpp$")

# The top folder of a path relative to ROOT.
function(folder_of rel out)
  string(REGEX MATCH "^[^/]+" top "${rel}")
  set(${out} "${top}" PARENT_SCOPE)
endfunction()

# The layer of a path relative to ROOT: core, platform, game, app or other.
function(layer_of rel out)
  string(REGEX MATCH "^[^/]+" top "${rel}")
  if(top STREQUAL "core" OR top STREQUAL "platform" OR top STREQUAL "app")
    set(${out} ${top} PARENT_SCOPE)
  elseif(top IN_LIST game_dirs)
    set(${out} game PARENT_SCOPE)
  else()
    set(${out} other PARENT_SCOPE)
  endif()
endfunction()

# Reads the includes of a file as "q:<path relative to ROOT>" and "a:<header>" entries.
function(includes_of rel out)
  file(STRINGS "${ROOT}/${rel}" lines REGEX "^[ \t]*#[ \t]*include")
  get_filename_component(dir "${rel}" DIRECTORY)
  set(result)
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(name "${CMAKE_MATCH_1}")
      # A quoted include is looked up beside the file first, then from the source root; a
      # path that starts with "." can only mean the file's own folder.
      if(dir AND (EXISTS "${ROOT}/${dir}/${name}" OR name MATCHES "^\\."))
        set(path "${dir}/${name}")
      else()
        set(path "${name}")
      endif()
      cmake_path(NORMAL_PATH path)
      list(APPEND result "q:${path}")
    elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
      list(APPEND result "a:${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The first header matching `regex` that a repository header pulls in, through any chain of
# quoted includes.
function(header_reached rel regex out)
  set(todo "${rel}")
  set(seen)
  set(found "")
  while(todo AND NOT found)
    list(POP_FRONT todo current)
    if(current IN_LIST seen OR NOT EXISTS "${ROOT}/${current}")
      continue()
    endif()
    list(APPEND seen "${current}")
    includes_of("${current}" incs)
    foreach(inc IN LISTS incs)
      string(SUBSTRING "${inc}" 2 -1 name)
      if(inc MATCHES "^a:" AND name MATCHES "${regex}")
        set(found "<${name}> (through ${current})")
        break()
      elseif(inc MATCHES "^q:")
        list(APPEND todo "${name}")
      endif()
    endforeach()
  endwhile()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(errors)
set(globs)
foreach(top core platform app ${game_dirs})
  list(APPEND globs "${ROOT}/${top}/*.h" "${ROOT}/${top}/*.cpp")
endforeach()
file(GLOB_RECURSE files RELATIVE "${ROOT}" ${globs})
list(SORT files)
foreach(rel IN LISTS files)
  layer_of("${rel}" layer)
  if(layer STREQUAL "app")
    continue()
  endif()
  includes_of("${rel}" incs)
  foreach(inc IN LISTS incs)
    string(SUBSTRING "${inc}" 2 -1 name)
    if(inc MATCHES "^a:")
      if(NOT layer STREQUAL "platform" AND name MATCHES "${backend_regex}")
        list(APPEND errors "${rel}: includes <${name}>: only platform/ and app/ use a backend library")
      endif()
      continue()
    endif()
    layer_of("${name}" target)
    if(layer STREQUAL "core" AND NOT target STREQUAL "core")
      list(APPEND errors "${rel}: includes \"${name}\": core/ includes nothing above it")
    elseif(layer STREQUAL "platform" AND (target STREQUAL "game" OR target STREQUAL "app"))
      list(APPEND errors "${rel}: includes \"${name}\": platform/ includes only core/ and platform/")
    elseif(layer STREQUAL "game" AND target STREQUAL "app")
      list(APPEND errors "${rel}: includes \"${name}\": game code never includes app/")
    elseif(layer STREQUAL "game" AND target STREQUAL "game")
      folder_of("${rel}" from)
      folder_of("${name}" to)
      if(NOT from STREQUAL to AND NOT game_rank_${to} LESS game_rank_${from})
        string(REPLACE ";" ", " order "${game_ranks}")
        list(APPEND errors "${rel}: includes \"${name}\": ${from}/ includes only the game folders below it (bottom up: ${order})")
      endif()
    elseif(layer STREQUAL "game" AND target STREQUAL "platform")
      if(NOT name IN_LIST visible_headers)
        list(APPEND errors "${rel}: includes \"${name}\": a backend header (game code includes only the platform headers in GAME_VISIBLE_PLATFORM_HEADERS and reaches services through their core/ interfaces)")
      endif()
    endif()
  endforeach()
endforeach()

# A platform header shown to game code must not bring a backend along with it.
foreach(header IN LISTS visible_headers)
  if(NOT EXISTS "${ROOT}/${header}")
    list(APPEND errors "${header}: listed as visible to game code but missing")
    continue()
  endif()
  header_reached("${header}" "${backend_regex}" reached)
  if(reached)
    list(APPEND errors "${header}: visible to game code but includes ${reached}")
  endif()
endforeach()

foreach(header IN LISTS declaration_headers)
  if(EXISTS "${ROOT}/${header}")
    header_reached("${header}" "${json_library_regex}" reached)
    if(reached)
      list(APPEND errors "${header}: seen by every component but includes ${reached}: name Json through core/JsonFwd.h")
    endif()
  endif()
endforeach()

if(errors)
  list(LENGTH errors count)
  string(REPLACE ";" "\n  " text "${errors}")
  message(FATAL_ERROR "${count} include(s) break the layer rules:\n  ${text}")
endif()
