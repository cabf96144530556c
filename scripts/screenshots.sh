#!/usr/bin/env bash
# Writes a picture of each window for people to look at, as a screen of 1280x1024 shows it into
# build/screenshots/ and as a screen of 1024x768 shows it into build/screenshots/1024x768/: the
# start-up windows with sample data (ui_screenshots, ui/tests/screenshots_main.cpp), the screens
# on a fresh demonstration database (emissor-telas, ui/tools/telas.cpp; a maximized screen fills
# the screen, and a window larger than the screen is reported) and the windows of the window
# tests that picture what they drove (EMISSOR_RETRATOS, ui/tests/retrato.h: the emission screen
# after an authorisation against the authority simulator, the customer register with a
# municipality picked, the voiding answer, the order screen's item, volume and adjustment grids
# with an order of thousands, the sold note's items a customer's return takes, the emission
# list, the product list and the additional contacts with every column in view, the product
# register's boxes of values and taxes). Arguments are passed to emissor-telas: screen names pick
# among its screens only, `--lista` lists them. Runs under xvfb-run (installed when missing) unless
# QT_QPA_PLATFORM names a platform.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
[ -n "${QT_QPA_PLATFORM:-}" ] || emissor_install_packages xvfb xauth

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DEMISSOR_WERROR=ON >/dev/null
cmake --build build -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target ui_screenshots emissor-telas \
  ui_tests

export TZ=America/Sao_Paulo
falhas=0
# The pictures of a screen of $1 x $2 into the folder $3.
tira() {
  local largura=$1 altura=$2 pasta=$3
  shift 3
  run() {
    if [ -z "${QT_QPA_PLATFORM:-}" ]; then
      xvfb-run -a -s "-screen 0 ${largura}x${altura}x24" "$@"
    else
      "$@"
    fi
  }
  mkdir -p "$pasta"
  [ $# -gt 0 ] || run build/ui/tests/ui_screenshots "$pasta" || falhas=1
  # The window tests run on Qt's offscreen platform, whose screen is 800x800 unless told
  # otherwise: their pictures get the screen the other pictures have, so that a maximized window
  # is pictured whole.
  cat >"$pasta/.tela.json" <<JSON
{"screens": [{"name": "tela", "x": 0, "y": 0, "width": $largura, "height": $altura,
              "logicalDpiX": 96, "logicalDpiY": 96, "dpr": 1}]}
JSON
  [ $# -gt 0 ] || EMISSOR_RETRATOS="$pasta" \
    QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen:configfile=$pasta/.tela.json}" \
    build/ui/tests/ui_tests \
    --gtest_filter='TelasNFeTest.GerarNFeValidatesSends*:TelasNFeTest.InutilizaChecks*:ClientesComTabelasTest.*:'\
'LancamentoUiTest.The*GridShowsEveryColumnWhole*:TelasNFeTest.GerarNFeShowsEveryColumnWhole*:'\
'ClientesTest.TheAdditionalContactsShowEveryColumnWhole*:NotaVendidaUiTest.*:'\
'ProdutosTest.TheListShowsEveryColumnWhole*:ProdutosTest.TheRegistersValueAndTaxBoxes*' \
    || falhas=1
  run build/ui/emissor-telas --saida "$pasta" "$@" || falhas=1
}
tira 1280 1024 build/screenshots "$@"
tira 1024 768 build/screenshots/1024x768 "$@"
exit "$falhas"
