#!/usr/bin/env bash
# Installs what is missing, builds the program and its tools (no tests, no benchmarks) in its own
# build folder, installs them into programa/ and starts the program from there. "config.ini" and
# the database live in programa/, so removing a build folder never touches them. Arguments go to
# the program (--somente-iniciar: start, show the main window and end).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
emissor_install_packages "${EMISSOR_PACKAGES[@]}"

build=build-run
program_dir=programa
# Every option is set here, so a build folder configured otherwise never changes this build.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DEMISSOR_BENCH=OFF -DEMISSOR_WERROR=OFF -DEMISSOR_SANITIZE=OFF -DEMISSOR_FISCAL_ONLY=OFF \
  >/dev/null
cmake --build "$build" -j "$(nproc)" --target emissor-nfe emissor-criabanco
cmake --install "$build" --prefix "$program_dir" >/dev/null

# The EAD key that signs the list of the program's files ("ArqMD5.txt"): made once, beside the
# program, readable by its owner only; no key is kept in the tree.
if [ ! -f "$program_dir/ChavePrivadaEAD.pem" ]; then
  emissor_install_packages openssl
  (umask 077 && openssl genrsa -out "$program_dir/ChavePrivadaEAD.pem" 1024 2>/dev/null)
fi

# Only the very first start (no config.ini yet) creates config.ini and the database.
"$program_dir/emissor-criabanco" --dados-iniciais --primeiro-inicio "$program_dir"
exec "$program_dir/emissor-nfe" "$@"
