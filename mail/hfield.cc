#include "mail/hfield.h"

int hfield_valid(const char *s, unsigned int len) {
  unsigned int i = 0;
  while (i < len && s[i] > ' ' && s[i] < 127 && s[i] != ':') ++i;
  if (i == 0) return 0;
  // Old mail puts blanks between the name and its colon.
  while (i < len && (s[i] == ' ' || s[i] == '\t')) ++i;
  return i < len && s[i] == ':';
}
