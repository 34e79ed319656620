#include "app/ui/user_prompts.h"

#include "app/res/string_table.h"
#include "app/ui/file_chooser.h"
#include "platform/kernel/user_folders.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace quillet::ui {
namespace {

PromptHandlers& Handlers() {
    static PromptHandlers handlers;
    return handlers;
}

QString Title() {
    return QString::fromUtf16(res::kApplicationName);
}

} // namespace

void SetPromptHandlers(PromptHandlers handlers) {
    Handlers() = std::move(handlers);
}

void ShowMessage(QWidget* parent, const QString& text) {
    if (Handlers().message) {
        Handlers().message(text);
        return;
    }
    QMessageBox::information(parent, Title(), text, QMessageBox::Ok);
}

void ShowTitledMessage(QWidget* parent, const QString& title, const QString& text) {
    if (Handlers().titledMessage) {
        Handlers().titledMessage(title, text);
        return;
    }
    if (Handlers().message) {
        Handlers().message(text);
        return;
    }
    QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

bool AskYesNo(QWidget* parent, const QString& text) {
    if (Handlers().question) {
        return Handlers().question(text);
    }
    return QMessageBox::question(parent, Title(), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

QString DefaultCaptureFilePath() {
    const auto folder = DocumentsFolder();
    const QString base = folder ? QString::fromStdString(folder->string()) : QDir::homePath();
    return QDir(base).filePath(QStringLiteral("Packets.cap"));
}

QString WithCaptureExtension(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty()) {
        return path;
    }
    return path.endsWith(QLatin1Char('.')) ? path + QStringLiteral("cap")
                                           : path + QStringLiteral(".cap");
}

QString ChooseCaptureFile(QWidget* parent, const QString& title) {
    const QString start = DefaultCaptureFilePath();
    if (Handlers().saveFile) {
        return WithCaptureExtension(Handlers().saveFile(title, start));
    }
    QFileDialog chooser(parent, title, start, QStringLiteral("Ethereal Format (*.cap)"));
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    chooser.setFileMode(QFileDialog::AnyFile);
    chooser.setDefaultSuffix(QStringLiteral("cap"));
    chooser.setOption(QFileDialog::ReadOnly, false);
    PrepareChooser(chooser);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) {
        return {};
    }
    return WithCaptureExtension(chooser.selectedFiles().first());
}

QString ChooseCaptureFileToOpen(QWidget* parent, const QString& title) {
    const QString start = QFileInfo(DefaultCaptureFilePath()).absolutePath();
    if (Handlers().openFile) {
        return Handlers().openFile(title, start);
    }
    QFileDialog chooser(parent, title, start);
    chooser.setNameFilters(
        {QStringLiteral("Capture files (*.cap *.pcap *.pcapng)"), QStringLiteral("All files (*)")});
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    chooser.setFileMode(QFileDialog::ExistingFile);
    PrepareChooser(chooser);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) {
        return {};
    }
    return chooser.selectedFiles().first();
}

QString ChooseTextFile(QWidget* parent, const QString& title, const QString& name) {
    const QString start = QFileInfo(DefaultCaptureFilePath()).dir().filePath(name);
    if (Handlers().saveFile) {
        return Handlers().saveFile(title, start);
    }
    QFileDialog chooser(parent, title, start, QStringLiteral("Text files (*.txt);;All files (*)"));
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    chooser.setFileMode(QFileDialog::AnyFile);
    chooser.setDefaultSuffix(QStringLiteral("txt"));
    PrepareChooser(chooser);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) {
        return {};
    }
    return chooser.selectedFiles().first();
}

} // namespace quillet::ui
