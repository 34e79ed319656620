#include "app/ui/dialogs/filter_dialog_widget.h"

#include "app/filter/simple_filter.h"
#include "app/res/images.h"
#include "app/res/resource_ids.h"
#include "app/ui/dialogs/dialog_style.h"
#include "app/ui/dialogs/filter_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QValidator>

namespace quillet::dialogs {
namespace {

// The template's size in dialog units.
constexpr int kTemplateWidth = 137;
constexpr int kTemplateHeight = 134;
// The "Advanced" check box's row below the template's buttons.
constexpr int kAdvancedRowTop = 132;
constexpr int kAdvancedRowHeight = 10;
constexpr int kDialogHeight = kAdvancedRowTop + kAdvancedRowHeight + 4;
static_assert(kDialogHeight > kTemplateHeight);
// Drop-down lists are as tall as the value boxes beside them.
constexpr int kBoxHeight = 14;

QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string ToU16(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
}

// The protocol boxes turn typed letters into capitals.
class UpperCaseValidator final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

QStringList FieldEntries() {
    QStringList entries;
    for (std::u16string_view entry : filter::kFieldListEntries)
        entries << ToQString(entry);
    return entries;
}

} // namespace

FilterDialogWidget::FilterDialogWidget(CFilterDialog& logic, QWidget* parent)
    : QDialog(parent), logic_(logic) {
    setObjectName(QStringLiteral("CFilterDialog"));
    setWindowTitle(QStringLiteral("Select Filter"));
    ApplyDialogColours(*this);

    auto* icon = new QLabel(this);
    icon->setPixmap(res::ResourceImage(res::kIconFilterDialog, 32));
    icon->setScaledContents(true);
    controls_.insert(kFilterIcon, icon);
    Place(icon, 5, 4, 21, 20);

    auto* title = new QLabel(QStringLiteral("* FILTER SETTINGS *"), this);
    controls_.insert(kFilterTitle, title);
    // The bold title runs to the dialog's right margin: in the template's 77 units the
    // bold capitals of a desktop font do not fit.
    Place(title, 29, 10, 103, 8);

    const QStringList fields = FieldEntries();
    const QStringList isEntries{QStringLiteral("IS"), QStringLiteral("IS NOT")};
    AddList(kFilterField1, fields, 5, 30, 120);
    AddList(kFilterIs1, isEntries, 5, 47, 44);
    AddProtocolBox(kFilterProtocol1, 55, 47, 70)->hide();
    AddValueBox(kFilterValue1, 55, 47, 70, 14);
    AddList(kFilterJoin,
            {QStringLiteral("No Condition"), QStringLiteral("AND"), QStringLiteral("OR")}, 43, 63,
            72);
    AddList(kFilterField2, fields, 5, 78, 119);
    AddList(kFilterIs2, isEntries, 5, 94, 44);
    AddProtocolBox(kFilterProtocol2, 55, 94, 69)->hide();
    AddValueBox(kFilterValue2, 57, 94, 67, 14);

    auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
    ok->setDefault(true);
    controls_.insert(kFilterOk, ok);
    Place(ok, 23, 115, 44, 14);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    controls_.insert(kFilterCancel, cancel);
    Place(cancel, 73, 115, 44, 14);

    // The mode selector is never shown; it only carries the mode through data exchange.
    QComboBox* mode =
        AddList(kFilterMode, {QStringLiteral("Simple"), QStringLiteral("Advanced")}, 112, 117, 16);
    mode->hide();

    // The expression box takes the place of the two rows, which Advanced mode hides.
    auto* expression = new QPlainTextEdit(this);
    expression->setObjectName(QStringLiteral("Expression"));
    expression->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    expression->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    expression->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    expression->setTabChangesFocus(true);
    controls_.insert(kFilterExpression, expression);
    Place(expression, 5, 30, 120, 78);
    expression->hide();

    // The visible way into the expression mode (and back), which the mode selector above
    // only carries.
    auto* advanced = new QCheckBox(QStringLiteral("&Advanced"), this);
    advanced->setObjectName(QStringLiteral("AdvancedMode"));
    controls_.insert(kFilterAdvancedToggle, advanced);
    Place(advanced, 5, kAdvancedRowTop, 80, kAdvancedRowHeight);
    connect(advanced, &QCheckBox::clicked, this, [this](bool checked) {
        logic_.OnModeToggled(checked);
        SyncAdvancedToggle();
    });

    const QRect size =
        DialogUnitsToPixels(BoldVariant(font()), 0, 0, kTemplateWidth, kDialogHeight);
    setFixedSize(size.width(), size.height());

    connect(static_cast<QComboBox*>(Control(kFilterField1)), &QComboBox::activated, this,
            [this] { logic_.OnField1Changed(); });
    connect(static_cast<QComboBox*>(Control(kFilterField2)), &QComboBox::activated, this,
            [this] { logic_.OnField2Changed(); });
    connect(static_cast<QComboBox*>(Control(kFilterJoin)), &QComboBox::activated, this,
            [this] { logic_.OnJoinChanged(); });
    connect(ok, &QPushButton::clicked, this, [this] { logic_.OnOk(); });
    connect(cancel, &QPushButton::clicked, this, [this] { logic_.OnCancel(); });
}

// Dialog units follow the bold font, which most controls use.
void FilterDialogWidget::Place(QWidget* widget, int x, int y, int w, int h) {
    widget->setGeometry(DialogUnitsToPixels(BoldVariant(font()), x, y, w, h));
}

QComboBox* FilterDialogWidget::AddList(int id, const QStringList& entries, int x, int y, int w) {
    auto* list = new QComboBox(this);
    list->addItems(entries);
    list->setCurrentIndex(-1);
    controls_.insert(id, list);
    Place(list, x, y, w, kBoxHeight);
    return list;
}

QComboBox* FilterDialogWidget::AddProtocolBox(int id, int x, int y, int w) {
    auto* box = new QComboBox(this);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    for (std::u16string_view entry : kProtocolBoxEntries)
        box->addItem(ToQString(entry));
    box->setValidator(new UpperCaseValidator(box));
    box->setCurrentIndex(-1);
    controls_.insert(id, box);
    Place(box, x, y, w, kBoxHeight);
    return box;
}

QLineEdit* FilterDialogWidget::AddValueBox(int id, int x, int y, int w, int h) {
    auto* edit = new QLineEdit(this);
    controls_.insert(id, edit);
    Place(edit, x, y, w, h);
    return edit;
}

void FilterDialogWidget::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!initialised_) {
        initialised_ = true;
        logic_.Initialise(*this);
        SyncAdvancedToggle();
    }
}

void FilterDialogWidget::SyncAdvancedToggle() {
    if (auto* advanced = qobject_cast<QCheckBox*>(Control(kFilterAdvancedToggle)))
        advanced->setChecked(logic_.Mode() == ModeAdvanced);
}

// A control may be given the focus while it is still hidden (Advanced mode focuses the
// expression box before showing it); it takes the focus when it is shown.
void FilterDialogWidget::ShowControl(int id, bool show) {
    QWidget* w = Control(id);
    if (w == nullptr)
        return;
    w->setVisible(show);
    if (show && id == focusedId_)
        w->setFocus(Qt::OtherFocusReason);
}

void FilterDialogWidget::FocusControl(int id) {
    focusedId_ = id;
    if (QWidget* w = Control(id))
        w->setFocus(Qt::OtherFocusReason);
}

std::u16string FilterDialogWidget::ControlText(int id) {
    QWidget* w = Control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return ToU16(edit->text());
    if (auto* box = qobject_cast<QComboBox*>(w))
        return ToU16(box->currentText());
    if (auto* text = qobject_cast<QPlainTextEdit*>(w))
        return ToU16(text->toPlainText());
    return {};
}

void FilterDialogWidget::SetControlText(int id, std::u16string_view text) {
    QWidget* w = Control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(ToQString(text));
    } else if (auto* box = qobject_cast<QComboBox*>(w)) {
        box->setCurrentIndex(-1);
        if (box->isEditable())
            box->setEditText(ToQString(text));
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        plain->setPlainText(ToQString(text));
    }
}

std::int32_t FilterDialogWidget::Selection(int id) {
    auto* box = qobject_cast<QComboBox*>(Control(id));
    return box != nullptr ? box->currentIndex() : -1;
}

void FilterDialogWidget::SetSelection(int id, std::int32_t index) {
    if (auto* box = qobject_cast<QComboBox*>(Control(id)))
        box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

void FilterDialogWidget::SelectRange(int id, std::int32_t start, std::int32_t end) {
    QWidget* w = Control(id);
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        QTextCursor cursor = plain->textCursor();
        const int length = static_cast<int>(plain->toPlainText().size());
        cursor.setPosition(qBound(0, start, length));
        cursor.setPosition(qBound(0, end, length), QTextCursor::KeepAnchor);
        plain->setTextCursor(cursor);
        plain->ensureCursorVisible();
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setSelection(start, end - start);
    }
}

void FilterDialogWidget::SelectAllText(int id) {
    QWidget* w = Control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->selectAll();
    } else if (auto* box = qobject_cast<QComboBox*>(w); box != nullptr && box->lineEdit()) {
        box->lineEdit()->selectAll();
    }
}

void FilterDialogWidget::SetBoldFont(std::span<const int> ids) {
    const QFont bold = BoldVariant(font());
    for (int id : ids) {
        if (QWidget* w = Control(id))
            w->setFont(bold);
    }
}

void FilterDialogWidget::ShowMessage(std::u16string_view text) {
    ShowDialogMessage(this, text);
}

void FilterDialogWidget::EndDialog(bool ok) {
    if (ok)
        QDialog::accept();
    else
        QDialog::done(QDialog::Rejected);
}

void FilterDialogWidget::reject() {
    logic_.OnCancel();
}

} // namespace quillet::dialogs
