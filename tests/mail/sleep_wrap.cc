/*
 * Each call logs its duration before running the hook, which therefore sees it.
 */
#include "sleep_wrap.h"

std::vector<unsigned int> sleeps;
std::function<void()> on_sleep;

extern "C" unsigned int __wrap_sleep(unsigned int seconds) {
  sleeps.push_back(seconds);
  if (on_sleep) on_sleep();
  return 0;
}
