#!/usr/bin/env bash
# Installs the Debian packages the game needs to build (and, with "test", to be tested; with
# "package", to make and check its Debian package), when run as root; otherwise prints the apt-get
# line to run.
set -euo pipefail

packages=(cmake g++ make pkg-config libsdl2-dev libsdl2-mixer-dev libstb-dev nlohmann-json3-dev libcli11-dev)
if [[ "${1:-}" == "test" ]]; then
  packages+=(libgtest-dev libbenchmark-dev clang-14 libclang-rt-14-dev clang-format xvfb xauth xdotool
    openbox x11-utils)
elif [[ "${1:-}" == "package" ]]; then
  packages+=(dpkg-dev file lintian appstream desktop-file-utils)
fi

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
