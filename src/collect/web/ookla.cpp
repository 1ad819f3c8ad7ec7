// The Ookla speed-test CLI: run with its JSON output, whose figures are
// read as a typed decoder reads them (a member of the wrong type is an
// error, an absent or null one keeps the zero value).
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "collect/cmd.h"
#include "collect/web/ookla.h"

namespace corvane {

namespace {

using Json = nlohmann::json;

std::string typeErr(const Json& v, const char* field) {
  return std::string("cannot unmarshal ") + v.type_name() + " into field " + field;
}

// Reads one member as a typed decoder does: absent or null keeps the zero
// value, any other mismatch is an error.
bool readObj(const Json& obj, const char* key, const Json*& out, std::string& err) {
  out = nullptr;
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_object()) {
    err = typeErr(*it, key);
    return false;
  }
  out = &*it;
  return true;
}

bool readInt(const Json* obj, const char* key, long long& out, std::string& err) {
  if (!obj) return true;
  auto it = obj->find(key);
  if (it == obj->end() || it->is_null()) return true;
  if (it->is_number_unsigned()) {
    if (it->get<unsigned long long>() > 9223372036854775807ULL) {
      err = std::string("number out of range for field ") + key;
      return false;
    }
    out = static_cast<long long>(it->get<unsigned long long>());
    return true;
  }
  if (!it->is_number_integer()) {
    err = typeErr(*it, key);
    return false;
  }
  out = it->get<long long>();
  return true;
}

bool readFloat(const Json* obj, const char* key, double& out, std::string& err) {
  if (!obj) return true;
  auto it = obj->find(key);
  if (it == obj->end() || it->is_null()) return true;
  if (!it->is_number()) {
    err = typeErr(*it, key);
    return false;
  }
  out = it->get<double>();
  if (!std::isfinite(out)) {
    err = std::string("number out of range for field ") + key;
    return false;
  }
  return true;
}

bool readStr(const Json* obj, const char* key, std::string& out, std::string& err) {
  if (!obj) return true;
  auto it = obj->find(key);
  if (it == obj->end() || it->is_null()) return true;
  if (!it->is_string()) {
    err = typeErr(*it, key);
    return false;
  }
  out = it->get<std::string>();
  return true;
}

}  // namespace

std::string parseOoklaOutput(std::string_view out, SpeedResult& r) {
  Json doc = Json::parse(out, nullptr, false);
  if (doc.is_discarded()) {
    bool blank = trimSpace(out).empty();
    return blank ? "unexpected end of JSON input" : "invalid JSON document";
  }
  if (doc.is_null()) doc = Json::object();
  if (!doc.is_object()) return std::string("cannot unmarshal ") + doc.type_name() + " into the result";
  std::string err;
  const Json *dl, *ul, *ping, *server, *result;
  long long down = 0, up = 0;
  double latency = 0;
  std::string isp, name, location, url;
  if (!readObj(doc, "download", dl, err) || !readObj(doc, "upload", ul, err) || !readObj(doc, "ping", ping, err) ||
      !readObj(doc, "server", server, err) || !readObj(doc, "result", result, err) ||
      !readInt(dl, "bandwidth", down, err) || !readInt(ul, "bandwidth", up, err) ||
      !readFloat(ping, "latency", latency, err) || !readStr(&doc, "isp", isp, err) ||
      !readStr(server, "name", name, err) || !readStr(server, "location", location, err) ||
      !readStr(result, "url", url, err))
    return err;
  r.DownloadMbps = static_cast<double>(down) * 8 / 1000000;
  r.UploadMbps = static_cast<double>(up) * 8 / 1000000;
  r.PingMs = latency;
  r.ISP = isp;
  r.ServerName = name + ", " + location;
  r.ResultURL = url;
  return "";
}

SpeedResult runOokla(const std::string& path, Duration limit) {
  SpeedResult r;
  r.Source = "ookla";
  // Standard output only: the CLI's warnings on standard error must not
  // spoil the JSON.
  auto cmd = hiddenCmdTimeout(limit, path, {"--format=json", "--accept-license", "--accept-gdpr"});
  auto res = cmd->output();
  if (!res.ok()) {
    r.Error = "ookla exec: " + res.error;
    return r;
  }
  if (auto e = parseOoklaOutput(res.output, r); !e.empty()) r.Error = "ookla json: " + e;
  return r;
}

}  // namespace corvane
