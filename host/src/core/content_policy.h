#pragma once

#include <string>

namespace korvane {

// The content-security policy sent with every HTML document we serve.
std::string contentSecurityPolicy();

}  // namespace korvane
