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
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DEMISSOR_BENCH=OFF -DEMISSOR_WERROR=OFF -DEMISSOR_SANITIZE=OFF -DEMISSOR_FISCAL_ONLY=OFF \
  -DEMISSOR_SIMULADOR=ON >/dev/null
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target programa
# Beside each running program and renamed over it: what runs keeps running (scripts/instalacao.sh).
emissor_instala "$build" "$program_dir"

# The EAD key that signs the list of the program's files ("ArqMD5.txt"): made once, beside the
# program, readable by its owner only; no key is kept in the tree.
if [ ! -f "$program_dir/ChavePrivadaEAD.pem" ]; then
  emissor_install_packages openssl
  (umask 077 && openssl genrsa -out "$program_dir/ChavePrivadaEAD.pem" 1024 2>/dev/null)
fi

# Only the very first start (no config.ini yet) creates config.ini and the database.
"$program_dir/emissor-criabanco" --dados-iniciais --primeiro-inicio "$program_dir"

if [ "$demonstracao" = 0 ]; then
  exec "$program_dir/emissor-nfe" "${argumentos[@]}"
fi

emissor_demonstracao_prepara "$program_dir"
if [[ " ${argumentos[*]} " == *" --somente-iniciar "* ]]; then
  emissor_demonstracao_confere "$program_dir"
  [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
fi
# Not exec: the simulator is stopped when the program ends.
"$program_dir/emissor-nfe" "${argumentos[@]}"
