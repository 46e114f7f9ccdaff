// The engine log: level filtering, formatting, secret masking and the cost of disabled debug lines.
#include "engine/log.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using engine::LogLevel;

// Captures what the engine log writes and checks filtering, formatting and masking on the captured
// lines. The level, the sink and the list of secrets are global, so the fixture saves the level,
// installs a sink that stores each line with its level, and undoes all of it afterwards. The sink
// holds a pointer to the fixture and must be removed before the fixture is destroyed. Secrets have
// to be registered through the fixture's helper, because one left behind would mask text in later
// tests.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedLevel_ = engine::getLogLevel();
        engine::setLogLevel(LogLevel::Info);  // whatever QUINDAL_LOG_LEVEL says
        engine::setLogSink(
            [this](LogLevel level, std::string_view line) { lines.emplace_back(level, line); });
    }
    void TearDown() override {
        engine::resetLogSink();
        engine::setLogLevel(savedLevel_);
        for (const auto& s : secrets_) engine::removeSecret(s);
    }
    void secret(const std::string& s) {
        secrets_.push_back(s);
        engine::addSecret(s);
    }
    std::string allText() const {
        std::string out;
        for (const auto& [level, line] : lines) out += line + "\n";
        return out;
    }

    std::vector<std::pair<LogLevel, std::string>> lines;

private:
    LogLevel savedLevel_ = LogLevel::Info;
    std::vector<std::string> secrets_;
};

TEST_F(LogTest, each_level_passes_lines_at_or_above_it) {
    struct Case {
        LogLevel threshold;
        std::vector<LogLevel> expected;
    };
    const std::vector<Case> cases = {
        {LogLevel::Debug, {LogLevel::Debug, LogLevel::Info, LogLevel::Warning, LogLevel::Error}},
        {LogLevel::Info, {LogLevel::Info, LogLevel::Warning, LogLevel::Error}},
        {LogLevel::Warning, {LogLevel::Warning, LogLevel::Error}},
        {LogLevel::Error, {LogLevel::Error}},
        {LogLevel::None, {}},
    };
    for (const auto& c : cases) {
        // The captured lines pile up across the table, so they are dropped before each threshold.
        lines.clear();
        engine::setLogLevel(c.threshold);
        ENGINE_LOGD("d");
        ENGINE_LOG("i");
        ENGINE_LOGW("w");
        ENGINE_LOGE("e");
        // Comparing the whole list checks the order and the level passed to the sink as well as
        // which lines got through.
        std::vector<LogLevel> got;
        for (const auto& l : lines) got.push_back(l.first);
        EXPECT_EQ(got, c.expected) << "threshold " << static_cast<int>(c.threshold);
    }
}

TEST_F(LogTest, formats_printf_style_without_cutting_long_lines) {
    ENGINE_LOG("Loading game data: %s (%d, %.2f, %lu)", "{}", -7, 0.5, 42ul);
    // Longer than a typical fixed formatting buffer. The bar after it shows that the end of the
    // line survived too.
    const std::string longText(5000, 'x');
    ENGINE_LOG("%s|", longText.c_str());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].second, "Loading game data: {} (-7, 0.50, 42)");
    EXPECT_EQ(lines[1].second, longText + "|");
}

TEST_F(LogTest, secrets_never_reach_the_sink) {
    secret("s3cr3t-api-key");
    secret("tok3n");
    // A mask for such a short word would also hit ordinary text, as the fourth line below shows.
    secret("api");  // too short to be masked
    ENGINE_LOG("secret=%s", "s3cr3t-api-key");
    // Secrets that touch are merged into one mask, so the output does not reveal how many there
    // were.
    ENGINE_LOG("%s%s and %s", "s3cr3t-api-key", "s3cr3t-api-key", "tok3ntok3n");
    ENGINE_LOGE("Authorization: Bearer %s.", "tok3n");
    ENGINE_LOGW("the api is fine");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].second, "secret=***");
    EXPECT_EQ(lines[1].second, "*** and ***");
    EXPECT_EQ(lines[2].second, "Authorization: Bearer ***.");
    EXPECT_EQ(lines[3].second, "the api is fine");
}

TEST_F(LogTest, overlapping_secrets_and_removal) {
    secret("abcdef");
    secret("defghi");
    // The two secrets share "def". Masking one after the other would leave "abc" or "ghi"
    // readable, so the whole covered stretch, "abcdefghi", becomes a single mask.
    EXPECT_EQ(engine::maskSecrets("xxabcdefghixx"), "xx***xx");
    // The first five letters start like a secret but do not complete it. The search must resume
    // inside the text and still find the full match behind them.
    EXPECT_EQ(engine::maskSecrets("abcdeabcdef"), "abcde***");
    engine::removeSecret("abcdef");
    EXPECT_EQ(engine::maskSecrets("abcdef defghi"), "abcdef ***");
}

TEST_F(LogTest, a_secret_in_a_line_past_the_length_limit_is_not_half_written) {
    secret("0123456789abcdef");
    // The filler is 65532 characters, 4 short of 64 KiB. Cutting the line there before masking
    // would leave the first four characters of the secret, which no longer match it and would be
    // written in clear.
    const std::string filler(64 * 1024 - 4, '.');
    ENGINE_LOG("%s%s", filler.c_str(), "0123456789abcdef");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].second.find("0123"), std::string::npos);
}

int gEvaluations = 0;
int countedArgument() {
    return ++gEvaluations;
}

// The macro has to test the level before it evaluates its arguments, so a disabled debug line
// costs no more than that test. It also means that arguments must not have side effects the
// program depends on.
TEST_F(LogTest, debug_lines_do_not_evaluate_their_arguments_when_off) {
    gEvaluations = 0;
    engine::setLogLevel(LogLevel::Info);
    ENGINE_LOGD("value %d", countedArgument());
    EXPECT_EQ(gEvaluations, 0);
    EXPECT_TRUE(lines.empty());

    engine::setLogLevel(LogLevel::Debug);
    ENGINE_LOGD("value %d", countedArgument());
    EXPECT_EQ(gEvaluations, 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].second, "value 1");
}

TEST_F(LogTest, default_sink_writes_to_stderr_with_a_level_prefix_and_masks) {
    secret("hunter22");
    // Replaces the fixture's capturing sink with the default one. Capturing of stderr has to start
    // before the first line is logged.
    engine::resetLogSink();
    ::testing::internal::CaptureStderr();
    ENGINE_LOGW("password %s", "hunter22");
    ENGINE_LOGE("boom");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[warning] password ***\n[error] boom\n");
}

TEST(LogLevelName, names_of_the_environment_variable) {
    // Case is ignored, but the rest must match exactly: a trailing space makes the name unknown.
    // Unknown names give no value, which keeps them distinct from "none", a real level that
    // silences everything.
    const std::vector<std::pair<std::string, std::optional<LogLevel>>> cases = {
        {"debug", LogLevel::Debug}, {"INFO", LogLevel::Info}, {"Warning", LogLevel::Warning},
        {"error", LogLevel::Error}, {"none", LogLevel::None}, {"", std::nullopt},
        {"verbose", std::nullopt},  {"debug ", std::nullopt},
    };
    for (const auto& [name, level] : cases) EXPECT_EQ(engine::logLevelFromName(name), level) << name;
}

}  // namespace
