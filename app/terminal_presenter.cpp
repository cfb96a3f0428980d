/*
 * Shows a platform dialog template in a text terminal with newt. Dialog units are converted to
 * character cells, and one form component is built per control. The form then runs in a loop that
 * turns button presses and hotkeys into the dialog's Click, CloseCommand, PressEscape and
 * PressEnter until the dialog reports that it has ended. A callback copies each check box change
 * back into the dialog and sends the command message a click would send. ShowMessage is a plain
 * stdout/stdin prompt that uses no newt.
 */
#include "app/terminal_presenter.h"

#include <newt.h>

#include <cstdio>
#include <string>
#include <vector>

namespace zarnok {
namespace {

// Dialog units are a quarter of a character wide and an eighth of one high.
int Columns(int units) {
    // Both conversions round up: 10 units give 3 columns but only 2 rows.
    return (units + 3) / 4;
}
int Rows(int units) {
    return (units + 7) / 8;
}

// One link per check box, passed to its newt callback as the data pointer.
struct CheckBoxLink {
    platform::DialogWindow* dialog;
    int id;
    newtComponent component;
};

void OnCheckBoxChanged(newtComponent, void* data) {
    auto* link = static_cast<CheckBoxLink*>(data);
    // The check box was created with the states " *", so '*' means ticked.
    const bool checked = newtCheckboxGetValue(link->component) == '*';
    link->dialog->SetCheckState(link->id, checked ? platform::kChecked : platform::kUnchecked);
    link->dialog->Send(platform::kMsgCommand,
                       platform::MakeCommand(link->id, platform::kButtonClicked), 0);
}

}  // namespace

bool TerminalPresenter::Run(platform::DialogWindow& dialog) {
    const platform::DialogTemplate& t = dialog.Template();
    // When newt cannot start, nothing is drawn and false lets the caller present the dialog
    // another way.
    if (newtInit() != 0)
        return false;
    newtCls();
    newtPushHelpLine("Tab: next  Space: tick / press  Enter: press button  F10: close window");
    newtCenteredWindow(Columns(t.width), Rows(t.height), t.caption);

    newtComponent form = newtForm(nullptr, nullptr, 0);
    std::vector<CheckBoxLink> links;
    links.reserve(t.controls.size());
    std::vector<std::pair<newtComponent, int>> buttons;
    std::vector<std::string> texts;  // newt keeps pointers to some of them
    // The reserve keeps the strings from moving as more are added, so the pointers newt keeps into
    // them stay valid.
    texts.reserve(t.controls.size());
    for (std::size_t i = 0; i < t.controls.size(); ++i) {
        const platform::DialogControl& c = t.controls[i];
        const int col = Columns(c.x), row = Rows(c.y), width = Columns(c.width);
        texts.emplace_back(c.text);
        newtComponent component = nullptr;
        if (platform::IsCheckBox(c)) {
            component = newtCheckbox(col, row, c.text,
                                     dialog.CheckState(c.id) == platform::kChecked ? '*' : ' ',
                                     " *", nullptr);
            links.push_back({&dialog, c.id, component});
        } else if (platform::IsPushButton(c)) {
            component = newtCompactButton(
                col + (width - static_cast<int>(texts.back().size())) / 2 - 2, row, c.text);
            buttons.emplace_back(component, c.id);
        } else if (platform::IsGroupBox(c)) {
            // A group box becomes a label line: width 20 and "Mode" give "-- Mode " followed by 11
            // dashes.
            texts.back() =
                "-- " + texts.back() + " " +
                std::string(std::max(0, width - static_cast<int>(texts.back().size()) - 5), '-');
            component = newtLabel(col, row, texts.back().c_str());
        } else {
            // Any other control is shown as text reflowed to the control's width.
            component = newtTextboxReflowed(col, row, texts.back().data(), width, 0, 0, 0);
        }
        newtFormAddComponent(form, component);
    }
    // Callbacks are added only after every link is pushed, so the addresses handed to newt no
    // longer move.
    for (CheckBoxLink& link : links)
        newtComponentAddCallback(link.component, OnCheckBoxChanged, &link);
    // With Enter as a hotkey, newtFormRun returns on Enter and the loop decides whether it presses
    // the focused button or the dialog's default.
    newtFormAddHotKey(form, NEWT_KEY_ENTER);
    newtFormAddHotKey(form, NEWT_KEY_ESCAPE);
    newtFormAddHotKey(form, NEWT_KEY_F10);

    while (!dialog.Ended()) {
        newtExitStruct exit{};
        newtFormRun(form, &exit);
        if (exit.reason == newtExitStruct::NEWT_EXIT_COMPONENT) {
            // A component exit means a button was activated, for example with Space; it is matched
            // to its control id.
            for (const auto& [component, id] : buttons) {
                if (component == exit.u.co)
                    dialog.Click(id);
            }
        } else if (exit.reason == newtExitStruct::NEWT_EXIT_HOTKEY) {
            if (exit.u.key == NEWT_KEY_F10) {
                dialog.CloseCommand();
            } else if (exit.u.key == NEWT_KEY_ESCAPE) {
                dialog.PressEscape();
            } else if (exit.u.key == NEWT_KEY_ENTER) {
                newtComponent current = newtFormGetCurrent(form);
                bool pressed = false;
                for (const auto& [component, id] : buttons) {
                    if (component == current) {
                        dialog.Click(id);
                        pressed = true;
                    }
                }
                if (!pressed)
                    dialog.PressEnter();
            }
        } else {
            // Any other exit reason, such as an error, ends the loop.
            break;  // the terminal went away
        }
    }
    // The form is destroyed, its window popped and newt finished in that order, which gives the
    // terminal back.
    newtFormDestroy(form);
    newtPopWindow();
    newtFinished();
    if (!dialog.Ended())
        dialog.CloseCommand();
    return true;
}

int TerminalPresenter::ShowMessage(HWND, std::string_view text, std::string_view caption, UINT) {
    std::printf("%.*s\n%.*s\n", static_cast<int>(caption.size()), caption.data(),
                static_cast<int>(text.size()), text.data());
    std::printf("[press Enter]");
    std::fflush(stdout);
    // The rest of the line is read and discarded, up to the newline or end of input.
    for (int c = std::getchar(); c != '\n' && c != EOF; c = std::getchar()) {
    }
    std::printf("\n");
    // The window, the flags and the answer are ignored, and 1 is always returned.
    return 1;
}

}  // namespace zarnok
