#!/usr/bin/env bash
# Runs the checked-in .clang-tidy over the C++ files changed since the merge base with main
# (committed or not); on main itself, over the files of the last commit; without a main branch,
# over every file. Prints the findings and exits non-zero when clang-tidy reports an error.
# Usage: scripts/tidy.sh BUILD_DIR (a build configured with compile_commands.json).
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=$(nproc)

base=""
for ref in main origin/main; do
  base=$(git merge-base HEAD "$ref" 2>/dev/null) && break
done
if [ -z "$base" ]; then
  files=$(git ls-files '*.cpp')
else
  [ "$base" = "$(git rev-parse HEAD)" ] && base=$(git rev-parse HEAD^ 2>/dev/null || echo "$base")
  changed=$( (git diff --name-only --diff-filter=d "$base"; git ls-files --others --exclude-standard) |
    grep -E '\.(h|cpp)$' | sort -u)
  # A changed header is checked through the source of the same name.
  files=$(for f in $changed; do
    case "$f" in
      *.h) [ -f "${f%.h}.cpp" ] && echo "${f%.h}.cpp" ;;
      *) [ -f "$f" ] && echo "$f" ;;
    esac
  done | sort -u)
fi
if [ -z "$files" ]; then
  echo "clang-tidy: nenhum arquivo C++ alterado"
  exit 0
fi
echo "clang-tidy: $(echo "$files" | wc -l) arquivo(s)"
out=$(echo "$files" | xargs -P "$jobs" -n 2 clang-tidy -p "$build" --quiet 2>/dev/null |
  grep -E '^/.*: (warning|error): ' | sort -u)
[ -n "$out" ] && echo "$out"
if echo "$out" | grep -qE ': error: '; then
  echo "clang-tidy: erros encontrados"
  exit 1
fi
exit 0
