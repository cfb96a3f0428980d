#include "app/plugin_client/posix/terminal_presenter.h"
#include "app/plugin_client/interactive_presenter.h"

#include <unistd.h>

#include <newt.h>
#include <slang.h>

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "app/system/console_output.h"
#include "app/system/interrupt.h"

namespace zarnok::plugin_client {
namespace {

constexpr int kSignalCheckMilliseconds = 100;

// Dialog units are a quarter of a character wide and an eighth of one high.
int Columns(int units) {
    return (units + 3) / 4;
}
int Rows(int units) {
    return (units + 7) / 8;
}

struct CheckBoxLink {
    platform::DialogWindow* dialog;
    int id;
    newtComponent component;
};

void OnCheckBoxChanged(newtComponent, void* data) {
    auto* link = static_cast<CheckBoxLink*>(data);
    const bool checked = newtCheckboxGetValue(link->component) == '*';
    link->dialog->SetCheckState(link->id, checked ? platform::kChecked : platform::kUnchecked);
    link->dialog->Send(platform::kMsgCommand,
                       platform::MakeCommand(link->id, platform::kButtonClicked), 0);
}

// The button Enter presses when the focus is elsewhere: the default push button, or else the
// only push button; none when there are several and none is the default.
const platform::DialogControl* AcceptButton(std::span<const platform::DialogControl> controls) {
    const platform::DialogControl* only = nullptr;
    std::size_t buttons = 0;
    for (const platform::DialogControl& control : controls) {
        if (platform::IsButtonOfKind(control, platform::kDefaultPushButton))
            return &control;
        if (platform::IsPushButton(control)) {
            only = &control;
            ++buttons;
        }
    }
    return buttons == 1 ? only : nullptr;
}

// newt ends the whole process when the terminal cannot be driven (TERM unset, unknown, or one
// without cursor addressing such as "dumb"); this is the terminal check it makes, made first.
bool TerminalCanShowDialogs() {
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0')
        return false;
    std::string name(term);  // slang's declaration takes a non-const string
    return SLtt_initialize(name.data()) == 0;
}

// The terminal taken over by newt, and given back however the dialog ends.
class NewtSession {
public:
    NewtSession() : started_(newtInit() == 0) {}
    ~NewtSession() {
        if (started_)
            newtFinished();
    }
    NewtSession(const NewtSession&) = delete;
    NewtSession& operator=(const NewtSession&) = delete;
    bool Started() const { return started_; }

private:
    bool started_;
};

// A form in a centred window.
class NewtForm {
public:
    NewtForm(int columns, int rows, const char* caption) {
        newtCenteredWindow(columns, rows, caption);
        form_ = newtForm(nullptr, nullptr, 0);
    }
    ~NewtForm() {
        newtFormDestroy(form_);
        newtPopWindow();
    }
    NewtForm(const NewtForm&) = delete;
    NewtForm& operator=(const NewtForm&) = delete;
    newtComponent Get() const { return form_; }

private:
    newtComponent form_;
};

}  // namespace

bool TerminalPresenter::Run(platform::DialogWindow& dialog) {
    const platform::DialogTemplate& t = dialog.Template();
    if (!TerminalCanShowDialogs()) {
        const char* term = std::getenv("TERM");
        system::PrintProblem(
            "the terminal (TERM=" + system::PathForTerminal(term != nullptr ? term : "") +
            ") cannot show the options dialog; importing without asking");
        return false;
    }
    // Declared first so that it ends last: a SIGINT or SIGTERM during the dialog ends the
    // program only once newt has given the terminal back.
    system::HeldInterrupts interrupts;
    NewtSession session;
    if (!session.Started())
        return false;
    newtCls();
    newtPushHelpLine("Enter: accept  Tab: next  Space: tick / press  F10: close window");
    NewtForm window(Columns(t.width), Rows(t.height), t.caption);
    const newtComponent form = window.Get();
    std::vector<CheckBoxLink> links;
    links.reserve(t.controls.size());
    std::vector<std::pair<newtComponent, int>> buttons;
    std::vector<std::string> texts;  // newt keeps pointers to some of them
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
            texts.back() =
                "-- " + texts.back() + " " +
                std::string(std::max(0, width - static_cast<int>(texts.back().size()) - 5), '-');
            component = newtLabel(col, row, texts.back().c_str());
        } else {
            component = newtTextboxReflowed(col, row, texts.back().data(), width, 0, 0, 0);
        }
        newtFormAddComponent(form, component);
    }
    for (CheckBoxLink& link : links)
        newtComponentAddCallback(link.component, OnCheckBoxChanged, &link);
    const platform::DialogControl* acceptButton = AcceptButton(t.controls);
    newtFormAddHotKey(form, NEWT_KEY_ENTER);
    newtFormAddHotKey(form, NEWT_KEY_ESCAPE);
    newtFormAddHotKey(form, NEWT_KEY_F10);
    // The form returns to this loop this often, so that a held signal is noticed.
    newtFormSetTimer(form, kSignalCheckMilliseconds);

    while (!dialog.Ended() && !interrupts.Arrived()) {
        newtExitStruct exit{};
        newtFormRun(form, &exit);
        if (exit.reason == newtExitStruct::NEWT_EXIT_COMPONENT) {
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
                // Elsewhere Enter accepts the dialog as it stands, through its default button
                // (or its only one), as a terminal user expects of a form.
                if (!pressed && acceptButton != nullptr)
                    dialog.Click(acceptButton->id);
                else if (!pressed)
                    dialog.PressEnter();
            }
        } else if (exit.reason != newtExitStruct::NEWT_EXIT_TIMER) {
            break;  // the terminal went away
        }
    }
    if (!dialog.Ended() && !interrupts.Arrived())
        dialog.CloseCommand();
    return true;
}

// The message stays on the terminal once printed: it needs no key to be read.
int TerminalPresenter::ShowMessage(HWND, std::string_view text, std::string_view caption, UINT) {
    std::printf("%.*s\n%.*s\n", static_cast<int>(caption.size()), caption.data(),
                static_cast<int>(text.size()), text.data());
    std::fflush(stdout);
    return 1;
}

}  // namespace zarnok::plugin_client

namespace zarnok::plugin_client {

bool CanShowDialogs() {
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

std::unique_ptr<platform::DialogPresenter> MakeInteractivePresenter() {
    return std::make_unique<TerminalPresenter>();
}

}  // namespace zarnok::plugin_client
