/*
 * Reads a mod description by handing its text to the host's JSON parser under one fixed set of
 * rules, then turns the parser's fault code and byte offset into a single line of text. The parser
 * does all the reading; only the rules and the wording are chosen here. Nothing is kept between
 * calls.
 */
#include "engine/app/host/mod_json.h"

namespace orvo::app::mod_json {
namespace {

using orvo::app::json::Fault;

constexpr orvo::app::json::Rules kModRules{
    /*max_depth=*/65,
    /*byte_order_mark=*/true,
    /*json_numbers=*/true,
    /*unique_names=*/true,
    /*lone_low_refused=*/true,
    /*space_before_depth=*/true,
};

}  // namespace

// Faults that a mod's author would mend in the same way share one wording. The default keeps the
// result non-null for a fault without wording of its own, so Parse can append it untested. The
// texts are literals, so no one frees them.
const char* Message(Fault fault) {
  switch (fault) {
    case Fault::kTextAfter: return "text after the value";
    case Fault::kTooDeep: return "nested too deeply";
    case Fault::kValueExpected: return "a value expected";
    case Fault::kNameExpected: return "a member name (a string) expected";
    case Fault::kNamedTwice: return "a member named twice";
    case Fault::kColonExpected: return "':' expected";
    case Fault::kCommaOrBrace: return "',' or '}' expected";
    case Fault::kCommaOrBracket: return "',' or ']' expected";
    case Fault::kControlCharacter: return "a control character inside a string";
    case Fault::kLoneSurrogate:
    case Fault::kBadSurrogatePair: return "a lone surrogate";
    case Fault::kUnknownEscape: return "an unknown escape";
    case Fault::kUnfinishedString:
    case Fault::kUnfinishedEscape: return "an unterminated string";
    case Fault::kShortHex:
    case Fault::kBadHex: return "\\u needs four hex digits";
    case Fault::kUnknownWord: return "unknown literal";
    case Fault::kDigitExpected: return "a digit expected";
    case Fault::kDigitAfterPoint: return "a digit expected after '.'";
    case Fault::kDigitInExponent: return "a digit expected in the exponent";
    case Fault::kOutOfRange: return "a number out of range";
    default: return "malformed";
  }
}

bool Parse(std::string_view text, Value* out, std::string* error) {
  Value scratch;
  // Without `out` the text is still checked in full, into a tree dropped on return.
  Value* target = out ? out : &scratch;
  *target = Value();
  orvo::app::json::Failure failure;
  if (orvo::app::json::ParseWith(kModRules, text, target, &failure)) return true;
  if (error) *error = orvo::app::json::LineAndColumn(text, failure.offset) + ": " + Message(failure.fault);
  return false;
}

}  // namespace orvo::app::mod_json
