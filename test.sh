#!/usr/bin/env bash
# Installs what is missing, builds, checks layering and formatting, and runs every test:
# all tests once, the fiscal tests again under pt_BR.UTF-8, and the fiscal tests in a
# sanitizer build. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
emissor_install_packages "${EMISSOR_PACKAGES[@]}" "${EMISSOR_TEST_PACKAGES[@]}"
emissor_install_firebird_server
emissor_ensure_locale

# CMAKE_BUILD_PARALLEL_LEVEL, when set, limits the build and the test runs (a shared machine).
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export TZ=America/Sao_Paulo
export QT_QPA_PLATFORM=offscreen

echo "== Compilação"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DEMISSOR_WERROR=ON >/dev/null
cmake --build build -j "$jobs"

echo "== Verificação de camadas e formatação"
scripts/lint.sh
scripts/tidy.sh build

echo "== Testes"
ctest --test-dir build -j "$jobs" --output-on-failure --no-tests=error

echo "== Testes fiscais em pt_BR.UTF-8"
LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8 \
  ctest --test-dir build -j "$jobs" -L fiscal --output-on-failure --no-tests=error

echo "== Testes fiscais com sanitizers"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DEMISSOR_WERROR=ON \
  -DEMISSOR_SANITIZE=ON -DEMISSOR_FISCAL_ONLY=ON -DEMISSOR_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan -j "$jobs" -L fiscal --output-on-failure --no-tests=error
