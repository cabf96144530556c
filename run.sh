#!/usr/bin/env bash
# Installs what is missing, builds and starts Emissor de NFe.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
emissor_install_packages "${EMISSOR_PACKAGES[@]}"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

program=build/app/emissor-nfe
if [ ! -x "$program" ]; then
  echo "Compilação concluída. Ainda não há programa para iniciar: esta versão traz só a base fiscal."
  exit 0
fi
# The configured database ("config.ini" beside the program) is created from db/ when missing.
build/app/emissor-criabanco --dados-iniciais --se-ausente --config "$(dirname "$program")/config.ini"
exec "$program" "$@"
