// Query semantics against a real store of each engine: each query of the table answers exactly the
// listed documents, in order, on SQLite and on PostgreSQL alike.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "common/crypto.h"
#include "game/deadlines.h"
#include "store/postgres_store.h"
#include "store/reader_filter.h"
#include "store/sqlite_store.h"
#include "support/pg_test_schema.h"

namespace qserver {
namespace {

// Schema versions (PostgreSQL, SQLite) of the migrations the upgrade tests take back.
constexpr int kPostgresHashedTokens = 3, kSqliteHashedTokens = 4;
constexpr int kPostgresScheduleIndex = 4, kSqliteScheduleIndex = 5;

class QueryStore : public ::testing::TestWithParam<const char*> {
protected:
    bool postgres() const { return std::string(GetParam()) == "postgres"; }

    std::unique_ptr<Store> open(std::string* error) {
        if (postgres()) return openPostgresStore({pg_->conninfo(), 2, false, declared_}, error);
        return openSqliteStore({path_.string(), false, 2, declared_}, error);
    }

    void SetUp() override {
        initCrypto();
        if (postgres()) {
            if (!qtest::PgTestSchema::configured()) GTEST_SKIP() << "QUINDAL_TEST_PG is not set";
            pg_ = std::make_unique<qtest::PgTestSchema>();
            ASSERT_TRUE(pg_->available()) << "cannot create a schema in QUINDAL_TEST_PG";
        }
        path_ = std::filesystem::temp_directory_path() /
                ("quindal-query-store-" + std::to_string(getpid()) + ".sqlite3");
        std::filesystem::remove(path_);
        std::string error;
        store_ = open(&error);
        ASSERT_TRUE(store_) << error;
        const std::pair<const char*, const char*> docs[] = {
            {"a", R"({"_id":"a","n":1,"s":"x","b":true,"o":{"k":"v"},"t":"Ana"})"},
            {"b", R"({"_id":"b","n":2.5,"s":"y","b":false,"t":"anabel"})"},
            {"c", R"({"_id":"c","n":"3","s":"z","t":"ben"})"},
            {"d", R"({"_id":"d","s":null,"t":"a.b","n":10})"},
            {"e", R"({"_id":"e","n":2,"s":"x","t":"axb"})"},
        };
        auto outcome = store_->write([&](StoreTx& tx) {
            for (const auto& [id, json] : docs)
                if (tx.insertDocument("T", {id, json, "owner"}, {std::string("r-") + id}) != StoreCode::Ok)
                    return false;
            return true;
        });
        ASSERT_EQ(outcome, WriteOutcome::Committed);
    }

    void TearDown() override {
        store_.reset();
        pg_.reset();
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path_.string() + suffix);
    }

    std::vector<std::string> find(const std::string& query, const std::string& sort = "{'_id':1}",
                                  std::optional<std::string> reader = std::nullopt, int64_t limit = 0,
                                  int64_t skip = 0) {
        QueryNode q;
        FindSpec spec;
        std::string error;
        EXPECT_TRUE(parseQuery(query, &q, &error)) << query << ": " << error;
        EXPECT_TRUE(parseSort(sort, &spec.sort, &error)) << error;
        spec.query = &q;
        spec.reader = reader;
        spec.limit = limit;
        spec.skip = skip;
        std::optional<std::vector<std::string>> docs;
        EXPECT_TRUE(store_->read([&](StoreTx& tx) { docs = tx.findDocuments("T", spec); }));
        std::vector<std::string> ids;
        for (const auto& d : docs.value_or(std::vector<std::string>{})) ids.push_back(d.substr(8, 1));
        return ids;
    }

    // Closes the store and takes the database back to the schema before the given version: `undo`
    // run, the versions from it on forgotten. Opening it again (reopen) migrates it.
    void rewindTo(int postgresVersion, int sqliteVersion, const std::string& undo) {
        store_.reset();
        int version = postgres() ? postgresVersion : sqliteVersion;
        std::string rewind = undo + "DELETE FROM schema_version WHERE version >= " + std::to_string(version);
        if (postgres()) {
            PGconn* conn = PQconnectdb(pg_->conninfo().c_str());
            PGresult* r = PQexec(conn, rewind.c_str());
            EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(conn);
            PQclear(r);
            PQfinish(conn);
        } else {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(db, rewind.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
                << sqlite3_errmsg(db);
            sqlite3_close(db);
        }
    }

    // What takes the schedule's index back out.
    std::string undoScheduleIndex() const {
        return postgres() ? "DROP INDEX schedule_due; DROP STATISTICS schedule_due_stats;"
                          : "DROP INDEX schedule_due;";
    }

    void reopen() {
        std::string error;
        store_ = open(&error);
        ASSERT_TRUE(store_) << error;
    }

    // The plan of the statement findDocuments runs for these search options, one line per step, after fresh
    // statistics (PostgreSQL).
    std::string findPlan(const std::string& collection, const FindSpec& spec) {
        std::string plan;
        if (postgres()) {
            PgCompiledSql find;
            EXPECT_TRUE(postgresFindStatement(collection, spec, &find));
            PGconn* conn = PQconnectdb(pg_->conninfo().c_str());
            PQclear(PQexec(conn, "ANALYZE documents"));
            std::vector<const char*> values;
            for (const auto& p : find.params) values.push_back(p.c_str());
            std::string explain = "EXPLAIN " + find.sql;
            PGresult* r = PQexecParams(conn, explain.c_str(), static_cast<int>(values.size()), nullptr,
                                       values.data(), nullptr, nullptr, 0);
            EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQerrorMessage(conn);
            for (int i = 0; i < PQntuples(r); ++i) plan += std::string(PQgetvalue(r, i, 0)) + "\n";
            PQclear(r);
            PQfinish(conn);
            return plan;
        }
        CompiledSql find;
        EXPECT_TRUE(sqliteFindStatement(collection, spec, &find));
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        std::string explain = "EXPLAIN QUERY PLAN " + find.sql;
        EXPECT_EQ(sqlite3_prepare_v2(db, explain.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        for (size_t i = 0; i < find.binds.size(); ++i) {
            const Scalar& v = find.binds[i];
            int at = static_cast<int>(i + 1);
            if (v.type == Scalar::Type::Int)
                sqlite3_bind_int64(s, at, v.integer);
            else
                sqlite3_bind_text(s, at, v.text.c_str(), -1, SQLITE_TRANSIENT);
        }
        while (sqlite3_step(s) == SQLITE_ROW)
            plan += std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 3))) + "\n";
        sqlite3_finalize(s);
        sqlite3_close(db);
        return plan;
    }

    std::vector<DeclaredIndex> declared_;      // the settings' "indexes"
    std::unique_ptr<qtest::PgTestSchema> pg_;  // before the store, so the schema outlives it
    std::filesystem::path path_;
    std::unique_ptr<Store> store_;
};

using Ids = std::vector<std::string>;

// The scheduler's poll, every second on every server, with thousands of actions waiting: the plan of
// the statement the store runs reads the due ones from the index, in order, instead of every action;
// and a database of the schema before the index gets it on upgrade.
TEST_P(QueryStore, the_schedule_poll_is_served_by_an_index_that_an_upgrade_adds) {
    constexpr int kWaiting = 3000, kDue = 7;
    constexpr int64_t kNow = 1000000;
    ASSERT_EQ(store_->write([&](StoreTx& tx) {
        for (int i = 0; i < kWaiting; ++i) {
            // Written out of order, so that the answer's order is the index's and not the insertion's.
            int64_t due = kNow - kDue + 1 + (static_cast<int64_t>(i) * 7919) % kWaiting;
            std::string id = "s" + std::to_string(i);
            std::string json = R"({"_id":")" + id + R"(","due":)" + std::to_string(due) + "}";
            if (tx.insertDocument(game::kScheduleCollection, {id, json, ""}, {}) != StoreCode::Ok)
                return false;
        }
        return true;
    }),
              WriteOutcome::Committed);
    QueryNode due;
    FindSpec poll;
    game::Scheduler::duePoll(kNow, &due, &poll);
    auto answer = [&] {
        std::optional<std::vector<std::string>> docs;
        EXPECT_TRUE(
            store_->read([&](StoreTx& tx) { docs = tx.findDocuments(game::kScheduleCollection, poll); }));
        std::vector<int64_t> dues;
        for (const auto& d : docs.value_or(std::vector<std::string>{}))
            dues.push_back(std::stoll(d.substr(d.find("\"due\":") + 6)));
        return dues;
    };
    std::vector<int64_t> want;
    for (int64_t d = kNow - kDue + 1; d <= kNow; ++d) want.push_back(d);

    // A poll reads every action and sorts them all when no index has "due".
    rewindTo(kPostgresScheduleIndex, kSqliteScheduleIndex, undoScheduleIndex());
    std::string before = findPlan(game::kScheduleCollection, poll);
    EXPECT_EQ(before.find("schedule_due"), std::string::npos) << before;
    reopen();
    EXPECT_EQ(answer(), want);
    std::string after = findPlan(game::kScheduleCollection, poll);
    EXPECT_NE(after.find("schedule_due"), std::string::npos) << after;
    // The SQLite index also gives the order; PostgreSQL sorts only the due actions it read.
    EXPECT_EQ(after.find(postgres() ? "Seq Scan" : "TEMP B-TREE"), std::string::npos) << after;
}

// Photos of a thousand players: a range of times in time order, and the lobby's query (players'
// photos newer than the ones it holds), each answers the right photos, in order, from an index and
// without reading or sorting the whole collection. A photo with a text or no timestamp never answers.
TEST_P(QueryStore, photo_queries_filter_and_order_from_indexes) {
    constexpr int kPhotos = 1000;
    ASSERT_EQ(store_->write([&](StoreTx& tx) {
        for (int i = 0; i < kPhotos; ++i) {
            // Stored out of time order; times 1000 + (i * 7) % kPhotos are all distinct.
            std::string id = "p" + std::to_string(i);
            std::string json = R"({"_id":")" + id + R"(","uid":"u)" + std::to_string(i) +
                               R"(","timestamp":)" + std::to_string(1000 + (i * 7) % kPhotos) + "}";
            if (tx.insertDocument("Avatars", {id, json, ""}, {}) != StoreCode::Ok) return false;
        }
        return tx.insertDocument("Avatars", {"x1", R"({"_id":"x1","uid":"u3","timestamp":"1500"})", ""},
                                 {}) == StoreCode::Ok &&
               tx.insertDocument("Avatars", {"x2", R"({"_id":"x2","uid":"u3"})", ""}, {}) == StoreCode::Ok;
    }),
              WriteOutcome::Committed);
    struct Case {
        const char* query;
        const char* sort;
        int64_t limit;
        std::vector<std::string> want;  // the answers' timestamps
        const char* index;              // the index the plan reads
    };
    // u3 holds 1021, u10 1070, u500 1500 (500 * 7 % 1000 = 500).
    const Case cases[] = {
        {"{'timestamp':{'$gte':1495}}",
         "{'timestamp':1}",
         4,
         {"1495", "1496", "1497", "1498"},
         "avatars_time"},
        {"{'timestamp':{'$lt':1003}}", "{'timestamp':-1}", 10, {"1002", "1001", "1000"}, "avatars_time"},
        {"{$or:[{$and:[{'uid':'u3'},{'timestamp':{'$gt':1000}}]},{$and:[{'uid':'u10'},{'timestamp':{'$gt':"
         "1070}}]},"
         "{$and:[{'uid':'u500'},{'timestamp':{'$gt':0}}]}]}",
         "",
         0,
         {"1021", "1500"},
         "avatars_uid_time"},
        // A photo two branches match answers once; texts sort above numbers, a missing member below.
        {"{$or:[{'uid':'u3'},{'uid':'u3','timestamp':1021},{'uid':'u500','timestamp':{'$lt':1000}}]}",
         "{'timestamp':-1}",
         0,
         {"\"1500\"", "1021", "none"},
         "avatars_uid_time"},
    };
    for (const auto& c : cases) {
        QueryNode q;
        FindSpec spec;
        std::string error;
        ASSERT_TRUE(parseQuery(c.query, &q, &error)) << c.query << ": " << error;
        ASSERT_TRUE(parseSort(c.sort, &spec.sort, &error)) << error;
        spec.query = &q;
        spec.limit = c.limit;
        std::optional<std::vector<std::string>> docs;
        ASSERT_TRUE(store_->read([&](StoreTx& tx) { docs = tx.findDocuments("Avatars", spec); }));
        std::vector<std::string> times;
        for (const auto& d : docs.value_or(std::vector<std::string>{})) {
            size_t at = d.find("\"timestamp\":");
            times.push_back(at == std::string::npos ? "none"
                                                    : d.substr(at + 12, d.find_first_of(",}", at) - at - 12));
        }
        EXPECT_EQ(times, c.want) << c.query;
        std::string plan = findPlan("Avatars", spec);
        EXPECT_NE(plan.find(c.index), std::string::npos) << c.query << "\n" << plan;
        EXPECT_EQ(plan.find(postgres() ? "Seq Scan" : "(collection=?)\n"), std::string::npos) << plan;
        // The range in time order comes in that order from the index.
        if (!spec.sort.empty() && spec.sort[0].ascending) {
            EXPECT_EQ(plan.find(postgres() ? "Sort" : "TEMP B-TREE"), std::string::npos) << plan;
        }
    }
}

// An index the operator declares in the settings is created when the store opens and serves its
// member's equality and its range with the order; a declaration naming no usable member refuses to open.
TEST_P(QueryStore, an_index_declared_in_the_settings_serves_queries_on_its_member) {
    constexpr int kDocs = 2000;
    ASSERT_EQ(store_->write([&](StoreTx& tx) {
        for (int i = 0; i < kDocs; ++i) {
            std::string id = "q" + std::to_string(i);
            std::string json = R"({"_id":")" + id + R"(","m":{"k":"k)" + std::to_string(i) + R"(","n":)" +
                               std::to_string((i * 7) % kDocs) + "}}";
            if (tx.insertDocument("Q", {id, json, ""}, {}) != StoreCode::Ok) return false;
        }
        return true;
    }),
              WriteOutcome::Committed);
    struct Case {
        const char* query;
        const char* sort;
        const char* member;
        size_t answers;
    };
    const Case cases[] = {{"{'m.k':'k77'}", "", "m.k", 1}, {"{'m.n':{$gte:1990}}", "{'m.n':1}", "m.n", 10}};
    for (const auto& c : cases) {
        QueryNode q;
        FindSpec spec;
        std::string error;
        ASSERT_TRUE(parseQuery(c.query, &q, &error)) << error;
        ASSERT_TRUE(parseSort(c.sort, &spec.sort, &error)) << error;
        spec.query = &q;
        std::string index;
        Path member;
        ASSERT_TRUE(declaredIndex({"Q", c.member}, &index, &member));
        EXPECT_EQ(findPlan("Q", spec).find(index), std::string::npos);
        declared_ = {{"Q", c.member}};
        store_.reset();
        reopen();
        std::string plan = findPlan("Q", spec);
        EXPECT_NE(plan.find(index), std::string::npos) << c.query << "\n" << plan;
        // SQLite reads the range in its order; PostgreSQL, without statistics of the member, may sort.
        if (!postgres()) {
            EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << c.query << "\n" << plan;
        }
        std::optional<std::vector<std::string>> docs;
        ASSERT_TRUE(store_->read([&](StoreTx& tx) { docs = tx.findDocuments("Q", spec); }));
        EXPECT_EQ(docs.value_or(std::vector<std::string>{}).size(), c.answers) << c.query;
    }
    for (const char* member : {"a..b", "_id", "a b"}) {
        declared_ = {{"Q", member}};
        store_.reset();
        std::string error;
        EXPECT_FALSE(open(&error)) << member;
        EXPECT_NE(error.find("declared index"), std::string::npos) << error;
    }
    declared_ = {{"Q'; DROP TABLE documents; --", "m.k"}};
    std::string error;
    EXPECT_FALSE(open(&error));
}

TEST_P(QueryStore, comparisons_keep_numbers_and_texts_apart) {
    struct Case {
        const char* query;
        Ids want;
    };
    const Case cases[] = {
        {"{}", {"a", "b", "c", "d", "e"}},
        {"{n:1}", {"a"}},
        {"{n:'3'}", {"c"}},
        {"{n:3}", {}},
        {"{b:true}", {"a"}},
        {"{n:{$gt:1}}", {"b", "d", "e"}},  // the text "3" is not a number
        {"{n:{$gte:2,$lt:10}}", {"b", "e"}},
        {"{s:{$gt:'x'}}", {"b", "c"}},
        {"{s:{$ne:'x'}}", {"b", "c", "d"}},  // missing and null are "not equal"
        {"{b:{$ne:true}}", {"b", "c", "d", "e"}},
        {"{s:null}", {"d"}},
        {"{n:{$in:[1,'3']}}", {"a", "c"}},
        {"{n:{$nin:[1,2]}}", {"b", "c", "d"}},
        {"{n:{$in:[]}}", {}},
        {"{_id:{$in:[{$oid:'b'},{$oid:'e'}]}}", {"b", "e"}},
        {"{_id:{$nin:['a','b']}}", {"c", "d", "e"}},
        {"{_id:{$ne:'0'}}", {"a", "b", "c", "d", "e"}},
        {"{'o.k':'v'}", {"a"}},
        {"{o:{$exists:true}}", {"a"}},
        {"{b:{$exists:false}}", {"c", "d", "e"}},
        {"{t:{$regex:'^ana',$options:'i'}}", {"a", "b"}},
        {"{t:{$regex:'^ana'}}", {"b"}},
        {"{t:{$regex:'a\\\\.b'}}", {"d"}},
        {"{n:{$regex:'1'}}", {}},  // numbers are not texts
        {"{$or:[{n:1},{s:'z'}]}", {"a", "c"}},
        {"{$and:[{s:'x'},{$or:[{n:2},{n:1}]}]}", {"a", "e"}},
    };
    for (const auto& c : cases) EXPECT_EQ(find(c.query), c.want) << c.query;
}

TEST_P(QueryStore, sorts_limits_skips_and_readers) {
    EXPECT_EQ(find("{}", "{s:1,n:-1}"),
              (Ids{"d", "e", "a", "b", "c"}));                          // null first, then by text; ties by n
    EXPECT_EQ(find("{}", "{n:-1}", std::nullopt, 2), (Ids{"c", "d"}));  // texts above numbers
    EXPECT_EQ(find("{}", "{_id:1}", std::nullopt, 2, 3), (Ids{"d", "e"}));
    EXPECT_EQ(find("{}", "", std::nullopt), (Ids{"a", "b", "c", "d", "e"}));  // insertion order
    EXPECT_EQ(find("{}", "{_id:1}", std::string("r-c")), (Ids{"c"}));
    EXPECT_EQ(find("{n:1}", "{_id:1}", std::string("r-c")), (Ids{}));
}

// One statement deletes what the find would answer, its limit aside, with the documents' readers.
TEST_P(QueryStore, a_delete_by_query_removes_what_the_query_matches_and_nothing_else) {
    auto drop = [&](const std::string& query) {
        QueryNode q;
        FindSpec spec;
        std::string error;
        EXPECT_TRUE(parseQuery(query, &q, &error)) << error;
        spec.query = &q;
        spec.limit = 1;
        std::optional<int64_t> n;
        EXPECT_EQ(store_->write([&](StoreTx& tx) {
            n = tx.deleteDocuments("T", spec);
            return n.has_value();
        }),
                  WriteOutcome::Committed);
        return n.value_or(-1);
    };
    EXPECT_EQ(drop("{s:'x',_id:{$ne:'z'}}"), 2);
    EXPECT_EQ(find("{}"), (Ids{"b", "c", "d"}));
    EXPECT_EQ(find("{}", "{_id:1}", std::string("r-a")), (Ids{}));
    EXPECT_EQ(drop("{s:'x'}"), 0);
    EXPECT_EQ(drop("{$or:[{n:'3'},{n:10}]}"), 2);
    EXPECT_EQ(find("{}"), (Ids{"b"}));
}

// Turns read through their match's readers: a player of three matches (an odd count), of none, and of
// more matches than the SQLite store lists before it falls back to a subquery.
TEST_P(QueryStore, documents_read_through_another_documents_readers) {
    constexpr int kManyMatches = 300;
    auto outcome = store_->write([&](StoreTx& tx) {
        for (int m = 0; m < kManyMatches; ++m) {
            std::string id = "m" + std::to_string(m);
            std::vector<std::string> readers{"many"};
            if (m % 100 == 7) readers.push_back("three");
            if (tx.insertDocument("M", {id, "{\"_id\":\"" + id + "\"}", ""}, readers) != StoreCode::Ok)
                return false;
            std::string turn = "{\"_id\":\"u" + std::to_string(m) + "\",\"game\":\"" + id +
                               "\",\"v\":" + std::to_string(m) + "}";
            if (tx.insertDocument("U", {"u" + std::to_string(m), turn, ""}, {}) != StoreCode::Ok)
                return false;
        }
        // A turn whose match nobody reads, and one naming no match.
        return tx.insertDocument("U", {"x1", R"({"_id":"x1","game":"nowhere","v":-1})", ""}, {}) ==
                   StoreCode::Ok &&
               tx.insertDocument("U", {"x2", R"({"_id":"x2","v":-2})", ""}, {}) == StoreCode::Ok;
    });
    ASSERT_EQ(outcome, WriteOutcome::Committed);
    auto turns = [&](const std::string& reader, const std::string& query, int64_t limit, bool count = false) {
        QueryNode q;
        FindSpec spec;
        std::string error;
        EXPECT_TRUE(parseQuery(query, &q, &error)) << error;
        EXPECT_TRUE(parseSort("{v:-1}", &spec.sort, &error)) << error;
        spec.query = &q;
        spec.limit = limit;
        spec.reader = reader;
        spec.readerMember = "game";
        spec.readerCollection = "M";
        std::optional<std::vector<std::string>> docs;
        std::optional<int64_t> n;
        EXPECT_TRUE(store_->read([&](StoreTx& tx) {
            docs = tx.findDocuments("U", spec);
            n = tx.countDocuments("U", spec);
        }));
        std::string out = count ? std::to_string(n.value_or(-1)) + ":" : "";
        for (const auto& d : docs.value_or(std::vector<std::string>{}))
            out += d.substr(8, d.find('"', 8) - 8) + " ";
        return out;
    };
    EXPECT_EQ(turns("three", "{}", 0, true), "3:u207 u107 u7 ");
    EXPECT_EQ(turns("three", "{v:{$lt:100}}", 0), "u7 ");
    EXPECT_EQ(turns("three", "{game:'m107'}", 0), "u107 ");
    EXPECT_EQ(turns("nobody", "{}", 0, true), "0:");
    EXPECT_EQ(turns("many", "{}", 3, true), "300:u299 u298 u297 ");
    EXPECT_EQ(turns("many", "{v:{$lte:1}}", 0, true), "2:u1 u0 ");
}

TEST_P(QueryStore, a_refused_write_leaves_the_others_of_its_batch) {
    auto conflict = store_->write([&](StoreTx& tx) {
        EXPECT_EQ(tx.insertDocument("T", {"f", R"({"_id":"f"})", ""}, {}), StoreCode::Ok);
        return tx.insertDocument("T", {"a", R"({"_id":"a"})", ""}, {}) == StoreCode::Ok;
    });
    EXPECT_EQ(conflict, WriteOutcome::RolledBack);
    EXPECT_EQ(find("{_id:'f'}"), Ids{});
    EXPECT_EQ(find("{_id:'a'}"), Ids{"a"});
}

// A quota's counter: up to its limit within a window, from 0 again in the next, and undone with a
// write that is rolled back (on PostgreSQL, where it was committed apart, by giving it back).
TEST_P(QueryStore, a_counter_counts_to_its_limit_per_window_and_goes_with_its_write) {
    auto take = [&](int64_t window, bool keep) {
        StoreCode code = StoreCode::Failed;
        WriteOutcome outcome = store_->write([&](StoreTx& tx) {
            code = tx.countUp("k", window, 2);
            // A statement of the write after the counter, as a sign-up's.
            return tx.setCoinGrantDay("u", window) == StoreCode::Ok && keep;
        });
        EXPECT_EQ(outcome, keep ? WriteOutcome::Committed : WriteOutcome::RolledBack);
        return code;
    };
    auto count = [&](int64_t window) {
        std::optional<int64_t> n;
        EXPECT_TRUE(store_->read([&](StoreTx& tx) { n = tx.countOf("k", window); }));
        return n.value_or(-1);
    };
    EXPECT_EQ(count(100), 0);
    EXPECT_EQ(take(100, false), StoreCode::Ok);
    EXPECT_EQ(count(100), 0);
    EXPECT_EQ(take(100, true), StoreCode::Ok);
    EXPECT_EQ(take(100, true), StoreCode::Ok);
    EXPECT_EQ(take(100, true), StoreCode::Conflict);
    EXPECT_EQ(count(100), 2);
    // A refusal counts nothing: a write rolled back after it gives nothing back.
    EXPECT_EQ(take(100, false), StoreCode::Conflict);
    EXPECT_EQ(count(100), 2);
    EXPECT_EQ(take(200, true), StoreCode::Ok);
    EXPECT_EQ(count(200), 1);
    EXPECT_EQ(count(100), 0);
}

TEST_P(QueryStore, reopening_runs_no_migration_twice_and_keeps_the_data) {
    store_.reset();
    std::string error;
    store_ = open(&error);
    ASSERT_TRUE(store_) << error;
    EXPECT_EQ(find("{}").size(), 5u);
}

TEST_P(QueryStore, expired_sessions_and_reset_tokens_are_pruned_and_valid_ones_kept) {
    ASSERT_EQ(store_->write([&](StoreTx& tx) {
        return tx.insertSession("old", "u1", 100) == StoreCode::Ok &&
               tx.insertSession("new", "u1", 1000) == StoreCode::Ok &&
               tx.insertResetToken("old-reset", "u1", 100) == StoreCode::Ok &&
               tx.insertResetToken("new-reset", "u1", 1000) == StoreCode::Ok;
    }),
              WriteOutcome::Committed);
    ASSERT_EQ(store_->write([&](StoreTx& tx) { return tx.pruneExpiredTokens(500) == StoreCode::Ok; }),
              WriteOutcome::Committed);
    // Asked as if it were still early: what is gone is gone, not merely expired.
    std::optional<std::string> oldSession, newSession;
    ASSERT_TRUE(store_->read([&](StoreTx& tx) {
        oldSession = tx.sessionUser("old", 50);
        newSession = tx.sessionUser("new", 50);
    }));
    EXPECT_FALSE(oldSession);
    EXPECT_EQ(newSession, "u1");
    std::optional<std::string> oldReset, newReset;
    store_->write([&](StoreTx& tx) {
        oldReset = tx.takeResetToken("old-reset", 50);
        newReset = tx.takeResetToken("new-reset", 50);
        return true;
    });
    EXPECT_FALSE(oldReset);
    EXPECT_EQ(newReset, "u1");
}

// PostgreSQL cut the pool's connections (a restart, an operator's pg_terminate_backend) while they sat
// idle, each with its statements prepared: the next request on each is served, its statements
// prepared again on the new backend — a write too, whose BEGIN goes out with its first statement.
TEST_P(QueryStore, pooled_connections_cut_by_postgres_serve_the_next_request_with_statements_prepared_again) {
    if (!postgres()) GTEST_SKIP() << "PostgreSQL only";
    const std::string name = "quindal_cut_" + std::to_string(getpid());
    std::string error;
    store_ = openPostgresStore({pg_->conninfo() + " application_name=" + name, 2, false, {}}, &error);
    ASSERT_TRUE(store_) << error;
    // A read inside a read: both pooled connections prepare the statements.
    auto bothConnections = [&] {
        Ids inner;
        bool ran = store_->read([&](StoreTx& tx) {
            inner = find("{n:{$gte:2}}");
            tx.lastCoinGrantDay("");
        });
        return ran && inner == Ids{"b", "d", "e"};
    };
    ASSERT_TRUE(bothConnections());

    PGconn* admin = PQconnectdb(pg_->conninfo().c_str());
    ASSERT_EQ(PQstatus(admin), CONNECTION_OK) << PQerrorMessage(admin);
    auto rows = [&](const char* sql, const std::string& param) {
        const char* values[] = {param.c_str()};
        PGresult* r = PQexecParams(admin, sql, 1, nullptr, values, nullptr, nullptr, 0);
        EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQerrorMessage(admin);
        std::string pids = "{";
        for (int i = 0; i < PQntuples(r); ++i) pids += (i > 0 ? "," : "") + std::string(PQgetvalue(r, i, 0));
        PQclear(r);
        return pids + "}";
    };
    std::string cut = rows("SELECT pid FROM pg_stat_activity WHERE application_name = $1", name);
    rows("SELECT pid FROM unnest($1::int[]) AS pid WHERE pg_terminate_backend(pid)", cut);
    EXPECT_NE(cut, "{}");
    // Gone for certain before the next request, so that it meets the cut connections.
    for (int i = 0;
         i < 500 && rows("SELECT pid FROM pg_stat_activity WHERE pid = ANY($1::int[])", cut) != "{}"; ++i)
        usleep(10000);
    PQfinish(admin);

    // A write meets one cut connection, the read inside a read the other.
    EXPECT_EQ(store_->write([&](StoreTx& tx) {
        return tx.insertDocument("W", {"w", R"({"_id":"w"})", ""}, {}) == StoreCode::Ok;
    }),
              WriteOutcome::Committed);
    EXPECT_TRUE(bothConnections());
    auto written = store_->write([&](StoreTx& tx) {
        return tx.insertDocument("T", {"f", R"({"_id":"f","n":7})", ""}, {}) == StoreCode::Ok;
    });
    EXPECT_EQ(written, WriteOutcome::Committed);
    EXPECT_EQ(find("{n:{$gte:5}}"), (Ids{"d", "f"}));
}

// As a database written before device tokens were hashed: the last migration not yet run.
TEST_P(QueryStore, device_tokens_kept_in_the_clear_by_an_older_schema_are_hashed_on_upgrade) {
    Device d;
    d.idHash = sha256Hex("phone");
    d.token = "clear-token";
    d.userId = "u1";
    ASSERT_EQ(store_->write([&](StoreTx& tx) { return tx.putDevice(d) == StoreCode::Ok; }),
              WriteOutcome::Committed);
    rewindTo(kPostgresHashedTokens, kSqliteHashedTokens, undoScheduleIndex());
    reopen();
    std::optional<Device> read;
    ASSERT_TRUE(store_->read([&](StoreTx& tx) { read = tx.getDevice(d.idHash); }));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->token, sha256Hex("clear-token"));
    EXPECT_EQ(read->userId, "u1");
}

INSTANTIATE_TEST_SUITE_P(Engines, QueryStore, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace qserver
