/*
 * Gives the system's errno macros linkable names. Each is a plain int with a constant initializer,
 * so it holds its value before any constructor runs.
 */
#include "error/error.h"

int error_intr = EINTR;
int error_nomem = ENOMEM;
int error_noent = ENOENT;
int error_txtbsy = ETXTBSY;
int error_io = EIO;
int error_exist = EEXIST;
int error_timeout = ETIMEDOUT;
int error_inprogress = EINPROGRESS;
int error_wouldblock = EWOULDBLOCK;
int error_again = EAGAIN;
int error_pipe = EPIPE;
int error_perm = EPERM;
int error_acces = EACCES;
int error_proto = EPROTO;
int error_isdir = EISDIR;
int error_fbig = EFBIG;
int error_badf = EBADF;
int error_inval = EINVAL;
