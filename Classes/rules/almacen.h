// almacen.h — what the rules ask of a persistent store of text values under text keys. The app shell's
// store implements it and gives it to Quindal for the profile picture records; the server and the
// simulator have none.
#pragma once

#include <optional>
#include <string>

namespace quindal {

class AlmacenClaves {
public:
    virtual std::optional<std::string> getItem(const std::string& key) = 0;
    virtual void setItem(const std::string& key, const std::string& value) = 0;

protected:
    ~AlmacenClaves() = default;
};

}  // namespace quindal
