// Digests, Base64, the query encoding and the sealing of secrets at rest.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "engine/file_utils.h"
#include "nimbo_crypto.h"
#include "nimbo_request.h"
#include "nimbo_secret_box.h"

namespace {

TEST(NimboCrypto, md5_matches_the_rfc_1321_test_suite) {
    // The 80-digit text is longer than MD5's 64-byte block, so it covers the step from one full
    // block to a second one holding the remaining 16 bytes and the padding. The empty text covers
    // a digest made of padding alone.
    const std::pair<const char*, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : cases)
        EXPECT_EQ(NimboCrypto::MD5(text, std::strlen(text)), digest) << text;
}

TEST(NimboCrypto, hmac_sha1_matches_rfc_2202_including_a_key_longer_than_a_block) {
    const std::string key20(20, '\x0b');
    // SHA-1 works on 64-byte blocks, and HMAC first hashes a key longer than that. With 80 bytes
    // this key takes that branch, while the 20-byte key and "Jefe" are padded with zeros instead.
    const std::string key80(80, '\xaa');
    struct Case {
        std::string key;
        std::string text;
        const char* mac;
    };
    const Case cases[] = {
        {key20, "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {key80, "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NimboCrypto::HMAC_SHA1(c.text.data(), c.text.size(), c.key.data(), c.key.size()), c.mac)
            << c.text;
    }
}

TEST(NimboCrypto, base64_matches_rfc_4648_and_decodes_back) {
    // The texts run through the padding cases: "f" leaves one byte over and ends in two equal
    // signs, "fo" leaves two and ends in one, "foo" leaves none. The last text is 17 bytes because
    // its accented letter takes two, so it also ends in one sign and shows that bytes above 0x7f
    // survive.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"email|a@b.c|p\xc3\xa1ss", "ZW1haWx8YUBiLmN8cMOhc3M="},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(NimboCrypto::base64Encode(plain), encoded);
        std::string back;
        ASSERT_TRUE(NimboCrypto::base64Decode(encoded, &back));
        EXPECT_EQ(back, plain);
    }
    std::string out;
    // Two different reasons to refuse: "abc" is not a multiple of four characters long, while
    // "ab!=" has the right length but holds a character outside the alphabet.
    EXPECT_FALSE(NimboCrypto::base64Decode("abc", &out));
    EXPECT_FALSE(NimboCrypto::base64Decode("ab!=", &out));
}

TEST(NimboCrypto, the_string_to_sign_of_a_get_has_three_lines_without_a_trailing_newline) {
    EXPECT_EQ(NimboCrypto::stringToSign("GET", "2013-05-01 10:00:00", "/v1/account/me"),
              "GET\n2013-05-01 10:00:00\n/v1/account/me");
    // With a body there are five lines instead of three: the MD5 of the body, here of "{}", and
    // the content type come between the method and the date. The order matters, since the
    // signature covers this exact text.
    EXPECT_EQ(
        NimboCrypto::stringToSign("POST", "{}", "application/json", "2013-05-01 10:00:00", "/v1/run/version"),
        "POST\n99914b932bd37a50b983c5e7c90ae93b\napplication/json\n2013-05-01 10:00:00\n/v1/run/version");
}

TEST(NimboCrypto, url_encoding_keeps_pair_separators_and_encodes_everything_else) {
    // The input is a whole query, so &, = and ? pass through wherever they stand. The dot is
    // encoded although many encoders leave it alone, a space becomes %20 and not a plus, and bytes
    // are encoded one by one, so a two-byte letter gives two escapes. The explicit length 3 keeps
    // the zero byte inside the string.
    const std::pair<std::string, std::string> cases[] = {
        {"query={\"a\":1}", "query=%7B%22a%22%3A1%7D"},
        {"a.b c", "a%2Eb%20c"},
        {"-_~&=?AZaz09", "-_~&=?AZaz09"},
        {"+/%$,[]'", "%2B%2F%25%24%2C%5B%5D%27"},
        {"\xc3\xa1\x7f", "%C3%A1%7F"},
        {std::string("a\0b", 3), "a%00b"},
    };
    for (const auto& [plain, encoded] : cases) EXPECT_EQ(urlEncode(plain), encoded) << plain;
}

// Gives each test a new temporary directory as the engine's writable path, so that a key file made
// under it is not shared between tests.
class NimboSecretBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the six X characters, so it needs a buffer it can
        // change, and dir_ is taken from it only afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "nimbo-box-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        engine::FileUtils::getInstance()->setWritablePath(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        // The overload with an error code keeps a failed removal from throwing out of the
        // teardown.
        std::filesystem::remove_all(dir_, ec);
    }
    std::string dir_;
};

TEST_F(NimboSecretBoxTest, sealed_values_open_back_and_the_key_file_is_private) {
    const auto sealed = NimboSecretBox::seal("tok-abc-123", "nb_session_token");
    ASSERT_TRUE(sealed);
    EXPECT_TRUE(NimboSecretBox::isSealed(*sealed));
    EXPECT_EQ(sealed->find("tok-abc-123"), std::string::npos);
    EXPECT_NE(*NimboSecretBox::seal("tok-abc-123", "nb_session_token"), *sealed);  // fresh nonce each time
    // Starts at the opposite of the expected result, so the check below proves that open() wrote
    // the flag.
    bool wasClear = true;
    EXPECT_EQ(NimboSecretBox::open(*sealed, "nb_session_token", &wasClear), "tok-abc-123");
    EXPECT_FALSE(wasClear);

    struct stat info {};
    ASSERT_EQ(::stat(NimboSecretBox::keyFilePath().c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    // An empty text is a value like any other: open() gives back an empty string, which differs
    // from the empty result that means failure.
    EXPECT_EQ(NimboSecretBox::open(*NimboSecretBox::seal("", "x"), "x"), "");
}

TEST_F(NimboSecretBoxTest, tampered_relabelled_or_foreign_values_do_not_open) {
    const std::string sealed = *NimboSecretBox::seal("tok-abc-123", "nb_session_token");
    std::string flipped = sealed;
    // Picks a letter that differs from the present one, so the text surely changes even if it
    // already held an A.
    flipped[flipped.size() - 3] = flipped[flipped.size() - 3] == 'A' ? 'B' : 'A';
    // The cases are one changed character, a cut end, a prefix with nothing behind it and a prefix
    // with unreadable content. They must fail and not fall back to being read as clear text.
    const std::string cases[] = {flipped, sealed.substr(0, sealed.size() - 8),
                                 std::string(NimboSecretBox::kSealedPrefix),
                                 std::string(NimboSecretBox::kSealedPrefix) + "!!!!"};
    for (const auto& c : cases) EXPECT_FALSE(NimboSecretBox::open(c, "nb_session_token")) << c;
    // The value is intact here, but the label given at sealing has to match at opening.
    EXPECT_FALSE(NimboSecretBox::open(sealed, "password"));

    // Another key: as if the value came from another machine.
    std::filesystem::remove(NimboSecretBox::keyFilePath());
    EXPECT_FALSE(NimboSecretBox::open(sealed, "nb_session_token"));
}

TEST_F(NimboSecretBoxTest, clear_values_of_older_versions_are_read_as_they_are) {
    bool wasClear = false;
    // Without the sealed prefix the text comes back unchanged, and the flag tells the caller that
    // it was stored in the clear.
    EXPECT_EQ(NimboSecretBox::open("tok-legacy", "nb_session_token", &wasClear), "tok-legacy");
    EXPECT_TRUE(wasClear);
}

TEST_F(NimboSecretBoxTest, a_loose_key_file_is_tightened_and_a_broken_one_is_never_replaced) {
    // Sealing first makes the key file that the following steps loosen and then damage.
    const std::string sealed = *NimboSecretBox::seal("v", "l");
    ::chmod(NimboSecretBox::keyFilePath().c_str(), 0644);
    EXPECT_EQ(NimboSecretBox::open(sealed, "l"), "v");
    struct stat info {};
    ::stat(NimboSecretBox::keyFilePath().c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    { std::ofstream(NimboSecretBox::keyFilePath(), std::ios::trunc) << "short"; }
    // Five bytes are no 32-byte key, so sealing fails. Writing a new key instead would make every
    // value sealed under the former one impossible to open.
    EXPECT_FALSE(NimboSecretBox::seal("v", "l"));
    std::ifstream in(NimboSecretBox::keyFilePath());
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "short");
}

}  // namespace
