#pragma once

// A main frame and packet list view over the scripted capture library, with the
// settings in a fresh temporary folder and every prompt answered by the test.

#include "app/settings/settings_store.h"
#include "app/ui/main_frame.h"
#include "app/ui/quillet_view.h"
#include "tests/support/fake_capture_library.h"
#include "udp_frame.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace quillet::ui::testing {

using quillet::testing::FakeCaptureLibrary;

// Points XDG_CONFIG_HOME, XDG_STATE_HOME, XDG_RUNTIME_DIR, XDG_DOCUMENTS_DIR and HOME
// into a fresh folder.
class IsolatedFolders {
public:
    IsolatedFolders();
    QString Path(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

// Keeps polling the event loop until `done` holds or `timeoutMs` passes.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the frame and the view and runs the first update. With `adapter` the view
    // starts on the test adapter as from the command line.
    void StartView(bool adapter = true,
                   std::u16string adapterName = FakeCaptureLibrary::kAdapterName);
    // Queues `count` UDP frames with source ports 1000, 1001, ...
    void Feed(int count, int firstPort = 1000);
    // Waits until the session has numbered `count` packets, then mirrors the lists.
    void WaitForPackets(std::uint32_t count);
    void Run(int commandId);

    // Column 0 of every row of the packet list.
    QStringList PacketNumbers() const;
    QStringList DetailLines() const;
    std::int32_t Option(std::string_view key);
    void SetOption(std::string_view key, std::int32_t value);

    std::unique_ptr<IsolatedFolders> folders_;
    std::unique_ptr<SettingsStore> settings_;
    std::filesystem::path settingsPath_;
    std::shared_ptr<FakeCaptureLibrary> library_ = std::make_shared<FakeCaptureLibrary>();
    std::unique_ptr<CMainFrame> frame_;
    CQuilletView* view_ = nullptr;
    QStringList messages_;
    QStringList questions_;
    bool answerYes_ = false;
    QString savePath_;
    // What the open chooser answers (empty: cancelled).
    QString openPath_;
    // Each chooser shown: its title, a blank and its starting path.
    QStringList choosers_;
};

} // namespace quillet::ui::testing
