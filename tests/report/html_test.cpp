#include "report/html.h"

#include <gtest/gtest.h>

#include <set>

#include "base/text.h"
#include "report/build.h"
#include "report/html_parts.h"
#include "support/rich_record.h"

namespace corvane {
namespace {

std::string built(DiagData& d) { return Build(d, MSPHealthCollector{}); }

size_t count(std::string_view hay, std::string_view needle) {
  size_t n = 0;
  for (size_t p = hay.find(needle); p != std::string_view::npos; p = hay.find(needle, p + needle.size())) ++n;
  return n;
}

// Every tag of the page and every attribute inside it must come from the
// renderer's own small vocabulary: markup smuggled in by a record would show
// up as a foreign tag or an event-handler attribute.
void expectOnlyOwnMarkup(const std::string& page) {
  static const std::set<std::string> tags = {
      "!DOCTYPE", "html", "head", "meta", "title", "style", "body", "header", "h1", "h2", "h3", "pre", "section",
      "footer", "figure", "figcaption", "svg", "path", "text", "rect", "line", "circle", "div", "p", "span", "b",
      "small", "table", "tr", "th", "td", "code", "br"};
  static const std::set<std::string> attrs = {
      "lang", "charset", "http-equiv", "content", "name", "class", "style", "xmlns", "viewBox", "width", "height",
      "role", "d", "fill", "stroke", "stroke-width", "stroke-linecap", "x", "y", "x1", "y1", "x2", "y2", "cx", "cy",
      "r", "rx", "font-size", "font-weight", "text-anchor"};
  size_t p = 0;
  while ((p = page.find('<', p)) != std::string::npos) {
    size_t end = page.find('>', p);
    ASSERT_NE(end, std::string::npos);
    std::string tag = page.substr(p + 1, end - p - 1);
    p = end + 1;
    if (!tag.empty() && tag[0] == '/') tag.erase(0, 1);
    size_t sp = tag.find_first_of(" /");
    std::string name = tag.substr(0, sp);
    EXPECT_TRUE(tags.count(name)) << "foreign tag <" << name << ">";
    if (sp == std::string::npos || name == "!DOCTYPE") continue;
    // Attributes: name="value" pairs; values never hold a double quote.
    std::string rest = tag.substr(sp);
    size_t q = 0;
    while (q < rest.size()) {
      while (q < rest.size() && (rest[q] == ' ' || rest[q] == '/')) ++q;
      if (q >= rest.size()) break;
      size_t eq = rest.find('=', q);
      ASSERT_NE(eq, std::string::npos) << tag;
      std::string an = rest.substr(q, eq - q);
      EXPECT_TRUE(attrs.count(an)) << "foreign attribute " << an << " in <" << name << ">";
      ASSERT_EQ(rest[eq + 1], '"') << tag;
      size_t close = rest.find('"', eq + 2);
      ASSERT_NE(close, std::string::npos) << tag;
      q = close + 1;
    }
  }
}

TEST(HTMLEscape, NeutralisesEverySpecialCharacter) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"<script>", "&lt;script&gt;"},
      {"a\"b'c&d", "a&quot;b&#39;c&amp;d"},
      {"line\nnext\ttab", "line\nnext\ttab"},
      {std::string("nul\0bell\x07" "esc\x1b[31m", 17), "nulbellesc[31m"},
      {"bad \xff\xfe utf8", "bad \xEF\xBF\xBD\xEF\xBF\xBD utf8"},
      {"c1 \xc2\x85 del \x7f", "c1  del "},
      {"acentuação — ✓", "acentuação — ✓"},
  };
  for (const auto& c : cases) EXPECT_EQ(html::esc(c.in), c.want) << c.in;
}

TEST(HTMLSplit, HeaderSectionsAndFooter) {
  const std::string rule(70, '=');
  const std::string text = rule + "\n  4.0.0\n" + rule + "\n  Gerado em: x\n\n" + rule + "\n  REDE\n" + rule +
                           "\n  a\n\n" + rule + "\n  DNS\n" + rule + "\n  b\n\n" + rule + "\n  \n  contato\n" + rule +
                           "\n";
  auto b = splitReportSections(text);
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(b[0].title, "4.0.0");
  EXPECT_EQ(b[0].body, "  Gerado em: x\n\n");
  EXPECT_EQ(b[1].title, "REDE");
  EXPECT_EQ(b[1].body, "  a\n\n");
  EXPECT_EQ(b[2].title, "DNS");
  EXPECT_EQ(b[3].title, "");
  EXPECT_EQ(b[3].body, rule + "\n  \n  contato\n" + rule + "\n");
}

// The page carries the whole text report: every section under its own
// heading, every line of it, and nothing else in between.
TEST(HTMLReport, EverySectionOfTheTextReportIsOnThePage) {
  DiagData d = testutil::richRecord();
  const std::string report = built(d);
  const std::string page = renderHTML(d, report);
  auto blocks = splitReportSections(report);
  size_t titled = 0;
  for (size_t i = 1; i < blocks.size(); ++i) {
    if (blocks[i].title.empty()) continue;
    ++titled;
    EXPECT_NE(page.find("<h2>" + html::esc(blocks[i].title) + "</h2>"), std::string::npos) << blocks[i].title;
    for (const auto& line : split(blocks[i].body, "\n")) {
      if (isBlank(line)) continue;
      EXPECT_NE(page.find(html::esc(line)), std::string::npos) << line;
    }
  }
  EXPECT_GE(titled, 25u);
  EXPECT_EQ(count(page, "<h2>"), titled);
  EXPECT_NE(page.find("COMEÇA POR AQUI — TOP 3 ACHADOS"), std::string::npos);
  EXPECT_NE(page.find("AUDITORIA TLS/SSL — www.exemplo.com.br"), std::string::npos);
  expectOnlyOwnMarkup(page);
}

TEST(HTMLReport, PicturesWhereTheyReadFaster) {
  DiagData d = testutil::richRecord();
  const std::string report = built(d);
  const std::string page = renderHTML(d, report);
  const SeverityScore& s = *d.SeverityScore;
  struct Want {
    const char* what;
    std::string text;
    size_t times;
  } wants[] = {
      {"gauge", strf(">%d</text>", s.Total), 1},
      {"area bars", strf(">%d/30</text>", s.Network), 1},
      {"top-3 cards", "class=\"card\"", 3},
      {"ping chart", "Latência por alvo", 1},
      {"ping figures", "22.5/", 1},
      {"unanswered target", "sem resposta", 1},
      {"traceroute chart", "Latência por salto — outlook.office365.com", 1},
      {"speed tiles", "class=\"tile\"", 6},
      {"download", ">87.31 <small>Mbps", 1},
      {"wifi 2.4", "Sinal dos APs — 2.4GHz", 1},
      {"wifi 5", "Sinal dos APs — 5GHz", 1},
      {"current AP", "◀ conectado", 1},
      {"grade badge", ">C</div>", 1},
      {"weak protocol chip", "background:#c0392b\">TLS 1.0<", 1},
      {"vulnerability rows", "<tr><td><span class=\"chip\"", 2},
      {"dangerous port chip", "background:#c0392b\">3389/tcp<", 1},
      {"ordinary port chip", "background:#5a6b82\">443/tcp<", 1},
  };
  for (const auto& w : wants) EXPECT_EQ(count(page, w.text), w.times) << w.what;
}

TEST(HTMLReport, PolicyForbidsScriptsAndFetchesAndPrintsOnA4) {
  DiagData d;
  const std::string page = renderHTML(d, built(d));
  EXPECT_NE(page.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src 'none';"),
            std::string::npos);
  EXPECT_NE(page.find("@page { size: A4;"), std::string::npos);
  EXPECT_EQ(page.find("src="), std::string::npos);
  EXPECT_EQ(page.find("href="), std::string::npos);
  // An empty record draws no pictures: nothing was measured.
  EXPECT_EQ(page.find("<figure>"), std::string::npos);
  expectOnlyOwnMarkup(page);
}

// Strings from peers and from the machine reach every part of the page:
// pre blocks, SVG labels, card texts, table cells, the title.
TEST(HTMLReport, HostileStringsStayText) {
  const std::string payloads[] = {
      "<script>alert(1)</script>",
      "\"><img src=x onerror=alert(1)>",
      "'><svg onload=alert(1)>",
      "</pre></section><iframe src=//evil.example>",
      "</text></svg><style>*{display:none}</style>",
      "</title><base href=//evil.example/>",
      "\xff\xfe<b onclick=x>",
  };
  for (const auto& p : payloads) {
    DiagData d = testutil::richRecord(p);
    const std::string report = built(d);
    const std::string page = renderHTML(d, report);
    SCOPED_TRACE(p);
    expectOnlyOwnMarkup(page);
    EXPECT_EQ(count(page, "<style>"), 1u);
    EXPECT_EQ(count(page, "</title>"), 1u);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_EQ(page.find("<iframe"), std::string::npos);
    EXPECT_EQ(page.find("<base"), std::string::npos);
    EXPECT_GE(count(page, "&lt;"), 20u);
  }
}

TEST(HTMLReport, SpeedFiguresFollowTheMeasurement) {
  SpeedResult cf;
  cf.Source = "cloudflare";
  cf.DownloadMbps = 50;
  auto f = speedFigures(cf);
  ASSERT_EQ(f.size(), 1u);  // no upload or server latency with that method
  EXPECT_EQ(f[0].label, "Download");
  EXPECT_EQ(f[0].value, "50.00");
  cf.Error = "timeout";
  EXPECT_TRUE(speedFigures(cf).empty());  // the text block carries the error
}

TEST(HTMLChart, AxisRoundsUpToOneTwoFive) {
  struct Case {
    double in, want;
  } cases[] = {{0, 1}, {-3, 1}, {0.7, 1}, {1, 1}, {1.01, 2}, {3, 5}, {7.5, 10}, {140, 200}, {420, 500}, {1000, 1000}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(html::niceCeil(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace corvane
