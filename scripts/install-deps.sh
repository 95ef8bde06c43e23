#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
#   --web: also what the browser build and its test need (scripts/web.sh, web/).
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libsqlite3-dev nlohmann-json3-dev libglm-dev
  libgtest-dev libgmock-dev libbenchmark-dev libbullet-dev librecast-dev
  libcurl4-openssl-dev libsdl2-dev libstb-dev libcpp-httplib-dev libmimalloc-dev libcli11-dev
  libpng-dev libjpeg62-turbo-dev clang-14 libfuzzer-14-dev clang-format
  libepoxy-dev libegl-dev libegl-mesa0 libgl1-mesa-dri libimgui-dev fonts-dejavu-core xvfb xauth
  libtinygltf-dev
  python3)  # python3: tools/generate_scenes.py, which a test runs
if [ "${1:-}" = "--web" ]; then
  # dpkg-dev: apt-get source unpacks with it; chromium: the browser the test drives; node and
  # npm: emscripten, the page's server and the browser test. Node and npm count as there when
  # their commands are, whichever package brought them (Debian's npm would fight another node).
  packages+=(emscripten dpkg-dev chromium)
  command -v node >/dev/null || packages+=(nodejs)
  command -v npm >/dev/null || packages+=(npm)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then exit 0; fi
echo "installing: ${missing[*]}" >&2
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
