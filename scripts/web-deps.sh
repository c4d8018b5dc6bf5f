#!/usr/bin/env bash
# Builds the libraries the browser build links (SDL2, Bullet, SQLite) with emscripten from Debian's own
# source packages, into build/web-deps/prefix. Emscripten's ports download from the internet, so they are
# not used. A second run with everything built does nothing.
#
#   bash scripts/web-deps.sh        (as root it adds a deb-src entry and installs what is missing)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
deps="$root/build/web-deps"
prefix="$deps/prefix"
stamp="$prefix/.built-v3"
[ -f "$stamp" ] && exit 0

export NODE_PATH=/usr/share/nodejs
jobs="$(nproc)"
mkdir -p "$deps/src" "$prefix"

# Source packages come from the mirror the machine already uses: a deb-src twin of each deb entry.
have_src() { apt-get source --print-uris -qq libsdl2 >/dev/null 2>&1; }
if ! have_src; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "The browser build needs Debian's source packages. Add deb-src entries for your mirror and run" >&2
    echo "  sudo apt-get update" >&2
    exit 1
  fi
  list=/etc/apt/sources.list.d/kalo-deb-src
  : >"$list.sources"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ "$f" = "$list.sources" ] && continue
    grep -q '^Types:.*\bdeb\b' "$f" || continue
    sed -E 's/^Types:.*/Types: deb-src/' "$f" >>"$list.sources"
    printf '\n' >>"$list.sources"
  done
  [ -s "$list.sources" ] || rm -f "$list.sources"
  if [ -f /etc/apt/sources.list ]; then
    sed -n -E 's/^deb[[:space:]]+/deb-src /p' /etc/apt/sources.list >"$list.list"
    [ -s "$list.list" ] || rm -f "$list.list"
  fi
  apt-get update -qq
fi

cd "$deps/src"
fetch() {  # package, folder glob
  if ! ls -d $2 >/dev/null 2>&1; then
    apt-get source --download-only -qq "$1"
    dpkg-source --no-check -x "$(ls -t "$1"_*.dsc | head -n 1)" >/dev/null
  fi
  ls -d $2 | head -n 1
}
sdl_src="$deps/src/$(fetch libsdl2 'libsdl2-2*/')"
bullet_src="$deps/src/$(fetch bullet 'bullet-3*/')"
sqlite_src="$deps/src/$(fetch sqlite3 'sqlite3-3*/')"

# SDL2: video, events, audio, touch, game controllers and sensors through the browser. The game draws with
# WebGL alone, so SDL's software surfaces keep no blitters (SDL_LEAN_AND_MEAN) and its 2D renderer, haptics,
# power and locale parts are left out; built for size, as it does little work per frame.
if [ ! -f "$prefix/lib/libSDL2.a" ] || [ ! -f "$prefix/lib/.sdl-lean" ]; then
  rm -rf "$deps/sdl2-build"
  emcmake cmake -S "$sdl_src" -B "$deps/sdl2-build" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_C_FLAGS=-DSDL_LEAN_AND_MEAN=1 -DSDL_RENDER=OFF -DSDL_HAPTIC=OFF -DSDL_POWER=OFF -DSDL_LOCALE=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DSDL_STATIC=ON -DSDL_SHARED=OFF -DSDL_TEST=OFF \
    -DSDL_PTHREADS=OFF -DSDL_THREADS=OFF >/dev/null
  cmake --build "$deps/sdl2-build" -j "$jobs" >/dev/null
  rm -f "$prefix/lib/libSDL2.a"
  cmake --install "$deps/sdl2-build" >/dev/null
  touch "$prefix/lib/.sdl-lean"
fi

# Bullet: the three libraries the game uses, single precision like Debian's.
if [ ! -f "$prefix/lib/libBulletDynamics.a" ]; then
  rm -rf "$deps/bullet-build"
  emcmake cmake -S "$bullet_src" -B "$deps/bullet-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DUSE_DOUBLE_PRECISION=OFF \
    -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_BULLET2_DEMOS=OFF -DBUILD_EXTRAS=OFF \
    -DBUILD_UNIT_TESTS=OFF -DBUILD_PYBULLET=OFF -DINSTALL_LIBS=ON -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF \
    -DUSE_GRAPHICAL_BENCHMARK=OFF >/dev/null
  cmake --build "$deps/bullet-build" -j "$jobs" --target LinearMath BulletCollision BulletDynamics >/dev/null
  mkdir -p "$prefix/lib" "$prefix/include/bullet"
  cp "$deps/bullet-build/src/LinearMath/libLinearMath.a" "$deps/bullet-build/src/BulletCollision/libBulletCollision.a" \
    "$deps/bullet-build/src/BulletDynamics/libBulletDynamics.a" "$prefix/lib/"
  (cd "$bullet_src/src" && find . -name '*.h' -exec cp --parents {} "$prefix/include/bullet/" \;)
fi

# SQLite: the amalgamation made from the source tree, compiled as one file. One page holds the database
# alone, so it keeps the write-ahead log's index in its own memory (exclusive locking) instead of in shared
# memory, which the browser does not have. The save is one table read and written with plain statements
# (an upsert, a CHECK with IN, LIKE, the pragmas of sqlite_settings.cpp and the backup API), so the SQL the
# game never writes is left out; the parser and keyword table are made without it too (configure passes
# the SQLITE_OMIT flags in CFLAGS on to them). Built for size: the game reads and writes the save rarely.
sqlite_omit="-DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_OMIT_ALTERTABLE -DSQLITE_OMIT_ANALYZE \
  -DSQLITE_OMIT_AUTHORIZATION -DSQLITE_OMIT_AUTOMATIC_INDEX -DSQLITE_OMIT_BETWEEN_OPTIMIZATION \
  -DSQLITE_OMIT_COMPILEOPTION_DIAGS -DSQLITE_OMIT_COMPLETE -DSQLITE_OMIT_COMPOUND_SELECT -DSQLITE_OMIT_CTE \
  -DSQLITE_OMIT_DATETIME_FUNCS -DSQLITE_OMIT_DECLTYPE -DSQLITE_OMIT_DEPRECATED -DSQLITE_OMIT_DESERIALIZE \
  -DSQLITE_OMIT_EXPLAIN -DSQLITE_OMIT_FLAG_PRAGMAS -DSQLITE_OMIT_FOREIGN_KEY -DSQLITE_OMIT_GENERATED_COLUMNS \
  -DSQLITE_OMIT_GET_TABLE -DSQLITE_OMIT_INCRBLOB -DSQLITE_OMIT_INTROSPECTION_PRAGMAS -DSQLITE_OMIT_JSON \
  -DSQLITE_OMIT_LIKE_OPTIMIZATION -DSQLITE_OMIT_LOCALTIME -DSQLITE_OMIT_OR_OPTIMIZATION \
  -DSQLITE_OMIT_PROGRESS_CALLBACK -DSQLITE_OMIT_REINDEX -DSQLITE_OMIT_SCHEMA_PRAGMAS -DSQLITE_OMIT_SHARED_CACHE \
  -DSQLITE_OMIT_TCL_VARIABLE -DSQLITE_OMIT_TRACE -DSQLITE_OMIT_TRIGGER -DSQLITE_OMIT_UTF16 \
  -DSQLITE_OMIT_VIEW -DSQLITE_OMIT_VIRTUALTABLE -DSQLITE_OMIT_WINDOWFUNC -DSQLITE_OMIT_XFER_OPT -DSQLITE_UNTESTABLE"
if [ ! -f "$prefix/lib/libsqlite3.a" ] || [ ! -f "$prefix/lib/.sqlite-lean" ]; then
  rm -rf "$deps/sqlite-build"
  mkdir -p "$deps/sqlite-build"
  (cd "$deps/sqlite-build" && CFLAGS="-O2 $sqlite_omit" "$sqlite_src/configure" --disable-math --disable-json >/dev/null &&
    make sqlite3.c >/dev/null)
  # Without ALTER TABLE, IN_RENAME_OBJECT is 0 and the calls behind it name functions that are not built.
  # shellcheck disable=SC2086
  emcc -Os -Wno-undefined-internal -c "$deps/sqlite-build/sqlite3.c" -o "$deps/sqlite-build/sqlite3.o" \
    -DSQLITE_THREADSAFE=0 -DSQLITE_DEFAULT_MEMSTATUS=0 -DSQLITE_DEFAULT_LOCKING_MODE=1 $sqlite_omit
  rm -f "$prefix/lib/libsqlite3.a"
  emar rcs "$prefix/lib/libsqlite3.a" "$deps/sqlite-build/sqlite3.o"
  mkdir -p "$prefix/include"
  cp "$deps/sqlite-build/sqlite3.h" "$deps/sqlite-build/sqlite3ext.h" "$prefix/include/"
  touch "$prefix/lib/.sqlite-lean"
fi

touch "$stamp"
echo "Browser libraries ready in $prefix"
