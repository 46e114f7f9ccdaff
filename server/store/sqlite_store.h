// The SQLite engine of the store: WAL journal, foreign keys on, schema migrations at open, a pool of
// read connections and one writer thread that group-commits queued writes.
#pragma once

#include "store/sqlite_query.h"
#include "store/store.h"

namespace qserver {

// The schema version this build migrates to (exposed for tests of the migration step).
int sqliteSchemaVersion();
// The statement findDocuments runs for search options without a reader, its values in bind order (for tests
// of its plan); false with a reader, whose documents the store lists first from the database.
bool sqliteFindStatement(const std::string& collection, const FindSpec& spec, CompiledSql* out);

}  // namespace qserver
