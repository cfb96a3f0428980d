/*
 * Drives the import options dialog through ShowModalDialog with a test presenter whose script
 * plays the user's part. The tests check the dialog template kept in the module's resources, the
 * result each way of ending gives, how ImportOptionsProc answers each kind of message, and how it
 * keeps the module-wide gIncludeLods in step with the check box. Tests that may turn the option on
 * reset it at the end, since later tests read it.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "import/mesh_import_command.h"
#include "resources/resource_ids.h"
#include "tests/plugin/plugin_test_support.h"
#include "tests/plugin/test_presenter.h"

namespace {

// The presenter is installed only for this call, and the active window is passed as the dialog's
// owner.
INT_PTR RunDialog(TestPresenter& presenter) {
    PresenterScope scope(presenter);
    return zarnok::platform::ShowModalDialog(
        EnterModule(), IDD_IMPORT_OPTIONS, zarnok::platform::ActiveWindow(), ImportOptionsProc, 0);
}

// The template is compared field by field with its designed values, so any change to the dialog
// resource must be matched here.
TEST(OptionsDialog, TemplateAsDesigned) {
    const zarnok::platform::ModuleResources* resources =
        zarnok::platform::FindModuleResources(EnterModule());
    ASSERT_NE(resources, nullptr);
    ASSERT_EQ(resources->dialogs.size(), 1u);
    const zarnok::platform::DialogTemplate& t = resources->dialogs[0];
    EXPECT_EQ(t.id, 101);
    EXPECT_EQ(t.style, 0x90C800C0u);
    EXPECT_EQ(t.exStyle, 0x80u);
    EXPECT_EQ(std::string_view(t.caption), "Zarnok Models Importer");
    EXPECT_EQ(std::string_view(t.fontName), "MS Sans Serif");
    EXPECT_EQ(t.fontPointSize, 8);
    EXPECT_EQ(t.width, 131);
    EXPECT_EQ(t.height, 156);
    struct Expected {
        int id;
        std::string_view windowClass, text;
        short x, y, width, height;
        DWORD typeBits;
        bool tabStop;
    };
    // Controls are compared by position, so the order of these rows must match the template's;
    // typeBits is compared against the low four bits of each control's style.
    const Expected expected[] = {
        {-1, "STATIC",
         "Warning! You may not use this plugin for stealing models, especially for commercial use.",
         7, 7, 117, 30, 0x1, false},
        {-1, "BUTTON", "Import settings", 7, 49, 117, 78, 0x7, false},
        {1001, "BUTTON", "Include lods", 8, 70, 116, 10, 0x3, true},
        {1002, "BUTTON", "Lets GO !", 7, 135, 117, 14, 0x0, true},
    };
    ASSERT_EQ(t.controls.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const zarnok::platform::DialogControl& c = t.controls[i];
        const Expected& e = expected[i];
        EXPECT_EQ(c.id, e.id) << i;
        EXPECT_EQ(c.windowClass, e.windowClass) << i;
        EXPECT_EQ(c.text, e.text) << i;
        EXPECT_EQ(c.x, e.x);
        EXPECT_EQ(c.y, e.y);
        EXPECT_EQ(c.width, e.width);
        EXPECT_EQ(c.height, e.height);
        EXPECT_EQ(c.style & 0xF, e.typeBits) << i;
        EXPECT_EQ((c.style & 0x00010000u) != 0, e.tabStop) << i;  // tab stop
        EXPECT_EQ(c.style & 0x50000000u, 0x50000000u) << i;       // visible child
        if (e.windowClass == "BUTTON") {
            EXPECT_NE(c.style & 0xF, 0x1u) << i;
        }  // no default button
    }
    EXPECT_NE(t.controls[0].style & 0x00020000u, 0u);  // the text starts a group
}

// The go button ends the dialog with 1 and a close command ends it with 0; the presenter also
// records that the dialog was centred when shown.
TEST(OptionsDialog, LetsGoEndsWithOneAndCloseWithZero) {
    TestPresenter presenter;
    presenter.script = [](zarnok::platform::DialogWindow& d) { d.Click(IDC_LETS_GO); };
    EXPECT_EQ(RunDialog(presenter), 1);
    EXPECT_TRUE(presenter.lastDialogCentred);

    presenter.script = [](zarnok::platform::DialogWindow& d) { d.CloseCommand(); };
    EXPECT_EQ(RunDialog(presenter), 0);
}

// The dialog must still be open after Escape and Enter, so only the go button closes it, with 1.
TEST(OptionsDialog, EscapeAndEnterLeaveTheDialogOpen) {
    TestPresenter presenter;
    bool stillOpen = false;
    presenter.script = [&](zarnok::platform::DialogWindow& d) {
        d.PressEscape();
        d.PressEnter();
        stillOpen = !d.Ended();
        d.Click(IDC_LETS_GO);
    };
    EXPECT_EQ(RunDialog(presenter), 1);
    EXPECT_TRUE(stillOpen);
}

// Each click toggles the box, and the procedure copies the new state to gIncludeLods straight
// away. Setting the state without a click and then sending a command with notification code 5
// shows that the procedure re-reads the box on any command from it, not only on clicks.
TEST(OptionsDialog, CheckBoxSetsTheModuleOptionFromItsState) {
    gIncludeLods = false;
    TestPresenter presenter;
    presenter.script = [](zarnok::platform::DialogWindow& d) {
        d.Click(IDC_INCLUDE_LODS);
        EXPECT_TRUE(gIncludeLods);
        d.Click(IDC_INCLUDE_LODS);
        EXPECT_FALSE(gIncludeLods);
        // Any notification re-reads the box.
        d.SetCheckState(IDC_INCLUDE_LODS, zarnok::platform::kChecked);
        d.Send(zarnok::platform::kMsgCommand, zarnok::platform::MakeCommand(IDC_INCLUDE_LODS, 5),
               0);
        EXPECT_TRUE(gIncludeLods);
        d.Click(IDC_LETS_GO);
    };
    EXPECT_EQ(RunDialog(presenter), 1);
    EXPECT_TRUE(gIncludeLods);
    gIncludeLods = false;
}

TEST(OptionsDialog, ProcedureAnswers) {
    TestPresenter presenter;
    presenter.script = [](zarnok::platform::DialogWindow& d) {
        // Initialisation returns TRUE; an unrelated message, a command from the box and a command
        // from an unknown id return FALSE; only the go command returns TRUE, and it also ends the
        // dialog with 1.
        EXPECT_EQ(d.Send(zarnok::platform::kMsgInitDialog, 0, 0), TRUE);
        EXPECT_EQ(d.Send(0x0200, 0, 0), FALSE);  // any other message
        EXPECT_EQ(d.Send(zarnok::platform::kMsgCommand,
                         zarnok::platform::MakeCommand(IDC_INCLUDE_LODS, 0), 0),
                  FALSE);
        EXPECT_EQ(d.Send(zarnok::platform::kMsgCommand, zarnok::platform::MakeCommand(4242, 0), 0),
                  FALSE);
        EXPECT_EQ(
            d.Send(zarnok::platform::kMsgCommand, zarnok::platform::MakeCommand(IDC_LETS_GO, 0), 0),
            TRUE);
    };
    EXPECT_EQ(RunDialog(presenter), 1);
    // Reset in case the command from the box above changed the option.
    gIncludeLods = false;
}

// ShowModalDialog returns -1 in three cases: no presenter installed, a template id the module does
// not have, and a presenter that declines to show the dialog.
TEST(OptionsDialog, NoPresenterOrNoTemplateMeansMinusOne) {
    EXPECT_EQ(zarnok::platform::ShowModalDialog(EnterModule(), IDD_IMPORT_OPTIONS, nullptr,
                                                ImportOptionsProc, 0),
              -1);
    TestPresenter presenter;
    PresenterScope scope(presenter);
    EXPECT_EQ(zarnok::platform::ShowModalDialog(EnterModule(), 999, nullptr, ImportOptionsProc, 0),
              -1);
    presenter.canShow = false;
    EXPECT_EQ(zarnok::platform::ShowModalDialog(EnterModule(), IDD_IMPORT_OPTIONS, nullptr,
                                                ImportOptionsProc, 0),
              -1);
}

}  // namespace
