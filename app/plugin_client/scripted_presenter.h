#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace zarnok::plugin_client {

// Answers a dialog without asking anyone: ticks the check boxes whose texts are given, then
// presses the dialog's first push button. Message boxes go to a stream: the caption on its own
// line, then the text.
class ScriptedPresenter : public platform::DialogPresenter {
public:
    ScriptedPresenter(std::vector<std::string> checkBoxesToTick, std::FILE* out)
        : tick_(std::move(checkBoxesToTick)), out_(out) {}

    bool Run(platform::DialogWindow& dialog) override;
    int ShowMessage(HWND owner, std::string_view text, std::string_view caption,
                    UINT flags) override;

    const std::string& LastMessage() const { return lastMessage_; }

private:
    std::vector<std::string> tick_;
    std::FILE* out_;
    std::string lastMessage_;
};

}  // namespace zarnok::plugin_client
