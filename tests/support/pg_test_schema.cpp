/*
 * Runs each schema statement over a libpq connection of its own, opened and closed around it. The
 * schema is dropped on destruction if its creation succeeded, so a session should be gone by then.
 */
#include "support/pg_test_schema.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <random>

namespace qtest {

PgTestSchema::PgTestSchema() {
    const char* base = std::getenv("QUINDAL_TEST_PG");
    if (base == nullptr || *base == '\0') return;
    base_ = base;
    std::random_device rd;
    // The name starts with a letter and holds lowercase letters, digits and underscores, so the
    // SQL can use it unquoted.
    name_ = "qt_" + std::to_string(rd()) + "_" + std::to_string(rd());
    created_ = run("CREATE SCHEMA " + name_);
}

PgTestSchema::~PgTestSchema() {
    // CASCADE takes the schema's tables along; the raised message level silences the notices about
    // them.
    if (created_) run("SET client_min_messages = warning; DROP SCHEMA " + name_ + " CASCADE");
}

bool PgTestSchema::configured() {
    const char* base = std::getenv("QUINDAL_TEST_PG");
    return base != nullptr && *base != '\0';
}

bool PgTestSchema::run(const std::string& sql) {
    PGconn* conn = PQconnectdb(base_.c_str());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (ok) {
        PGresult* r = PQexec(conn, sql.c_str());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
    }
    PQfinish(conn);
    return ok;
}

PgTestSession::PgTestSession(const PgTestSchema& schema) : conn_(PQconnectdb(schema.conninfo().c_str())) {}

PgTestSession::~PgTestSession() {
    PQfinish(conn_);
}

bool PgTestSession::exec(const std::string& sql) {
    if (PQstatus(conn_) != CONNECTION_OK) return false;
    PGresult* r = PQexec(conn_, sql.c_str());
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    return ok;
}

}  // namespace qtest
