#pragma once

#include <nlohmann/json.hpp>

namespace korvane {

// What one bridge command hands back to the page: the result value when `ok`, otherwise
// the error value, which the page receives unchanged as the promise's rejection.
struct CommandResult {
  bool ok = false;
  nlohmann::json value;

  static CommandResult success(nlohmann::json v) { return {true, std::move(v)}; }
  static CommandResult failure(nlohmann::json v) { return {false, std::move(v)}; }
};

}  // namespace korvane
