#ifndef VELMO_TESTS_MAIL_ALLOC_FAIL_H
#define VELMO_TESTS_MAIL_ALLOC_FAIL_H

// This test program supplies the library's alloc: the next alloc_failures
// calls fail as exhaustion does.
extern int alloc_failures;

#endif
