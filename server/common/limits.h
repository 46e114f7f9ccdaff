// limits.h — every size, depth and count the server holds outside input to, in one place. Each is
// generous for what the game's client sends and small enough that no request can exhaust the machine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qserver {

// JSON

// Deepest nesting of a request body, push frame or settings file; the client's documents nest three
// levels, and a stored document (a body inside the server's own members) stays within the JSON
// helper's reading limit.
constexpr int kMaxBodyDepth = 32;

}  // namespace qserver
