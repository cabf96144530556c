#!/usr/bin/env bash
# Installs what is missing, builds and starts Emissor de NFe.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
emissor_install_packages "${EMISSOR_PACKAGES[@]}"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

program=build/app/emissor-nfe
# The configured database ("config.ini" beside the program) is created from db/ when missing.
build/app/emissor-criabanco --dados-iniciais --se-ausente --config "$(dirname "$program")/config.ini"
exec "$program" "$@"
