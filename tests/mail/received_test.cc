/*
 * Checks the Received field and the buffered writer beneath it. injected() runs a writer against a
 * fresh file and returns the bytes that arrived together with velmo_flush's result; the failure
 * tests point a handle at a full device or a broken pipe instead. A handle needs velmo_init with
 * an open descriptor first, then the writes, then velmo_flush, whose result reports an error from
 * any of them.
 */
#include "mail/received.h"
#include "mail/velmo.h"
#include "time/date822fmt.h"
#include "time/now.h"

#include "support/process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

using velmo::test::read_file;
using velmo::test::TempDir;

// What the writes leave in a fresh file, and velmo_flush's result.
template <typename F> std::pair<std::string, int> injected(F &&write) {
  TempDir dir;
  std::string path = dir / "message";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  EXPECT_GE(fd, 0);
  // Static, so calls with the same writer type share one handle, and velmo_init has to start it
  // afresh.
  static velmo_handle qq;
  velmo_init(&qq, fd);
  write(&qq);
  int r = velmo_flush(&qq);
  close(fd);
  return {read_file(path), r};
}

std::string date_of(long t) {
  datetime dt;
  datetime_tai(&dt, t);
  char buf[DATE822FMT];
  // date822fmt returns the length it wrote, which bounds the string without a NUL.
  return std::string(buf, date822fmt(buf, &dt));
}

TEST(Received, Fields) {
  struct Case {
    const char *name;
    const char *protocol, *localname, *peeraddr, *peername, *peerinfo, *heloname;
    std::string expected; // without the date
  } cases[] = {
      {"no HELO, no identity", "SMTP", "mx.example", "192.0.2.1", "a.example", nullptr, nullptr,
       "Received: from a.example (192.0.2.1)\n  by mx.example with SMTP; "},
      {"HELO and identity", "ESMTP", "mx.example", "192.0.2.1", "a.example", "joe", "helo.example",
       "Received: from a.example (HELO helo.example) (joe@192.0.2.1)\n  by mx.example with "
       "ESMTP; "},
      {"empty peer name", "SMTP", "mx", "::1", "", nullptr, "h",
       "Received: from  (HELO h) (::1)\n  by mx with SMTP; "},
      {"empty peer name, no HELO", "SMTP", "mx", "2001:db8::1", "", nullptr, nullptr,
       "Received: from  (2001:db8::1)\n  by mx with SMTP; "},
      {"unsafe bytes", "SMTP", "m x", "1.2.3.4\n", "a(b)", "j\"o e\r\n",
       "x]\nBcc: y@z\t<>\x01\x7f\xc3\xa9",
       "Received: from a?b? (HELO x?"
       "?Bcc:?y@z?"
       "?"
       "?"
       "?"
       "?"
       "?"
       "?) (j?o?e?"
       "?@1.2.3.4?)\n  by m?x with SMTP; "},
      {"safe punctuation passes", "SMTP", "mx", "1.2.3.4", "a.b-c/d@e%f+g=h:i", "AZaz09", nullptr,
       "Received: from a.b-c/d@e%f+g=h:i (AZaz09@1.2.3.4)\n  by mx with SMTP; "},
      {"protocol unfiltered", "E SMTP\n(x)", "mx", "1.2.3.4", "a", nullptr, nullptr,
       "Received: from a (1.2.3.4)\n  by mx with E SMTP\n(x); "},
  };
  // In the sample with unsafe bytes each such byte becomes one '?', so the two-byte \xc3\xa9 gives
  // two, and the newline before "Bcc:" cannot start a new header line. The protocol is written as
  // given.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The clock may tick while the field is written, so the times before and after are both
    // accepted.
    long before = now();
    auto [text, r] = injected([&](velmo_handle *qq) {
      received(qq, c.protocol, c.localname, c.peeraddr, c.peername, c.peerinfo, c.heloname);
    });
    long after = now();
    EXPECT_EQ(r, 0);
    // Asserted, because a text shorter than the expected part would make the substr below throw.
    ASSERT_EQ(text.substr(0, c.expected.size()), c.expected);
    std::string date = text.substr(c.expected.size());
    EXPECT_TRUE(date == date_of(before) || date == date_of(after)) << date;
    EXPECT_EQ(date.find('\n'), date.size() - 1) << "one newline, at the end";
  }
}

TEST(Safeput, NulEndsTheText) {
  auto [text, r] = injected([](velmo_handle *qq) { safeput(qq, "ab\0cd"); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(text, "ab");
}

TEST(Velmo, BytesInOrder) {
  // Longer than three buffers and no multiple of one, so the text crosses buffer boundaries before
  // the flush.
  std::string big(3 * VELMO_BUFSIZE + 7, 'x');
  auto [text, r] = injected([&](velmo_handle *qq) {
    velmo_puts(qq, "head ");
    for (char c : std::string("abc")) velmo_put(qq, &c, 1);
    velmo_put(qq, big.data(), static_cast<unsigned int>(big.size()));
    // The given length counts, not the NUL: "tail!" with 4 drops the '!'.
    velmo_put(qq, "tail!", 4);
    velmo_puts(qq, "");
  });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(text, "head abc" + big + "tail");
}

TEST(Velmo, FailureIsKeptForTheFlush) {
  int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  static velmo_handle qq;
  velmo_init(&qq, fd);
  std::string big(2 * VELMO_BUFSIZE, 'x');
  velmo_put(&qq, big.data(), static_cast<unsigned int>(big.size())); // fails here
  velmo_puts(&qq, "more");
  // Cleared to show that the flush itself brings back the error of the earlier write.
  errno = 0;
  EXPECT_EQ(velmo_flush(&qq), -1);
  EXPECT_EQ(errno, ENOSPC);
  errno = 0;
  EXPECT_EQ(velmo_flush(&qq), -1) << "a failed message stays failed";
  EXPECT_EQ(errno, ENOSPC);

  velmo_init(&qq, fd);
  velmo_puts(&qq, "small"); // buffered: the failure shows at the flush
  EXPECT_EQ(velmo_flush(&qq), -1);
  EXPECT_EQ(errno, ENOSPC);
  close(fd);
}

TEST(Velmo, ReceivedThenFailedWriteIsReported) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  // With SIGPIPE ignored, writing to a pipe that has no reader fails with EPIPE instead of killing
  // the test process.
  signal(SIGPIPE, SIG_IGN);
  static velmo_handle qq;
  velmo_init(&qq, fds[1]);
  received(&qq, "SMTP", "mx", "1.2.3.4", "a", nullptr, nullptr);
  EXPECT_EQ(velmo_flush(&qq), -1);
  EXPECT_EQ(errno, EPIPE);
  close(fds[1]);
}

} // namespace
