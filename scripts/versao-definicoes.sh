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

recusa() {
  echo "$arquivo: $1; corrija o arquivo e rode de novo." >&2
  exit 1
}

# The file read by the rule the program reads it by (definitionsVersionFile): lines ended by LF
# alone, no byte-order mark, "versao=" once with 1 to 9 digits and nothing else (and no line that
# is it spelt otherwise), "digesto=" at most once; other lines passed over.
versao=
anterior=
if [ -f "$arquivo" ]; then
  if [ "$(head -c 3 "$arquivo" | od -An -tx1 | tr -d ' \n')" = "efbbbf" ]; then
    recusa "começa com a marca de ordem de bytes (BOM)"
  fi
  if LC_ALL=C grep -q $'\r' "$arquivo"; then recusa "tem fim de linha CR LF"; fi
  # The number's line spelt otherwise (" versao=7", "VERSAO=7", "versao = 7"): never passed over,
  # which would renumber the file from 1.
  parecida=$(LC_ALL=C awk 'tolower($0) ~ /^[ \t\v\f]*versao[ \t\v\f]*=/ && $0 !~ /^versao=/ {
    print; exit }' "$arquivo")
  if [ -n "$parecida" ]; then recusa "a linha \"$parecida\" não está na forma versao=N"; fi
  numeros=$(LC_ALL=C grep -c '^versao=' "$arquivo" || true)
  digestos=$(LC_ALL=C grep -c '^digesto=' "$arquivo" || true)
  if [ "$numeros" -gt 1 ]; then recusa "tem $numeros linhas versao="; fi
  if [ "$digestos" -gt 1 ]; then recusa "tem $digestos linhas digesto="; fi
  versao=$(LC_ALL=C sed -n 's/^versao=//p' "$arquivo")
  anterior=$(LC_ALL=C sed -n 's/^digesto=//p' "$arquivo")
  # Digits only (bash's arithmetic would run any expression the file held).
  if [ "$numeros" = 1 ] && ! [[ "$versao" =~ ^[0-9]{1,9}$ ]]; then
    recusa "versao=$versao não é um número de 1 a 9 dígitos"
  fi
fi
# A file without its number (or with 0, which the program refuses alike) gets one.
if [ -z "$versao" ] || [ "$((10#$versao))" = 0 ] || [ "$digesto" != "$anterior" ]; then
  versao=$((10#${versao:-0} + 1))
else
  versao=$((10#$versao))
fi
# Never a number the program, or this script, would refuse on its next reading.
if [ "${#versao}" -gt 9 ]; then
  recusa "versao chegou a 999999999, o maior número que o programa lê, e não pode subir mais"
fi

texto=$(printf 'versao=%s\ndigesto=%s\n' "$versao" "$digesto")
if [ "$gravar" = 1 ]; then
  printf '%s\n' "$texto" >"$arquivo.novo"
  mv "$arquivo.novo" "$arquivo"
else
  printf '%s\n' "$texto"
fi
