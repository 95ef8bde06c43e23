#!/usr/bin/env bash
# Builds the C libraries the web build links, for WebAssembly, from Debian's own source packages,
# and caches each one outside the clone keyed by its package version, so only a new Debian
# version (or a wiped cache) costs a rebuild. Prints the cache's install prefix on stdout.
#
#   bash scripts/web-libs.sh            # builds what is missing, prints the prefix
#
# Of Bullet only LinearMath, BulletCollision and BulletDynamics are built; SQLite, libpng,
# libjpeg-turbo and zlib in full. Recast/Detour is not built here: the archive's recastnavigation
# source package cannot be fetched (its tarballs are missing from the mirror) and no npm package
# ships its sources, so the browser runs Detour as the npm package @recast-navigation/wasm (the
# library compiled to WebAssembly, pinned in package-lock.json), beside the game; see
# platform/navigation/WebNavigation.js.
#
# A stamp names the package version and the recipe below: change a recipe, bump `recipe`.
set -euo pipefail
cache="${MISSION_DRIVE_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/mission-drive-web}"
mkdir -p "$cache/src" "$cache/stamps" "$cache/build"
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
# Three at most: the machines that build this are shared.
jobs=$(nproc 2>/dev/null || echo 2)
if [ "$jobs" -gt 3 ]; then jobs=3; fi
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

# `apt-get source` needs a deb-src line for the archive the machine already uses.
ensure_deb_src() {
  if apt-cache showsrc zlib 2>/dev/null | grep -q '^Version:'; then return; fi
  echo "web-libs: adding a deb-src entry for bookworm main" >&2
  "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/mission-drive-src.sources >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  "${sudo_cmd[@]}" apt-get update -qq
}

version_of() { apt-cache showsrc "$1" | awk '/^Version:/{print $2; exit}'; }

# Unpacks the source of package $1 (once per version) and echoes its folder.
fetch_source() {
  local pkg=$1 ver dir
  ver=$(version_of "$pkg")
  dir="$cache/src/$pkg-${ver//:/_}"
  if [ ! -d "$dir/tree" ]; then
    rm -rf "$dir" && mkdir -p "$dir"
    if ! (cd "$dir" && apt-get source -qq --download-only "$pkg" &&
      dpkg-source -x --no-check ./*.dsc tree) >"$cache/$pkg.fetch.log" 2>&1; then
      cat "$cache/$pkg.fetch.log" >&2
      echo "web-libs: the source of $pkg $ver could not be fetched from the Debian archive" >&2
      rm -rf "$dir"
      exit 1
    fi
  fi
  echo "$dir/tree"
}

recipe=2
prefix="$cache/prefix"
mkdir -p "$prefix"

# Runs "build_$pkg SRC" unless the stamp for this version exists.
build_once() {
  local pkg=$1 ver stamp src
  ver=$(version_of "$pkg")
  stamp="$cache/stamps/$pkg-${ver//:/_}-r$recipe"
  if [ -f "$stamp" ]; then return; fi
  src=$(fetch_source "$pkg")
  echo "web-libs: building $pkg $ver" >&2
  local start=$SECONDS
  "build_$pkg" "$src" >"$cache/$pkg.log" 2>&1 || {
    echo "web-libs: $pkg failed; see $cache/$pkg.log" >&2
    tail -20 "$cache/$pkg.log" >&2
    exit 1
  }
  touch "$stamp"
  echo "web-libs: $pkg built in $((SECONDS - start)) s" >&2
}

# CMAKE_TARGETS (optional): build and install only these targets' libraries.
cmake_build() {
  local src=$1 name=$2
  shift 2
  local b="$cache/build/$name"
  rm -rf "$b"
  emcmake cmake -S "$src" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_POLICY_DEFAULT_CMP0077=NEW -DBUILD_SHARED_LIBS=OFF -DCMAKE_FIND_ROOT_PATH="$prefix" "$@"
  if [ -n "${CMAKE_TARGETS:-}" ]; then
    # shellcheck disable=SC2086
    cmake --build "$b" -j "$jobs" --target $CMAKE_TARGETS
  else
    cmake --build "$b" -j "$jobs"
    cmake --install "$b"
  fi
}

build_zlib() {
  local b="$cache/build/zlib"
  rm -rf "$b" && cp -r "$1" "$b"
  (cd "$b" && CFLAGS="-O2" emconfigure ./configure --static --prefix="$prefix" && emmake make -j "$jobs" libz.a &&
    emmake make install-libLTLIBRARIES install-headers 2>/dev/null || {
      mkdir -p "$prefix/lib" "$prefix/include"
      cp libz.a "$prefix/lib/" && cp zlib.h zconf.h "$prefix/include/"
    })
}

build_libpng1.6() {
  cmake_build "$1" libpng -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" -DPNG_BUILD_ZLIB=ON \
    -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_EXECUTABLES=ON -DCMAKE_C_FLAGS="-I$prefix/include"
}

build_libjpeg-turbo() {
  cmake_build "$1" libjpeg-turbo -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
    -DWITH_JAVA=OFF -DCMAKE_INSTALL_LIBDIR="$prefix/lib" \
    -DHAVE_SIZE_T=TRUE -DSIZE_T=4 -DHAVE_UNSIGNED_LONG=TRUE -DUNSIGNED_LONG=4
}

build_sqlite3() {
  local b="$cache/build/sqlite3"
  rm -rf "$b" && mkdir -p "$b" "$prefix/lib" "$prefix/include"
  # The amalgamation is made from the package's sources by its own tool; the browser build
  # needs no extensions, threads or loadable modules. One page holds the database at a time,
  # so exclusive locking is the default: WAL then keeps its index in the heap instead of a
  # shared-memory file, which the browser's file system cannot map.
  (cd "$b" && "$1/configure" --disable-tcl --disable-threadsafe --disable-load-extension >/dev/null &&
    make sqlite3.c >/dev/null &&
    emcc -O2 -c sqlite3.c -o sqlite3.o -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION \
      -DSQLITE_DEFAULT_MEMSTATUS=0 -DSQLITE_DEFAULT_LOCKING_MODE=1 && emar rcs libsqlite3.a sqlite3.o &&
    cp libsqlite3.a "$prefix/lib/" && cp sqlite3.h "$prefix/include/")
}

build_bullet() {
  CMAKE_TARGETS="LinearMath BulletCollision BulletDynamics" \
    cmake_build "$1" bullet -DBUILD_BULLET2_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF \
    -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_PYBULLET=OFF -DBUILD_BULLET3=OFF \
    -DINSTALL_LIBS=ON -DUSE_GLUT=OFF -DUSE_GRAPHICAL_BENCHMARK=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF \
    -DBULLET2_MULTITHREADING=OFF -DUSE_DOUBLE_PRECISION=OFF
  # The three libraries and the headers they need, as an install of them would lay them out.
  local b="$cache/build/bullet"
  mkdir -p "$prefix/lib" "$prefix/include/bullet"
  find "$b" -name 'libLinearMath.a' -o -name 'libBulletCollision.a' -o -name 'libBulletDynamics.a' |
    xargs -I{} cp {} "$prefix/lib/"
  (cd "$1/src" && find LinearMath BulletCollision BulletDynamics btBulletCollisionCommon.h \
    btBulletDynamicsCommon.h -name '*.h' -exec cp --parents {} "$prefix/include/bullet/" \;)
}


ensure_deb_src
for pkg in zlib libpng1.6 libjpeg-turbo sqlite3 bullet; do
  build_once "$pkg"
done
echo "$prefix"
