#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/Xmodem.h"

namespace plotwyn::test {

/// A transfer's host that records what the engine shows and answers the file dialogs with
/// the names set beforehand.
struct FakeXmodemHost : XmodemHost {
    void PutString(std::string_view s) override { screen += s; }
    std::optional<std::string> AskLoadFile() override {
        ++dialogs;
        return loadFile;
    }
    std::optional<std::string> AskSaveFile() override {
        ++dialogs;
        return saveFile;
    }
    void ShowMessage(const std::string& m) override { messages.push_back(m); }

    /// What the engine wrote into the screen.
    std::string screen;
    /// File dialogs opened so far.
    int dialogs = 0;
    /// The answers of the load and save dialogs; nothing: cancelled.
    std::optional<std::string> loadFile;
    std::optional<std::string> saveFile;
    /// Message boxes shown.
    std::vector<std::string> messages;
};

}  // namespace plotwyn::test
