# Sourced by run.sh: installs the program folder from the build folder without writing into a
# file that is running. What `cmake --install` gives is put together in the build folder first;
# then each file that differs is copied beside its place in the program folder and renamed over
# it. A program running from the folder (the demonstration's simulator, a window left open) keeps
# running on the file it started from, and its next start takes the new one.

# emissor_instala BUILD PASTA
emissor_instala() {
  local build=$1 destino=$2 etapa=$1/instalacao
  rm -rf "$etapa"
  cmake --install "$build" --prefix "$etapa" --strip >/dev/null
  emissor_instala_arquivos "$etapa" "$destino"
}

# emissor_instala_arquivos ORIGEM DESTINO: every file of ORIGEM at the same place in DESTINO; an
# equal file is left as it is, a different one replaced whole (never half-written).
emissor_instala_arquivos() {
  local origem=$1 destino=$2 arquivo alvo novo
  while IFS= read -r -d '' arquivo; do
    alvo=$destino/${arquivo#"$origem"/}
    if [ -f "$alvo" ] && cmp -s "$arquivo" "$alvo"; then continue; fi
    mkdir -p "$(dirname "$alvo")"
    novo=$(dirname "$alvo")/.$(basename "$alvo").instalando
    cp -p "$arquivo" "$novo"
    mv -f "$novo" "$alvo"
  done < <(find "$origem" -type f -print0)
}
