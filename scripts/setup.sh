# Sourced by run.sh and test.sh: installs the Debian packages the project needs (only what is
# missing, with one "apt-get update" first) and generates the pt_BR.UTF-8 locale.

# Build and run time.
EMISSOR_PACKAGES=(
  cmake ninja-build g++ ccache pkg-config
  libxml2-dev libssl-dev zlib1g-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libqt6sql6-ibase
  firebird3.0-server-core firebird3.0-utils libfbclient2
  libzxing-dev libqrencode-dev
  fonts-liberation
  locales clang-format
)
# Independent oracles of the tests.
EMISSOR_TEST_PACKAGES=(
  libxml2-utils xmlsec1 openssl poppler-utils zbar-tools zip unzip gzip
)

emissor_install_packages() {
  local missing=() package nome estado instalados=$'\n'
  # One query for them all (one process each cost seconds on a loaded machine): the installed.
  while IFS=$'\t' read -r nome estado; do
    [ "$estado" = "install ok installed" ] && instalados+="$nome"$'\n'
  done < <(dpkg-query -W -f='${Package}\t${Status}\n' "$@" 2>/dev/null || true)
  for package in "$@"; do
    [[ $instalados == *$'\n'"$package"$'\n'* ]] || missing+=("$package")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Instalando pacotes: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
      "${missing[@]}" >/dev/null
  fi
}

# The Firebird server daemon (firebird3.0-server) for the tests that start a server of their own.
# Its install scripts would start the machine's own server: a policy-rc.d that refuses every
# start is put in place for the install when there is none, and removed afterwards.
emissor_install_firebird_server() {
  dpkg-query -W -f='${Status}' firebird3.0-server 2>/dev/null | grep -q "install ok installed" &&
    return 0
  echo "Instalando pacotes: firebird3.0-server"
  local sudo="" guard=/usr/sbin/policy-rc.d made=0 rc=0
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  if [ ! -e "$guard" ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$guard" >/dev/null
    $sudo chmod 755 "$guard"
    made=1
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    firebird3.0-server >/dev/null || rc=$?
  [ "$made" = 1 ] && $sudo rm -f "$guard"
  return $rc
}

emissor_ensure_locale() {
  if ! locale -a 2>/dev/null | grep -qi '^pt_BR\.utf-\?8$'; then
    echo "Gerando o locale pt_BR.UTF-8"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo localedef -i pt_BR -f UTF-8 pt_BR.UTF-8
  fi
}
