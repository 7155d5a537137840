#include "modtool/regionmap/json_writer.h"

#include <cstdio>

#include "engine/app/host/json.h"

namespace orvo::app {

J J::Bool(bool value) {
  J j;
  j.kind = kBool;
  j.boolean = value ? 1 : 0;
  return j;
}

J J::Number(int64_t value) {
  J j;
  j.kind = kNumber;
  j.number = value;
  return j;
}

J J::String(std::string value) {
  J j;
  j.kind = kString;
  j.string = std::move(value);
  return j;
}

J J::Array() {
  J j;
  j.kind = kArray;
  return j;
}

J J::Object() {
  J j;
  j.kind = kObject;
  return j;
}

J& J::Push(J value) {
  items.push_back(std::move(value));
  return *this;
}

J& J::Add(const std::string& key, J value) {
  members.push_back(JMember{key, std::move(value)});
  return *this;
}

// ASCII only, one escape per byte above it.
void DumpString(std::string_view text, std::string* out) { json::AppendString(text, out, true); }

void Dump(const J& value, int indent, std::string* out) {
  const std::string inner(size_t(indent + 1), ' ');
  switch (value.kind) {
    case J::kNull: *out += "null"; return;
    case J::kBool: *out += value.boolean ? "true" : "false"; return;
    case J::kNumber: *out += std::to_string(value.number); return;
    case J::kString: DumpString(value.string, out); return;
    case J::kArray:
      if (value.items.empty()) {
        *out += "[]";
        return;
      }
      *out += "[\n";
      for (size_t i = 0; i < value.items.size(); ++i) {
        *out += inner;
        Dump(value.items[i], indent + 1, out);
        *out += i + 1 < value.items.size() ? ",\n" : "\n";
      }
      out->append(size_t(indent), ' ');
      *out += "]";
      return;
    case J::kObject:
      if (value.members.empty()) {
        *out += "{}";
        return;
      }
      *out += "{\n";
      for (size_t i = 0; i < value.members.size(); ++i) {
        *out += inner;
        DumpString(value.members[i].first, out);
        *out += ": ";
        Dump(value.members[i].second, indent + 1, out);
        *out += i + 1 < value.members.size() ? ",\n" : "\n";
      }
      out->append(size_t(indent), ' ');
      *out += "}";
      return;
    default:
      return;
  }
}

}  // namespace orvo::app
