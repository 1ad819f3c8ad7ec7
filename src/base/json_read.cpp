#include "base/json_read.h"

#include <limits>
#include <sstream>

namespace corvane::jsonread {

std::string decode(std::string_view body, nlohmann::json& out) {
  size_t first = body.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return "EOF";
  std::istringstream in{std::string(body)};
  try {
    // operator>> reads one value and leaves whatever follows unread.
    in >> out;
  } catch (const nlohmann::json::parse_error& e) {
    size_t at = e.byte > 0 ? e.byte - 1 : 0;
    if (at >= body.size()) return "unexpected EOF";
    unsigned char c = static_cast<unsigned char>(body[at]);
    std::string shown = (c >= 0x20 && c < 0x7f) ? std::string(1, static_cast<char>(c))
                                                 : "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) +
                                                       std::string(1, "0123456789abcdef"[c & 15]);
    if (at == first) return "invalid character '" + shown + "' looking for beginning of value";
    return "invalid character '" + shown + "' in JSON value";
  } catch (const std::exception& e) {
    return std::string("invalid JSON: ") + e.what();
  }
  return "";
}

std::string typeName(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::object: return "object";
    case nlohmann::json::value_t::array: return "array";
    case nlohmann::json::value_t::string: return "string";
    case nlohmann::json::value_t::boolean: return "bool";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float: return "number";
    default: return "value";
  }
}

Object::Object(const nlohmann::json& v, std::string what) : v_(&v), what_(std::move(what)) {
  if (!v.is_object() && !v.is_null())
    err_ = "json: cannot unmarshal " + typeName(v) + " into value of type " + what_;
}

const nlohmann::json* Object::member(const char* key) {
  if (!err_.empty() || !v_->is_object()) return nullptr;
  auto it = v_->find(key);
  if (it == v_->end() || it->is_null()) return nullptr;
  return &*it;
}

void Object::typeError(const nlohmann::json& v, const char* key, const char* want) {
  if (err_.empty())
    err_ = "json: cannot unmarshal " + typeName(v) + " into field " + what_ + "." + key + " of type " + want;
}

void Object::str(const char* key, std::string& out) {
  const auto* m = member(key);
  if (!m) return;
  if (!m->is_string()) return typeError(*m, key, "string");
  out = m->get<std::string>();
}

void Object::boolean(const char* key, bool& out) {
  const auto* m = member(key);
  if (!m) return;
  if (!m->is_boolean()) return typeError(*m, key, "bool");
  out = m->get<bool>();
}

void Object::integer(const char* key, long long& out) {
  const auto* m = member(key);
  if (!m) return;
  if (m->is_number_integer() && !m->is_number_unsigned()) {
    out = m->get<long long>();
  } else if (m->is_number_unsigned() &&
             m->get<unsigned long long>() <= static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
    out = static_cast<long long>(m->get<unsigned long long>());
  } else {
    typeError(*m, key, "int");
  }
}

void Object::strList(const char* key, std::vector<std::string>& out, bool* filled) {
  const auto* m = member(key);
  if (!m) return;
  if (!m->is_array()) return typeError(*m, key, "[]string");
  std::vector<std::string> got;
  for (const auto& e : *m) {
    if (e.is_null()) {
      got.emplace_back();
      continue;
    }
    if (!e.is_string()) return typeError(e, key, "string");
    got.push_back(e.get<std::string>());
  }
  out = std::move(got);
  if (filled) *filled = true;
}

void Object::intList(const char* key, std::vector<int>& out, bool* filled) {
  const auto* m = member(key);
  if (!m) return;
  if (!m->is_array()) return typeError(*m, key, "[]int");
  std::vector<int> got;
  for (const auto& e : *m) {
    if (e.is_null()) {
      got.push_back(0);
      continue;
    }
    bool fits = (e.is_number_integer() && !e.is_number_unsigned() && e.get<long long>() >= INT32_MIN &&
                 e.get<long long>() <= INT32_MAX) ||
                (e.is_number_unsigned() && e.get<unsigned long long>() <= INT32_MAX);
    if (!fits) return typeError(e, key, "int");
    got.push_back(static_cast<int>(e.get<long long>()));
  }
  out = std::move(got);
  if (filled) *filled = true;
}

const nlohmann::json* Object::object(const char* key) {
  const auto* m = member(key);
  if (!m) return nullptr;
  if (!m->is_object()) {
    typeError(*m, key, "object");
    return nullptr;
  }
  return m;
}

const nlohmann::json* Object::array(const char* key) {
  const auto* m = member(key);
  if (!m) return nullptr;
  if (!m->is_array()) {
    typeError(*m, key, "array");
    return nullptr;
  }
  return m;
}

}  // namespace corvane::jsonread
