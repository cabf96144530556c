# Sourced by run.sh: installs the program folder from the build folder without writing into a
# file that is running, and starts the program from it. What `cmake --install` gives is put
# together in the build folder first; then each file that differs is copied beside its place in
# the program folder and renamed over it. A program running from the folder (the demonstration's
# simulator, a window left open) keeps running on the file it started from, and its next start
# takes the new one.

# emissor_configurado BUILD -DNOME=VALOR...: whether BUILD was configured by Ninja from this
# source folder with each option at that value.
emissor_configurado() {
  local build=$1 opcao nome cache
  shift
  [ -f "$build/CMakeCache.txt" ] || return 1
  cache=$'\n'$(<"$build/CMakeCache.txt")$'\n'
  [[ $cache == *$'\n'"CMAKE_GENERATOR:INTERNAL=Ninja"$'\n'* ]] || return 1
  [[ $cache == *$'\n'"CMAKE_HOME_DIRECTORY:INTERNAL=$PWD"$'\n'* ]] || return 1
  for opcao in "$@"; do
    opcao=${opcao#-D}
    nome=${opcao%%=*}
    [[ $cache =~ $'\n'"$nome":[A-Z]+=("${opcao#*=}")$'\n' ]] || return 1
  done
}

# emissor_instala BUILD PASTA
emissor_instala() {
  local build=$1 destino=$2 etapa=$1/instalacao
  rm -rf "$etapa"
  cmake --install "$build" --prefix "$etapa" --strip >/dev/null
  emissor_instala_arquivos "$etapa" "$destino"
}

# emissor_instala_arquivos ORIGEM DESTINO: every file of ORIGEM at the same place in DESTINO; an
# equal file is left as it is, a different one replaced whole (never half-written). One pass of
# diff over both folders names what is new or changed (a process per file cost seconds on a loaded
# machine); what only DESTINO has (the database, the logs) is not the installation's.
emissor_instala_arquivos() {
  local origem=$1 destino=$2 linha relativo pasta nome arquivo
  mkdir -p "$destino"
  while IFS= read -r linha; do
    case $linha in
      "Files $origem/"*" and $destino/"*" differ")
        relativo=${linha#"Files $origem/"}
        emissor_instala_arquivo "$origem" "$destino" "${relativo%%" and $destino/"*}"
        ;;
      "Only in $origem: "* | "Only in $origem/"*": "*)
        pasta=${linha#"Only in $origem"}
        pasta=${pasta%%": "*}
        nome=${linha#"Only in $origem$pasta: "}
        relativo=${pasta#/}${pasta:+/}$nome
        if [ -d "$origem/$relativo" ]; then
          while IFS= read -r -d '' arquivo; do
            emissor_instala_arquivo "$origem" "$destino" "${arquivo#"$origem/"}"
          done < <(find "$origem/$relativo" -type f -print0)
        else
          emissor_instala_arquivo "$origem" "$destino" "$relativo"
        fi
        ;;
    esac
  done < <(LC_ALL=C diff -rq "$origem" "$destino" 2>/dev/null || true)
}

# emissor_instala_arquivo ORIGEM DESTINO RELATIVO: the one file, copied beside its place and
# renamed over it.
emissor_instala_arquivo() {
  local alvo=$2/$3 novo
  mkdir -p "${alvo%/*}"
  novo=${alvo%/*}/.${alvo##*/}.instalando
  cp -p "$1/$3" "$novo"
  mv -f "$novo" "$alvo"
}

# emissor_inicia PASTA DEMONSTRACAO [ARGUMENTOS...]: the program started from its installed folder
# as ./run.sh starts it (DEMONSTRACAO 1: the demonstration's, with its simulator); what a start
# after the build runs, so that partida_bench times the same.
emissor_inicia() {
  local program_dir=$1 demonstracao=$2
  shift 2
  local argumentos=("$@")
  # The EAD key that signs the list of the program's files ("ArqMD5.txt"): made once, beside the
  # program, readable by its owner only; no key is kept in the tree.
  if [ ! -f "$program_dir/ChavePrivadaEAD.pem" ]; then
    emissor_install_packages openssl
    (umask 077 && openssl genrsa -out "$program_dir/ChavePrivadaEAD.pem" 1024 2>/dev/null)
  fi

  # Only the very first start (no config.ini yet) creates config.ini and the database.
  "$program_dir/emissor-criabanco" --dados-iniciais --primeiro-inicio "$program_dir"

  if [ "$demonstracao" = 0 ]; then
    exec "$program_dir/emissor-nfe" "${argumentos[@]}"
  fi

  emissor_demonstracao_prepara "$program_dir"
  if [[ " ${argumentos[*]} " == *" --somente-iniciar "* ]]; then
    emissor_demonstracao_confere "$program_dir"
    [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
  fi
  # Not exec: the simulator is stopped when the program ends.
  "$program_dir/emissor-nfe" "${argumentos[@]}"
}
