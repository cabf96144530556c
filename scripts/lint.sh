#!/usr/bin/env bash
# Layering and formatting checks. Prints every finding and exits non-zero when there is one.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0

report() {
  echo "lint: $1"
  echo "$2" | sed 's/^/  /'
  status=1
}

sources() { git ls-files --cached --others --exclude-standard -- "$@" | grep -E '\.(h|cpp)$'; }

# The fiscal core never sees Qt.
hits=$(sources fiscal/base fiscal/nfe fiscal/dfe | xargs -r grep -nE '#include *[<"]Q' || true)
[ -n "$hits" ] && report "Qt include in the Qt-free fiscal core" "$hits"

# The application layer never opens widgets; it talks to the user through the dialog service.
hits=$(sources app | xargs -r grep -nE '#include *[<"](QWidget|QDialog|QMessageBox|QMainWindow|QtWidgets)' || true)
[ -n "$hits" ] && report "widget include under app/" "$hits"

# Dependencies run one way: ui -> app -> fiscal.
hits=$(sources app | xargs -r grep -nE '#include *"ui/' || true)
[ -n "$hits" ] && report "app/ includes ui/" "$hits"
hits=$(sources fiscal | xargs -r grep -nE '#include *"(app|ui|pos|fiscalfiles)/' || true)
[ -n "$hits" ] && report "fiscal/ includes an application layer" "$hits"

# Formatting.
files=$(sources .)
if [ -n "$files" ]; then
  hits=$(echo "$files" | xargs clang-format --dry-run 2>&1 | grep -E '^[^ ].*: (warning|error):' | cut -d: -f1 | sort -u || true)
  [ -n "$hits" ] && report "clang-format differences (run: clang-format -i <file>)" "$hits"
fi

exit $status
