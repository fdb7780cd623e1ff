#include "unix/env.h"

#include <gtest/gtest.h>

#include <string>

extern "C" char **environ;

namespace {

// Swaps in an environment of the test's own for the life of the object.
class Environ {
public:
  explicit Environ(std::initializer_list<const char *> entries) {
    for (const char *e : entries) own_.push_back(const_cast<char *>(e));
    own_.push_back(nullptr);
    saved_ = environ;
    environ = own_.data();
  }
  ~Environ() { environ = saved_; }

private:
  std::vector<char *> own_;
  char **saved_;
};

TEST(EnvGet, ExactNamesOnly) {
  Environ env({"PATHX=1", "PATH=/a", "PATH=/b", "EMPTY=", "NOEQ", "=v", "A=B=C"});
  struct Case {
    const char *name;
    const char *value; // null: not found
  } cases[] = {
      {"PATH", "/a"},                         // the first of two
      {"PATHX", "1"},      {"PAT", nullptr},  // a prefix of an entry's name
      {"PATHXY", nullptr},                    // longer than every entry's name
      {"EMPTY", ""},       {"NOEQ", nullptr}, // an entry without '=' has no value
      {"", "v"},           {"MISSING", nullptr},
      {"A", "B=C"},        {"A=B", nullptr}, // no entry is named A=B
      {"PATH=", nullptr},
  };
  for (const auto &c : cases) {
    const char *got = env_get(c.name);
    if (!c.value)
      EXPECT_EQ(got, nullptr) << c.name;
    else
      EXPECT_STREQ(got, c.value) << c.name;
  }
}

TEST(EnvGet, ValuePointsIntoTheEntry) {
  static char entry[] = "HOME=/h";
  Environ env({entry});
  EXPECT_EQ(env_get("HOME"), entry + 5);
}

TEST(EnvPick, FirstEntryOrNull) {
  {
    Environ env({"A=1", "B=2"});
    EXPECT_STREQ(env_pick(), "A=1");
  }
  {
    Environ env({});
    EXPECT_EQ(env_pick(), nullptr);
    EXPECT_EQ(env_get("A"), nullptr);
  }
  char **saved = environ;
  environ = nullptr; // as after clearenv
  EXPECT_EQ(env_pick(), nullptr);
  EXPECT_EQ(env_get("A"), nullptr);
  environ = saved;
}

TEST(EnvFindeq, FirstEqualsSign) {
  const char *s = "a=b=c";
  EXPECT_EQ(env_findeq(s), s + 1);
  EXPECT_EQ(env_findeq("abc"), nullptr);
  EXPECT_EQ(env_findeq(""), nullptr);
}

} // namespace
