#include "support/rich_record.h"

#include <chrono>

#include "base/text.h"

namespace corvane::testutil {

DiagData richRecord(const std::string& h) {
  // `h` is appended to peer- and machine-controlled strings.
  auto x = [&](std::string s) { return s + h; };
  DiagData d;
  d.Nome = x("Ana Souza");
  d.Email = "ana@cliente.example";
  d.Descricao = x("Teams cai nas chamadas\ndesde segunda");
  d.Version = kVersion;
  d.GeneratedAt = std::chrono::system_clock::from_time_t(1773162309);  // 2026-03-10

  SysInfo sys;
  sys.Hostname = x("nb-ana");
  sys.OSName = "Debian GNU/Linux 12 (bookworm)";
  sys.CPUName = x("Intel(R) Core(TM) i5-8250U");
  sys.TotalRAMGB = 7.6;
  sys.Uptime = std::chrono::hours(50);
  d.Sys = sys;

  NetInfo net;
  Adapter a;
  a.Name = x("wlp2s0");
  a.MACAddress = "00:11:22:33:44:55";
  a.IPAddresses = {"192.168.15.23"};
  a.WiFi = WiFiDetail{};
  net.Adapters = {a};
  net.DefaultGateway = "192.168.15.1";
  net.DNSServers = {"192.168.15.1"};
  net.PrimaryAdapter = "wlp2s0";
  d.Net = net;

  struct P {
    const char* target;
    const char* label;
    int recv;
    double mn, avg, mx, jit;
  };
  for (const P& p : {P{"192.168.15.1", "Gateway", 20, 1.2, 3.4, 48.0, 6.1},
                     P{"8.8.8.8", "Google DNS", 18, 14.0, 22.5, 95.0, 11.2},
                     P{"1.1.1.1", "Cloudflare DNS", 20, 12.1, 15.0, 31.0, 2.3},
                     P{"outlook.office365.com", "Outlook", 17, 20.3, 180.7, 420.0, 120.5},
                     P{"teams.microsoft.com", "Teams", 0, 0, 0, 0, 0}}) {
    PingResult r;
    r.Target = p.target;
    r.Label = x(p.label);
    r.Sent = 20;
    r.Recv = p.recv;
    r.LossPct = (20.0 - p.recv) / 20 * 100;
    r.MinMs = p.mn;
    r.AvgMs = p.avg;
    r.MaxMs = p.mx;
    r.JitterMs = p.jit;
    if (p.recv == 0) r.Error = x("100% packet loss");
    d.Pings.push_back(r);
  }
  for (const char* dom : {"outlook.office365.com", "teams.microsoft.com", "login.microsoftonline.com"}) {
    DnsResult r;
    r.Domain = dom;
    r.Attempts = 5;
    r.AvgMs = 35.5;
    r.MinMs = 20;
    r.MaxMs = 80;
    r.LastIP = "52.97.1.1";
    d.DNS.push_back(r);
  }
  d.DNS[0].Fails = 5;
  d.DNS[0].AvgMs = 0;

  SpeedResult sp;
  sp.Source = "ookla";
  sp.DownloadMbps = 87.31;
  sp.UploadMbps = 11.9;
  sp.PingMs = 18.4;
  sp.ISP = x("Operadora Exemplo");
  sp.ServerName = x("São Paulo");
  for (const char* r : {"sa-east-1", "us-east-1", "eu-west-1"}) {
    RegionLatency rl;
    rl.Region = r;
    rl.Endpoint = std::string("https://s3.") + r + ".amazonaws.com";
    rl.OK = std::string(r) != "eu-west-1";
    rl.RTTMs = rl.OK ? (r[0] == 's' ? 21 : 130) : 0;
    sp.RegionLatency.push_back(rl);
  }
  d.Speed = sp;

  for (const char* t : {"outlook.office365.com", "teams.microsoft.com", "login.microsoftonline.com"}) {
    TcpResult r;
    r.Host = t;
    r.Port = 443;
    r.Label = "HTTPS";
    r.Success = std::string(t) != "teams.microsoft.com";
    r.LatencyMs = r.Success ? 25 : 0;
    if (!r.Success) r.Error = x("i/o timeout");
    d.TCP.push_back(r);
  }
  {
    TracerouteResult tr;
    tr.Target = "outlook.office365.com";
    const double rtts[] = {2.1, 9.8, 12.4, -1, 25.6, 31.0, 30.2, 152.9, 160.3};
    for (int i = 0; i < 9; ++i) {
      TraceHop hop;
      hop.Hop = i + 1;
      if (rtts[i] < 0) {
        hop.RTTs = {-1, -1, -1};
        hop.LossPct = 100;
      } else {
        hop.IPs = {x(strf("100.64.0.%d", i + 1))};
        hop.RTTs = {rtts[i], rtts[i] + 1.5, rtts[i] - 0.5};
        hop.AvgMs = rtts[i] + 0.33;
        hop.MinMs = rtts[i] - 0.5;
        hop.MaxMs = rtts[i] + 1.5;
        hop.JitterMs = 2;
      }
      tr.Hops.push_back(hop);
    }
    d.Traces.push_back(tr);
  }

  PerfInfo perf;
  perf.CPULoadPct = 76.5;
  perf.MemTotalGB = 7.6;
  perf.MemFreeGB = 1.1;
  perf.MemUsedPct = 85.5;
  ProcessInfo pi;
  pi.Name = x("teams-for-linux");
  pi.PID = "4242";
  pi.CPUTime = "01:02:03";
  pi.MemoryMB = 812;
  perf.TopCPUProcs = {pi};
  perf.TopRAMProcs = {pi};
  DiskInfo disk;
  disk.Drive = x("/");
  disk.TotalGB = 234;
  disk.FreeGB = 9;
  disk.UsedPct = 96.2;
  perf.Disks = {disk};
  d.Perf = perf;

  SecurityInfo sec;
  sec.AntivirusName = "nenhum detectado";
  sec.AntivirusState = "unknown";
  sec.FirewallDomain = sec.FirewallPrivate = sec.FirewallPublic = "OFF";
  d.Sec = sec;

  AgentsInfo ag;
  AgentStatus st;
  st.Name = "NinjaOne";
  st.Installed = true;
  st.State = "Stopped";
  ag.Agents = {st};
  d.Agents = ag;

  WANInfo wan;
  wan.PublicIP = "203.0.113.7";
  wan.Country = "Brasil";
  wan.City = x("São Paulo");
  wan.ISP = x("Operadora Exemplo");
  wan.ASN = "AS64500";
  wan.GeoAvail = true;
  d.WAN = wan;

  URLTestResult u;
  u.URL = "https://www.exemplo.com.br/";
  u.Domain = "www.exemplo.com.br";
  u.Reachable = true;
  u.StatusCode = 200;
  u.HTTPLatencyMs = 640;
  u.TTFBMs = 410;
  u.SSLValid = true;
  u.SSLExpireDays = 12;
  u.SSLIssuer = x("Exemplo CA");
  u.PageSpeedScore = -1;
  u.PageSpeedSource = "skipped";
  d.URLTest = u;

  ConnectivityInfo c;
  CaptivePortalResult cp;
  cp.Endpoint = "http://connectivitycheck.gstatic.com/generate_204";
  cp.Status = 204;
  c.CaptivePortal = cp;
  d.Connectivity = c;

  MTUResult mtu;
  mtu.Interface = "wlp2s0";
  mtu.IfaceMTU = 1500;
  mtu.PathMTU = 1400;
  mtu.Probed = true;
  d.MTU = mtu;

  M365HealthInfo m;
  m.Probed = true;
  d.M365Health = m;

  TCPHealth th;
  th.SegmentsSent = 100000;
  th.SegmentsRetrans = 3100;
  th.RetransRatePct = 3.1;
  d.TCPHealth = th;

  TeamsVoIPResult tv;
  tv.STUNReachable = false;
  tv.Note = x("udp dial: i/o timeout");
  d.TeamsVoIP = tv;

  WANExposure ex;
  ex.IP = "203.0.113.7";
  ex.Found = true;
  ex.Ports = {22, 80, 443, 3389};
  ex.Vulns = {x("CVE-2023-0001"), "CVE-2023-0002"};
  ex.Hostnames = {x("cliente.example")};
  ex.PortsFilled = ex.VulnsFilled = ex.HostnamesFilled = true;
  d.WANExposure = ex;

  ADInfo ad;
  ad.Note = "AD checks disponíveis apenas em Windows";
  d.AD = ad;

  WiFiScan w;
  w.Available = true;
  w.IfaceName = "wlp2s0";
  w.Connected = true;
  w.CurrentSSID = x("Corp-5G");
  w.CurrentBSSID = "aa:bb:cc:00:11:22";
  w.CurrentSignal = 24;
  w.CurrentBand = "2.4GHz";
  struct AP {
    const char* ssid;
    int sig, ch;
    const char* band;
    bool cur;
  };
  int n = 0;
  for (const AP& ap : {AP{"Corp-5G", 24, 1, "2.4GHz", true}, AP{"Corp-5G", 78, 36, "5GHz", false},
                       AP{"Corp-5G", 66, 44, "5GHz", false}, AP{"Vizinho", 55, 6, "2.4GHz", false},
                       AP{"Café", 31, 11, "2.4GHz", false}, AP{"", 12, 1, "2.4GHz", false},
                       AP{"Lab", 90, 149, "5GHz", false}}) {
    WiFiAP a2;
    a2.SSID = x(ap.ssid);
    a2.BSSID = strf("aa:bb:cc:00:11:%02x", 0x22 + n++);
    a2.SignalPct = ap.sig;
    a2.RSSI = ap.sig / 2 - 100;
    a2.Channel = ap.ch;
    a2.Band = ap.band;
    a2.Security = "WPA2";
    a2.IsCurrent = ap.cur;
    w.APs.push_back(a2);
  }
  w.StickyClient = true;
  w.StickyEvidence = x("2 APs do mesmo SSID com sinal melhor");
  w.BetterAPCount = 2;
  w.SameSSIDCount = 3;
  w.Issues = {x("[CRITICO] Sinal muito baixo")};
  d.WiFiScan = w;

  TLSAuditResult t;
  t.Host = x("www.exemplo.com.br");
  t.Port = 443;
  t.Reachable = true;
  t.ProtoSupport.TLS10 = true;
  t.ProtoSupport.TLS12 = true;
  t.ProtoSupport.TLS13 = true;
  CipherInfo ci;
  ci.ID = 0xc02f;
  ci.Name = "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256";
  ci.TLSVer = "TLS 1.2";
  ci.Strength = "strong";
  ci.PFS = ci.AEAD = true;
  t.CipherSuites = {ci};
  t.Cert.Subject = x("CN=www.exemplo.com.br");
  t.Cert.Issuer = x("CN=Exemplo CA");
  t.Cert.DaysToExpiry = 12;
  t.HSTS.Present = false;
  Vulnerability v1;
  v1.ID = "TLS10_ENABLED";
  v1.Severity = "ALERTA";
  v1.Description = x("TLS 1.0 aceito");
  v1.Evidence = x("handshake TLS 1.0 concluído");
  Vulnerability v2;
  v2.ID = "HSTS_MISSING";
  v2.Severity = "AVISO";
  v2.Description = "HSTS ausente";
  v2.Evidence = x("sem cabeçalho Strict-Transport-Security");
  t.Vulnerabilities = {v1, v2};
  t.OverallGrade = "C";
  d.TLSAudit = t;

  PortCheckResult pc;
  pc.Host = "www.exemplo.com.br";
  pc.Resolved = "203.0.113.80";
  PortResult pr;
  pr.Port = 443;
  pr.Service = "HTTPS";
  pr.Open = true;
  pr.RTTms = 20;
  pc.Results = {pr};
  d.PortCheck = pc;

  MailProbeBundle mb;
  d.MailProbe = mb;
  IPv6Result v6;
  d.IPv6 = v6;

  NTPDriftResult ntp;
  NTPServerProbe s1;
  s1.Server = "time.windows.com";
  s1.Reachable = true;
  s1.OffsetSec = -2.75;
  s1.RTTms = 40;
  s1.Stratum = 2;
  NTPServerProbe s2;
  s2.Server = "pool.ntp.org";
  s2.Error = x("i/o timeout");
  ntp.Servers = {s1, s2};
  ntp.AnyReachable = true;
  ntp.MaxAbsOffsetSec = 2.75;
  d.NTPDrift = ntp;

  NATTypeResult nat;
  nat.NATType = "behind-nat";
  nat.Reachable = true;
  nat.MappedAddress = "203.0.113.7:40000";
  d.NATSTUN = nat;

  MSPHealth msp;
  d.MSPHealth = msp;
  return d;
}

}  // namespace corvane::testutil
