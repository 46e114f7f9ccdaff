/*
 * Checks the key-value storage through its public calls, and beside them through a raw
 * engine::KeyValueStore opened on the same quindal_db file. Calling LocalStorage::reset() between
 * a write and a read makes the next sharedInstance() a new one, so the value has to come from
 * disk.
 */
#include <gtest/gtest.h>

#include "engine/kv_store.h"
#include "shell/local_storage.h"
#include "shell_fixture.h"

using shelltest::ShellTest;
using sys::LocalStorage;

TEST_F(ShellTest, values_survive_a_reopen_and_absent_keys_have_none) {
    LocalStorage* s = LocalStorage::sharedInstance();
    EXPECT_TRUE(logged("Full storage path: " + dir));
    s->setItem("username", "ana@example.com");
    s->setItem("loads", "3");
    s->removeItem("loads");
    s->removeItem("never-set");
    LocalStorage::reset();
    s = LocalStorage::sharedInstance();
    EXPECT_EQ(s->getItem("username"), "ana@example.com");
    EXPECT_FALSE(s->getItem("loads").has_value());
    EXPECT_FALSE(s->isItemEqual("absent", ""));
    EXPECT_TRUE(s->isItemEqual("username", "ana@example.com"));
    // One character short of the stored value, so a comparison that stops at a common prefix fails
    // here.
    EXPECT_FALSE(s->isItemEqual("username", "ana@example.co"));
}

TEST_F(ShellTest, the_password_is_sealed_at_rest_and_never_logged) {
    const std::string password = "hunter2-secret";
    LocalStorage::sharedInstance()->setItem("password", password);
    LocalStorage::reset();
    // What is on disk is not the password.
    {
        engine::KeyValueStore raw(dir + "quindal_db");
        auto stored = raw.getItem("password");
        ASSERT_TRUE(stored.has_value());
        // Searches the whole stored text, so a password wrapped in other characters is caught too.
        EXPECT_EQ(stored->find(password), std::string::npos);
    }
    EXPECT_EQ(LocalStorage::sharedInstance()->getItem("password"), password);
    for (const auto& l : lines) EXPECT_EQ(l.find(password), std::string::npos) << l;
}

TEST_F(ShellTest, a_password_left_in_the_clear_is_read_and_then_sealed) {
    {
        engine::KeyValueStore raw(dir + "quindal_db");
        raw.setItem("password", "old-clear-pass");
    }
    EXPECT_EQ(LocalStorage::sharedInstance()->getItem("password"), "old-clear-pass");
    LocalStorage::reset();
    engine::KeyValueStore raw(dir + "quindal_db");
    // A missing entry would also pass, since an empty optional differs from every string; the next
    // read shows the password is still there.
    EXPECT_NE(raw.getItem("password"), "old-clear-pass");
    EXPECT_EQ(LocalStorage::sharedInstance()->getItem("password"), "old-clear-pass");
}
