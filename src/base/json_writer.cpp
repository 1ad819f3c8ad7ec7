#include "base/json_writer.h"

#include <charconv>
#include <cmath>
#include <ctime>

#include "base/utf8.h"

namespace corvane {
namespace json {

void Writer::newline() {
  if (indent_ <= 0) return;
  out_ += '\n';
  out_.append(counts_.size() * static_cast<size_t>(indent_), ' ');
}

void Writer::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (counts_.empty()) return;
  if (counts_.back() > 0) out_ += ',';
  ++counts_.back();
  newline();
}

void Writer::beginObject() {
  if (schema_) {
    describeStart();
    schema_->key("type");
    schema_->string("object");
    schema_->key("properties");
    schema_->beginObject();
    frames_.push_back({'o', {}});
    return;
  }
  beforeValue();
  out_ += '{';
  counts_.push_back(0);
}

void Writer::endObject() {
  if (schema_) {
    schema_->endObject();  // properties
    std::vector<std::string> required = std::move(frames_.back().required);
    frames_.pop_back();
    if (!required.empty()) {
      schema_->key("required");
      schema_->beginArray();
      for (const std::string& k : required) schema_->string(k);
      schema_->endArray();
    }
    schema_->endObject();
    return;
  }
  int n = counts_.back();
  counts_.pop_back();
  if (n > 0) newline();
  out_ += '}';
}

void Writer::beginArray() {
  if (schema_) {
    describeStart();
    schema_->key("type");
    schema_->string("array");
    schema_->key("items");
    frames_.push_back({'a', {}});
    return;
  }
  beforeValue();
  out_ += '[';
  counts_.push_back(0);
}

void Writer::endArray() {
  if (schema_) {
    if (frames_.back().kind == 'a') {  // no element was described: any
      schema_->beginObject();
      schema_->endObject();
    }
    frames_.pop_back();
    schema_->endObject();
    return;
  }
  int n = counts_.back();
  counts_.pop_back();
  if (n > 0) newline();
  out_ += ']';
}

void Writer::key(std::string_view k) {
  if (schema_) {
    if (!nextOptional_ && !frames_.empty() && frames_.back().kind == 'o')
      frames_.back().required.emplace_back(k);
    nextOptional_ = false;
    schema_->key(k);
    return;
  }
  beforeValue();
  out_ += quote(k);
  out_ += ':';
  if (indent_ > 0) out_ += ' ';
  afterKey_ = true;
}

void Writer::string(std::string_view s) {
  if (schema_) return describeScalar("string");
  beforeValue();
  out_ += quote(s);
}

void Writer::boolean(bool b) {
  if (schema_) return describeScalar("boolean");
  beforeValue();
  out_ += b ? "true" : "false";
}

void Writer::integer(long long v) {
  if (schema_) return describeScalar("integer");
  beforeValue();
  out_ += std::to_string(v);
}

void Writer::uinteger(unsigned long long v) {
  if (schema_) return describeScalar("integer");
  beforeValue();
  out_ += std::to_string(v);
}

void Writer::number(double v) {
  if (schema_) return describeScalar("number");
  beforeValue();
  out_ += formatFloat(v);
}

void Writer::null() {
  if (schema_) return describeScalar("null");
  beforeValue();
  out_ += "null";
}

void Writer::time(Time t) {
  if (schema_) return describeScalar("string", "date-time");
  beforeValue();
  out_ += '"';
  out_ += formatRFC3339(t);
  out_ += '"';
}

// ---- schema mode

Writer Writer::describer(int indent) {
  Writer w(indent);
  w.schema_ = std::make_unique<Writer>(indent);
  return w;
}

void Writer::describeStart() {
  if (!frames_.empty() && frames_.back().kind == 'a') frames_.back().kind = 'A';
  if (!frames_.empty() && frames_.back().kind == 'n') frames_.back().kind = 'N';
  schema_->beginObject();
  if (!description_.empty()) {
    schema_->key("description");
    schema_->string(description_);
    description_.clear();
  }
}

void Writer::describeScalar(const char* type, const char* format) {
  describeStart();
  schema_->key("type");
  schema_->string(type);
  if (format) {
    schema_->key("format");
    schema_->string(format);
  }
  schema_->endObject();
}

void Writer::optionalKey() {
  if (schema_) nextOptional_ = true;
}

void Writer::describe(std::string_view text) {
  if (schema_) description_ = text;
}

void Writer::beginNullable() {
  if (!schema_) return;
  // Null inside null (an optional list) is said once.
  if (!frames_.empty() && frames_.back().kind == 'n') {
    frames_.push_back({'x', {}});
    return;
  }
  describeStart();
  schema_->key("anyOf");
  schema_->beginArray();
  schema_->beginObject();
  schema_->key("type");
  schema_->string("null");
  schema_->endObject();
  frames_.push_back({'n', {}});
}

void Writer::endNullable() {
  if (!schema_) return;
  bool merged = frames_.back().kind == 'x';
  frames_.pop_back();
  if (merged) return;
  schema_->endArray();
  schema_->endObject();
}

void Writer::beginMap() {
  if (!schema_) return;
  describeStart();
  schema_->key("type");
  schema_->string("object");
  schema_->key("additionalProperties");
  frames_.push_back({'m', {}});
}

void Writer::endMap() {
  if (!schema_) return;
  frames_.pop_back();
  schema_->endObject();
}

std::string quote(std::string_view s) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '<':
        case '>':
        case '&':
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0xF];
          break;
        default:
          if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    auto [cp, len] = utf8::decode(s.substr(i));
    if (cp == utf8::kInvalid) {
      out += "\\ufffd";
      i += 1;
      continue;
    }
    if (cp == 0x2028 || cp == 0x2029) {
      out += cp == 0x2028 ? "\\u2028" : "\\u2029";
    } else {
      out.append(s.substr(i, len));
    }
    i += len;
  }
  out += '"';
  return out;
}

std::string formatFloat(double v) {
  if (std::isnan(v) || std::isinf(v)) return "null";
  char buf[64];
  double a = std::fabs(v);
  bool exp = a != 0 && (a < 1e-6 || a >= 1e21);
  auto res = std::to_chars(buf, buf + sizeof buf, v,
                           exp ? std::chars_format::scientific : std::chars_format::fixed);
  std::string s(buf, res.ptr);
  if (exp) {
    // Exponents are written without a leading zero: 1e-7, 1e+21.
    auto e = s.find('e');
    if (e != std::string::npos && e + 2 < s.size() && s[e + 2] == '0' && s.size() - (e + 2) > 1) {
      s.erase(e + 2, 1);
    }
  }
  return s;
}

std::string formatRFC3339(Time t, bool utc) {
  using namespace std::chrono;
  auto ns = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  long long secs = ns / 1000000000;
  long long frac = ns % 1000000000;
  if (frac < 0) {
    frac += 1000000000;
    secs -= 1;
  }
  std::time_t tt = static_cast<std::time_t>(secs);
  std::tm tm{};
  if (utc) gmtime_r(&tt, &tm);
  else localtime_r(&tt, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string out = buf;
  if (frac != 0) {
    char f[16];
    std::snprintf(f, sizeof f, "%09lld", frac);
    std::string fs = f;
    while (!fs.empty() && fs.back() == '0') fs.pop_back();
    out += '.';
    out += fs;
  }
  long off = utc ? 0 : tm.tm_gmtoff;
  if (off == 0) {
    out += 'Z';
  } else {
    char z[32];
    long a = off < 0 ? -off : off;
    std::snprintf(z, sizeof z, "%c%02ld:%02ld", off < 0 ? '-' : '+', a / 3600, (a % 3600) / 60);
    out += z;
  }
  return out;
}

}  // namespace json
}  // namespace corvane
