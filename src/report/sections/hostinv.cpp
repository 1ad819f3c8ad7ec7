// Report sections of the host inventory: system, performance, security,
// management agents and hardware details.
#include "base/text.h"
#include "report/build.h"
#include "report/sections.h"

namespace corvane {

namespace {

// Cuts a text longer than `limit` bytes to limit-1 bytes plus "…".
std::string cutColumn(const std::string& s, size_t limit) {
  if (s.size() <= limit) return s;
  return cutBytes(s, limit - 1) + "…";
}

// Process names are chosen by whoever starts the process, so any local user
// can put escape sequences or line breaks into one. They are shown on one
// line without control characters; the record keeps the raw name.
std::string displayProcName(const std::string& name) {
  std::string s = sanitizeStr(name);
  for (char& c : s)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return s;
}

const std::string kRule70(70, '-');

}  // namespace

void writeSysSection(formatter& f, const std::optional<SysInfo>& s) {
  f.writeSection("SISTEMA");
  if (!s) {
    f.writeLine("  [erro ao coletar informações do sistema]");
    return;
  }
  f.writeField("Hostname", s->Hostname);
  f.writeField("Domínio", dash(s->Domain));
  f.writeField("Usuário", dash(s->Username));
  f.writeField("Sistema Operacional", dash(s->OSName));
  f.writeField("Versão", dash(s->OSVersion) + " (Build " + dash(s->BuildNumber) + ")");
  f.writeField("CPU", dash(s->CPUName));
  f.writeField("RAM Total", strf("%.1f GB", s->TotalRAMGB));
  f.writeField("Uptime", formatDuration(s->Uptime));
  f.writeField("Fuso Horário", dash(s->Timezone));
  f.writeField("Administrador", s->IsAdmin ? "Sim" : "Não");
  f.writeField(kRuntimeLabel, dash(s->RuntimeVersion));
}

void writePerfSection(formatter& f, const std::optional<PerfInfo>& p) {
  f.writeSection("DESEMPENHO LOCAL");
  if (!p) {
    f.writeLine("  [erro ao coletar métricas de desempenho]");
    return;
  }
  f.writeField("CPU (média 3 leituras)", strf("%.1f%%", p->CPULoadPct));
  f.writeField("Memória Total", strf("%.1f GB", p->MemTotalGB));
  f.writeField("Memória Livre", strf("%.1f GB", p->MemFreeGB));
  f.writeField("Uso de Memória", strf("%.1f%%", p->MemUsedPct));
  f.writeField("Plano de Energia", dash(p->PowerPlan));
  f.writeField("Eventos críticos (24h)", strf("%d (categorização indisponível)", p->CritEventCount));

  if (!p->Disks.empty()) {
    f.writeSub("Discos");
    f.writeLine("  " + padRight("Drive", 8) + strf(" %10s %10s %8s %s", "Total GB", "Livre GB", "Uso%", "Status"));
    for (const auto& d : p->Disks) {
      const char* status = d.UsedPct >= 90 ? "CRITICO" : d.UsedPct >= 80 ? "ALERTA" : "OK";
      f.writeLine("  " + padRight(d.Drive, 8) + strf(" %10.1f %10.1f %7.1f%% %s", d.TotalGB, d.FreeGB, d.UsedPct, status));
    }
  }
  auto procHeader = [&](const char* last) {
    f.writeLine("  " + padRight("Processo", 32) + " " + padRight("PID", 8) + " " + last);
  };
  if (!p->TopCPUProcs.empty()) {
    f.writeSub("Top 5 Processos — CPU");
    procHeader("Tempo CPU");
    for (const auto& pr : p->TopCPUProcs)
      f.writeLine("  " + padRight(displayProcName(pr.Name), 32) + " " + padRight(pr.PID, 8) + " " + pr.CPUTime);
  }
  if (!p->TopRAMProcs.empty()) {
    f.writeSub("Top 5 Processos — RAM");
    procHeader("Memória");
    for (const auto& pr : p->TopRAMProcs)
      f.writeLine("  " + padRight(displayProcName(pr.Name), 32) + " " + padRight(pr.PID, 8) + " " +
                  strf("%.0f MB", pr.MemoryMB));
  }
}

void writeSecuritySection(formatter& f, const std::optional<SecurityInfo>& s) {
  f.writeSection("SEGURANCA E IDENTIFICACAO");
  if (!s) {
    f.writeLine("  [erro ao coletar informações de segurança]");
    return;
  }
  f.writeField("Serial Number (BIOS)", dash(s->SerialNumber));
  f.writeField("Versão BIOS", dash(s->BIOSVersion));
  f.writeField("Antivírus", dash(s->AntivirusName));
  f.writeField("Estado AV", dash(s->AntivirusState));
  f.writeField("Junção ao Domínio", dash(s->DomainJoin));
  f.writeSub("Firewall Windows");
  f.writeField("Perfil Domínio", dash(s->FirewallDomain));
  f.writeField("Perfil Privado", dash(s->FirewallPrivate));
  f.writeField("Perfil Público", dash(s->FirewallPublic));
  if (s->DiskHealth.empty()) return;
  f.writeSub("Saúde dos Discos (SMART)");
  f.writeLine("  " + padRight("Modelo", 30) + " " + padRight("Serial", 20) + " " + padLeft("Tamanho", 10) + " Status");
  f.writeLine("  " + kRule70);
  for (const auto& d : s->DiskHealth) {
    f.writeLine("  " + padRight(cutColumn(d.Model, 30), 30) + " " + padRight(cutColumn(d.Serial, 20), 20) + " " +
                strf("%9.0f GB ", d.SizeGB) + (d.Status.empty() ? std::string("Desconhecido") : d.Status));
  }
}

void writeAgentsSection(formatter& f, const std::optional<AgentsInfo>& a) {
  f.writeSection("AGENTES DE GERENCIAMENTO");
  if (!a || a->Agents.empty()) {
    f.writeLine("  [nenhum agente verificado]");
    return;
  }
  auto row = [](const std::string& c1, const std::string& c2, const std::string& c3, const std::string& c4) {
    return "  " + padRight(c1, 36) + " " + padRight(c2, 12) + " " + padRight(c3, 8) + " " + c4;
  };
  f.writeLine("");
  f.writeLine(row("Agente", "Serviço", "Status", "Estado"));
  f.writeLine("  " + kRule70);
  int installed = 0, running = 0, stopped = 0, missing = 0;
  for (const auto& ag : a->Agents) {
    std::string svc = ag.Service.empty() ? std::string("-") : cutColumn(ag.Service, 12);
    f.writeLine(row(ag.Name, svc, ag.Installed ? "Sim" : "Não", ag.State));
    if (ag.Installed) {
      ++installed;
      if (ag.Running) ++running;
      else ++stopped;
    } else {
      ++missing;
    }
  }
  f.writeLine("");
  f.writeLine(strf("  Resumo: %d instalados (%d ativos, %d parados), %d não encontrados", installed, running, stopped,
                   missing));
}

void writeHWExtraSection(formatter& f, const std::optional<HWExtra>& hw) {
  if (!hw) return;
  f.writeSection("HARDWARE E SEGURANCA — DETALHES");
  if (hw->GPU && !hw->GPU->Name.empty()) {
    f.writeSub("GPU");
    f.writeField("Modelo", hw->GPU->Name);
    if (!hw->GPU->DriverVersion.empty()) f.writeField("Driver", hw->GPU->DriverVersion);
  }
  if (hw->Battery && hw->Battery->Present) {
    const auto& b = *hw->Battery;
    f.writeSub("Bateria");
    if (b.HealthPct > 0)
      f.writeField("Saúde", strf("%d%%", b.HealthPct) + (b.HealthPct < 70 ? " [AVISO — bateria degradada]" : ""));
    if (b.CycleCount > 0) f.writeField("Ciclos", strf("%d", b.CycleCount));
    if (!b.Status.empty()) f.writeField("Status", b.Status);
  }
  if (hw->TPM) {
    const auto& t = *hw->TPM;
    f.writeSub("TPM");
    if (t.Present) {
      f.writeField("Presente", "SIM");
      if (!t.Version.empty()) f.writeField("Versão", t.Version);
      f.writeField("Pronto", t.Ready ? "SIM" : "NÃO");
      f.writeField("Ativado", t.Activated ? "SIM" : "NÃO");
    } else {
      f.writeField("Presente", "NÃO");
    }
  }
  if (hw->Drivers && !hw->Drivers->Note.empty()) {
    f.writeSub("Drivers");
    f.writeLine("  " + hw->Drivers->Note);
  }
}

}  // namespace corvane
