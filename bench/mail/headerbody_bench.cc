// headerbody against GMime's parser on the same mailbox of about 100 MB:
// velmo splits each stored message into fields and body lines; GMime parses
// the mailbox message by message into its header lists and parts.
#include "mail/headerbody.h"

#include <benchmark/benchmark.h>
#include <gmime/gmime.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Message i is the bytes from starts[i] up to starts[i + 1], so n messages need n + 1 offsets.
struct Mailbox {
  std::string text;
  std::vector<std::size_t> starts; // offset of each message; the last entry is the end
};

// Header-heavy messages of the kind a queue holds: a separator line, trace
// fields, folded fields, the usual addressing fields, a short body.
const Mailbox &mailbox() {
  // Built once, on the first call and outside the timing loops; both benchmarks then read the same
  // bytes.
  static Mailbox m = [] {
    Mailbox m;
    std::mt19937 rng(1);
    const std::size_t target = 100u << 20;
    // The size is tested only before a message is added, so the last one runs past the target; the
    // extra 64 KB takes it without a reallocation.
    m.text.reserve(target + (64u << 10));
    for (unsigned n = 0; m.text.size() < target; ++n) {
      m.starts.push_back(m.text.size());
      std::string id = std::to_string(n);
      std::string &t = m.text;
      t += "From sender" + id + "@example.org Thu Jul  4 19:34:56 2003\n";
      t += "Return-Path: <sender" + id + "@example.org>\n";
      for (int hop = 0; hop < 4; ++hop)
        t += "Received: from relay" + std::to_string(hop) + ".example.net (relay" +
             std::to_string(hop) + ".example.net [192.0.2." + std::to_string(hop + 1) +
             "])\n\tby mx.example.com (Postfix) with ESMTPS id 4F" + id +
             "\n\tfor <rcpt@example.com>; Fri, 4 Jul 2003 12:34:56 -0700 (PDT)\n";
      t += "DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=example.org; s=sel;\n"
           "\th=from:to:subject:date:message-id; bh=47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=;\n"
           "\tb=dzdVyOfAKCdLXdJOc9G2q8LoXSlEniSbav+yuU4zGeeruD00lszZVoG4ZHRNiYzR\n";
      t += "Message-ID: <" + id + ".1057347296@example.org>\n";
      t += "Date: Fri, 4 Jul 2003 12:34:56 -0700\n";
      t += "From: \"Sender " + id + "\" <sender" + id + "@example.org>\n";
      t += "To: \"Recipient\" <rcpt@example.com>, other@example.com\n";
      t += "Cc: list@lists.example.com\n";
      t += "Subject: Report number " + id +
           " with a subject long enough to be folded\n over two lines\n";
      t += "MIME-Version: 1.0\nContent-Type: text/plain; charset=us-ascii\n";
      t += "Content-Transfer-Encoding: 7bit\nX-Mailer: Example Mailer 1.0\n\n";
      // Between 5 and 34 lines; the fixed seed gives the same lengths on every run.
      int lines = 5 + static_cast<int>(rng() % 30);
      for (int i = 0; i < lines; ++i)
        t += "This is line " + std::to_string(i) + " of the body of a plain message, some words.\n";
    }
    // Gives the last message an end, so its length comes from the same subtraction as the others.
    m.starts.push_back(m.text.size());
    return m;
  }();
  return m;
}

// The read cursor is global because the read operation gets only a descriptor, a buffer and a
// length. BM_headerbody sets both variables before each message and read_mem advances them.
const char *src;
std::size_t src_left;

// Hands out the smaller of len and what is left: with 10000 bytes left and len 8192, the calls
// return 8192, 1808 and then 0, which substdio takes as the end of input.
int read_mem(int, char *buf, int len) {
  std::size_t n =
      src_left < static_cast<std::size_t>(len) ? src_left : static_cast<std::size_t>(len);
  std::memcpy(buf, src, n);
  src += n;
  src_left -= n;
  return static_cast<int>(n);
}

// Summed lengths give the callbacks a result that depends on every field and line delivered.
std::size_t fields, body_lines;
void on_field(stralloc *sa) { fields += sa->length; }
void on_end() {}
void on_line(stralloc *sa) { body_lines += sa->length; }

void BM_headerbody(benchmark::State &state) {
  const Mailbox &m = mailbox();
  static char area[8192];
  for (auto _ : state) {
    fields = body_lines = 0;
    for (std::size_t i = 0; i + 1 < m.starts.size(); ++i) {
      src = m.text.data() + m.starts[i];
      src_left = m.starts[i + 1] - m.starts[i];
      // A new substdio for each message starts with an empty buffer, so area can be reused with
      // nothing carried over.
      substdio ss;
      substdio_fdbuf(&ss, read_mem, 0, area, sizeof area);
      if (headerbody(&ss, on_field, on_end, on_line) != 0) state.SkipWithError("headerbody failed");
    }
    benchmark::DoNotOptimize(fields + body_lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.text.size()));
  state.counters["messages"] = static_cast<double>(m.starts.size() - 1);
}

void BM_gmime_parser(benchmark::State &state) {
  const Mailbox &m = mailbox();
  g_mime_init();
  GMimeStream *stream = g_mime_stream_mem_new_with_buffer(m.text.data(), m.text.size());
  std::size_t headers = 0;
  for (auto _ : state) {
    // The previous pass left the stream at its end.
    g_mime_stream_reset(stream);
    GMimeParser *parser = g_mime_parser_new_with_stream(stream);
    // The separator lines divide messages only in mbox format.
    g_mime_parser_set_format(parser, GMIME_FORMAT_MBOX);
    std::size_t count = 0;
    while (!g_mime_parser_eos(parser)) {
      GMimeMessage *msg = g_mime_parser_construct_message(parser, nullptr);
      // A failed parse ends the pass early, and the count check below then reports it.
      if (!msg) break;
      // This total runs on over all passes, while count starts at zero in each.
      headers += static_cast<std::size_t>(g_mime_header_list_get_count(GMIME_OBJECT(msg)->headers));
      ++count;
      g_object_unref(msg);
    }
    if (count != m.starts.size() - 1)
      state.SkipWithError("GMime parsed another number of messages");
    g_object_unref(parser);
  }
  benchmark::DoNotOptimize(headers);
  g_object_unref(stream);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.text.size()));
}

} // namespace

BENCHMARK(BM_headerbody)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_gmime_parser)->Unit(benchmark::kMillisecond)->MinTime(2.0);
