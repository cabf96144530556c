#!/usr/bin/env python3
"""Builds the built-in NF-e services table (FiscalNFeServicos.ini) from the published lists of
web-service addresses: one XML list per model, the authorizer of each state and the NFC-e query
addresses. Usage: make_services_table.py REFERENCE_FOLDER > FiscalNFeServicos.ini

The table has a section per model, place and environment: "NFe" for the 27 states and the shared
authorizers SVAN, SVRS, SVC-AN, SVC-RS and AN; "NFCe" for the 27 states, SVAN and SVRS; "P" for
production, "H" for homologation. A state served by a shared authorizer points to it with "Usar"
and keeps only the addresses of its own. Every NFC-e state carries its QR-code and query
addresses under the keys the program asks for (without version, 1.00 and 2.00). Four more
sections give the WSDL names and SOAP actions of the 4.00 services, nationally and in SP."""

import json
import sys
import xml.etree.ElementTree as ET
from collections import Counter
from pathlib import Path

ENVIRONMENTS = (("producao", "P", "1"), ("homologacao", "H", "2"))
# Shared authorizers are named in the table as the program looks them up.
SECTION_NAMES = {"SVCAN": "SVC-AN", "SVCRS": "SVC-RS"}
# Services named differently in the lists than in the program.
SERVICE_NAMES = {"CscNFCe": "AdministrarCSCNFCe", "RecepcaoEPEC": "EventoEPEC"}
QR_CODE = "NfeConsultaQR"
STATES = ("AC AL AM AP BA CE DF ES GO MA MG MS MT PA PB PE PI PR RJ RN RO RR RS SC SE SP "
          "TO").split()
SHARED = {"NFe": ("AN", "SVAN", "SVRS", "SVCAN", "SVCRS"), "NFCe": ("SVAN", "SVRS")}
# The NFC-e address keys: the QR-code versions the program asks for (0, 1.00 and 2.00).
ADDRESS_VERSIONS = ("", "_1.00", "_2.00")
NAMESPACE_WSDL = "http://www.portalfiscal.inf.br/nfe/wsdl/"


def version_text(version):
    return f"{float(version):.2f}"


def read_endpoints(path):
    """{(place, letter): [(tag, version, url, operation, method)]} in the order of the list."""
    table = {}
    for uf in ET.parse(path).getroot().findall("UF"):
        name = uf.findtext("sigla").strip()
        for environment, letter, _ in ENVIRONMENTS:
            entries = table.setdefault((name, letter), [])
            group = uf.find(environment)
            for service in (group if group is not None else []):
                entries.append((service.tag, service.get("version"), (service.text or "").strip(),
                                service.get("operation"), service.get("method")))
    return table


def service_keys(entries):
    """The "service_version=address" keys of the entries that carry an address."""
    return [(f"{SERVICE_NAMES.get(tag, tag)}_{version_text(version)}", url)
            for tag, version, url, _, _ in entries if url and tag != QR_CODE]


def nfce_address_keys(entries, query_address):
    qr_codes = [url for tag, _, url, _, _ in entries if tag == QR_CODE and url]
    keys = []
    if qr_codes:
        keys += [(f"URL-QRCode{version}", qr_codes[0]) for version in ADDRESS_VERSIONS]
    if query_address:
        keys += [(f"URL-ConsultaNFCe{version}", query_address) for version in ADDRESS_VERSIONS]
    return keys


def wsdl_sections(table):
    """WSDL_V4 and SOAP_V4 from the national lists (the most common names of each service),
    WSDL_V4_SP and SOAP_V4_SP from the state of SP."""
    national, sao_paulo = {}, {}
    for (place, _), entries in table.items():
        for tag, version, url, operation, method in entries:
            if not url or not operation or not operation.endswith("4"):
                continue
            key = f"{SERVICE_NAMES.get(tag, tag)}_{version_text(version)}"
            target = sao_paulo if place == "SP" else national
            target.setdefault(key, Counter())[(operation, method)] += 1
    out = []
    for suffix, names in (("", national), ("_SP", sao_paulo)):
        chosen = {key: counts.most_common(1)[0][0] for key, counts in names.items()}
        out.append((f"WSDL_V4{suffix}",
                    [(key, NAMESPACE_WSDL + operation) for key, (operation, _) in chosen.items()]))
        out.append((f"SOAP_V4{suffix}",
                    [(key, f"{NAMESPACE_WSDL}{operation}/{method}")
                     for key, (operation, method) in chosen.items()]))
    return out


def main():
    folder = Path(sys.argv[1])
    authorizers = json.loads((folder / "authorizers-by-state.json").read_text())
    queries = json.loads((folder / "nfce-query-urls.json").read_text())
    nfe_table = read_endpoints(folder / "sefaz-endpoints-nfe55.xml")
    models = (("NFe", "55", nfe_table),
              ("NFCe", "65", read_endpoints(folder / "sefaz-endpoints-nfce65.xml")))
    out = ["; Serviços de NF-e e NFC-e por UF, ambiente (P produção, H homologação) e versão.",
           "; Gerado por make_services_table.py a partir das listas publicadas de endereços.", ""]
    for model, code, table in models:
        for name in sorted(set(STATES) | set(SHARED[model])):
            section = SECTION_NAMES.get(name, name)
            authorizer = authorizers[code].get(name, name)
            for _, letter, query_env in ENVIRONMENTS:
                entries = table.get((name, letter), [])
                keys = service_keys(entries)
                if model == "NFCe" and name in STATES:
                    keys += nfce_address_keys(entries, queries[query_env].get(name, ""))
                if authorizer != name:
                    target = SECTION_NAMES.get(authorizer, authorizer)
                    keys.insert(0, ("Usar", f"{model}_{target}_{letter}"))
                out.append(f"[{model}_{section}_{letter}]")
                if not keys:
                    out.append("; nenhum endereço publicado")
                out.extend(f"{key}={value}" for key, value in keys)
                out.append("")
    for section, keys in wsdl_sections(nfe_table):
        out.append(f"[{section}]")
        out.extend(f"{key}={value}" for key, value in keys)
        out.append("")
    sys.stdout.write("\n".join(out))


main()
