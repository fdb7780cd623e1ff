#ifndef VELMO_ERROR_ERROR_H
#define VELMO_ERROR_ERROR_H

/* The system's error numbers under the names the library tests and stores
   into errno, the short English text of any error number, and the test
   that tells a temporary failure from a permanent one. */

#include "../base/export.h"
#include <errno.h>

VELMO_BEGIN_DECLS

extern int error_intr;
extern int error_nomem;
extern int error_noent;
extern int error_txtbsy;
extern int error_io;
extern int error_exist;
extern int error_timeout;
extern int error_inprogress;
extern int error_wouldblock;
extern int error_again;
extern int error_pipe;
extern int error_perm;
extern int error_acces;
extern int error_proto;
extern int error_isdir;
extern int error_fbig;
extern int error_badf;
extern int error_inval;

const char *error_str(int e);
int error_temp(int e);

VELMO_END_DECLS

#endif
