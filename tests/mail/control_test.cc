/*
 * Tests how a control file becomes a lookup set. control_readfile turns the lines of a file into
 * NUL-terminated entries, and constmap_init builds a map over such a run of entries, which
 * constmap then searches. The reader tests write small files and compare the split entries and the
 * return codes: 1 for a file read, 0 for a missing one, -1 for a failure. The map tests mostly go
 * through Map, which keeps the text and the map together.
 */
#include "error/error.h"
#include "mail/constmap.h"
#include "mail/control.h"
#include "mem/alloc.h"

#include "support/failing_alloc.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace std::string_literals;
using velmo::test::TempDir;
using velmo::test::write_file;
using Entries = std::vector<std::string>;

Entries entries(const stralloc &sa) {
  Entries e;
  std::string all(sa.data, sa.length);
  EXPECT_TRUE(all.empty() || all.back() == '\0') << "every entry ends with a NUL";
  // Cuts the buffer at its NULs: for "a.com\0b.com\0" the first end is 5, i becomes 6, the next
  // end is 11, and i = 12 stops the loop.
  for (size_t i = 0; i < all.size();) {
    size_t end = all.find('\0', i);
    e.push_back(all.substr(i, end - i));
    i = end + 1;
  }
  return e;
}

TEST(ControlReadfile, OneEntryPerMeaningfulLine) {
  struct Case {
    std::string file;
    Entries want;
  } cases[] = {
      {"a.com\nb.com\n", {"a.com", "b.com"}},
      {"a.com\nb.com", {"a.com", "b.com"}}, // last line without newline
      {"x", {"x"}},
      {"", {}},
      {"\n\n \t\n", {}},
      {"# local domains\na.com\n  # indented comment\n#\n", {"a.com"}},
      {"a.com \t\r\nb.com\r\n", {"a.com", "b.com"}},                    // trailing blanks, CRLF
      {"  a.com\n\tb.com\n\v\fc.com\f\n", {"a.com", "b.com", "c.com"}}, // leading blanks
      {"a b\n", {"a b"}},                                               // inner blanks stay
      {"a.com#x\n", {"a.com#x"}},             // '#' only starts a comment at the front
      {"A.Example.COM\n", {"A.Example.COM"}}, // case is kept; the set ignores it
  };
  for (const auto &c : cases) {
    TempDir d;
    write_file(d / "f", c.file);
    stralloc sa = {};
    ASSERT_EQ(control_readfile(&sa, (d / "f").c_str(), 0), 1) << c.file;
    EXPECT_EQ(entries(sa), c.want) << c.file;
    alloc_free(sa.data);
  }
}

TEST(ControlReadfile, MissingFileAndFailures) {
  TempDir d;
  stralloc sa = {};
  ASSERT_TRUE(stralloc_copys(&sa, "old"));
  EXPECT_EQ(control_readfile(&sa, (d / "none").c_str(), 0), 0);
  EXPECT_EQ(std::string(sa.data, sa.length), "old");

  mkdir((d / "dir").c_str(), 0755);
  EXPECT_EQ(control_readfile(&sa, (d / "dir").c_str(), 0), -1);

  // A NUL would silently cut a line into two entries.
  write_file(d / "nul", "good.com\nex\0ample.com\n"s);
  // Cleared so that the value checked below cannot be one left by the directory case.
  errno = 0;
  EXPECT_EQ(control_readfile(&sa, (d / "nul").c_str(), 0), -1);
  EXPECT_EQ(errno, error_proto);
  alloc_free(sa.data);
}

// Owns the entry text together with the map built over it. A hit points into text, so text has to
// stay in place while the map is used; the destructor frees the map before the member text goes
// away.
struct Map {
  struct constmap cm = {};
  explicit Map(const std::string &list, int flagcolon = 0) : text(list) {
    if (!constmap_init(&cm, text.data(), static_cast<unsigned int>(text.size()), flagcolon))
      throw std::runtime_error("constmap_init");
  }
  ~Map() { constmap_free(&cm); }
  const char *find(const std::string &s) const {
    return constmap(&cm, s.data(), static_cast<unsigned int>(s.size()));
  }
  std::string text;
};

TEST(Constmap, MatchesWithoutRegardToLetterCase) {
  Map m("Example.COM\0.sub.org\0a[b\0q@x\0\xc4\0"s);
  EXPECT_EQ(m.find("example.com"), m.text.data());
  EXPECT_NE(m.find("EXAMPLE.com"), nullptr);
  EXPECT_NE(m.find(".SUB.ORG"), nullptr);
  // \xc4 and \xe4 are 32 apart as well, so the last miss shows that these high bytes do not fold.
  for (std::string miss :
       {"example.co", "xample.com", "example.comm", "sub.org", "", "a{b", "A{B", "q`x", "\xe4"})
    EXPECT_EQ(m.find(miss), nullptr)
        << miss; // only A-Z fold; '[' and '{', '@' and '`' differ by 32 too
  EXPECT_NE(m.find("A[B"), nullptr);
}

TEST(Constmap, EveryLengthAndPosition) {
  // Entries of every length up to 40, so each key spans whole words and a
  // tail; a lookup with one byte changed anywhere must miss.
  std::string list;
  std::vector<std::string> keys;
  for (int n = 1; n <= 40; ++n) {
    std::string k;
    // The alphabet has 38 characters and 7 shares no factor with 38, so the first 38 characters of
    // a key all differ. For n = 2 the indices are 2 and 9, which gives "cj".
    for (int i = 0; i < n; ++i)
      k += static_cast<char>("abcdefghijklmnopqrstuvwxyz.-0123456789"[(i * 7 + n) % 38]);
    keys.push_back(k);
    list += k + '\0';
  }
  Map m(list);
  for (const auto &k : keys) {
    std::string upper = k;
    for (char &c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    EXPECT_NE(m.find(k), nullptr) << k;
    EXPECT_NE(m.find(upper), nullptr) << upper;
    for (size_t i = 0; i < k.size(); ++i) {
      std::string wrong = k;
      // '_' is not in the key alphabet, so the replacement changes the key at each position.
      wrong[i] = '_';
      EXPECT_EQ(m.find(wrong), nullptr) << wrong;
    }
    // Without its first byte, a key of length n starts 8 places further along the alphabet than
    // the stored key of length n - 1, so it equals no entry; for n = 1 it is empty.
    EXPECT_EQ(m.find(k.substr(1)), nullptr);
  }
}

TEST(Constmap, ManyEntries) {
  std::string list;
  for (int i = 0; i < 20000; ++i) list += "host" + std::to_string(i) + ".Example.NET" + '\0';
  Map m(list);
  for (int i = 0; i < 20000; ++i) {
    EXPECT_NE(m.find("host" + std::to_string(i) + ".example.net"), nullptr) << i;
    EXPECT_EQ(m.find("host" + std::to_string(i + 20000) + ".example.net"), nullptr) << i;
  }
}

TEST(Constmap, EntryListEdges) {
  Map tail("a\0b"s);
  EXPECT_NE(tail.find("a"), nullptr);
  EXPECT_EQ(tail.find("b"), nullptr) << "a tail without its NUL is no entry";
  Map empty("");
  EXPECT_EQ(empty.find(""), nullptr);
  EXPECT_EQ(empty.find("a"), nullptr);
  struct constmap zero = {};
  EXPECT_EQ(constmap(&zero, "a", 1), nullptr);
}

TEST(Constmap, KeyValueEntries) {
  // With the flag set, a hit returns the value after the colon; "bare" has none and yields an
  // empty string, not null.
  Map m("Key:Value\0bare\0key:second\0url:http://x\0"s, 1);
  EXPECT_STREQ(m.find("KEY"), "Value") << "the first of equal keys wins";
  EXPECT_STREQ(m.find("bare"), "");
  EXPECT_STREQ(m.find("url"), "http://x") << "the key ends at the first ':'";
  EXPECT_EQ(m.find("Key:Value"), nullptr);
}

TEST(Constmap, ExhaustionLeavesTheRecordAlone) {
  std::string list = "a\0"s;
  struct constmap cm = {};
  velmo::test::AllocFailure fail(0, 1);
  errno = 0;
  EXPECT_EQ(constmap_init(&cm, list.data(), 2, 0), 0);
  EXPECT_EQ(errno, error_nomem);
  // The failed build leaves slot null, so the record still works as an empty map.
  EXPECT_EQ(cm.slot, nullptr);
  EXPECT_EQ(constmap(&cm, "a", 1), nullptr);
}

} // namespace
