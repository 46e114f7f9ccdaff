// The SQLite engine of the store: WAL journal, foreign keys on, schema migrations at open, a pool of
// read connections and one writer thread that group-commits queued writes.
#pragma once

#include "store/store.h"

namespace qserver {

// The schema version this build migrates to (exposed for tests of the migration step).
int sqliteSchemaVersion();

}  // namespace qserver
