#pragma once

#include <string>

namespace korvane::net::testing {

// A CA and one server certificate for every production host name (and 127.0.0.1), made
// once per test process in a temporary folder.
struct TestPki {
  std::string caFile;
  std::string certFile;
  std::string keyFile;
};

const TestPki& testPki();

}  // namespace korvane::net::testing
