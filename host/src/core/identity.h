/*
 * Holds the application's names, window sizes and page address as compile-time constants shared by
 * the rest of the host.
 */
#pragma once

#include <string_view>

#ifndef KORVANE_VERSION
#error "KORVANE_VERSION comes from package.json through CMake"
#endif

namespace korvane::identity {

inline constexpr std::string_view productName = "Tavro-Korvane";
inline constexpr std::string_view version = KORVANE_VERSION;
inline constexpr std::string_view identifier = "com.tavro.korvane";
inline constexpr std::string_view mainWindowLabel = "main";
inline constexpr std::string_view windowTitle = "Tavro Korvane";
inline constexpr std::string_view demoWindowTitle = "Tavro Korvane · 演示行情";
// Joined by literal concatenation, so KORVANE_VERSION has to expand to a quoted string.
inline constexpr std::string_view userAgent = "Tavro-Korvane/" KORVANE_VERSION;

inline constexpr int windowWidth = 1440;
inline constexpr int windowHeight = 900;
inline constexpr int minWindowWidth = 1024;
inline constexpr int minWindowHeight = 640;

// The page is served from our own scheme; its origin is this scheme and host exactly.
inline constexpr std::string_view appScheme = "korvane";
inline constexpr std::string_view appHost = "app";
// Spelled out rather than built from appScheme and appHost, so a change to either must be repeated
// here.
inline constexpr std::string_view appOrigin = "korvane://app";
// Matched exactly against the bundle's paths; buildAppContext throws when no entry has it.
inline constexpr std::string_view entryPath = "/index.html";

}  // namespace korvane::identity
