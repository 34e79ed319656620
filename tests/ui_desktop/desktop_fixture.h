#pragma once

// The view test's frame and view over the scripted capture library, with the program's
// real message boxes, questions and file choosers (no answers stand in for them): a
// ModalScript answers them.

#include "modal_script.h"
#include "tests/ui/view_fixture.h"

#include <QString>

namespace quillet::ui::testing {

class DesktopViewTest : public ViewTest {
protected:
    void SetUp() override;

    // A folder this user can read but not write (0500).
    QString LockedFolder();
    // Runs `commandId` with `script` answering the windows it opens.
    void RunScripted(int commandId, ModalScript& script);
};

// The bundled sample capture (323 packets).
QString SampleCapture();

} // namespace quillet::ui::testing
