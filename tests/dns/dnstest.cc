/*
 * Lets DNS client tests run against name servers on loopback, inside a network namespace of their
 * own. Client code runs in a forked child, which may first mount another /etc/resolv.conf over the
 * real one, and its result comes back as text through a pipe. The servers are either real
 * programs, configured from files in a temporary directory and polled with dig until they answer,
 * or a scripted process that passes queries to a test's function and reports them back through a
 * pipe. The packet builders make wire-format bytes for such functions. The private network and its
 * extra addresses must exist before a test runs, because the servers bind port 53 there.
 */
#include "dnstest.h"

#include "net/netns.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <new>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace velmo::dnstest {

namespace {

// The kernel's record for adding an IPv6 address (linux/ipv6.h).
struct In6Ifreq {
  // The ioctl takes this struct as raw bytes, so the order and sizes of the fields must stay those
  // of the kernel's own record.
  in6_addr addr;
  uint32_t prefixlen;
  int ifindex;
};

// Two more IPv6 addresses on loopback, for servers and forgers over IPv6.
// Added by this process itself, which holds the capabilities of its
// private network even when it is not root (a program it started would not).
void add_ipv6_addresses() {
  int s = socket(AF_INET6, SOCK_DGRAM, 0);
  for (const char *text : {"fd00::53", "fd00::99"}) {
    In6Ifreq r = {};
    if (s == -1 || inet_pton(AF_INET6, text, &r.addr) != 1) std::abort();
    // A prefix of 128 bits covers this one address and no neighbours.
    r.prefixlen = 128;
    r.ifindex = static_cast<int>(if_nametoindex("lo"));
    if (ioctl(s, SIOCSIFADDR, &r) == -1) {
      std::fprintf(stderr, "test_dns: cannot add %s to lo: %s\n", text, std::strerror(errno));
      std::exit(1);
    }
    // A new address may refuse binding for a moment (it is tentative);
    // wait until it takes one, boundedly.
    sockaddr_in6 sa = {};
    sa.sin6_family = AF_INET6;
    sa.sin6_addr = r.addr;
    bool bound = false;
    // 1000 tries with 10 ms between them give the 10 seconds that the message below speaks of.
    // Each try uses a fresh socket and closes it, so the port the kernel picked is free again.
    for (int i = 0; i < 1000 && !bound; ++i) {
      int t = socket(AF_INET6, SOCK_DGRAM, 0);
      bound = t != -1 && bind(t, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0;
      if (t != -1) close(t);
      if (!bound) usleep(10000);
    }
    if (!bound) {
      std::fprintf(stderr, "test_dns: %s on lo takes no socket within 10 seconds\n", text);
      std::exit(1);
    }
  }
  close(s);
}

// Repeats after partial writes, which pipes and sockets may give. It stops at the first error
// without reporting it, so the reader must notice short data by itself.
void write_all(int fd, const std::string &s) {
  std::size_t done = 0;
  while (done < s.size()) {
    ssize_t w = write(fd, s.data() + done, s.size() - done);
    if (w <= 0) return;
    done += static_cast<std::size_t>(w);
  }
}

// Must come before any mount in this process. A new mount namespace starts as a copy whose mounts
// may still be shared with the old one; marking the whole tree private, recursively, keeps later
// mounts over /etc from spreading back to the machine.
void private_mounts() {
  if (unshare(CLONE_NEWNS) == -1) throw std::runtime_error("unshare: mount namespace");
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == -1)
    throw std::runtime_error("mount: private");
}

std::string child_dir() {
  // mkdtemp writes the unique name into this array, so it has to be a writable copy and not a
  // string literal. The caller owns the directory and removes it.
  char templ[] = "/tmp/velmo-dns.XXXXXX";
  if (!mkdtemp(templ)) throw std::runtime_error("mkdtemp");
  return templ;
}

// Replaces /etc by an empty file system, where this process alone sees it.
void empty_etc() {
  if (mount("tmpfs", "/etc", "tmpfs", 0, nullptr) == -1)
    throw std::runtime_error("mount tmpfs /etc");
}

} // namespace

// The result travels as plain text, and trouble is added to that text instead of being thrown: a
// child killed for taking too long yields its output so far, then "[killed after time-out][child
// failed]". A test that compares the whole string therefore fails and shows why.
std::string in_child(const std::function<std::string()> &f, unsigned int timeout_seconds) {
  int p[2];
  if (pipe(p) == -1) throw std::runtime_error("pipe");
  // Output still buffered at the fork would be copied into the child and could be printed twice.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == -1) throw std::runtime_error("fork");
  if (pid == 0) {
    close(p[0]);
    int status = 0;
    std::string out;
    try {
      out = f();
    } catch (const std::exception &e) {
      out = std::string("exception: ") + e.what();
      status = 1;
    }
    write_all(p[1], out);
    // _exit skips the exit handlers and static destructors that the child inherited from the test
    // program, which belong to the parent.
    _exit(status);
  }
  // The parent must drop its own write end, or the read below would never see the end of the file.
  close(p[1]);
  std::string out;
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    pollfd x = {p[0], POLLIN, 0};
    poll(&x, 1, 200);
    char buf[4096];
    // Three cases: 0 is the end of the file, so the child is done; a positive count is output; -1
    // also stands for "nothing yet" after a 200 ms poll, and only leads on to the time check.
    // Reading while the child runs also keeps a long result from filling the pipe and blocking it.
    ssize_t r = x.revents ? read(p[0], buf, sizeof buf) : -1;
    if (r == 0) break;
    if (r > 0) out.append(buf, static_cast<std::size_t>(r));
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(timeout_seconds)) {
      kill(pid, SIGKILL);
      out += "[killed after time-out]";
      break;
    }
  }
  close(p[0]);
  int status;
  // Reaps the child, starting again when a signal interrupts the wait. After a SIGKILL the status
  // is not a normal exit, which adds the second marker.
  while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status)) out += "[child failed]";
  return out;
}

// Call it only in a process made for the purpose, such as the child of in_child: the mounts change
// what this process sees from then on, and nothing here undoes them.
void resolv_conf(const std::string *content) {
  private_mounts();
  if (!content) return empty_etc();
  std::string dir = child_dir(), file = dir + "/resolv.conf";
  velmo::test::write_file(file, *content);
  struct stat st;
  // A bind mount needs an existing target. Where the machine has no such file, /etc as a whole is
  // replaced by an empty file system and the file is written there.
  if (stat("/etc/resolv.conf", &st) == 0) {
    // The result is kept and judged only after the clean-up, so that the temporary file and
    // directory go away on failure too.
    int mounted = mount(file.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr);
    // The mount holds on to the file; its name is no longer needed.
    unlink(file.c_str());
    rmdir(dir.c_str());
    if (mounted == -1) throw std::runtime_error("bind mount over /etc/resolv.conf");
  } else {
    unlink(file.c_str());
    rmdir(dir.c_str());
    empty_etc();
    velmo::test::write_file("/etc/resolv.conf", *content);
  }
}

// A directory in the file's place makes reading fail even for root, whom permission bits would not
// stop.
void resolv_conf_unreadable() {
  private_mounts();
  empty_etc();
  if (mkdir("/etc/resolv.conf", 0755) == -1) throw std::runtime_error("mkdir");
}

// Null data becomes an empty string, and must come with a length of 0. The length is passed on
// explicitly, so zero bytes inside the data survive.
std::string str(const stralloc &s) { return std::string(s.data ? s.data : "", s.length); }

// The buffer behind the result passes to the caller; nothing here frees it.
stralloc sa(const std::string &s) {
  stralloc x = {};
  if (!stralloc_copyb(&x, s.data(), static_cast<unsigned int>(s.size()))) throw std::bad_alloc();
  return x;
}

std::string ip_list(const std::string &bytes, bool sorted) {
  std::vector<std::string> ips;
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, bytes.data() + i, text, sizeof text);
    ips.push_back(text);
  }
  if (sorted) std::sort(ips.begin(), ips.end());
  std::string out;
  for (const auto &ip : ips) out += (out.empty() ? "" : " ") + ip;
  return out;
}

std::string errno_text(int e) { return std::strerror(e); }

// Reads errno for a result of -1, so call it straight after the lookup, before anything else can
// change errno.
std::string lookup_result(int r, const stralloc &ips) {
  if (r == -1) return "-1 " + errno_text(errno);
  if (r != 0) return "unexpected " + std::to_string(r);
  return "0: " + ip_list(str(ips));
}

// Turns "a.test" into \1a\4test\0: each label gets a length byte in front, and the zero byte of
// the root ends the name. An empty string gives the root alone, and one trailing dot after a name
// adds nothing.
std::string wire(const std::string &dotted) {
  std::string out;
  std::size_t i = 0;
  while (i < dotted.size()) {
    std::size_t j = dotted.find('.', i);
    if (j == std::string::npos) j = dotted.size();
    out += static_cast<char>(j - i);
    out += dotted.substr(i, j - i);
    i = j + 1;
  }
  return out + '\0';
}

// High byte first, as DNS packets want it: 0x8180 becomes 0x81 0x80. Bits above the lowest 16 are
// dropped.
std::string u16(unsigned int v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 255)}; }

std::string header(unsigned int id, unsigned int flags, unsigned int qd, unsigned int an) {
  // The last two counts, for authority and additional records, are fixed at 0. A test that appends
  // such records has to build the header itself.
  return u16(id) + u16(flags) + u16(qd) + u16(an) + u16(0) + u16(0);
}

std::string question(const std::string &dotted, unsigned int type) {
  // The closing 1 is the class, IN.
  return wire(dotted) + u16(type) + u16(1);
}

std::string record(const std::string &owner_wire, unsigned int type, unsigned int cls,
                   const std::string &data) {
  // The time to live is the four bytes 0 0 1 0, which is 256 seconds. The explicit length of 4 is
  // needed because the literal starts with a zero byte. The data length is computed, so it matches
  // the data given.
  return owner_wire + u16(type) + u16(cls) + std::string("\0\0\1\0", 4) +
         u16(static_cast<unsigned int>(data.size())) + data;
}

std::string a_record(const std::string &owner_wire, const std::string &ip4) {
  char b[4];
  inet_pton(AF_INET, ip4.c_str(), b);
  return record(owner_wire, 1, 1, std::string(b, 4));
}

std::string reply(const std::string &query, const std::vector<std::string> &answers,
                  unsigned int flags) {
  // The question alone: a query's OPT record is not repeated.
  std::size_t end = 12;
  while (end < query.size() && query[end]) end += static_cast<unsigned char>(query[end]) + 1;
  // The loop stops at the zero byte that ends the name; 5 more bytes take in that byte, the type
  // and the class. For "a.test" the name starts at 12 and its zero byte is at 19, so 19 + 5 - 12 =
  // 12 bytes are copied: 8 of name and 4 of type and class. The query must hold an uncompressed
  // question after its 12-byte header.
  std::string q = query.substr(12, end + 5 - 12);
  // The first two bytes are the query's ID, which a client needs to match the reply to its
  // question.
  std::string out = query.substr(0, 2) + u16(flags) + u16(1) +
                    u16(static_cast<unsigned int>(answers.size())) + u16(0) + u16(0) + q;
  for (const auto &a : answers) out += a;
  return out;
}

Dnsmasq::Dnsmasq(const std::string &address) : address_(address), dir_(child_dir()) {
  std::string dnsmasq = velmo::test::system_program("dnsmasq");
  std::string dig = velmo::test::system_program("dig");
  std::string hosts;
  for (int i = 11; i <= 13; ++i) hosts += "192.0.2." + std::to_string(i) + " three.example.test\n";
  hosts += "192.0.2.20 target.example.test\n";
  // With compressed names an A record takes 16 bytes, so 40 of them make 640: more than the 512
  // bytes of plain UDP, yet within 1232. The hundred below make 1600.
  for (int i = 1; i <= 40; ++i)
    hosts += "198.51.100." + std::to_string(i) + " forty.example.test\n";
  // More than 1232 bytes of answer: TCP even with EDNS0.
  for (int i = 1; i <= 100; ++i)
    hosts += "203.0.113." + std::to_string(i) + " hundred.example.test\n";
  for (const char *ip6 : {"2001:db8::11", "2001:db8::12", "2001:db8:0:1::13"})
    hosts += std::string(ip6) + " six.example.test\n";
  velmo::test::write_file(dir_ + "/hosts", hosts);
  // The name behind 192.0.2.3 keeps its capitals: \4Mail\7Example\4Test\0.
  velmo::test::write_file(
      dir_ + "/dnsmasq.conf",
      "no-resolv\nno-hosts\nno-poll\nport=53\nlisten-address=" + address_ +
          "\nbind-interfaces\nlocal=/#/\naddn-hosts=" + dir_ +
          "/hosts\n"
          "cname=alias.example.test,target.example.test\n"
          // No server to forward to: dnsmasq answers REFUSED.
          "server=/refused.example.test/#\n"
          "ptr-record=1.2.0.192.in-addr.arpa,host.example.test\n"
          "dns-rr=3.2.0.192.in-addr.arpa,12,044d61696c074578616d706c65045465737400\n"
          "cname=sixalias.example.test,six.example.test\n"
          "mx-host=mail.example.test,mx1.example.test,10\n"
          "mx-host=mail.example.test,mx2.example.test,10\n"
          "mx-host=mail.example.test,mx3.example.test,10\n"
          "mx-host=mail.example.test,backup.example.test,30\n"
          "mx-host=other.example.test,low.example.test,5\n"
          "dns-rr=nullmx.example.test,15,000000\n"
          "txt-record=txt.example.test,\"v=spf1 -all\"\n"
          "txt-record=txt.example.test,\"part one\",\"part two\"\n"
          // "\0\377\\\177" and "abc": bytes outside printable text.
          "dns-rr=bin.example.test,16,0400ff5c7f03616263\n"
          "local-ttl=300\n");
  // Everything the child needs is made before the fork: between fork and
  // exec it only moves descriptors.
  std::string conf = "--conf-file=" + dir_ + "/dnsmasq.conf";
  // Root's dnsmasq reads the hosts file as root; an ordinary user's runs
  // as that user, who owns the file (in a user namespace it cannot set
  // its groups, which switching to another account needs).
  passwd *pw = getpwuid(geteuid());
  std::string user = "--user=" + std::string(geteuid() == 0 || !pw ? "root" : pw->pw_name);
  // The descriptor itself closes on exec, but the copies that dup2 makes on 1 and 2 do not carry
  // that flag and stay open for the server.
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ == -1) throw std::runtime_error("fork");
  if (pid_ == 0) {
    dup2(null, 1);
    dup2(null, 2);
    // With -k dnsmasq stays in the foreground, so pid_ is the server itself and the destructor can
    // stop it and wait for it.
    execl(dnsmasq.c_str(), "dnsmasq", "-k", conf.c_str(), user.c_str(),
          static_cast<char *>(nullptr));
    _exit(127);
  }
  close(null);
  // Ready once it answers.
  for (int i = 0; i < 100; ++i) {
    // The address may be a comma-separated list; the query goes to the first one. Without a comma,
    // find gives npos and substr keeps the whole text.
    auto r =
        velmo::test::run({dig, "+short", "+time=1", "+tries=1",
                          "@" + address_.substr(0, address_.find(',')), "target.example.test"});
    if (r.out == "192.0.2.20\n") return;
    usleep(50000);
  }
  throw std::runtime_error("dnsmasq does not answer");
}

Dnsmasq::~Dnsmasq() {
  // The check matters: a pid of -1 passed to kill would mean every process this one may signal.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status;
    // Waiting for the end frees the port for the next server on the same address, and makes sure
    // nothing is still using the directory when it is removed.
    waitpid(pid_, &status, 0);
  }
  std::string cmd = "rm -rf '" + dir_ + "'";
  int ignored = std::system(cmd.c_str());
  (void)ignored;
}

Named::Named(const std::string &address, bool require_server_cookie)
    : address_(address), dir_(child_dir()) {
  if (access("/usr/sbin/named", X_OK) != 0)
    throw std::runtime_error("named is missing: apt-get install bind9");
  // named listens only on addresses that an interface holds: give lo this
  // one as an alias (from this process, which holds the capabilities of its
  // private network).
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  ifreq r = {};
  std::snprintf(r.ifr_name, sizeof r.ifr_name, "lo:%s",
                address_.substr(address_.rfind('.') + 1).c_str());
  auto &in = reinterpret_cast<sockaddr_in &>(r.ifr_addr);
  in.sin_family = AF_INET;
  inet_pton(AF_INET, address_.c_str(), &in.sin_addr);
  int added = s == -1 ? -1 : ioctl(s, SIOCSIFADDR, &r);
  if (s != -1) close(s);
  // An address that is already there is as good as one just added. The destructor leaves the alias
  // in place.
  if (added == -1 && errno != EEXIST)
    throw std::runtime_error("cannot add " + address_ + " to lo: " + std::strerror(errno));
  std::string zone = "$TTL 300\n@ IN SOA ns admin 1 3600 600 86400 300\n@ IN NS ns\n";
  // The name ns holds the server's own address, which the readiness query below expects back.
  zone += "ns IN A " + address_ + "\nhost IN A 192.0.2.31\nmail IN MX 10 mx\n";
  velmo::test::write_file(dir_ + "/zone", zone);
  velmo::test::write_file(dir_ + "/named.conf",
                          "options {\n directory \"" + dir_ + "\";\n listen-on port 53 { " +
                              address_ +
                              "; };\n listen-on-v6 { none; };\n pid-file none;\n"
                              " recursion no;\n dnssec-validation no;\n querylog yes;\n"
                              " require-server-cookie " +
                              (require_server_cookie ? "yes" : "no") +
                              ";\n};\ncontrols { };\n"
                              "zone \"cookie.test\" { type primary; file \"" +
                              dir_ + "/zone\"; };\n");
  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ == -1) throw std::runtime_error("fork");
  if (pid_ == 0) {
    // Its log on standard error, into a file. No -u: switching accounts
    // needs setgroups, which a user namespace refuses.
    int log = open((dir_ + "/log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(log, 2);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    std::string conf = dir_ + "/named.conf";
    // The option -g keeps named in the foreground and sends its log to standard error. The log
    // file is what queries() reads, and "querylog yes" in the configuration puts the queries
    // there.
    execl("/usr/sbin/named", "named", "-g", "-c", conf.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 200; ++i) {
    auto r = velmo::test::run(
        {"/usr/bin/dig", "+short", "+time=1", "+tries=1", "@" + address_, "ns.cookie.test"});
    if (r.status == 127) throw std::runtime_error("dig is missing: apt-get install bind9-dnsutils");
    if (r.out == address_ + "\n") {
      // The readiness query is no part of what a test sees.
      velmo::test::write_file(dir_ + "/seen", std::to_string(queries().size()));
      return;
    }
    usleep(50000);
  }
  throw std::runtime_error("named does not answer");
}

Named::~Named() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
  }
  std::string cmd = "rm -rf '" + dir_ + "'";
  int ignored = std::system(cmd.c_str());
  (void)ignored;
}

// Reads the log afresh on every call, so the result grows as queries come in. A log that cannot be
// opened gives an empty list.
std::vector<std::string> Named::queries() const {
  std::vector<std::string> lines;
  FILE *f = std::fopen((dir_ + "/log").c_str(), "r");
  if (!f) return lines;
  char line[4096];
  // The tag ": query: " is 9 characters long; what stands before it, such as the time and the
  // client, is dropped, and the line feed stays.
  while (std::fgets(line, sizeof line, f))
    if (std::strstr(line, ": query: ")) lines.emplace_back(std::strstr(line, ": query: ") + 9);
  std::fclose(f);
  FILE *seen = std::fopen((dir_ + "/seen").c_str(), "r");
  if (seen) {
    unsigned long n = 0;
    if (std::fscanf(seen, "%lu", &n) == 1 && n <= lines.size())
      lines.erase(lines.begin(), lines.begin() + static_cast<long>(n));
    std::fclose(seen);
  }
  return lines;
}

namespace {

// The last line a program printed, without its line feed.
std::string last_line(std::string out) {
  while (!out.empty() && out.back() == '\n') out.pop_back();
  // With no line feed left, rfind gives npos, and npos + 1 wraps to 0, so a single line comes back
  // whole.
  return out.substr(out.rfind('\n') + 1);
}

} // namespace

// The list must hold at least one zone, because readiness is tested on the first. The ns record of
// that zone must also still validate after the edits, or the constructor gives up.
Unbound::Unbound(const std::string &address, const std::vector<Zone> &zones)
    : address_(address), dir_(child_dir()) {
  std::string unbound = velmo::test::system_program("unbound");
  std::string keygen = velmo::test::system_program("ldns-keygen");
  std::string signzone = velmo::test::system_program("ldns-signzone");
  std::string dig = velmo::test::system_program("dig");
  velmo::test::RunOptions in_dir;
  // The key and signing tools read and write files in their working directory, so they are run
  // inside the temporary one.
  in_dir.cwd = dir_;
  std::string conf = "server:\n  interface: " + address_ + "\n  directory: \"" + dir_ + "\"\n";
  // unbound answers for "test." by itself unless told otherwise; "nodefault" removes that built-in
  // answer so that the zones below are used.
  conf += "  port: 53\n  do-daemonize: no\n  username: \"\"\n  chroot: \"\"\n  pidfile: \"\"\n"
          "  use-syslog: no\n  logfile: \"\"\n  verbosity: 0\n  do-ip6: no\n"
          "  access-control: 127.0.0.0/8 allow\n"
          "  module-config: \"validator iterator\"\n"
          "  local-zone: \"test.\" nodefault\n";
  // Kept apart from conf because each auth-zone opens a new section, while the trust anchors added
  // in the loop must still land in the server section. The two are joined when the file is
  // written.
  std::string zone_conf;
  for (const Zone &z : zones) {
    std::string file = dir_ + "/" + z.name;
    velmo::test::write_file(file, "$ORIGIN " + z.name + ".\n$TTL 300\n@ IN SOA ns." + z.name +
                                      ". admin." + z.name + ". 1 3600 600 86400 300\n@ IN NS ns." +
                                      z.name + ".\nns IN A 127.0.0.1\n" + z.records);
    if (z.sign) {
      auto ksk = velmo::test::run({keygen, "-a", "ECDSAP256SHA256", "-k", z.name}, in_dir);
      auto zsk = velmo::test::run({keygen, "-a", "ECDSAP256SHA256", z.name}, in_dir);
      if (ksk.status || zsk.status) throw std::runtime_error("ldns-keygen: " + ksk.err + zsk.err);
      // The key tool prints the base name of the files it made; the signer takes that name, and
      // the trust anchor is the same name with ".key".
      std::string k = last_line(ksk.out), zk = last_line(zsk.out);
      auto sig = velmo::test::run({signzone, "-n", z.name, k, zk}, in_dir);
      if (sig.status) throw std::runtime_error("ldns-signzone: " + sig.err);
      std::string text = velmo::test::read_file(file + ".signed");
      for (const auto &[from, to] : z.after_signing) {
        // Only the first match is changed, and each edit works on the result of the one before.
        // Text that is not found is an error, so a test cannot pass on an edit that never
        // happened.
        std::size_t at = text.find(from);
        if (at == std::string::npos) throw std::runtime_error("not in the signed zone: " + from);
        text.replace(at, from.size(), to);
      }
      file += ".signed";
      velmo::test::write_file(file, text);
      conf += "  trust-anchor-file: \"" + dir_ + "/" + k + ".key\"\n";
    }
    // The zone serves as a source for unbound's own resolving and is not handed straight to
    // clients, so its records pass through the validator.
    zone_conf += "auth-zone:\n  name: \"" + z.name + "\"\n  zonefile: \"" + file +
                 "\"\n  for-downstream: no\n  for-upstream: yes\n";
  }
  velmo::test::write_file(dir_ + "/unbound.conf", conf + zone_conf);
  // Made before the fork: between fork and exec the child only moves
  // descriptors.
  std::string c = dir_ + "/unbound.conf";
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ == -1) throw std::runtime_error("fork");
  if (pid_ == 0) {
    dup2(null, 1);
    dup2(null, 2);
    execl(unbound.c_str(), "unbound", "-d", "-c", c.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  close(null);
  // Ready once it answers for the first zone.
  for (int i = 0; i < 100; ++i) {
    auto r = velmo::test::run(
        {dig, "+short", "+time=1", "+tries=1", "@" + address_, "ns." + zones.at(0).name});
    if (r.status == 127) throw std::runtime_error("dig is missing: apt-get install bind9-dnsutils");
    if (r.out == "127.0.0.1\n") return;
    usleep(50000);
  }
  // A constructor that throws gets no destructor call, so the process is stopped and reaped here.
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  throw std::runtime_error("unbound does not answer");
}

Unbound::~Unbound() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
  }
  std::string cmd = "rm -rf '" + dir_ + "'";
  int ignored = std::system(cmd.c_str());
  (void)ignored;
}

namespace {

// An IPv4 or IPv6 socket address, by the form of the text.
sockaddr_storage address_of(const std::string &address, unsigned short port, socklen_t *len) {
  // Starts zeroed, so the IPv6 fields not set here, such as the scope, are 0. The length handed
  // back fits the family chosen.
  sockaddr_storage ss = {};
  if (address.find(':') != std::string::npos) {
    auto &sa = reinterpret_cast<sockaddr_in6 &>(ss);
    sa.sin6_family = AF_INET6;
    sa.sin6_port = htons(port);
    inet_pton(AF_INET6, address.c_str(), &sa.sin6_addr);
    *len = sizeof sa;
  } else {
    auto &sa = reinterpret_cast<sockaddr_in &>(ss);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    *len = sizeof sa;
  }
  return ss;
}

int bound_socket(int type, const std::string &address, unsigned short port) {
  socklen_t len;
  sockaddr_storage sa = address_of(address, port, &len);
  int s = socket(sa.ss_family, type, 0);
  int one = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Keeps an IPv6 socket from taking the IPv4 side of the port as well.
  if (sa.ss_family == AF_INET6) setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
  if (s == -1 || bind(s, reinterpret_cast<sockaddr *>(&sa), len) == -1)
    throw std::runtime_error("cannot bind " + address + ":" + std::to_string(port));
  return s;
}

unsigned short port_of(const sockaddr_storage &sa) {
  if (sa.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6 &>(sa).sin6_port);
  return ntohs(reinterpret_cast<const sockaddr_in &>(sa).sin_port);
}

} // namespace

Datagram raw_tcp(std::string bytes) {
  Datagram d(std::move(bytes));
  d.raw = true;
  return d;
}

double clock_seconds() {
  // On Linux this clock is common to all processes, so a time stamped in a server process can be
  // compared with one taken in the test.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace {

// When the kernel took a datagram in, on the clock of clock_seconds(). The
// server thread may wake late on a busy machine; the kernel's stamp (on the
// system clock, moved over) still says when the client sent.
double arrival(msghdr &m) {
  double now = clock_seconds();
  for (cmsghdr *c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
    timespec stamp, real;
    std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
    clock_gettime(CLOCK_REALTIME, &real);
    // How long ago the datagram came. A stamp of 100.9 s read at 101.1 s gives 1 + (-0.8) = 0.2,
    // and the result is now - 0.2.
    double late = static_cast<double>(real.tv_sec - stamp.tv_sec) +
                  static_cast<double>(real.tv_nsec - stamp.tv_nsec) / 1e9;
    // The system clock can be set between the two readings; a negative or very large difference is
    // not believed, and the current time is used instead.
    if (late >= 0 && late < 60) return now - late;
  }
  return now;
}

} // namespace

FakeServer::FakeServer(const std::string &address, Handler handler, bool tcp)
    : address_(address), handler_(std::move(handler)) {
  // Bound in the test process, before the fork: once the constructor returns, the kernel queues
  // what clients send, even if the server process has not run yet. No readiness check is needed.
  udp_ = bound_socket(SOCK_DGRAM, address_, 53);
  if (tcp) {
    tcp_ = bound_socket(SOCK_STREAM, address_, 53);
    listen(tcp_, 4);
  }
  start();
}

FakeServer::FakeServer(const std::string &address, Flood flood)
    : address_(address), flood_(std::move(flood)) {
  udp_ = bound_socket(SOCK_DGRAM, address_, 53);
  start();
}

void FakeServer::start() {
  int one = 1;
  setsockopt(udp_, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
  void *shared = mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) throw std::runtime_error("mmap");
  // The counter lives in shared memory, so what the server process adds is visible to flooded() in
  // the test process. An ordinary member would be copied at the fork.
  flooded_ = new (shared) std::atomic<long>(0);
  if (pipe(stop_) == -1 || pipe(records_) == -1) throw std::runtime_error("pipe");
  // Room for every query a test makes, so that the server never waits on
  // a test that has not asked for them yet.
  fcntl(records_[1], F_SETPIPE_SZ, 1 << 20);
  std::fflush(nullptr);
  pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == -1) throw std::runtime_error("fork");
  if (pid_ == 0) {
    // A test process that dies takes its servers with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before the call above took effect, no signal will come; a changed parent
    // shows that case.
    if (getppid() != parent) _exit(1);
    close(records_[0]);
    try {
      serve();
    } catch (const std::exception &e) {
      std::fprintf(stderr, "fake server on %s: %s\n", address_.c_str(), e.what());
      _exit(1);
    }
    _exit(0);
  }
  // The test process only reads records. The -1 keeps the destructor from closing this number
  // again, when it might belong to something else.
  close(records_[1]);
  records_[1] = -1;
  // Non-blocking, so that queries() returns when the pipe is empty instead of waiting for the next
  // query.
  fcntl(records_[0], F_SETFL, fcntl(records_[0], F_GETFL) | O_NONBLOCK);
}

FakeServer::~FakeServer() {
  // This process still holds the pipe's read end, so the write raises no SIGPIPE even if the
  // server has already ended.
  write_all(stop_[1], "x");
  int status;
  while (waitpid(pid_, &status, 0) == -1 && errno == EINTR) {
  }
  for (int fd : {udp_, tcp_, stop_[0], stop_[1], records_[0], records_[1]})
    if (fd != -1) close(fd);
  munmap(flooded_, sizeof *flooded_);
}

// A record: the packet's length (4 bytes), the source port (2), the time
// (a double as it is), then the packet.
void FakeServer::record(const Query &q) {
  // The length goes high half first: a packet of 300 bytes starts with 00 00 01 2c. With the port
  // and the time the head is 14 bytes, which queries() takes apart in the same layout.
  std::string r = u16(static_cast<unsigned int>(q.packet.size() >> 16)) +
                  u16(static_cast<unsigned int>(q.packet.size() & 0xffff)) + u16(q.source_port) +
                  std::string(reinterpret_cast<const char *>(&q.at), sizeof q.at) + q.packet;
  write_all(records_[1], r);
}

std::vector<Query> FakeServer::queries() {
  char buf[65536];
  // Ends when the pipe is empty or the server is gone. The limit on rounds keeps a steady stream
  // of queries from holding the test here.
  for (int i = 0; i < 1000; ++i) {
    ssize_t r = read(records_[0], buf, sizeof buf);
    if (r <= 0) break;
    pending_.append(buf, static_cast<std::size_t>(r));
  }
  auto byte = [&](std::size_t i) {
    return static_cast<std::size_t>(static_cast<unsigned char>(pending_[i]));
  };
  constexpr std::size_t head = 6 + sizeof(double);
  while (pending_.size() >= head) {
    std::size_t n = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
    // The rest of this record is still to come; its start stays in pending_ for the next call.
    if (pending_.size() < head + n) break;
    Query q{pending_.substr(head, n), static_cast<unsigned short>(byte(4) << 8 | byte(5)), 0};
    std::memcpy(&q.at, pending_.data() + 6, sizeof q.at);
    queries_.push_back(q);
    pending_.erase(0, head + n);
  }
  // The list is kept between calls, so each call gives all the queries so far and not just the new
  // ones.
  return queries_;
}

// The byte in the pipe is never read, so once told to stop, every later call says so too.
bool FakeServer::stopped(int ms) {
  pollfd x = {stop_[0], POLLIN, 0};
  return poll(&x, 1, ms) == 1;
}

void FakeServer::flood_after(const Query &q, const void *to, unsigned int tolen) {
  // One socket for each forged source, made once: a flood has no time to
  // bind one per datagram.
  std::map<std::pair<std::string, unsigned short>, int> forgers;
  // Counted from the arrival of the query, not from the start of the flood.
  double give_up = q.at + 10;
  for (long n = 0; n < 100000000 && clock_seconds() < give_up; ++n) {
    pollfd x[2] = {{stop_[0], POLLIN, 0}, {udp_, POLLIN, 0}};
    if (poll(x, 2, 0) > 0) break; // told to stop, or the next query is in
    // A burst goes out in one call for each source, in its order: faster
    // than a client takes datagrams one by one, so one is always waiting.
    std::vector<Datagram> burst = flood_(q, n);
    std::map<int, std::vector<mmsghdr>> calls;
    // Sized once and never grown: the message headers point into this vector, and moving its
    // elements would leave them pointing at freed memory. The burst must likewise live until
    // sendmmsg is done.
    std::vector<iovec> parts(burst.size());
    for (std::size_t i = 0; i < burst.size(); ++i) {
      const Datagram &d = burst[i];
      int s = udp_;
      if (!d.from_address.empty()) {
        int &f = forgers[{d.from_address, d.from_port}];
        // A new map entry starts as 0, which here means that no socket has been made yet.
        if (!f) f = bound_socket(SOCK_DGRAM, d.from_address, d.from_port);
        s = f;
      }
      parts[i] = {const_cast<char *>(d.bytes.data()), d.bytes.size()};
      mmsghdr m = {};
      m.msg_hdr.msg_name = const_cast<void *>(to);
      m.msg_hdr.msg_namelen = tolen;
      m.msg_hdr.msg_iov = &parts[i];
      m.msg_hdr.msg_iovlen = 1;
      calls[s].push_back(m);
    }
    for (auto &c : calls) {
      int sent = sendmmsg(c.first, c.second.data(), static_cast<unsigned int>(c.second.size()), 0);
      // Only datagrams the kernel accepted are counted; the rest of a burst is not sent again.
      if (sent > 0) *flooded_ += sent;
    }
  }
  for (const auto &f : forgers) close(f.second);
}

void FakeServer::send_tcp(int c, const Datagram &d) {
  // DNS over TCP puts a two-byte length in front of each message; raw bytes go without it, so a
  // handler can send a wrong or partial prefix.
  std::string bytes = d.raw ? d.bytes : u16(static_cast<unsigned int>(d.bytes.size())) + d.bytes;
  if (d.drip_ms) {
    for (char b : bytes)
      if (send(c, &b, 1, MSG_NOSIGNAL) != 1 || stopped(d.drip_ms)) return;
  } else {
    write_all(c, bytes);
  }
  // As fast as the client takes it, for at most 10 seconds: a client that
  // closes ends it sooner.
  std::string chunk(4096, 'x');
  double give_up = clock_seconds() + 10;
  // Without d.flood the loop does not run. A full socket gives EAGAIN and is tried again; another
  // send error means the client is gone. These bytes do not count in flooded().
  for (long i = 0; d.flood && i < 100000000 && clock_seconds() < give_up; ++i) {
    pollfd x = {c, POLLOUT, 0};
    if (stopped(0) ||
        (poll(&x, 1, 50) == 1 &&
         send(c, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT) == -1 && errno != EAGAIN))
      return;
  }
}

void FakeServer::serve() {
  // A query is recorded before any answer to it is sent, so a client that has its reply can be
  // sure that queries() includes the query.
  auto record = [&](const std::string &packet, unsigned short port, double at) {
    Query q{packet, port, at};
    this->record(q);
    return q;
  };
  for (;;) {
    pollfd x[3] = {{stop_[0], POLLIN, 0}, {udp_, POLLIN, 0}, {tcp_, POLLIN, 0}};
    // A time-out or an interrupted poll just starts another round. Without TCP the third entry is
    // left out.
    if (poll(x, tcp_ == -1 ? 2 : 3, 10000) <= 0) continue;
    if (x[0].revents) return;
    if (x[1].revents) {
      char buf[65536];
      sockaddr_storage from;
      iovec part = {buf, sizeof buf};
      // Room for the one timestamp that SO_TIMESTAMPNS attaches, aligned as the header macros
      // need; arrival() reads it.
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
      msghdr m = {};
      m.msg_name = &from;
      m.msg_namelen = sizeof from;
      m.msg_iov = &part;
      m.msg_iovlen = 1;
      m.msg_control = control;
      m.msg_controllen = sizeof control;
      ssize_t r = recvmsg(udp_, &m, 0);
      if (r <= 0) continue;
      socklen_t len = m.msg_namelen;
      Query q = record(std::string(buf, static_cast<std::size_t>(r)), port_of(from), arrival(m));
      if (flood_) {
        // Returns when the next query is waiting, which the next round then receives, or on the
        // stop signal or the time limit.
        flood_after(q, &from, len);
        continue;
      }
      for (const auto &d : handler_(q)) {
        int s = udp_;
        // A datagram with another source address goes out from a socket bound to it, made for this
        // one send.
        if (!d.from_address.empty()) s = bound_socket(SOCK_DGRAM, d.from_address, d.from_port);
        sendto(s, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<sockaddr *>(&from), len);
        if (s != udp_) close(s);
      }
    }
    if (tcp_ != -1 && x[2].revents) {
      int c = accept(tcp_, nullptr, nullptr);
      if (c == -1) continue;
      char prefix[2];
      // Waits for both length bytes, since TCP may deliver them apart. The bytes 01 2c mean a
      // packet of 300 bytes.
      if (recv(c, prefix, 2, MSG_WAITALL) == 2) {
        std::size_t n =
            (static_cast<unsigned char>(prefix[0]) << 8) | static_cast<unsigned char>(prefix[1]);
        std::string packet(n, '\0');
        if (recv(c, packet.data(), n, MSG_WAITALL) == static_cast<ssize_t>(n)) {
          Query q = record(packet, 0, clock_seconds());
          // One query is taken per connection; the connection closes after its answers.
          for (const auto &d : handler_(q)) send_tcp(c, d);
        }
      }
      close(c);
    }
  }
}

} // namespace velmo::dnstest

int main(int argc, char **argv) {
  // A network and mount namespace of the process's own, inside a user
  // namespace when not run by root (see tests/net/netns.h).
  velmo::test::enter_private_network();
  // Must follow the step above, so that the addresses go to the private loopback and not to the
  // machine's. The processes that tests fork later inherit this network.
  velmo::dnstest::add_ipv6_addresses();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
