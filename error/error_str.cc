/*
 * Turns an error number into a short English phrase. Zero is answered first, then the numbers that
 * have an error_ variable, then a constant table is scanned from the top, and a number found
 * nowhere gets a fixed fallback. The result is therefore never null. Every phrase is a string
 * literal, so callers must neither free nor modify it, and it stays valid for the whole run.
 * Nothing here allocates or writes errno.
 */
#include "error/error.h"

namespace {

// One table entry. The macros are used without conditionals, so a system whose errno.h lacks one
// of them cannot compile the table.
struct Row {
  int number;
  const char *text;
};

// Searched in order: where two names share a number (EAGAIN and EWOULDBLOCK),
// the earlier row's text wins.
constexpr Row rows[] = {
    {ESRCH, "no such process"},
    {ENXIO, "device not configured"},
    {E2BIG, "argument list too long"},
    {ENOEXEC, "exec format error"},
    {EBADF, "file descriptor not open"},
    {ECHILD, "no child processes"},
    {EDEADLK, "operation would cause deadlock"},
    {EFAULT, "bad address"},
    {ENOTBLK, "not a block device"},
    {EBUSY, "device busy"},
    {EXDEV, "cross-device link"},
    {ENODEV, "device does not support operation"},
    {ENOTDIR, "not a directory"},
    {EISDIR, "is a directory"},
    {EINVAL, "invalid argument"},
    {ENFILE, "system cannot open more files"},
    {EMFILE, "process cannot open more files"},
    {ENOTTY, "not a tty"},
    {EFBIG, "file too big"},
    {ENOSPC, "out of disk space"},
    {ESPIPE, "unseekable descriptor"},
    {EROFS, "read-only file system"},
    {EMLINK, "too many links"},
    {EDOM, "input out of range"},
    {ERANGE, "output out of range"},
    {EALREADY, "operation already in progress"},
    {ENOTSOCK, "not a socket"},
    {EDESTADDRREQ, "destination address required"},
    {EMSGSIZE, "message too long"},
    {EPROTOTYPE, "incorrect protocol type"},
    {ENOPROTOOPT, "protocol not available"},
    {EPROTONOSUPPORT, "protocol not supported"},
    {ESOCKTNOSUPPORT, "socket type not supported"},
    {EOPNOTSUPP, "operation not supported"},
    {EPFNOSUPPORT, "protocol family not supported"},
    {EAFNOSUPPORT, "address family not supported"},
    {EADDRINUSE, "address already used"},
    {EADDRNOTAVAIL, "address not available"},
    {ENETDOWN, "network down"},
    {ENETUNREACH, "network unreachable"},
    {ENETRESET, "network reset"},
    {ECONNABORTED, "connection aborted"},
    {ECONNRESET, "connection reset"},
    {ENOBUFS, "out of buffer space"},
    {EISCONN, "already connected"},
    {ENOTCONN, "not connected"},
    {ESHUTDOWN, "socket shut down"},
    {ETOOMANYREFS, "too many references"},
    {ECONNREFUSED, "connection refused"},
    {ELOOP, "symbolic link loop"},
    {ENAMETOOLONG, "file name too long"},
    {EHOSTDOWN, "host down"},
    {EHOSTUNREACH, "host unreachable"},
    {ENOTEMPTY, "directory not empty"},
    {EUSERS, "too many users"},
    {EDQUOT, "disk quota exceeded"},
    {ESTALE, "stale NFS file handle"},
    {EREMOTE, "too many levels of remote in path"},
    {ENOLCK, "no locks available"},
    {ENOSYS, "system call not available"},
    {ENOSTR, "not a stream device"},
    {ETIME, "timer expired"},
    {ENOSR, "out of stream resources"},
    {ENOMSG, "no message of desired type"},
    {EBADMSG, "bad message type"},
    {EIDRM, "identifier removed"},
    {ENONET, "machine not on network"},
    {ENOLINK, "link severed"},
    {EADV, "advertise error"},
    {ESRMNT, "srmount error"},
    {ECOMM, "communication error"},
    {EPROTO, "protocol error"},
    {EMULTIHOP, "multihop attempted"},
    {EREMCHG, "remote address changed"},
};

} // namespace

// The first match wins, so the order of the tests matters wherever two names share a number. For
// example, ECONNREFUSED equals none of the named values, falls through to the table and gives
// "connection refused".
const char *error_str(int e) {
  if (e == 0) return "no error";
  // The named error values come first, in this order; the rest of the
  // system's numbers follow in the table.
  if (e == error_intr) return "interrupted system call";
  if (e == error_nomem) return "out of memory";
  if (e == error_noent) return "file does not exist";
  if (e == error_txtbsy) return "text busy";
  if (e == error_io) return "input/output error";
  if (e == error_exist) return "file already exists";
  if (e == error_timeout) return "timed out";
  if (e == error_inprogress) return "operation in progress";
  if (e == error_again) return "temporary failure";
  // Where EWOULDBLOCK equals EAGAIN, as on Linux, the test above has already returned "temporary
  // failure", and this text appears only on systems that number them apart.
  if (e == error_wouldblock) return "input/output would block";
  if (e == error_pipe) return "broken pipe";
  if (e == error_perm) return "permission denied";
  if (e == error_acces) return "access denied";
  // A linear scan accepts rows with equal numbers, which a switch would reject as duplicate case
  // labels.
  for (const Row &r : rows)
    if (r.number == e) return r.text;
  // Reached by negative numbers too, since errno values are positive.
  return "unknown error";
}
