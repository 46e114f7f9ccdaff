// limits.h — every size, length, depth and count the server holds what it is sent to, in one place.
// Each is generous for what the game's client sends and small enough that no request, file or device
// can exhaust the machine; the reason for each number stands beside it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ios>

namespace qserver {

// HTTP

// Largest header block of one request; the client's headers take well under 1 KiB.
constexpr size_t kMaxHeaderBytes = 16 * 1024;
// Largest request body; an avatar (a 664×664 picture in Base64) is the biggest the client sends.
constexpr size_t kMaxBodyBytes = 4 * 1024 * 1024;
// Longest query part accepted (it carries the query text of a search).
constexpr size_t kMaxQueryStringBytes = 128 * 1024;
// Most path segments after the version; the longest route has four.
constexpr size_t kMaxRouteSegments = 6;
// Largest file sent; the game's packed data is about ten megabytes.
constexpr off_t kMaxWebFileBytes = 256 * 1024 * 1024;
// Longest file name served.
constexpr size_t kMaxWebFileName = 128;

// JSON

// Deepest nesting of a request body, push frame or settings file; the client's documents nest three
// levels, and a stored document (a body inside the server's own members) stays within the JSON
// helper's reading limit.
constexpr int kMaxBodyDepth = 32;
// Longest query or sort text read; a friends query of 500 object ids fits comfortably.
constexpr size_t kMaxRelaxedJsonBytes = 64 * 1024;
// Deepest nesting of a query or sort text; the screens' queries nest five levels.
constexpr int kMaxRelaxedJsonDepth = 16;

// Queries

// Most clauses under one $and/$or, and most values in one $in/$nin list.
constexpr size_t kMaxQueryClauses = 100;
constexpr size_t kMaxInValues = 1000;
// A member path has at most this many segments, each at most kMaxPathSegment bytes.
constexpr size_t kMaxPathSegments = 8;
constexpr size_t kMaxPathSegment = 64;
// Longest $regex pattern accepted; RE2 keeps matching linear whatever the pattern.
constexpr size_t kMaxRegexPattern = 512;
// $regex looks only at texts of at most this many bytes (nicknames, ids, short members): a search over
// long ones (a picture in Base64) would cost every other request its time. Longer texts never match.
constexpr size_t kMaxRegexSubjectBytes = 4096;
// Most keys in a sort text.
constexpr size_t kMaxSortKeys = 4;
// Most documents one search answers, whatever the limit asked; "limit 0" means this many.
constexpr int64_t kMaxFindResults = 1000;
// Most documents a search may skip.
constexpr int64_t kMaxSkip = 1000000;
// Longest collection name written into SQL.
constexpr size_t kMaxCollectionName = 64;

// Accounts and documents

// Longest e-mail address (RFC 5321 path limit).
constexpr size_t kMaxEmailLength = 254;
// Longest credential text accepted (Base64).
constexpr size_t kMaxCredentialText = 4096;
// Shortest and longest password accepted for an e-mail account.
constexpr size_t kMinPasswordLength = 6;
constexpr size_t kMaxPasswordLength = 256;
// Longest device identifier or Facebook id accepted.
constexpr size_t kMaxIdentifierBytes = 256;
// Longest text of any device member.
constexpr size_t kMaxDeviceField = 512;
// Largest profile a user may store, and the longest nickname.
constexpr size_t kMaxProfileBytes = 16 * 1024;
constexpr size_t kMaxNicknameBytes = 64;
// Most friend ids one profile lists.
constexpr size_t kMaxFriends = 500;
// Longest text of a chat message.
constexpr size_t kMaxChatText = 1000;
// Login failures are tracked for at most this many keys; past this, keys whose failures are forgotten
// are dropped first.
constexpr size_t kMaxThrottleKeys = 100000;

// Push

// Largest frame a device may send; an acknowledgement takes a few dozen bytes.
constexpr size_t kMaxPushClientFrame = 1024;

// Files and answers the server reads itself

// A settings file larger than this is not a settings file.
constexpr size_t kMaxSettingsBytes = 64 * 1024;
// Indexes an operator declares would each slow every write of their collection.
constexpr size_t kMaxDeclaredIndexes = 32;
// The longest turn deadline or computer wait a settings file may set: thirty days.
constexpr int64_t kMaxTurnSeconds = 30 * 24 * 3600;
// Largest answer read from the Facebook verifier.
constexpr size_t kMaxVerifierAnswer = 64 * 1024;
// A log line longer than this is cut; lines carry paths and codes, never bodies.
constexpr size_t kMaxLogLine = 1024;

}  // namespace qserver

namespace qserver::game {

// Longest state text read; four players write under 300 bytes.
constexpr size_t kMaxStateTextBytes = 4096;
// Entries of "tiradas" one turn may carry: three rolls of two dice with their bonus counts fit easily.
constexpr size_t kMaxTiradas = 32;
// Choice paths tried before a turn is given up as too costly to check; honest turns need a few dozen.
constexpr int kMaxReplayRuns = 20000;
// Largest match file the verifier reads: a long match holds a few thousand turns of a few kilobytes.
constexpr std::streamsize kMaxMatchFileBytes = 256 * 1024 * 1024;

}  // namespace qserver::game
