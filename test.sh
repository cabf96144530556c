#!/usr/bin/env bash
# Installs what is missing, builds, checks layering and formatting, and runs every test:
# all tests once, the fiscal tests again under pt_BR.UTF-8, and the fiscal tests in a
# sanitizer build. Every stage runs whatever an earlier one gave (the tests of a build that
# failed are not run, and say so); the failures are listed at the end, and the exit status is
# non-zero when there is any.
set -uo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
set -e
emissor_install_packages "${EMISSOR_PACKAGES[@]}" "${EMISSOR_TEST_PACKAGES[@]}"
emissor_install_firebird_server
emissor_ensure_locale
set +e

# CMAKE_BUILD_PARALLEL_LEVEL, when set, limits the build and the test runs (a shared machine).
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export TZ=America/Sao_Paulo
export QT_QPA_PLATFORM=offscreen

falhas=()

# Runs one stage and keeps its name when it fails.
etapa() {
  local nome=$1
  shift
  echo "== $nome"
  if ! "$@"; then
    falhas+=("$nome")
    return 1
  fi
}

# The tests of a build folder; the names of those that failed are kept with the stage.
testes() {
  local nome=$1 pasta=$2
  shift 2
  echo "== $nome"
  if ! ctest --test-dir "$pasta" -j "$jobs" --output-on-failure --no-tests=error "$@"; then
    local falhos
    falhos=$(cut -d: -f2 "$pasta/Testing/Temporary/LastTestsFailed.log" 2>/dev/null | paste -sd ' ')
    falhas+=("$nome: ${falhos:-veja a saída acima}")
  fi
}

nao_executada() {
  echo "== $1"
  echo "Não executada: a compilação de que depende falhou."
  falhas+=("$1: não executada (falha na compilação)")
}

compila() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DEMISSOR_WERROR=ON >/dev/null &&
    cmake --build build -j "$jobs"
}

compila_asan() {
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DEMISSOR_WERROR=ON \
    -DEMISSOR_SANITIZE=ON -DEMISSOR_FISCAL_ONLY=ON -DEMISSOR_BENCH=OFF >/dev/null &&
    cmake --build build-asan -j "$jobs"
}

compilado=1
etapa "Compilação" compila || compilado=0
etapa "Verificação de camadas e formatação" scripts/lint.sh
if [ "$compilado" = 1 ]; then
  etapa "Verificação com clang-tidy" scripts/tidy.sh build
  testes "Testes" build
  LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8 testes "Testes fiscais em pt_BR.UTF-8" build -L fiscal
else
  nao_executada "Verificação com clang-tidy"
  nao_executada "Testes"
  nao_executada "Testes fiscais em pt_BR.UTF-8"
fi
if etapa "Compilação com sanitizers" compila_asan; then
  testes "Testes fiscais com sanitizers" build-asan -L fiscal
else
  nao_executada "Testes fiscais com sanitizers"
fi

if [ "${#falhas[@]}" -gt 0 ]; then
  echo "== Falhas"
  printf '%s\n' "${falhas[@]}"
  exit 1
fi
echo "== Tudo certo"
