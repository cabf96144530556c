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

# The layers, lowest first. A folder never includes from the folders on its line, nor links their
# targets; the target_link_libraries lines of each folder's CMakeLists.txt follow the same table.
#   folder        | target          | folders it must not use
layers="
fiscal/base     | fiscal_base     | fiscal/nfe fiscal/dfe fiscal/danfe fiscal/layout fiscal/blocox fiscal/sped fiscal/sintegra fiscal/tests app ui pos fiscalfiles
fiscal/nfe      | fiscal_nfe      | fiscal/dfe fiscal/danfe fiscal/layout fiscal/blocox fiscal/sped fiscal/sintegra fiscal/tests app ui pos fiscalfiles
fiscal/dfe      | fiscal_dfe      | fiscal/danfe fiscal/layout fiscal/blocox fiscal/sped fiscal/sintegra fiscal/tests app ui pos fiscalfiles
fiscal/layout   | fiscal_layout   | fiscal/nfe fiscal/dfe fiscal/danfe fiscal/blocox fiscal/sped fiscal/sintegra fiscal/tests app ui pos fiscalfiles
fiscal/blocox   | fiscal_blocox   | fiscal/danfe fiscal/layout fiscal/sped fiscal/sintegra fiscal/tests app ui pos fiscalfiles
fiscal/sped     | fiscal_sped     | fiscal/nfe fiscal/dfe fiscal/danfe fiscal/layout fiscal/blocox fiscal/sintegra fiscal/tests app ui pos fiscalfiles
fiscal/sintegra | fiscal_sintegra | fiscal/nfe fiscal/dfe fiscal/danfe fiscal/layout fiscal/blocox fiscal/sped app ui pos fiscalfiles
fiscal/tests    | consistencia_arquivos_fiscais | fiscal/nfe fiscal/dfe fiscal/danfe fiscal/layout fiscal/blocox app ui pos fiscalfiles
fiscal/danfe    | fiscal_danfe    | fiscal/layout fiscal/blocox fiscal/sped fiscal/sintegra fiscal/tests app ui pos fiscalfiles
app             | app_core        | fiscal/danfe ui pos fiscalfiles
pos             | pos_core        | ui
fiscalfiles     | fiscalfiles     | ui
ui              | ui              | pos fiscalfiles
tools           | emissor_cli_core | app ui pos fiscalfiles
"

targetOf() {
  echo "$layers" | awk -F'|' -v f="$1" '{gsub(/ /, "", $1); gsub(/ /, "", $2)} $1 == f {print $2}'
}

while IFS='|' read -r folder target forbidden; do
  folder=$(echo "$folder" | xargs)
  [ -z "$folder" ] && continue
  [ -d "$folder" ] || continue
  for other in $forbidden; do
    # Every #include "…" of every source and test file below the folder.
    hits=$(sources "$folder" | xargs -r grep -nE "#include *\"$other/" || true)
    [ -n "$hits" ] && report "$folder must not include $other/" "$hits"
    # Every target_link_libraries line of the folder's CMake files.
    otherTarget=$(targetOf "$other")
    hits=$(git ls-files --cached --others --exclude-standard -- "$folder" |
      grep -E '(^|/)CMakeLists\.txt$' | xargs -r awk '
        /target_link_libraries\(/ { call = ""; start = FNR; inside = 1 }
        inside { call = call " " $0 }
        inside && /\)/ { print FILENAME ":" start ":" call; inside = 0 }' |
      grep -wE "$otherTarget" || true)
    [ -n "$hits" ] && report "$folder must not link $otherTarget ($other)" "$hits"
  done
done <<<"$layers"

# The fiscal core and the fiscal-file writers never see Qt.
hits=$(sources fiscal/base fiscal/nfe fiscal/dfe fiscal/layout fiscal/blocox fiscal/sped fiscal/sintegra fiscal/tests | xargs -r grep -nE '#include *[<"]Q' || true)
[ -n "$hits" ] && report "Qt include in the Qt-free fiscal core" "$hits"

# The application layer never opens widgets; it talks to the user through the dialog service.
hits=$(sources app | xargs -r grep -nE '#include *[<"](QWidget|QDialog|QMessageBox|QMainWindow|QtWidgets)' || true)
[ -n "$hits" ] && report "widget include under app/" "$hits"

# Formatting.
files=$(sources .)
if [ -n "$files" ]; then
  hits=$(echo "$files" | xargs clang-format --dry-run 2>&1 | grep -E '^[^ ].*: (warning|error):' | cut -d: -f1 | sort -u || true)
  [ -n "$hits" ] && report "clang-format differences (run: clang-format -i <file>)" "$hits"
fi

exit $status
