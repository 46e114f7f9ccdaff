// A throw-away PostgreSQL schema for one test: created with a random name in the database named by
// QUINDAL_TEST_PG (scripts/with-postgres sets it) and dropped afterwards, so tests running in parallel
// never see each other's tables. Without QUINDAL_TEST_PG, available() is false and the test skips.
#pragma once

#include <libpq-fe.h>

#include <cstdlib>
#include <random>
#include <string>

namespace qtest {

class PgTestSchema {
public:
    PgTestSchema() {
        const char* base = std::getenv("QUINDAL_TEST_PG");
        if (base == nullptr || *base == '\0') return;
        base_ = base;
        std::random_device rd;
        name_ = "qt_" + std::to_string(rd()) + "_" + std::to_string(rd());
        created_ = run("CREATE SCHEMA " + name_);
    }
    ~PgTestSchema() {
        if (created_) run("SET client_min_messages = warning; DROP SCHEMA " + name_ + " CASCADE");
    }
    PgTestSchema(const PgTestSchema&) = delete;
    PgTestSchema& operator=(const PgTestSchema&) = delete;

    static bool configured() {
        const char* base = std::getenv("QUINDAL_TEST_PG");
        return base != nullptr && *base != '\0';
    }
    bool available() const { return created_; }
    // The connection string whose connections work in this schema.
    std::string conninfo() const { return base_ + " options='-csearch_path=" + name_ + "'"; }

private:
    bool run(const std::string& sql) {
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

    std::string base_;
    std::string name_;
    bool created_ = false;
};

}  // namespace qtest
