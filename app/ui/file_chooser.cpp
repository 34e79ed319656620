#include "app/ui/file_chooser.h"

#include <QAbstractButton>
#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLayout>
#include <QScreen>
#include <QStyle>

namespace quillet::ui {
namespace {

// Icons and type names from the file's kind (folder, link, file) only. The
// default provider asks the MIME database, which reads a file's first bytes
// whenever its name says nothing: a read of /proc/kmsg then waits for kernel
// messages for good.
class PlainFileIconProvider final : public QAbstractFileIconProvider {
public:
    QIcon icon(IconType type) const override {
        QStyle* style = QApplication::style();
        switch (type) {
        case Computer:
            return style->standardIcon(QStyle::SP_ComputerIcon);
        case Desktop:
            return style->standardIcon(QStyle::SP_DesktopIcon);
        case Trashcan:
            return style->standardIcon(QStyle::SP_TrashIcon);
        case Network:
            return style->standardIcon(QStyle::SP_DriveNetIcon);
        case Drive:
            return style->standardIcon(QStyle::SP_DriveHDIcon);
        case Folder:
            return style->standardIcon(QStyle::SP_DirIcon);
        case File:
            break;
        }
        return style->standardIcon(QStyle::SP_FileIcon);
    }

    QIcon icon(const QFileInfo& info) const override {
        if (info.isRoot())
            return icon(Drive);
        if (info.isDir())
            return icon(Folder);
        return QApplication::style()->standardIcon(info.isSymLink() ? QStyle::SP_FileLinkIcon
                                                                    : QStyle::SP_FileIcon);
    }

    QString type(const QFileInfo& info) const override {
        if (info.isRoot())
            return QStringLiteral("Drive");
        if (info.isDir())
            return QStringLiteral("Folder");
        if (info.isSymLink())
            return QStringLiteral("Link");
        return QStringLiteral("File");
    }
};

QAbstractFileIconProvider* SharedIconProvider() {
    static PlainFileIconProvider provider;
    return &provider;
}

} // namespace

void PrepareChooser(QFileDialog& chooser) {
    chooser.setIconProvider(SharedIconProvider());
    chooser.setOption(QFileDialog::DontUseCustomDirectoryIcons, true);

    const QWidget* anchor = chooser.parentWidget() != nullptr ? chooser.parentWidget() : &chooser;
    const QScreen* screen = anchor->screen();
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen != nullptr)
        FitChooser(chooser, screen->availableGeometry());
}

void FitChooser(QFileDialog& chooser, const QRect& area) {
    chooser.ensurePolished();
    const QSize natural = chooser.sizeHint();
    if (natural.width() <= area.width() && natural.height() <= area.height())
        return;
    // A handheld's screen: the names are what matters, everything else goes.
    chooser.setViewMode(QFileDialog::List);
    for (const char* name :
         {"sidebar", "lookInLabel", "backButton", "forwardButton", "newFolderButton",
          "listModeButton", "detailModeButton", "fileTypeLabel"}) {
        if (QWidget* part = chooser.findChild<QWidget*>(QString::fromLatin1(name)))
            part->hide();
    }
    for (QComboBox* box : chooser.findChildren<QComboBox*>()) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(4);
        box->setMinimumWidth(1); // a minimum of its own, instead of its longest entry's
    }
    if (QWidget* name = chooser.findChild<QWidget*>(QStringLiteral("fileNameEdit")))
        name->setMinimumWidth(0);
    if (auto* buttons = chooser.findChild<QDialogButtonBox*>()) {
        for (QAbstractButton* button : buttons->buttons())
            button->setIcon(QIcon());
    }
    if (QLayout* layout = chooser.layout()) {
        layout->setContentsMargins(2, 2, 2, 2);
        layout->setSpacing(2);
    }
    chooser.setMinimumSize(0, 0);
    chooser.setMaximumSize(area.size());
    chooser.setGeometry(area);
}

} // namespace quillet::ui
