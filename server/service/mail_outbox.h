// The mail outbox: password-reset mails are written as files into a folder that the operator's mail
// system (or a person, on a test machine) picks up. One file per mail, written atomically.
#pragma once

#include <string>

namespace qserver {

bool writeResetMail(const std::string& folder, const std::string& to, const std::string& token,
                    std::string* error);

}  // namespace qserver
