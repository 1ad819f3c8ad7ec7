#include "cli/options.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>

#include "base/text.h"
#include "base/url.h"
#include "base/userinfo.h"
#include "cli/pushgateway.h"
#include "cli/run_table.h"
#include "collect/web/speed_transfer.h"  // kDefaultSpeedMaxMB
#include "build_config.h"

namespace corvane {

namespace {

enum class Kind { String, Bool, Int };

struct OptDef {
  std::string name;
  Kind kind;
  std::string help;
  std::string def;  // default as text, for the usage listing
  std::function<void(Options&, const std::string&)> setString;
  std::function<void(Options&, bool)> setBool;
  std::function<void(Options&, int)> setInt;
};

const std::vector<OptDef>& optionTable() {
  static const std::vector<OptDef> table = [] {
    std::vector<OptDef> t;
    auto str = [&](std::string n, std::string help, std::string Options::*m) {
      t.push_back({std::move(n), Kind::String, std::move(help), "", [m](Options& o, const std::string& v) { o.*m = v; }, {}, {}});
    };
    auto boo = [&](std::string n, std::string help, bool Options::*m) {
      t.push_back({std::move(n), Kind::Bool, std::move(help), "false", {}, [m](Options& o, bool v) { o.*m = v; }, {}});
    };
    auto num = [&](std::string n, std::string help, int Options::*m, int def) {
      t.push_back({std::move(n), Kind::Int, std::move(help), std::to_string(def), {}, {}, [m](Options& o, int v) { o.*m = v; }});
    };
    str("nome", "Nome do usuário (opcional)", &Options::Nome);
    str("email", "Email do usuário (opcional)", &Options::Email);
    str("phone", "WhatsApp com DDI, ex: 5511999990000 (obrigatório com -send-zuq)", &Options::Phone);
    str("analyst",
        std::string("Email do analista ORVELTA responsável (opcional, default = ") + build::kSupportEmail + "). v3.10+",
        &Options::Analyst);
    str("desc", "Descrição do problema (opcional)", &Options::Desc);
    str("out", "Arquivo de saída (default: corvane_TIMESTAMP.txt)", &Options::Out);
    boo("send-zuq", "Enviar relatório via zUQ (WhatsApp + chamado automático)", &Options::SendZuq);
    boo("json", "Output em JSON em vez de texto", &Options::JSON);
    boo("stdout", "Imprimir relatório no terminal", &Options::Stdout);
    str("url", "URL para análise de site (ex: https://www.exemplo.com.br)", &Options::URL);
    str("host", "Host/IP para testar alcance via VPN (ex: 10.0.0.5:445, fileserver.local)", &Options::Host);
    boo("no-pagespeed", "Pular chamada PageSpeed (mais rápido, sem métricas Web Vitals)", &Options::NoPageSpeed);
    num("replay", "Número de rodadas de replay para detectar intermitência (0=desativado, padrão)", &Options::Replay, 0);
    num("replay-interval", "Intervalo entre rodadas de replay (segundos)", &Options::ReplayInterval, 30);
    num("schedule-hours", "Roda diagnóstico continuamente por N horas, 1 amostra por hora (0=desativado)",
        &Options::ScheduleHours, 0);
    str("schedule-out", "Diretório para salvar amostras schedule (padrão: ./corvane-schedule)", &Options::ScheduleOut);
    boo("no-auto-update", "Pula verificação de versão nova (auto-update silencioso)", &Options::NoAutoUpdate);
    boo("share", "Gera link curto compartilhável (R2 TTL 7d) — útil pra escalar entre analistas", &Options::Share);
    boo("no-anonymize", "Desativa anonimização do payload do link (padrão: anonimizado)", &Options::NoAnonymize);
    // Options of our own come after the documented set, never between.
    boo("version", "Mostra a versão do programa e sai", &Options::Version);
    str("html", "Grava também o relatório em HTML autocontido (gráficos, pronto para imprimir em A4) neste arquivo",
        &Options::HTML);
    str("metrics",
        "Grava as métricas da execução no formato texto do Prometheus neste arquivo (textfile collector do "
        "node_exporter); no schedule, regravado a cada amostra",
        &Options::Metrics);
    str("tls", "Só auditoria TLS de HOST[:PORTA] (porta 443 se omitida; IPv6 como [addr]:porta), com -json só o registro",
        &Options::TLS);
    boo("exit-code",
        "Status de saída conforme o resultado: 0 OK, 10 AVISO, 11 ALERTA, 12 CRITICO, 13 sem medição (com -tls: "
        "pela nota e pela confiança do certificado)",
        &Options::ExitCode);
    boo("quiet",
        "Sem linhas de progresso: a saída padrão leva só o relatório (-stdout) ou o JSON; avisos de entrega vão "
        "para a saída de erro",
        &Options::Quiet);
    std::string steps;
    for (auto n : skippableSteps()) steps += (steps.empty() ? "" : ", ") + std::string(n);
    str("skip", "Pula etapas do diagnóstico (lista separada por vírgula, ex: speed,traceroute): " + steps,
        &Options::Skip);
    num("speed-max-mb",
        strf("Teto de dados do teste de velocidade em MB, download e upload somados (0 = padrão: %d MB; com "
             "teto pedido, o teste embutido roda mesmo com o CLI da Ookla instalado)",
             kDefaultSpeedMaxMB),
        &Options::SpeedMaxMB, 0);
    str("push-gateway",
        "Envia as métricas da execução a um Prometheus Pushgateway nesta URL (job corvane, instance = nome da "
        "máquina), para máquinas que o Prometheus não alcança",
        &Options::PushGateway);
    boo("json-schema", "Mostra o JSON Schema dos documentos de -json (diagnóstico e -tls) e sai",
        &Options::JSONSchema);
    return t;
  }();
  return table;
}

bool parseBool(const std::string& s, bool& out) {
  static const char* yes[] = {"1", "t", "T", "TRUE", "true", "True"};
  static const char* no[] = {"0", "f", "F", "FALSE", "false", "False"};
  for (auto y : yes)
    if (s == y) return out = true, true;
  for (auto n : no)
    if (s == n) return out = false, true;
  return false;
}

// Integers are plain decimal as a user types them: an optional sign and
// digits only. A leading zero is no octal marker ("010" is ten), and
// prefixes or digit separators are syntax errors; a value beyond int is out
// of range.
enum class IntParse { Ok, Syntax, Range };

IntParse parseInt(const std::string& s, int& out) {
  size_t i = 0;
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    i = 1;
  }
  if (i == s.size()) return IntParse::Syntax;
  long long v = 0;
  bool range = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c < '0' || c > '9') return IntParse::Syntax;
    if (!range) v = v * 10 + (c - '0');
    if (v > static_cast<long long>(INT_MAX) + 1) range = true;
  }
  if (neg) v = -v;
  if (range || v > INT_MAX || v < INT_MIN) return IntParse::Range;
  out = static_cast<int>(v);
  return IntParse::Ok;
}

}  // namespace

std::string usageText() {
  std::string out = "Usage of corvane-cli:\n";
  for (const auto& d : optionTable()) {
    std::string line = "  -" + d.name;
    if (d.kind == Kind::String) line += " string";
    if (d.kind == Kind::Int) line += " int";
    line += "\n    \t" + d.help;
    if (d.kind == Kind::Int && d.def != "0") line += " (default " + d.def + ")";
    out += line + "\n";
  }
  return out;
}

bool parseOptions(const std::vector<std::string>& args, Options& o, std::string* err, std::string* diag) {
  auto fail = [&](const std::string& e, bool showError) {
    *err = e;
    *diag = (showError ? e + "\n" : "") + usageText();
    return false;
  };
  // Options that name a target or a destination: given empty (an unset
  // shell variable), they would silently mean "not asked".
  static const char* const needValue[] = {"url", "host", "tls", "out", "html", "metrics", "schedule-out", "skip",
                                               "push-gateway"};
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() < 2 || a[0] != '-') break;  // first non-option ends parsing
    size_t dashes = 1;
    if (a[1] == '-') {
      dashes = 2;
      if (a.size() == 2) {  // "--" ends parsing
        ++i;
        break;
      }
    }
    std::string name = a.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') return fail("bad flag syntax: " + a, true);
    bool hasValue = false;
    std::string value;
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    const OptDef* def = nullptr;
    for (const auto& d : optionTable())
      if (d.name == name) def = &d;
    if (!def) {
      if (name == "help" || name == "h") return fail("flag: help requested", false);
      return fail("flag provided but not defined: -" + name, true);
    }
    if (def->kind == Kind::Bool) {
      bool b = true;
      if (hasValue && !parseBool(value, b))
        return fail("invalid boolean value \"" + value + "\" for -" + name + ": parse error", true);
      def->setBool(o, b);
      continue;
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) return fail("flag needs an argument: -" + name, true);
      value = args[++i];
    }
    if (def->kind == Kind::String) {
      for (const char* n : needValue)
        if (name == n && trimSpace(value).empty())
          return fail("flag needs a non-empty value: -" + name, true);
      def->setString(o, value);
    } else {
      int v = 0;
      IntParse pr = parseInt(value, v);
      if (pr != IntParse::Ok) {
        return fail("invalid value \"" + value + "\" for flag -" + name + ": " +
                        (pr == IntParse::Range ? "value out of range" : "parse error"),
                    true);
      }
      def->setInt(o, v);
    }
  }
  // The program takes no operands: a word left over ("corvane-cli
  // exemplo.com.br -version") was meant as something, and running the
  // whole diagnostic without it would answer another question.
  if (i < args.size()) return fail("unexpected argument: \"" + args[i] + "\" (options start with -)", true);
  // Values that would keep the program busy for weeks without a word are
  // refused like any bad value. Negative rounds and hours keep meaning
  // "off", as 0 does.
  struct Bound {
    const char* name;
    int value, min, max;
  } bounds[] = {
      {"replay", o.Replay, INT_MIN, kMaxReplayRounds},
      {"replay-interval", o.ReplayInterval, kMinReplayInterval, kMaxReplayInterval},
      {"schedule-hours", o.ScheduleHours, INT_MIN, kMaxScheduleHours},
      {"speed-max-mb", o.SpeedMaxMB, 0, kMaxSpeedMaxMB},
  };
  for (const auto& b : bounds)
    if (b.value < b.min || b.value > b.max)
      return fail(strf("invalid value \"%d\" for flag -%s: out of range (%s%d)", b.value, b.name,
                       b.min == INT_MIN ? "at most " : (std::to_string(b.min) + " to ").c_str(), b.max),
                  true);
  if (o.Replay >= 2 && static_cast<long long>(o.Replay - 1) * o.ReplayInterval > kMaxReplaySpanSeconds)
    return fail(strf("invalid value \"%d\" for flag -replay: %d rounds every %ds exceed %llds of replay",
                     o.Replay, o.Replay, o.ReplayInterval, kMaxReplaySpanSeconds),
                true);
  // -skip names rows of the run; a name that is none is refused, with the
  // list, rather than silently running the step the user wanted gone.
  if (!o.Skip.empty()) {
    const auto known = skippableSteps();
    for (const auto& piece : split(o.Skip, ",")) {
      const std::string name = trimSpace(piece);
      if (name.empty()) continue;
      if (std::find(known.begin(), known.end(), name) == known.end()) {
        std::string list;
        for (auto n : known) list += (list.empty() ? "" : ",") + std::string(n);
        return fail("invalid value \"" + o.Skip + "\" for flag -skip: no step \"" + name + "\" (steps: " + list + ")",
                    true);
      }
      if (std::find(o.SkipSteps.begin(), o.SkipSteps.end(), name) == o.SkipSteps.end()) o.SkipSteps.push_back(name);
    }
  }
  if (!o.PushGateway.empty()) {
    if (std::string e = checkPushGatewayURL(o.PushGateway); !e.empty())
      return fail("invalid value \"" + redactURLPassword(o.PushGateway) + "\" for flag -push-gateway: " + e, true);
  }
  // The site is read once, here, by the parser every probe uses: a text
  // whose host is no name or address fails before minutes of probing, and
  // never reaches the probes as three different hosts. A blank one was
  // refused above. The error never repeats a password.
  if (!trimSpace(o.URL).empty()) {
    URLTarget site;
    if (!parseURLTarget(o.URL, site).empty()) {
      // Told from the masked text; only a password the parser refuses
      // passes there.
      const std::string shown = redactURLPassword(o.URL);
      std::string e = parseURLTarget(shown, site);
      if (e.empty()) e = "net/url: invalid userinfo";
      return fail("invalid value \"" + shown + "\" for flag -url: " + e, true);
    }
  }
  return true;
}

}  // namespace corvane
