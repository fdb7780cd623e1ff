#ifndef VELMO_TESTS_MAIL_SLEEP_WRAP_H
#define VELMO_TESTS_MAIL_SLEEP_WRAP_H

// The program is linked with --wrap=sleep: the library's sleeps come here,
// are recorded, run the hook and return at once.

#include <functional>
#include <vector>

extern std::vector<unsigned int> sleeps;
extern std::function<void()> on_sleep;

#endif
