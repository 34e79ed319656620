#include "app/ui/analysis/conversation_model.h"

namespace quillet::ui {
namespace {

using analysis::Conversation;
using analysis::ConversationLayer;
using analysis::Endpoint;

const char* const kConversationHeaders[] = {"Address A",   "Address B",     "Packets A > B",
                                            "Bytes A > B", "Packets B > A", "Bytes B > A",
                                            "Duration (s)"};
const char* const kEndpointHeaders[] = {"Address", "Packets sent", "Bytes sent", "Packets received",
                                        "Bytes received"};

// Addresses sort by their bytes, so 10.0.0.9 comes before 10.0.0.10.
QByteArray EndKey(const analysis::ConversationEnd& end) {
    QByteArray key;
    key.append(static_cast<char>(end.network));
    key.append(reinterpret_cast<const char*>(end.address.data()),
               static_cast<qsizetype>(end.address.size()));
    key.append(static_cast<char>(end.port >> 8));
    key.append(static_cast<char>(end.port & 0xFF));
    return key;
}

QString Seconds(std::uint64_t microseconds) {
    return QString::number(static_cast<double>(microseconds) / 1e6, 'f', 6);
}

} // namespace

ConversationModel::ConversationModel(QObject* parent) : QAbstractTableModel(parent) {}

void ConversationModel::Show(const analysis::ConversationTable* table, ConversationPage page,
                             ConversationLayer layer) {
    beginResetModel();
    table_ = table;
    page_ = page;
    layer_ = layer;
    endResetModel();
}

int ConversationModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || table_ == nullptr)
        return 0;
    return page_ == ConversationPage::Conversations
               ? static_cast<int>(table_->Conversations(layer_).size())
               : static_cast<int>(table_->Endpoints(layer_).size());
}

int ConversationModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return page_ == ConversationPage::Conversations
               ? static_cast<int>(std::size(kConversationHeaders))
               : static_cast<int>(std::size(kEndpointHeaders));
}

QVariant ConversationModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= columnCount())
        return {};
    return QString::fromLatin1(page_ == ConversationPage::Conversations
                                   ? kConversationHeaders[section]
                                   : kEndpointHeaders[section]);
}

QVariant ConversationModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || table_ == nullptr || index.row() >= rowCount() ||
        index.column() >= columnCount())
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    if (role == kFilterTextRole)
        return FilterText(index.row());
    if (role == Qt::TextAlignmentRole)
        return index.column() >= (page_ == ConversationPage::Conversations ? 2 : 1)
                   ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                   : QVariant();
    if (role != Qt::DisplayRole && role != kSortRole)
        return {};
    if (page_ == ConversationPage::Conversations)
        return ConversationCell(table_->Conversations(layer_)[row], index.column(), role);
    return EndpointCell(table_->Endpoints(layer_)[row], index.column(), role);
}

QVariant ConversationModel::ConversationCell(const Conversation& c, int column, int role) const {
    switch (column) {
    case 0:
        return role == kSortRole
                   ? QVariant(EndKey(c.a))
                   : QVariant(QString::fromStdString(analysis::ConversationEndText(layer_, c.a)));
    case 1:
        return role == kSortRole
                   ? QVariant(EndKey(c.b))
                   : QVariant(QString::fromStdString(analysis::ConversationEndText(layer_, c.b)));
    case 2:
        return static_cast<qulonglong>(c.packetsAToB);
    case 3:
        return static_cast<qulonglong>(c.bytesAToB);
    case 4:
        return static_cast<qulonglong>(c.packetsBToA);
    case 5:
        return static_cast<qulonglong>(c.bytesBToA);
    default:
        return role == kSortRole ? QVariant(static_cast<qulonglong>(c.last - c.first))
                                 : QVariant(Seconds(c.last - c.first));
    }
}

QVariant ConversationModel::EndpointCell(const Endpoint& e, int column, int role) const {
    switch (column) {
    case 0:
        return role == kSortRole
                   ? QVariant(EndKey(e.end))
                   : QVariant(QString::fromStdString(analysis::ConversationEndText(layer_, e.end)));
    case 1:
        return static_cast<qulonglong>(e.packetsSent);
    case 2:
        return static_cast<qulonglong>(e.bytesSent);
    case 3:
        return static_cast<qulonglong>(e.packetsReceived);
    default:
        return static_cast<qulonglong>(e.bytesReceived);
    }
}

QString ConversationModel::FilterText(int row) const {
    if (table_ == nullptr || row < 0 || row >= rowCount())
        return {};
    const auto r = static_cast<std::size_t>(row);
    return QString::fromStdString(
        page_ == ConversationPage::Conversations
            ? analysis::ConversationFilterText(table_->Conversations(layer_)[r])
            : analysis::EndpointFilterText(table_->Endpoints(layer_)[r]));
}

} // namespace quillet::ui
