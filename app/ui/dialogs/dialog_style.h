#pragma once

// What the four dialogs share in their looks: the white background with black text,
// the light blue push buttons, the bold variant of the dialog font, dialog units, and
// the message box with the application's name as its title.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <functional>
#include <string_view>

class QDialog;
class QPushButton;
class QWidget;

namespace quillet::dialogs {

// The push buttons' background: red 192, green 192, blue 255.
inline const QColor kButtonColour{192, 192, 255};

// White background and black text for the dialog and its non-edit controls; the push
// buttons in kButtonColour. Edit boxes keep the platform's colours.
void ApplyDialogColours(QDialog& dialog);

// The dialog's font with weight 700.
[[nodiscard]] QFont BoldVariant(const QFont& font);

// Converts a rectangle in dialog units of `font` (a quarter of the average character
// width, an eighth of the character height) to pixels.
[[nodiscard]] QRect DialogUnitsToPixels(const QFont& font, int x, int y, int width, int height);

// The least width of a message box titled `title` whose whole title shows in the window
// manager's title bar.
[[nodiscard]] int MessageBoxTitleWidth(const QString& title, const QFont& font);

// Shows `text` in a message box at least MessageBoxTitleWidth wide with an OK button and " Quillet"
// as its title. Tests replace the way messages are shown with SetMessageSink (an empty function
// restores the message box).
void ShowDialogMessage(QWidget* parent, std::u16string_view text);
void SetMessageSink(std::function<void(const QString&)> sink);

} // namespace quillet::dialogs
