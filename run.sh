#!/usr/bin/env bash
# Installs what is missing, builds the program and its tools (no tests, no benchmarks) in its own
# build folder, installs them into programa/ and starts the program from there. "config.ini" and
# the database live in programa/, so removing a build folder never touches them. Arguments go to
# the program (--somente-iniciar: start, show the main window and end).
#
# --demonstracao: the same into programa-demonstracao/ (never programa/), with a demonstration
# company, customer and products, and emissor-simulador (the authority simulator, on 127.0.0.1)
# running in the background until the program ends. With --somente-iniciar it prepares and checks
# without a window.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
source scripts/demonstracao.sh
source scripts/instalacao.sh

demonstracao=0
argumentos=()
for argumento in "$@"; do
  if [ "$argumento" = --demonstracao ]; then demonstracao=1; else argumentos+=("$argumento"); fi
done

emissor_install_packages "${EMISSOR_PACKAGES[@]}"
[ "$demonstracao" = 1 ] && emissor_install_packages openssl

build=build-run
program_dir=programa
[ "$demonstracao" = 1 ] && program_dir=programa-demonstracao
# Every option is set here, so a build folder configured otherwise never changes this build. The
# programs are installed without their symbols: the folder holds what runs, and the signed list
# of its files is read quickly.
opcoes=(-DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DEMISSOR_BENCH=OFF -DEMISSOR_WERROR=OFF
  -DEMISSOR_SANITIZE=OFF -DEMISSOR_FISCAL_ONLY=OFF -DEMISSOR_SIMULADOR=ON)
# A folder already configured with them is not configured again (seconds on a loaded machine):
# the build itself configures again when a CMakeLists.txt changed.
emissor_configurado "$build" "${opcoes[@]}" || cmake -S . -B "$build" -G Ninja "${opcoes[@]}" >/dev/null
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target programa
# Beside each running program and renamed over it: what runs keeps running (scripts/instalacao.sh).
emissor_instala "$build" "$program_dir"

emissor_inicia "$program_dir" "$demonstracao" "${argumentos[@]}"
