#!/usr/bin/env python3
"""Checks of one simulated-internet scenario.

    checks.py SRCDIR WORKDIR SCENARIO

Reads what simnet.sh left in WORKDIR/SCENARIO: <run>.stdout/.stderr/.rc of
each program run and log.jsonl (every request the servers received).

A collector family whose placeholder still sits in src/pending/ has no real
probe yet; its checks are skipped (and say so with -v), so the scenarios grow
stricter by themselves as each family lands. Once a family has landed, every
check written for it is binding.
"""
import hashlib
import hmac
import html
import json
import os
import re
import sys

SRC, WORK, SC = sys.argv[1:4]
D = os.path.join(WORK, SC)
HOSTS = json.load(open(os.path.join(WORK, "hosts.json")))
PUBLIC_IP = "203.0.113.10"
VERBOSE = os.environ.get("SIMNET_VERBOSE") == "1"
failures = []


def landed(family):
    return not os.path.exists(os.path.join(SRC, "src", "pending", family + "_pending.cpp"))


def check(cond, what):
    if not cond:
        failures.append(what)


def read(path):
    try:
        return open(path, encoding="utf-8", errors="replace", newline="").read()
    except OSError:
        return ""


class Run:
    def __init__(self, name):
        self.name = name
        p = os.path.join(D, name)
        self.present = os.path.exists(p + ".rc")
        if not self.present:
            failures.append("run %s did not finish" % name)
            self.rc, self.out, self.err = None, "", ""
            return
        self.rc = int(open(p + ".rc").read().strip() or -1)
        self.out = open(p + ".stdout", encoding="utf-8", errors="replace").read()
        self.err = open(p + ".stderr", encoding="utf-8", errors="replace").read()
        self.json, self.tail = None, ""
        if name == "json":
            # The webhook's own two lines may follow the document.
            try:
                self.json, end = json.JSONDecoder().raw_decode(self.out)
                self.tail = self.out[end:]
                check(self.tail.startswith("\n"), "json run: no newline after the document")
            except ValueError as e:
                failures.append("json run: not a JSON document: %s" % e)


def load_log():
    p = os.path.join(D, "log.jsonl")
    if not os.path.exists(p):
        return []
    return [json.loads(l) for l in open(p) if l.strip()]


LOG = load_log()


def http(host=None, method=None, path_prefix=None):
    return [e for e in LOG if e["kind"] == "http" and (host is None or e["host"] == host)
            and (method is None or e["method"] == method)
            and (path_prefix is None or e["path"].startswith(path_prefix))]


def section(text, title):
    """Body of a report section (from its title to the next rule pair)."""
    m = re.search(r"={70}\n  " + re.escape(title) + r"\n={70}\n(.*?)(?=\n={70}\n|\Z)", text, re.S)
    return m.group(1) if m else None


def top3(text):
    return section(text, "COMEÇA POR AQUI — TOP 3 ACHADOS") or ""


def score(text):
    m = re.search(r"Score consolidado:\s+(\d+)/100", text)
    return int(m.group(1)) if m else None


def verdict(text):
    """The severity label the report ends its score line with."""
    m = re.search(r"Score consolidado:\s+\d+/100\s+\[(\w+)\]", text)
    return m.group(1) if m else None


EXIT_OF_VERDICT = {"OK": 0, "AVISO": 10, "ALERTA": 11, "CRITICO": 12}


def category(text, name):
    """Points of one severity category, e.g. category(t, "Rede") -> 30."""
    m = re.search(r"^  " + re.escape(name) + r"\s+(\d+)\s+/\d+$", text, re.M)
    return int(m.group(1)) if m else None


NET_FAMILIES = ("netpath", "web", "sockets", "protocols", "outside")


def severity_checks(text, rede=None, m365=None, rede_below=None, m365_below=None):
    """The network-side severity categories (the host-side ones depend on
    the machine running the test). Only once every network family landed."""
    if not all(landed(f) for f in NET_FAMILIES):
        return
    r, m = category(text.out, "Rede"), category(text.out, "Microsoft 365 + Teams")
    if rede is not None:
        check(r == rede, "%s: severity Rede %s, want %s" % (SC, r, rede))
    if m365 is not None:
        check(m == m365, "%s: severity M365 %s, want %s" % (SC, m, m365))
    if rede_below is not None:
        check(r is not None and r < rede_below, "%s: severity Rede %s, want below %s" % (SC, r, rede_below))
    if m365_below is not None:
        check(m is not None and m < m365_below, "%s: severity M365 %s, want below %s" % (SC, m, m365_below))


# ---------------------------------------------------------------- common

def common_text(run, rc=0):
    if not run.present:
        return
    check(run.rc == rc, "%s: exit status %s, want %s" % (run.name, run.rc, rc))
    lines = run.out.splitlines()
    check(lines[:1] == ["[  0%] Iniciando diagnóstico..."], "%s: first progress line" % run.name)
    check(lines[-1:] == ["[100%] Diagnóstico concluído."], "%s: last line %r" % (run.name, lines[-1:]))
    # (The Top-3 section is left out altogether when nothing was found.)
    for t in ("SEVERITY SCORE", "ANALISE PRELIMINAR"):
        check(section(run.out, t) is not None, "%s: section %s missing" % (run.name, t))
    check("Relatório gerado em: " in run.out, "%s: footer" % run.name)
    check(score(run.out) is not None, "%s: no severity score line" % run.name)


def common_json(run):
    if not run.present:
        return
    check(run.rc == 0, "%s: exit status %s" % (run.name, run.rc))
    j = run.json
    if j is None:
        return
    check(j.get("Version") == "4.0.0", "json: Version")
    check(isinstance(j.get("SeverityScore"), dict), "json: SeverityScore filled by the report build")
    check(isinstance(j.get("MSPHealth"), dict), "json: MSPHealth filled by the report build")
    check(not run.out.startswith("["), "json: progress line on stdout")


def families_note():
    pend = [f for f in ("netpath", "web", "sockets", "protocols", "outside", "hostinv", "delivery") if not landed(f)]
    if pend and VERBOSE:
        print("  (%s: checks of not yet landed families skipped: %s)" % (SC, " ".join(pend)))


# ---------------------------------------------------------------- scenarios

def sc_nonet():
    text, js = Run("text"), Run("json")
    # The text run asks for the verdict as its status (-exit-code). The
    # host-side categories depend on the machine running the test, so the
    # label may be ALERTA or CRITICO; the status must be the one the report
    # prints, and never OK. The JSON run keeps the usual 0.
    label = verdict(text.out) if text.present else None
    check(label in ("ALERTA", "CRITICO"), "nonet: verdict %s, want ALERTA or CRITICO" % label)
    common_text(text, rc=EXIT_OF_VERDICT.get(label, 12))
    common_json(js)
    j = js.json or {}
    check(not LOG, "nonet: a server answered: %s" % LOG[:1])
    severity_checks(text, rede=0, m365=0)
    # The one resolver refuses: every section tells that one failure in the
    # same words, never libcurl's own or a missing name.
    blob = text.out + (js.out or "")
    check("Could not resolve" not in blob, "nonet: libcurl's wording of a failed lookup")
    check("no such host" not in blob, "nonet: a refused resolver told as a missing name")
    check("server misbehaving" in blob, "nonet: the resolver failure's wording")
    if landed("netpath"):
        for p in j.get("Pings") or []:
            # The configured resolver 127.0.0.53 is on lo and answers ping.
            if not p["Target"].startswith("127."):
                check(p["Recv"] == 0, "nonet: ping %s answered" % p["Target"])
        for d in j.get("DNS") or []:
            check(d["Fails"] == d["Attempts"] == 5 and d["LastIP"] == "", "nonet: DNS %s resolved" % d["Domain"])
        check(j.get("TCP") and not any(t["Success"] for t in j["TCP"]), "nonet: a TCP connect succeeded")
        # No port was tried: the name never resolved. None of them is a
        # firewall's doing.
        for t in j.get("TCP") or []:
            check(t.get("FailureClass") == "dns_server_failure",
                  "nonet: TCP %s:%s classed %s" % (t["Host"], t["Port"], t.get("FailureClass")))
        check("BLOQUEADA" not in (section(text.out, "CONECTIVIDADE TCP") or ""), "nonet: an unresolved port blocked")
        check("Porta TCP M365 bloqueada" not in top3(text.out), "nonet: Top 3 blames a firewall")
    if landed("web"):
        c = j.get("Connectivity") or {}
        cp = c.get("CaptivePortal") or {}
        check(cp.get("Status") == 0 and cp.get("Detected") is False
              and cp.get("Note", "").startswith("sem internet ou DNS falhou: "), "nonet: captive record %s" % cp)
        h = c.get("DNSHijack") or {}
        check(h.get("Match") is False and h.get("Note", "").startswith("resolução local falhou: "),
              "nonet: hijack record %s" % h)
        check((j.get("MTU") or {}).get("Probed") is False, "nonet: MTU probe succeeded")
        check("sem internet ou DNS falhou: " in text.out, "nonet: captive failure text")
        check("INCONCLUSIVO — resolução local falhou" in text.out, "nonet: DNS result text")
        check("DNS divergente" not in text.out, "nonet: a failed lookup read as divergent")
    if landed("outside"):
        check((j.get("WAN") or {}).get("Error") == "sem conexão com a internet", "nonet: WAN error %s" % j.get("WAN"))
        check("sem conexão com a internet" in text.out, "nonet: WAN text")
        check(j.get("WANExposure") is None, "nonet: exposure looked up without an address")
        m = j.get("M365Health") or {}
        check(m.get("Probed") is False, "nonet: M365 pages probed")
        check(section(text.out, "STATUS DO MICROSOFT 365") is None, "nonet: M365 section printed unprobed")
    if landed("sockets"):
        check((j.get("NTPDrift") or {}).get("any_reachable") is False, "nonet: NTP reachable")
        check((j.get("TeamsVoIP") or {}).get("STUNReachable") is False, "nonet: STUN reachable")
        check((j.get("NATSTUN") or {}).get("reachable") is False, "nonet: NAT STUN reachable")
    if landed("protocols"):
        probes = (j.get("MailProbe") or {}).get("probes") or []
        check(len(probes) == 3 and not any(p["reachable"] for p in probes), "nonet: mail probes %s" % probes)
        check(section(text.out, "SONDAS EMAIL M365 (SMTP / IMAP / POP3)") is not None, "nonet: mail section")


def top3_titles(text):
    return re.findall(r"^  \[\d/\d\] \S+ — (.*)$", top3(text), re.M)


# Findings about the machine running the test (a busy processor, a full
# disk): real, but the test machine's, so they may rank anywhere.
HOST_IDS = {"AV_DISABLED", "AV_MISSING", "FIREWALL_OFF", "DISK_SMART_FAILING", "CPU_HIGH", "MEM_HIGH", "DISK_FULL"}


def leads_the_network(name, text, js, first):
    """The cause leads every finding about the network: first in the JSON's
    ranking once the host's own findings are set aside, and in the Top 3."""
    ranked = [f for f in (js.json or {}).get("Findings") or [] if f.get("ID") not in HOST_IDS]
    check(ranked and ranked[0].get("ID", "").startswith("CAUSE_") and ranked[0].get("Title", "").startswith(first),
          "%s: first network finding %s" % (name, ranked[:1]))
    check(any(t.startswith(first) for t in top3_titles(text.out)), "%s: cause not in the Top 3 %s" % (name, top3_titles(text.out)))


def broken_world(name, cause, first, wrong):
    """A broken network: the run ends, the quick look names the cause, the
    cause leads the Top 3, and none of the symptoms it explains stands on
    its own with its wrong advice."""
    text, js = Run("text"), Run("json")
    label = verdict(text.out) if text.present else None
    check(label in ("ALERTA", "CRITICO"), "%s: verdict %s" % (name, label))
    common_text(text, rc=EXIT_OF_VERDICT.get(label, 12))
    common_json(js)
    q = (js.json or {}).get("QuickLook") or {}
    check(q.get("cause") == cause, "%s: quick look cause %s, want %s" % (name, q.get("cause"), cause))
    leads_the_network(name, text, js, first)
    check(section(text.out, "VERIFICAÇÃO RÁPIDA DA REDE") is not None, "%s: quick look section" % name)
    titles = top3_titles(text.out)
    for w in wrong:
        check(not any(w in t for t in titles), "%s: a symptom of the cause stands on its own in the Top 3: %s" % (name, w))
    check("DNS divergente" not in text.out, "%s: a failed lookup read as divergent" % name)
    # The analysis names the cause once; its symptoms sit under it, untagged.
    ana = section(text.out, "ANALISE PRELIMINAR") or ""
    check("[CRITICO] Causa provável: " in ana, "%s: no cause line in the analysis" % name)
    for w in ("[CRITICO] Porta TCP bloqueada", "[CRITICO] Falha total na resolução DNS", "[CRITICO] Ping para"):
        check(w not in ana, "%s: a symptom stands as an alert of its own: %s" % (name, w))
    return text, js


def sc_dropall():
    broken_world("dropall", "internet_muda", "Nada além do gateway responde (192.168.50.1 responde",
                 ["DNS não resolve", "Porta TCP M365 bloqueada", "UDP", "SMTP", "Teams"])


def sc_gwdead():
    broken_world("gwdead", "gateway_mudo", "Gateway (192.168.50.1) não responde",
                 ["DNS não resolve", "Porta TCP M365 bloqueada", "UDP", "SMTP", "Teams"])


def sc_dnsdead():
    text, js = broken_world("dnsdead", "dns_mudo", "Servidores DNS não respondem (127.0.0.53:53)",
                            ["DNS não resolve", "Porta TCP M365 bloqueada", "STUN"])
    # Every domain the DNS test could not resolve is named under the cause.
    top = top3(text.out)
    for d in (js.json or {}).get("DNS") or []:
        if d["Fails"] == d["Attempts"]:
            check(d["Domain"] in top, "dnsdead: %s not named under the DNS cause" % d["Domain"])
    check("BLOQUEADA" not in (section(text.out, "CONECTIVIDADE TCP") or ""), "dnsdead: an unresolved port blocked")


def policy_world(name, cause, first, symptoms, cause_line):
    """A way out restricted by the office's policy: the office works, so the
    verdict stays OK or AVISO; the cause leads the Top 3 and the analysis,
    and what the policy blocks stands neither in the Top 3 nor as an alert
    of its own."""
    text, js = Run("text"), Run("json")
    label = verdict(text.out) if text.present else None
    check(label in ("OK", "AVISO"), "%s: verdict %s, a working office escalated" % (name, label))
    common_text(text, rc=EXIT_OF_VERDICT.get(label, 0))
    common_json(js)
    q = (js.json or {}).get("QuickLook") or {}
    check(q.get("cause") == cause, "%s: quick look cause %s" % (name, q.get("cause")))
    leads_the_network(name, text, js, first)
    for w in symptoms:
        check(not any(w in t for t in top3_titles(text.out)), "%s: a blocked way in the Top 3: %s" % (name, w))
    ana = section(text.out, "ANALISE PRELIMINAR") or ""
    check("[AVISO] Causa provável: " + cause_line in ana, "%s: no cause line in the analysis" % name)
    for w in ("[CRITICO] Porta TCP bloqueada", "[CRITICO] Perda de pacotes alta"):
        check(w not in ana, "%s: a blocked way stands as an alert of its own: %s" % (name, w))
    return js


def sc_proxyonly():
    # Direct traffic is dropped; the web goes through the office's proxy. The
    # direct failures are the policy's consequences.
    policy_world("proxyonly", "so_proxy", "Saída para a internet só pelo proxy (http://192.168.50.1:3128)",
                 ("Porta TCP M365 bloqueada", "Teams", "SMTP", "IMAP", "STUN"), "saída só pelo proxy")
    proxied = [json.loads(l) for l in open(os.path.join(WORK, "proxyonly", "gw", "log.jsonl")) if '"proxy"' in l]
    check(len(proxied) >= 10, "proxyonly: the proxy carried %d requests" % len(proxied))


def sc_proxyauth():
    broken_world("proxyauth", "proxy_recusa", "Proxy (http://192.168.50.1:3128) exige autenticação (HTTP 407)",
                 ["Porta TCP M365 bloqueada", "SMTP", "IMAP", "STUN"])


def sc_proxydown():
    broken_world("proxydown", "proxy_inacessivel", "Proxy configurado (http://192.168.50.1:3128) não aceita conexões",
                 ["Porta TCP M365 bloqueada", "SMTP", "IMAP", "STUN"])


def sc_inspect():
    # Every HTTPS connection is re-signed by a firewall this machine does not
    # trust: one cause, with the TLS failures it explains under it.
    text, js = Run("text"), Run("json")
    label = verdict(text.out) if text.present else None
    common_text(text, rc=EXIT_OF_VERDICT.get(label, 0))
    common_json(js)
    q = (js.json or {}).get("QuickLook") or {}
    check(q.get("cause") == "inspecao_tls" and q.get("tls_inspected") is True, "inspect: quick look %s" % q.get("cause"))
    leads_the_network("inspect", text, js, "Certificados HTTPS substituídos no caminho (inspeção TLS)")
    for w in ("TLS falhou", "IMAP", "SMTP", "Microsoft 365"):
        check(not any(w in t for t in top3_titles(text.out)), "inspect: a TLS symptom stands on its own: %s" % w)


def sc_webonly():
    # A firewall lets only TCP 80 and 443 out: the web and Microsoft 365 work,
    # the mail ports, STUN and pings do not.
    js = policy_world("webonly", "so_web", "Firewall libera só portas web (80/443)",
                      ("Porta TCP M365 bloqueada", "SMTP", "IMAP", "POP3", "STUN"),
                      "firewall libera só portas web (80/443)")
    check(((js.json or {}).get("QuickLook") or {}).get("web_ports_only") is True, "webonly: web_ports_only not set")
    # The world itself: the web got through, nothing else did.
    served = [json.loads(l) for l in open(os.path.join(WORK, "webonly", "gw", "log.jsonl"))]
    check(any(e.get("kind") == "http" for e in served), "webonly: no web request reached the internet")
    passed = sorted({e.get("kind") for e in served} & {"mail", "stun", "ntp", "dns"})
    check(not passed, "webonly: the firewall let through %s" % passed)


# Finding titles that must never reach the Top 3 of a healthy network, by
# the family whose data they rest on.
UNHEALTHY_TITLES = {
    "netpath": ["Porta TCP M365 bloqueada"],
    "web": ["Captive portal detectado", "DNS hijack suspeito"],
    "outside": ["Incidente global Microsoft 365 ativo", "issue(s) ativos no Microsoft 365"],
    "sockets": ["Teams UDP STUN bloqueado", "Servidor STUN bloqueado"],
}


def sc_healthy():
    text, js = Run("text"), Run("json")
    common_text(text)
    common_json(js)
    j = js.json or {}
    t3 = top3(text.out)
    severity_checks(text, rede=30, m365=25)
    for fam, titles in UNHEALTHY_TITLES.items():
        if landed(fam):
            for t in titles:
                check(t not in t3, "healthy: Top 3 has %r" % t)
    if landed("netpath"):
        pings = {p["Target"]: p for p in j.get("Pings") or []}
        for tgt in ("8.8.8.8", "1.1.1.1", "outlook.office365.com"):
            p = pings.get(tgt)
            check(p and p["Recv"] > 0 and p["LossPct"] == 0, "healthy: ping %s %s" % (tgt, p))
        for d in j.get("DNS") or []:
            check(d["Fails"] == 0 and d["LastIP"] == HOSTS.get(d["Domain"]), "healthy: DNS %s" % d)
        for t in j.get("TCP") or []:
            check(t["Success"], "healthy: TCP %s:%s %s" % (t["Host"], t["Port"], t["Error"]))
        if os.path.exists(os.path.join(D, "veth")):
            net = j.get("Net") or {}
            check(net.get("DefaultGateway") == "192.168.50.1" and net.get("PrimaryAdapter") == "eth0",
                  "healthy: gateway/adapter %s %s" % (net.get("DefaultGateway"), net.get("PrimaryAdapter")))
            check(net.get("DNSServers") == ["127.0.0.53"], "healthy: DNS servers %s" % net.get("DNSServers"))
            check(pings.get("192.168.50.1", {}).get("Recv", 0) > 0, "healthy: gateway ping")
    if landed("web"):
        c = j.get("Connectivity") or {}
        cp = c.get("CaptivePortal") or {}
        check(cp.get("Status") == 204 and cp.get("Note") == "internet aberta", "healthy: captive %s" % cp)
        h = c.get("DNSHijack") or {}
        check(h.get("Match") is True, "healthy: DNS hijack %s" % h)
        # The TCP question to 1.1.1.1 answered the same: nothing intercepted.
        check(h.get("Intercepted") is False and h.get("IPsFromPublicTCP") == h.get("IPsFromPublic"),
              "healthy: DNS over TCP %s" % h)
        check(c.get("HostsMods") in (None, []), "healthy: hosts modifications %s" % c.get("HostsMods"))
        check(http("connectivitycheck.gstatic.com", "GET", "/generate_204"), "healthy: no connectivity check arrived")
        u = j.get("URLTest") or {}
        check(u.get("reachable") and u.get("status_code") == 200 and u.get("ssl_valid"), "healthy: URL test %s" % u)
        check(http("www.googleapis.com", path_prefix="/pagespeedonline/v5/runPagespeed"),
              "healthy: PageSpeed not asked although not disabled")
        sp = j.get("Speed") or {}
        check(sp.get("DownloadMbps", 0) > 0, "healthy: download speed %s" % sp)
        if "Streams" in sp:
            check(sp.get("UploadMbps", 0) > 0 and sp.get("Streams") == 4, "healthy: upload and streams %s" % sp)
            check(http("speed.cloudflare.com", path_prefix="/__up"), "healthy: no upload to /__up")
        check((j.get("MTU") or {}).get("Probed") is True, "healthy: MTU probe")
    if landed("protocols"):
        a = j.get("TLSAudit") or {}
        check(a.get("overall_grade") == "A+", "healthy: TLS grade %s" % a.get("overall_grade"))
        check(a.get("chain_trusted") is True and (a.get("hsts") or {}).get("present"), "healthy: chain/HSTS")
        sec = section(text.out, "AUDITORIA TLS/SSL — www.loja-segura.example") or ""
        check(re.search(r"Grade:\s+A\+\n", sec), "healthy: grade line of the TLS section")
        probes = (j.get("MailProbe") or {}).get("probes") or []
        check(len(probes) == 3 and all(p["reachable"] and p["tls_handshake_ok"] for p in probes),
              "healthy: mail probes %s" % [(p["protocol"], p.get("error")) for p in probes])
    if landed("sockets"):
        n = j.get("NTPDrift") or {}
        check(n.get("any_reachable") and abs(n.get("max_abs_offset_sec", 99)) < 2, "healthy: NTP %s" % n)
        tv = j.get("TeamsVoIP") or {}
        check(tv.get("STUNReachable") and tv.get("PublicIP") == PUBLIC_IP
              and tv.get("STUNServer") == "worldaz.tr.teams.microsoft.com:3478", "healthy: Teams STUN %s" % tv)
        ns = j.get("NATSTUN") or {}
        check(ns.get("reachable") and ns.get("mapped_address", "").startswith(PUBLIC_IP + ":")
              and ns.get("nat_type") == "behind-nat", "healthy: NAT %s" % ns)
        v6 = j.get("IPv6") or {}
        if os.path.exists(os.path.join(D, "veth")):
            check(v6.get("has_ipv6_address") and "2001:db8:50::10" in (v6.get("ipv6_addresses") or []),
                  "healthy: local IPv6 %s" % v6)
        if os.path.exists("/proc/sys/net/ipv6"):
            check(v6.get("aaaa_resolves") and v6.get("tcpv6_reachable"), "healthy: IPv6 targets %s" % v6.get("targets"))
        pc = j.get("PortCheck") or {}
        check(any(r["port"] == 443 and r["open"] for r in pc.get("results") or []), "healthy: port check %s" % pc)
    if landed("outside"):
        w = j.get("WAN") or {}
        check(w.get("PublicIP") == PUBLIC_IP and w.get("GeoAvail") and w.get("Country") == "Brazil",
              "healthy: WAN %s" % w)
        m = j.get("M365Health") or {}
        check(m.get("Probed") and m.get("IssuesActive") == 0, "healthy: M365 %s" % m)
        check("OK — endpoints respondem normalmente" in text.out, "healthy: M365 section text")
        e = j.get("WANExposure") or {}
        check(e.get("ip") == PUBLIC_IP and e.get("found") is False and not e.get("ports") and not e.get("error"),
              "healthy: exposure %s" % e)
        check(http("internetdb.shodan.io", "GET", "/" + PUBLIC_IP), "healthy: exposure not asked")
        # The text run checks for updates: one manifest request, no notice.
        check(http("releases.orvelta.example", "GET", "/tools/corvane/version.json"), "healthy: no update check")
        check("4.0.0" not in text.err, "healthy: update notice for the same version")
        for e in http("ipwhois.app") + http("internetdb.shodan.io"):
            check(e["headers"].get("User-Agent", "").startswith("ORVELTA-Corvane/"), "healthy: UA %s" % e["host"])
    if landed("hostinv"):
        check((j.get("Sys") or {}).get("Hostname") not in (None, "", "desconhecido"), "healthy: host name")


def sc_captive():
    text, js = Run("text"), Run("json")
    common_text(text)
    common_json(js)
    j = js.json or {}
    severity_checks(text, rede_below=30, m365=25)
    if landed("web"):
        cp = ((j.get("Connectivity") or {}).get("CaptivePortal")) or {}
        check(cp.get("Detected") is True and cp.get("Status") == 302
              and cp.get("Note") == "redirecionado para login (captive portal)", "captive: record %s" % cp)
        check("Captive portal detectado" in top3(text.out), "captive: not in the Top 3")
        check("[AVISO] Login Wi-Fi pendente — " in text.out, "captive: correlation line")
        sec = section(text.out, "CONECTIVIDADE AVANCADA") or ""
        check(re.search(r"Status:\s+DETECTADO", sec), "captive: section status")


def sc_hijack():
    text, js = Run("text"), Run("json")
    common_text(text)
    common_json(js)
    severity_checks(text, rede_below=30, m365=25)
    if landed("web"):
        check("DNS hijack suspeito em cloudflare-dns.com" in top3(text.out), "hijack: DNS_HIJACK not in the Top 3")
        check("DNS_HIJACK" in finding_ids(js), "hijack: DNS_HIJACK not in the JSON findings %s" % finding_ids(js))
        sec = section(text.out, "CONECTIVIDADE AVANCADA") or ""
        check("127.66.0.1" in sec and HOSTS["cloudflare-dns.com"] in sec, "hijack: both answers in the section")
        check("ALERTA — DNS divergente" in sec, "hijack: result line")
        # Interception, and a site reached over plain HTTP whose certificate
        # is never shown valid (443 carries the interceptor's certificate).
        check("[AVISO] TLS inspection ativo — " in text.out, "hijack: TLS inspection correlation")
        site = section(text.out, "DIAGNÓSTICO DE SITE") or ""
        check(re.search(r"Acessível:\s+SIM", site) and "VÁLIDO" not in site, "hijack: URL test section")
        pub = [e for e in LOG if e["kind"] == "dns" and e["server"] == "1.1.1.1" and e["name"] == "cloudflare-dns.com"]
        check(pub, "hijack: 1.1.1.1 was never asked")
    # -skip speed,traceroute: nothing reaches the speed service, and both
    # sections say they were skipped.
    check(not http("speed.cloudflare.com"),
          "hijack: the skipped speed test reached the speed service")
    for step, title in (("speed", "VELOCIDADE"), ("traceroute", "TRACEROUTE")):
        check("Etapa pulada a pedido (-skip %s)." % step in (section(text.out, title) or ""),
              "hijack: %s section does not say it was skipped" % step)


def sc_dnsintercept():
    # Every UDP answer for the DoH host is rewritten on the path, so the
    # local and public UDP answers agree; only TCP 53 shows the truth.
    text, js = Run("text"), Run("json")
    common_text(text)
    common_json(js)
    if landed("web"):
        check("DNS interceptado no caminho (cloudflare-dns.com)" in top3(text.out),
              "dnsintercept: interception not in the Top 3")
        titles = [f.get("Title") for f in ((js.json or {}).get("Findings") or [])]
        check("DNS interceptado no caminho (cloudflare-dns.com)" in titles,
              "dnsintercept: interception not in the JSON findings")
        check("DNS hijack suspeito" not in text.out, "dnsintercept: told as a divergent resolver")
        sec = section(text.out, "CONECTIVIDADE AVANCADA") or ""
        check("ALERTA — DNS interceptado (respostas UDP/53 reescritas)" in sec, "dnsintercept: result line")
        check(re.search(r"IPs \(1\.1\.1\.1 TCP\):\s+" + re.escape(HOSTS["cloudflare-dns.com"]), sec),
              "dnsintercept: TCP answer in the section")
        tcp = [e for e in LOG if e["kind"] == "dns" and e.get("proto") == "tcp" and e["name"] == "cloudflare-dns.com"]
        check(tcp, "dnsintercept: 1.1.1.1 never asked over TCP")


def sc_m365():
    text, js = Run("text"), Run("json")
    common_text(text)
    common_json(js)
    j = js.json or {}
    severity_checks(text, rede=30, m365_below=25)
    if landed("outside"):
        m = j.get("M365Health") or {}
        check(m.get("IssuesActive") == 2 and m.get("GlobalIncident") is True
              and m.get("Services") == ["Outlook", "Teams"], "m365: record %s" % m)
        check("[1/3] CRITICO — Incidente global Microsoft 365 ativo" in top3(text.out), "m365: incident not first")
        check("INCIDENTE GLOBAL" in (section(text.out, "STATUS DO MICROSOFT 365") or ""), "m365: section")
        check("[INFO] Incidente Microsoft 365 global ativo — " in text.out, "m365: incident correlation")
    if landed("sockets"):
        check((j.get("TeamsVoIP") or {}).get("STUNReachable") is False, "m365: STUN answered")
        check("ALERTA — Teams UDP STUN bloqueado" in top3(text.out), "m365: Teams STUN not in the Top 3")
        if landed("netpath"):
            check("[CRITICO] Firewall bloqueando UDP 3478 (Teams VoIP) — " in text.out,
                  "m365: Teams UDP correlation")


def sc_corp():
    text, js = Run("text"), Run("json")
    common_text(text)
    page, prom = outputs_checks(text, "corp")
    check("3389/tcp" in page and "\ncorvane_exposure_open_ports " in prom, "corp: exposure in the outputs")
    common_json(js)
    j = js.json or {}
    severity_checks(text, m365_below=25)
    if landed("netpath"):
        tcp = {(t["Host"], t["Port"]): t for t in j.get("TCP") or []}
        check(not tcp[("smtp.office365.com", 587)]["Success"], "corp: 587 connected")
        check(not tcp[("outlook.office365.com", 993)]["Success"], "corp: 993 connected")
        check(tcp[("outlook.office365.com", 443)]["Success"], "corp: 443 failed")
        check("connection refused" in tcp[("smtp.office365.com", 587)]["Error"], "corp: 587 error text")
    if landed("protocols"):
        probes = {p["protocol"]: p for p in (j.get("MailProbe") or {}).get("probes") or []}
        check(set(probes) == {"SMTP", "IMAP", "POP3"}, "corp: mail probes %s" % list(probes))
        if set(probes) == {"SMTP", "IMAP", "POP3"}:
            check(not probes["SMTP"]["reachable"] and not probes["IMAP"]["reachable"], "corp: blocked mail reachable")
            check(probes["POP3"]["reachable"], "corp: POP3 unreachable")
    if landed("sockets"):
        n = j.get("NTPDrift") or {}
        check(n.get("any_reachable") and 88 <= n.get("max_abs_offset_sec", 0) <= 92, "corp: clock offset %s" % n)
        check(re.search(r"\[1/3\] CRITICO — Relógio do cliente fora de sincronia \((8[89]|9[0-2])\.\ds\)",
                        top3(text.out)), "corp: clock finding not first")
    if landed("protocols"):
        t3 = top3(text.out)
        check("SMTP M365 inalcançável: smtp.office365.com:587" in t3, "corp: SMTP finding not in the Top 3")
        check("IMAP M365 inalcançável: outlook.office365.com:993" in t3, "corp: IMAP finding not in the Top 3")
    if landed("outside"):
        e = j.get("WANExposure") or {}
        check(e.get("found") and e.get("ports") == [22, 443, 3389] and len(e.get("vulns") or []) == 2,
              "corp: exposure %s" % e)
        sec = section(text.out, "EXPOSICAO INTERNET (SHODAN)") or ""
        check("3389" in sec and "CVE-2024-6387" in sec, "corp: exposure section")
        sec = section(text.out, "EXPOSICAO INTERNET (SHODAN)") or ""
        check("[CRITICO] VULNERABILIDADES DETECTADAS (2 CVE(s)):" in sec, "corp: CVE lines")


def outputs_checks(text, name):
    """The -html page holds every section of the text report; -metrics its figures."""
    page = read(os.path.join(D, "text.html"))
    check(page.startswith("<!DOCTYPE html>") and "script-src 'none'" in page, "%s: HTML page" % name)
    for title in re.findall(r"^={70}\n  (.+)\n={70}$", text.out, re.M)[1:]:
        check("<h2>%s</h2>" % html.escape(title, quote=True).replace("&#x27;", "&#39;") in page,
              "%s: section %r missing from the page" % (name, title))
    prom = read(os.path.join(D, "text.prom"))
    check(re.search(r"^corvane_severity_score \d+$", prom, re.M), "%s: metrics file" % name)
    check("Relatório HTML salvo em: " in text.out and "Métricas salvas em: " in text.out, "%s: output lines" % name)
    return page, prom


def sc_weaksite():
    text, js = Run("text"), Run("json")
    common_text(text)
    common_json(js)
    page, prom = outputs_checks(text, "weaksite")
    if landed("protocols"):
        cert = (((js.json or {}).get("TLSAudit") or {}).get("cert") or {})
        check(isinstance(cert.get("days_to_expiry"), int), "weaksite: days_to_expiry %r" % cert.get("days_to_expiry"))
    if landed("protocols"):
        check('corvane_tls_grade_info{host="www.loja-antiga.example",grade=' in prom, "weaksite: grade metric")
        check('class="grade"' in page, "weaksite: grade badge")
    if landed("protocols"):
        sec = section(text.out, "AUDITORIA TLS/SSL — www.loja-antiga.example") or ""
        check(re.search(r"Versões aceitas:\s+TLS 1\.0 \(BEAST\)", sec), "weaksite: TLS 1.0 not reported")
        check("⚠️  Certificado self-signed" in sec, "weaksite: self-signed line")
        check(re.search(r"\[ HSTS \]\n  -+\n  Presente:\s+não\n", sec), "weaksite: HSTS shown present")
        grade = re.search(r"Grade:\s+(\S+)", sec)
        check(grade and grade.group(1) not in ("A+", "A"), "weaksite: grade %s" % (grade and grade.group(1)))
    if landed("web"):
        u = section(text.out, "DIAGNÓSTICO DE SITE") or ""
        check(u, "weaksite: URL test section missing")


SHARE_SECRET = b"simnet-share-secret"  # exported by simnet.sh


def body_bytes(e):
    return e["body"].encode("utf-8", "surrogateescape")


def sc_delivery():
    js = Run("json")
    common_json(js)
    j = js.json or {}
    if landed("delivery"):
        puts = http("share.orvelta.example", "PUT", "/r/")
        check(len(puts) == 1, "delivery: share uploads %d" % len(puts))
        for p in puts:
            b = body_bytes(p)
            want = "sha256=" + hmac.new(SHARE_SECRET, b, hashlib.sha256).hexdigest()
            check(p["headers"].get("X-Corvane-Signature") == want, "delivery: share signature")
            check(p["path"] == "/r/" + hashlib.sha256(b).hexdigest()[:12], "delivery: share path %s" % p["path"])
            check(p["headers"].get("Content-Type") == "application/json", "delivery: share content type")
            try:
                payload = json.loads(b)
                check(payload.get("Nome") == "Cliente", "delivery: share payload not anonymised")
                check((payload.get("WAN") or {}).get("PublicIP") in ("", None, "203.0.X.X"),
                      "delivery: public address in the share payload")
            except ValueError:
                failures.append("delivery: share payload is not JSON")
            check("🔗 Link compartilhável (válido 7d): https://share.orvelta.example" + p["path"] in js.err,
                  "delivery: share link line")
        check("   (payload anonimizado — use -no-anonymize para link sem redação)" in js.err,
              "delivery: anonymised note")
        check(j.get("Nome") == "Ana", "delivery: the JSON output was anonymised too")
        hooks = http("hooks.orvelta.example", "POST", "/webhook/vuv-corvane")
        check(len(hooks) == 1, "delivery: webhook posts %d" % len(hooks))
        if hooks:
            raw = body_bytes(hooks[0])
            try:
                p = json.loads(raw)
            except ValueError:
                p = {}
                failures.append("delivery: webhook payload is not JSON")
            check(list(p) == sorted(p), "delivery: webhook keys not in order")
            check(p.get("phone") == "5511999990000" and p.get("nome") == "Ana"
                  and p.get("source") == "corvane-cli" and p.get("version") == "4.0.0", "delivery: webhook fields")
            check("SEVERITY SCORE" in p.get("report", "") and "ANALISE PRELIMINAR" in p.get("report", ""),
                  "delivery: report not in the payload")
            check(p.get("severity_score") == (j.get("SeverityScore") or {}).get("Total"), "delivery: webhook score")
            check(p.get("url") == "https://www.loja-segura.example", "delivery: webhook url %r" % p.get("url"))
            check(b"\n" not in raw and b": " not in raw.split(b'"report"')[0], "delivery: payload not compact")
        # Standard output is the document alone (jq reads it); the webhook's
        # notices go to standard error.
        check(js.tail == "\n", "delivery: text after the JSON document %r" % js.tail)
        check("Enviando para zUQ...\nDiagnóstico enviado. zUQ entrará em contato pelo WhatsApp informado.\n" in js.err,
              "delivery: webhook notices not on standard error")
    if landed("netpath"):
        rp = j.get("Replay") or {}
        check(rp.get("Iterations") == 2 and rp.get("IntervalSec") == 1 and len(rp.get("Samples") or []) == 2,
              "delivery: replay %s" % {k: rp.get(k) for k in ("Iterations", "IntervalSec", "Note")})
        if landed("web"):
            # Each round repeats the URL test as well as the pings.
            for smp in rp.get("Samples") or []:
                u = smp.get("URLTest") or {}
                check(u.get("reachable") and u.get("status_code") == 200, "delivery: replay URL test %s" % u)
    if landed("sockets"):
        h = j.get("HostReach") or {}
        check(h.get("target") == "fileserver.corp.example:445" and h.get("any_port_open"), "delivery: host %s" % h)
        check(any(e["kind"] == "tcp" and e["port"] == 445 for e in LOG), "delivery: nothing reached :445")


def sc_schedule():
    run = Run("sched")
    check(run.rc == 0, "schedule: exit status %s" % run.rc)
    if landed("delivery"):
        d = os.path.join(D, "run", "amostras")
        files = sorted(f for f in os.listdir(d) if f.endswith(".txt")) if os.path.isdir(d) else []
        check(len(files) == 1 and re.fullmatch(r"corvane_schedule_\d{8}_\d{6}\.txt", files[0] if files else ""),
              "schedule: sample files %s" % files)
        check("Schedule completo. 1 amostras em " in run.out, "schedule: completion line")
        check("Aguardando até" not in run.out, "schedule: waited after the only sample")
        check("[  0%]" not in run.out, "schedule: progress lines of the single run")
        summary = read(os.path.join(d, "corvane_schedule_resumo.html"))
        check("Resumo do schedule" in summary and "1 de 1 amostras" in summary, "schedule: summary page")
        csv = read(os.path.join(d, "corvane_schedule.csv")).split("\r\n")
        check(len(csv) == 3 and csv[0].startswith("amostra,inicio,") and csv[1].startswith("1,"),
              "schedule: CSV rows %r" % csv[:3])
        prom = read(os.path.join(D, "sched.prom"))
        check("\ncorvane_schedule_sample 1\n" in prom and "\ncorvane_url_up{domain=\"www.loja-segura.example\"} 1\n" in prom,
              "schedule: metrics file")


def sc_update():
    text = Run("text")
    common_text(text)
    if landed("outside"):
        check("4.1.0" in text.err, "update: no update notice on stderr")
        check("4.1.0" not in text.out, "update: notice on stdout")
        check("Download: https://releases.orvelta.example/corvane-4.1.0.tgz" in text.err,
              "update: the Linux download is not offered")
        db = os.path.join(D, "home", ".cache", "corvane", "IP2LOCATION-LITE-DB11.BIN")
        check(os.path.exists(db) and os.path.getsize(db) > 3 << 20, "update: database not stored")
        tag = open(db + ".etag").read().strip() if os.path.exists(db + ".etag") else None
        check(tag == "simnet-etag-1", "update: tag file %r" % tag)
        check(len(http("releases.orvelta.example", "GET", "/geoip/IP2LOCATION-LITE-DB11.BIN.etag")) == 1,
              "update: tag asked once")
        sec = section(text.out, "CONEXAO DE SAIDA") or ""
        check(PUBLIC_IP in sec and "Campinas" in sec, "update: location not from the database:\n" + sec)


SC_FUNCS = {k[3:]: v for k, v in globals().items() if k.startswith("sc_")}


def unknown_names():
    """Forward lookups of names the simulated internet does not know: a host
    the program dials that is missing from the endpoint table."""
    known = set(HOSTS) | {"ipv6.google.com"}
    return sorted({e["name"] for e in LOG if e["kind"] == "dns" and e["qtype"] in (1, 28)
                   and e["name"] not in known})


def schema_checks():
    """Every JSON document a scenario wrote validates against the published
    schema, and carries the contract's own keys."""
    sys.path.insert(0, os.path.join(SRC, "tests", "e2e"))
    try:
        import json_schema_check
    except ImportError as e:
        failures.append("json schema: validator missing (python3-jsonschema): %s" % e)
        return
    schema = json.load(open(os.path.join(SRC, "docs", "corvane-cli.schema.json")))
    validator = json_schema_check.Draft202012Validator(schema)
    for name in sorted(os.listdir(D)):
        if not (name.startswith("json") and name.endswith(".stdout")):
            continue
        try:
            doc, _ = json.JSONDecoder().raw_decode(read(os.path.join(D, name)))
        except ValueError:
            continue  # reported by the run's own checks
        for p in json_schema_check.problems(validator, doc):
            failures.append("%s: %s does not follow the schema: %s" % (SC, name, p))
        check(doc.get("SchemaVersion") == 1, "%s: %s SchemaVersion %r" % (SC, name, doc.get("SchemaVersion")))
        check(isinstance(doc.get("Findings"), list), "%s: %s Findings not a list" % (SC, name))


def finding_ids(run):
    return [f.get("ID") for f in ((run.json or {}).get("Findings") or [])]


def main():
    if SC not in SC_FUNCS:
        print("unknown scenario " + SC)
        return 2
    families_note()
    SC_FUNCS[SC]()
    schema_checks()
    bad = unknown_names()
    check(not bad, "%s: lookups of hosts outside the endpoint table: %s" % (SC, bad))
    for f in failures:
        print("  FAIL %s" % f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
