# Sourced by run.sh for --demonstracao: the program folder of the demonstration on this machine,
# against the authority simulator on 127.0.0.1. Never touches the user's programa/.

# The demonstration company and its accountant, written beside the program (the A1 certificate is
# the simulator's).
emissor_demonstracao_empresa() {
  local dir=$1 certificado=$2
  cat >"$dir/empresa-demonstracao.ini" <<INI
[EMPRESA]
CNPJ=11.222.333/0001-81
IE=110.042.490.114
RAZAO_SOCIAL=EMPRESA DE DEMONSTRACAO LTDA
FANTASIA=DEMONSTRACAO
ENDERECO=RUA DAS FLORES
NUMERO=7
BAIRRO=CENTRO
COD_MUNICIPIO=3550308
UF=SP
CEP=01001-000
TELEFONE=(11) 3333-4444
CRT=3
INCIDENCIA_PIS_COFINS=0

[CERTIFICADO]
ARQUIVO=$certificado
SENHA=demonstracao

[NFE]
AMBIENTE=2
SERIE=1
UF=SP

[CONTADOR]
NOME=ANA CONTADORA DE DEMONSTRACAO
CPF=111.444.777-35
CRC=1SP000001/O-5
CNPJ=11.444.777/0001-61
ENDERECO=RUA DOS CONTADORES
NUMERO=10
BAIRRO=CENTRO
CEP=01001-000
TELEFONE=(11) 3333-5555
EMAIL=contador@demonstracao.example
COD_MUNICIPIO=3550308
INI
}

# The simulator of the folder: the one already serving it is used as it is (its services table
# stays, and it is left running); otherwise emissor-simulador starts in the background (stopped
# when the calling shell exits) and is waited for until it serves.
emissor_demonstracao_simulador() {
  local dir=$1 log=$1/simulador/simulador.log trava=$1/simulador/simulador.pid descritor processo
  mkdir -p "$dir/simulador"
  EMISSOR_SIMULADOR_PID=
  # The pid file exists while a simulator holds its lock (opened for reading: never made here).
  if { exec {descritor}<"$trava"; } 2>/dev/null; then
    if ! flock -n "$descritor"; then
      read -r processo <&"$descritor" || true
      exec {descritor}<&-
      echo "Simulador da SEFAZ já em execução nesta pasta (processo $processo): a demonstração usa esse."
      return 0
    fi
    exec {descritor}<&-
  fi
  "$dir/emissor-simulador" --pasta "$dir" >"$log" 2>&1 &
  EMISSOR_SIMULADOR_PID=$!
  trap emissor_demonstracao_encerra EXIT
  local espera
  for espera in $(seq 1 600); do
    grep -q "pronto" "$log" 2>/dev/null && break
    if ! kill -0 "$EMISSOR_SIMULADOR_PID" 2>/dev/null; then
      EMISSOR_SIMULADOR_PID=
      # Another one started for the folder meanwhile: that one serves it.
      if grep -q "^processo=" "$log"; then
        grep -v "^processo=" "$log"
        return 0
      fi
      cat "$log" >&2
      echo "O simulador da SEFAZ não iniciou." >&2
      return 2
    fi
    sleep 0.1
  done
  grep -q "pronto" "$log" || { echo "O simulador da SEFAZ não respondeu em 60 s." >&2; return 2; }
  grep -v "^senha=" "$log"
}

# The folder marked as the demonstration's (the only kind the simulator serves; a folder of an
# earlier version is marked at its next start), the simulator, then, on the folder's first
# preparation only, the company, the customer and the products: a later start keeps what was
# registered and changed meanwhile. The mark of the preparation is written once both are in the
# database, so that a preparation cut short is done again whole.
emissor_demonstracao_prepara() {
  local dir=$1 marca=$1/demonstracao-preparada
  "$dir/emissor-criabanco" --pasta "$dir" --marca-demonstracao >/dev/null || return
  emissor_demonstracao_simulador "$dir" || return
  [ -f "$marca" ] && return 0
  emissor_demonstracao_empresa "$dir" "simulador/empresa-11222333000181.pfx"
  "$dir/emissor-criabanco" --pasta "$dir" --empresa "$dir/empresa-demonstracao.ini" || return
  "$dir/emissor-criabanco" --pasta "$dir" --demonstracao || return
  : >"$marca"
}

emissor_demonstracao_encerra() {
  if [ -n "${EMISSOR_SIMULADOR_PID:-}" ] && kill -0 "$EMISSOR_SIMULADOR_PID" 2>/dev/null; then
    kill -TERM "$EMISSOR_SIMULADOR_PID"
    wait "$EMISSOR_SIMULADOR_PID" 2>/dev/null || true
  fi
  EMISSOR_SIMULADOR_PID=
}

# Without a window: the authority answers the status query through the program's own
# configuration, and the program starts and ends.
emissor_demonstracao_confere() {
  local dir=$1 status
  status=$("$dir/emissor-emissao" --pasta "$dir" status 2>/dev/null) || {
    echo "$status" >&2
    echo "A consulta de status ao simulador falhou." >&2
    return 2
  }
  echo "$status" | grep -q "Status Código: 107" || {
    echo "$status" >&2
    return 2
  }
  echo "Simulador da SEFAZ: serviço em operação (107)."
}
