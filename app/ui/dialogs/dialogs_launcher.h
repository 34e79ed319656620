#pragma once

// The launcher that opens the four dialogs of this library for the packet list view
// (registered with quillet::ui::SetDialogLauncher(quillet::ui::MakeDialogsLauncher())).

#include "app/ui/dialog_launcher.h"
#include "app/ui/dialogs/details_view.h"

namespace quillet::dialogs {

class DialogsLauncher final : public ui::DialogLauncher {
public:
    bool RunFilterDialog(QWidget* parent, CaptureSession& session,
                         const ui::DialogEnvironment& environment) override;
    void RunStatisticsDialog(QWidget* parent, const PacketCounts& counters,
                             ui::StatisticsFeed& feed) override;
    ui::AdapterChoice RunAdapterDialog(QWidget* parent,
                                       const ui::DialogEnvironment& environment) override;
    bool RunBufferSizeDialog(QWidget* parent, const ui::DialogEnvironment& environment,
                             ui::BufferSizeTexts& texts) override;

    // The statistics dialog lives as long as the launcher (the view's whole life); its
    // window exists only while it runs.
    [[nodiscard]] const CDetailsView& Statistics() const { return statistics_; }

private:
    CDetailsView statistics_;
};

} // namespace quillet::dialogs
