#pragma once

// The application's message boxes and file choosers, behind replaceable functions so
// that tests can answer them without a person in front of the screen. Every function
// runs on the interface thread.

#include <QString>
#include <functional>

class QWidget;

namespace quillet::ui {

// A message box with an OK button, the application's name as title and `text`.
void ShowMessage(QWidget* parent, const QString& text);
// The same with a title of its own (the decoders' reports carry theirs).
void ShowTitledMessage(QWidget* parent, const QString& title, const QString& text);
// A question with Yes and No buttons and a question icon; true for Yes.
bool AskYesNo(QWidget* parent, const QString& text);
// A save-file chooser for capture files: `title`, the default file name
// "<documents>/Packets.cap", the one filter entry for "*.cap", default extension
// "cap" (WithCaptureExtension), asking before overwriting. Empty when the user cancels.
QString ChooseCaptureFile(QWidget* parent, const QString& title);
// An open-file chooser for capture files (classic and pcapng), starting in the
// documents folder. Empty when the user cancels.
QString ChooseCaptureFileToOpen(QWidget* parent, const QString& title);
// A save-file chooser for a text file (follow stream's Save As): `title`, starting
// at `name` in the documents folder, asking before overwriting. Empty when the
// user cancels. Tests answer it through the save-file handler.
QString ChooseTextFile(QWidget* parent, const QString& title, const QString& name);

struct PromptHandlers {
    std::function<void(const QString& text)> message;
    // Titled messages; when empty they go to `message` (if set) without their title.
    std::function<void(const QString& title, const QString& text)> titledMessage;
    std::function<bool(const QString& text)> question;
    std::function<QString(const QString& title, const QString& defaultPath)> saveFile;
    std::function<QString(const QString& title, const QString& startFolder)> openFile;
};

// Replaces the handlers (an empty function keeps the real dialog for that kind).
void SetPromptHandlers(PromptHandlers handlers);

// The chooser's starting path: the documents folder and "Packets.cap".
QString DefaultCaptureFilePath();

// A chosen name without an extension gets ".cap"; any other extension stays. The
// chooser asks for this itself, but a desktop's own file dialog may not.
QString WithCaptureExtension(const QString& path);

} // namespace quillet::ui
