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
  locales clang-format
)
# Independent oracles of the tests.
EMISSOR_TEST_PACKAGES=(
  libxml2-utils xmlsec1 openssl poppler-utils zbar-tools zip unzip gzip
)

emissor_install_packages() {
  local missing=() package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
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

emissor_ensure_locale() {
  if ! locale -a 2>/dev/null | grep -qi '^pt_BR\.utf-\?8$'; then
    echo "Gerando o locale pt_BR.UTF-8"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo localedef -i pt_BR -f UTF-8 pt_BR.UTF-8
  fi
}
