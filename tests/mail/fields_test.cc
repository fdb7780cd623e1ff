/*
 * Checks two line classifiers on tables of samples: hfield_valid, which tells whether a line opens
 * with a header field name and a colon, and gfrom, which spots mailbox separators. Both take a
 * pointer and a length, so the samples can be empty or hold a NUL.
 */
#include "mail/gfrom.h"
#include "mail/hfield.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HfieldValid, NameThenColon) {
  struct Case {
    std::string line;
    bool valid;
  } cases[] = {
      {"Subject: hi\n", true},
      {"X-Any.Name_1!#: v\n", true},
      {"A:\n", true},
      {"Subject : hi\n", true}, // blanks before the colon
      {"Subject\t \t: hi\n", true},
      {":value\n", false},       // no name
      {" Subject: hi\n", false}, // an indented line names nothing
      {"Sub ject: hi\n", false},
      {"Subject\n", false},
      {"Subject \n", false},
      {"\n", false},
      {"\r\n", false},
      {"Subj\x7f"
       "ect: x\n",
       false},
      {"Subj\xc3\xa9: x\n", false},
      {std::string("Subj\0ect: x\n", 12), false},
      {"", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(hfield_valid(c.line.data(), static_cast<unsigned int>(c.line.size())) != 0, c.valid)
        << c.line;
  // Only the given bytes count.
  EXPECT_FALSE(hfield_valid("Subject: x", 7));
  // The colon is the eighth byte of "Subject:", so eight bytes are enough and seven are not.
  EXPECT_TRUE(hfield_valid("Subject: x", 8));
}

// A separator is any run of '>' and then "From " with its space, in this exact letter case.
TEST(Gfrom, MailboxSeparators) {
  struct Case {
    std::string text;
    int result;
  } cases[] = {
      {"From alice Mon", 1}, {">From alice", 1}, {">>>From x", 1}, {"From ", 1}, {"from alice", 0},
      {"FROM alice", 0},     {"From", 0},        {">>From", 0},    {"", 0},      {">>>", 0},
      {"From:x", 0},         {" From x", 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(gfrom(c.text.data(), static_cast<int>(c.text.size())), c.result) << c.text;
  EXPECT_EQ(gfrom("From alice", 4), 0); // only len bytes count
  EXPECT_EQ(gfrom("From alice", -1), 0);
}

} // namespace
