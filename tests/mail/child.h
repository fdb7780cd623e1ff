#ifndef VELMO_TESTS_MAIL_CHILD_H
#define VELMO_TESTS_MAIL_CHILD_H

// Running a piece of the library in a forked child: the mail modules keep
// process-wide state (the recipient set, the alert log) and some of them end
// the process or must be shown not to block.

#include <functional>
#include <string>

namespace velmo::test {

struct ChildResult {
  int status = -1; // exit status, or 128 + signal number
  std::string out; // what the child wrote on descriptor 1
  std::string err; // and on descriptor 2
};

// Runs fn in a child with descriptors 1 and 2 on pipes; the child exits with
// fn's result, or dies of SIGALRM after timeout_seconds.
ChildResult in_child(const std::function<int()> &fn, unsigned int timeout_seconds = 30);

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

#endif
