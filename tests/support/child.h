#ifndef VELMO_TESTS_SUPPORT_CHILD_H
#define VELMO_TESTS_SUPPORT_CHILD_H

// Running a piece of the library in a forked child: signal dispositions,
// masks, children, the environment and process-wide state it changes stay
// out of the test runner, and pieces that end the process or must be shown
// not to block can be watched from outside. Inside, CHILD_EXPECT writes each
// failed condition to the report.

#include <functional>
#include <string>
#include <type_traits>

namespace velmo::test {

struct ChildResult {
  int status = -1;    // exit status, or 128 + signal number
  std::string out;    // what the child wrote on descriptor 1
  std::string err;    // and on descriptor 2
  std::string report; // failed conditions, and whatever the child wrote with child_say
};

// Runs fn in a child with descriptors 1 and 2 on pipes; the child exits with
// fn's result (0 when it returns nothing), or dies of SIGALRM after
// timeout_seconds.
ChildResult in_child_status(const std::function<int()> &fn, unsigned int timeout_seconds);

template <typename Fn> ChildResult in_child(Fn fn, unsigned int timeout_seconds = 30) {
  if constexpr (std::is_void_v<decltype(fn())>)
    return in_child_status(
        [&] {
          fn();
          return 0;
        },
        timeout_seconds);
  else
    return in_child_status(fn, timeout_seconds);
}

// Inside a child: adds text to the report.
void child_say(const std::string &text);
// The descriptor child_say writes to, for programs the child starts.
int child_fd();
// Writes text on descriptor 1 (inside a child).
void say(const std::string &text);

// Changes the current directory for the life of the object.
class InDir {
public:
  explicit InDir(const std::string &dir);
  ~InDir();
  InDir(const InDir &) = delete;
  InDir &operator=(const InDir &) = delete;

private:
  int back_;
};

// Gives up root for the rest of the (child) process, so that file modes
// count; the files it must reach are chowned to that account beforehand.
void drop_root();
unsigned int unprivileged_uid();

} // namespace velmo::test

#define CHILD_EXPECT(cond)                                                                         \
  do {                                                                                             \
    if (!(cond))                                                                                   \
      velmo::test::child_say(std::string("line ") + std::to_string(__LINE__) + ": " #cond "\n");   \
  } while (0)

#endif
