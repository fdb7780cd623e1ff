// date822_at SECONDS: writes date822fmt of that UTC second, in the zone TZ names.
#include "time/date822fmt.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
  if (argc != 2) return 100;
  datetime dt;
  datetime_tai(&dt, std::strtol(argv[1], nullptr, 10));
  char buf[DATE822FMT];
  unsigned int len = date822fmt(buf, &dt);
  if (date822fmt(nullptr, &dt) != len) return 111;
  std::fwrite(buf, 1, len, stdout);
  return 0;
}
