#!/usr/bin/env bash
# Installs the Debian packages the game needs to build (and, with "test", to be tested; with
# "board", to build and test the leaderboard server; with "package", to make and check its Debian
# package; with "windows", to be cross-built for Windows; with "windows-test", to be tested under
# Wine), when run as root; otherwise prints the apt-get line to run.
set -euo pipefail

packages=(cmake g++ make pkg-config libsdl2-dev libsdl2-mixer-dev libstb-dev nlohmann-json3-dev libcli11-dev libtomlplusplus-dev
  libdouble-conversion-dev zlib1g-dev libfmt-dev libvorbis-dev)
for mode in "$@"; do
  case $mode in
    test) packages+=(libgtest-dev libbenchmark-dev clang-14 libclang-rt-14-dev clang-format xvfb xauth
      xdotool openbox x11-utils python3 libxtst-dev universal-ctags) ;;
    # driftmark-board: its libraries, and the PostgreSQL server its tests start.
    board) packages+=(libsqlite3-dev libpq-dev libcpp-httplib-dev libssl-dev postgresql) ;;
    package) packages+=(dpkg-dev file lintian appstream desktop-file-utils) ;;
    # Windows: SDL2, SDL2_mixer and GoogleTest are built from Debian's sources (build-windows.sh);
    # zlib is Debian's own build for mingw.
    windows) packages+=(g++-mingw-w64-x86-64-posix dpkg-dev ninja-build libgtest-dev
      libz-mingw-w64-dev) ;;
    windows-test) packages+=(wine64 xvfb xauth xdotool openbox x11-utils) ;;
    # The web: SDL2, SDL2_mixer, GoogleTest, double-conversion and zlib are built from Debian's sources
    # (build-web.sh); emscripten brings node, LLVM and binaryen along.
    web) packages+=(emscripten node-acorn ninja-build dpkg-dev) ;;
    # The page game in a browser (tests/web): Debian's chromium (puppeteer-core comes from npm).
    web-browser) packages+=(chromium) ;;
    *) echo "deps.sh: unknown set $mode" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
