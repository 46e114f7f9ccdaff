/*
 * Writes a password-reset mail as one .eml file. The text goes to a hidden temporary file first
 * and gets its final name by a rename, so whoever picks up .eml files never sees a half-written
 * one.
 */
#include "service/mail_outbox.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "common/crypto.h"

namespace qserver {

bool writeResetMail(const std::string& folder, const std::string& to, const std::string& token,
                    std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The random part keeps two mails of the same second apart.
    std::string name = std::to_string(std::time(nullptr)) + "-" + randomHex(8) + ".eml";
    // In the same folder as the final name, since a rename is atomic only within one file system.
    std::string temp = folder + "/." + name + ".tmp";
    std::string body = "To: " + to +
                       "\r\nSubject: =?UTF-8?Q?Quind=C3=A1l=3A_restablecer_la_contrase=C3=B1a?=\r\n"
                       "Content-Type: text/plain; charset=UTF-8\r\n\r\n"
                       "Para elegir una contraseña nueva, usa este código en el juego:\r\n\r\n" +
                       token +
                       "\r\n\r\nEl código vale una hora. Si no lo has pedido tú, ignora este mensaje.\r\n";
    // The mail carries a reset token: readable by the server's user only.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        *error = "cannot write into the mail outbox " + folder;
        return false;
    }
    // A short write, as on a full disk, counts as a failure, so a cut-off mail isn't renamed into
    // place.
    bool ok = ::write(fd, body.data(), body.size()) == static_cast<ssize_t>(body.size());
    ::close(fd);
    if (!ok || ::rename(temp.c_str(), (folder + "/" + name).c_str()) != 0) {
        *error = "cannot write into the mail outbox " + folder;
        return false;
    }
    return true;
}

}  // namespace qserver
