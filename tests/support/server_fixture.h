// A real quindal-server on an ephemeral loopback port with a fresh SQLite file (or, when
// QUINDAL_TEST_STORE is "postgres", a fresh schema of the QUINDAL_TEST_PG database), and helpers that
// make players the way the account screens do.
#pragma once

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "server_app.h"
#include "support/nimbo_test_client.h"
#include "support/pg_test_schema.h"
#include "support/temp_dir.h"

namespace nimbotest {

inline constexpr const char* kApiKey = "6f1c2a7e-0b4d-4c8e-9a31-5d2f7e8b9c10";
inline constexpr const char* kSecret = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
inline constexpr const char* kRequiredVersion = "1.2";

struct Player {
    std::string uid;
    std::string token;
    std::string nickname;
};

rapidjson::Document parse(const std::string& text);

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    virtual void adjust(qserver::Settings&) {}
    // The server's clock (seconds since 1970); none keeps the real one.
    virtual std::function<int64_t()> clock() { return {}; }
    // The same suite runs on PostgreSQL when CTest sets QUINDAL_TEST_STORE (tests named "postgres/…").
    virtual bool usePostgres() const;

    NimboTestClient& api() { return *client_; }

    static std::string guestBody(const std::string& udid, const std::string& nickname);
    static std::string emailBody(const std::string& email, const std::string& password,
                                 const std::string& nickname);

    Answer login(const std::string& plainCredential);
    Player guest(const std::string& nickname);
    Player emailPlayer(const std::string& email, const std::string& password, const std::string& nickname);
    Player loggedIn(const Answer& a, const std::string& nickname);

    // The state text of a fresh match of these colors (from the rules core), as a JSON string.
    static std::string initialData(const std::vector<std::pair<std::string, const Player*>>& colors);
    // A match document as the lobby writes it; `colors` pairs color names with players, the first
    // being the creator.
    static std::string matchBody(const std::vector<std::pair<std::string, const Player*>>& colors,
                                 int state = 8, const std::string& turn = "");
    // A new match by the protocol; a `state` or `turn` other than a new match's is then set in the
    // store, as the tests of queries over many matches need (the service refuses such creations).
    std::string createMatch(const Player& creator,
                            const std::vector<std::pair<std::string, const Player*>>& colors, int state = 8,
                            const std::string& turn = "");

    std::unique_ptr<qtest::TempDir> temp_;
    std::filesystem::path dir_;
    std::unique_ptr<qtest::PgTestSchema> pg_;
    std::unique_ptr<qserver::ServerApp> app_;
    std::unique_ptr<NimboTestClient> client_;
};

// The ids of an answer that is an array of documents, in order.
std::vector<std::string> idsOf(const Answer& a);

}  // namespace nimbotest
