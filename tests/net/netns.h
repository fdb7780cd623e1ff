#ifndef VELMO_TESTS_NET_NETNS_H
#define VELMO_TESTS_NET_NETNS_H

// Every test of this folder runs in a network namespace of its own, where
// only loopback exists: nothing a test or a peer sends can leave the
// machine, and every port (113 included) is free. Linking netns.cc is
// enough; the namespace is entered before the first test runs.

namespace velmo::test {

// Enters a fresh network and mount namespace once per process and brings
// lo up; 127.0.0.0/8 is then reachable. Without root both come inside a
// user namespace that maps only our own uid and gid. Fails the process with
// a message when that is not possible.
void enter_private_network();

} // namespace velmo::test

#endif
