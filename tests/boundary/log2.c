/* Calls the math library's log2 beside the alert log's. */
#include <math.h>
#include <stdio.h>
#include <velmo/mail/alertlog.h>

int main(void) {
  volatile double x = 8.0;
  printf("%g\n", log2(x));
  log2("", "");
  return 0;
}
