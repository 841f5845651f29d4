#!/usr/bin/env bash
# Sets up the Windows cross-build on a Debian machine: the mingw-w64 compiler and binutils
# (windres), wine64 to run the results, and googletest's sources. Idempotent.
set -euo pipefail

packages=(cmake g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 googletest nlohmann-json3-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup-windows: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
fi
