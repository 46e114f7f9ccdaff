// The PostgreSQL engine of the store (openPostgresStore in store.h): documents as JSONB next to their
// exact text, the same query tree compiled by postgres_query.h, a pool of connections, writes in
// snapshot transactions retried when they lose a race for a row, and a LISTEN connection that carries
// "there are notifications for user X" between servers.
#pragma once

#include "store/postgres_query.h"
#include "store/store.h"

namespace qserver {

// The schema version this build writes.
int postgresSchemaVersion();
// The statement findDocuments runs for these search options, with its parameters (for tests of its
// plan).
bool postgresFindStatement(const std::string& collection, const FindSpec& spec, PgCompiledSql* out);

}  // namespace qserver
