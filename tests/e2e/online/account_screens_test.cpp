// The account screens against the real server: a guest and an e-mail player from "Jugar online" to
// the lobby, the failures a player meets (empty fields, a taken address, wrong passwords, a stopped
// server, Facebook on a computer), the password reset, and the version check.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "lobby/partidas_scene.h"
#include "menu/main_scene.h"
#include "nimbo_sdk_user.h"
#include "online_fixture.h"
#include "qjson/json.h"
#include "shell/online_session.h"
#include "shell/register_login_scene.h"
#include "shell/register_scene.h"

namespace onlinetest {
namespace {

using ::testing::HasSubstr;

// Each helper here drives the game through its own screens and hands back a null pointer when the
// expected screen does not turn up, so a test has to assert the result before using it.
class AccountScreensTest : public OnlineTest {
protected:
    // Needs the menu on screen and no stored account: with one stored, the same button signs in
    // directly and RegisterScene does not come. A missing menu is recorded as a failure here, a
    // missing RegisterScene is left for the caller to assert.
    RegisterScene* openRegister() {
        MainScene* menu = screen<MainScene>();
        EXPECT_NE(menu, nullptr);
        if (!menu) return nullptr;
        tap(menu->getPartidasButton());
        return waitFor<RegisterScene>(5);
    }
    // Starts from the menu through openRegister, so the same conditions hold. What it opens
    // depends on nimbo_registered: with the mark the screen is already in login mode, without it
    // the two choice buttons show first.
    RegisterLoginScene* openEmailScreen() {
        RegisterScene* choice = openRegister();
        if (!choice) return nullptr;
        tap(choice->getLoginButton());
        return waitFor<RegisterLoginScene>(5);
    }
    // The choice's second button: "No, quiero crear una".
    void chooseNewAccount(RegisterLoginScene* s) { tap(s->getBotones()->getChildren().at(2)); }
    // The buttons are found by their place among the children, 1 for an existing account and 2 for
    // a new one, so reordering or inserting children in getBotones() makes these helpers press
    // something else.
    void chooseExistingAccount(RegisterLoginScene* s) { tap(s->getBotones()->getChildren().at(1)); }
    // Fills both fields but sends nothing; the caller taps the login button. Both are set on each
    // call, so an empty string leaves no text from an earlier attempt.
    void type(RegisterLoginScene* s, const std::string& email, const std::string& password) {
        s->getUsuarioField()->setText(email);
        s->getPasswordField()->setText(password);
    }
    // From the lobby back to a fresh menu, as a player who signs out.
    void forgetSession() {
        // Removes the account but keeps the marks guest_registered and nimbo_registered. Tests
        // rely on that to see a returning player, and remove a mark themselves when they need a
        // first visit.
        sys::LocalStorage* store = sys::LocalStorage::sharedInstance();
        for (const char* key : {velmorix::kKeyUsername, velmorix::kKeyPassword, velmorix::kKeyAccountType})
            store->removeItem(key);
        // The restart comes after the removals so that the new run starts without an account.
        // Screens fetched before this call belong to the old run and have to be fetched again.
        restartGame();
    }
    // Binary mode keeps the \r\n pairs of a mail as they are, which the search for the reset code
    // depends on. A file that cannot be opened gives an empty string.
    std::string fileText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// Three starts share one server: a new guest, the same guest with the account stored, and the same
// device with its storage cleared. The last two need the account made by the first, so the order
// cannot change.
TEST_F(AccountScreensTest, a_new_guest_reaches_the_lobby_and_is_signed_in_again_on_the_next_start) {
    startGame();
    RegisterScene* choice = openRegister();
    ASSERT_NE(choice, nullptr);
    screenshot("register-960x640.png");
    // The screen is blocked from the press until the answers are in.
    choice->onGuestPressed(nullptr);
    // The handler was called directly, so the cover has to be in place as soon as it returns,
    // before a second press could get in.
    EXPECT_NE(choice->getChildByTag(kBlockCoverTag), nullptr);
    PartidasScene* lobby = waitFor<PartidasScene>();
    ASSERT_NE(lobby, nullptr) << alertText();
    EXPECT_NE(lobby->lista().getPartidasTable(), nullptr);
    // A guest's username is the device identifier. That is why a device that lost its storage
    // finds its old account again in the last part of this test.
    EXPECT_EQ(stored("username"), stored("openudid"));
    EXPECT_EQ(stored("accountType"), "guest");
    EXPECT_EQ(stored("guest_registered"), "true");
    // 1 stands for a creation that worked; the same line with 0 is expected further down, when the
    // account already exists.
    EXPECT_TRUE(logged("Guest registered result: 1"));
    // The account carries the new-account profile.
    ASSERT_TRUE(runUntil([] { return velmorix::nb::sharedInstance()->getMe() != nullptr; }));
    // The record can arrive after the lobby opens, so the wait above has to come before this
    // dereference. The uid then serves to read the account as the server holds it, not as the game
    // caches it.
    const std::string uid = qjson::lenientText(*velmorix::nb::sharedInstance()->getMe(), "uid").value_or("");
    const std::string user = userJson(uid);
    EXPECT_THAT(user, HasSubstr(R"("nickname":"pc-de-ana@guest")"));
    EXPECT_THAT(user, HasSubstr(R"("accountType":"guest")"));
    EXPECT_THAT(user, HasSubstr(R"("notifications":{"chat":true,"myTurn":true,"otherTurn":false})"));

    // The next start: "Jugar online" signs in with the stored account, no account screen.
    restartGame();
    MainScene* menu = screen<MainScene>();
    // Looked at before any frame runs, so the answer cannot have arrived yet.
    menu->onPartidasPressed(nullptr);
    EXPECT_TRUE(menu->getSessionLabel()->isVisible());
    EXPECT_EQ(menu->getSessionLabel()->getString(), "Iniciando sesión como 'Invitado'");
    // Collected on each poll, because an account screen that came and went before the lobby would
    // escape a single check at the end.
    bool sawRegister = false;
    ASSERT_TRUE(runUntil([&] {
        sawRegister = sawRegister || screen<RegisterScene>();
        return screen<PartidasScene>() != nullptr;
    })) << alertText();
    EXPECT_FALSE(sawRegister);

    // A device registered before (the mark lost) still signs in: the creation fails, the login works.
    forgetSession();
    // Without the mark the game tries to create the guest again, and the server already has that
    // username.
    sys::LocalStorage::sharedInstance()->removeItem("guest_registered");
    choice = openRegister();
    ASSERT_NE(choice, nullptr);
    tap(choice->getGuestButton());
    ASSERT_NE(waitFor<PartidasScene>(), nullptr) << alertText();
    // The creation was refused, yet the lobby above was reached, so the login must follow even
    // when the creation fails.
    EXPECT_TRUE(logged("Guest registered result: 0"));
}

// One address goes through the whole test: refused input, creation, a second creation, a login and
// three wrong passwords. The nimbo_registered mark links the steps, since it decides whether the
// screen opens on the choice or in login mode.
TEST_F(AccountScreensTest, an_email_player_creates_an_account_logs_in_and_meets_the_failures) {
    startGame();
    RegisterLoginScene* mail = openEmailScreen();
    ASSERT_NE(mail, nullptr);
    // No mark is stored yet, so the choice shows and the account fields stay hidden until one of
    // its buttons is pressed.
    EXPECT_TRUE(mail->getBotones()->isVisible());
    EXPECT_FALSE(mail->getCuenta()->isVisible());
    screenshot("register-login-choice-960x640.png");
    chooseNewAccount(mail);
    EXPECT_FALSE(mail->getLoginMode());
    EXPECT_TRUE(mail->getCuenta()->isVisible());
    // The forgotten-password button belongs to login mode; a player creating an account must not
    // see it.
    EXPECT_FALSE(mail->getOlvidoButton()->isVisible());
    tap(mail->getLoginButton());
    EXPECT_EQ(waitForAlert(), kFaltaCrearText);
    answerAlert();
    // Five letters are too few for a new password. The longer one used next passes this check, so
    // the refusal there is about the address.
    type(mail, "ana@example.org", "corta");
    tap(mail->getLoginButton());
    EXPECT_EQ(waitForAlert(), kClaveCortaText);
    answerAlert();
    // The server's reason, not a guess: "ana" is no address.
    type(mail, "ana", "s3creta-de-ana");
    tap(mail->getLoginButton());
    EXPECT_EQ(waitForAlert(), kCorreoNoValidoText);
    answerAlert();

    const std::string password = "s3creta-de-ana";
    type(mail, "ana@example.org", password);
    // This reads what the field draws, which must not contain the typed password.
    EXPECT_EQ(mail->getPasswordField()->getDisplayedText().find(password), std::string::npos);
    screenshot("register-login-create-960x640.png");
    tap(mail->getLoginButton());
    ASSERT_NE(waitFor<PartidasScene>(), nullptr) << alertText();
    // This mark outlives forgetSession and makes later visits open in login mode.
    EXPECT_EQ(stored("nimbo_registered"), "true");
    EXPECT_EQ(stored("username"), "ana@example.org");
    EXPECT_EQ(stored("password"), password);
    EXPECT_EQ(stored("accountType"), "nimbo");
    // The password is sealed at rest and never logged.
    EXPECT_EQ(fileText(gameDir_ + "quindal_db").find(password), std::string::npos);
    for (const auto& line : lines_) EXPECT_EQ(line.find(password), std::string::npos) << line;

    // The address is taken now.
    forgetSession();
    // With the mark still there the screen would open in login mode and hide the button that
    // chooseNewAccount presses.
    sys::LocalStorage::sharedInstance()->removeItem("nimbo_registered");
    mail = openEmailScreen();
    ASSERT_NE(mail, nullptr);
    chooseNewAccount(mail);
    // The password differs from the account's own, so this attempt cannot pass as a login to the
    // existing account.
    type(mail, "ana@example.org", "otra-clave-1");
    tap(mail->getLoginButton());
    EXPECT_EQ(waitForAlert(), kCorreoExisteText);
    answerAlert();
    ASSERT_NE(screen<RegisterLoginScene>(), nullptr);

    // Logging in with the right password.
    tap(mail->getBackButton());
    // Back from the e-mail screen leads to the menu, not to RegisterScene, which is what
    // openEmailScreen needs to start from.
    ASSERT_NE(waitFor<MainScene>(5), nullptr);
    mail = openEmailScreen();
    ASSERT_NE(mail, nullptr);
    chooseExistingAccount(mail);
    EXPECT_TRUE(mail->getLoginMode());
    type(mail, "ana@example.org", password);
    tap(mail->getLoginButton());
    ASSERT_NE(waitFor<PartidasScene>(), nullptr) << alertText();

    // The next visit opens in login mode; blanks send nothing; three wrong passwords forget that.
    forgetSession();
    mail = openEmailScreen();
    ASSERT_NE(mail, nullptr);
    // forgetSession kept nimbo_registered, so the choice is skipped.
    EXPECT_TRUE(mail->getLoginMode());
    EXPECT_FALSE(mail->getBotones()->isVisible());
    EXPECT_TRUE(mail->getOlvidoButton()->isVisible());
    // An address made of spaces counts as empty. It is not a failed login either: the counter
    // still reads 1 after the first wrong password below.
    type(mail, "   ", "cualquiera");
    tap(mail->getLoginButton());
    EXPECT_EQ(waitForAlert(), kFaltaLoginText);
    answerAlert();
    // Failures 1 and 2 leave the mark in place and the third removes it, so hasStored is expected
    // to give true, true, false while getFallos goes 1, 2, 3.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        type(mail, "ana@example.org", "mal-" + std::to_string(attempt));
        tap(mail->getLoginButton());
        EXPECT_EQ(waitForAlert(), kLoginIncorrectoText) << attempt;
        answerAlert();
        EXPECT_EQ(mail->getFallos(), attempt);
        EXPECT_EQ(hasStored("nimbo_registered"), attempt < 3) << attempt;
    }
    // A refused login must not leave its address behind as a stored account.
    EXPECT_FALSE(hasStored("username"));
    tap(mail->getBackButton());
    ASSERT_NE(waitFor<MainScene>(5), nullptr);
    mail = openEmailScreen();
    ASSERT_NE(mail, nullptr);
    // With the mark gone after the third failure, the screen starts again from the choice.
    EXPECT_FALSE(mail->getLoginMode());
    EXPECT_TRUE(mail->getBotones()->isVisible());
}

// The account is created through the screens first, then the reset is asked for an unknown address
// and for the real one. Both get the same alert and panel; the outbox is where the two cases
// differ.
TEST_F(AccountScreensTest,
       a_forgotten_password_is_replaced_with_the_mailed_code_and_the_answer_reveals_nothing) {
    startGame();
    RegisterLoginScene* mail = openEmailScreen();
    ASSERT_NE(mail, nullptr);
    chooseNewAccount(mail);
    type(mail, "luis@example.org", "clave-de-luis");
    tap(mail->getLoginButton());
    ASSERT_NE(waitFor<PartidasScene>(), nullptr) << alertText();
    forgetSession();

    mail = openEmailScreen();
    ASSERT_NE(mail, nullptr);
    ASSERT_TRUE(mail->getLoginMode());
    type(mail, "", "");
    tap(mail->getOlvidoButton());
    EXPECT_EQ(waitForAlert(), kFaltaCorreoOlvidoText);
    answerAlert();
    const std::filesystem::path outbox = dir_ / "outbox";
    // Counts the mails written as .eml files. The error_code form makes an outbox that does not
    // exist count as 0 instead of throwing, which matters while no mail has been sent.
    auto mails = [&] {
        size_t n = 0;
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator(outbox, ec);
             !ec && it != std::filesystem::directory_iterator(); ++it)
            n += it->path().extension() == ".eml";
        return n;
    };
    // An address without an account gets the same answer and the code panel, and can go back.
    type(mail, "nadie@example.org", "");
    tap(mail->getOlvidoButton());
    EXPECT_EQ(waitForAlert(), kOlvidoEnviadoText);
    answerAlert();
    ASSERT_TRUE(mail->getNuevaClave()->isVisible());
    tap(mail->getVolverButton());
    EXPECT_TRUE(mail->getCuenta()->isVisible());
    EXPECT_EQ(mails(), 0u);

    type(mail, "luis@example.org", "");
    tap(mail->getOlvidoButton());
    EXPECT_EQ(waitForAlert(), kOlvidoEnviadoText);
    answerAlert();
    ASSERT_TRUE(mail->getNuevaClave()->isVisible());
    ASSERT_EQ(mails(), 1u) << "one mail, to the address that has an account";
    std::string code;
    for (const auto& entry : std::filesystem::directory_iterator(outbox)) {
        const std::string text = fileText(entry.path().string());
        const std::string before = "en el juego:\r\n\r\n";
        const size_t at = text.find(before);
        // The code runs from the end of the marker to the next \r. With the 16-character marker at
        // 100 the code starts at 116, and a \r at 124 gives a length of 124 - 100 - 16 = 8.
        if (at != std::string::npos)
            code = text.substr(at + before.size(), text.find('\r', at + before.size()) - at - before.size());
    }
    // An empty code would make the steps below meaningless, and the log check at the end would
    // find it in any line.
    ASSERT_FALSE(code.empty());

    // What the player types is checked before anything is sent, then the server checks the code.
    const std::pair<std::string, std::string> refused[] = {
        {"ab/../cd", "clave-nueva-1"}, {code, "corta"}, {"00ff00ff", "clave-nueva-1"}};
    // Paired by index with the cases above: a malformed code, the right code with a short
    // password, and a code that was not the one mailed. None of them may use up the mailed code,
    // which the real change still needs.
    const char* answers[] = {kCodigoNoValidoText, kClaveCortaText, kCodigoNoValidoText};
    for (size_t i = 0; i < 3; ++i) {
        mail->getCodigoField()->setText(refused[i].first);
        mail->getNuevaField()->setText(refused[i].second);
        tap(mail->getCambiarButton());
        EXPECT_EQ(waitForAlert(), answers[i]) << refused[i].first;
        answerAlert();
    }
    mail->getCodigoField()->setText(code);
    mail->getNuevaField()->setText("clave-nueva-1");
    screenshot("register-login-code-960x640.png");
    tap(mail->getCambiarButton());
    EXPECT_EQ(waitForAlert(), kClaveCambiadaText);
    answerAlert();
    EXPECT_TRUE(mail->getCuenta()->isVisible());
    EXPECT_TRUE(mail->getLoginMode());
    EXPECT_EQ(mail->getUsuarioField()->getText(), "luis@example.org");
    // Nothing is typed again before this tap, so the screen has to carry the new password over to
    // the login fields along with the address.
    tap(mail->getLoginButton());
    EXPECT_NE(waitFor<PartidasScene>(), nullptr) << alertText();
    EXPECT_EQ(stored("password"), "clave-nueva-1");
    // The code can replace a password, so it is kept out of the log just as the password is.
    for (const auto& line : lines_) EXPECT_EQ(line.find(code), std::string::npos) << line;
}

TEST_F(AccountScreensTest, facebook_on_this_platform_says_so_instead_of_hanging) {
    startGame();
    RegisterScene* choice = openRegister();
    ASSERT_NE(choice, nullptr);
    tap(choice->getFbButton());
    EXPECT_EQ(waitForAlert(5), kErrorFacebookText);
    EXPECT_TRUE(logged("Error login FB2: not available"));
    // The first failure is remembered in the application object, and the second press is answered
    // from it.
    EXPECT_TRUE(app->getErrorFb());
    answerAlert();
    // Later attempts show the error at once.
    tap(choice->getFbButton());
    EXPECT_EQ(waitForAlert(5), kErrorFacebookText);
    // Both presses show the same alert; this log line is what tells the remembered error from a
    // second attempt.
    EXPECT_TRUE(logged("Showing error alert for errorFb..."));
    answerAlert();
    EXPECT_FALSE(hasStored("username"));
    EXPECT_NE(screen<RegisterScene>(), nullptr);
    // The back key leads home.
    choice->keyBackClicked();
    EXPECT_NE(waitFor<MainScene>(5), nullptr);
}

TEST_F(AccountScreensTest, a_stopped_server_gives_the_messages_and_nothing_hangs) {
    startGame();
    // app_ is the server and app is the game. The game runs on with a backend in its settings that
    // no longer answers, unlike the test below that starts without one.
    app_.reset();  // the server stops
    RegisterScene* choice = openRegister();
    ASSERT_NE(choice, nullptr);
    tap(choice->getGuestButton());
    EXPECT_EQ(waitForAlert(), kErrorNimboText);
    // The mark is still stored while the alert is open and goes when it is closed, hence a check
    // on each side of answerAlert. If it stayed, the next attempt would take the guest for
    // registered.
    EXPECT_EQ(stored("guest_registered"), "true");
    answerAlert();
    EXPECT_FALSE(hasStored("guest_registered")) << "closing the alert forgets the mark";
    EXPECT_EQ(choice->getChildByTag(kBlockCoverTag), nullptr) << "the screen is usable again";
    EXPECT_FALSE(hasStored("username"));

    tap(choice->getLoginButton());
    RegisterLoginScene* mail = waitFor<RegisterLoginScene>(5);
    ASSERT_NE(mail, nullptr);
    chooseExistingAccount(mail);
    type(mail, "ana@example.org", "clave");
    tap(mail->getLoginButton());
    // No answer is no verdict on the password.
    EXPECT_EQ(waitForAlert(), kSinServidorText);
    answerAlert();
    // Three counted failures forget the registration, so a server that is down must not add to the
    // count.
    EXPECT_EQ(mail->getFallos(), 0);
    // Nor on the address.
    tap(mail->getBackButton());
    ASSERT_NE(waitFor<MainScene>(5), nullptr);
    // No e-mail account was registered in this run, so the screen opens on the choice and
    // chooseNewAccount has its button.
    mail = openEmailScreen();
    ASSERT_NE(mail, nullptr);
    chooseNewAccount(mail);
    type(mail, "ana@example.org", "s3creta-de-ana");
    tap(mail->getLoginButton());
    EXPECT_EQ(waitForAlert(), kSinServidorText);
    answerAlert();
    // The screen works again once the alert is gone.
    tap(mail->getBackButton());
    EXPECT_NE(waitFor<MainScene>(5), nullptr);
}

TEST_F(AccountScreensTest, without_a_backend_in_the_settings_the_screens_still_answer) {
    // Has to be set before startGame, so that the game starts without a backend.
    withBackend_ = false;
    startGame();
    tap(screen<MainScene>()->getPartidasButton());
    RegisterScene* choice = waitFor<RegisterScene>(5);
    ASSERT_NE(choice, nullptr);
    tap(choice->getGuestButton());
    EXPECT_EQ(waitForAlert(), kErrorNimboText);
    answerAlert();
    // A stored account is not tried without a backend.
    sys::LocalStorage::sharedInstance()->setItem("username", "ana@example.org");
    // Both keys are written directly, since no sign-in can succeed here. They turn the next press
    // of the same button from opening the account screen into the alert below.
    sys::LocalStorage::sharedInstance()->setItem("accountType", "nimbo");
    choice->onBackPressed(nullptr);
    MainScene* menu = waitFor<MainScene>(5);
    ASSERT_NE(menu, nullptr);
    tap(menu->getPartidasButton());
    EXPECT_EQ(waitForAlert(), "Nimbo no está disponible en estos momentos");
}

// Reuses the account helpers against a server that requires version 2.1. The tests of the parent
// fixture are not run again for this class.
class VersionTest : public AccountScreensTest {
protected:
    void adjust(qserver::Settings& s) override { s.requiredVersion = "2.1"; }
};

TEST_F(VersionTest, a_version_that_differs_in_any_character_keeps_the_player_out_of_the_lobby) {
    // 2.1.0 and 2.1 could pass for the same number; the comparison is by text, so this one is
    // refused.
    appVersion_ = "2.1.0";
    startGame();
    RegisterScene* choice = openRegister();
    ASSERT_NE(choice, nullptr);
    tap(choice->getGuestButton());
    EXPECT_EQ(waitForAlert(), velmorix::kNuevaVersionText);
    EXPECT_TRUE(logged("Game version: 2.1.0, Received required version: {\"data\":{\"version\":\"2.1\"}}"));
    answerAlert();
    // Gives a lobby time to open if it were going to; without it the next check could pass too
    // early.
    run(1.5f);
    EXPECT_NE(screen<RegisterScene>(), nullptr);
    // The account is stored although the version was refused, and that is why the restart below
    // takes the automatic sign-in.
    EXPECT_EQ(stored("accountType"), "guest") << "the sign-in itself worked";

    // The menu's automatic sign-in runs the same check and keeps the player on the menu.
    restartGame();
    MainScene* menu = screen<MainScene>();
    tap(menu->getPartidasButton());
    EXPECT_EQ(waitForAlert(), velmorix::kNuevaVersionText);
    screenshot("menu-alert-960x640.png");
    answerAlert();
    run(1.5f);
    // The same pointer means the player stayed on this menu and it was not loaded anew.
    EXPECT_EQ(screen<MainScene>(), menu);
    EXPECT_FALSE(menu->getSessionLabel()->isVisible());

    // The exact text passes.
    appVersion_ = "2.1";
    // The version changed without a restart, so the game has to read it at each check and not keep
    // the value from the start.
    tap(menu->getPartidasButton());
    EXPECT_NE(waitFor<PartidasScene>(), nullptr) << alertText();
}

}  // namespace
}  // namespace onlinetest
