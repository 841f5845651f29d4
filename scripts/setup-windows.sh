#!/usr/bin/env bash
# Sets up the Windows cross-build on a Debian machine: the mingw-w64 compiler and binutils
# (windres), wine64 to run the results, googletest's sources, the JSON headers the stand-in engine
# reads projects with and the Boost.Locale UTF headers of its tests. Idempotent.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh cmake g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 googletest \
  nlohmann-json3-dev libboost-locale-dev
