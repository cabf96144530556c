#!/usr/bin/env bash
# Writes a picture of each window (ui/tests/screenshots_main.cpp lists them) into
# build/screenshots/: under xvfb-run when it is installed, else on Qt's offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DEMISSOR_WERROR=ON >/dev/null
cmake --build build -j "$(nproc)" --target ui_screenshots
tool=build/ui/tests/ui_screenshots
if [ -z "${QT_QPA_PLATFORM:-}" ] && command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1280x800x24" "$tool" build/screenshots
else
  QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$tool" build/screenshots
fi
