#include "base/json_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>

#include <nlohmann/json.hpp>

namespace corvane {
namespace {

TEST(JsonWriter, StringEscapes) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"<tag>&", "\"\\u003ctag\\u003e\\u0026\""},
      {"l1\nl2\r\t", "\"l1\\nl2\\r\\t\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\x1b[31m\b\f\x7f", "\"\\u001b[31m\\u0008\\u000c\x7f\""},
      {"\xe2\x80\xa8\xe2\x80\xa9", "\"\\u2028\\u2029\""},
      {"S\xc3\xa3o Paulo \xf0\x9f\x94\x97", "\"S\xc3\xa3o Paulo \xf0\x9f\x94\x97\""},
      {"bad\xff\xfe", "\"bad\\ufffd\\ufffd\""},
      {"trunc\xc3", "\"trunc\\ufffd\""},
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // encoded surrogate
      {"\xc0\xaf", "\"\\ufffd\\ufffd\""},               // overlong
  };
  for (const auto& c : cases) EXPECT_EQ(json::quote(c.in), c.want) << c.in;
}

TEST(JsonWriter, Floats) {
  struct Case {
    double in;
    const char* want;
  } cases[] = {
      {15.5, "15.5"}, {100, "100"}, {0, "0"}, {-2.25, "-2.25"}, {0.1, "0.1"},
      {1e21, "1e+21"}, {1e-7, "1e-7"}, {1.5e-7, "1.5e-7"}, {123456789012.0, "123456789012"},
      {0.000001, "0.000001"}, {1e20, "100000000000000000000"}, {2.5e-10, "2.5e-10"},
  };
  for (const auto& c : cases) EXPECT_EQ(json::formatFloat(c.in), c.want) << c.in;
}

struct Inner {
  int N = 0;
};
void writeValue(json::Writer& w, const Inner& v) {
  w.beginObject();
  w.field("N", v.N);
  w.endObject();
}

TEST(JsonWriter, NullOmittedAndIndent) {
  json::Writer w(2);
  std::optional<Inner> none;
  std::optional<Inner> some = Inner{3};
  std::vector<std::string> never;
  std::vector<Inner> list{{1}, {2}};
  w.beginObject();
  w.field("Absent", none);
  w.field("Present", some);
  w.field("Never", never);
  w.fieldList("Always", never);
  w.fieldOmitEmpty("skip", std::string());
  w.fieldOmitEmpty("keep", std::string("x"));
  w.fieldOmitEmpty("zero", 0);
  w.fieldOmitEmpty("no", false);
  w.field("List", list);
  w.field("Dur", std::chrono::nanoseconds(1500000000));
  w.endObject();
  EXPECT_EQ(w.str(),
            "{\n"
            "  \"Absent\": null,\n"
            "  \"Present\": {\n"
            "    \"N\": 3\n"
            "  },\n"
            "  \"Never\": null,\n"
            "  \"Always\": [],\n"
            "  \"keep\": \"x\",\n"
            "  \"List\": [\n"
            "    {\n"
            "      \"N\": 1\n"
            "    },\n"
            "    {\n"
            "      \"N\": 2\n"
            "    }\n"
            "  ],\n"
            "  \"Dur\": 1500000000\n"
            "}");
  json::Writer c(0);
  c.beginObject();
  c.field("a", list);
  c.fieldList("b", never);
  c.endObject();
  EXPECT_EQ(c.str(), "{\"a\":[{\"N\":1},{\"N\":2}],\"b\":[]}");
}

struct Outer {
  std::string Name;
  std::optional<Inner> Maybe;
  std::vector<std::string> Tags;
  std::vector<Inner> Items;
  std::string Error;
  std::map<std::string, Inner> ByName;
  Time At{};
  double Ratio = 0;
  bool OK = false;
  unsigned long long Bytes = 0;
};
void writeValue(json::Writer& w, const Outer& v) {
  w.beginObject();
  w.describe("Who it is.");
  w.field("Name", v.Name);
  w.field("Maybe", v.Maybe);
  w.field("Tags", v.Tags);
  w.fieldList("Items", v.Items);
  w.fieldOmitEmpty("error", v.Error);
  w.field("ByName", v.ByName);
  w.field("At", v.At);
  w.field("Ratio", v.Ratio);
  w.field("OK", v.OK);
  w.field("Bytes", v.Bytes);
  w.endObject();
}

// The same record writer, run by the describer, gives the schema of every
// document it can write: what is always written is required, what may be
// left out is not, and what may be null says so.
TEST(JsonWriter, DescriberGivesTheSchemaOfTheWriter) {
  json::Writer w = json::Writer::describer(0);
  EXPECT_TRUE(w.describing());
  writeValue(w, Outer{});
  nlohmann::json s = nlohmann::json::parse(w.take());
  EXPECT_EQ(s["type"], "object");
  EXPECT_EQ(s["required"], nlohmann::json({"Name", "Maybe", "Tags", "Items", "ByName", "At", "Ratio", "OK", "Bytes"}));
  const auto& p = s["properties"];
  EXPECT_EQ(p["Name"], nlohmann::json({{"description", "Who it is."}, {"type", "string"}}));
  const nlohmann::json inner = {{"type", "object"},
                                {"properties", {{"N", {{"type", "integer"}}}}},
                                {"required", {"N"}}};
  const nlohmann::json null = {{"type", "null"}};
  EXPECT_EQ(p["Maybe"], nlohmann::json({{"anyOf", {null, inner}}}));
  EXPECT_EQ(p["Tags"], nlohmann::json({{"anyOf", {null, {{"type", "array"}, {"items", {{"type", "string"}}}}}}}));
  EXPECT_EQ(p["Items"], nlohmann::json({{"type", "array"}, {"items", inner}}));  // never null
  EXPECT_EQ(p["error"], nlohmann::json({{"type", "string"}}));
  EXPECT_EQ(p["ByName"],
            nlohmann::json({{"anyOf", {null, {{"type", "object"}, {"additionalProperties", inner}}}}}));
  EXPECT_EQ(p["At"], nlohmann::json({{"type", "string"}, {"format", "date-time"}}));
  EXPECT_EQ(p["Ratio"]["type"], "number");
  EXPECT_EQ(p["OK"]["type"], "boolean");
  EXPECT_EQ(p["Bytes"]["type"], "integer");
  // A plain writer ignores the describer's calls.
  json::Writer plain(0);
  EXPECT_FALSE(plain.describing());
  Outer o;
  o.Name = "a";
  writeValue(plain, o);
  EXPECT_TRUE(plain.str().starts_with("{\"Name\":\"a\",\"Maybe\":null,\"Tags\":null,\"Items\":[],\"ByName\":null,"))
      << plain.str();
}

TEST(JsonWriter, TimesRFC3339) {
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  Time t = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)) + std::chrono::milliseconds(120);
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(json::formatRFC3339(t), "2023-11-14T22:13:20.12Z");
  setenv("TZ", "<-03>3", 1);
  tzset();
  EXPECT_EQ(json::formatRFC3339(t), "2023-11-14T19:13:20.12-03:00");
  EXPECT_EQ(json::formatRFC3339(t, true), "2023-11-14T22:13:20.12Z");
  Time whole = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
  EXPECT_EQ(json::formatRFC3339(whole), "2023-11-14T19:13:20-03:00");
  setenv("TZ", "<+0530>-5:30", 1);
  tzset();
  EXPECT_EQ(json::formatRFC3339(t + std::chrono::nanoseconds(1)), "2023-11-15T03:43:20.120000001+05:30");
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace corvane
