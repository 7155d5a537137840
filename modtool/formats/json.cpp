/*
 * Turns JSON text into the mod tool's Value tree and back, leaning on the shared core for parsing
 * and for string escapes. Parse has the core read the text under the rules fixed here; FromCore
 * then moves the result into Values, or Reason words the fault. A program can also build a tree
 * from the static makers and grow it with Set and Push. Write walks a tree from either source and
 * spells each number from its text, not from its double.
 */
#include "modtool/formats/json.h"

#include <cmath>

#include "engine/app/host/json.h"

namespace qr::modimport::json {
namespace {

namespace core = orvo::app::json;

// The mod tool's reading on the shared core: values nested deeper than 64 below the top one are
// refused before their white space, names are unique, and a number beyond a double's range reads
// as infinite (its text is what is written back).
constexpr core::Rules kToolRules{
    /*max_depth=*/65,
    /*byte_order_mark=*/true,
    /*json_numbers=*/true,
    /*unique_names=*/true,
    /*lone_low_refused=*/true,
    /*space_before_depth=*/false,
    /*finite_numbers=*/false,
};

// The mod tool's words for a fault at byte `offset` of `text`: the disc tables' but for four.
const char* Reason(core::Fault fault, std::string_view text, size_t offset) {
  using core::Fault;
  switch (fault) {
    case Fault::kTextAfter: return "text after the value";
    // Where a value may begin, any byte that begins none is read as a number that is not one.
    case Fault::kValueExpected: return offset >= text.size() ? "a value was expected" : "a bad number";
    case Fault::kNamedTwice: return "a key twice in one object";
    case Fault::kControlCharacter: return "a control character in a string";
    // Faults without wording of their own here fall through to the core's table, so a fault added
    // to the core needs no case unless the mod tool should say it differently.
    default: return core::TableReason(fault);
  }
}

// The core's value as the mod tool's, whose objects keep name and value together.
Value FromCore(core::Value&& in) {
  Value v;
  // The kind crosses over by its number alone, so both enums must give the same number to the same
  // kind.
  v.kind = ValueKind(int(in.kind));
  v.boolean = in.flag;
  v.number = in.number;
  v.text = std::move(in.text);
  // A core object holds names and values in two parallel lists, where keys[i] names items[i]. Both
  // are moved from, so the core's tree is spent afterwards.
  if (in.kind == core::Value::Kind::Object) {
    v.members.reserve(in.items.size());
    for (size_t i = 0; i < in.items.size(); ++i)
      v.members.emplace_back(std::move(in.keys[i]), FromCore(std::move(in.items[i])));
  } else {
    v.items.reserve(in.items.size());
    for (core::Value& item : in.items) v.items.push_back(FromCore(std::move(item)));
  }
  return v;
}

void Escape(std::string& out, const std::string& s) { core::AppendString(s, &out); }

// `level` is the depth of the value itself. The caller has already written the indent and any key,
// so an opening bracket goes where the text stands, and only the children and the closing bracket
// are indented. An array of 1 at level 0 gives "[", then "  1", then "]" on three lines.
void WriteValue(std::string& out, const Value& v, size_t level) {
  switch (v.kind) {
    case ValueKind::Null: out += "null"; return;
    case ValueKind::Bool: out += v.boolean ? "true" : "false"; return;
    // The double is not consulted: a Number made by hand with number 5 and no text is written as
    // 0, so set both fields.
    case ValueKind::Number: out += v.text.empty() ? std::string("0") : v.text; return;
    case ValueKind::String: Escape(out, v.text); return;
    case ValueKind::Array:
      if (v.items.empty()) {
        out += "[]";
        return;
      }
      out += "[\n";
      for (size_t i = 0; i < v.items.size(); ++i) {
        out.append(2 * (level + 1), ' ');
        WriteValue(out, v.items[i], level + 1);
        out += i + 1 < v.items.size() ? ",\n" : "\n";
      }
      out.append(2 * level, ' ');
      out += ']';
      return;
    case ValueKind::Object:
      if (v.members.empty()) {
        out += "{}";
        return;
      }
      out += "{\n";
      for (size_t i = 0; i < v.members.size(); ++i) {
        out.append(2 * (level + 1), ' ');
        Escape(out, v.members[i].first);
        out += ": ";
        WriteValue(out, v.members[i].second, level + 1);
        out += i + 1 < v.members.size() ? ",\n" : "\n";
      }
      out.append(2 * level, ' ');
      out += '}';
      return;
  }
}

}  // namespace

Value::Value() = default;
Value::~Value() = default;
Value::Value(const Value&) = default;
// The noexcept matters: a growing vector moves its elements only when that cannot throw, and would
// otherwise deep-copy whole subtrees.
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;

Value Value::Str(std::string_view bytes) {
  Value v;
  v.kind = ValueKind::String;
  v.text.assign(bytes.data(), bytes.size());
  return v;
}

Value Value::Num(uint64_t n) {
  Value v;
  v.kind = ValueKind::Number;
  v.number = double(n);
  // The text stays exact where the double rounds: 9007199254740993 is kept in full here, while
  // `number` becomes 9007199254740992.
  v.text = std::to_string(n);
  return v;
}

Value Value::Bool(bool b) {
  Value v;
  v.kind = ValueKind::Bool;
  v.boolean = b;
  return v;
}

Value Value::Arr() {
  Value v;
  v.kind = ValueKind::Array;
  return v;
}

Value Value::Obj() {
  Value v;
  v.kind = ValueKind::Object;
  return v;
}

const Value* Value::Get(std::string_view key) const {
  if (kind != ValueKind::Object) return nullptr;
  for (const auto& m : members)
    if (m.first == key) return &m.second;
  return nullptr;
}

Value* Value::Get(std::string_view key) {
  return const_cast<Value*>(static_cast<const Value*>(this)->Get(key));
}

std::string Value::String(std::string_view key, std::string_view fallback) const {
  const Value* m = Get(key);
  if (m && m->kind == ValueKind::String) return m->text;
  return std::string(fallback);
}

uint64_t Value::Unsigned(std::string_view key, uint64_t fallback) const {
  const Value* m = Get(key);
  if (!m || m->kind != ValueKind::Number) return fallback;
  const double n = m->number;
  // Written as a negation so that NaN fails too; infinity, which Parse lets through, fails the
  // upper bound. The cast below therefore sees only whole numbers in range: 1e3 gives 1000, 1.5
  // gives the fallback.
  if (!(n >= 0.0) || n > 9007199254740992.0 || std::floor(n) != n) return fallback;
  return uint64_t(n);
}

Value* Value::Set(std::string_view key, Value value) {
  if (kind != ValueKind::Object) {
    kind = ValueKind::Object;
    members.clear();
  }
  // Replacing in place keeps the key's position in the written file and keeps names unique, which
  // Parse demands when the file is read again.
  for (auto& m : members) {
    if (m.first == key) {
      m.second = std::move(value);
      return &m.second;
    }
  }
  members.emplace_back(std::string(key), std::move(value));
  return &members.back().second;
}

Value* Value::Push(Value value) {
  if (kind != ValueKind::Array) {
    kind = ValueKind::Array;
    items.clear();
  }
  // Growth may relocate the elements, so a pointer from an earlier Push must not be used after
  // this.
  items.push_back(std::move(value));
  return &items.back();
}

bool Parse(std::string_view text, Value* out, std::string* error) {
  core::Value value;
  core::Failure failure;
  // Parsing into a local is what leaves `out` alone on failure; with a null `out` the call merely
  // checks the text.
  if (!core::ParseWith(kToolRules, text, &value, &failure)) {
    if (error)
      *error = core::LineAndColumn(text, failure.offset) + ": " +
               Reason(failure.fault, text, failure.offset);
    return false;
  }
  if (out) *out = FromCore(std::move(value));
  return true;
}

std::string Write(const Value& value) {
  std::string out;
  WriteValue(out, value, 0);
  out += '\n';
  return out;
}

}  // namespace qr::modimport::json
