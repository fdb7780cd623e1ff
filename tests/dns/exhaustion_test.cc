// Built with its own alloc, which fails on demand: a name is
// replaced only when its copy could be made.

#include "dns/dns.h"
#include "error/error.h"
#include "mem/alloc.h"
#include "support/failing_alloc.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DnsExhaustion, NamesKeepTheirOldValue) {
  char *name = nullptr;
  ASSERT_EQ(dns_domain_fromdot(&name, "old", 3), 1);
  char *old = name;

  velmo::test::AllocFailure once(0, 1);
  EXPECT_EQ(dns_domain_fromdot(&name, "new", 3), 0);
  EXPECT_EQ(errno, error_nomem);
  EXPECT_EQ(name, old);

  std::string packet = std::string(12, '\0') + std::string("\3new\0", 5);
  velmo::test::AllocFailure again(0, 1);
  EXPECT_EQ(dns_packet_getname(packet.data(), static_cast<unsigned int>(packet.size()), 12, &name),
            0u);
  EXPECT_EQ(errno, error_nomem);
  EXPECT_EQ(name, old);
  EXPECT_EQ(std::string(name, 5), std::string("\3old\0", 5));
  dns_domain_free(&name);
}

} // namespace
