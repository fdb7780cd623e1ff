#ifndef VELMO_TESTS_UNIX_CHILD_H
#define VELMO_TESTS_UNIX_CHILD_H

// Runs a check in a forked child, so that signal dispositions, masks,
// children and the environment it changes stay out of the test runner.
// Inside, CHILD_EXPECT writes each failed condition back to the parent.

#include <functional>
#include <string>

namespace velmo::test {

struct ChildResult {
  int status = -1;    // exit status, or 128 + signal number
  std::string report; // failed conditions, and whatever the body wrote with child_say
};

ChildResult in_child(const std::function<void()> &body);
void child_say(const std::string &text);
// The descriptor child_say writes to, for programs the child starts.
int child_fd();

} // namespace velmo::test

#define CHILD_EXPECT(cond)                                                                         \
  do {                                                                                             \
    if (!(cond))                                                                                   \
      velmo::test::child_say(std::string("line ") + std::to_string(__LINE__) + ": " #cond "\n");   \
  } while (0)

#endif
