#include "core/query/parse.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vorn::query {
namespace {

using Lines = std::vector<std::string>;

std::string span(std::size_t s, std::size_t e) { return fmt::format("[{},{})", s, e); }

std::string kind_name(RangeBound::Kind k) {
  switch (k) {
    case RangeBound::Kind::Between:
      return "Between";
    case RangeBound::Kind::Below:
      return "Below";
    case RangeBound::Kind::AtMost:
      return "AtMost";
    case RangeBound::Kind::Above:
      return "Above";
    case RangeBound::Kind::AtLeast:
      return "AtLeast";
  }
  return "?";
}

// One line per element, list by list, so that a table row states the whole record.
Lines dump(const ParsedQuery& q) {
  Lines out;
  for (const auto& t : q.terms) out.push_back("term " + t.text + " " + span(t.start, t.end));
  for (const auto& p : q.phrases) {
    out.push_back("phrase " + p.text + " " + span(p.start, p.end) + (p.closed ? "" : " open"));
  }
  for (const auto& t : q.excluded_words)
    out.push_back("without " + t.text + " " + span(t.start, t.end));
  for (const auto& p : q.excluded_phrases) {
    out.push_back("without-phrase " + p.text + " " + span(p.start, p.end) +
                  (p.closed ? "" : " open"));
  }
  for (const auto& r : q.ranges) {
    const std::string values = r.bound.kind == RangeBound::Kind::Between
                                   ? fmt::format("{:g}..{:g}", r.bound.min, r.bound.max)
                                   : fmt::format("{:g}", r.bound.value());
    out.push_back(fmt::format("range {} {} unit{} '{}' {} {}", kind_name(r.bound.kind), values,
                              static_cast<int>(r.unit), r.display, r.label, span(r.start, r.end)));
  }
  for (const auto& t : q.notices) out.push_back("notice " + t.text + " " + span(t.start, t.end));
  for (const auto& t : q.file_filters) out.push_back("file " + t.text + " " + span(t.start, t.end));
  for (const auto& t : q.author_filters)
    out.push_back("author " + t.text + " " + span(t.start, t.end));
  for (const auto& [s, e] : q.or_spans) out.push_back("or " + span(s, e));
  return out;
}

struct Case {
  std::string query;
  Lines expected;
};

void run_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(dump(parse_query(c.query)), c.expected) << c.query;
}

TEST(ParseQuery, WordsPhrasesExclusionsAndFilters) {
  run_cases({
      {"", {}},
      {" \t\u3000 ", {}},
      {"solar panel", {"term solar [0,5)", "term panel [6,11)"}},
      {"\uFF33olar", {"term Solar [0,7)"}},  // NFKC text, span as typed
      {"\"dead  band\" x", {"term x [13,14)", "phrase dead band [0,12)"}},
      {"\u201Cdead band\" \"x\u201D", {"phrase dead band [0,13)", "phrase x [14,19)"}},
      {"\"dead band", {"phrase dead band [0,10) open"}},
      {"\"\" \"...\" y", {"term y [9,10)"}},
      {"-\"first version\" a", {"term a [17,18)", "without-phrase first version [0,16)"}},
      {"-noise", {"without noise [0,6)"}},
      {"-5V", {"term -5V [0,3)"}},
      {"- -- -!", {}},
      {"file:\"my  docs\" author:smith", {"file my docs [0,15)", "author smith [16,28)"}},
      {"FileName:a.pdf AUTHOR:x", {"file a.pdf [0,14)", "author x [15,23)"}},
      {"file: x", {"term x [6,7)"}},
      {"a\"b\" c-d", {"term a\"b\" [0,4)", "term c-d [5,8)"}},
      {"\"ab\"cd", {"term cd [4,6)", "phrase ab [0,4)"}},
  });
}

TEST(ParseQuery, NumbersJoinTheirUnits) {
  run_cases({
      {"supply 3 A", {"term supply [0,6)", "term 3A [7,10)"}},
      {"table 3 A", {"term table [0,5)", "term 3 [6,7)", "term A [8,9)"}},
      {"Fig. 3 V", {"term Fig. [0,4)", "term 3 [5,6)", "term V [7,8)"}},
      {"3 V", {"term 3V [0,3)"}},
      {"5 mA 2 m", {"term 5mA [0,4)", "term 2 [5,6)", "term m [7,8)"}},
      {"10 \u03A9 and 3 \u2126", {"term 10\u03A9 [0,5)", "term and [6,9)", "term 3\u03A9 [10,15)"}},
      {"\"x\" 3 V", {"term 3V [4,7)", "phrase x [0,3)"}},  // no label word is looked at
      {"3 \"x\" V", {"term 3 [0,1)", "term V [6,7)", "phrase x [2,5)"}},
  });
}

TEST(ParseQuery, ComparisonsAndNotices) {
  run_cases({
      {"supply < 2V", {"term supply [0,6)", "range Below 2 unit0 '2 V' Below [7,11)"}},
      {"<= 50 mA", {"range AtMost 0.05 unit1 '50 mA' At most [0,8)"}},
      {"\u2265 10 kHz", {"range AtLeast 10000 unit5 '10 kHz' At least [0,10)"}},
      {">3.3V", {"range Above 3.3 unit0 '3.3 V' Above [0,5)"}},
      {"< 5", {"notice Add a unit, like < 50mA [0,3)"}},
      {"<5xyz",
       {"notice Unknown unit \u201Cxyz\u201D \u2014 try V, mA, k\u03A9, MHz, \u00B5F or "
        "\u00B0C [0,5)"}},
      {"<-5", {"notice Add a unit, like < 50mA [0,3)"}},
      {"<", {}},
      {"<abc", {"term <abc [0,4)"}},
  });
}

TEST(ParseQuery, RangesOfEveryForm) {
  run_cases({
      {"supply 3.3..5V",
       {"term supply [0,6)", "range Between 3.3..5 unit0 '3.3 – 5 V' Range [7,14)"}},
      {"3 to 5 V", {"range Between 3..5 unit0 '3 – 5 V' Range [0,8)"}},
      {"3 TO 5V", {"range Between 3..5 unit0 '3 – 5 V' Range [0,7)"}},
      {"10~20mA", {"range Between 0.01..0.02 unit1 '10 – 20 mA' Range [0,7)"}},
      {"1...2kHz", {"range Between 1000..2000 unit5 '1 – 2 kHz' Range [0,8)"}},
      {"1\u20262V", {"range Between 1..2 unit0 '1 – 2 V' Range [0,6)"}},
      {"10\u201320mA", {"range Between 0.01..0.02 unit1 '10 – 20 mA' Range [0,9)"}},
      {"5..3V", {"range Between 3..5 unit0 '5 – 3 V' Range [0,5)"}},
      {"300mV..5V", {"range Between 0.3..5 unit0 '300 mV – 5 V' Range [0,9)"}},
      {"$3-5k", {"range Between 3000..5000 unit9 '3 – 5 k$' Range [0,5)"}},
      {"-5..5V", {"range Between -5..5 unit0 '-5 – 5 V' Range [0,6)"}},
      {"-40..-5\u00B0C", {"range Between -40..-5 unit8 '-40 – -5 °C' Range [0,10)"}},
      {"3..5", {"notice Add a unit to search a range, like 3..5V [0,4)"}},
      {"3V..5A", {"term 3V..5A [0,6)"}},
      {"3-5", {"term 3-5 [0,3)"}},
      {"1-2a", {"term 1-2a [0,4)"}},
      {"..5V", {"term ..5V [0,4)"}},
      {"3 to", {"term 3 [0,1)", "term to [2,4)"}},
      {"3 to \"x\" 5V", {"term 3 [0,1)", "term to [2,4)", "term 5V [9,11)", "phrase x [5,8)"}},
  });
}

// A leading minus before a number is a sign: the range must filter, not exclude a word.
TEST(ParseQuery, NegativeRangeIsARangeNotAnExclusion) {
  const ParsedQuery q = parse_query("-5..5V -noise");
  ASSERT_EQ(q.ranges.size(), 1u);
  EXPECT_EQ(q.ranges[0].bound.kind, RangeBound::Kind::Between);
  EXPECT_DOUBLE_EQ(q.ranges[0].bound.min, -5.0);
  EXPECT_DOUBLE_EQ(q.ranges[0].bound.max, 5.0);
  EXPECT_EQ(q.ranges[0].unit, units::UnitKind::Volt);
  ASSERT_EQ(q.excluded_words.size(), 1u);
  EXPECT_EQ(q.excluded_words[0].text, "noise");
  EXPECT_TRUE(q.terms.empty());
}

TEST(ParseQuery, OrJoinsOnlyTwoWords) {
  run_cases({
      {"buck OR boost", {"term buck [0,4)", "term boost [8,13)", "or [5,7)"}},
      {"\"a b\" OR c", {"term c [9,10)", "phrase a b [0,5)", "or [6,8)"}},
      {"buck or boost", {"term buck [0,4)", "term or [5,7)", "term boost [8,13)"}},
      {"OR buck", {"term OR [0,2)", "term buck [3,7)"}},
      {"buck OR", {"term buck [0,4)", "term OR [5,7)"}},
      {"buck OR -boost", {"term buck [0,4)", "term OR [5,7)", "without boost [8,14)"}},
      {"buck OR OR boost",
       {"term buck [0,4)", "term OR [5,7)", "term OR [8,10)", "term boost [11,16)"}},
      {"a OR 3..5V",
       {"term a [0,1)", "term OR [2,4)", "range Between 3..5 unit0 '3 – 5 V' Range [5,10)"}},
      {"\uFF2F\uFF32 x", {"term OR [0,6)", "term x [7,8)"}},  // full-width OR is a plain word
  });
}

TEST(IsPlainNumber, SignDigitsAndOneSeparator) {
  for (const char* yes : {"3", "-3.3", "+2,5", "007"}) EXPECT_TRUE(is_plain_number(yes)) << yes;
  for (const char* no : {"", "-", "3.", ".5", "1.000.000", "3a", "+-3", "\u0663"}) {
    EXPECT_FALSE(is_plain_number(no)) << no;
  }
}

TEST(ReadQuotedText, EitherClosingQuoteEndsIt) {
  const QuotedText q = read_quoted_text("x \u201C a\tb \u201D y", 2);
  EXPECT_EQ(q.text, "a b");
  EXPECT_EQ(q.end, 13u);
  EXPECT_TRUE(q.closed);
  const QuotedText open = read_quoted_text("\"\uFB01le  x", 0);
  EXPECT_EQ(open.text, "file x");
  EXPECT_FALSE(open.closed);
  EXPECT_EQ(open.end, 9u);
  EXPECT_FALSE(read_quoted_text("\"", 5).closed);  // offset past the end
}

// Texts a user or a paste can produce; the parser must give a record whose spans fit the text.
TEST(ParseQuery, HostileInputsGiveSaneSpans) {
  std::vector<std::string> inputs = {
      "\"",
      "-",
      "-\"",
      "\"\"\"",
      "file:",
      "author:\"",
      "<",
      "<=",
      "..",
      "~",
      "-..",
      "$",
      "\x01\x02\x7F",
      std::string("a\0b", 3),
      "\xFF\xFE\xC0",
      "\xE6\x97",
      "'; DROP TABLE files; --",
      "a NEAR/3 b",
      "body:x {body} : y",
      "\"x\" AND NOT \"y\"*",
      "x* ^y",
      "(((",
      "1e308..1e309V",
      std::string(400, '9') + "V",
      "-\u201D",
      "file:\u201C",
      "OR OR OR",
  };
  inputs.push_back(std::string(10000, 'a'));
  std::string mixed;
  for (int i = 0; i < 1000; ++i) mixed += "x\"-<5 OR ";
  inputs.push_back(mixed);
  for (const auto& in : inputs) {
    const ParsedQuery q = parse_query(in);
    auto check = [&](std::size_t s, std::size_t e) {
      EXPECT_LE(s, e) << in;
      EXPECT_LE(e, in.size()) << in;
    };
    for (const auto& t : q.terms) check(t.start, t.end);
    for (const auto& p : q.phrases) check(p.start, p.end);
    for (const auto& t : q.excluded_words) check(t.start, t.end);
    for (const auto& r : q.ranges) check(r.start, r.end);
    for (const auto& t : q.notices) check(t.start, t.end);
    for (const auto& t : q.file_filters) check(t.start, t.end);
    for (const auto& [s, e] : q.or_spans) check(s, e);
  }
}

// However long a pasted text, it is read up to a bounded number of pieces, in order from its
// start, and no further than the distinct pieces a search could ever plan.
TEST(ParseQuery, LongPastedTextIsReadUpToTheBound) {
  const auto repeat = [](std::string_view unit, std::size_t bytes) {
    std::string q;
    while (q.size() + unit.size() <= bytes) q += unit;
    return q;
  };
  std::string distinct;
  for (int k = 0; distinct.size() < 1'000'000; ++k) distinct += "w" + std::to_string(k) + " ";
  const struct {
    const char* name;
    std::string text;
    std::size_t pieces;  // as read, counted by the parse's lists
  } cases[] = {
      {"one word repeated", repeat("voltages ", 1'000'000), kMaxQueryPieces},
      {"a word joined by OR", repeat("fonts OR ", 1'000'000), kMaxQueryPieces},
      {"distinct words", distinct, kMaxDistinctQueryPieces},
      {"phrases", repeat("\"output stage\" ", 1'000'000), kMaxQueryPieces},
      {"exclusions", repeat("-ripple ", 1'000'000), kMaxQueryPieces},
  };
  for (const auto& c : cases) {
    const ParsedQuery q = parse_query(c.text);
    const std::size_t pieces = q.terms.size() + q.or_spans.size() + q.phrases.size() +
                               q.excluded_words.size() + q.excluded_phrases.size();
    EXPECT_EQ(pieces, c.pieces) << c.name;
  }
  // The pieces kept are the first ones.
  const ParsedQuery q = parse_query(distinct);
  ASSERT_FALSE(q.terms.empty());
  EXPECT_EQ(q.terms.front().text, "w0");
  EXPECT_EQ(q.terms.back().text, "w" + std::to_string(kMaxDistinctQueryPieces - 1));
  // A short query is read whole.
  EXPECT_EQ(parse_query(repeat("ab ", 300)).terms.size(), 100u);
}

}  // namespace
}  // namespace vorn::query
