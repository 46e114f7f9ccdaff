// A throw-away PostgreSQL schema for one test: created with a random name in the database named by
// QUINDAL_TEST_PG (scripts/with-postgres sets it) and dropped afterwards, so tests running in parallel
// never see each other's tables. Without QUINDAL_TEST_PG, available() is false and the test skips.
#pragma once

#include <string>

struct pg_conn;  // libpq's PGconn

namespace qtest {

class PgTestSchema {
public:
    PgTestSchema();
    ~PgTestSchema();
    PgTestSchema(const PgTestSchema&) = delete;
    PgTestSchema& operator=(const PgTestSchema&) = delete;

    static bool configured();
    bool available() const { return created_; }
    // The connection string whose connections work in this schema.
    std::string conninfo() const { return base_ + " options='-csearch_path=" + name_ + "'"; }

private:
    bool run(const std::string& sql);

    std::string base_;
    std::string name_;
    bool created_ = false;
};

// A connection of its own in a test schema, for a test that holds a lock or a transaction open while
// the server works.
class PgTestSession {
public:
    explicit PgTestSession(const PgTestSchema& schema);
    ~PgTestSession();
    PgTestSession(const PgTestSession&) = delete;
    PgTestSession& operator=(const PgTestSession&) = delete;

    // Runs statements that return no rows; false when one failed.
    bool exec(const std::string& sql);

private:
    ::pg_conn* conn_;
};

}  // namespace qtest
