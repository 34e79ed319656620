#pragma once

// The seam through which the packet list view opens its four dialogs: filter,
// statistics, adapter selection and buffer size. The view holds one DialogLauncher and
// calls it for every opening; the base class opens nothing (tests that drive the view
// without dialogs keep it). The dialogs live in app/ui/dialogs/ as the library
// quillet_dialogs, whose MakeDialogsLauncher() main() registers:
//
//     quillet::ui::SetDialogLauncher(quillet::ui::MakeDialogsLauncher());
//
// Every call runs on the interface thread and is modal: it returns when the dialog has
// closed. A dialog object is made for each opening and destroyed when it closes.

#include "app/decode/packet_statistics.h"

#include <QObject>
#include <QString>
#include <filesystem>
#include <memory>
#include <string>

class QWidget;

namespace quillet {
class CaptureSession;
class SettingsStore;
namespace quillutl {
class CaptureLibrary;
} // namespace quillutl
} // namespace quillet

namespace quillet::ui {

// What the dialogs reach besides the view: the settings store with its file path, and
// the capture library (the adapter dialog lists the adapters through it).
struct DialogEnvironment {
    SettingsStore* settings = nullptr;
    std::filesystem::path settingsPath;
    std::shared_ptr<quillutl::CaptureLibrary> library;
};

// Live counters for an open statistics dialog. The capture thread's updates arrive here
// on the interface thread; a statistics dialog connects to CountersChanged for the time
// of its modal run and rebuilds its tree from each copy.
class StatisticsFeed : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void CountersChanged(const quillet::PacketCounts& counters);
};

// The three texts of the buffer-size dialog: maximum packets in memory, snapshot length
// in bytes and maximum capture file size in kilobytes ("0" for none).
struct BufferSizeTexts {
    QString maxPackets;
    QString snapshotLength;
    QString maxFileKb;
};

// The outcome of the adapter dialog.
struct AdapterChoice {
    bool confirmed = false;
    bool supplied = false;
    std::u16string name;
    std::u16string description;
};

class DialogLauncher {
public:
    virtual ~DialogLauncher() = default;

    // The filter dialog with the view's capture session (it tests and stores filters
    // through it). True when the user confirmed it.
    virtual bool RunFilterDialog(QWidget* parent, CaptureSession& session,
                                 const DialogEnvironment& environment);

    // The statistics tree over `counters`, kept up to date from `feed` while it is open.
    virtual void RunStatisticsDialog(QWidget* parent, const PacketCounts& counters,
                                     StatisticsFeed& feed);

    // The adapter dialog. `confirmed` when the user chose OK; `supplied` when it then
    // gave an adapter, whose name and description are in the result.
    virtual AdapterChoice RunAdapterDialog(QWidget* parent, const DialogEnvironment& environment);

    // The buffer-size dialog over `texts`. True on OK, with the three texts as entered
    // (the dialog has checked and stored them).
    virtual bool RunBufferSizeDialog(QWidget* parent, const DialogEnvironment& environment,
                                     BufferSizeTexts& texts);
};

// The launcher the view uses; a plain DialogLauncher until one is registered.
DialogLauncher& Dialogs();
void SetDialogLauncher(std::unique_ptr<DialogLauncher> launcher);

// Defined by quillet_dialogs (app/ui/dialogs/).
std::unique_ptr<DialogLauncher> MakeDialogsLauncher();

} // namespace quillet::ui
