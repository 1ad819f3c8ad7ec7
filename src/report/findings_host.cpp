// Host rules of the findings catalogue: antivirus (kept, never fired),
// firewall, disk SMART status, CPU, memory and disk space.
#include "base/text.h"
#include "report/findings_rules.h"

namespace corvane::findings {

// On Linux workstations having no antivirus is the normal state, and the
// security collector reports it only as the marker "nenhum detectado" with
// the state "unknown". Firing a CRITICO finding on it would push the network
// findings the desk actually acts on out of the Top 3, so the pair stays in
// the catalogue (its fixed fields are part of the rule set) but never fires.
const Finding& avDisabledTemplate() {
  static const Finding t =
      makeTemplate("AV_DISABLED", "Segurança", "CRITICO", 90, 95, "Analista N2", "TomTicket", "15min");
  return t;
}
const Finding& avMissingTemplate() {
  static const Finding t = [] {
    Finding f = makeTemplate("AV_MISSING", "Segurança", "CRITICO", 85, 80, "Analista N2", "TomTicket", "1h");
    f.Title = "Nenhum antivírus detectado";
    return f;
  }();
  return t;
}

namespace {

const Finding& tFirewall() {
  static const Finding t =
      makeTemplate("FIREWALL_OFF", "Segurança", "ALERTA", 60, 95, "Analista N2", "TomTicket", "1h");
  return t;
}
const Finding& tSmart() {
  static const Finding t =
      makeTemplate("DISK_SMART_FAILING", "Segurança", "CRITICO", 95, 90, "Analista N2", "TomTicket", "15min");
  return t;
}
const Finding& tCPU() {
  static const Finding t =
      makeTemplate("CPU_HIGH", "Performance", "ALERTA", 65, 95, "Analista N1", "TomTicket", "1h");
  return t;
}
const Finding& tMem() {
  static const Finding t =
      makeTemplate("MEM_HIGH", "Performance", "ALERTA", 60, 95, "Analista N1", "TomTicket", "1h");
  return t;
}
const Finding& tDiskFull() {
  static const Finding t =
      makeTemplate("DISK_FULL", "Performance", "ALERTA", 55, 95, "Analista N1", "TomTicket", "1h");
  return t;
}

void securityRules(const DiagData& d, std::vector<Finding>& out) {
  if (!d.Sec) return;
  const SecurityInfo& s = *d.Sec;
  int off = (s.FirewallDomain == "OFF") + (s.FirewallPrivate == "OFF") + (s.FirewallPublic == "OFF");
  // One profile off is a deliberate local choice often enough; two or more
  // is the firewall being switched off.
  if (off >= 2) {
    Finding f = tFirewall();
    f.Tension = "Cliente está com a porta da frente da máquina aberta — proteção de borda do sistema desligada";
    f.Mechanism = strf("Firewall do sistema (ufw/firewalld/nftables) desligado em %d perfis (Domain=%s, Private=%s, Public=%s)", off,
                       s.FirewallDomain.c_str(), s.FirewallPrivate.c_str(), s.FirewallPublic.c_str());
    f.Title = strf("Firewall do sistema desligado em %d perfil(is)", off);
    f.Detail = strf("Domain=%s, Private=%s, Public=%s", s.FirewallDomain.c_str(), s.FirewallPrivate.c_str(),
                    s.FirewallPublic.c_str());
    f.NextAction =
        "No TomTicket, orientar ativação do firewall ('sudo ufw enable', ou 'sudo systemctl enable --now "
        "firewalld', ou as regras nftables da distribuição). Se a máquina é gerenciada (Ansible, Puppet, política "
        "central), validar se a política está sobrescrevendo — pode exigir mudança na política.";
    out.push_back(std::move(f));
  }

  for (const auto& disk : s.DiskHealth) {
    if (disk.Status.empty() || disk.Status == "OK") continue;
    const std::string model = dashForm(disk.Model);
    const std::string serial = dashForm(disk.Serial);
    const std::string status = dashForm(disk.Status);
    Finding f = tSmart();
    f.Tension = "Cliente está prestes a perder dados — o disco da máquina dele está com falha iminente";
    f.Mechanism = strf("Disco %s (serial %s) reporta SMART status %s — indicador físico de falha em curso",
                       model.c_str(), serial.c_str(), status.c_str());
    f.Title = strf("Disco com SMART status %s: %s", status.c_str(), model.c_str());
    f.Detail = strf("Serial %s.", serial.c_str());
    f.NextAction =
        "URGENTE no TomTicket: comunicar cliente sobre risco e iniciar backup imediato dos dados. Escalar pra "
        "substituição do disco. Anexar serial e modelo no ticket pra acelerar cotação.";
    out.push_back(std::move(f));
  }
}

void performanceRules(const DiagData& d, std::vector<Finding>& out) {
  if (!d.Perf) return;
  const PerfInfo& p = *d.Perf;
  if (p.CPULoadPct > 90) {
    Finding f = tCPU();
    f.Tension = "Cliente sente máquina travada — abrir programas e clicar em qualquer coisa demora muito";
    f.Mechanism = strf(
        "CPU em %.0f%% no momento da coleta — sobrecarga sustentada causa travamentos e lentidão geral",
        p.CPULoadPct);
    f.Title = strf("CPU em %.0f%% (sobrecarga)", p.CPULoadPct);
    f.Detail = "Pode causar travamentos e lentidão geral.";
    f.NextAction =
        "No TomTicket, orientar cliente a abrir o top (ou 'systemd-cgtop') e verificar processos no topo. Se máquina travada: "
        "reboot. Se padrão recorrente: validar com Bitdefender (malware/mineração) e investigar app problemático.";
    out.push_back(std::move(f));
  }
  if (p.MemUsedPct > 95) {
    Finding f = tMem();
    f.Tension = "Cliente sente máquina engasgando — programas abertos ficam congelados e o sistema usa muito disco";
    f.Mechanism = strf(
        "RAM em %.0f%% — sistema operacional usando swap em disco pesadamente, o que reduz performance percebida "
        "em ordens de magnitude",
        p.MemUsedPct);
    f.Title = strf("RAM em %.0f%% (esgotada)", p.MemUsedPct);
    f.Detail = "Sistema usando swap pesadamente.";
    f.NextAction =
        "No TomTicket, orientar fechar apps abertos (especialmente browsers com muitas abas). Se padrão recorrente, "
        "escalar pra avaliação de upgrade RAM com inventário (ScalePad/warranty).";
    out.push_back(std::move(f));
  }
  for (const auto& disk : p.Disks) {
    if (!(disk.UsedPct > 95)) continue;
    const std::string drive = dashForm(disk.Drive);
    Finding f = tDiskFull();
    f.Tension = "Cliente está sem espaço pra salvar arquivos e o sistema fica travado — disco quase cheio degrada tudo";
    f.Mechanism = strf(
        "Disco %s em %.0f%% de uso (livre: %.1f GB) — abaixo de 5%% livre o sistema perde performance e pode até "
        "bloquear updates",
        drive.c_str(), disk.UsedPct, disk.FreeGB);
    f.Title = strf("Disco %s em %.0f%% (cheio)", drive.c_str(), disk.UsedPct);
    f.Detail = strf("Livre: %.1f GB", disk.FreeGB);
    f.NextAction =
        "No TomTicket, orientar limpeza (Downloads, lixeira, 'sudo apt clean', 'sudo journalctl --vacuum-size=200M'). "
        "Se padrão recorrente, avaliar upgrade SSD via inventário.";
    out.push_back(std::move(f));
  }
}

}  // namespace

void appendHostFindings(const DiagData& d, std::vector<Finding>& out) {
  securityRules(d, out);
  performanceRules(d, out);
}

}  // namespace corvane::findings
