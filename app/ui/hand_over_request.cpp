#include "app/ui/hand_over_request.h"

#include <QList>

namespace quillet::ui {
namespace {

constexpr char kRaiseRequest[] = "raise";

} // namespace

QByteArray HandOverRequest(const HandedStart& handed) {
    QByteArray line = kRaiseRequest;
    if (handed.openFile) {
        line += " open " + handed.openFile->toUtf8().toBase64();
    } else if (handed.adapter) {
        line += " adapter " + handed.adapter->toUtf8().toBase64();
    }
    return line + '\n';
}

std::optional<HandedStart> ParseHandOverRequest(const QByteArray& line) {
    const QList<QByteArray> words = line.trimmed().split(' ');
    if (words.isEmpty() || words[0] != kRaiseRequest) {
        return std::nullopt;
    }
    HandedStart handed;
    if (words.size() == 1) {
        return handed;
    }
    if (words.size() != 3) {
        return std::nullopt;
    }
    const auto decoded =
        QByteArray::fromBase64Encoding(words[2], QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) {
        return std::nullopt;
    }
    const QString value = QString::fromUtf8(decoded.decoded);
    if (words[1] == "open") {
        handed.openFile = value;
    } else if (words[1] == "adapter") {
        handed.adapter = value;
    } else {
        return std::nullopt;
    }
    return handed;
}

} // namespace quillet::ui
