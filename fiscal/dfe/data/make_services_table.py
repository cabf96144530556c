#!/usr/bin/env python3
"""Builds the built-in NF-e services table (FiscalNFeServicos.ini) from the published lists of
web-service addresses: one XML list per model, the authorizer of each state and the NFC-e query
addresses. Usage: make_services_table.py REFERENCE_FOLDER > FiscalNFeServicos.ini"""

import json
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

ENVIRONMENTS = (("producao", "P", "1"), ("homologacao", "H", "2"))
# Shared authorizers are named in the table as the program looks them up.
SECTION_NAMES = {"SVCAN": "SVC-AN", "SVCRS": "SVC-RS"}
# Services named differently in the lists than in the program.
SERVICE_NAMES = {"CscNFCe": "AdministrarCSCNFCe", "RecepcaoEPEC": "EventoEPEC",
                 "NfeConsultaQR": "URL-QRCode"}
STATES = ("AC AL AM AP BA CE DF ES GO MA MG MS MT PA PB PE PI PR RJ RN RO RR RS SC SE SP "
          "TO").split()


def version_text(version):
    number = int(version) / 100 if version.isdigit() and len(version) == 3 else float(version)
    return f"{number:.2f}"


def read_endpoints(path):
    table = {}
    for uf in ET.parse(path).getroot().findall("UF"):
        name = uf.findtext("sigla").strip()
        for environment, letter, _ in ENVIRONMENTS:
            keys = table.setdefault((name, letter), [])
            group = uf.find(environment)
            for service in (group if group is not None else []):
                url = (service.text or "").strip()
                if not url:
                    continue
                key = SERVICE_NAMES.get(service.tag, service.tag)
                keys.append((f"{key}_{version_text(service.get('version'))}", url))
    return table


def main():
    folder = Path(sys.argv[1])
    authorizers = json.loads((folder / "authorizers-by-state.json").read_text())
    queries = json.loads((folder / "nfce-query-urls.json").read_text())
    models = (("NFe", "55", read_endpoints(folder / "sefaz-endpoints-nfe55.xml")),
              ("NFCe", "65", read_endpoints(folder / "sefaz-endpoints-nfce65.xml")))
    out = ["; Serviços de NF-e e NFC-e por UF, ambiente (P produção, H homologação) e versão.",
           "; Gerado por make_services_table.py a partir das listas publicadas de endereços.", ""]
    for model, code, table in models:
        names = sorted({name for name, _ in table} | set(authorizers[code]) | set(STATES))
        for name in names:
            section = SECTION_NAMES.get(name, name)
            authorizer = authorizers[code].get(name, name)
            for _, letter, query_env in ENVIRONMENTS:
                keys = list(table.get((name, letter), []))
                if model == "NFCe" and name in queries[query_env]:
                    address = queries[query_env][name].replace("\\/", "/")
                    keys.append(("URL-ConsultaNFCe", address))
                if authorizer != name:
                    target = SECTION_NAMES.get(authorizer, authorizer)
                    keys.insert(0, ("Usar", f"{model}_{target}_{letter}"))
                if not keys:
                    continue
                out.append(f"[{model}_{section}_{letter}]")
                out.extend(f"{key}={value}" for key, value in keys)
                out.append("")
    sys.stdout.write("\n".join(out))


main()
