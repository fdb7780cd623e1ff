#ifndef VELMO_TESTS_DNS_DNSTEST_H
#define VELMO_TESTS_DNS_DNSTEST_H

// What the DNS tests share. The test program runs in a network namespace
// of its own (see main in dnstest.cc), where only loopback exists: no query
// can leave the machine. Every use of the DNS client happens in a child
// process (in_child), which starts with empty resolver caches and may mount
// its own /etc/resolv.conf.

#include "mem/stralloc.h"

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velmo::dnstest {

// Runs f in a forked child and returns what it returned. The child is
// killed after timeout_seconds.
std::string in_child(const std::function<std::string()> &f, unsigned int timeout_seconds = 60);

// In a child: puts content at /etc/resolv.conf for this process only, or
// makes the file absent (null), or a directory that cannot be read as one.
void resolv_conf(const std::string *content);
void resolv_conf_unreadable();

std::string str(const stralloc &sa);
stralloc sa(const std::string &s);
// "r e: a.b.c.d ..." with the addresses sorted: the result of a lookup.
std::string lookup_result(int r, const stralloc &ips);
std::string ip_list(const std::string &bytes, bool sorted = true);
std::string errno_text(int e);

// Wire-form pieces for building packets.
std::string wire(const std::string &dotted);
std::string u16(unsigned int v);
std::string header(unsigned int id, unsigned int flags, unsigned int qd, unsigned int an);
std::string question(const std::string &dotted, unsigned int type);
std::string a_record(const std::string &owner_wire, const std::string &ip4);
std::string record(const std::string &owner_wire, unsigned int type, unsigned int cls,
                   const std::string &data);

// dnsmasq serving fixed records on loopback addresses (a comma-separated
// list); stopped by PID when the object goes.
class Dnsmasq {
public:
  explicit Dnsmasq(const std::string &address = "127.0.0.53");
  ~Dnsmasq();
  const std::string &address() const { return address_; }

private:
  std::string address_, dir_;
  int pid_ = -1;
};

// named serving the zone cookie.test (host: 192.0.2.31; mail: MX 10
// mx.cookie.test) on one loopback address, with server cookies, logging
// each query; stopped by PID when the object goes.
class Named {
public:
  explicit Named(const std::string &address, bool require_server_cookie = false);
  ~Named();
  // The query lines of its log, in order.
  std::vector<std::string> queries() const;

private:
  std::string address_, dir_;
  int pid_ = -1;
};

// unbound validating zones served from files on loopback. Each zone is
// given as master-file records (relative names, "@" for the apex); a
// signed zone is signed when the object is made, with a key-signing key
// that becomes unbound's trust anchor, and then each (from, to) edit is
// made to the signed file, so that a changed record no longer matches its
// signature. Zones live under "test."; nothing is forwarded. Stopped by
// PID when the object goes.
struct Zone {
  std::string name;
  std::string records;
  bool sign = false;
  std::vector<std::pair<std::string, std::string>> after_signing = {};
};

class Unbound {
public:
  Unbound(const std::string &address, const std::vector<Zone> &zones);
  ~Unbound();
  const std::string &address() const { return address_; }

private:
  std::string address_, dir_;
  int pid_ = -1;
};

// A DNS server in a process of its own, forked from the test process, on UDP
// port 53 (and TCP when asked) of one loopback address. Each query goes to
// the handler, which answers with the datagrams to send back (none: stay
// silent). The handler runs in that process: what it captures by reference
// it changes there, and the test reads only queries() and flooded(). A
// process, not a thread: the test process forks its clients (in_child), and
// a child forked beside a running thread may inherit a lock that thread
// held (the allocator's, the sanitizer's) and hang on it.
struct Query {
  std::string packet;
  unsigned short source_port; // 0: over TCP
  double at;                  // when it came, in seconds of clock_seconds
};

// Seconds of a monotonic clock, one for all servers and tests.
double clock_seconds();

struct Datagram {
  Datagram(std::string b, std::string from = "", unsigned short port = 53)
      : bytes(std::move(b)), from_address(std::move(from)), from_port(port) {}
  std::string bytes;
  std::string from_address; // empty: the server's own socket
  unsigned short from_port;
  bool raw = false;   // over TCP: the bytes as they are, without a length prefix
  int drip_ms = 0;    // over TCP: one byte at a time, this far apart
  bool flood = false; // over TCP: then filler as fast as it is taken, for up to 10 seconds
};

// Bytes a TCP connection sends as they are; the connection closes after.
Datagram raw_tcp(std::string bytes);

class FakeServer {
public:
  using Handler = std::function<std::vector<Datagram>(const Query &)>;
  // Over UDP only: after each query, sends what flood(query, 0),
  // flood(query, 1) ... give, as fast as it can, until the next query comes
  // or 10 seconds have passed since this one.
  using Flood = std::function<std::vector<Datagram>(const Query &, long)>;
  FakeServer(const std::string &address, Handler handler, bool tcp = false);
  FakeServer(const std::string &address, Flood flood);
  ~FakeServer();
  // The queries the server took so far, in order.
  std::vector<Query> queries();
  long flooded() const { return flooded_->load(); } // datagrams the flood sent

private:
  void start();
  void serve();
  void record(const Query &q); // in the server: tells the test process

  void flood_after(const Query &q, const void *to, unsigned int tolen);
  void send_tcp(int c, const Datagram &d);
  bool stopped(int ms); // waits up to ms; true once told to stop
  std::string address_;
  Handler handler_;
  Flood flood_;
  std::atomic<long> *flooded_ = nullptr; // shared with the server process
  int udp_ = -1, tcp_ = -1, stop_[2] = {-1, -1}, records_[2] = {-1, -1};
  int pid_ = -1;
  std::string pending_; // bytes of a record not yet whole
  std::vector<Query> queries_;
};

// The reply to a query with the given flags (low byte: response code) and
// answer records, repeating the question.
std::string reply(const std::string &query, const std::vector<std::string> &answers,
                  unsigned int flags = 0x8180);

} // namespace velmo::dnstest

#endif
