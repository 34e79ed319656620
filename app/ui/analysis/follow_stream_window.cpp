#include "app/ui/analysis/follow_stream_window.h"

#include "app/ui/analysis/store_walk.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace quillet::ui {
namespace {

// The colours of a side's runs: the client's are the text's own, the
// server's the highlight's, so both read well on a light and a dark palette.
QTextCharFormat SideFormat(const QPalette& palette, analysis::StreamSide side) {
    QTextCharFormat format;
    const bool client = side == analysis::StreamSide::Client;
    format.setForeground(palette.color(client ? QPalette::Text : QPalette::HighlightedText));
    format.setBackground(palette.color(client ? QPalette::Base : QPalette::Highlight));
    return format;
}

void ColourLine(QLabel* line, const QPalette& palette, analysis::StreamSide side) {
    const bool client = side == analysis::StreamSide::Client;
    QPalette colours = line->palette();
    colours.setColor(QPalette::Window,
                     palette.color(client ? QPalette::Base : QPalette::Highlight));
    colours.setColor(QPalette::WindowText,
                     palette.color(client ? QPalette::Text : QPalette::HighlightedText));
    line->setPalette(colours);
    line->setAutoFillBackground(true);
}

} // namespace

FollowStreamWindow::FollowStreamWindow(const PacketStore& store, const analysis::StreamKey& key,
                                       FollowPrompts prompts, QWidget* parent)
    : QDialog(parent), prompts_(std::move(prompts)), follow_(key) {
    setObjectName(QStringLiteral("FollowStreamWindow"));
    setWindowTitle(key.transport == analysis::TransportKind::Tcp
                       ? QStringLiteral("Follow TCP Stream")
                       : QStringLiteral("Follow UDP Stream"));
    auto* layout = new QVBoxLayout(this);
    client_ = new QLabel(this);
    client_->setObjectName(QStringLiteral("FollowClient"));
    server_ = new QLabel(this);
    server_->setObjectName(QStringLiteral("FollowServer"));
    for (QLabel* line : {client_, server_}) {
        line->setTextFormat(Qt::PlainText);
        line->setWordWrap(true);
        line->setContentsMargins(3, 1, 3, 1);
        layout->addWidget(line);
    }
    ColourLine(client_, palette(), analysis::StreamSide::Client);
    ColourLine(server_, palette(), analysis::StreamSide::Server);
    client_->setText(QStringLiteral("Gathering the conversation..."));
    server_->hide();

    text_ = new QTextEdit(this);
    text_->setObjectName(QStringLiteral("FollowText"));
    text_->setReadOnly(true);
    text_->setLineWrapMode(QTextEdit::NoWrap);
    text_->setFont(QFont(QStringLiteral("monospace")));
    layout->addWidget(text_, 1);

    // The form and the buttons in rows of their own, so the window fits a handheld's
    // narrow screen.
    auto* row = new QHBoxLayout;
    auto* formCaption = new QLabel(QStringLiteral("Show as:"), this);
    form_ = new QComboBox(this);
    form_->setObjectName(QStringLiteral("FollowForm"));
    form_->addItem(QStringLiteral("Text"));
    form_->addItem(QStringLiteral("Hex"));
    formCaption->setBuddy(form_);
    row->addWidget(formCaption);
    row->addWidget(form_);
    row->addStretch(1);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(this);
    save_ = buttons->addButton(QStringLiteral("Save As..."), QDialogButtonBox::ActionRole);
    save_->setObjectName(QStringLiteral("FollowSaveAs"));
    save_->setEnabled(false);
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    layout->addWidget(buttons);
    connect(form_, &QComboBox::currentIndexChanged, this, [this] { Show(); });
    connect(save_, &QPushButton::clicked, this, &FollowStreamWindow::SaveAs);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(560, 420);

    walk_ = std::make_unique<StoreWalk>(
        store,
        [this](std::uint32_t number, const PacketEntry& entry) {
            follow_.AddPacket(number, entry);
        },
        [this] {
            stream_ = follow_.Finish();
            Show();
        });
    walk_->Start();
}

FollowStreamWindow::~FollowStreamWindow() = default;

void FollowStreamWindow::RunToEnd() {
    if (!stream_)
        walk_->RunToEnd();
}

void FollowStreamWindow::SetForm(analysis::StreamForm form) {
    form_->setCurrentIndex(form == analysis::StreamForm::Hex ? 1 : 0);
}

void FollowStreamWindow::Show() {
    if (!stream_)
        return;
    client_->setText(QString::fromStdString(SideSummary(*stream_, analysis::StreamSide::Client)));
    server_->setText(QString::fromStdString(SideSummary(*stream_, analysis::StreamSide::Server)));
    server_->show();
    save_->setEnabled(true);
    const auto form =
        form_->currentIndex() == 1 ? analysis::StreamForm::Hex : analysis::StreamForm::Text;
    text_->clear();
    QTextCursor cursor(text_->document());
    for (const analysis::StreamRun& run : analysis::StreamRuns(*stream_, form)) {
        // The decoders' single bytes, each one character.
        cursor.insertText(
            QString::fromLatin1(run.text.data(), static_cast<qsizetype>(run.text.size())),
            SideFormat(palette(), run.side));
    }
    text_->moveCursor(QTextCursor::Start);
}

bool FollowStreamWindow::SaveTo(const QString& path, QString* error) const {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = file.errorString();
        return false;
    }
    const QByteArray bytes = text_->toPlainText().toLatin1();
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        *error = file.errorString();
        return false;
    }
    file.close();
    return true;
}

void FollowStreamWindow::SaveAs() {
    if (!prompts_.chooseFile)
        return;
    const QString path =
        prompts_.chooseFile(this, QStringLiteral("Save stream as"), QStringLiteral("stream.txt"));
    if (path.isEmpty())
        return;
    QString error;
    if (!SaveTo(path, &error) && prompts_.message)
        prompts_.message(this, QStringLiteral("Unable to save %1: %2").arg(path, error));
}

} // namespace quillet::ui
