#include "modal_script.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <cstdio>
#include <gtest/gtest.h>

namespace quillet::ui::testing {

ModalScript::ModalScript() {
    connect(&timer_, &QTimer::timeout, this, &ModalScript::Look);
    timer_.start(20);
}

ModalScript& ModalScript::Then(Step step) {
    steps_.push_back(std::move(step));
    return *this;
}

ModalScript& ModalScript::ChooseFile(const QString& path) {
    return Then([path](QWidget* window) {
        auto* chooser = qobject_cast<QFileDialog*>(window);
        ASSERT_NE(chooser, nullptr) << window->metaObject()->className();
        auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        // The chooser looks the typed name up from a thread (its list, its completion
        // and its button's label follow, and while its first listing of a folder loads
        // it may complete the name into another or let an Enter go by): as a person
        // would, look again and press Enter once more while it is still open.
        for (int attempt = 0; attempt < 15 && chooser->isVisible(); ++attempt) {
            if (name->text() != path) {
                name->setFocus();
                name->selectAll();
                QTest::keyClicks(name, path);
            }
            QTest::qWait(200);
            if (QCompleter* completion = name->completer(); completion != nullptr) {
                completion->popup()->hide();
            }
            if (name->text() == path) {
                QTest::keyClick(name, Qt::Key_Return);
            }
        }
    });
}

ModalScript& ModalScript::Press(const QString& buttonText) {
    return Then([buttonText](QWidget* window) {
        auto* box = qobject_cast<QMessageBox*>(window);
        ASSERT_NE(box, nullptr) << window->metaObject()->className();
        QStringList texts;
        for (QAbstractButton* button : box->buttons()) {
            texts << button->text();
            if (button->text().remove(QLatin1Char('&')) == QString(buttonText).remove('&')) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
        FAIL() << "no button " << buttonText.toStdString() << " among "
               << texts.join(QLatin1Char(',')).toStdString();
    });
}

ModalScript& ModalScript::Type(const QString& text) {
    return Then([text](QWidget* window) {
        auto* edit = window->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr) << window->metaObject()->className();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    });
}

void ModalScript::Look() {
    QWidget* window = QApplication::activeModalWidget();
    if (window == nullptr || window == last_ || !window->isVisible()) {
        return;
    }
    last_ = window;
    if (auto* box = qobject_cast<QMessageBox*>(window)) {
        seen_ << box->windowTitle() + QStringLiteral(": ") + box->text();
    } else {
        seen_ << window->windowTitle() + QStringLiteral(": ") +
                     QString::fromLatin1(window->metaObject()->className());
    }
    // QUILLET_SCRIPT_TRACE=1 shows each window as it comes, for a script that hangs.
    if (qEnvironmentVariableIntValue("QUILLET_SCRIPT_TRACE") != 0) {
        std::fprintf(stderr, "modal window: %s\n", qPrintable(seen_.last()));
    }
    if (steps_.empty()) {
        return;
    }
    Step step = std::move(steps_.front());
    steps_.pop_front();
    step(window);
}

} // namespace quillet::ui::testing
