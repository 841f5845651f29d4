#!/usr/bin/env bash
# Sets up a fresh Debian machine: system packages, a virtual environment with the
# newest working CPython (3.11 or later), and the Python packages. Idempotent.
set -euo pipefail
cd "$(dirname "$0")/.."

# locales: the sources from which the build compiles the tests' comma-decimal locale.
bash scripts/install-packages.sh build-essential cmake libboost-locale-dev libboost-container-dev \
  nlohmann-json3-dev libgtest-dev googletest python3-dev python3-venv g++-mingw-w64-x86-64-posix locales

# A candidate counts only if it runs and is 3.11 or newer (a pyenv shim for an
# inactive version exists on PATH but fails).
usable() {
  "$1" -c 'import sys, venv; sys.exit(0 if sys.version_info >= (3, 11) else 1)' >/dev/null 2>&1
}

venv_ok() {
  [ -x .venv/bin/python ] && usable .venv/bin/python && .venv/bin/python -m pip --version >/dev/null 2>&1
}

if ! venv_ok; then
  candidates=()
  pyenv_root=""
  if command -v pyenv >/dev/null 2>&1; then pyenv_root=$(pyenv root 2>/dev/null || true); fi
  for v in 3.14 3.13; do
    candidates+=("python$v")
    if [ -n "$pyenv_root" ]; then
      for d in "$pyenv_root"/versions/"$v"*/bin; do
        [ -x "$d/python$v" ] && candidates+=("$d/python$v")
      done
    fi
  done
  candidates+=(python3)
  python=""
  for c in "${candidates[@]}"; do
    if usable "$c"; then python=$c; break; fi
  done
  if [ -z "$python" ]; then
    echo "setup: no CPython 3.11 or newer found" >&2
    exit 1
  fi
  echo "setup: creating .venv with $("$python" -c 'import sys; print(sys.executable, sys.version.split()[0])')"
  rm -rf .venv
  "$python" -m venv .venv
fi

.venv/bin/python -m pip install -q --disable-pip-version-check -r scripts/requirements.txt
