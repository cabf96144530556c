#!/usr/bin/env bash
# Prints the file VERSAO of the definitions (db/definicoes/ unless a folder is given) for their
# texts as they are now: their digest and, when it is not the one the file holds, the number one
# above the file's. With --gravar it writes the file instead. Run it after changing a definition:
#   scripts/versao-definicoes.sh --gravar
set -euo pipefail
gravar=0
if [ "${1:-}" = "--gravar" ]; then
  gravar=1
  shift
fi
pasta=${1:-"$(dirname "$0")/../db/definicoes"}
arquivo="$pasta/VERSAO"

# Each definition's name and the SHA-256 of its file, by name, then the SHA-256 of those lines.
digesto=$(cd "$pasta" && sha256sum -- *.sql | sed -E 's/^([0-9a-f]+) [ *](.*)[.]sql$/\2 \1/' |
  LC_ALL=C sort | sha256sum | cut -d' ' -f1)

versao=0
anterior=
if [ -f "$arquivo" ]; then
  versao=$(sed -n 's/^versao=//p' "$arquivo")
  anterior=$(sed -n 's/^digesto=//p' "$arquivo")
fi
# The number read as digits only (bash's arithmetic would run any expression the file held).
if ! [[ "${versao:-0}" =~ ^[0-9]{1,9}$ ]]; then
  echo "$arquivo: versao=$versao não é um número; corrija a linha versao= e rode de novo." >&2
  exit 1
fi
# A file without its number gets one: the program refuses a "versao=" with none.
if [ -z "$versao" ] || [ "$digesto" != "$anterior" ]; then versao=$((10#${versao:-0} + 1)); fi

texto=$(printf 'versao=%s\ndigesto=%s\n' "$versao" "$digesto")
if [ "$gravar" = 1 ]; then
  printf '%s\n' "$texto" >"$arquivo.novo"
  mv "$arquivo.novo" "$arquivo"
else
  printf '%s\n' "$texto"
fi
