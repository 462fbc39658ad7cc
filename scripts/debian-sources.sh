# shellcheck shell=bash
# Sourced by the cross-build scripts (build-windows.sh, build-web.sh): the Debian source packages
# that the cross-built dependencies are made from, at the versions the Linux build uses, and the
# cache of prefixes they are built into, one a recipe. A script gives its recipe (the toolchain,
# and the CMake flags in common_flags, sdl2_flags, mixer_flags, gtest_flags and dconv_flags) and
# sets jobs; dependency_manifest, dependency_prefix and ensure_dependencies do the rest.

# The Debian packages whose sources the dependencies are built from, and those whose headers are
# copied (header-only libraries).
sources_of=(libsdl2-dev libsdl2-mixer-dev libgtest-dev libdouble-conversion-dev)
headers_from=(nlohmann-json3-dev libcli11-dev libstb-dev libtomlplusplus-dev)

# SDL2_mixer with the two formats the game's sounds come in, on every target: WAV (the desktop's)
# and Ogg Vorbis (the page's music) through the stb_vorbis its source holds, no library beside.
mixer_wav_and_vorbis=(-DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_CMD=OFF
  -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF
  -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_WAVPACK=OFF -DSDL2MIXER_WAVE=ON)

# "source-package version" of the candidate of a binary package, from the machine's package lists.
source_of() {
  apt-cache show --no-all-versions "$1" | awk -v bin="$1" '
    /^Version:/ { v = $2 }
    /^Source:/ { s = $2; if ($3 ~ /^\(/) { sv = $3; gsub(/[()]/, "", sv) } }
    END { if (s == "") s = bin; if (sv == "") sv = v; print s, sv }'
}

# fetch_sources WORK BINARY-PACKAGE...: unpacks the source package of each into WORK/src.
#
# A private apt: deb-src entries made from the machine's own sources (their URIs, suites and
# components), with lists and caches of its own under WORK. The machine's apt configuration is
# only read.
fetch_sources() {
  local work=$1
  shift
  mkdir -p "$work"/{lists/partial,apt/archives/partial,parts,src}
  {
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [[ -f $f ]] && sed -n 's/^[[:space:]]*deb[[:space:]]\+/deb-src /p' "$f"
    done
    for f in /etc/apt/sources.list.d/*.sources; do
      [[ -f $f ]] || continue
      awk '
        function flush() {
          if (types ~ /(^| )deb( |$)/ && enabled != "no" && uris != "") {
            n = split(uris, u, " "); m = split(suites, s, " ")
            for (i = 1; i <= n; i++) for (j = 1; j <= m; j++)
              print "deb-src" (key != "" ? " [signed-by=" key "]" : "") " " u[i] " " s[j] " " comps
          }
          types = uris = suites = comps = key = enabled = ""
        }
        /^[[:space:]]*$/ { flush(); next }
        /^#/ { next }
        { field = tolower($1); $1 = ""; sub(/^ /, "") }
        field == "types:" { types = $0 }
        field == "uris:" { uris = $0 }
        field == "suites:" { suites = $0 }
        field == "components:" { comps = $0 }
        field == "signed-by:" { key = $0 }
        field == "enabled:" { enabled = tolower($0) }
        END { flush() }' "$f"
    done
  } >"$work/sources.list"
  local apt=(-o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=$work/parts"
    -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/apt" -o "APT::Sandbox::User=$(id -un)"
    -o "Debug::NoLocking=1" -qq)
  echo "Fetching the dependencies' Debian sources"
  apt-get "${apt[@]}" update
  local p name version
  for p in "$@"; do
    read -r name version < <(source_of "$p")
    (cd "$work/src" && apt-get "${apt[@]}" source --only-source "$name=$version" >/dev/null)
  done
}

# source_dir WORK BINARY-PACKAGE: the unpacked source tree of that package's source.
source_dir() {
  local name version
  read -r name version < <(source_of "$2")
  find "$1/src" -mindepth 1 -maxdepth 1 -type d -name "$name-[0-9]*" | head -n 1
}

# build_source WORK BINARY-PACKAGE PLATFORM CMAKE [CMAKE-ARGS...]: configures the unpacked source
# of that package with CMAKE (cmake, or emcmake cmake) and CMAKE-ARGS, builds it with $jobs jobs
# and installs it; the end of its log when it fails.
build_source() {
  local work=$1 package=$2 platform=$3
  shift 3
  local dir log
  dir=$(source_dir "$work" "$package")
  log=$work/build-$package.log
  echo "Building $(basename "$dir") for $platform"
  "$@" -S "$dir" -B "$work/build-$package" >"$log" 2>&1 &&
    cmake --build "$work/build-$package" -j"$jobs" >>"$log" 2>&1 &&
    cmake --install "$work/build-$package" >>"$log" 2>&1 ||
    { tail -n 40 "$log" >&2; return 1; }
}

# build_zlib WORK PLATFORM PREFIX WRAPPER: zlib, static, with its own configure script and make
# run under WRAPPER (emconfigure, emmake); its CMake build makes a shared and a static library
# of one name, which a platform without shared libraries cannot tell apart.
build_zlib() {
  local work=$1 platform=$2 prefix=$3 wrapper=$4
  local dir log
  dir=$(source_dir "$work" zlib1g-dev)
  log=$work/build-zlib.log
  echo "Building $(basename "$dir") for $platform"
  (cd "$dir" && "${wrapper}configure" ./configure --static --prefix="$prefix" &&
    "${wrapper}make" make -j"$jobs" libz.a && "${wrapper}make" make install) >"$log" 2>&1 ||
    { tail -n 40 "$log" >&2; return 1; }
}

# copy_headers PREFIX: the header-only libraries, copied from Debian's headers with their CMake
# configurations: the cross compilers never see the machine's /usr/include.
copy_headers() {
  local prefix=$1
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -r /usr/include/nlohmann /usr/include/CLI /usr/include/stb /usr/include/toml++ \
    "$prefix/include/"
  cp -r /usr/share/cmake/nlohmann_json /usr/share/cmake/CLI11 "$prefix/share/cmake/"
  # Debian's toml++ configuration names its Linux shared library; the game uses the headers only.
  mkdir -p "$prefix/share/cmake/tomlplusplus"
  cat >"$prefix/share/cmake/tomlplusplus/tomlplusplusConfig.cmake" <<'CONFIG'
if(NOT TARGET tomlplusplus::tomlplusplus)
  add_library(tomlplusplus::tomlplusplus INTERFACE IMPORTED)
  get_filename_component(_toml_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
  set_target_properties(tomlplusplus::tomlplusplus PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_toml_prefix}/include")
endif()
CONFIG
}

# dependency_cache NAME [DIR]: the folder of the prefixes, made if missing: DIR when given, else
# /var/cache/NAME as root, else ~/.cache/NAME.
dependency_cache() {
  local dir=${2:-}
  if [[ -z $dir && $(id -u) -eq 0 ]]; then
    dir=/var/cache/$1
  elif [[ -z $dir ]]; then
    dir=${XDG_CACHE_HOME:-$HOME/.cache}/$1
  fi
  mkdir -p "$dir" && echo "$dir"
}

# dependency_manifest TOOLCHAIN-FILE TOOLCHAIN-PACKAGE...: what a prefix is made of: the sources'
# and the headers' versions, the toolchain's packages and file, and the recipe's flags. A change
# of any of them makes another prefix; a change of these scripts does not.
dependency_manifest() {
  local toolchain=$1 p
  shift
  for p in "${sources_of[@]}"; do echo "source $(source_of "$p")"; done
  for p in "${headers_from[@]}"; do echo "headers $p $(dpkg-query -W -f='${Version}' "$p")"; done
  echo "toolchain $(dpkg-query -W -f='${Version} ' "$@")"
  echo "recipe ${common_flags[*]} | ${sdl2_flags[*]} | ${mixer_flags[*]} | ${gtest_flags[*]} |" \
    "${dconv_flags[*]}"
  sha256sum <"$toolchain" | sed 's/^/toolchain-file /'
}

# dependency_prefix CACHE MANIFEST: the prefix of that manifest in CACHE, named by its hash, so
# that a second run (or another checkout) reuses it.
dependency_prefix() {
  echo "$1/$(sha256sum <<<"$2" | cut -c1-16)"
}

# forget_other_prefix BUILD-DIR PREFIX-VARIABLE PREFIX: a build folder configured against another
# prefix (the dependencies' recipe changed since) keeps that prefix's libraries in its cache, as
# every find_package result is kept; its cache goes, so that the next configure finds PREFIX's.
forget_other_prefix() {
  local cache_file=$1/CMakeCache.txt
  [[ -f $cache_file ]] || return 0
  local kept
  kept=$(sed -n "s/^$2:[A-Z]*=//p" "$cache_file")
  if [[ $kept != "$3" ]]; then
    echo "$1: configured against other dependencies ($kept); configuring it afresh"
    rm -f "$cache_file"
  fi
}

# ensure_dependencies PREFIX MANIFEST TOOLCHAIN-FILE PLATFORM PREFIX-VARIABLE CMAKE...: builds the
# dependencies into PREFIX unless it is whole, with CMAKE (cmake, or emcmake cmake), the toolchain
# file and the recipe's flags; the toolchain file finds the prefix in PREFIX-VARIABLE. One builder
# at a time per cache; a prefix is whole once its manifest is written.
ensure_dependencies() {
  local prefix=$1 manifest=$2 toolchain=$3 platform=$4 prefix_variable=$5
  shift 5
  local cache work
  cache=$(dirname "$prefix")
  work=$cache/work-$(basename "$prefix")
  exec 9>"$cache/.lock"
  flock 9
  if [[ ! -f $prefix/manifest.txt ]]; then
    local start=$SECONDS
    rm -rf "$work" "$prefix"
    fetch_sources "$work" "${sources_of[@]}"
    copy_headers "$prefix"
    local flags=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" "-D$prefix_variable=$prefix"
      -DCMAKE_INSTALL_PREFIX="$prefix" "${common_flags[@]}")
    build_source "$work" libsdl2-dev "$platform" "$@" "${flags[@]}" "${sdl2_flags[@]}"
    build_source "$work" libsdl2-mixer-dev "$platform" "$@" "${flags[@]}" "${mixer_flags[@]}"
    build_source "$work" libgtest-dev "$platform" "$@" "${flags[@]}" "${gtest_flags[@]}"
    build_source "$work" libdouble-conversion-dev "$platform" "$@" "${flags[@]}" "${dconv_flags[@]}"
    # zlib from source where the toolchain has none of its own (the web: em, for emconfigure).
    [[ -z ${zlib_wrapper:-} ]] || build_zlib "$work" "$platform" "$prefix" "$zlib_wrapper"
    echo "$manifest" >"$prefix/manifest.txt"
    rm -rf "$work"
    echo "Dependencies for $platform built in $((SECONDS - start)) s: $prefix"
  fi
  flock -u 9
}
